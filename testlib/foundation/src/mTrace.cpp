#include "testlib/mTrace.h"

#include <automation/numbers.h>
#include <automation/strings.h>
#include <platform/trace.h>

namespace testlib {

namespace {
// A value's text; one that cannot be written gives its type's silence rather than an error.
std::string argumentText(const automation::Variant& value) {
    try {
        return automation::CStr(value);
    } catch (...) {
        return {};
    }
}
}  // namespace

std::string TraceMessage(std::initializer_list<automation::Variant> args) {
    std::string line = ": ";
    for (const auto& arg : args) {
        if (arg.isArray()) {
            for (const auto& element : arg.array()) {
                line += argumentText(element);
                line += '\t';
            }
        } else {
            line += argumentText(arg);
            line += '\t';
        }
    }
    return line;
}

void TraceArgs(std::initializer_list<automation::Variant> args) {
    try {
        // The viewer takes the line in the system code page, as the original sent it.
        platform::traceLine(automation::toCodePage(TraceMessage(args)));
    } catch (...) {
        // Tracing never disturbs its caller.
    }
}

}  // namespace testlib
