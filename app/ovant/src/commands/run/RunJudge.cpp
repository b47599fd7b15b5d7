#include "RunJudge.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include <host/ILimitData.h>
#include <host/IResultData.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/ITestContainer.h>
#include <host/ITestEquipment.h>
#include <host/ITestEquipmentList.h>
#include <host/Standards.h>

#include "CommandSupport.h"
#include "Counted.h"
#include "RunVerdict.h"

namespace ovant::run_steps {

namespace {

// The instruments of the run, each once: every test registers the ones it used.
std::vector<std::shared_ptr<host::ITestEquipment>> distinctEquipment(
    const host::ITestEquipmentList& list) {
    std::vector<std::shared_ptr<host::ITestEquipment>> distinct;
    for (const auto& item : list.NewEnum()) {
        const bool known = std::any_of(distinct.begin(), distinct.end(), [&](const auto& other) {
            return other->Category() == item->Category() && other->Model() == item->Model() &&
                   other->SerialNumber() == item->SerialNumber();
        });
        if (!known) {
            distinct.push_back(item);
        }
    }
    return distinct;
}

// "1 of 3 exposures" for an element judged on fewer exposures than it was configured to take
// (its detector went, or the run or the operator stopped it); empty for any other. An
// element marked not applicable was not judged on exposures at all.
std::string exposureShortfall(const std::shared_ptr<host::ITestElement>& element) {
    if (std::dynamic_pointer_cast<host::ITestContainer>(element)) {
        return {};
    }
    std::string text;
    automation::skipOnError([&] {
        const auto result = element->Result();
        if (!result || result->Status() == host::kStatusNotApplicable) {
            return;
        }
        const std::int32_t planned = plannedExposures(*element);
        const std::int32_t stored = storedExposures(*element);
        // One not evaluated ended early too when it measured: its early end is why.
        if (planned > 0 && stored < planned &&
            (stored > 0 || result->Status() != host::kStatusNotEvaluated)) {
            text = std::to_string(stored) + " of " +
                   counted(static_cast<std::size_t>(planned), "exposure", "exposures");
        }
    });
    return text;
}

// How the run ended, as its summary tells each element.
struct RunEnd {
    const NoticeWatch& watch;
    // Whose last verdict was a failure (a mark of not applicable may have come after).
    const std::set<const host::ITestElement*>& failedBeforeMarked;
    const host::RunRecord& run;  // where the run ended early, and how (stoppedIn, stopReason)
    std::shared_ptr<host::ITestElement> haltedIn;  // the element ovant stopped the run in
    std::optional<Halt> halt;                      // and how
};

// Why a test's exposures stopped before its count: briefly, as its summary line and heading
// carry it, and as the standard error tells it. ovant's own stop of the run in it, its window
// closed, or what the plug-in showed meanwhile (its detector lost: "Connection Lost").
struct EarlyEnd {
    std::string brief;  // "stopped by the time-out"
    std::string told;   // "the run's time-out stopped it"
};

// Whether a modal window was closed with its close box while the element performed.
bool windowClosed(const std::shared_ptr<host::ITestElement>& element, const RunEnd& end) {
    const auto& closed = end.watch.closed;
    return std::any_of(closed.begin(), closed.end(),
                       [&](const auto& c) { return c.element == element; });
}

EarlyEnd earlyEnd(const std::shared_ptr<host::ITestElement>& element, const RunEnd& end) {
    if (end.halt && element == end.haltedIn) {
        return {end.halt->word, end.halt->cause + " stopped it"};
    }
    if (windowClosed(element, end)) {
        return {"its window was closed", "its window was closed while it measured"};
    }
    std::string captions;
    for (const auto& notice : end.watch.notices) {
        if (notice.element == element) {
            captions += (captions.empty() ? "\"" : "; \"") + notice.caption + "\"";
        }
    }
    if (captions.empty()) {
        return {"its exposures stopped coming",
                "its exposures stopped coming (a lost detector, or the test ended early), and "
                "the plug-in showed no notice"};
    }
    return {"the plug-in showed " + captions,
            "the plug-in showed " + shownFor(end.watch.notices, element)};
}

// The tests of a group (at any depth) judged on fewer exposures than configured, as the
// group's line names them: "test 100 ended early", "tests 100 and 300 ended early"; empty
// when there are none.
std::string testsEndedEarly(const host::ITestContainer& group) {
    std::vector<std::string> ids;
    const std::function<void(const host::ITestContainer&)> collect = [&](const auto& inner) {
        for (const auto& child : inner.NewEnum()) {
            if (const auto nested = std::dynamic_pointer_cast<host::ITestContainer>(child)) {
                collect(*nested);
            } else if (child && !exposureShortfall(child).empty()) {
                ids.push_back(std::to_string(child->TestID()));
            }
        }
    };
    collect(group);
    if (ids.empty()) {
        return {};
    }
    std::string text = ids.size() == 1 ? "test " : "tests ";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + ids[i];
    }
    return text + " ended early";
}

// Why a test that stored nothing was not evaluated: the operator script's own fault first
// (what the plug-in showed then followed from it), else its window closed, else what the
// plug-in showed, else where
// the script could not go on; what the plug-in showed goes to shown too.
std::string whyNotMeasured(const std::shared_ptr<host::ITestElement>& element, const RunEnd& end,
                           std::set<std::string>& shown) {
    // A test of no exposure had nothing to measure.
    if (const host::ResultVerdict verdict = verdictOf(*element);
        verdict.takesNone && verdict.exposures == 0) {
        return "it takes no exposure: its count \"NumberOfExposures\" is left out or 0 (1 to 255 "
               "expected)";
    }
    const auto& stalls = end.watch.stalls;
    const auto own = std::find_if(stalls.begin(), stalls.end(), [&](const auto& s) {
        return s.element == element && s.scriptsOwn;
    });
    std::string texts = shownFor(end.watch.boxes, element, own != stalls.end());
    if (const std::string notices = shownFor(end.watch.notices, element); !notices.empty()) {
        texts += (texts.empty() ? "" : "; ") + notices;
    }
    // A box the script brought up itself is told with its test, not as the plug-in's own.
    for (const auto* list : {&end.watch.boxes, &end.watch.notices}) {
        for (const auto& notice : *list) {
            if (notice.element == element && !notice.by) {
                shown.insert(notice.text);
            }
        }
    }
    if (own != stalls.end()) {
        return "nothing was measured: the operator's script could not go on: " + own->text +
               (texts.empty() ? "" : "; the plug-in then showed " + texts);
    }
    // A question answered before the window was closed (No to the abort question) did not end
    // the test: the close did. What the plug-in told, or where the script could not go on, is
    // told as before.
    const auto stall = std::find_if(stalls.begin(), stalls.end(),
                                    [&](const auto& s) { return s.element == element; });
    const auto toldHere = [&](const auto& n) { return n.element == element && !n.asked; };
    const bool told = std::any_of(end.watch.boxes.begin(), end.watch.boxes.end(), toldHere) ||
                      std::any_of(end.watch.notices.begin(), end.watch.notices.end(), toldHere);
    if (windowClosed(element, end) && !told && stall == stalls.end() &&
        storedExposures(*element) == 0) {
        return "its window was closed before anything was measured";
    }
    if (!texts.empty()) {
        return "the plug-in showed " + texts;
    }
    // Exposures stored and still not evaluated: what it is judged by was not computed.
    if (storedExposures(*element) > 0) {
        return "a value it is judged by could not be computed (a set-point of 0, below 0 or "
               "none)";
    }
    // The plug-in tells nothing of a detector lost between tests: the test's Start ends
    // without exposures, or it searches for detectors, and the script finds no way on. The
    // first is where it stopped; the operator's notes list them all.
    return stall == stalls.end()
               ? "it was left before anything was measured"
               : "nothing was measured and the operator's script could not go on, as when the "
                 "detector is lost before the test starts: " +
                     stall->text;
}

// Why a test was not evaluated; what the plug-in showed while it performed goes to shown too.
std::string whyNotEvaluated(const std::shared_ptr<host::ITestElement>& element, const RunEnd& end,
                            std::set<std::string>& shown) {
    if (end.halt && element == end.haltedIn) {
        return end.halt->cause + " stopped it";
    }
    if (element->ID() == end.run.stoppedIn) {
        return end.run.stopReason == "aborted" ? "the run was aborted in it"
                                               : "the run was " + end.run.stopReason + " in it";
    }
    // Measured, and a limit judged nothing of what it was meant to: the result says why. One
    // that ended early says so first: a test closed before a limit could judge it judged
    // nothing for that cause, not for its limits.
    std::string why = notEvaluatedWhy(*element);
    if (const std::string exposures = exposureShortfall(element); !exposures.empty()) {
        const std::string early = earlyEnd(element, end).told + ", after " + exposures;
        const host::ResultVerdict verdict = verdictOf(*element);
        // Its not being complete is the early end told.
        why = why.empty() ? why : whyBesideNotComplete(verdict);
        const std::size_t reasons = verdict.reasons - (host::notComplete(verdict) ? 1 : 0);
        const bool noLimitAlone = verdict.noLimitJudged && reasons == 1;
        return why.empty() || noLimitAlone ? early : early + "; " + why;
    }
    if (!why.empty()) {
        return why;
    }
    return whyNotMeasured(element, end, shown);
}

// One line per element with its outcome, a group's children indented below it. A test the
// operator marked not applicable or skipped says so; one judged on fewer exposures than
// configured is marked so, with why in the notes; one not evaluated is counted with why.
void summarize(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
               const std::string& indent, const RunEnd& end, Summary& summary) {
    for (const auto& element : elements) {
        const std::string test = std::to_string(element->TestID()) + "  " + elementTitle(*element);
        const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element);
        std::string word = outcomeText(*element, end.run);
        const bool groupLeft = container && !holdsElement(*element, end.run.stoppedIn) &&
                               !skippedByTheOperator(*element, end.run) &&
                               groupNotEvaluated(*element);
        if (groupLeft) {
            const std::string why = verdictOf(*element).why;
            summary.groupsNotEvaluated.push_back(std::to_string(element->TestID()) + " (" +
                                                 elementTitle(*element) +
                                                 ") is not evaluated: " + why);
            summary.notEvaluatedWhy[element->ID()] = why;
        }
        if (!container) {
            ++summary.tests;
            std::int32_t status = -1;
            automation::skipOnError([&] {
                if (const auto result = element->Result()) {
                    status = result->Status();
                }
            });
            if (end.run.skipped.contains(element->ID())) {
                ++summary.marked;
            } else if (status == host::kStatusNotApplicable) {
                word = "marked not applicable by the operator";
                ++summary.marked;
                // The mark passes over a failure: said where the test stands, and in the notes
                // what it does to the verdict.
                if (end.failedBeforeMarked.contains(element.get())) {
                    word += " after it failed its limits";
                    summary.failuresMarked.push_back(
                        "test " + std::to_string(element->TestID()) + " (" +
                        elementTitle(*element) +
                        ") failed its limits, then the operator marked it not applicable: a test "
                        "marked not applicable counts as neither pass nor fail, so its failure "
                        "fails no group and not the run");
                }
            } else if (status == host::kStatusPass || status == host::kStatusFail) {
                ++summary.judged;
            } else if (status == host::kStatusNotEvaluated) {
                const std::string why = whyNotEvaluated(element, end, summary.shown);
                summary.notEvaluated.push_back(test + ": " + why);
                summary.notComplete += host::notComplete(verdictOf(*element)) ? 1 : 0;
                summary.notEvaluatedWhy[element->ID()] = why;
                // Measured and still not evaluated: judged on nothing, a fault of the run.
                if (const std::int32_t stored = storedExposures(*element); stored > 0) {
                    ++summary.unjudged;
                    summary.unjudgedExposures += stored;
                    summary.judgedInPart += judgedInPart(*element) ? 1 : 0;
                }
            }
        }
        summary.lines += indent + test + "  " + word;
        // A test judged on fewer exposures says how many and why, and its group names it: the
        // record keeps both for the report's headings.
        std::string ended;
        if (container) {
            ended = testsEndedEarly(*container);
        } else if (const std::string exposures = exposureShortfall(element); !exposures.empty()) {
            const EarlyEnd why = earlyEnd(element, end);
            ended = exposures + ", " + why.brief;
            summary.notes.push_back("test " + std::to_string(element->TestID()) + " (" +
                                    elementTitle(*element) + ") was judged on " + exposures +
                                    " only: " + why.told);
        }
        if (!ended.empty()) {
            summary.lines += "  (" + ended + ")";
            summary.endedEarly[element->ID()] = ended;
        }
        summary.lines += "\n";
        if (container) {
            summarize(container->NewEnum(), indent + "  ", end, summary);
        }
    }
}

// Selected standards an element has no limits of judged nothing of it: each is noted on err
// (templates share standards, so this is no fault). One spelled like a standard whose limits
// the element holds was told as a fault when the document loaded; a limit key that names
// nothing, or a limit that does not read, too, and the test is not evaluated.
void noteIdleLimits(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                    const std::shared_ptr<host::IStandardCollection>& selected, std::ostream& err) {
    for (const auto& element : elements) {
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            noteIdleLimits(container->NewEnum(), selected, err);
            continue;
        }
        automation::skipOnError([&] {
            const auto result = element->Result();
            const auto limits = element->Limits();
            const auto standards = limits ? limits->Standards() : nullptr;
            if (!result || !standards || storedExposures(*element) == 0) {
                return;  // nothing measured
            }
            const std::string test =
                "test " + std::to_string(element->TestID()) + " (" + elementTitle(*element) + ")";
            const host::StandardLookup own(standards);
            std::vector<std::string> unlimited;
            for (std::int32_t i = 1; selected && i <= selected->Count(); ++i) {
                const auto wanted = selected->Item(i);
                const auto held = own.Find(wanted->ID(), wanted->Name());
                if ((!held || !host::holdsLimits(*held)) &&
                    !host::misspelledStandard(standards, *wanted)) {
                    unlimited.push_back(automation::quoted(wanted->ID()) + " (" +
                                        automation::clipped(wanted->Name()) + ")");
                }
            }
            // Told for the first few, the rest counted.
            const std::size_t shown = std::min(unlimited.size(), automation::kMostNotesOfAKind);
            for (std::size_t n = 0; n < shown; ++n) {
                err << "ovant: " << test << " has no limits of the selected standard "
                    << unlimited[n] << ": it judged nothing\n";
            }
            if (unlimited.size() > shown) {
                err << "ovant: " << test << ": and "
                    << automation::countText(unlimited.size() - shown)
                    << " more selected standards it has no limits of: they judged nothing\n";
            }
        });
    }
}

// A failed test keeps its verdict, and the rows it left blank (a set-point of 0, a value it is
// computed from missing) are told all the same; a test that passed tells the limits that
// judged nothing beside those that judged it: each under its test.
void tellBlankRows(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                   std::ostream& err) {
    for (const auto& element : elements) {
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            tellBlankRows(container->NewEnum(), err);
            continue;
        }
        const std::string test = "ovant: test " + std::to_string(element->TestID()) + " (" +
                                 elementTitle(*element) + ")";
        const JudgedNote note = judgedNote(*element);
        if (note.why.empty()) {
            continue;
        }
        err << test << (note.failed ? " failed" : " passed")
            << (note.rowsUnjudged ? ", and left rows unjudged: " : "; how it was judged: ")
            << note.why << "\n";
    }
}

}  // namespace

bool measuredIn(const std::vector<std::shared_ptr<host::ITestElement>>& elements) {
    return std::any_of(elements.begin(), elements.end(), [](const auto& element) {
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            return measuredIn(container->NewEnum());
        }
        std::int32_t status = host::kStatusNotEvaluated;
        automation::skipOnError([&] {
            if (const auto result = element->Result()) {
                status = result->Status();
            }
        });
        return storedExposures(*element) > 0 || status == host::kStatusPass ||
               status == host::kStatusFail;
    });
}

Judged judgeTheRun(host::Sequence& sequence, const RunWatch& watch, const Performed& performed) {
    const WatchedRunContext& context = *watch.context;
    const RunEnd end{watch.notices, context.failedBeforeMarked, sequence.run, context.haltedIn,
                     context.halt};
    Judged judged;
    Summary& summary = judged.summary;
    summarize(sequence.elements, "  ", end, summary);
    sequence.run.endedEarly = summary.endedEarly;
    sequence.run.notEvaluated = summary.notEvaluatedWhy;
    // A run in which no test was judged, or marked by the operator, did nothing (no detector,
    // every window closed): it did not complete. One whose limits judged rows of a test left
    // not evaluated did judge.
    judged.didNothing = !performed.endedEarly() && summary.judged == 0 && summary.marked == 0 &&
                        summary.judgedInPart == 0;
    judged.idleLimits = idleLimitsCause(sequence.elements);
    sequence.run.finished = now();
    sequence.run.outcome =
        performed.failed || judged.didNothing ? host::RunOutcome::failed : performed.outcome;
    sequence.equipment = distinctEquipment(*context.TestEquipment());
    return judged;
}

void tellTheSummary(const host::Sequence& sequence, const Judged& judged, std::ostream& out,
                    std::ostream& err) {
    const Summary& summary = judged.summary;
    noteIdleLimits(sequence.elements, sequence.selectedStandards, err);
    tellBlankRows(sequence.elements, err);
    out << summary.lines;
    if (!summary.notEvaluated.empty()) {
        // As their lines name them: short of their exposures, a test is not complete.
        const std::size_t left = summary.notEvaluated.size();
        out << left << " of " << counted(summary.tests, "test", "tests")
            << (summary.notComplete == 0 ? " not evaluated"
                : summary.notComplete == left
                    ? " not complete"
                    : " not judged (" + std::to_string(summary.notComplete) + " not complete, " +
                          std::to_string(left - summary.notComplete) + " not evaluated)")
            << ":\n";
        for (const auto& line : summary.notEvaluated) {
            out << "  " << line << "\n";
        }
    }
    for (const auto& note : summary.notes) {
        err << "ovant: " << note << "\n";
    }
    for (const auto& note : summary.failuresMarked) {
        err << "ovant: " << note << "\n";
    }
    for (const auto& group : summary.groupsNotEvaluated) {
        err << "ovant: group " << group << "\n";
    }
    if (judged.didNothing && summary.unjudged > 0) {
        // Exposures were taken: what was measured is saved, only the judgement is missing.
        err << "ovant: "
            << counted(static_cast<std::size_t>(summary.unjudgedExposures), "exposure", "exposures")
            << " measured, no test judged:";
        for (const auto& line : summary.notEvaluated) {
            err << (&line == &summary.notEvaluated.front() ? " " : "; ") << line;
        }
        err << "\n";
    } else if (judged.didNothing) {
        err << "ovant: the run did nothing: no test was judged or marked by the operator";
        const char* lead = "; the plug-in showed \"";
        for (const auto& text : summary.shown) {
            err << std::exchange(lead, ", \"") << text << "\"";
        }
        err << "\n";
    }
}

}  // namespace ovant::run_steps
