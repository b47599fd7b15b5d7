/*
 * Turns the text of a cell into lines of runs, each run being text in one font. The rich reader
 * walks the text once and keeps the current font in a state that braces save and restore; control
 * words change that state, and everything shown ends up in one function that appends to the last
 * line. Font table entries are gathered on the way and looked up when a later control word selects
 * a font. A second, plain reader breaks lines the same way but takes braces and backslashes as
 * ordinary text.
 */
#include "host/report/RichText.h"

#include <cctype>
#include <cstdint>
#include <map>

#include <automation/strings.h>

#include "host/IReport.h"
#include "host/utf8.h"

namespace host::report {

namespace {

// The symbols of the symbol font the system's texts use, by character code.
std::uint32_t wingdingsSymbol(std::uint32_t code) {
    // Codes without a case pass through unchanged, so a letter in the symbol font still shows as
    // that letter.
    switch (code) {
        case 0xFB:
            return 0x2717;  // ballot cross
        case 0xFC:
            return 0x2713;  // check mark
        case 0xFD:
            return 0x2612;  // ballot box with cross
        case 0xFE:
            return 0x2611;  // ballot box with check
        default:
            return code;
    }
}

struct FontEntry {
    std::string name;
    int charset = 0;
};

// What a group inherits and gives back: it is copied at "{" and restored at "}", so bold set
// inside a group ends with it.
struct GroupState {
    TextFont font;
    bool symbol = false;
    bool fontTable = false;  // inside "\fonttbl": text names fonts, nothing is shown
};

// Good for one parse, which moves the lines out. It holds only a view of the text, which must
// outlive it. lines_ starts with one empty line, so there is always a last line to append to.
class RichTextParser {
  public:
    RichTextParser(std::string_view text, const TextFont& base) : text_(text) {
        state_.font = base;
        lines_.emplace_back();
    }

    std::vector<TextLine> parse() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '{') {
                ++pos_;
                stack_.push_back(state_);
                // Each group starts a fresh font entry, so in "{\fonttbl{\f0 ...}{\f1 ...}}" no
                // name or number carries over from one font to the next.
                entry_ = {};
                entryId_ = -1;
            } else if (c == '}' && !stack_.empty()) {
                ++pos_;
                closeGroup();
            } else if (c == '\\' && !stack_.empty()) {
                controlWord();
            } else if (c == '\\' && pos_ + 1 < text_.size() &&
                       isReportTextEscape(text_[pos_ + 1])) {
                emit(static_cast<unsigned char>(text_[pos_ + 1]));
                pos_ += 2;
            } else if (c == '\r' || c == '\n') {
                ++pos_;
                // CR LF is one break, while a lone CR or a lone LF is a break of its own.
                if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') {
                    ++pos_;
                }
                lineBreak();
            } else {
                character();
            }
        }
        return std::move(lines_);
    }

  private:
    void closeGroup() {
        // Stores the entry under its number once a "\f" has given one. The table's outer brace
        // then finds entryId_ at -1 and stores nothing again.
        if (state_.fontTable && entryId_ >= 0) {
            std::string name = entry_.name;
            // "Courier;" is stored as "Courier"; the name comparison in selectFont needs it
            // without the semicolon.
            while (!name.empty() && (name.back() == ';' || name.back() == ' ')) {
                name.pop_back();
            }
            fonts_[entryId_] = {name, entry_.charset};
            entryId_ = -1;
            entry_ = {};
        }
        // Restored last, since the test above needs the fontTable flag of the group being closed.
        // parse() calls this only with a group open.
        state_ = stack_.back();
        stack_.pop_back();
    }

    void controlWord() {
        ++pos_;  // the backslash
        if (pos_ >= text_.size()) {
            return;
        }
        const char c = text_[pos_];
        if (isReportTextEscape(c)) {
            ++pos_;
            emit(static_cast<unsigned char>(c));
            return;
        }
        if (c == '\'') {
            ++pos_;
            hexCharacter();
            return;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) == 0) {
            ++pos_;  // a control symbol we do not use
            return;
        }
        std::string word;
        while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_])) &&
               word.size() < 32) {
            word += text_[pos_++];
        }
        bool hasValue = false;
        bool negative = false;
        std::int64_t value = 0;
        if (pos_ < text_.size() && text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            hasValue = true;
            // Digits beyond this are read but not added: the value is at most 9,999,999, so it
            // cannot overflow and fits the int casts in apply().
            if (value < 1'000'000) {
                value = value * 10 + (text_[pos_] - '0');
            }
            ++pos_;
        }
        if (negative) {
            value = -value;
        }
        // Only one blank is taken: "{\b  x}" with two blanks shows " x", and "{\i\b }" shows
        // nothing.
        if (pos_ < text_.size() && text_[pos_] == ' ') {
            ++pos_;  // the delimiter belongs to the control word
        }
        apply(word, hasValue, value);
    }

    // Acts on one control word; words not listed are ignored, so unknown formatting drops out
    // without showing. A switch is on without a number or with any but 0: "\b" and "\b1" turn bold
    // on, "\b0" turns it off.
    void apply(const std::string& word, bool hasValue, std::int64_t value) {
        const bool on = !hasValue || value != 0;
        if (word == "b") {
            state_.font.bold = on;
        } else if (word == "i") {
            state_.font.italic = on;
        } else if (word == "fs" && hasValue && value >= 2 && value <= 2000) {
            state_.font.size = static_cast<double>(value) / 2.0;
        } else if (word == "fonttbl") {
            state_.fontTable = true;
        } else if (word == "f" && hasValue) {
            // The same word declares a font inside the table and selects one outside it.
            if (state_.fontTable) {
                entryId_ = static_cast<int>(value);
            } else {
                selectFont(static_cast<int>(value));
            }
        } else if (word == "fcharset" && hasValue && state_.fontTable) {
            entry_.charset = static_cast<int>(value);
        } else if (word == "par" || word == "line") {
            lineBreak();
        } else if (word == "tab") {
            emit(' ');
        }
    }

    // A number the table does not have changes nothing. An entry with an empty name keeps the
    // current family, but the symbol flag is still set anew, so choosing an ordinary font ends the
    // symbol mapping.
    void selectFont(int id) {
        const auto found = fonts_.find(id);
        if (found == fonts_.end()) {
            return;
        }
        state_.symbol = found->second.charset == 2 && found->second.name == "Wingdings";
        if (!found->second.name.empty()) {
            state_.font.family = found->second.name;
        }
    }

    // Reads up to two hex digits after the quote and emits them as one character code: "\'41"
    // gives 4 * 16 + 1 = 65, an "A". Without a digit nothing is emitted.
    void hexCharacter() {
        unsigned value = 0;
        int digits = 0;
        while (digits < 2 && pos_ < text_.size() &&
               std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
            const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
            value = value * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : h - 'a' + 10);
            ++digits;
            ++pos_;
        }
        if (digits > 0) {
            emit(value);
        }
    }

    // One UTF-8 character of the text (a malformed byte stands for itself as Latin-1).
    void character() {
        const Utf8Character c = readUtf8(text_, pos_);
        // Multi-byte characters are copied as they stand, except in the symbol font, where the
        // code has to be mapped: U+00FB, two bytes in UTF-8, becomes the ballot cross.
        if (c.length > 1 && !state_.symbol) {
            text(std::string(text_.substr(pos_, c.length)));
        } else {
            emit(c.code);
        }
        pos_ += c.length;
    }

    void emit(std::uint32_t code) {
        if (state_.symbol) {
            code = wingdingsSymbol(code);
        }
        text(automation::ChrW(static_cast<std::int32_t>(code)));
    }

    void text(const std::string& piece) {
        if (state_.fontTable) {
            entry_.name += piece;
            return;
        }
        TextLine& line = lines_.back();
        // Text arrives a character at a time; joining pieces of equal font makes "Result" one run
        // instead of six.
        if (!line.empty() && line.back().font == state_.font) {
            line.back().text += piece;
        } else {
            line.push_back({piece, state_.font});
        }
    }

    void lineBreak() {
        if (!state_.fontTable) {
            lines_.emplace_back();
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    GroupState state_;
    std::vector<GroupState> stack_;
    std::map<int, FontEntry> fonts_;
    FontEntry entry_;
    int entryId_ = -1;
    std::vector<TextLine> lines_;
};

}  // namespace

// The result has at least one line; an empty cell gives one line without runs.
std::vector<TextLine> parseRichText(std::string_view cell, const TextFont& base) {
    return RichTextParser(cell, base).parse();
}

std::vector<TextLine> plainTextLines(std::string_view text, const TextFont& font) {
    std::vector<TextLine> lines(1);
    std::size_t start = 0;
    // An empty stretch adds no run, so a blank line stays in the result as a line without runs.
    const auto close = [&](std::size_t end) {
        if (end > start) {
            lines.back().push_back({std::string(text.substr(start, end - start)), font});
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            close(i);
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                // Steps over the LF so that start lands after both: in "a\r\nb" the break at 1
                // sets start to 3.
                ++i;
            }
            start = i + 1;
            lines.emplace_back();
        }
    }
    close(text.size());
    return lines;
}

}  // namespace host::report
