// The host's format service: numbers as stored in documents (invariant: "." and no grouping)
// and paths as this system spells them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <automation/variant.h>

namespace host {

class FormatService {
  public:
    // A number's stored text: whole numbers in decimal, Single with up to 7 and Double with
    // up to 15 significant digits, "." as decimal separator, no grouping. Texts are read as
    // numbers in the user's locale first; anything else that is not a number raises 13.
    std::string NumberToText(const automation::Variant& number) const;
    // NumberToText of each Single, with separator between them, appended to text (long lists
    // of samples are written so).
    void AppendNumberTexts(std::string& text, std::span<const float> numbers, char separator) const;
    // A path with "/" for every "\", no doubled separators and no trailing separator.
    std::string NormalizePath(const std::string& path) const;

    // The reverse of NumberToText: blanks around an optional sign, digits with an optional "."
    // and exponent (platform::readDecimal, "+" taken); nothing else. Empty when text is no
    // such number.
    static std::optional<double> TextToNumber(std::string_view text);
    // The same, for whole numbers within 32 bits.
    static std::optional<std::int32_t> TextToWholeNumber(std::string_view text);
};

// The process-wide format service.
FormatService& formatService();

}  // namespace host
