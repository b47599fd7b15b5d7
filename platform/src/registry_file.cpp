// The hive file: a line-based text, one line per key and per value, and an end marker so
// that a file cut short is recognised.
//
//   ovant-registry 2
//   key "Software\\Quelt\\ovant"
//   value "Count" number 42
//   value "Name" text "first line\nsecond"
//   value "Blob" binary 00ff10
//   end
//
// Key lines give the full path from the hive's root (key "" is the root itself); the
// values after a key line belong to it. Quoted texts escape \\ \" \n \r \t and every other
// control character as \xHH; other bytes (UTF-8) stand as they are. Blank lines and lines
// starting with '#' are skipped. Version 1 files (earlier versions) have no end marker.
#include "registry_file.h"

#include <set>

#include "text.h"

namespace platform::registry_file {

namespace {

// Turns a registry hive into its text form and back. `serialize` walks the key tree depth first
// and lets `appendQuoted` escape names and texts; `parse` cuts the text into lines, gives each key
// or value line to a `LineReader`, and rebuilds the tree with `splitPath`, `findSubkey` and
// `findValue`. Writer and reader must agree on separators and escapes, because the reader accepts
// exactly one space between tokens and refuses leftovers. A malformed line ends in
// `RegistryCorrupt` naming its number, so a partly built tree never reaches the caller.
constexpr std::string_view kHeader = "ovant-registry 2";
constexpr std::string_view kLegacyHeader = "ovant-registry 1";
constexpr std::string_view kEnd = "end";

[[noreturn]] void fail(std::size_t line, const std::string& what) {
    throw RegistryCorrupt("line " + std::to_string(line) + ": " + what);
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The test uses the unsigned copy: where char is signed, a UTF-8 byte such as 0xC3
                // is negative and would pass as below 0x20, so it would be escaped instead of
                // kept.
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    detail::appendHex(out, c);
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

std::string quote(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

// Reads one line token by token; every mistake names the line.
class LineReader {
  public:
    // Keeps only a view of the line, so the text behind it must outlive the reader and the views
    // that `word` returns.
    LineReader(std::string_view text, std::size_t number) : text_(text), line_(number) {}

    bool atEnd() const { return pos_ == text_.size(); }

    // Stops at the next space without consuming it, so the caller follows with `space` or `end`.
    // The result is empty when the reader already stands at a space or at the end of the line.
    std::string_view word() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ') {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    void space() {
        if (pos_ >= text_.size() || text_[pos_] != ' ') {
            fail(line_, "expected a space at column " + std::to_string(pos_ + 1));
        }
        ++pos_;
    }

    // Reads from the opening quote to the first unescaped one and returns the text with its
    // escapes undone. The position ends just behind the closing quote.
    std::string quoted() {
        if (pos_ >= text_.size() || text_[pos_] != '"') {
            fail(line_, "expected a quoted text at column " + std::to_string(pos_ + 1));
        }
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) {
                fail(line_, "unterminated quoted text");
            }
            const char c = text_[pos_++];
            if (c == '"') {
                return out;
            }
            // `appendQuoted` never writes a raw control character, so one found here means that
            // the line was not written by it or was damaged.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                fail(line_, "control character in quoted text");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) {
                fail(line_, "unterminated escape");
            }
            switch (const char e = text_[pos_++]) {
                case '\\':
                    out += '\\';
                    break;
                case '"':
                    out += '"';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'x': {
                    // Each digit is looked up only if it lies within the line; a missing one
                    // counts as -1, like a character that is no hex digit. For \x1f, hi is 1 and
                    // lo is 15, which gives 1 * 16 + 15 = 31.
                    const int hi = pos_ < text_.size() ? detail::hexValue(text_[pos_]) : -1;
                    const int lo = pos_ + 1 < text_.size() ? detail::hexValue(text_[pos_ + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        fail(line_, "bad \\x escape");
                    }
                    out += static_cast<char>(hi * 16 + lo);
                    pos_ += 2;
                    break;
                }
                default:
                    fail(line_, std::string("unknown escape \\") + e);
            }
        }
    }

    std::uint32_t number() {
        const std::string_view digits = word();
        // Ten digits are enough for the largest 32-bit value, and the limit keeps the sum below
        // from overflowing: at most 9999999999, which fits in 64 bits.
        if (digits.empty() || digits.size() > 10) {
            fail(line_, "bad number");
        }
        std::uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                fail(line_, "bad number");
            }
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // Ten digits can still exceed 32 bits: 4294967295 is accepted, 4294967296 is refused.
        if (value > 0xFFFFFFFFu) {
            fail(line_, "number out of range");
        }
        return static_cast<std::uint32_t>(value);
    }

    std::vector<std::uint8_t> bytes() {
        const std::string_view hex = word();
        // Checked before the loop, which reads digits in pairs and would otherwise reach past the
        // end at hex[i + 1].
        if (hex.size() % 2 != 0) {
            fail(line_, "odd number of hex digits");
        }
        std::vector<std::uint8_t> out;
        out.reserve(hex.size() / 2);
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int hi = detail::hexValue(hex[i]);
            const int lo = detail::hexValue(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                fail(line_, "bad hex digit");
            }
            out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        return out;
    }

    void end() {
        if (!atEnd()) {
            fail(line_, "unexpected text at column " + std::to_string(pos_ + 1));
        }
    }

  private:
    std::string_view text_;
    std::size_t line_;
    // Stays between 0 and the size of text_; messages add 1 to it, so columns count from 1.
    std::size_t pos_ = 0;
};

// Writes a key, its values and then its subkeys, so that a value line always follows the line of
// its own key. The root gets a key line only when it has values, while other keys get one even
// when empty, or they would be lost on reading.
void serializeKey(std::string& out, const Key& key, const std::string& path, bool isRoot) {
    if (!isRoot || !key.values.empty()) {
        out += "key ";
        appendQuoted(out, path);
        out += '\n';
    }
    for (const auto& [name, value] : key.values) {
        out += "value ";
        appendQuoted(out, name);
        if (const auto* text = std::get_if<std::string>(&value)) {
            out += " text ";
            appendQuoted(out, *text);
        } else if (const auto* number = std::get_if<std::uint32_t>(&value)) {
            out += " number ";
            out += std::to_string(*number);
        } else {
            // An empty blob is written as "binary" with no space after it, and `parse` takes the
            // end of the line there as zero bytes.
            out += " binary";
            const auto& bytes = std::get<std::vector<std::uint8_t>>(value);
            if (!bytes.empty()) {
                out += ' ';
            }
            for (std::uint8_t b : bytes) {
                detail::appendHex(out, b);
            }
        }
        out += '\n';
    }
    for (const Key& sub : key.subkeys) {
        // The root's children start the path with their bare name, so no path begins with a
        // backslash: "Software", then "Software\Quelt".
        serializeKey(out, sub, isRoot ? sub.name : path + "\\" + sub.name, false);
    }
}

}  // namespace

std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // With start equal to the size, the last round finds an empty name and skips it. An empty path
    // therefore gives no names, which `parse` takes as the root, and "a\\b\" gives "a" and "b".
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            names.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

// The pointer leads into key.subkeys, so adding to or removing from that list may invalidate it.
Key* findSubkey(Key& key, std::string_view name) {
    for (Key& sub : key.subkeys) {
        if (detail::equalsIgnoreCase(sub.name, name)) {
            return &sub;
        }
    }
    return nullptr;
}

RegistryValue* findValue(Key& key, std::string_view name) {
    for (auto& [valueName, value] : key.values) {
        if (detail::equalsIgnoreCase(valueName, name)) {
            return &value;
        }
    }
    return nullptr;
}

Key parse(const std::string& text, bool* legacy) {
    Key root;
    // Null until the first key line, which is how a value line ahead of all keys is noticed.
    Key* current = nullptr;
    bool versionOne = false;
    bool ended = false;
    std::set<std::string> declared;  // folded paths of the key lines seen
    std::size_t number = 0;
    std::size_t start = 0;
    // The second condition lets an empty text through once, so that it fails the header check
    // instead of giving an empty hive.
    while (start < text.size() || number == 0) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        if (number == 1) {
            versionOne = line == kLegacyHeader;
            if (line != kHeader && !versionOne) {
                fail(1, "not a registry file (expected \"" + std::string(kHeader) + "\")");
            }
            continue;
        }
        // Comes before the skipping of blank lines and comments, so even those are refused after
        // the marker. The newline that ends the marker's own line starts no further line.
        if (ended) {
            fail(number, "text after the end marker");
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // In a version 1 file "end" has no special meaning and is refused below as an unknown
        // line.
        if (line == kEnd && !versionOne) {
            ended = true;
            continue;
        }
        LineReader reader(line, number);
        const std::string_view kind = reader.word();
        if (kind == "key") {
            reader.space();
            const std::string path = reader.quoted();
            reader.end();
            const auto names = splitPath(path);
            if (names.size() > kMaxDepth) {
                fail(number, "key nested deeper than " + std::to_string(kMaxDepth) + " levels");
            }
            // Builds one spelling for paths that mean the same key: "Software\Quelt" and
            // "software\\quelt\" fold alike. The backslash after each name keeps the names "ab",
            // "c" apart from "a", "bc".
            std::string folded;
            for (const auto& name : names) {
                folded += detail::foldCase(name) + '\\';
            }
            // Only paths with a key line of their own are recorded. A parent created on the way to
            // a deeper key may therefore still get its line later.
            if (!declared.insert(folded).second) {
                fail(number, "key " + quote(path) + " appears twice");
            }
            // Each key line walks down from the root again, so no pointer from an earlier line is
            // used after push_back has changed a list of subkeys.
            current = &root;
            for (const auto& name : names) {
                Key* sub = findSubkey(*current, name);
                if (sub == nullptr) {
                    current->subkeys.push_back(Key{name, {}, {}});
                    sub = &current->subkeys.back();
                }
                current = sub;
            }
        } else if (kind == "value") {
            if (current == nullptr) {
                fail(number, "value before any key");
            }
            reader.space();
            std::string name = reader.quoted();
            reader.space();
            const std::string_view type = reader.word();
            RegistryValue value;
            if (type == "text") {
                reader.space();
                value = reader.quoted();
            } else if (type == "number") {
                reader.space();
                value = reader.number();
            } else if (type == "binary") {
                std::vector<std::uint8_t> bytes;
                if (!reader.atEnd()) {
                    reader.space();
                    bytes = reader.bytes();
                }
                value = std::move(bytes);
            } else {
                fail(number, "unknown value type " + quote(type));
            }
            reader.end();
            // Names are compared without regard to case, so "Count" and "count" in one key are a
            // duplicate. The check comes before the move below, while name is still intact for the
            // message.
            if (findValue(*current, name) != nullptr) {
                fail(number, "value " + quote(name) + " appears twice");
            }
            current->values.emplace_back(std::move(name), std::move(value));
        } else {
            fail(number, "expected \"key\" or \"value\"");
        }
    }
    if (!versionOne && !ended) {
        fail(number + 1, "the file ends without its end marker (cut short?)");
    }
    // Set only once the whole text has been accepted; after an exception the caller's flag is
    // unchanged.
    if (legacy != nullptr) {
        *legacy = versionOne;
    }
    return root;
}

// Always writes the current header, so a hive read from a version 1 file comes out as version 2.
// The marker goes last, because its presence tells `parse` that everything before it was written.
std::string serialize(const Key& root) {
    std::string out(kHeader);
    out += '\n';
    serializeKey(out, root, "", true);
    out += kEnd;
    out += '\n';
    return out;
}

}  // namespace platform::registry_file
