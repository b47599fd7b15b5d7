// Number texts shared by CStr, Str and Format, and the number readers shared by the
// conversions, IsNumeric and Format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <automation/locale.h>

namespace automation::detail {

// The general form of value with at most significantDigits significant digits: no trailing
// zeros, exponent form ("1E+15", "1.5E-05") when the exponent is below -4 or at least
// significantDigits, the given decimal separator. Zero (of either sign) is "0".
std::string generalText(double value, int significantDigits, std::string_view decimalSeparator);

// A finite value as decimal digits rounded to significantDigits: value = 0.digits * 10^exponent
// with no trailing zeros in digits; zero has empty digits.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};
DecimalDigits decimalDigits(double value, int significantDigits);

// The current user locale, shared rather than copied: number texts ask for it every time.
// The reference holds this thread's copy until its next call after the locale changed.
const std::shared_ptr<const LocaleSettings>& sharedUserLocale();

// Reads a whole text as a number in the given locale (see CDbl); nothing when the text is not
// a number; raises 6 when it is beyond the Double range.
std::optional<double> parseLocaleNumber(std::string_view text, const LocaleSettings& locale);

// Reads a run of ASCII decimal digits with an optional "." and exponent digits as a double:
// mantissa digits (with point) and a decimal exponent; raises 6 beyond the Double range, gives
// 0 below it.
double decimalToDouble(std::string_view mantissa, long exponent);
// whole * 10^scale when a double holds both exactly (one correctly rounded operation);
// nothing otherwise.
std::optional<double> exactDecimal(std::uint64_t whole, long scale);
// The whole text as an optional sign and digits with at most one ".", when it is so plain that
// exactDecimal reads it; nothing otherwise (then the full readers decide). -0 reads as 0.
std::optional<double> plainDecimal(std::string_view text);

// Pieces of a number text, read from pos on and moving pos past what they read.
// The base of a "&H" (16) or "&O" (8) prefix at the start of text, 0 when there is none.
int radixPrefix(std::string_view text);
// An optional "+" or "-"; true for "-".
bool readSign(std::string_view text, std::size_t& pos);
// An optional exponent "E"/"D" (either case), sign and digits. Without a marker exponent is 0
// and the result true; a marker without digits gives false.
bool readExponent(std::string_view text, std::size_t& pos, long& exponent);

// The value of a digit in base 8 or 16 (either case), -1 when c is none.
int digitValue(char c, int base);
inline bool isDigitOf(char c, int base) {
    return digitValue(c, base) >= 0;
}
// The whole number that &H or &O digits (all valid) stand for: up to 16 bits it is a signed
// 16-bit number ("FFFF" is -1), up to 32 bits a signed 32-bit number; more raises 6.
double radixDigitsToNumber(std::string_view digits, int base);

}  // namespace automation::detail
