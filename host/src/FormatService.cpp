/*
 * Turns numbers into text and text into numbers, and tidies path separators. Writing picks the
 * number of significant digits by the variant's type; reading trims blanks, leaves the decimal
 * syntax to platform::readDecimal, and the whole-number form adds its checks on top of that. Text
 * that is no number gives an empty optional, while a variant of an unsuitable type raises an
 * error.
 */
#include "host/FormatService.h"

#include <cmath>
#include <cstdint>

#include <automation/error.h>
#include <automation/numbers.h>
#include <platform/decimal.h>

namespace host {

namespace {

// Appends the stored text of value; a negative zero is "0".
void appendGeneralText(std::string& text, double value, int significantDigits) {
    // -0.0 compares equal to 0.0, so this one test catches both.
    if (value == 0.0) {
        text += '0';
        return;
    }
    char buffer[64];
    text.append(buffer, automation::writeGeneral(buffer, value, significantDigits));
}

std::string generalText(double value, int significantDigits) {
    std::string text;
    appendGeneralText(text, value, significantDigits);
    return text;
}

}  // namespace

void FormatService::AppendNumberTexts(std::string& text, std::span<const float> numbers,
                                      char separator) const {
    automation::appendSingleTexts(text, numbers, separator);
}

std::string FormatService::NumberToText(const automation::Variant& number) const {
    using automation::VarType;
    switch (number.type()) {
        case VarType::Empty:
            return "0";
        case VarType::Byte:
        case VarType::Integer:
        case VarType::Long:
        case VarType::Boolean:
            return std::to_string(number.toLong());
        case VarType::Single:
            // A Single holds about 7 significant digits; with 15, the Single nearest 0.1 would
            // show as 0.100000001490116.
            return generalText(number.toSingle(), 7);
        case VarType::Double:
            return generalText(number.toDouble(), 15);
        // A string is read as a number and written anew, so the result need not match its
        // spelling.
        case VarType::String:
            return generalText(number.toDouble(), 15);
        default:
            automation::raise(automation::err::kTypeMismatch);
    }
}

// Works on the characters alone: "a\b//c/" becomes "a/b/c". Parts such as ".." stay, and a leading
// double separator shrinks to one.
std::string FormatService::NormalizePath(const std::string& path) const {
    std::string result;
    result.reserve(path.size());
    for (char c : path) {
        if (c == '\\') {
            c = '/';
        }
        // Tested after the backslash is converted, so mixed runs such as "\/" collapse too.
        if (c == '/' && !result.empty() && result.back() == '/') {
            continue;
        }
        result += c;
    }
    // Runs are already collapsed, so one removal is enough; the size test keeps the root "/".
    if (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

std::optional<double> FormatService::TextToNumber(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return platform::readDecimal(text, platform::PlusSign::taken);
}

// Takes "12.0" as 12 but gives nothing for "12.5" or "2147483648".
std::optional<std::int32_t> FormatService::TextToWholeNumber(std::string_view text) {
    const std::optional<double> number = TextToNumber(text);
    // The range must be checked before the cast, which is undefined for values that do not fit.
    // NaN fails the comparison with its floor, and infinities fail the range.
    if (!number || *number != std::floor(*number) || *number < -2147483648.0 ||
        *number > 2147483647.0) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*number);
}

FormatService& formatService() {
    static FormatService service;
    return service;
}

}  // namespace host
