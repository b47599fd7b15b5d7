#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Bytes that are no part of a UTF-8 character, and control characters but the tab and the line
// end, show as their values; every other character, the replacement character written as such
// included, stays as it is.
TEST(Utf8, BytesThatAreNotUtf8AreShownEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"M\xFCller.xml", "M\\xFCller.xml"},                           // a Latin-1 byte
        {"M\xC3\xBCller \xE2\x82\xAC", "M\xC3\xBCller \xE2\x82\xAC"},  // UTF-8 kept
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                              // U+FFFD as written
        {"a\xE2\x82", "a\\xE2\\x82"},                                  // cut short at the end
        {"\xC0\xAF", "\\xC0\\xAF"},                                    // an overlong form
        {std::string("scan\0x", 6), "scan\\x00x"},                     // a NUL
        {"a\x1B[2Jb\rc\x7F", "a\\x1B[2Jb\\x0Dc\\x7F"},                 // escape, return, DEL
        {"tab\tline\n", "tab\tline\n"},                                // the text's own
        {"", ""},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(printable(text), shown) << shown;
    }
}

// A walk over any bytes ends at the text's end, one step per character or stray byte.
TEST(Utf8, DecodingWalksCharactersAndStrayBytes) {
    const std::string text = "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xED\xA0\x80";
    std::vector<char32_t> read;
    for (std::size_t pos = 0; pos < text.size();) {
        read.push_back(decodeUtf8(text, pos));
    }
    const std::vector<char32_t> expected = {U'a',
                                            0xFC,
                                            0x20AC,
                                            0x1F600,
                                            kReplacementCharacter,
                                            kReplacementCharacter,
                                            kReplacementCharacter,
                                            kReplacementCharacter};
    EXPECT_EQ(read, expected);
}

// Every code point is written as the decoder reads it back; a value that is none is written as
// the replacement character.
TEST(Utf8, CodePointsAreWrittenAsTheyReadBack) {
    const std::pair<char32_t, char32_t> cases[] = {
        {U'a', U'a'},
        {0x7F, 0x7F},
        {0x80, 0x80},
        {0xFC, 0xFC},
        {0x7FF, 0x7FF},
        {0x800, 0x800},
        {0x20AC, 0x20AC},
        {0xFFFF, 0xFFFF},
        {0x10000, 0x10000},
        {0x10FFFF, 0x10FFFF},
        {0xD800, kReplacementCharacter},
        {0x110000, kReplacementCharacter},
    };
    for (const auto& [code, read] : cases) {
        std::string text = "x";
        appendUtf8(text, code);
        std::size_t pos = 1;
        EXPECT_EQ(decodeUtf8(text, pos), read) << static_cast<unsigned>(code);
        EXPECT_EQ(pos, text.size()) << static_cast<unsigned>(code);
    }
}

}  // namespace
}  // namespace platform
