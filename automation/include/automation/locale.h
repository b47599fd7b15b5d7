// The user's locale: one process-wide setting read by every conversion between numbers or
// dates and text. Its default comes from the environment; tests switch it with ScopedLocale.
#pragma once

#include <string>
#include <string_view>

namespace automation {

struct LocaleSettings {
    std::string decimalSeparator = ".";
    std::string thousandsSeparator = ",";
    // Short date form in the picture notation of the desktop settings: d, dd, M, MM, yy, yyyy
    // and literal separators ("M/d/yyyy", "dd.MM.yyyy", "dd/MM/yyyy").
    std::string shortDateFormat = "M/d/yyyy";
    // Long time form: h/H (12/24 hours), hh/HH, mm, ss, tt (AM/PM); "h:mm:ss tt", "HH:mm:ss".
    std::string longTimeFormat = "h:mm:ss tt";
    // 8-bit code page for names in fixed-width records: 1252 (Western), 1250 (Central
    // European) or 1251 (Cyrillic).
    int codePage = 1252;

    // United States English: ".", ",", "M/d/yyyy", 1252.
    static LocaleSettings english();
    // The settings for a POSIX locale name ("de_DE.UTF-8", "fr_FR", "C"): a built-in table of
    // the desktop settings by language and territory, else the system's locale data when it is
    // installed, else english().
    static LocaleSettings fromName(std::string_view name);
    // From LC_ALL, then LC_NUMERIC (numbers), LC_TIME (dates) or LC_CTYPE (code page), then
    // LANG.
    static LocaleSettings fromEnvironment();

    bool operator==(const LocaleSettings&) const = default;
};

// The current user locale (a copy; taken from the environment on first use).
LocaleSettings userLocale();
void setUserLocale(LocaleSettings settings);

// Installs settings for the scope of the object and restores the previous ones after.
class ScopedLocale {
  public:
    explicit ScopedLocale(LocaleSettings settings);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

  private:
    LocaleSettings previous_;
};

}  // namespace automation
