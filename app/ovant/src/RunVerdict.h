// What a run's tests make of how it ended, read as a host reads them (their results' statuses
// and what their results say of themselves): the same for the run that judged them and for the
// report that reads its results back, so that both end with the same exit code.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <host/IResultData.h>
#include <host/ITestElement.h>
#include <host/Sequence.h>

namespace ovant {

// The causes of exit code 1 that a run's tests give, in the words of the run's last line.
inline constexpr const char* kEndedEarlyCause =
    "a test was judged on fewer exposures than configured";
inline constexpr const char* kGroupNotEvaluatedCause = "a group is not evaluated";
inline constexpr const char* kNoTestJudgedCause = "no test was judged";
inline constexpr const char* kNothingDoneCause = "nothing was judged or marked by the operator";
inline constexpr const char* kNotSavedCause = "a test gave nothing to save";
// Causes of exit code 1 the results keep (their report ends as the run did).
inline constexpr const char* kScriptWentWrongCause = "the operator's script went wrong";
inline constexpr const char* kLeftOutCause = "elements of the template were left out";
inline constexpr const char* kPassedOverCause = "values of the template were passed over";
// "2 tests measured and not evaluated".
std::string unjudgedCause(std::size_t tests);

// The cause of exit code 1 that limits of the selected standards give which judged nothing
// beside a test's pass or fail (no verdict rests on them, and the run's template holds them as
// a physicist wrote them): "a limit judged nothing beside the verdict of test 100"; empty
// when every limit judged.
std::string idleLimitsCause(const std::vector<std::shared_ptr<host::ITestElement>>& elements);

// Whether the test was measured and not evaluated: its result reads "not evaluated" and holds
// the exposures it stored.
bool measuredNotEvaluated(const host::ITestElement& test);
// Whether a limit judged a row of a test not evaluated all the same (test 700 judges two of
// its three exposures): its verdict names reasons, and not that no limit judged it.
bool judgedInPart(const host::ITestElement& test);
// Whether the group is not evaluated beside tests in it that were judged: a test in it was
// left not evaluated.
bool groupNotEvaluated(const host::ITestElement& element);
// True when an element of the run (a group's children included) failed its judgement.
bool anyFailed(const std::vector<std::shared_ptr<host::ITestElement>>& elements);

// The exit code of a run: 1 when anything gives a cause, else 3 for a run the operator
// aborted, 4 when a test failed its limits, else 0.
int exitCodeOf(bool anyCause, bool aborted, bool testFailed);

// The causes of exit code 1 that the record of a run holds, in the words its last line gave
// them: how it ended early (its StopReason), a test judged on fewer exposures than configured,
// no test judged (a run that did nothing) or tests measured and not evaluated, a group not
// evaluated, limits that judged nothing beside a verdict.
std::vector<std::string> recordedCauses(const host::Sequence& sequence);

// The verdict over the record's tests, to stand beside how the run ended: "fail (3 tests: 1
// pass, 1 fail, 1 not evaluated)"; "no test judged" when none was. Tests that took fewer
// exposures than configured are named ("not complete (1 test: 1 not complete; test 900 took 2
// of 3 exposures)"): such a run never reads "pass". Tests the operator skipped (run.skipped)
// are counted so; a test passed or failed beside limits that judged nothing is named ("pass (1
// test: 1 pass; test 100: a limit judged nothing)").
std::string verdictText(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                        const host::RunRecord& run);

// Why the test's result is what it is, without its not being complete, which the run tells with
// how it ended early.
std::string whyBesideNotComplete(const host::ResultVerdict& verdict);

}  // namespace ovant
