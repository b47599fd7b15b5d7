// The host program's commands:
//   ovant list-tests [--plugin PROGID]...
//   ovant configure TEMPLATE [--gui] [--operator SCRIPT] [--plugin PROGID]...
//   ovant run TEMPLATE [--gui] [--results FILE] [--operator SCRIPT] [--plugin PROGID]...
//   ovant report RESULTS --pdf FILE [--options BITS] [--plugin PROGID]...
#pragma once

#include <cstdint>

#include <ostream>
#include <string>
#include <vector>

namespace ovant {

// Exit codes.
inline constexpr int kExitOK = 0;
inline constexpr int kExitFailed = 1;       // an error, or the operator script went wrong
inline constexpr int kExitUsage = 2;        // the command line does not read
inline constexpr int kExitAborted = 3;      // the run was aborted; its results are saved
inline constexpr int kExitTestsFailed = 4;  // the run completed and a test failed its limits

// The plug-in loaded when no --plugin is given.
inline constexpr const char* kDefaultPlugIn = "OvantHalvex.CHalvexPlugIn";

// The report's option bits (what the elements print): 2 the limit columns and the standards,
// 4 the survey pages, 8 waveforms, 16 failed results only. By default a report shows why a
// test failed.
inline constexpr std::int32_t kDefaultReportOptions = 2;

// How long a run may take before it is stopped, its results kept (--timeout), in seconds.
inline constexpr std::uint32_t kDefaultRunTimeout = 600;
inline constexpr std::uint32_t kMaxRunTimeout = 7 * 24 * 3600;

// Runs one command (args without the program name); output to out, errors and notes to err.
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ovant
