// Control commands of the simulator: one line, a verb, then words and key=value options,
// as in "expose kvp=80 dose=1.2 time=100" or "unplug 1".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvex_sim {

inline constexpr std::size_t kMaxCommandLength = 1024;

struct Command {
    std::string verb;
    std::vector<std::string> words;
    std::map<std::string, std::string> options;
};

// Empty with a message in error for a malformed line (too long, control characters, an
// option without a key or value, a key given twice, too many parts).
std::optional<Command> parseCommand(std::string_view line, std::string& error);

// Numbers in commands are read as every program's are (platform/decimal.h); a byte in hex as
// one or two hex digits.
std::optional<std::uint8_t> parseHexByte(std::string_view text);

// Calibration factors of an ion chamber, "NAME:CONSTANT[:UNIT]" entries separated by
// separator (a constant with decimals and an exponent, a unit 1 to 4, 1 when left out); false
// with a message in error for a malformed one.
struct FactorSpec;
bool parseCalFactors(const std::string& text, char separator, std::vector<FactorSpec>& out,
                     std::string& error);

}  // namespace halvex_sim
