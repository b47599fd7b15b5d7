/*
 * Finds translated texts by number in tables kept per language and category, each read from a file
 * under the text folder when first wanted and then cached. A key such as "22465::RADIO" carries
 * both the number and the default text, which stands in when no table has the number; arguments
 * are filled in last. mutex_ guards the settings and the cache, and problems with files or names
 * are logged instead of raised, so a lookup can go on with the default.
 */
#include "host/LanguageService.h"

#include <algorithm>
#include <cstdlib>

#include <automation/error.h>

#include "host/ErrorReporter.h"
#include "host/atomic_file.h"
#include "service_support.h"

namespace host {

namespace {

constexpr const char* kLanguageServiceSource = "LanguageService";
// Reports per table file; a file full of bad lines should not flood the log.
constexpr int kMaxReportsPerTable = 20;

// Languages and categories become parts of a path: only plain names are taken.
bool isPlainName(const std::string& name) {
    // Dots and separators are refused, so a name such as ".." cannot lead out of the text folder.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// OVANT_LANGUAGE is taken as it stands, then the language part of LANG ("de_DE.UTF-8" gives "de"),
// then "en".
std::string environmentLanguage() {
    if (const char* language = std::getenv("OVANT_LANGUAGE"); language && *language) {
        return language;
    }
    if (const char* lang = std::getenv("LANG"); lang && *lang) {
        std::string name(lang);
        name = name.substr(0, name.find_first_of("_.@"));
        // "C" and "POSIX" name the neutral locale, not a language, so "C.UTF-8" ends up as "en".
        if (isPlainName(name) && name != "C" && name != "POSIX") {
            return name;
        }
    }
    return "en";
}

void report(const std::string& origin, std::size_t line, const std::string& problem) {
    errorReporter().LogError(
        automation::Error(automation::err::kInvalidPropertyValue, kLanguageServiceSource,
                          origin + ", line " + std::to_string(line) + ": " + problem),
        kLanguageServiceSource);
}

std::string unescape(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                result += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                // Skips the second character, so an escaped backslash followed by n gives a
                // backslash and an n, not a line break.
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// The text number of a key "22465::RADIO"; -1 when the key has none.
std::int64_t textNumber(const std::string& key, std::string& defaultText) {
    const std::size_t colons = key.find("::");
    if (colons == std::string::npos) {
        defaultText = key;
        return -1;
    }
    // Set before the number is checked, so "x::RADIO" has no number but still yields "RADIO".
    defaultText = key.substr(colons + 2);
    const std::string number = key.substr(0, colons);
    // At most nine digits, so stoll cannot overflow.
    if (number.empty() || number.size() > 9 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    return std::stoll(number);
}

}  // namespace

bool isTextKey(const std::string& text) {
    std::string ignored;
    return textNumber(text, ignored) >= 0;
}

// Reads lines of the form "number=text"; empty lines and those starting with # are skipped. A bad
// line is reported and passed over, so the rest of the table still loads.
std::map<std::int64_t, std::string> parseTextTable(const std::string& content,
                                                   const std::string& origin) {
    std::map<std::int64_t, std::string> table;
    int reports = 0;
    const auto problem = [&](std::size_t line, const std::string& text) {
        // Past the limit only the reports stop; the lines are still handled the same way.
        if (reports++ < kMaxReportsPerTable) {
            report(origin, line, text);
        }
    };
    // Editors on other systems like to start UTF-8 files with a byte-order mark.
    std::size_t start = content.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    // The count goes up for skipped lines too, so reports give the line as it stands in the file.
    for (std::size_t lineNumber = 1; start < content.size(); ++lineNumber) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        // After a last line without a line break this is one past the size, which the loop
        // condition ends on.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        // Only the first "=" divides the line: "12=a=b" gives text 12 as "a=b". Without one, min()
        // keeps the whole line and the next test rejects it.
        const std::string number = line.substr(0, std::min(equals, line.size()));
        if (equals == std::string::npos || number.empty() || number.size() > 9 ||
            !std::all_of(number.begin(), number.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            problem(lineNumber, "expected \"number=text\"");
            continue;
        }
        // emplace leaves an existing entry alone. Numbers are compared by value, so "007" and "7"
        // are duplicates.
        if (!table.emplace(std::stoll(number), unescape(line.substr(equals + 1))).second) {
            problem(lineNumber, "text " + number + " is given twice; the first one holds");
        }
    }
    return table;
}

LanguageService::LanguageService() : language_(environmentLanguage()) {
    // Without this variable folder_ stays empty, and lookups give the default texts until
    // TextFolder sets one.
    if (const char* folder = std::getenv("OVANT_TEXTS"); folder && *folder) {
        folder_ = folder;
    }
}

std::string LanguageService::GetText(const std::string& category, const std::string& key,
                                     const std::vector<automation::Variant>& arguments) {
    // Language() has released mutex_ by the time GetTextIn locks it.
    return GetTextIn(Language(), category, key, arguments);
}

std::string LanguageService::GetTextIn(const std::string& language, const std::string& category,
                                       const std::string& key,
                                       const std::vector<automation::Variant>& arguments) {
    std::string text;
    // Puts the default into text first; a table entry replaces it only when found.
    const std::int64_t number = textNumber(key, text);
    if (number >= 0) {
        // Held until the text is copied, because TextFolder could otherwise clear the table behind
        // the reference.
        std::lock_guard lock(mutex_);
        const Table& found = table(language, category);
        if (const auto it = found.find(number); it != found.end()) {
            text = it->second;
        }
    }
    return fillArguments(text, arguments);
}

// Splits at the first "!": "Volume!On" gives "Volume" without the flag and "!On" with it. Text
// without "!" counts wholly as the first part.
std::string LanguageService::ToPlainText(const std::string& text, bool flag) const {
    const std::size_t selection = text.find('!');
    if (selection == std::string::npos) {
        return flag ? std::string{} : text;
    }
    return flag ? text.substr(selection) : text.substr(0, selection);
}

std::string LanguageService::Language() const {
    std::lock_guard lock(mutex_);
    return language_;
}

void LanguageService::Language(const std::string& language) {
    std::lock_guard lock(mutex_);
    language_ = language;
    // The cached tables can stay, since their ids begin with the language; only the count tells
    // that texts may differ now.
    ++generation_;
}

std::string LanguageService::ReportLanguage() const {
    std::lock_guard lock(mutex_);
    // An empty report language means that reports follow the general one.
    return reportLanguage_.empty() ? language_ : reportLanguage_;
}

void LanguageService::ReportLanguage(const std::string& language) {
    std::lock_guard lock(mutex_);
    reportLanguage_ = language;
}

std::filesystem::path LanguageService::TextFolder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

void LanguageService::TextFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
    // The cached tables came from the old folder, and their ids do not name it.
    tables_.clear();
    ++generation_;
}

std::uint64_t LanguageService::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

// The caller must hold mutex_ and use the reference only while holding it. Language "de" with an
// empty category reads de/Ovant.txt in the text folder.
const LanguageService::Table& LanguageService::table(const std::string& language,
                                                     const std::string& category) {
    const std::string file = category.empty() ? "Ovant" : category;
    const std::string id = language + "/" + file;
    if (const auto it = tables_.find(id); it != tables_.end()) {
        return it->second;
    }
    // The empty table enters the cache before anything can fail. A missing or unreadable file is
    // thus tried, and reported, only once until TextFolder clears the cache.
    Table& loaded = tables_[id];
    if (folder_.empty()) {
        return loaded;
    }
    if (!isPlainName(language) || !isPlainName(file)) {
        errorReporter().LogError(
            automation::Error(automation::err::kBadFileName, kLanguageServiceSource,
                              "No text table for the language \"" + language +
                                  "\" and category \"" + category + "\": not a plain name"),
            kLanguageServiceSource);
        return loaded;
    }
    const std::filesystem::path path = folder_ / language / (file + ".txt");
    std::error_code ignored;
    // With the error code this does not throw; a path that cannot be examined counts as missing.
    if (!std::filesystem::exists(path, ignored)) {
        return loaded;  // an untranslated language: the default texts
    }
    try {
        loaded = parseTextTable(readWholeFile(path), path.string());
    } catch (const automation::Error& error) {
        // The assignment did not happen, so the table stays empty and the default texts are used.
        errorReporter().LogError(error, kLanguageServiceSource);
    }
    return loaded;
}

LanguageService& languageService() {
    static LanguageService service;
    return service;
}

}  // namespace host
