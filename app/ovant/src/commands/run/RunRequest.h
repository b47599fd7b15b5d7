// What a run was asked for, read once from its command line: every step of the run takes it
// whole.
#pragma once

#include <cstdint>

#include <string>

#include <platform/atomic_file.h>

#include "CommandLine.h"

namespace ovant::run_steps {

struct RunRequest {
    // The command line, for what every command shares (plug-ins, the operator, the names
    // beside an output).
    const Options& commandLine;
    std::string templatePath;
    std::string resultsPath;  // --results, else the template's name with ".results.xml"
    // --results was given: a file there when the run began is the operator's to replace.
    bool resultsNamed = false;
    platform::OutputCheck seen;  // the results file as it stood when the run began
    std::uint32_t timeoutSeconds = 0;
};

}  // namespace ovant::run_steps
