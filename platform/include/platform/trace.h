// The trace channel: lines to a viewer listening on the Unix datagram socket named by
// OVANT_TRACE, one datagram per line. With no viewer nothing is sent and nothing is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Sends one line; waits at most sendTimeoutMs for the viewer. Never fails to its caller.
// Returns true when the viewer took the line.
bool traceLine(std::string_view line, std::uint32_t sendTimeoutMs = 5000);

// Whether a viewer listens at OVANT_TRACE now; sends nothing.
bool traceViewerListening();

// The line as it travels and is shown: control characters other than tab written as \n,
// \r or \xHH, so that one line can never pass for several; cut to 16 KiB.
std::string escapeTraceLine(std::string_view line);

}  // namespace platform
