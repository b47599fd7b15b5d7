// The terminal's view of a run in progress: a line for each exposure the current test has
// taken (stored, and no longer measured), learnt as a host learns it, through the element's
// interfaces. The element's result tells the exposures it stored in its verdict, whether the
// last is still measured, and the exposures it judges by; a result that keeps no judgement
// leaves them to its configuration, saved to a scratch document ("NumberOfExposures"; 0 or
// absent: no fixed number). The status is the
// result's, as it stands after the exposure.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <host/IResultData.h>

namespace host {
class ITestElement;
}

namespace ovant {

// The exposures the element is configured to take (0: no fixed number): its result's count
// where it judges by one, or else its saved configuration's.
std::int32_t plannedExposures(const host::ITestElement& element);
// The verdict the element's result holds (not evaluated, with nothing stored, for none).
host::ResultVerdict verdictOf(const host::ITestElement& element);
// The exposures its result holds (0 while nothing is evaluated).
std::int32_t storedExposures(const host::ITestElement& element);
// Why a result not evaluated is not, as its verdict says: a limit that judged nothing of what
// it was meant to. Empty for any other result.
std::string notEvaluatedWhy(const host::ITestElement& element);
// What the result of that status says of itself in its verdict: for a failed test, the rows
// it left blank and why; empty for a result of another status.
std::string statusWhy(const host::ITestElement& element, std::int32_t status);

// What a judged test's reasons are, as its heading and the run's lines name them: the rows a
// failed test left unjudged, or how a test was judged (limits that judged nothing beside those
// that judged, a standard without a limit for a row another judged). Empty when none.
struct JudgedNote {
    std::string why;
    bool failed = false;
    bool rowsUnjudged = false;  // a failed test's rows left unjudged among them
};
JudgedNote judgedNote(const host::ITestElement& element);

// A test that has waited this long for its next exposure is told once on the standard error
// (what it waits for: the detector, or Start or Next in its window), as an unattended run
// would otherwise say nothing until its time-out.
inline constexpr std::uint32_t kLongWaitMs = 60'000;

class ExposureProgress {
  public:
    // title names an element in the lines; status gives the text of its result's status. The
    // lines go to out, a long wait to err.
    using Describe = std::function<std::string(const host::ITestElement&)>;
    ExposureProgress(std::ostream& out, std::ostream& err, Describe title, Describe status);

    // The element about to perform: the one before gets its last look first, and a line when
    // it ended short of its exposures ("not complete: 2 of 3 exposures"). Groups are not
    // followed (their children perform in turn).
    void performing(const std::shared_ptr<host::ITestElement>& element);
    // Looks at the current element's result and writes a line for each exposure stored since
    // the last look; tells once when the next exposure has been awaited kLongWaitMs.
    void look();
    // A look, unless the last one was so recent that looking again would take more than a
    // fifth of the time between them.
    void pacedLook();

  private:
    using Clock = std::chrono::steady_clock;

    void startWaiting();
    void tellLongWait();

    std::ostream& out_;
    std::ostream& err_;
    Describe title_;
    Describe status_;
    std::shared_ptr<host::ITestElement> element_;
    std::int32_t planned_ = 0;
    std::int32_t stored_ = 0;
    bool toldExposure_ = false;  // a line of the element's exposures was written
    Clock::time_point nextLook_{};
    std::uint32_t waitingSince_ = 0;  // on the platform clock, since the last exposure
    bool toldWaiting_ = false;
};

}  // namespace ovant
