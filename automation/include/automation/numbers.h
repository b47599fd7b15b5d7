// Numbers: the run-time's conversions, arithmetic helpers, number texts (CStr, Str, Format)
// and number reading (Val, IsNumeric), with the user's locale where numbers meet text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <automation/dates.h>
#include <automation/variant.h>

namespace automation {

// Conversions. Numbers are rounded half to even to whole numbers; a result out of the target
// range raises 6; a text is read in the user's locale (blanks around it, a sign, thousands
// separators, the decimal separator, an exponent E or D, &H and &O) and anything else raises
// 13; True is -1; Empty is 0 or ""; Null raises 94.
bool CBool(const Variant& value);
std::uint8_t CByte(const Variant& value);
std::int16_t CInt(const Variant& value);
std::int32_t CLng(const Variant& value);
float CSng(const Variant& value);
double CDbl(const Variant& value);
Date CDate(const Variant& value);
// Text of a value: a number in general form (up to 7 significant digits for Single, 15 for
// Double, no trailing zeros, the user's decimal separator,
// exponent form "1E+15" / "1E-05" from 10^15 (10^7 for Single) and below 10^-4), "True" /
// "False", a date in the user's short date form (with the time when it has one).
std::string CStr(const Variant& value);

// Writes value as printf's "%.*g" writes it in the C locale (std::to_chars in general form
// with precision significant digits, precision from 1 to 17): "." as the point, "e+07" as the
// exponent, no trailing zeros. buffer holds at least 64 characters; returns the end of what
// was written. Stored documents and texts are written through it, so it is exact and quick.
char* writeGeneral(char* buffer, double value, int precision);

// Fix: toward zero; Int: toward minus infinity.
double Fix(double value);
double Int(double value);
// Round: to digits decimals, an exact half of the scaled binary value going to the even
// neighbour; digits < 0 raises 5.
double Round(double value, std::int32_t digits = 0);
// a \ b and a Mod b on the operands rounded to whole 32-bit numbers (CLng); b = 0 raises 11,
// a result outside 32 bits raises 6. Mod takes the sign of a.
std::int32_t IntDiv(const Variant& a, const Variant& b);
std::int32_t Mod(const Variant& a, const Variant& b);

// Val: the leading number of a text, read with "." whatever the locale: blanks, tabs and line
// feeds are skipped wherever they stand; an optional sign, digits with one ".", an optional
// exponent (E or D, either case) make the number; reading stops at the first other character;
// "&H" and "&O" read a hexadecimal or octal whole number (up to 16 bits as Integer, so
// "&HFFFF" is -1, up to 32 bits as Long). No number gives 0; a number beyond the Double (or
// the &H/&O beyond the 32-bit) range raises 6.
double Val(std::string_view text);
// The value of a text that is a plain decimal and nothing else (an optional sign, digits with
// at most one "."), exactly as Val reads it, when one exact operation gives it; nothing for
// any other text. Readers of many stored numbers try it first and need no other pass.
std::optional<double> readPlainDecimal(std::string_view text);
// Whether text is already what CStr gives for the Double it reads as: an optional "-", digits
// without a needless zero, the user's decimal separator (only ".") before a fraction that does
// not end in zero, at most 15 significant digits, in the range CStr writes without an exponent.
// Normalising readers keep such texts as they are instead of reading and writing them again.
bool isGeneralText(std::string_view text);

// The items of a list of Singles (stored samples, thousands of them) from begin up to end,
// separated by separator: each item that is a plain decimal (readPlainDecimal) within the
// Single range is appended to values, read in the pass that finds its end. Returns the start
// of the first item that is not, for the full reader, or null when every item was read.
const char* readPlainSingleItems(const char* begin, const char* end, char separator,
                                 std::vector<float>& values);
// The general text of each Single (writeGeneral at 7 digits; "0" for a negative zero), with
// separator between them, appended to text.
void appendSingleTexts(std::string& text, std::span<const float> numbers, char separator);

// IsNumeric: numbers, Booleans and Empty; texts that CDbl reads in the user's locale.
bool IsNumeric(const Variant& value);
// IsDate: dates, and texts that CDate reads.
bool IsDate(const Variant& value);

// Str: the general form with "." always and a leading blank for a number that is not negative.
std::string Str(const Variant& value);

// Format(value, pattern). Number patterns: "0" (digit always shown), "#" (digit shown when
// significant), "." (the user's decimal separator), "," between digit placeholders (the
// user's thousands separator), "%" (times 100), literal text in quotes or after "\", and up to
// four sections "positive;negative;zero;null". Numbers are rounded to the pattern's decimals
// with halves away from zero on their decimal digits (7 significant for Single, 15 for
// Double), unlike CLng and Round. Date patterns: d dd ddd dddd ddddd m mm mmm mmmm y yy yyyy
// h hh n nn s ss, AM/PM, A/P, "/" and ":" (m after h is minutes). A text is formatted as the
// number (or date) it reads as, else returned as it is; Empty gives "", Null the fourth
// section or "". An empty pattern gives the general form of CStr. Patterns beyond these
// (exponents such as "0.00E+00", named formats such as "Fixed" or "Short Date", the date
// letters q, w, c, ttttt, dddddd) raise 5 naming the pattern rather than give wrong text.
std::string Format(const Variant& value, std::string_view pattern = {});

// The general form of a double (15 significant digits) with the given decimal separator;
// the form CStr and Str share.
std::string generalNumberText(double value, std::string_view decimalSeparator);
// The same with at most significantDigits significant digits (1 to 15), rounded.
std::string generalNumberText(double value, std::string_view decimalSeparator,
                              int significantDigits);

}  // namespace automation
