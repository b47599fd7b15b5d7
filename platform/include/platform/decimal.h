// Numbers that programs write for programs (command lines, the environment, the simulator's
// commands, the numbers documents store): ASCII digits with "." as the point, read alike in
// every locale, the C library's or the person's. A person's numbers are read above, in the
// person's locale (automation's conversions).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Whether a number may start with "+" (a "-" always may).
enum class PlusSign { refused, taken };

// The whole text as a decimal: an optional sign, digits with at most one "." ("5.", ".5"), an
// optional exponent ("e" or "E", an optional sign, digits). Nothing for any other text (empty,
// a blank, a ",", "inf", "nan", hexadecimal, anything after the number) or for a value beyond a
// double's range, either way ("1e400", "1e-400").
std::optional<double> readDecimal(std::string_view text, PlusSign plus = PlusSign::refused);

// The whole text as a whole number from 0 to most: decimal digits and nothing else (no sign, no
// blank, no point). Nothing for any other text or a larger number.
std::optional<std::uint32_t> readWholeNumber(std::string_view text, std::uint32_t most);

}  // namespace platform
