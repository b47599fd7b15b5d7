// What the editors share: captions compared as the operator sees them.
#pragma once

#include <string>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>

#include "testlib/MLanguageID.h"

namespace testlib::editors {

// Equal without regard to letter case.
inline bool sameText(const std::string& a, const std::string& b) {
    return automation::StrComp(a, b, automation::CompareMode::Text) == 0;
}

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
