// Text helpers shared by the platform sources.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// Names (registry keys and values, message names) compare without regard to ASCII case.
std::string foldCase(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Letters, digits, '_', '-' and '.': what a name may hold where it becomes part of a file
// or object name.
bool isSafeNameChar(char c);

// Appends byte as two lower-case hex digits.
void appendHex(std::string& out, unsigned char byte);

// The value of a hex digit, -1 for any other character.
int hexValue(char c);

// A stable 32-bit hash of text (FNV-1a), the same in every process.
constexpr std::uint32_t stableHash(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

}  // namespace platform::detail
