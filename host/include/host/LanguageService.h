// The host's language service: the texts of localized text keys ("22465::RADIO": a text
// number, two colons and the default text) in the user's or the report's language.
//
// Text tables: <text folder>/<language>/<category>.txt, UTF-8, one "number=text" per line;
// "#" starts a comment line; "\n", "\t" and "\\" in a text stand for a line break, a tab and
// a backslash. The empty category reads "Ovant.txt". A key without a text in the table gives
// its default text (after the "::"); a text without "::" comes back unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <automation/variant.h>

namespace forms {
class Controls;
class TabStrip;
}  // namespace forms

namespace host {

class LanguageService {
  public:
    LanguageService();

    // The key's text in the user's language, "%%1" ... replaced by the arguments.
    std::string GetText(const std::string& category, const std::string& key,
                        const std::vector<automation::Variant>& arguments = {});
    // The same in another language (the report's).
    std::string GetTextIn(const std::string& language, const std::string& category,
                          const std::string& key,
                          const std::vector<automation::Variant>& arguments = {});
    // Replaces every caption of the controls (labels, buttons, frames, check boxes, option
    // buttons) that holds a key by its text.
    void TranslateControls(const std::string& category, const forms::Controls& controls);
    // The same for the captions of a tab strip's tabs.
    void TranslateTabs(const std::string& category, forms::TabStrip& tabStrip);
    // A result comment as plain text. Its print selection is the part from the first "!" on:
    // flag true gives that selection, flag false the comment before it.
    std::string ToPlainText(const std::string& text, bool flag) const;

    // The user's language ("en", "de" ...): OVANT_LANGUAGE, else the language of LANG, else
    // "en".
    std::string Language() const;
    void Language(const std::string& language);
    // The report's language; the user's unless set.
    std::string ReportLanguage() const;
    void ReportLanguage(const std::string& language);
    // The folder of the text tables: OVANT_TEXTS unless set. Setting it drops loaded tables.
    std::filesystem::path TextFolder() const;
    void TextFolder(const std::filesystem::path& folder);
    // Grows with every change of the language or the text folder: while it stays, GetText
    // gives every key the text it gave before, so callers may keep what they looked up.
    std::uint64_t Generation() const;

  private:
    using Table = std::map<std::int64_t, std::string>;
    const Table& table(const std::string& language, const std::string& category);

    mutable std::mutex mutex_;
    std::string language_;
    std::string reportLanguage_;
    std::filesystem::path folder_;
    std::map<std::string, Table> tables_;  // by "language/category"
    std::uint64_t generation_ = 0;
};

// The process-wide language service.
LanguageService& languageService();

// True for a text that is a localized text key: a text number, "::" and the default text.
bool isTextKey(const std::string& text);

// Reads a text table; malformed lines are reported through the error reporter and skipped.
std::map<std::int64_t, std::string> parseTextTable(const std::string& content,
                                                   const std::string& origin);

}  // namespace host
