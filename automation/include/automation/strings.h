// Text functions of the run-time. Texts are UTF-8; lengths and positions count characters
// (code points), never bytes, and positions are 1-based. A malformed byte counts as one
// character. Arguments out of range raise 5 as the run-time did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <automation/array.h>
#include <automation/variant.h>

namespace automation {

// Len: the number of characters.
std::int32_t Len(std::string_view text);
// Left/Right: the first/last length characters (all when longer); a negative length raises 5.
std::string Left(std::string_view text, std::int32_t length);
std::string Right(std::string_view text, std::int32_t length);
// Mid: from character start (1-based) on, length characters or to the end; start < 1 or a
// negative length raises 5; a start beyond the end gives "".
std::string Mid(std::string_view text, std::int32_t start);
std::string Mid(std::string_view text, std::int32_t start, std::int32_t length);

// Trim/LTrim/RTrim: remove blanks (" " only, not tabs or line feeds).
std::string Trim(std::string_view text);
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);

// UCase/LCase: upper and lower case of the letters of Latin, Greek and Cyrillic scripts.
std::string UCase(std::string_view text);
std::string LCase(std::string_view text);

// Space(n): n blanks; String(n, c): n times the first character of c (c empty raises 5);
// a negative n raises 5.
std::string Space(std::int32_t count);
std::string String(std::int32_t count, std::string_view character);

// InStr: the position of the first find in text at or after character start, 0 when none; an
// empty find gives start (0 when start is beyond the end + 1). start < 1 raises 5.
std::int32_t InStr(std::string_view text, std::string_view find,
                   CompareMode mode = CompareMode::Binary);
std::int32_t InStr(std::int32_t start, std::string_view text, std::string_view find,
                   CompareMode mode = CompareMode::Binary);
// InStrRev: the position of the last find that ends at or before character start (-1: the
// end); 0 when none. start 0 or below -1 raises 5.
std::int32_t InStrRev(std::string_view text, std::string_view find, std::int32_t start = -1,
                      CompareMode mode = CompareMode::Binary);

// StrComp: -1, 0 or 1; Text compares without regard to case.
std::int32_t StrComp(std::string_view a, std::string_view b,
                     CompareMode mode = CompareMode::Binary);

// Replace: every find (up to count; -1 all) by replacement, searching from character start;
// the result starts at start, as the run-time's did. An empty find leaves the text as it is.
// start < 1 or count < -1 raises 5.
std::string Replace(std::string_view text, std::string_view find, std::string_view replacement,
                    std::int32_t start = 1, std::int32_t count = -1,
                    CompareMode mode = CompareMode::Binary);

// Split: the parts between delimiters, indexes 0 to n - 1; "" gives no parts (UBound -1); an
// empty delimiter gives the whole text as one part; limit > 0 caps the number of parts (the
// last holds the rest). limit 0 gives no parts; limit < -1 raises 5.
Array<std::string> Split(std::string_view text, std::string_view delimiter = " ",
                         std::int32_t limit = -1, CompareMode mode = CompareMode::Binary);
// Join: the elements of a one-dimensional array with the delimiter between them; an array
// without bounds gives "", one of more dimensions raises 5.
std::string Join(const Array<std::string>& parts, std::string_view delimiter = " ");

// Chr: the character of an 8-bit code (0 to 255) in the user's code page; ChrW: the character
// of a Unicode code point (0 to 0x10FFFF, no surrogates). Other codes raise 5.
std::string Chr(std::int32_t code);
std::string ChrW(std::int32_t code);
// Asc: the 8-bit code of the first character in the user's code page ('?' = 63 when it has
// none); AscW: its Unicode code point. An empty text raises 5.
std::int32_t Asc(std::string_view text);
std::int32_t AscW(std::string_view text);

// The text in the user's 8-bit code page (characters it lacks become '?') and back.
std::string toCodePage(std::string_view text);
std::string fromCodePage(std::string_view bytes);
// A fixed-width record field of width bytes: the text in the code page, cut or padded with
// blanks. fromFixedField reads one back, without its trailing blanks and NUL padding.
std::string toFixedField(std::string_view text, std::size_t width);
std::string fromFixedField(std::string_view bytes);

}  // namespace automation
