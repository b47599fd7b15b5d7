// Arbitrary command lines through ovant's reading of them, one word a line of the input:
// options read, help given or a usage error, never a crash. Nothing is run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        words.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    std::ostringstream out;
    try {
        ovant::parseCommandLine(words, out);
    } catch (const ovant::UsageError& error) {
        out << ovant::usage(error.command());  // what a refused line shows with its error
    }
    return 0;
}
