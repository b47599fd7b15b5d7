// The trace channel: one line per Trace call to a trace viewer listening at OVANT_TRACE
// (platform's trace channel), nothing when none listened at the first call. The module is
// compiled into each library that traces (the test library and the instrument library), with
// hidden symbols, so that each keeps its own state: whether it has searched, and whether it
// found a viewer. Add it to a library with halvex_add_trace_module (trace/HalvexTrace.cmake).
#pragma once

#include <string>
#include <vector>

#include <automation/variant.h>

#define HALVEX_TRACE_LOCAL __attribute__((visibility("hidden")))

namespace trace {

// The line of one Trace call: ": ", then each argument's text (CStr) followed by a TAB; an
// argument that is an array gives each of its elements so (one level only).
HALVEX_TRACE_LOCAL std::string TraceMessage(const std::vector<automation::Variant>& arguments);

// Whether a viewer is known; the first call searches for one, later calls only answer.
HALVEX_TRACE_LOCAL bool DoTrace();

// Builds the line of the arguments and sends it (UTF-8, at most 5000 ms).
HALVEX_TRACE_LOCAL void SendTraceMessage(const std::vector<automation::Variant>& arguments);

// Searches for a listening viewer now, and remembers the outcome.
HALVEX_TRACE_LOCAL void FindTraceWindow();

// Makes the next DoTrace search again (tests that start a viewer of their own).
HALVEX_TRACE_LOCAL void ForgetTraceWindow();

// Trace("step", value, ...): any number of values of any type. Never fails to its caller.
template <typename... Args>
HALVEX_TRACE_LOCAL inline void Trace(const Args&... args) {
    if (DoTrace()) {
        SendTraceMessage(std::vector<automation::Variant>{automation::Variant(args)...});
    }
}

}  // namespace trace
