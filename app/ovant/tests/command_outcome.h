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

// The plug-in the tests load in place of the Halvex one: it needs no detector.
constexpr const char* kFakePlugIn = "OvantFake.CFakePlugIn";

}  // namespace ovant::testing
