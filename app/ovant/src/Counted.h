// Counts in the program's messages, with the noun that fits them: "1 test element",
// "2 test elements".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovant {

// n and its noun: one when n is 1, else many ("entry", "entries").
inline std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace ovant
