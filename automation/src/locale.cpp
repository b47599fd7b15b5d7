/*
 * Supplies the separators, date and time pictures and code page of the user's locale. A locale
 * name is looked up in a built-in table, then in the system's installed data, and ends at English
 * if both fail. The settings in force belong to the whole process: they come from the environment
 * on first use unless setUserLocale has installed others. Each thread caches a shared pointer to
 * them and compares a version counter to learn when to fetch a new one.
 */
#include <automation/locale.h>

#include "number_text.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace automation {

namespace {

// The views point at string literals, so rows stay valid for the whole run; fromKnown copies them
// into settings.
struct KnownLocale {
    std::string_view name;  // language or language_TERRITORY
    std::string_view decimal;
    std::string_view thousands;
    std::string_view shortDate;
    std::string_view longTime;
    int codePage;
};

// The desktop settings of the common locales; a name with a territory not listed falls back
// to its language.
constexpr std::array kKnownLocales{
    KnownLocale{"en", ".", ",", "M/d/yyyy", "h:mm:ss tt", 1252},
    KnownLocale{"en_GB", ".", ",", "dd/MM/yyyy", "HH:mm:ss", 1252},
    KnownLocale{"en_AU", ".", ",", "d/MM/yyyy", "h:mm:ss tt", 1252},
    KnownLocale{"en_CA", ".", ",", "yyyy-MM-dd", "h:mm:ss tt", 1252},
    KnownLocale{"en_IE", ".", ",", "dd/MM/yyyy", "HH:mm:ss", 1252},
    KnownLocale{"de", ",", ".", "dd.MM.yyyy", "HH:mm:ss", 1252},
    KnownLocale{"de_CH", ".", "'", "dd.MM.yyyy", "HH:mm:ss", 1252},
    KnownLocale{"fr", ",", "\u00A0", "dd/MM/yyyy", "HH:mm:ss", 1252},
    KnownLocale{"fr_CA", ",", "\u00A0", "yyyy-MM-dd", "HH:mm:ss", 1252},
    KnownLocale{"fr_CH", ".", "'", "dd.MM.yyyy", "HH:mm:ss", 1252},
    KnownLocale{"it", ",", ".", "dd/MM/yyyy", "HH:mm:ss", 1252},
    KnownLocale{"es", ",", ".", "dd/MM/yyyy", "H:mm:ss", 1252},
    KnownLocale{"es_MX", ".", ",", "dd/MM/yyyy", "hh:mm:ss tt", 1252},
    KnownLocale{"pt", ",", ".", "dd-MM-yyyy", "HH:mm:ss", 1252},
    KnownLocale{"pt_BR", ",", ".", "dd/MM/yyyy", "HH:mm:ss", 1252},
    KnownLocale{"nl", ",", ".", "d-M-yyyy", "H:mm:ss", 1252},
    KnownLocale{"nl_BE", ",", ".", "d/MM/yyyy", "H:mm:ss", 1252},
    KnownLocale{"da", ",", ".", "dd-MM-yyyy", "HH:mm:ss", 1252},
    KnownLocale{"sv", ",", "\u00A0", "yyyy-MM-dd", "HH:mm:ss", 1252},
    KnownLocale{"nb", ",", "\u00A0", "dd.MM.yyyy", "HH:mm:ss", 1252},
    KnownLocale{"fi", ",", "\u00A0", "d.M.yyyy", "H:mm:ss", 1252},
    KnownLocale{"pl", ",", "\u00A0", "dd.MM.yyyy", "HH:mm:ss", 1250},
    KnownLocale{"cs", ",", "\u00A0", "dd.MM.yyyy", "H:mm:ss", 1250},
    KnownLocale{"sk", ",", "\u00A0", "d.M.yyyy", "H:mm:ss", 1250},
    KnownLocale{"hu", ",", "\u00A0", "yyyy.MM.dd.", "H:mm:ss", 1250},
    KnownLocale{"ru", ",", "\u00A0", "dd.MM.yyyy", "H:mm:ss", 1251},
    KnownLocale{"uk", ",", "\u00A0", "dd.MM.yyyy", "H:mm:ss", 1251},
    KnownLocale{"ja", ".", ",", "yyyy/MM/dd", "H:mm:ss", 1252},
    KnownLocale{"zh", ".", ",", "yyyy/M/d", "H:mm:ss", 1252},
};

LocaleSettings fromKnown(const KnownLocale& known) {
    LocaleSettings settings;
    settings.decimalSeparator = known.decimal;
    settings.thousandsSeparator = known.thousands;
    settings.shortDateFormat = known.shortDate;
    settings.longTimeFormat = known.longTime;
    settings.codePage = known.codePage;
    return settings;
}

// Exact, case-sensitive match. The result points into the static table, or is null if the name is
// not listed.
const KnownLocale* findKnown(std::string_view name) {
    for (const KnownLocale& known : kKnownLocales) {
        if (known.name == name) {
            return &known;
        }
    }
    return nullptr;
}

// A strftime date form ("%d.%m.%Y") in picture notation ("dd.MM.yyyy"); nothing for parts
// it cannot express.
std::optional<std::string> pictureFromStrftime(std::string_view format) {
    std::string picture;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            picture += format[i];
            continue;
        }
        if (++i == format.size()) {
            // A "%" at the very end has no letter to translate, so the whole format is given up,
            // as it is for an unknown letter.
            return std::nullopt;
        }
        switch (format[i]) {
            case 'd':
                picture += "dd";
                break;
            case 'e':
                picture += "d";
                break;
            case 'm':
                picture += "MM";
                break;
            case 'Y':
                picture += "yyyy";
                break;
            case 'y':
                picture += "yy";
                break;
            default:
                return std::nullopt;
        }
    }
    return picture;
}

// The installed locale data for a name the table does not know.
std::optional<LocaleSettings> fromSystem(const std::string& name) {
    // newlocale yields a null handle when the name is not installed, and the caller then falls
    // back to English.
    locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        return std::nullopt;
    }
    // English fills whatever is not read below: the long time and the code page, and the short
    // date if its format cannot be translated.
    LocaleSettings settings = LocaleSettings::english();
    const std::string decimal = nl_langinfo_l(RADIXCHAR, loc);
    if (!decimal.empty()) {
        settings.decimalSeparator = decimal;
    }
    settings.thousandsSeparator = nl_langinfo_l(THOUSEP, loc);
    if (auto picture = pictureFromStrftime(nl_langinfo_l(D_FMT, loc))) {
        settings.shortDateFormat = *picture;
    }
    // The texts from nl_langinfo_l belong to the locale object, so it may be freed only after they
    // have been copied.
    freelocale(loc);
    // Grouping needs a separator that differs from the decimal one: with a decimal "," it becomes
    // ".", otherwise ",".
    if (settings.thousandsSeparator.empty() || settings.thousandsSeparator == decimal) {
        settings.thousandsSeparator = decimal == "," ? "." : ",";
    }
    return settings;
}

// Returns the first variable that is set and not empty, so the order of names is their priority.
// "C" makes fromName choose English.
std::string environment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

// Readers share the settings that are current when they ask; a change installs new ones, so
// a reader never sees half of one.
struct CurrentLocale {
    std::mutex mutex;
    std::shared_ptr<const LocaleSettings> settings;
    // Counts the changes, so each thread sees without the lock whether its copy is current.
    std::atomic<std::uint64_t> version{1};
};

CurrentLocale& current() {
    // A local static is built on first use, and the language makes that initialization
    // thread-safe.
    static CurrentLocale instance;
    return instance;
}

}  // namespace

LocaleSettings LocaleSettings::english() {
    // Relies on "en" being the first row of the table.
    return fromKnown(kKnownLocales[0]);
}

LocaleSettings LocaleSettings::fromName(std::string_view name) {
    // "de_DE.UTF-8@euro" -> "de_DE" and "de".
    const std::string_view base = name.substr(0, name.find_first_of(".@"));
    const std::string_view language = base.substr(0, base.find('_'));
    if (base.empty() || base == "C" || base == "POSIX") {
        return english();
    }
    if (const KnownLocale* known = findKnown(base)) {
        return fromKnown(*known);
    }
    // "de_AT" has no row of its own and gets the settings of "de".
    if (const KnownLocale* known = findKnown(language)) {
        return fromKnown(*known);
    }
    // The full name is passed on, with its encoding, because the system looks locales up by their
    // installed names.
    return fromSystem(std::string(name)).value_or(english());
}

// Categories may differ: with LC_NUMERIC=de_DE and LC_TIME=en_GB the decimal separator is "," and
// the short date dd/MM/yyyy. LC_ALL, when set, overrides them all.
LocaleSettings LocaleSettings::fromEnvironment() {
    const LocaleSettings numbers = fromName(environment({"LC_ALL", "LC_NUMERIC", "LANG"}));
    const LocaleSettings dates = fromName(environment({"LC_ALL", "LC_TIME", "LANG"}));
    LocaleSettings settings = numbers;
    settings.shortDateFormat = dates.shortDateFormat;
    settings.longTimeFormat = dates.longTimeFormat;
    settings.codePage = fromName(environment({"LC_ALL", "LC_CTYPE", "LANG"})).codePage;
    return settings;
}

// Returns a copy, which later changes do not touch.
LocaleSettings userLocale() {
    return *detail::sharedUserLocale();
}

void setUserLocale(LocaleSettings settings) {
    auto installed = std::make_shared<const LocaleSettings>(std::move(settings));
    CurrentLocale& c = current();
    std::lock_guard lock(c.mutex);
    // After the swap, installed holds the old settings. It was declared before the lock, so it is
    // released after the mutex is unlocked.
    c.settings.swap(installed);
    // Raised after the swap and still under the lock, so a thread that sees the new number also
    // finds the new settings.
    c.version.fetch_add(1, std::memory_order_release);
}

namespace detail {

// The reference is to this thread's own cache, which a later call may replace; copy the pointer to
// hold on to one set of settings.
const std::shared_ptr<const LocaleSettings>& sharedUserLocale() {
    // Every number text asks: each thread keeps the settings it last saw and takes the lock
    // only when they changed.
    thread_local std::shared_ptr<const LocaleSettings> seen;
    thread_local std::uint64_t seenVersion = 0;
    CurrentLocale& c = current();
    if (c.version.load(std::memory_order_acquire) != seenVersion || !seen) {
        std::lock_guard lock(c.mutex);
        if (!c.settings) {
            // Runs with the mutex held, so fromEnvironment must not ask for the user locale, which
            // would lock again. The version stays as it is, since no thread has cached anything
            // earlier.
            c.settings = std::make_shared<const LocaleSettings>(LocaleSettings::fromEnvironment());
        }
        seen = c.settings;
        // Read under the same lock as the pointer, so the cached settings and their number belong
        // together.
        seenVersion = c.version.load(std::memory_order_relaxed);
    }
    return seen;
}

}  // namespace detail

// Saves the settings in force before installing the new ones. The change reaches all threads, and
// nested objects must end in reverse order to restore the right settings.
ScopedLocale::ScopedLocale(LocaleSettings settings) : previous_(userLocale()) {
    setUserLocale(std::move(settings));
}

ScopedLocale::~ScopedLocale() {
    setUserLocale(std::move(previous_));
}

}  // namespace automation
