// What the result classes share: the errors they raise when loading or saving fails, and a
// stored value as text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <automation/numbers.h>
#include <automation/variant.h>
#include <host/LanguageService.h>
#include <testlib/ResultKeys.h>

namespace testlib {

// A test's result or a group's.
inline constexpr std::int32_t kResultLoadError = static_cast<std::int32_t>(0x8004A3EB);
inline constexpr std::int32_t kResultSaveError = static_cast<std::int32_t>(0x8004A3EC);
// One measured row.
inline constexpr std::int32_t kMeasurementLoadError = static_cast<std::int32_t>(0x8004A3FF);
inline constexpr std::int32_t kMeasurementSaveError = static_cast<std::int32_t>(0x8004A400);
// One limit.
inline constexpr std::int32_t kLimitDataLoadError = static_cast<std::int32_t>(0x8004A4EE);

// The value's text; empty for Empty and Null.
inline std::string valueText(const automation::Variant& value) {
    if (value.isEmpty() || value.isNull()) {
        return {};
    }
    return automation::CStr(value);
}

// The set value a row is measured against: a set-point of 0 or below sets none, so that no
// limit is computed from it and every test tells it alike.
inline automation::Variant setValueOf(double setPoint) {
    return setPoint > 0 ? automation::Variant(static_cast<float>(setPoint)) : automation::Variant();
}

// A text of the test library's in the user's language.
inline std::string userText(const std::string& key,
                            const std::vector<automation::Variant>& arguments) {
    return host::languageService().GetText("Halvex", key, arguments);
}

// The caption text of a row of test 900's first group ("Mean kVp(4)", "SD(4)"), which is over
// its first four exposures, as many as were stored when fewer: the count is the text's argument.
struct CaptionText {
    std::string key;
    std::vector<automation::Variant> arguments;
};
inline std::optional<CaptionText> firstGroupCaption(const std::string& rowKey,
                                                    std::uint8_t stored) {
    const std::int32_t count = std::min<std::int32_t>(stored, 4);
    if (rowKey == kHalfMeanKVpKey) {
        return CaptionText{"22577::Mean kVp(%%1)", {automation::Variant(count)}};
    }
    if (rowKey == kHalfStandardDeviationKey) {
        return CaptionText{"22578::SD(%%1)", {automation::Variant(count)}};
    }
    return std::nullopt;
}

}  // namespace testlib
