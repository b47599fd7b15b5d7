/*
 * Implements string functions on UTF-8 texts, with positions and lengths counted in characters
 * from 1. InStr, InStrRev, Replace and Split share one scheme: they build ByteKeys and, if usable,
 * search bytes and turn offsets into characters where needed; otherwise they decode both texts
 * into Chars and search code points. Both routes cut their results from the original text, so
 * lower-casing for a Text compare does not reach the output. The last functions convert between
 * UTF-8 and the single-byte code page of the user's locale, which fixed-width fields are stored
 * in.
 */
#include <automation/strings.h>

#include <automation/error.h>
#include <automation/locale.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "unicode.h"

namespace automation {

namespace {

// A text as characters, with the byte offset where each begins (and one past the last), so
// results are cut from the text's own bytes.
struct Chars {
    std::u32string codePoints;
    // One entry longer than codePoints: "aéb" has offsets 0, 1, 3, 4. The last entry lets a slice
    // end, or an empty rest begin, at the end of the text without a special case.
    std::vector<std::size_t> offsets;

    Chars(std::string_view text, CompareMode mode) {
        for (std::size_t pos = 0; pos < text.size();) {
            offsets.push_back(pos);
            const char32_t c = unicode::decode(text, pos);
            // Folding maps one code point to one, so an index into codePoints fits offsets in both
            // modes.
            codePoints += mode == CompareMode::Text ? unicode::toLower(c) : c;
        }
        offsets.push_back(text.size());
    }
    std::size_t size() const { return codePoints.size(); }
};

// Two texts as bytes to match on, when both are well-formed UTF-8: then a byte match is a
// match of whole characters. Text compares match lower-cased copies; lower-casing keeps every
// character's byte length, so offsets into the copies are offsets into the texts. A malformed
// byte (which decodes as U+FFFD) leaves the keys unusable and the caller decodes characters.
class ByteKeys {
  public:
    // In Text mode the views point into this object's own folded copies, in the other mode at the
    // caller's texts. Keys must therefore not be copied or outlive the texts. When usable() is
    // false, text() and find() mean nothing, as fold stops at the first obstacle and may not have
    // reached find at all.
    ByteKeys(std::string_view text, std::string_view find, CompareMode mode) {
        if (mode == CompareMode::Text) {
            usable_ = fold(text, textFolded_) && fold(find, findFolded_);
            text_ = textFolded_;
            find_ = findFolded_;
        } else {
            usable_ = wellFormed(text) && wellFormed(find);
            text_ = text;
            find_ = find;
        }
    }
    bool usable() const { return usable_; }
    std::string_view text() const { return text_; }
    std::string_view find() const { return find_; }

  private:
    static bool isAscii(unsigned char b) { return b < 0x80; }

    static bool wellFormed(std::string_view text) {
        for (std::size_t pos = 0; pos < text.size();) {
            if (isAscii(static_cast<unsigned char>(text[pos]))) {
                ++pos;
                continue;
            }
            const std::size_t begin = pos;
            // The length tells the two cases apart: a genuine U+FFFD in the text takes three
            // bytes, a malformed byte decoded as U+FFFD takes one.
            if (unicode::decode(text, pos) == unicode::kReplacement && pos - begin == 1) {
                return false;
            }
        }
        return true;
    }

    // Lower-cases into out at unchanged offsets. Reading goes on from text, so the bytes already
    // rewritten in out do not disturb the decoding.
    static bool fold(std::string_view text, std::string& out) {
        out.assign(text);
        for (std::size_t pos = 0; pos < text.size();) {
            const auto b = static_cast<unsigned char>(text[pos]);
            if (isAscii(b)) {
                if (b >= 'A' && b <= 'Z') {
                    out[pos] = static_cast<char>(b + ('a' - 'A'));
                }
                ++pos;
                continue;
            }
            const std::size_t begin = pos;
            const char32_t c = unicode::decode(text, pos);
            if (c == unicode::kReplacement && pos - begin == 1) {
                return false;
            }
            if (const char32_t lower = unicode::toLower(c); lower != c) {
                std::string bytes;
                unicode::append(bytes, lower);
                // A lower-case form of another length would shift the offsets behind it, so the
                // keys are given up and the caller compares code points instead.
                if (bytes.size() != pos - begin) {
                    return false;
                }
                out.replace(begin, bytes.size(), bytes);
            }
        }
        return true;
    }

    bool usable_ = false;
    std::string_view text_;
    std::string_view find_;
    std::string textFolded_;
    std::string findFolded_;
};

// The byte offset of character index chars, nothing when the text is shorter.
std::optional<std::size_t> offsetOf(std::string_view text, std::size_t chars) {
    std::size_t pos = 0;
    // An index equal to the length is still valid and gives the end of the text: for "ab" 2 gives
    // offset 2, and 3 gives nothing.
    for (; chars > 0; --chars) {
        if (pos >= text.size()) {
            return std::nullopt;
        }
        unicode::decode(text, pos);
    }
    return pos;
}

// The number of characters before a byte offset of a well-formed text.
std::size_t charsBefore(std::string_view text, std::size_t offset) {
    return unicode::length(text.substr(0, offset));
}

// Turns an index from 0 into a position from 1, which leaves 0 free to mean "not found".
std::int32_t toPosition(std::size_t index) {
    return static_cast<std::int32_t>(index + 1);
}

// Has to run before a length is cast to std::size_t, where -1 would become a huge count.
void requireNotNegative(std::int32_t n) {
    if (n < 0) {
        raise(err::kInvalidProcedureCall);
    }
}

// Just the space counts, so the Trim functions leave tabs and line ends alone.
bool isBlank(char c) {
    return c == ' ';
}

}  // namespace

std::int32_t Len(std::string_view text) {
    return static_cast<std::int32_t>(unicode::length(text));
}

std::string Left(std::string_view text, std::int32_t length) {
    requireNotNegative(length);
    return std::string(text.substr(0, unicode::byteOffset(text, static_cast<std::size_t>(length))));
}

std::string Right(std::string_view text, std::int32_t length) {
    requireNotNegative(length);
    const std::size_t total = unicode::length(text);
    // Capping at total keeps the subtraction below from wrapping: five characters of "abc" give
    // all three.
    const std::size_t keep = std::min(total, static_cast<std::size_t>(length));
    return std::string(text.substr(unicode::byteOffset(text, total - keep)));
}

std::string Mid(std::string_view text, std::int32_t start) {
    if (start < 1) {
        raise(err::kInvalidProcedureCall);
    }
    return std::string(text.substr(unicode::byteOffset(text, static_cast<std::size_t>(start - 1))));
}

// Cuts twice, first from start on and then to length characters: "héllo" from 2 for 3 becomes
// "éllo" and then "éll". The start is checked by the other Mid.
std::string Mid(std::string_view text, std::int32_t start, std::int32_t length) {
    requireNotNegative(length);
    const std::string rest = Mid(text, start);
    return Left(rest, length);
}

std::string Trim(std::string_view text) {
    return LTrim(RTrim(text));
}

std::string LTrim(std::string_view text) {
    std::size_t first = 0;
    // Comparing bytes is enough, as a space byte does not occur inside a multi-byte UTF-8
    // character.
    while (first < text.size() && isBlank(text[first])) {
        ++first;
    }
    return std::string(text.substr(first));
}

std::string RTrim(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(0, end));
}

std::string UCase(std::string_view text) {
    return unicode::upperCase(text);
}
std::string LCase(std::string_view text) {
    return unicode::lowerCase(text);
}

std::string Space(std::int32_t count) {
    requireNotNegative(count);
    return std::string(static_cast<std::size_t>(count), ' ');
}

// Repeats the first character with all its bytes: three times "éa" gives "ééé", 6 bytes. An empty
// character raises even for a count of 0.
std::string String(std::int32_t count, std::string_view character) {
    requireNotNegative(count);
    if (character.empty()) {
        raise(err::kInvalidProcedureCall);
    }
    const std::string_view first = character.substr(0, unicode::byteOffset(character, 1));
    std::string out;
    out.reserve(first.size() * static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        out += first;
    }
    return out;
}

std::int32_t InStr(std::string_view text, std::string_view find, CompareMode mode) {
    return InStr(1, text, find, mode);
}

// Gives the position of the first match at or after start, counted from the beginning of the text
// and not from start; 0 when there is none.
std::int32_t InStr(std::int32_t start, std::string_view text, std::string_view find,
                   CompareMode mode) {
    if (start < 1) {
        raise(err::kInvalidProcedureCall);
    }
    const auto from = static_cast<std::size_t>(start - 1);
    if (const ByteKeys keys(text, find, mode); keys.usable()) {
        const auto fromByte = offsetOf(text, from);
        if (!fromByte) {
            return 0;
        }
        // An empty find matches where the search starts, though not beyond the end: in "abc" start
        // 4 gives 4, while start 5 has already given 0.
        if (find.empty()) {
            return start;
        }
        const std::size_t found = keys.text().find(keys.find(), *fromByte);
        // Offsets in the keys are offsets in text: "b" in "aéb" is found at byte 3, two characters
        // come before it, and the position is 3.
        return found == std::string_view::npos ? 0 : toPosition(charsBefore(text, found));
    }
    // With malformed input a byte search and a character search could differ, as different
    // malformed bytes all decode to U+FFFD and so match one another.
    const Chars haystack(text, mode);
    const Chars needle(find, mode);
    if (from > haystack.size()) {
        return 0;
    }
    if (needle.size() == 0) {
        return start;
    }
    const std::size_t found = haystack.codePoints.find(needle.codePoints, from);
    return found == std::u32string::npos ? 0 : toPosition(found);
}

// Finds the last match that ends at or before character start; -1 stands for the end of the text.
// In "abcabc" with start 4, "bc" is found at 2, as the later one ends at 6. A start past the end
// gives 0.
std::int32_t InStrRev(std::string_view text, std::string_view find, std::int32_t start,
                      CompareMode mode) {
    if (start == 0 || start < -1) {
        raise(err::kInvalidProcedureCall);
    }
    if (const ByteKeys keys(text, find, mode); keys.usable()) {
        const std::size_t total = unicode::length(text);
        const std::size_t end = start == -1 ? total : static_cast<std::size_t>(start);
        if (end > total) {
            return 0;
        }
        if (find.empty()) {
            return static_cast<std::int32_t>(end);
        }
        const std::size_t endByte = unicode::byteOffset(text, end);
        // Without this test the subtraction below would wrap to a huge offset, and rfind would
        // search the whole text, past the end that start sets.
        if (find.size() > endByte) {
            return 0;
        }
        // rfind limits where a match begins, so the length of find is taken off to limit where it
        // ends.
        const std::size_t found = keys.text().rfind(keys.find(), endByte - find.size());
        return found == std::string_view::npos ? 0 : toPosition(charsBefore(text, found));
    }
    const Chars haystack(text, mode);
    const Chars needle(find, mode);
    const std::size_t end = start == -1 ? haystack.size() : static_cast<std::size_t>(start);
    if (end > haystack.size()) {
        return 0;
    }
    if (needle.size() == 0) {
        return static_cast<std::int32_t>(end);
    }
    if (needle.size() > end) {
        return 0;
    }
    const std::size_t found = haystack.codePoints.rfind(needle.codePoints, end - needle.size());
    return found == std::u32string::npos ? 0 : toPosition(found);
}

std::int32_t StrComp(std::string_view a, std::string_view b, CompareMode mode) {
    // Character by character, as the decoded (and for Text lower-cased) code points compare;
    // nothing is copied.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = unicode::decode(a, i);
        char32_t y = unicode::decode(b, j);
        if (mode == CompareMode::Text) {
            x = unicode::toLower(x);
            y = unicode::toLower(y);
        }
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // All shared characters are equal here, so the text with characters left is the greater one:
    // "abc" against "ab" gives 1.
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

// The result begins at start, and what stands before it is dropped: "banana" with "a" to "o" from
// 3 gives "nono". A count of -1 replaces all matches, 0 none.
std::string Replace(std::string_view text, std::string_view find, std::string_view replacement,
                    std::int32_t start, std::int32_t count, CompareMode mode) {
    if (start < 1 || count < -1) {
        raise(err::kInvalidProcedureCall);
    }
    const auto from = static_cast<std::size_t>(start - 1);
    std::string out;
    if (const ByteKeys keys(text, find, mode); keys.usable()) {
        const auto fromByte = offsetOf(text, from);
        if (!fromByte || *fromByte >= text.size()) {
            return {};
        }
        out.reserve(text.size() - *fromByte);
        std::size_t copied = *fromByte;  // byte offset up to which text is in out
        // An empty find would match at the same place again and again, and with count -1 the loop
        // would not end.
        if (!find.empty()) {
            for (std::int32_t done = 0; count == -1 || done < count; ++done) {
                const std::size_t found = keys.text().find(keys.find(), copied);
                if (found == std::string_view::npos) {
                    break;
                }
                out.append(text.substr(copied, found - copied));
                out.append(replacement);
                // Goes on behind the match in the source, so a replacement that contains find is
                // not replaced again. The length of find holds for the folded key too, as folding
                // keeps lengths.
                copied = found + find.size();
            }
        }
        out.append(text.substr(copied));
        return out;
    }
    const Chars haystack(text, mode);
    const Chars needle(find, mode);
    if (from >= haystack.size()) {
        return {};
    }
    std::size_t copied = from;  // character index up to which text is in out
    if (needle.size() > 0) {
        for (std::int32_t done = 0; count == -1 || done < count; ++done) {
            const std::size_t found = haystack.codePoints.find(needle.codePoints, copied);
            if (found == std::u32string::npos) {
                break;
            }
            // Cutting by offsets carries malformed bytes over as they are rather than as U+FFFD.
            out.append(text.substr(haystack.offsets[copied],
                                   haystack.offsets[found] - haystack.offsets[copied]));
            out.append(replacement);
            copied = found + needle.size();
        }
    }
    out.append(text.substr(haystack.offsets[copied]));
    return out;
}

// A limit of -1 splits at all delimiters, 0 gives no parts, and a positive one gives at most that
// many, the last holding the unsplit rest.
Array<std::string> Split(std::string_view text, std::string_view delimiter, std::int32_t limit,
                         CompareMode mode) {
    if (limit < -1) {
        raise(err::kInvalidProcedureCall);
    }
    std::vector<std::string> parts;
    if (text.empty() || limit == 0) {
        return Array<std::string>::fromVector(std::move(parts));
    }
    // Counts the rest as a part to come: "a,b,c" with limit 2 cuts off "a", then 1 + 1 is no
    // longer below 2 and "b,c" stays whole.
    const auto more = [&] {
        return limit == -1 || parts.size() + 1 < static_cast<std::size_t>(limit);
    };
    if (const ByteKeys keys(text, delimiter, mode); keys.usable()) {
        std::size_t begin = 0;
        // With an empty delimiter the text stays one part; searching for it would not move forward
        // and the counting loop would not end.
        if (!delimiter.empty()) {
            // Counting first spares the long sample lists their regrowth.
            std::size_t count = 1;
            for (std::size_t at = keys.text().find(keys.find()); at != std::string_view::npos;
                 at = keys.text().find(keys.find(), at + delimiter.size())) {
                ++count;
            }
            parts.reserve(limit == -1 ? count : std::min(count, static_cast<std::size_t>(limit)));
            while (more()) {
                const std::size_t found = keys.text().find(keys.find(), begin);
                if (found == std::string_view::npos) {
                    break;
                }
                parts.emplace_back(text.substr(begin, found - begin));
                begin = found + delimiter.size();
            }
        }
        // Added even when empty, so "a," gives "a" and "".
        parts.emplace_back(text.substr(begin));
        return Array<std::string>::fromVector(std::move(parts));
    }
    const Chars haystack(text, mode);
    const Chars needle(delimiter, mode);
    std::size_t begin = 0;
    if (needle.size() > 0) {
        while (more()) {
            const std::size_t found = haystack.codePoints.find(needle.codePoints, begin);
            if (found == std::u32string::npos) {
                break;
            }
            parts.emplace_back(text.substr(haystack.offsets[begin],
                                           haystack.offsets[found] - haystack.offsets[begin]));
            begin = found + needle.size();
        }
    }
    parts.emplace_back(text.substr(haystack.offsets[begin]));
    return Array<std::string>::fromVector(std::move(parts));
}

// An array without dimensions gives an empty text, one with several dimensions raises.
std::string Join(const Array<std::string>& parts, std::string_view delimiter) {
    if (!parts.isDimensioned()) {
        return {};
    }
    if (parts.dimensions() != 1) {
        raise(err::kInvalidProcedureCall);
    }
    std::size_t size = 0;
    for (const std::string& part : parts) {
        // Counts one delimiter too many, which only makes the reservation slightly larger than
        // needed.
        size += part.size() + delimiter.size();
    }
    std::string out;
    out.reserve(size);
    bool first = true;
    for (const std::string& part : parts) {
        if (!first) {
            out += delimiter;
        }
        out += part;
        first = false;
    }
    return out;
}

// Reads code as a byte of the user's code page, so above 127 the character depends on the locale,
// and its UTF-8 form takes more than one byte.
std::string Chr(std::int32_t code) {
    if (code < 0 || code > 255) {
        raise(err::kInvalidProcedureCall);
    }
    std::string out;
    unicode::append(
        out, unicode::fromCodePageByte(static_cast<unsigned char>(code), userLocale().codePage));
    return out;
}

std::string ChrW(std::int32_t code) {
    // Surrogates are refused because they are no characters of their own and have no valid UTF-8
    // form; characters above U+FFFF are given by their full code.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        raise(err::kInvalidProcedureCall);
    }
    std::string out;
    unicode::append(out, static_cast<char32_t>(code));
    return out;
}

// Gives the full code point of the first character, which can exceed 16 bits: U+1F600 gives
// 128512.
std::int32_t AscW(std::string_view text) {
    if (text.empty()) {
        raise(err::kInvalidProcedureCall);
    }
    std::size_t pos = 0;
    return static_cast<std::int32_t>(unicode::decode(text, pos));
}

// Goes through AscW, so an empty text raises there. A character the code page lacks gives 63, the
// code of "?".
std::int32_t Asc(std::string_view text) {
    const int byte =
        unicode::toCodePageByte(static_cast<char32_t>(AscW(text)), userLocale().codePage);
    return byte < 0 ? '?' : byte;
}

// Writes exactly one byte per character, "?" for those the code page lacks, so the result is as
// many bytes long as text has characters.
std::string toCodePage(std::string_view text) {
    const int codePage = userLocale().codePage;
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const int byte = unicode::toCodePageByte(unicode::decode(text, pos), codePage);
        out += static_cast<char>(byte < 0 ? '?' : byte);
    }
    return out;
}

std::string fromCodePage(std::string_view bytes) {
    const int codePage = userLocale().codePage;
    std::string out;
    // A lower bound: characters beyond ASCII take more bytes in UTF-8, and the text grows for
    // them.
    out.reserve(bytes.size());
    for (char b : bytes) {
        unicode::append(out, unicode::fromCodePageByte(static_cast<unsigned char>(b), codePage));
    }
    return out;
}

// Converts before it cuts, so width counts characters and none is split: "abc" becomes "ab" at
// width 2 and "abc" with two blanks at width 5.
std::string toFixedField(std::string_view text, std::size_t width) {
    std::string bytes = toCodePage(text);
    bytes.resize(width, ' ');
    return bytes;
}

// Drops the padding, blanks as well as zero bytes, before decoding. Blanks that ended the original
// text go with it, so they do not survive a round trip through toFixedField.
std::string fromFixedField(std::string_view bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) {
        --end;
    }
    return fromCodePage(bytes.substr(0, end));
}

}  // namespace automation
