/*
 * Converts between UTF-8 and code points, and makes text fit to show. The decoder reports a
 * malformed sequence as U+FFFD and moves on by a single byte, so a loop over any text comes to its
 * end and picks up again at the next valid character. printable builds on that step: the byte
 * where decoding failed is the one it shows.
 */
#include "platform/utf8.h"

#include <cstdio>

namespace platform {

char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // pos must lie inside the text, as the lead byte is read without a check.
    const unsigned char lead = byte(pos);
    std::size_t extra = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
        // The smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return kReplacementCharacter;
    }
    // Counts the lead byte too: with 2 bytes left and extra 2, the sequence is cut short.
    if (text.size() - pos <= extra) {
        ++pos;
        return kReplacementCharacter;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return kReplacementCharacter;
        }
        // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kReplacementCharacter;
    }
    pos += extra + 1;
    return c;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        // Surrogates and values past the last code point have no UTF-8 form; replaced, they leave
        // the output decodable.
        code = kReplacementCharacter;
    }
    const auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // U+20AC gives E2, 82, AC: the top 4 bits, then two groups of 6.
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

std::string printable(std::string_view text) {
    // U+FFFD written as such is a character, not a byte to show.
    constexpr std::string_view kWrittenReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decodeUtf8(text, pos);
        // A control character (a NUL, an escape that would drive the terminal, a carriage
        // return that would write over the line) is shown as a byte too; tabs and line ends
        // are the text's own.
        const bool control = (c < 0x20 && c != U'\t' && c != U'\n') || c == 0x7F;
        if (control || (c == kReplacementCharacter &&
                        text.substr(start, pos - start) != kWrittenReplacement)) {
            char escaped[8];
            // Both cases reached here took one byte, so text[start] is all of it. Without the
            // unsigned char cast, a negative char would widen to more than two digits.
            std::snprintf(escaped, sizeof escaped, "\\x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(text[start])));
            out += escaped;
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace platform
