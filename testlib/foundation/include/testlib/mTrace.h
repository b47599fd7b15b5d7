// The trace module: one line per call to the trace viewer, ": " followed by each argument's
// text and a TAB. Compiled into each library that traces, with hidden symbols, so each keeps
// its own state.
#pragma once

#include <initializer_list>
#include <string>

#include <automation/variant.h>

namespace testlib {

#define TESTLIB_TRACE_HIDDEN __attribute__((visibility("hidden")))

// The line one call sends; an argument that is an array gives each element (one level).
TESTLIB_TRACE_HIDDEN std::string TraceMessage(std::initializer_list<automation::Variant> args);
// Sends the line when a viewer listens; never fails to its caller.
TESTLIB_TRACE_HIDDEN void TraceArgs(std::initializer_list<automation::Variant> args);

template <typename... Args>
void Trace(const Args&... args) {
    TraceArgs({automation::Variant(args)...});
}

}  // namespace testlib
