// What the tests of the command line read of a command.
#pragma once

#include <string>

namespace ovant::testing {

// Whatever a command printed and its exit code.
struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

// The start of a run's last line for its exit code: "run completed" only for a run that
// completed (0, or 4: a test failed), "run ended: " and why otherwise.
inline std::string runEndLine(int exit) {
    return exit == 0 || exit == 4 ? "\nrun completed; results saved to " : "\nrun ended: ";
}

// The plug-in the tests load in place of the Halvex one: it needs no detector.
constexpr const char* kFakePlugIn = "OvantFake.CFakePlugIn";

}  // namespace ovant::testing
