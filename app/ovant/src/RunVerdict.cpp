/*
 * Sums up a sequence's tests after a run, as a line of text, a list of causes and an exit code. A
 * recursive walk reaches the tests inside groups, and small predicates read what each result says
 * of itself. The causes are rebuilt from the elements first and then joined with those the run
 * record kept, while the verdict line does its own counting over the same walk. Results are mostly
 * read so that an element raising an automation error is passed over and the rest still count.
 * Nothing is stored between calls.
 */
#include "RunVerdict.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include <automation/error.h>
#include <host/IResultData.h>
#include <host/ITestContainer.h>

#include "CommandSupport.h"
#include "Counted.h"
#include "ExposureProgress.h"
#include "Ovant.h"

namespace ovant {

namespace {

// Calls visit with each test (no group) of elements, those in groups too.
void forEachTest(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                 const std::function<void(const host::ITestElement&)>& visit) {
    // Goes depth first in list order, so the texts built from the visits name tests in the
    // sequence's order. A null entry is passed over, and a group is entered but not itself
    // visited, so it adds nothing to a count of tests.
    for (const auto& element : elements) {
        if (!element) {
            continue;
        }
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            forEachTest(container->NewEnum(), visit);
        } else {
            visit(*element);
        }
    }
}

}  // namespace

// recordedCauses compares causes as whole strings: a record that kept this one in another wording
// would show both.
std::string unjudgedCause(std::size_t tests) {
    return counted(tests, "test", "tests") + " measured and not evaluated";
}

// With one idle limit in test 100 and two in test 300 this gives "3 limits judged nothing beside
// the verdicts of tests 100 and 300".
std::string idleLimitsCause(const std::vector<std::shared_ptr<host::ITestElement>>& elements) {
    std::size_t limits = 0;
    std::vector<std::string> tests;
    forEachTest(elements, [&](const host::ITestElement& test) {
        automation::skipOnError([&] {
            const auto result = test.Result();
            const host::ResultVerdict verdict = result ? result->Verdict() : host::ResultVerdict{};
            // The same text decides what verdictText appends, so both name the same tests.
            if (!host::idleLimitsText(verdict).empty()) {
                limits += verdict.idleLimits;
                tests.push_back(std::to_string(test.TestID()));
            }
        });
    });
    // recordedCauses takes the empty string to mean there is no such cause.
    if (limits == 0) {
        return {};
    }
    std::string named;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        // The last number is joined by "and", those between by commas: "100, 200 and 300".
        named += (i == 0 ? "" : i + 1 == tests.size() ? " and " : ", ") + tests[i];
    }
    return (limits == 1 ? std::string("a limit") : counted(limits, "limit", "limits")) +
           " judged nothing beside the " +
           (tests.size() == 1 ? "verdict of test " : "verdicts of tests ") + named;
}

// The exposure count is what keeps out a test without a result, whose verdict reads as not
// evaluated too.
bool measuredNotEvaluated(const host::ITestElement& test) {
    const host::ResultVerdict verdict = verdictOf(test);
    return verdict.status == host::kStatusNotEvaluated && verdict.exposures > 0;
}

bool judgedInPart(const host::ITestElement& test) {
    const host::ResultVerdict verdict = verdictOf(test);
    return verdict.status == host::kStatusNotEvaluated && verdict.reasons > 0 &&
           !verdict.noLimitJudged;
}

// The cast is made on a pointer, so a plain test yields null and false instead of an exception. A
// group where no limit judged is not reported.
bool groupNotEvaluated(const host::ITestElement& element) {
    const host::ResultVerdict verdict = verdictOf(element);
    return dynamic_cast<const host::ITestContainer*>(&element) != nullptr &&
           verdict.status == host::kStatusNotEvaluated && verdict.limitJudged;
}

// A group counts as failed by its own status or by that of an element at any depth below it. An
// element whose status raises an error counts as not failed, but its children are still searched.
bool anyFailed(const std::vector<std::shared_ptr<host::ITestElement>>& elements) {
    return std::any_of(elements.begin(), elements.end(), [](const auto& element) {
        bool failed = false;
        automation::skipOnError(
            [&] { failed = element && hasStatus(*element, host::kStatusFail); });
        const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element);
        return failed || (container && anyFailed(container->NewEnum()));
    });
}

// The order is the precedence: a run both aborted and with a failed test gives 3, and with a cause
// as well it gives 1.
int exitCodeOf(bool anyCause, bool aborted, bool testFailed) {
    return anyCause     ? kExitFailed
           : aborted    ? kExitAborted
           : testFailed ? kExitTestsFailed
                        : kExitOK;
}

std::vector<std::string> recordedCauses(const host::Sequence& sequence) {
    const host::RunRecord& run = sequence.run;
    std::size_t unjudged = 0;
    forEachTest(sequence.elements, [&](const host::ITestElement& test) {
        unjudged += measuredNotEvaluated(test) ? 1 : 0;
    });
    // forEachTest leaves groups out, so they need a walk of their own; it is a named std::function
    // because the lambda has to call itself.
    bool groupLeft = false;
    const std::function<void(const std::vector<std::shared_ptr<host::ITestElement>>&)> groups =
        [&](const auto& elements) {
            for (const auto& element : elements) {
                if (const auto container =
                        std::dynamic_pointer_cast<host::ITestContainer>(element)) {
                    groupLeft = groupLeft || groupNotEvaluated(*element);
                    groups(container->NewEnum());
                }
            }
        };
    groups(sequence.elements);
    // A run that failed without a stop of its own did nothing: no test was judged.
    const bool failed = run.outcome == host::RunOutcome::failed;
    const bool didNothing = failed && run.stopReason.empty();
    std::vector<std::string> causes;
    if (failed && !didNothing) {
        causes.push_back(run.stopReason);
    }
    if (!run.endedEarly.empty()) {
        causes.emplace_back(kEndedEarlyCause);
    }
    // One cause covers the unjudged tests either way, so they are not told twice: two unjudged
    // tests in a run that did nothing give only kNoTestJudgedCause, without their number.
    if (didNothing) {
        causes.emplace_back(unjudged > 0 ? kNoTestJudgedCause : kNothingDoneCause);
    } else if (unjudged > 0) {
        causes.push_back(unjudgedCause(unjudged));
    }
    if (groupLeft) {
        causes.emplace_back(kGroupNotEvaluatedCause);
    }
    if (std::string idle = idleLimitsCause(sequence.elements); !idle.empty()) {
        causes.push_back(std::move(idle));
    }
    // Searching the growing list drops a kept cause that was rebuilt above, and also one the
    // record holds twice.
    for (const auto& kept : run.causes) {
        if (std::find(causes.begin(), causes.end(), kept) == causes.end()) {
            causes.push_back(kept);
        }
    }
    return causes;
}

// For test 900 stopped at 2 of 3 exposures and another never run: "not complete (2 tests: 1 not
// complete, 1 not run; test 900 took 2 of 3 exposures)".
std::string verdictText(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                        const host::RunRecord& run) {
    // The tests by their result's status, in this order (a test not evaluated for want of its
    // exposures is not complete); one the operator skipped keeps none, and one without a result
    // otherwise was not run.
    constexpr std::int32_t kNotRun = -1;
    // These stand in the same field as the host's statuses, so they must differ from those and
    // from each other, or one test would be counted in two rows.
    constexpr std::int32_t kNotComplete = -2;
    constexpr std::int32_t kSkipped = -3;
    // The row order is fixed twice over: the verdict below reads rows 0, 1 and 3 by position, and
    // the parts are printed in this order.
    std::array<std::pair<std::int32_t, std::size_t>, 7> counts{{{host::kStatusPass, 0},
                                                                {host::kStatusFail, 0},
                                                                {kNotComplete, 0},
                                                                {host::kStatusNotEvaluated, 0},
                                                                {host::kStatusNotApplicable, 0},
                                                                {kSkipped, 0},
                                                                {kNotRun, 0}}};
    std::size_t tests = 0;
    std::string took;  // "; test 900 took 2 of 3 exposures"
    std::string idle;  // "; test 100: a limit judged nothing"
    forEachTest(elements, [&](const host::ITestElement& test) {
        ++tests;
        // This status stands if reading the result raises an error, so such a test is counted as
        // not run.
        std::int32_t status = run.skipped.contains(test.ID()) ? kSkipped : kNotRun;
        automation::skipOnError([&] {
            if (status == kSkipped) {
                return;
            }
            if (const auto result = test.Result()) {
                const host::ResultVerdict verdict = result->Verdict();
                status = verdict.status;
                if (host::notComplete(verdict)) {
                    // A failed test short of its exposures stays counted as failed, yet is still
                    // named with the exposures it took.
                    status = status == host::kStatusNotEvaluated ? kNotComplete : status;
                    took +=
                        "; test " + std::to_string(test.TestID()) + " took " +
                        std::to_string(verdict.exposures) + " of " +
                        counted(static_cast<std::size_t>(verdict.planned), "exposure", "exposures");
                }
                // A verdict beside limits that judged nothing is never a bare one.
                if (const std::string text = host::idleLimitsText(verdict); !text.empty()) {
                    idle += "; test " + std::to_string(test.TestID()) + ": " + text;
                }
            }
        });
        // Here the name counted is the row's status and hides the function. A status without a row
        // adds to none, though the test is in the total.
        for (auto& [counted, count] : counts) {
            count += status == counted ? 1 : 0;
        }
    });
    // Failure outranks missing exposures, which outrank a test not evaluated. Skipped and not run
    // tests do not alter a pass, and alone they give "no test judged".
    const auto count = [&](std::size_t at) { return counts[at].second; };
    // A run with a test short of its exposures is no pass, whatever its tests gave.
    const char* verdict = count(1) > 0    ? "fail"
                          : !took.empty() ? "not complete"
                          : count(3) > 0  ? "not evaluated"
                          : count(0) > 0  ? "pass"
                                          : "no test judged";
    std::string parts;
    for (const auto& [status, n] : counts) {
        if (n > 0) {
            parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " +
                     (status == kNotRun        ? std::string("not run")
                      : status == kNotComplete ? std::string("not complete")
                      : status == kSkipped     ? std::string(kSkippedWord)
                                               : host::statusText(status));
        }
    }
    return std::string(verdict) + " (" + counted(tests, "test", "tests") +
           (parts.empty() ? "" : ": " + parts) + took + idle + ")";
}

// Gives the reasons without the leading count of exposures, for a caller that tells the count
// itself. With "not complete: 2 of 3 exposures; " ahead of a reason, only the reason is returned;
// with the count alone, an empty string.
std::string whyBesideNotComplete(const host::ResultVerdict& verdict) {
    if (!host::notComplete(verdict)) {
        return verdict.why;
    }
    const std::string told = host::notCompleteText(verdict.exposures, verdict.planned);
    // Searching backwards from position 0 can match only at the start, so the same words later in
    // the reasons are left in place.
    if (verdict.why.rfind(told, 0) != 0) {
        return verdict.why;
    }
    const std::string rest = verdict.why.substr(told.size());
    return rest.rfind("; ", 0) == 0 ? rest.substr(2) : rest;
}

}  // namespace ovant
