// The one reading of numbers programs write, against the C library's strtod and strtoull in the
// "C" locale: what it takes they read whole to the same value, and what they read whole from a
// plain number it takes. abort() on any disagreement.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/decimal.h"

namespace {

bool onlyNumberCharacters(std::string_view text) {
    return text.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
}

bool startsAsNumber(std::string_view text) {
    const std::size_t first = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return first < text.size() &&
           ((text[first] >= '0' && text[first] <= '9') || text[first] == '.');
}

void checkDecimal(const std::string& text) {
    using platform::PlusSign;
    const auto taken = platform::readDecimal(text, PlusSign::taken);
    const auto refused = platform::readDecimal(text, PlusSign::refused);
    if (text.starts_with('+') ? refused.has_value() : refused != taken) {
        std::abort();
    }
    char* end = nullptr;
    errno = 0;
    const double read = std::strtod(text.c_str(), &end);
    const bool whole = !text.empty() && end == text.c_str() + text.size();
    if (taken && (!onlyNumberCharacters(text) || !whole || read != *taken)) {
        std::abort();
    }
    if (!taken && whole && errno == 0 && onlyNumberCharacters(text) && startsAsNumber(text)) {
        std::abort();
    }
}

void checkWhole(const std::string& text) {
    constexpr std::uint32_t kAll = UINT32_MAX;
    const auto all = platform::readWholeNumber(text, kAll);
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (all && (!digits || std::strtoull(text.c_str(), nullptr, 10) != *all)) {
        std::abort();
    }
    // Nine digits after the leading zeros always fit.
    const std::size_t firstSignificant = text.find_first_not_of('0');
    const std::size_t significant =
        firstSignificant == std::string::npos ? 0 : text.size() - firstSignificant;
    if (!all && digits && significant <= 9) {
        std::abort();
    }
    const auto day = platform::readWholeNumber(text, 86400);
    if (day != (all && *all <= 86400 ? all : std::nullopt)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) {
        return 0;  // strtod stops there
    }
    checkDecimal(text);
    checkWhole(text);
    return 0;
}
