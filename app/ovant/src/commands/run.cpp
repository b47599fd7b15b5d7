#include "Commands.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <utility>

#include <forms/Application.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <forms/Operator.h>
#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/ILimitData.h>
#include <host/IResultData.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/ITestContainer.h>
#include <host/ITestEquipment.h>
#include <host/ITestEquipmentList.h>
#include <host/LanguageService.h>
#include <host/RunContext.h>
#include <host/Standards.h>
#include <host/TestElementCore.h>
#include <host/testguide/DisplayMessage.h>
#include <host/testguide/XTgToolbar.h>

#include "CommandSupport.h"
#include "Counted.h"
#include "ExposureProgress.h"

namespace ovant {

namespace {

// How often a run's progress is looked at.
constexpr std::uint32_t kProgressLookMs = 100;

std::string now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The n-th name for results: path itself, then "-2", "-3" ... before its extension
// (".results.xml" counts as one).
std::string numberedName(const std::string& path, int n) {
    if (n == 1) {
        return path;
    }
    const std::filesystem::path p(path);
    const std::string name = p.filename().string();
    constexpr std::string_view kResults = ".results.xml";
    std::size_t cut = name.ends_with(kResults) && name.size() > kResults.size()
                          ? name.size() - kResults.size()
                          : name.rfind('.');
    if (cut == std::string::npos || cut == 0) {
        cut = name.size();
    }
    return (p.parent_path() / (name.substr(0, cut) + "-" + std::to_string(n) + name.substr(cut)))
        .string();
}

// Saves the results under the first name from path on that no file holds, at the moment of
// saving, so runs that overlap never write over each other. Returns the name used.
std::string saveResultsUnderFreeName(const std::string& path, const host::Sequence& sequence,
                                     std::vector<std::string>& notSaved) {
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = numberedName(path, n);
        try {
            notSaved =
                host::saveSequence(name, host::kResultsRoot, sequence, host::kSaveResult, false);
            return name;
        } catch (const automation::Error& error) {
            if (error.number() != automation::err::kFileAlreadyExists) {
                throw CommandError("cannot save the results to " + name + ": " +
                                   describeNamedFile(error));
            }
        }
    }
    throw CommandError("no free results file name beside " + path + "; give one with --results");
}

// Shows the elements a save had to leave out (noted in the file in their place); true when
// there were any.
bool tellNotSaved(const std::vector<std::string>& notes, std::ostream& err) {
    for (const auto& note : notes) {
        err << "ovant: not saved: " << note << "\n";
    }
    return !notes.empty();
}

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

// A notice window or message box a plug-in showed during the run (a lost detector, a flat
// battery, no detector found), with the element that was performing.
struct RunNotice {
    std::shared_ptr<host::ITestElement> element;
    std::string text;
};

// The texts shown while the element performed, joined by "; ".
std::string shownFor(const std::vector<RunNotice>& shown,
                     const std::shared_ptr<host::ITestElement>& element) {
    std::string text;
    for (const auto& notice : shown) {
        if (notice.element == element) {
            text += (text.empty() ? "\"" : "; \"") + notice.text + "\"";
        }
    }
    return text;
}

// A message box's first line of text, as the summary names it.
std::string firstLine(const std::string& prompt) {
    std::size_t start = prompt.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        return {};
    }
    std::size_t end = prompt.find_first_of("\r\n", start);
    std::string line = prompt.substr(start, end == std::string::npos ? end : end - start);
    line.erase(line.find_last_not_of(" \t") + 1);
    return line;
}

// Collects the notices shown during the run, each once per element: they do not wait for
// anyone, so an unattended run would otherwise never tell them.
class NoticeWatch {
  public:
    void look(const std::shared_ptr<host::ITestElement>& performing) {
        for (const auto& form : forms::Forms()) {
            const auto notice = std::dynamic_pointer_cast<host::testguide::DisplayMessage>(form);
            if (!notice || !notice->Visible()) {
                continue;
            }
            std::string text = notice->Caption();
            for (const auto& label : {notice->lblHeading, notice->lblMessage}) {
                if (label && !label->Caption().empty()) {
                    text += (text.empty() ? "" : ": ") + label->Caption();
                }
            }
            note(notices, performing, text);
        }
    }
    // A message box the plug-in showed while the element performed.
    void box(const std::shared_ptr<host::ITestElement>& performing, const std::string& prompt) {
        if (const std::string text = firstLine(prompt); !text.empty()) {
            note(boxes, performing, text);
        }
    }

    // Where the operator's script could not go on (a refused action, a window it had no
    // action for).
    void stalled(const std::shared_ptr<host::ITestElement>& performing, const std::string& what) {
        note(stalls, performing, what);
    }

    std::vector<RunNotice> notices;
    std::vector<RunNotice> boxes;
    std::vector<RunNotice> stalls;

  private:
    static void note(std::vector<RunNotice>& list,
                     const std::shared_ptr<host::ITestElement>& performing,
                     const std::string& text) {
        const bool known = std::any_of(list.begin(), list.end(), [&](const auto& n) {
            return n.element == performing && n.text == text;
        });
        if (!known) {
            list.push_back({performing, text});
        }
    }
};

// Whether the plug-in said that its scan found no detector (its box "No Detector Found").
bool noDetectorAnswered(const NoticeWatch& watch) {
    const std::string noDetector =
        host::languageService().GetText("Halvex", "22453::No Detector Found");
    return std::any_of(watch.boxes.begin(), watch.boxes.end(),
                       [&](const RunNotice& box) { return box.text == noDetector; });
}

// What to do when no detector answers: the simulator stands beside this program.
std::string howToFindADetector() {
    std::error_code error;
    const auto simulator =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "halvex-sim";
    return "connect a detector and turn it on, or start the detector simulator (" +
           (!error && std::filesystem::exists(simulator, error) ? simulator.string()
                                                                : std::string("halvex-sim")) +
           ") in another terminal, then run again";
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
        if (!result || result->Status() == 0 || result->Status() == 3) {
            return;  // nothing judged: the summary says so already
        }
        const std::int32_t planned = plannedExposures(*element);
        const std::int32_t stored = storedExposures(*element);
        if (planned > 0 && stored < planned) {
            text = std::to_string(stored) + " of " +
                   counted(static_cast<std::size_t>(planned), "exposure", "exposures");
        }
    });
    return text;
}

// How the run ended, as its summary tells each element.
struct RunEnd {
    const NoticeWatch& watch;
    const std::set<const host::ITestElement*>& skipped;  // by the operator
    std::string stoppedIn;  // the ID of the element the run ended in early, else empty
    std::shared_ptr<host::ITestElement> timedOutIn;  // the element the time-out stopped
};

// The summary of a run: a line per element, and how its tests (not groups) ended.
struct Summary {
    std::string lines;
    std::size_t tests = 0;
    std::size_t judged = 0;                 // pass or fail
    std::size_t marked = 0;                 // the operator's NA or Skip
    std::vector<std::string> notEvaluated;  // "100  Reproducibility: why"
    std::vector<std::string> notes;         // why a test was judged on fewer exposures
    std::set<std::string> shown;            // what the plug-in showed in the tests not evaluated
};

// True when the operator skipped the element, or every test of the group.
bool skippedWhole(const host::ITestElement& element,
                  const std::set<const host::ITestElement*>& skipped) {
    const auto* container = dynamic_cast<const host::ITestContainer*>(&element);
    if (container == nullptr) {
        return skipped.contains(&element);
    }
    const auto children = container->NewEnum();
    return !children.empty() && std::all_of(children.begin(), children.end(), [&](const auto& c) {
        return c && skippedWhole(*c, skipped);
    });
}

// Why a test was not evaluated; what the plug-in showed while it performed goes to shown too.
std::string whyNotEvaluated(const std::shared_ptr<host::ITestElement>& element, const RunEnd& end,
                            std::set<std::string>& shown) {
    if (element == end.timedOutIn) {
        return "the run's time-out stopped it";
    }
    if (element->ID() == end.stoppedIn) {
        return "the run was aborted in it";
    }
    std::string texts = shownFor(end.watch.boxes, element);
    if (const std::string notices = shownFor(end.watch.notices, element); !notices.empty()) {
        texts += (texts.empty() ? "" : "; ") + notices;
    }
    if (texts.empty()) {
        // Exposures stored and still not evaluated: what it is judged by was not computed.
        if (storedExposures(*element) > 0) {
            return "a value it is judged by could not be computed (a set-point of 0, below 0 or "
                   "none)";
        }
        // The plug-in tells nothing of a detector lost between tests: the test's Start ends
        // without exposures, or it searches for detectors, and the script finds no way on.
        // The first is where it stopped; the operator's notes list them all.
        const auto stall = std::find_if(end.watch.stalls.begin(), end.watch.stalls.end(),
                                        [&](const auto& s) { return s.element == element; });
        return stall == end.watch.stalls.end()
                   ? "it was left before anything was measured"
                   : "nothing was measured and the operator's script could not go on, as when "
                     "the detector is lost before the test starts: " +
                         stall->text;
    }
    for (const auto* list : {&end.watch.boxes, &end.watch.notices}) {
        for (const auto& notice : *list) {
            if (notice.element == element) {
                shown.insert(notice.text);
            }
        }
    }
    return "the plug-in showed " + texts;
}

// One line per element with its outcome, a group's children indented below it. A test the
// operator marked not applicable or skipped says so; one judged on fewer exposures than
// configured is marked so, with why in the notes; one not evaluated is counted with why.
void summarize(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
               const std::string& indent, const RunEnd& end, Summary& summary) {
    for (const auto& element : elements) {
        const std::string test = std::to_string(element->TestID()) + "  " + elementTitle(*element);
        const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element);
        std::string word = outcomeText(*element, end.stoppedIn);
        if (container && !holdsElement(*element, end.stoppedIn) &&
            skippedWhole(*element, end.skipped)) {
            word = "skipped by the operator";
        }
        if (!container) {
            ++summary.tests;
            std::int32_t status = -1;
            automation::skipOnError([&] {
                if (const auto result = element->Result()) {
                    status = result->Status();
                }
            });
            if (end.skipped.contains(element.get())) {
                word = "skipped by the operator";
                ++summary.marked;
            } else if (status == 3) {
                word = "marked not applicable by the operator";
                ++summary.marked;
            } else if (status == 1 || status == 2) {
                ++summary.judged;
            } else if (status == 0) {
                summary.notEvaluated.push_back(test + ": " +
                                               whyNotEvaluated(element, end, summary.shown));
            }
        }
        summary.lines += indent + test + "  " + word;
        if (const std::string exposures = exposureShortfall(element); !exposures.empty()) {
            summary.lines += "  (" + exposures + ")";
            std::string note = "test " + std::to_string(element->TestID()) + " (" +
                               elementTitle(*element) + ") was judged on " + exposures + " only";
            const std::string shown = shownFor(end.watch.notices, element);
            if (element == end.timedOutIn) {
                note += ": the run's time-out stopped it";
            } else if (shown.empty()) {
                note +=
                    ": its exposures stopped coming (a lost detector, or the test ended "
                    "early), and the plug-in showed no notice";
            } else {
                note += ": the plug-in showed " + shown;
            }
            summary.notes.push_back(note);
        }
        summary.lines += "\n";
        if (container) {
            summarize(container->NewEnum(), indent + "  ", end, summary);
        }
    }
}

// Limits that judged nothing in the run, each noted on err: a standard the run selects that an
// element has no limits of, and a limit key that no measurement of the element's result
// carries (a misspelled key passes every exposure silently otherwise).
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
            if (!result || result->Status() == 0 || !standards) {
                return;  // nothing judged
            }
            const std::string test =
                "test " + std::to_string(element->TestID()) + " (" + elementTitle(*element) + ")";
            // Only expected results with a limit judge anything.
            const auto judging = [](const std::shared_ptr<host::IStandard>& standard) {
                std::vector<std::string> keys;
                const auto expected = standard ? standard->ExpectedResults() : nullptr;
                for (std::int32_t e = 1; expected && e <= expected->Count(); ++e) {
                    const auto item = expected->Item(e);
                    if (item->HasLimit(0) || item->HasLimit(1)) {
                        keys.push_back(item->Key());
                    }
                }
                return keys;
            };
            // Each kind of note told for the first few, the rest counted.
            const auto tell = [&](const std::vector<std::string>& notes, const std::string& rest) {
                const std::size_t shown = std::min(notes.size(), automation::kMostNotesOfAKind);
                for (std::size_t n = 0; n < shown; ++n) {
                    err << "ovant: " << test << notes[n] << ": it judged nothing\n";
                }
                if (notes.size() > shown) {
                    err << "ovant: " << test << ": and "
                        << automation::countText(notes.size() - shown) << " more " << rest << "\n";
                }
            };
            const host::StandardLookup own(standards);
            std::vector<std::string> unlimited;
            for (std::int32_t i = 1; selected && i <= selected->Count(); ++i) {
                const auto wanted = selected->Item(i);
                if (judging(own.Find(wanted->ID(), wanted->Name())).empty()) {
                    unlimited.push_back(" has no limits of the selected standard " +
                                        automation::quoted(wanted->ID()) + " (" +
                                        automation::clipped(wanted->Name()) + ")");
                }
            }
            tell(unlimited, "selected standards it has no limits of: they judged nothing");
            std::set<std::string> keys;
            const auto saved = result->Save(std::make_shared<host::DataDocument>());
            const auto children = saved ? saved->ChildNodes() : nullptr;
            for (std::int32_t c = 0; children && c < children->Count(); ++c) {
                const auto child = std::dynamic_pointer_cast<host::IDataElement>(children->Item(c));
                if (child && child->Name() == "Measurement") {
                    keys.insert(child->GetAttribute("Key"));
                }
            }
            // A limit's key is the measurement's, or "ER " and the measurement's; the per
            // exposure rate keys carry their exposure's number.
            const auto measured = [&](const std::string& key) {
                return keys.contains(key) ||
                       (key.starts_with("ER ") && keys.contains(key.substr(3))) ||
                       key.starts_with("ER Maxi. Exposure Rate");
            };
            std::vector<std::string> idle;
            for (std::int32_t s = 1; s <= standards->Count(); ++s) {
                const auto standard = standards->Item(s);
                for (const auto& key : judging(standard)) {
                    if (!measured(key)) {
                        idle.push_back(": the limit key " + automation::quoted(key) +
                                       " of the standard " + automation::quoted(standard->ID()) +
                                       " names no measurement of its result");
                    }
                }
            }
            tell(idle, "limit keys that name no measurement of its result: they judged nothing");
        });
    }
}

// True when an element of the run (a group's children included) failed its judgement.
bool anyFailed(const std::vector<std::shared_ptr<host::ITestElement>>& elements) {
    return std::any_of(elements.begin(), elements.end(), [](const auto& element) {
        bool failed = false;
        automation::skipOnError([&] {
            const auto result = element->Result();
            failed = result && result->Status() == 2;
        });
        const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element);
        return failed || (container && anyFailed(container->NewEnum()));
    });
}

// The run's context, watched for the time-out: it knows the element it let perform last, and
// once the time is up it lets none perform and has every element's run end as aborted. It
// notes the elements the operator skipped (they leave the skip code).
class WatchedRunContext : public host::RunContext {
  public:
    explicit WatchedRunContext(ExposureProgress& progress) : progress_(progress) {}

    bool CanPerform(const std::shared_ptr<host::ITestElement>& element) override {
        if (timedOut) {
            return false;
        }
        const bool may = host::RunContext::CanPerform(element);
        if (may) {
            current = element;
            skipped.erase(element.get());  // performed again (Previous): its new end counts
            progress_.performing(element);
        }
        return may;
    }
    void Status(std::int32_t status) override {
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
        return timedOut ? host::kNavigateAbort : host::RunContext::Status();
    }

    std::shared_ptr<host::ITestElement> current;
    std::set<const host::ITestElement*> skipped;
    bool timedOut = false;
    std::shared_ptr<host::ITestElement> timedOutIn;  // the element performing at the time-out

  private:
    ExposureProgress& progress_;
};

// Past the time-out the run is stopped as the operator stops it: on every test-guide toolbar
// showing, Stop (the test keeps what it measured, as when its detector is lost); then every
// window still open is closed as by its close box (hidden when it refuses), which ends a test
// whose window closes. The context then aborts the sequence.
void stopTheRun(WatchedRunContext& context, UnattendedOperator& op) {
    context.timedOut = true;
    context.timedOutIn = context.current;
    op.stopping();
    for (const auto& form : forms::Forms()) {
        if (!form->Visible()) {
            continue;
        }
        for (const auto& control : form->Controls()) {
            const auto toolbar = std::dynamic_pointer_cast<host::testguide::XTgToolbar>(control);
            if (!toolbar) {
                continue;
            }
            automation::skipOnError([&] {
                const auto button = toolbar->Button(host::testguide::kButtonStop);
                if (button && button->Enabled() && button->Visible()) {
                    toolbar->clickButton(host::testguide::kButtonStop);
                }
            });
        }
    }
    closeOpenWindows();
}

}  // namespace

int run(const Options& options, std::ostream& out, std::ostream& err) {
    // A results file named on the command line that exists now is the operator's to replace;
    // one that appears during the run (another run's) is not.
    const std::string resultsPath =
        options.results ? *options.results
                        : std::filesystem::path(options.operand).stem().string() + ".results.xml";
    refuseOverwriting(options, "--results", resultsPath);
    std::error_code ignored;
    const bool replaceResults =
        options.results &&
        std::filesystem::exists(std::filesystem::symlink_status(resultsPath, ignored));
    const auto renderer = makeRenderer(options);  // outlives the plug-ins and their forms
    const auto op = makeOperator(options, err, renderer);
    host::PlugInHost plugIns;
    const std::size_t plugInsPassedOver = loadPlugIns(plugIns, options, true, &err);
    const auto held = loadDocument(options.operand, host::kTemplateRoot, err);
    requireSavable(resultsPath, "the results");
    host::Sequence& sequence = held->sequence;
    ExposureProgress progress(out, elementTitle, resultText);
    const auto context = std::make_shared<WatchedRunContext>(progress);
    context->SelectedStandards(sequence.selectedStandards);
    try {
        host::selectStandards(sequence.elements, sequence.selectedStandards);
    } catch (const automation::Error& error) {
        throw CommandError("cannot select the run's standards: " + describe(error));
    }

    sequence.run.templateFile = options.operand;
    sequence.run.started = now();
    NoticeWatch notices;
    op->watchMessageBoxes([&notices, context](const forms::MessageBoxRequest& request) {
        notices.box(context->current, request.prompt);
    });
    op->watchProblems(
        [&notices, context](const std::string& what) { notices.stalled(context->current, what); });
    bool failed = false;
    host::RunOutcome outcome = host::RunOutcome::aborted;
    {
        const forms::ScopedOperator installed(op);
        auto& application = forms::Application::instance();
        const auto timer = application.setTimeout(options.timeoutSeconds * 1000,
                                                  [context, op] { stopTheRun(*context, *op); });
        // A fifth of the plug-in's poll tick: each stored exposure is told well within one.
        const auto look = application.setTimer(kProgressLookMs, [&progress, &notices, context] {
            progress.pacedLook();
            notices.look(context->current);
        });
        try {
            outcome = host::runSequence(sequence.elements, context);
        } catch (const automation::Error& error) {
            err << "ovant: the run stopped: " << describe(error) << "\n";
            failed = true;
        } catch (const std::exception& error) {
            err << "ovant: the run stopped: " << error.what() << "\n";
            failed = true;
        }
        application.killTimer(look);
        application.killTimer(timer);
        progress.performing(nullptr);
    }
    if (context->timedOut) {
        err << "ovant: the run took longer than " << options.timeoutSeconds << " s";
        if (context->current) {
            err << " and was stopped in test " << context->current->TestID() << " ("
                << elementTitle(*context->current) << ")";
        }
        err << "; aborted\n";
        failed = true;
    }
    const bool endedEarly = failed || outcome == host::RunOutcome::aborted;
    const RunEnd end{notices, context->skipped,
                     endedEarly && context->current ? context->current->ID() : std::string(),
                     context->timedOutIn};
    Summary summary;
    summarize(sequence.elements, "  ", end, summary);
    // A run in which no test was judged, or marked by the operator, did nothing (no detector,
    // every window closed): it did not complete.
    const bool didNothing = !endedEarly && summary.judged == 0 && summary.marked == 0;
    sequence.run.finished = now();
    sequence.run.outcome = failed || didNothing ? "failed" : host::outcomeText(outcome);
    sequence.run.stoppedIn = end.stoppedIn;
    sequence.equipment = distinctEquipment(*context->TestEquipment());
    std::string savedTo = resultsPath;
    std::vector<std::string> notSaved;
    if (replaceResults) {
        try {
            notSaved =
                host::saveSequence(resultsPath, host::kResultsRoot, sequence, host::kSaveResult);
        } catch (const automation::Error& error) {
            throw CommandError("cannot save the results to " + resultsPath + ": " +
                               describeNamedFile(error));
        }
    } else {
        savedTo = saveResultsUnderFreeName(resultsPath, sequence, notSaved);
    }
    if (tellNotSaved(notSaved, err)) {
        failed = true;
    }
    const bool displaced = options.results && savedTo != resultsPath;
    if (displaced) {
        err << "ovant: " << resultsPath
            << " appeared during the run and was not replaced; the results are saved to " << savedTo
            << "\n";
    }
    noteIdleLimits(sequence.elements, sequence.selectedStandards, err);
    out << summary.lines;
    if (!summary.notEvaluated.empty()) {
        out << summary.notEvaluated.size() << " of " << counted(summary.tests, "test", "tests")
            << " not evaluated:\n";
        for (const auto& line : summary.notEvaluated) {
            out << "  " << line << "\n";
        }
    }
    out << "run " << sequence.run.outcome << "; results saved to " << savedTo << "\n";
    for (const auto& note : summary.notes) {
        err << "ovant: " << note << "\n";
    }
    if (didNothing) {
        err << "ovant: the run did nothing: no test was judged or marked by the operator";
        const char* lead = "; the plug-in showed \"";
        for (const auto& text : summary.shown) {
            err << std::exchange(lead, ", \"") << text << "\"";
        }
        err << "\n";
    }
    const bool noDetector = noDetectorAnswered(notices);
    if (noDetector) {
        err << "ovant: no detector answered: " << howToFindADetector() << "\n";
    }
    const bool problems = reportProblems(*op, err, noDetector ? "no detector answered" : "");
    const bool leftOut =
        reportLeftOut(*held, options.operand, "the run went on without what was left out", err);
    const bool passedOver = tellPassedOver(plugInsPassedOver, *held, options.operand,
                                           "the run went on without it", err);
    if (failed || problems || displaced || !summary.notes.empty() || leftOut || didNothing ||
        passedOver) {
        return kExitFailed;
    }
    if (outcome == host::RunOutcome::aborted) {
        return kExitAborted;
    }
    return anyFailed(sequence.elements) ? kExitTestsFailed : kExitOK;
}

}  // namespace ovant
