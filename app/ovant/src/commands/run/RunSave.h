// The run's results file: what the run may save to, checked before any work, and the save at
// its end, which keeps the results wherever it can and tells where.
#pragma once

#include <ostream>
#include <string>

#include <host/Sequence.h>

#include "CommandLine.h"
#include "EndSignals.h"
#include "RunRequest.h"

namespace ovant::run_steps {

// What the run was asked for. An output over a file the run reads, or one that cannot be
// saved, is refused here, before any work.
RunRequest requestOf(const Options& options);

// Where and how the results were saved; each of these was told on the standard error.
struct Saved {
    std::string to;              // the file saved to; empty when no place took the results
    bool keptElsewhere = false;  // not where asked: beside it, in the working or runtime folder
    bool unsaved = false;        // elements the save had to leave out
    bool signalled = false;      // a signal to end came while it saved
    bool displaced = false;      // the file named changed during the run: saved beside it
    std::string displacedCause;  // that change, in the last line's words
};

// Saves the results where asked, or where they are kept when they cannot be (a file another
// program changed meanwhile, or that holds an earlier run's measurements, keeps its own; a
// place that refuses has them go beside it, or to the working or runtime folder). The causes
// the save gives are added to the record before it saves.
Saved saveTheResults(const RunRequest& request, host::Sequence& sequence, EndSignals& endSignals,
                     std::ostream& err);

}  // namespace ovant::run_steps
