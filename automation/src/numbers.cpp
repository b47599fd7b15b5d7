/*
 * Converts, rounds, divides and reads numbers held in Variants, doubles and texts. The C
 * conversions hand over to the Variant itself, and IntDiv, Mod and Str build on CLng and CDbl.
 * Texts are read in two ways: Val takes the number a text starts with and knows just the point as
 * separator, while IsNumeric wants the whole text to be a number in the user's locale. Number
 * texts come from detail::generalText, with at most 15 significant digits for a Double and 7 for a
 * Single.
 */
#include <automation/numbers.h>

#include <automation/error.h>
#include <automation/locale.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "number_text.h"

namespace automation {

bool CBool(const Variant& value) {
    return value.toBool();
}
std::uint8_t CByte(const Variant& value) {
    return value.toByte();
}
std::int16_t CInt(const Variant& value) {
    return value.toInteger();
}
std::int32_t CLng(const Variant& value) {
    return value.toLong();
}
float CSng(const Variant& value) {
    return value.toSingle();
}
double CDbl(const Variant& value) {
    return value.toDouble();
}
Date CDate(const Variant& value) {
    return value.toDate();
}
std::string CStr(const Variant& value) {
    return value.toString();
}

// Cuts toward zero, where Int goes down: Fix(-2.5) is -2, Int(-2.5) is -3. Adding 0.0 turns a
// negative zero into a plain one, so Fix(-0.5) carries no minus sign on.
double Fix(double value) {
    return std::trunc(value) + 0.0;
}
double Int(double value) {
    return std::floor(value) + 0.0;
}

// Rounds a tie to the even neighbour: without digits 2.5 gives 2 and 3.5 gives 4. The tie is
// looked for in the scaled value, so Round(0.125, 2) sees 12.5 and gives 0.12.
double Round(double value, std::int32_t digits) {
    if (digits < 0) {
        raise(err::kInvalidProcedureCall);
    }
    // 10^22 is the largest power of ten a double holds exactly; beyond it the scale itself would
    // be inexact.
    if (!std::isfinite(value) || digits > 22) {
        return value;
    }
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    // The limit is 2^52, from which on a double has no fraction bits. The first test catches a
    // product that overflows, such as 1E300 with 10 digits.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) {
        return value;  // already whole at this precision
    }
    const double floor = std::floor(scaled);
    const double diff = scaled - floor;
    double rounded = floor;
    // Negative ties work through the floor as well: -2.5 has floor -3 and diff 0.5, fmod(-3, 2) is
    // -1, so the result moves up to the even -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) {
        rounded = floor + 1.0;
    }
    return rounded / scale + 0.0;
}

// Divides as Longs and drops the fraction toward zero: -7 by 2 gives -3.
std::int32_t IntDiv(const Variant& a, const Variant& b) {
    const std::int64_t dividend = CLng(a);
    const std::int64_t divisor = CLng(b);
    if (divisor == 0) {
        raise(err::kDivisionByZero);
    }
    const std::int64_t quotient = dividend / divisor;
    // Reached by -2147483648 divided by -1 alone, whose quotient 2147483648 is one more than a
    // Long holds. In 32 bits that division would be undefined; in 64 bits it is a value to test.
    if (quotient > INT32_MAX) {
        raise(err::kOverflow);
    }
    return static_cast<std::int32_t>(quotient);
}

// The remainder has the sign of the dividend: -7 by 3 leaves -1, 7 by -3 leaves 1. As in IntDiv,
// 64 bits keep -2147483648 by -1 defined; it leaves 0.
std::int32_t Mod(const Variant& a, const Variant& b) {
    const std::int64_t dividend = CLng(a);
    const std::int64_t divisor = CLng(b);
    if (divisor == 0) {
        raise(err::kDivisionByZero);
    }
    return static_cast<std::int32_t>(dividend % divisor);
}

std::optional<double> readPlainDecimal(std::string_view text) {
    return detail::plainDecimal(text);
}

// Tells, without building the text, whether it is already what the 15-digit general form would
// write. Exponent forms are refused too, so false does not mean that the text is no number.
bool isGeneralText(std::string_view text) {
    constexpr int kDigits = 15;  // a Double's general text
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t wholeStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    const std::size_t wholeDigits = i - wholeStart;
    // "0" alone or digits that start with another; "-0" is written "0".
    if (wholeDigits == 0 || wholeDigits > kDigits ||
        (text[wholeStart] == '0' && (wholeDigits > 1 || (wholeStart == 1 && i == text.size())))) {
        return false;
    }
    if (i == text.size()) {
        return true;
    }
    if (text[i] != '.' || detail::sharedUserLocale()->decimalSeparator != ".") {
        return false;
    }
    const std::size_t fractionStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    // Refuses "1.5x", "1." and "1.50": the general form has a digit after the point and no
    // trailing zero. The last digit is therefore not 0, which guarantees that the search for the
    // first nonzero digit below finds one.
    if (i != text.size() || i == fractionStart || text.back() == '0') {
        return false;
    }
    // Below 1 the significant digits start after the zeros, and more than three zeros take
    // the exponent form.
    std::size_t significant = wholeDigits + (i - fractionStart);
    if (text[wholeStart] == '0') {
        const std::size_t firstDigit = text.find_first_not_of('0', fractionStart);
        if (firstDigit - fractionStart > 3) {
            return false;
        }
        // For "0.00012" three zeros are passed over and 2 significant digits remain.
        significant = i - firstDigit;
    }
    return significant <= kDigits;
}

// Reads as much of the start of text as forms a number and ignores the rest: "1 2.5x" gives 12.5,
// "1.2.3" gives 1.2, and a text without a leading number gives 0.
double Val(std::string_view text) {
    // Most texts are plain decimals, read in one pass.
    if (const auto plain = detail::plainDecimal(text)) {
        return *plain;
    }
    // Blanks, tabs and line feeds do not count wherever they stand; most texts have none, and
    // those are read in place.
    const auto isSkipped = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::string compact;
    std::string_view s = text;
    if (std::any_of(text.begin(), text.end(), isSkipped)) {
        compact.reserve(text.size());
        std::copy_if(text.begin(), text.end(), std::back_inserter(compact),
                     [&](char c) { return !isSkipped(c); });
        // s now views compact, which is declared outside this block so that it lives as long as s.
        s = compact;
    }
    if (const int base = detail::radixPrefix(s); base != 0) {
        std::size_t end = 2;
        while (end < s.size() && detail::isDigitOf(s[end], base)) {
            ++end;
        }
        return detail::radixDigitsToNumber(s.substr(2, end - 2), base);
    }
    std::size_t pos = 0;
    const bool negative = detail::readSign(s, pos);
    // The mantissa is the run of digits with at most one point.
    const std::size_t mantissaBegin = pos;
    bool point = false;
    bool digit = false;
    for (; pos < s.size(); ++pos) {
        if (s[pos] >= '0' && s[pos] <= '9') {
            digit = true;
        } else if (s[pos] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digit) {
        return 0.0;
    }
    const std::string_view mantissa = s.substr(mantissaBegin, pos - mantissaBegin);
    long exponent = 0;
    if (!detail::readExponent(s, pos, exponent)) {
        exponent = 0;  // a bare "E" ends the number
    }
    const double value = detail::decimalToDouble(mantissa, exponent);
    // Adding 0.0 keeps "-0.0" from giving a negative zero.
    return (negative ? -value : value) + 0.0;
}

bool IsNumeric(const Variant& value) {
    switch (value.type()) {
        case VarType::Empty:
        case VarType::Boolean:
        case VarType::Byte:
        case VarType::Integer:
        case VarType::Long:
        case VarType::Single:
        case VarType::Double:
            return true;
        case VarType::String:
            try {
                return detail::parseLocaleNumber(value.toString(), *detail::sharedUserLocale())
                    .has_value();
            } catch (const Error&) {
                return true;  // a number, only too large for a Double
            }
        default:
            return false;
    }
}

bool IsDate(const Variant& value) {
    if (value.type() == VarType::Date) {
        return true;
    }
    return value.isString() && isDateText(value.toString());
}

std::string Str(const Variant& value) {
    if (value.isNull()) {
        raise(err::kInvalidUseOfNull);
    }
    // Other types, such as a String, become a Double first and go through Str once more.
    if (!value.isNumber() && value.type() != VarType::Empty && value.type() != VarType::Date) {
        return Str(Variant(CDbl(value)));
    }
    std::string text;
    // A Single widened to a double shows its binary error beyond 7 digits: 0.1 would read
    // 0.100000001490116 with 15.
    if (value.type() == VarType::Single) {
        text = detail::generalText(double{value.toSingle()}, 7, ".");
    } else if (value.type() == VarType::Boolean) {
        text = value.toBool() ? "-1" : "0";
    } else if (value.type() == VarType::Date) {
        return CStr(value);
    } else {
        text = generalNumberText(value.toDouble(), ".");
    }
    // A blank stands in the place of the minus sign, so 5 gives " 5" and -5 gives "-5". Dates have
    // returned earlier and get none.
    return text.front() == '-' ? text : " " + text;
}

std::string generalNumberText(double value, std::string_view decimalSeparator) {
    return detail::generalText(value, 15, decimalSeparator);
}

std::string generalNumberText(double value, std::string_view decimalSeparator,
                              int significantDigits) {
    return detail::generalText(value, std::clamp(significantDigits, 1, 15), decimalSeparator);
}

}  // namespace automation
