/*
 * Turns a whole string into a number with from_chars, giving nullopt for empty text, trailing
 * characters or a value out of range.
 */
#include "platform/decimal.h"

#include <charconv>
#include <system_error>

namespace platform {

std::optional<double> readDecimal(std::string_view text, PlusSign plus) {
    bool negative = false;
    if (!text.empty() &&
        (text.front() == '-' || (text.front() == '+' && plus == PlusSign::taken))) {
        // from_chars takes no leading plus, so the sign comes off here and is applied at the end:
        // "-.5" is parsed as ".5" and returns -0.5.
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes "inf", "nan" and a second sign as well: a number starts with a digit or
    // its point.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::uint32_t> readWholeNumber(std::string_view text, std::uint32_t most) {
    std::uint32_t value = 0;
    // For an unsigned type from_chars accepts no sign, so "-1" fails; with most 100, "100" passes
    // and "101" does not.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > most) {
        return std::nullopt;
    }
    return value;
}

}  // namespace platform
