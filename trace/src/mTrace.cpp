/*
 * Turns trace arguments into one text line and sends it over the platform's trace channel,
 * catching failures while formatting, searching and sending. DoTrace searches once and keeps the
 * outcome in the file's flags; Trace sends only if a viewer was found. A failed step goes through
 * guarded to traceError, which traces again, so gTracingError stops that from recursing.
 */
#include "trace/mTrace.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <platform/trace.h>

#ifndef HALVEX_TRACE_OWNER
#define HALVEX_TRACE_OWNER "OvantHalvexTest"
#endif

namespace trace {

namespace {

// Per library: the compiled copy's own state.
bool gSearched = false;
bool gViewerFound = false;
bool gTracingError = false;

constexpr std::uint32_t kSendTimeoutMs = 5000;

// A procedure's failure goes out as a trace line of its own; a failure while tracing that
// line ends there instead of recursing.
void traceError(const automation::Error& error, const char* procedure) noexcept {
    if (gTracingError) {
        return;
    }
    gTracingError = true;
    automation::skipOnError([&] {
        Trace(error.description() + "\r\nin " HALVEX_TRACE_OWNER ".mTrace." + procedure +
              " at line 0");
    });
    gTracingError = false;
}

template <typename Step>
void guarded(const char* procedure, Step&& step) noexcept {
    try {
        step();
    } catch (...) {
        automation::skipOnError([&] { traceError(automation::currentError(), procedure); });
    }
}

void appendText(std::string& line, const automation::Variant& value) {
    line += automation::CStr(value);
    line += '\t';
}

}  // namespace

std::string TraceMessage(const std::vector<automation::Variant>& arguments) {
    std::string line = ": ";
    for (const automation::Variant& argument : arguments) {
        guarded("SendTraceMessage", [&] {
            if (argument.isArray()) {
                for (const automation::Variant& element : argument.array()) {
                    // Guarded per element, so one that cannot become text loses only its own
                    // place. The array 1, 2 followed by "x" gives ": 1", "2" and "x", each ended
                    // by a TAB.
                    guarded("SendTraceMessage", [&] { appendText(line, element); });
                }
            } else {
                appendText(line, argument);
            }
        });
    }
    return line;
}

bool DoTrace() {
    if (!gSearched) {
        FindTraceWindow();
        // Set even when no viewer was found, so DoTrace does not search again until
        // ForgetTraceWindow.
        gSearched = true;
    }
    return gViewerFound;
}

void SendTraceMessage(const std::vector<automation::Variant>& arguments) {
    guarded("SendTraceMessage", [&] {
        const std::string line = TraceMessage(arguments);
        platform::traceLine(line, kSendTimeoutMs);
    });
}

void FindTraceWindow() {
    // Cleared first, so a search that throws leaves no viewer known.
    gViewerFound = false;
    guarded("FindTraceWindow", [] { gViewerFound = platform::traceViewerListening(); });
}

void ForgetTraceWindow() {
    gSearched = false;
    gViewerFound = false;
}

}  // namespace trace
