// The run judged as its summary tells it: a line per element, why a test was not evaluated or
// judged on fewer exposures, and whether the run did anything at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <host/ITestElement.h>
#include <host/Sequence.h>

#include "RunPerform.h"

namespace ovant::run_steps {

// Whether a test of the elements (at any depth) stored an exposure or was judged: results
// that hold what a run measured.
bool measuredIn(const std::vector<std::shared_ptr<host::ITestElement>>& elements);

// The summary of a run: a line per element, and how its tests (not groups) ended.
struct Summary {
    std::string lines;
    std::size_t tests = 0;
    std::size_t judged = 0;                   // pass or fail
    std::size_t marked = 0;                   // the operator's NA or Skip
    std::size_t unjudged = 0;                 // tests measured and not evaluated
    std::size_t notComplete = 0;              // of the tests not evaluated, those short of theirs
    std::size_t judgedInPart = 0;             // of them, tests a limit judged rows of
    std::int32_t unjudgedExposures = 0;       // the exposures they stored
    std::vector<std::string> notEvaluated;    // "100  Reproducibility: why"
    std::vector<std::string> notes;           // why a test was judged on fewer exposures
    std::vector<std::string> failuresMarked;  // a failure the operator marked not applicable
    // The tests judged on fewer exposures, by ID: "2 of 4 exposures, stopped by the time-out".
    std::map<std::string, std::string> endedEarly;
    std::vector<std::string> groupsNotEvaluated;  // beside tests judged, one left unjudged
    // Why each test (and group) was left not evaluated, by ID, for the report's headings.
    std::map<std::string, std::string> notEvaluatedWhy;
    std::set<std::string> shown;  // what the plug-in showed in the tests not evaluated
};

// The run judged: its summary, and whether it did nothing.
struct Judged {
    Summary summary;
    // No test was judged, or marked by the operator (no detector, every window closed): the
    // run did not complete.
    bool didNothing = false;
    // A limit of the selected standards that judged nothing beside a test's verdict, in the
    // words of the run's last line; empty when there is none.
    std::string idleLimits;
};

// Judges the run's elements as they ended and completes the run's record with it (the tests
// ended early and not evaluated, its finish, its outcome, the instruments it used).
Judged judgeTheRun(host::Sequence& sequence, const RunWatch& watch, const Performed& performed);

// Tells the selected standards that judged nothing, the rows left blank, the summary's lines
// and its notes.
void tellTheSummary(const host::Sequence& sequence, const Judged& judged, std::ostream& out,
                    std::ostream& err);

}  // namespace ovant::run_steps
