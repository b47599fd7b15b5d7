// UTF-8 as every program reads it and shows it to a person.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point at byte pos, moving pos past it. A malformed, overlong or truncated sequence, a
// surrogate or a code point past U+10FFFF yields kReplacementCharacter and moves one byte, so a
// walk always ends at the text's end.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);

// Appends code in UTF-8; a value that is no code point (a surrogate, one past U+10FFFF) appends
// kReplacementCharacter.
void appendUtf8(std::string& out, char32_t code);

// The text with each byte that is no part of a UTF-8 character, and each control character but
// the tab and the line end (a NUL, an escape, a carriage return, DEL), written as \xHH, so that
// a name from outside (a file's, an argument, a script's line) shows what it holds and never
// garbles a terminal. Every program's words to a person pass here.
std::string printable(std::string_view text);

}  // namespace platform
