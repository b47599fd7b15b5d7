// What the result classes share: the errors they raise when loading or saving fails, and a
// stored value as text.
#pragma once

#include <cstdint>
#include <string>

#include <automation/numbers.h>
#include <automation/variant.h>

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

// A printed caption of test 900's first group ("Mean kVp(4)", "SD(4)"): its first four
// exposures, as many as were stored when fewer.
inline std::string firstGroupCaption(const std::string& caption, std::uint8_t stored) {
    const std::size_t at = caption.find("(4)");
    if (stored >= 4 || at == std::string::npos) {
        return caption;
    }
    return caption.substr(0, at) + "(" + std::to_string(stored) + ")" + caption.substr(at + 3);
}

}  // namespace testlib
