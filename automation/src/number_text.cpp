#include "number_text.h"

#include <automation/error.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace automation::detail {

std::string generalText(double value, int significantDigits, std::string_view decimalSeparator) {
    if (value == 0.0) {
        return "0";
    }
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, significantDigits);
    std::string text;
    for (const char* p = buffer.data(); p != result.ptr; ++p) {
        if (*p == '.') {
            text += decimalSeparator;
        } else if (*p == 'e') {
            text += 'E';
        } else {
            text += *p;
        }
    }
    return text;
}

DecimalDigits decimalDigits(double value, int significantDigits) {
    DecimalDigits result;
    result.negative = std::signbit(value);
    if (value == 0.0 || !std::isfinite(value)) {
        return result;
    }
    // d.ddddde+XX
    std::array<char, 64> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                      std::chars_format::scientific, significantDigits - 1);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(written.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            result.digits += c;
        }
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    result.exponent = exponent + 1;
    while (!result.digits.empty() && result.digits.back() == '0') {
        result.digits.pop_back();
    }
    return result;
}

double decimalToDouble(std::string_view mantissa, long exponent) {
    // Leading zeros tell nothing; count the places before the point of what is left to know
    // whether an out-of-range result is too large or too small.
    double value = 0.0;
    std::from_chars_result result{};
    if (exponent == 0) {
        result = std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), value);
    } else {
        std::string text(mantissa);
        text += 'e';
        text += std::to_string(exponent);
        result = std::from_chars(text.data(), text.data() + text.size(), value);
    }
    if (result.ec == std::errc::result_out_of_range) {
        long magnitude = exponent;
        const std::size_t point = mantissa.find('.');
        const std::string_view whole = mantissa.substr(0, point);
        const std::size_t firstWhole = whole.find_first_not_of('0');
        if (firstWhole != std::string_view::npos) {
            magnitude += static_cast<long>(whole.size() - firstWhole);
        } else if (point != std::string_view::npos) {
            const std::string_view fraction = mantissa.substr(point + 1);
            magnitude -= static_cast<long>(fraction.find_first_not_of('0'));
        }
        if (magnitude > 0) {
            raise(err::kOverflow);
        }
        return 0.0;
    }
    if (result.ec != std::errc()) {
        return 0.0;
    }
    return value;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

std::optional<double> parseLocaleNumber(std::string_view text, const LocaleSettings& locale) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (const int base = radixPrefix(text); base != 0) {
        const std::string_view digits = text.substr(2);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                           [&](char c) { return isDigitOf(c, base); })) {
            return std::nullopt;
        }
        return radixDigitsToNumber(digits, base);
    }
    std::size_t pos = 0;
    const bool negative = readSign(text, pos);
    std::string mantissa;
    bool anyDigit = false;
    bool inFraction = false;
    const std::string_view decimal = locale.decimalSeparator;
    const std::string_view thousands = locale.thousandsSeparator;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            mantissa += c;
            anyDigit = true;
            ++pos;
        } else if (!inFraction && !decimal.empty() && text.substr(pos).starts_with(decimal)) {
            mantissa += '.';
            inFraction = true;
            pos += decimal.size();
        } else if (!inFraction && anyDigit && !thousands.empty() &&
                   text.substr(pos).starts_with(thousands)) {
            pos += thousands.size();
        } else {
            break;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    long exponent = 0;
    if (!readExponent(text, pos, exponent)) {
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    const double value = decimalToDouble(mantissa, exponent);
    return negative ? -value : value;
}

int radixPrefix(std::string_view text) {
    if (text.size() < 2 || text[0] != '&') {
        return 0;
    }
    switch (text[1]) {
        case 'H':
        case 'h':
            return 16;
        case 'O':
        case 'o':
            return 8;
        default:
            return 0;
    }
}

bool readSign(std::string_view text, std::size_t& pos) {
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        return text[pos++] == '-';
    }
    return false;
}

bool readExponent(std::string_view text, std::size_t& pos, long& exponent) {
    exponent = 0;
    if (pos >= text.size() ||
        (text[pos] != 'E' && text[pos] != 'e' && text[pos] != 'D' && text[pos] != 'd')) {
        return true;
    }
    ++pos;
    const bool negative = readSign(text, pos);
    const std::size_t first = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        if (exponent < 100000) {  // beyond any double either way
            exponent = exponent * 10 + (text[pos] - '0');
        }
    }
    if (negative) {
        exponent = -exponent;
    }
    return pos != first;
}

double radixDigitsToNumber(std::string_view digits, int base) {
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(c, base));
        if (value > UINT32_MAX) {
            raise(err::kOverflow);
        }
    }
    if (value <= UINT16_MAX) {
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    }
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace automation::detail
