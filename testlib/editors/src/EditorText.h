// What the editors share: captions compared as the operator sees them, and the bounds of
// their grids.
#pragma once

#include <cstdint>
#include <string>

#include <automation/error.h>
#include <automation/numbers.h>

#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"

namespace testlib::editors {

// The most exposures a grid of exposures holds.
inline constexpr std::uint8_t kMaxExposures = 30;
// The most characters a number typed into a grid's cell holds.
inline constexpr std::int32_t kNumberLength = 7;

// Whether the text equals the key's "Halvex" text, without regard to letter case.
inline bool isText(const std::string& text, const std::string& key) {
    return sameText(text, HalvexText(key));
}

// The leading number of a text read with "."; 0 for none and for one beyond a Double.
inline double leadingNumber(const std::string& text) {
    double value = 0;
    automation::skipOnError([&] { value = automation::Val(text); });
    return value;
}

}  // namespace testlib::editors
