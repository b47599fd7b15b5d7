// The run as it performs: the context that watches it, what watches the operator's windows,
// and how ovant itself stops it (its time-out, a signal, the display lost, a shortage).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include <forms/Renderer.h>
#include <host/ITestElement.h>
#include <host/RunContext.h>
#include <host/Sequence.h>
#include <platform/environment_problem.h>

#include "CommandSupport.h"
#include "EndSignals.h"
#include "ExposureProgress.h"
#include "RunNotices.h"
#include "RunRequest.h"
#include "UnattendedOperator.h"

namespace ovant::run_steps {

// How ovant itself stopped a run: past its time-out, on a signal that asks it to end, or when
// its display went. Each stops the run as the operator's Stop does and keeps what was
// measured; only the operator's Abort is "aborted".
struct Halt {
    std::string word;   // what a test and group it stopped say: "stopped by the time-out"
    std::string cause;  // what stopped a test: "the run's time-out"
    std::string what;   // what happened to the run: "took longer than 600 s"
};

// The local time as the run's record keeps it: "2024-05-01 14:03:59".
std::string now();

// Memory or open files that ran out stop the run: what the process does next cannot be relied
// on, and a scan would find no detector, or wait for one, for want of them.
Halt shortageHalt(platform::Refused what);

// The run's context, watched for how the run ends: it knows the element it let perform last,
// and once ovant stops the run (halt) it lets none perform and has every element's run end as
// aborted. It notes the elements the operator skipped (they leave the skip code), and looks at
// the windows showing as each element starts and leaves.
class WatchedRunContext : public host::RunContext {
  public:
    WatchedRunContext(ExposureProgress& progress, NoticeWatch& watch, UnattendedOperator& op)
        : progress_(progress), watch_(watch), op_(op) {}

    bool CanPerform(const std::shared_ptr<host::ITestElement>& element) override {
        if (halt) {
            return false;
        }
        const bool may = host::RunContext::CanPerform(element);
        if (may) {
            current = element;
            skipped.erase(element.get());  // performed again (Previous): its new end counts
            progress_.performing(element);
            watch_.look(element);
            op_.belongTo(testName(*element));
        }
        return may;
    }
    void Status(std::int32_t status) override {
        // What shows as the element leaves (its notices close with its window).
        watch_.look(current);
        // A failure is noted as the test leaves with it, and stays noted through the operator's
        // mark of not applicable, which replaces the verdict later; a new verdict clears it.
        if (current) {
            std::int32_t verdict = host::kStatusNotEvaluated;
            automation::skipOnError([&] {
                if (const auto result = current->Result()) {
                    verdict = result->Status();
                }
            });
            if (verdict == host::kStatusFail) {
                failedBeforeMarked.insert(current.get());
            } else if (verdict != host::kStatusNotApplicable) {
                failedBeforeMarked.erase(current.get());
            }
        }
        host::RunContext::Status(status);
        if (status == host::kNavigateSkip && current) {
            skipped.insert(current.get());
        }
    }
    void ElementDone(const std::shared_ptr<host::ITestElement>& element) override {
        progress_.look();  // its last exposure may have come after the last look
        host::RunContext::ElementDone(element);
    }
    using host::RunContext::Status;
    std::int32_t Status() const override {
        return halt ? host::kNavigateAbort : host::RunContext::Status();
    }

    std::shared_ptr<host::ITestElement> current;
    std::set<const host::ITestElement*> skipped;
    // The tests whose last verdict was a failure (an operator's mark may have come after).
    std::set<const host::ITestElement*> failedBeforeMarked;
    std::optional<Halt> halt;                      // how ovant stopped the run
    std::shared_ptr<host::ITestElement> haltedIn;  // the element performing then

  private:
    ExposureProgress& progress_;
    NoticeWatch& watch_;
    UnattendedOperator& op_;
};

// What watches a run as it performs: its progress lines, what the plug-in shows, the run's
// context and how the detector it measured with was lost.
struct RunWatch {
    RunWatch(std::ostream& out, std::ostream& err, UnattendedOperator& op);

    ExposureProgress progress;
    NoticeWatch notices;
    std::shared_ptr<WatchedRunContext> context;
    DetectorLoss detectorLost;
};

// Selects the run's standards, starts its record and has the operator's boxes, problems and
// modal windows watched.
void startTheRun(const RunRequest& request, host::Sequence& sequence, RunWatch& watch,
                 UnattendedOperator& op);

// How the performing ended.
struct Performed {
    host::RunOutcome outcome = host::RunOutcome::aborted;
    bool failed = false;  // stopped by an error, or by ovant itself
    bool endedEarly() const { return failed || outcome == host::RunOutcome::aborted; }
};

// Performs the template's elements with the operator installed, under the run's time-out and
// a look every kProgressLookMs (progress, notices, a signal to end, the display, shortages);
// tells how ovant stopped it, and records where it ended early and the tests skipped.
Performed takeTheExposures(const RunRequest& request, host::Sequence& sequence, RunWatch& watch,
                           const std::shared_ptr<UnattendedOperator>& op,
                           const std::shared_ptr<forms::Renderer>& renderer, EndSignals& endSignals,
                           std::ostream& err);

}  // namespace ovant::run_steps
