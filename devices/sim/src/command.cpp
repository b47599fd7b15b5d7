/*
 * Splits one line of text into a verb, plain words and key=value options, and reads two small
 * value formats: a hexadecimal byte and a list of calibration factors. Nothing is kept between
 * calls, so each result depends on the arguments alone. A refusal comes back as an empty optional
 * or false, and the functions that take an error string put the reason there.
 */
#include "halvex_sim/command.h"

#include "halvex_sim/detector.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include <platform/decimal.h>

namespace halvex_sim {

namespace {
constexpr std::size_t kMaxParts = 32;
// Measured on a whole part after the verb, so key, equals sign and value share the 64 characters.
constexpr std::size_t kMaxWord = 64;
}  // namespace

std::optional<Command> parseCommand(std::string_view line, std::string& error) {
    // Checked before the line ending is removed, so a trailing newline counts towards the limit.
    if (line.size() > kMaxCommandLength) {
        error = "command longer than " + std::to_string(kMaxCommandLength) + " characters";
        return std::nullopt;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    for (char c : line) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
        // and be refused as control characters.
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            error = "command contains a control character";
            return std::nullopt;
        }
    }
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            if (parts.size() == kMaxParts) {
                error = "command has more than " + std::to_string(kMaxParts) + " parts";
                return std::nullopt;
            }
            parts.push_back(line.substr(start, i - start));
        }
    }
    if (parts.empty()) {
        error = "empty command";
        return std::nullopt;
    }
    Command command;
    command.verb = std::string(parts.front());
    for (std::size_t k = 1; k < parts.size(); ++k) {
        auto part = parts[k];
        if (part.size() > kMaxWord) {
            error = "'" + std::string(part.substr(0, 16)) + "...' is too long";
            return std::nullopt;
        }
        auto equals = part.find('=');
        if (equals == std::string_view::npos) {
            command.words.emplace_back(part);
            continue;
        }
        // Only the first equals sign splits, so "a=b=c" gives key "a" and value "b=c".
        auto key = part.substr(0, equals);
        auto value = part.substr(equals + 1);
        if (key.empty() || value.empty()) {
            error = "'" + std::string(part) + "' needs a key and a value";
            return std::nullopt;
        }
        if (!command.options.emplace(std::string(key), std::string(value)).second) {
            error = "'" + std::string(key) + "' is given twice";
            return std::nullopt;
        }
    }
    return command;
}

// Takes one or two digits without a prefix: "C" and "0C" both give 12, while "0x" fails because
// reading stops at the x.
std::optional<std::uint8_t> parseHexByte(std::string_view text) {
    unsigned value = 0;
    auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || text.size() > 2 || result != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Appends to out as it goes, so the entries before a bad one stay there when it returns false. In
// "Radio:9120000:2" the colons stand at 5 and 13, which makes the constant 13 - 5 - 1 = 7
// characters long; without a second colon the unit is 1.
bool parseCalFactors(const std::string& text, char separator, std::vector<FactorSpec>& out,
                     std::string& error) {
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, separator)) {
        const auto colon = entry.find(':');
        const auto second = colon == std::string::npos ? colon : entry.find(':', colon + 1);
        const std::string_view rest = colon == std::string::npos
                                          ? std::string_view{}
                                          : std::string_view(entry).substr(colon + 1);
        const auto constant =
            colon == std::string::npos
                ? std::nullopt
                : platform::readDecimal(rest.substr(
                      0, second == std::string::npos ? rest.size() : second - colon - 1));
        const auto unit =
            second == std::string::npos
                ? std::optional<std::uint32_t>{1}
                : platform::readWholeNumber(std::string_view(entry).substr(second + 1), 4);
        // A missing colon is npos, which is above 15, so it is refused here too and the substr
        // below has a real position.
        if (colon == 0 || colon > 15 || !constant || !unit || *unit == 0 ||
            std::fabs(*constant) > 3.4e38) {
            error = "factor '" + entry +
                    "' is not NAME:CONSTANT[:UNIT] with a name of 1 to 15 characters and a unit "
                    "1 to 4";
            return false;
        }
        out.push_back({entry.substr(0, colon), static_cast<float>(*constant),
                       static_cast<std::uint8_t>(*unit)});
    }
    return true;
}

}  // namespace halvex_sim
