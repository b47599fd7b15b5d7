#include "FoundationBridge.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <platform/trace.h>

namespace testlib::views {

double parseInvariantNumber(std::string_view text) {
    try {
        return automation::Val(automation::Replace(automation::Replace(text, ",", "."), "%", ""));
    } catch (const automation::Error&) {
        return 0;  // beyond the Double range: no number this system can hold
    }
}

void traceLine(const std::string& line) {
    platform::traceLine(line);
}

}  // namespace testlib::views
