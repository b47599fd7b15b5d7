// UTF-8 walking, simple case mapping and the 8-bit code pages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <platform/utf8.h>

namespace automation::unicode {

inline constexpr char32_t kReplacement = platform::kReplacementCharacter;

// The code point at byte pos, moving pos past it. A malformed or truncated sequence yields
// kReplacement and moves one byte, so a walk always ends at the text's end.
char32_t decode(std::string_view text, std::size_t& pos);
void append(std::string& out, char32_t codePoint);

// The number of characters of the text.
std::size_t length(std::string_view text);
// The byte offset of character index chars (0-based); text.size() when it is beyond the end.
std::size_t byteOffset(std::string_view text, std::size_t chars);

char32_t toLower(char32_t c);
char32_t toUpper(char32_t c);
// The text with every letter in lower or upper case; other bytes, malformed ones included, are
// kept as they are.
std::string lowerCase(std::string_view text);
std::string upperCase(std::string_view text);

// The code page's byte for a code point, or -1 when it has none. Code pages other than 1250,
// 1251 and 1252 are read as 1252.
int toCodePageByte(char32_t c, int codePage);
char32_t fromCodePageByte(unsigned char byte, int codePage);

}  // namespace automation::unicode
