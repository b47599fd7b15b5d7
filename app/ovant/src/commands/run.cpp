#include "Commands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <devices/runtime_folder.h>
#include <forms/Application.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <forms/Operator.h>
#include <forms/Renderer.h>
#include <host/ErrorReporter.h>
#include <host/ILimitData.h>
#include <host/IResultData.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/ITestContainer.h>
#include <host/ITestEquipment.h>
#include <host/ITestEquipmentList.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/RunContext.h>
#include <host/Sequence.h>
#include <host/Standards.h>
#include <host/TestElementCore.h>
#include <host/atomic_file.h>
#include <host/testguide/DisplayMessage.h>
#include <host/testguide/XTgToolbar.h>
#include <platform/atomic_file.h>
#include <platform/environment_problem.h>
#include <platform/error.h>
#include <platform/lock_wait.h>
#include <platform/own_folder.h>
#include <platform/runtime_folder.h>
#include <platform/single_instance.h>
#include <platform/standard_streams.h>

#include "CommandSupport.h"
#include "Counted.h"
#include "EndSignals.h"
#include "ExposureProgress.h"
#include "RunVerdict.h"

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

// The working folder's former path when it was removed (during the run); empty while it is
// there.
std::string removedWorkingFolder() {
    std::array<char, PATH_MAX> here{};
    if (::getcwd(here.data(), here.size()) != nullptr || errno != ENOENT) {
        return {};
    }
    std::error_code error;
    std::string was = std::filesystem::read_symlink("/proc/self/cwd", error).string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (was.ends_with(kDeleted)) {
        was.resize(was.size() - kDeleted.size());
    }
    return was.empty() ? "of the run" : was;
}

// Why the results could not be saved to name: a name in a working folder that was removed
// is no missing file.
CommandError saveFailure(const std::string& name, const automation::Error& error) {
    const bool missing = error.number() == automation::err::kFileNotFound ||
                         error.number() == automation::err::kPathNotFound;
    const std::string removed =
        missing && std::filesystem::path(name).is_relative() ? removedWorkingFolder() : "";
    return CommandError("cannot save the results to " + name + ": " +
                        (removed.empty() ? describeNamedFile(error)
                                         : "the working folder " + removed + " was removed"));
}

// Saves the results through the one writer: over the file seen at the start (seen.file),
// else as a new file; when the file named is not that one (or is taken), beside it under the
// names the writer is given. Returns the name used; what the file replaced had that the
// results do not is told on err.
std::string saveResults(const std::string& name, const platform::AtomicSaveOptions& save,
                        const host::Sequence& sequence, std::vector<std::string>& notSaved,
                        std::ostream* err = nullptr) {
    try {
        auto saved =
            host::saveSequence(name, host::kResultsRoot, sequence, host::kSaveResult, save);
        notSaved = std::move(saved.notSaved);
        if (err != nullptr) {
            tellNotKept(saved.savedTo, saved.notKept, *err);
        }
        return saved.savedTo;
    } catch (const automation::Error& error) {
        throw saveFailure(name, error);
    }
}

// The results file as it was when the program started: one saved since (by another run started
// with this one, whose save landed before this one looked) is not the file the operator named
// to replace, and is matched by no file, so the save keeps the results beside it.
platform::OutputCheck seenAtStart(platform::OutputCheck seen) {
    const auto started = platform::programStarted();
    if (seen.file && started) {
        const timespec& changed = seen.file->statusChanged;
        if (changed.tv_sec > started->tv_sec ||
            (changed.tv_sec == started->tv_sec && changed.tv_nsec >= started->tv_nsec)) {
            seen.file = platform::FileIdentity{};
        }
    }
    return seen;
}

// Whether the results file named is no longer the one seen when the run began (changed,
// replaced or made meanwhile): the save will keep the results beside it.
bool changedSinceSeen(const std::string& resultsPath, const platform::OutputCheck& seen) {
    try {
        const platform::OutputCheck now =
            platform::checkOutput(resultsPath, platform::OutputUse::replace);
        // A folder replaced is the save's refusal to tell, not another program's save.
        return now.folder == seen.folder && (now.target != seen.target || now.file != seen.file);
    } catch (const platform::FileError&) {
        return false;  // the save tells why
    }
}

// Saves the results as a new file under the first of names that takes it: never over a file
// or through a link; in the folder given (the one seen when the run began), when given, and no
// wider than the file seen. Returns the name used.
std::string saveResultsNew(const std::function<std::filesystem::path()>& names,
                           const host::Sequence& sequence, std::vector<std::string>& notSaved,
                           const platform::OutputCheck* seen = nullptr) {
    const std::string first = names().string();
    if (first.empty()) {
        throw CommandError("no free name");
    }
    platform::AtomicSaveOptions save;
    save.replace = false;
    save.beside = names;
    if (seen != nullptr) {
        save.folder = seen->folder;
        save.newFileMode &= seen->file ? seen->file->mode & 0777 : 0777;
    }
    return saveResults(first, save, sequence, notSaved);
}

// The results of a whole run are not lost to a file made read-only, a folder removed or a
// file-size limit: they are kept under a free name beside the file (FILE-2 ...), else in the
// working folder, else in the runtime folder, each named absolute and saved by the rules of
// the first. Returns the name used; empty when no place takes them.
std::string keepResultsElsewhere(const Options& options, const std::string& resultsPath,
                                 const platform::OutputCheck& seen, const host::Sequence& sequence,
                                 std::vector<std::string>& notSaved) {
    namespace fs = std::filesystem;
    const std::string name = fs::path(resultsPath).filename().string();
    const auto in = [&](const fs::path& folder) {
        return saveResultsNew(namesBeside(options, (folder / name).string(), 1), sequence,
                              notSaved);
    };
    std::vector<std::function<std::string()>> places{
        [&] {
            std::error_code error;
            const fs::path file = fs::absolute(resultsPath, error);
            return saveResultsNew(namesBeside(options, error ? resultsPath : file.string()),
                                  sequence, notSaved, &seen);
        },
        [&] {
            if (const std::string removed = removedWorkingFolder(); !removed.empty()) {
                throw CommandError("the working folder " + removed + " was removed");
            }
            return in(fs::current_path());
        },
        [&] {
            try {
                return in(platform::runtimeFolder());
            } catch (const platform::PlatformError& error) {
                throw CommandError(error.what());
            }
        },
    };
    for (const auto& place : places) {
        try {
            return place();
        } catch (const CommandError&) {
            // the next place
        } catch (const fs::filesystem_error&) {
            // the next place
        }
    }
    return {};
}

// Whether a test of the elements (at any depth) stored an exposure or was judged: results
// that hold what a run measured.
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

// What a results file holds, for a run that measured nothing: an earlier run's measurements
// or none; or why it does not read as results (damaged, cut short, another kind of file, no
// memory to read it), when what it holds cannot be told. Its reading's notes and errors are
// not the run's.
struct EarlierResults {
    bool measured = false;
    std::string unread;  // the cause; empty when it reads
};
EarlierResults earlierResults(const std::string& path) {
    try {
        const host::LoggedErrors notTheRuns;
        const auto earlier =
            host::loadSequence(path, host::kResultsRoot, std::make_shared<host::LoadLog>());
        return {measuredIn(earlier.elements), {}};
    } catch (...) {
        return {false, describeNamedFile(automation::currentError())};
    }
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
    std::string caption = text;  // a notice window's caption alone
    // A box that followed a window the operator's script ended (closed for want of a line, or
    // acted on where it should have waited): how the script ended it.
    std::optional<ScriptEnding> after = {};
    // A box the script's own action brought up (Abort's question): the action.
    std::optional<ScriptEnding> by = {};
    bool scriptsOwn = false;  // a stall that is the script's own fault
    bool asked = false;       // a box that asked a question rather than told
    std::size_t order = 0;    // when it was first noted, among all the run noted
    std::size_t latest = 0;   // when it was last noted
};

// A box that followed a window the script ended, in words: what the box says is then the
// script's doing, not the detector's.
std::string afterTheScript(const RunNotice& box) {
    return "after the operator's script ended the window " + box.after->window +
           " before it closed by itself (" + box.after->how + ")";
}

// The texts shown while the element performed, joined by "; "; with how the script ended the
// window before a box, unless the script's fault is told already.
std::string shownFor(const std::vector<RunNotice>& shown,
                     const std::shared_ptr<host::ITestElement>& element, bool scriptTold = false) {
    std::string text;
    for (const auto& notice : shown) {
        if (notice.element == element) {
            text += (text.empty() ? "\"" : "; \"") + notice.text + "\"" +
                    (notice.by ? ", which the operator's script brought up itself (" +
                                     notice.by->how + ")"
                     : notice.after && !scriptTold ? " " + afterTheScript(notice)
                                                   : "");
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
            note(notices, performing, text, notice->Caption());
        }
        watchCloseBoxes(performing);
    }

    // A message box the plug-in showed while the element performed, whether it asked a
    // question, and how the script ended the window before it, when it did.
    void box(const std::shared_ptr<host::ITestElement>& performing, const std::string& prompt,
             bool asked, const std::optional<ScriptEnding>& after,
             const std::optional<ScriptEnding>& by) {
        if (const std::string text = firstLine(prompt); !text.empty()) {
            RunNotice* box = note(boxes, performing, text);
            box->after = after;
            box->by = by;
            box->asked = asked;
        }
    }

    // Where the operator's script could not go on (a refused action, a window it had no
    // action for).
    void stalled(const std::shared_ptr<host::ITestElement>& performing,
                 const OperatorProblem& what) {
        note(stalls, performing, what.text)->scriptsOwn = what.scriptsOwn;
    }

    // A modal window closed with its close box (by a person or the script) while a test
    // performs ends that test; each window is watched for it from when it shows.
    void watchCloseBoxes(const std::shared_ptr<host::ITestElement>& performing) {
        performing_ = performing;
        std::erase_if(watched_, [](const auto& entry) { return entry.first.expired(); });
        for (const auto& form : forms::Forms()) {
            if (!form->Visible() || !form->isModal() ||
                std::any_of(watched_.begin(), watched_.end(),
                            [&](const auto& entry) { return entry.first.lock() == form; })) {
                continue;
            }
            const std::weak_ptr<forms::Form> weak = form;
            watched_.emplace_back(weak, form->QueryUnload.connect([this, weak](std::int16_t& cancel,
                                                                               std::int16_t mode) {
                const auto closing = weak.lock();
                if (closing && cancel == 0 && mode == forms::unloadFromControlMenu) {
                    note(closed, performing_, closing->Name());
                }
            }));
        }
    }

    std::vector<RunNotice> notices;
    std::vector<RunNotice> boxes;
    std::vector<RunNotice> stalls;
    std::vector<RunNotice> closed;  // modal windows closed with their close box

    // A scan found a detector (its connect window showed): a detector answered, whatever
    // earlier scans found.
    void answered() { lastAnswer = ++noted_; }
    std::size_t lastAnswer = 0;  // when a detector last answered (0: never)

  private:
    // The notice of that text for the element, noted once.
    RunNotice* note(std::vector<RunNotice>& list,
                    const std::shared_ptr<host::ITestElement>& performing, const std::string& text,
                    const std::string& caption = {}) {
        const auto known = std::find_if(list.begin(), list.end(), [&](const auto& n) {
            return n.element == performing && n.text == text;
        });
        if (known != list.end()) {
            known->latest = ++noted_;
            return &*known;
        }
        list.push_back({performing, text, caption.empty() ? text : caption});
        list.back().order = list.back().latest = ++noted_;
        return &list.back();
    }

    std::size_t noted_ = 0;

    std::shared_ptr<host::ITestElement> performing_;
    std::vector<std::pair<std::weak_ptr<forms::Form>, automation::ScopedConnection>> watched_;
};

// The plug-in's words when its scan found no detector.
std::string noDetectorText() {
    return host::languageService().GetText("Halvex", "22453::No Detector Found");
}

// Whether a box's first line says that the plug-in's scan found no detector.
bool saysNoDetector(const std::string& firstLine) {
    return firstLine == noDetectorText();
}

constexpr const char* kScanWindow = "FScanForDetectors";
constexpr const char* kConnectWindow = "FConnect";
constexpr const char* kDetectorLostCause = "the detector was lost during the run";

constexpr const char* kNoDetectorCause = "no detector answered";
constexpr const char* kShutDownCause =
    "the detector was shut down by the power management after it was left idle";

// Whether a box's first line says that the power management shut the detector down after it was
// left idle: a scan that finds no detector after it is that shut-down's doing.
bool saysShutDown(const std::string& firstLine) {
    return firstLine == host::languageService().GetText(
                            "Halvex", "22430::Detector is shutdown. Please restart the detector.");
}

// Whether a notice's caption says that the plug-in lost the link to its detector.
bool saysConnectionLost(const std::string& caption) {
    return caption == host::languageService().GetText("Halvex", "22444::Connection Lost");
}

// How the run knew that the detector it measured with was lost: a search for detectors once
// tests measured, the plug-in having said nothing; or the plug-in's "Connection Lost" after a
// detector last answered, beside a search that then found none.
struct DetectorLoss {
    std::shared_ptr<host::ITestElement> searchedIn;  // the element the search began in
    std::optional<RunNotice> said;                   // the plug-in's notice of the loss
    explicit operator bool() const { return searchedIn || said; }
};

// The plug-in's notice that the detector's link was lost, seen after a detector last answered;
// none when there is none.
std::optional<RunNotice> lostSinceLastAnswer(const NoticeWatch& watch) {
    const auto lost =
        std::find_if(watch.notices.rbegin(), watch.notices.rend(), [&](const auto& n) {
            return saysConnectionLost(n.caption) && n.latest > watch.lastAnswer;
        });
    return lost == watch.notices.rend() ? std::nullopt : std::optional(*lost);
}

// " in test 100 (Reproducibility)"; empty outside any element.
std::string inTest(const std::shared_ptr<host::ITestElement>& element) {
    return element ? " in test " + std::to_string(element->TestID()) + " (" +
                         elementTitle(*element) + ")"
                   : std::string();
}

// How the run knew its detector was lost, as the standard error tells it.
std::string howLost(const DetectorLoss& loss) {
    if (loss.said) {
        return "the plug-in said \"" + loss.said->caption + "\"" + inTest(loss.said->element) +
               " and found no detector when it searched again (\"" + noDetectorText() + "\")";
    }
    return "the plug-in searched for detectors again" + inTest(loss.searchedIn) +
           ", after tests had measured with one (turned off, out of reach, or its simulator "
           "ended)";
}

// The boxes in which the plug-in said that its scan found no detector ("No Detector Found").
std::vector<const RunNotice*> noDetectorBoxes(const NoticeWatch& watch) {
    std::vector<const RunNotice*> found;
    for (const auto& box : watch.boxes) {
        if (saysNoDetector(box.text)) {
            found.push_back(&box);
        }
    }
    return found;
}

// What to do when no detector answers: the simulator stands beside this program. The detector
// library reaches detectors only in the process that holds its lock ("OVANTNRDLL", taken as it
// loads): while another program holds it, this run cannot reach one, however many are on.
std::string howToFindADetector() {
    if (const std::string holder =
            platform::SingleInstanceLock::holderElsewhere("OVANTNRDLL", devices::usbDeviceFolder());
        !holder.empty()) {
        return "another program, " + holder +
               ", holds the detectors (the detector library's lock), so this run could reach "
               "none; wait for that program to end, or end it, then run again";
    }
    std::error_code error;
    const auto simulator = platform::programFile(error).parent_path() / "halvex-sim";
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

// How ovant itself stopped a run: past its time-out, on a signal that asks it to end, or when
// its display went. Each stops the run as the operator's Stop does and keeps what was
// measured; only the operator's Abort is "aborted".
struct Halt {
    std::string word;   // what a test and group it stopped say: "stopped by the time-out"
    std::string cause;  // what stopped a test: "the run's time-out"
    std::string what;   // what happened to the run: "took longer than 600 s"
};

Halt timeOutHalt(std::uint32_t seconds) {
    return {"stopped by the time-out", "the run's time-out",
            "took longer than " + std::to_string(seconds) + " s"};
}

Halt signalHalt(int signal) {
    const std::string name = platform::signalName(signal);
    return {"stopped by " + name, name, "was told to end (" + name + ")"};
}

Halt displayHalt() {
    return {"stopped by the loss of the display", "the loss of the display",
            "lost its display (the connection to the window system broke)"};
}

// Memory or open files that ran out stop the run: what the process does next cannot be relied
// on, and a scan would find no detector, or wait for one, for want of them.
Halt shortageHalt(platform::Refused what) {
    const std::string of = what == platform::Refused::openFiles ? "open files" : "memory";
    return {"stopped by the shortage of " + of, "the shortage of " + of, "ran out of " + of};
}

// An environment problem as the run's last line gives it among the causes of exit code 1.
std::string endCause(platform::Refused what) {
    switch (what) {
        case platform::Refused::runtimeFolder:
            return "a folder the system keeps could not be used";
        case platform::Refused::runtimeFile:
            return "a file the system keeps could not be used";
        case platform::Refused::openFiles:
            return "open files ran out";
        case platform::Refused::heldElsewhere:
            return "another program held the detectors";
        case platform::Refused::device:
            return "a USB device could not be reached";
        case platform::Refused::memory:
            break;
    }
    return "memory ran out";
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

// ovant stops a run (its time-out, a signal, the display lost) as the operator stops it: on
// every test-guide toolbar showing, Stop (the test keeps what it measured, as when its detector
// is lost); then every window still open is closed as by its close box (hidden when it
// refuses), which ends a test whose window closes. The context then aborts the sequence. The
// first halt is the one told.
void stopTheRun(WatchedRunContext& context, UnattendedOperator& op, Halt halt) {
    if (context.halt) {
        return;
    }
    context.halt = std::move(halt);
    context.haltedIn = context.current;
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

// A signal that came while the results were saved: the save is finished, the results are
// whole, and the run ends as a signalled run does (its last line says why).
bool tellSignalInSave(EndSignals& signals, const std::string& savedTo, std::ostream& err) {
    const int signal = signals.take();
    if (signal != 0) {
        err << "ovant: " << platform::signalName(signal) << " came while the results were saved; "
            << (savedTo.empty()
                    ? "the results could not be saved anywhere"
                    : "the save was finished: the results in " + savedTo + " are complete")
            << "\n";
    }
    return signal != 0;
}

// The summary's last line. "run completed" only for the codes of a completed run (0, and 4:
// a test failed its limits); any other code says how the run ended, its causes joined.
std::string runEndLine(int code, const std::vector<std::string>& causes,
                       const std::string& savedTo) {
    std::string how = "run completed";
    if (code != kExitOK && code != kExitTestsFailed) {
        how = "run ended: ";
        for (std::size_t i = 0; i < causes.size(); ++i) {
            how += (i == 0 ? "" : ", ") + causes[i];
        }
    }
    return how + (savedTo.empty() ? "; the results are lost" : "; results saved to " + savedTo) +
           "\n";
}

int performRun(const Options& options, EndSignals& endSignals, std::string& savedTo,
               std::ostream& out, std::ostream& err) {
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
    // Refused before any work; what stands there now is what the save may replace.
    const platform::OutputCheck seen = [&] {
        try {
            return seenAtStart(requireSavable(
                resultsPath, "the results",
                replaceResults ? platform::OutputUse::replace : platform::OutputUse::create));
        } catch (const CommandError&) {
            // A default name made from the template's: a template that cannot be read (no
            // such file, a name too long) is the problem to tell.
            if (!options.results) {
                try {
                    host::readWholeFile(options.operand);
                } catch (const automation::Error& error) {
                    throw CommandError("cannot read " + automation::clipped(options.operand) +
                                       ": " + describeNamedFile(error));
                }
            }
            throw;
        }
    }();
    const auto renderer = makeRenderer(options);  // outlives the plug-ins and their forms
    const auto op = makeOperator(options, err, renderer);
    host::PlugInHost plugIns;
    const std::size_t plugInsPassedOver = loadPlugIns(plugIns, options, true, &err);
    const auto held = loadDocument(options.operand, host::kTemplateRoot, err);
    host::Sequence& sequence = held->sequence;
    // A template without a test that reads runs nothing: no results, whose report would have
    // nothing to print, are saved.
    if (countTests(sequence.elements) == 0) {
        throw CommandError(automation::clipped(options.operand) +
                           (!sequence.elements.empty() ? " holds no test in its groups"
                            : held->passedOver         ? " holds no test element that reads (above)"
                                                       : " holds no test element") +
                           ": there is nothing to run, and no results are saved");
    }
    ExposureProgress progress(out, err, elementTitle, resultText);
    NoticeWatch notices;
    const auto context = std::make_shared<WatchedRunContext>(progress, notices, *op);
    context->SelectedStandards(sequence.selectedStandards);
    try {
        host::selectStandards(sequence.elements, sequence.selectedStandards);
    } catch (const automation::Error& error) {
        throw CommandError("cannot select the run's standards: " + describe(error));
    }

    sequence.run.templateFile = options.operand;
    sequence.run.started = now();
    // The operator keeps its watchers: they reach it by reference, never by a share of it.
    UnattendedOperator& scripted = *op;
    op->watchMessageBoxes([&notices, context, &scripted](const forms::MessageBoxRequest& request) {
        const auto& after = scripted.lastEndedByTheScript();
        // A question the script's action asked (Abort's "Do you want to abort the test run?")
        // is the script's doing; a notice the action led to (Start that found no detector) is
        // the run's.
        const bool asked = request.buttonSet() != forms::okOnly;
        notices.box(context->current, request.prompt, asked, after,
                    asked ? scripted.actionUnderWay() : std::nullopt);
        // A scan that found no detector by itself leaves the script's plan behind.
        if (!after && saysNoDetector(firstLine(request.prompt))) {
            scripted.runLeftTheScript();
        }
    });
    op->watchProblems([&notices, context](const OperatorProblem& what) {
        notices.stalled(context->current, what);
    });
    // A search for detectors once tests measured, the plug-in having said nothing: the
    // detector it had connected was lost (turned off, out of reach, its simulator ended),
    // which the script could not foresee.
    DetectorLoss detectorLost;
    op->watchModalWindows([&](forms::Form& form) {
        notices.watchCloseBoxes(context->current);
        if (form.Name() == kConnectWindow) {
            notices.answered();
        }
        if (!detectorLost && context->current && form.Name() == kScanWindow &&
            notices.boxes.empty() && measuredIn(sequence.elements)) {
            detectorLost.searchedIn = context->current;
            scripted.runLeftTheScript();
        }
    });
    bool failed = false;
    host::RunOutcome outcome = host::RunOutcome::aborted;
    {
        const forms::ScopedOperator installed(op);
        auto& application = forms::Application::instance();
        const std::uint32_t seconds = options.timeoutSeconds;
        const auto timer = application.setTimeout(seconds * 1000, [context, op, seconds] {
            stopTheRun(*context, *op, timeOutHalt(seconds));
        });
        // A fifth of the plug-in's poll tick: each stored exposure is told well within one, and
        // a signal or a lost display stops the run as soon.
        const auto look = application.setTimer(
            kProgressLookMs, [&progress, &notices, context, op, &renderer, &endSignals] {
                progress.pacedLook();
                notices.look(context->current);
                if (const int signal = endSignals.take(); signal != 0) {
                    stopTheRun(*context, *op, signalHalt(signal));
                } else if (renderer && renderer->displayLost()) {
                    stopTheRun(*context, *op, displayHalt());
                } else if (const auto shortage = platform::shortage()) {
                    stopTheRun(*context, *op, shortageHalt(*shortage));
                }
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
    if (context->halt) {
        err << "ovant: the run " << context->halt->what;
        if (context->current) {
            err << " and was stopped in test " << context->current->TestID() << " ("
                << elementTitle(*context->current) << ")";
        }
        err << "\n";
        failed = true;
    }
    const bool endedEarly = failed || outcome == host::RunOutcome::aborted;
    if (endedEarly && context->current) {
        // One word for one end: "aborted" is the operator's Abort alone.
        sequence.run.stoppedIn = context->current->ID();
        sequence.run.stopReason = context->halt ? context->halt->word
                                  : failed      ? "stopped by an error"
                                                : "aborted";
    }
    // The tests the operator skipped keep no result: the record says so.
    const std::function<void(const std::vector<std::shared_ptr<host::ITestElement>>&)> skipped =
        [&](const auto& elements) {
            for (const auto& element : elements) {
                if (const auto container =
                        std::dynamic_pointer_cast<host::ITestContainer>(element)) {
                    skipped(container->NewEnum());
                } else if (element && context->skipped.contains(element.get())) {
                    sequence.run.skipped.insert(element->ID());
                }
            }
        };
    skipped(sequence.elements);
    const RunEnd end{notices, context->failedBeforeMarked, sequence.run, context->haltedIn,
                     context->halt};
    Summary summary;
    summarize(sequence.elements, "  ", end, summary);
    sequence.run.endedEarly = summary.endedEarly;
    sequence.run.notEvaluated = summary.notEvaluatedWhy;
    // A run in which no test was judged, or marked by the operator, did nothing (no detector,
    // every window closed): it did not complete. One whose limits judged rows of a test left
    // not evaluated did judge.
    const bool didNothing =
        !endedEarly && summary.judged == 0 && summary.marked == 0 && summary.judgedInPart == 0;
    sequence.run.finished = now();
    sequence.run.outcome = failed || didNothing ? host::RunOutcome::failed : outcome;
    sequence.equipment = distinctEquipment(*context->TestEquipment());
    // The last shut-down the plug-in told of; a notice after it (its detector's link lost)
    // shows the detector answered again: the shut-down is then told as what happened, before
    // how the run ended, and its advice is left out.
    const auto lastShutDown =
        std::find_if(notices.boxes.rbegin(), notices.boxes.rend(),
                     [](const RunNotice& box) { return saysShutDown(box.text); });
    const auto shutDown =
        lastShutDown == notices.boxes.rend() ? notices.boxes.end() : std::prev(lastShutDown.base());
    const bool answeredAgain =
        shutDown != notices.boxes.end() &&
        std::any_of(notices.notices.begin(), notices.notices.end(),
                    [&](const RunNotice& notice) { return notice.order > shutDown->order; });
    const bool shutDownHolds = shutDown != notices.boxes.end() && !answeredAgain;
    // "No Detector Found" right after the script ended the window it showed in (closed it for
    // want of a line, or acted on it where it should have waited) is the script's doing; a
    // detector the environment kept the run from is no detector to turn on: its cause is told
    // instead.
    // A detector the power management shut down answered before: "No Detector Found" after
    // that is the shut-down's doing, not a detector missing from the run. One that answered
    // after the box (Start again, the detector turned on) ends the want of one.
    const auto noDetectorShown = noDetectorBoxes(notices);
    const auto firstShutDown =
        std::find_if(notices.boxes.begin(), notices.boxes.end(),
                     [](const RunNotice& box) { return saysShutDown(box.text); });
    const auto beforeShutDown = [&](const RunNotice* box) {
        return firstShutDown == notices.boxes.end() || box < &*firstShutDown;
    };
    const bool noDetectorShownSinceAnswer =
        std::any_of(noDetectorShown.begin(), noDetectorShown.end(), [&](const RunNotice* box) {
            return !box->after && beforeShutDown(box) && box->latest > notices.lastAnswer;
        });
    // The plug-in said it lost the detector that answered: a search that then found none
    // (Start again) is that loss's doing, not a detector missing from the run.
    if (!detectorLost && noDetectorShownSinceAnswer) {
        detectorLost.said = lostSinceLastAnswer(notices);
    }
    const bool noDetectorMet = !detectorLost && noDetectorShownSinceAnswer;
    // The causes of exit code 1 known now are kept with the results: their report ends as the
    // run does. Those of the save itself are added as it saves.
    sequence.run.causes.clear();
    // A run without its detector did not complete, whatever its windows left.
    if (noDetectorMet) {
        sequence.run.causes.emplace_back(kNoDetectorCause);
    }
    if (shutDownHolds) {
        sequence.run.causes.emplace_back(kShutDownCause);
    }
    if (detectorLost) {
        sequence.run.causes.emplace_back(kDetectorLostCause);
    }
    if (op->wentWrong()) {
        sequence.run.causes.emplace_back(kScriptWentWrongCause);
    }
    if (!held->leftOut.empty()) {
        sequence.run.causes.emplace_back(kLeftOutCause);
    }
    if (plugInsPassedOver > 0 || held->passedOver) {
        sequence.run.causes.emplace_back(kPassedOverCause);
    }
    std::vector<std::string> notSaved;
    bool keptElsewhere = false;
    const std::string displacedCause =
        seen.file ? "the results file was changed or replaced during the run"
                  : "the results file appeared during the run";
    // The causes the save itself gives are kept in what it saves, so that the report of
    // results kept elsewhere ends as their run did: known before it saves them.
    if (options.results && changedSinceSeen(resultsPath, seen)) {
        sequence.run.causes.emplace_back(displacedCause);
    }
    // A run that measured nothing (no detector, open files that ran out) replaces only results
    // that hold no measurements: a file that holds some, or that does not read as results, is
    // kept, and its own go beside it.
    const EarlierResults earlier =
        seen.file && !changedSinceSeen(resultsPath, seen) && !measuredIn(sequence.elements)
            ? earlierResults(resultsPath)
            : EarlierResults{};
    const bool keptEarlier = earlier.measured || !earlier.unread.empty();
    try {
        if (keptEarlier) {
            savedTo = saveResultsNew(namesBeside(options, resultsPath), sequence, notSaved, &seen);
        } else {
            platform::AtomicSaveOptions save;
            save.seen = seen;
            save.chosenName = !options.results;
            save.beside = namesBeside(options, resultsPath);
            savedTo = saveResults(resultsPath, save, sequence, notSaved, &err);
        }
    } catch (const CommandError& error) {
        // Whatever became of the file, the summary below tells every test's verdict.
        sequence.run.causes.emplace_back("the results could not be saved where asked");
        savedTo = keepResultsElsewhere(options, resultsPath, seen, sequence, notSaved);
        err << "ovant: " << error.what()
            << (savedTo.empty() ? ", nor beside it, in the working folder or in the runtime "
                                  "folder: the run's results are lost"
                                : "; the results are kept in " + savedTo)
            << "\n";
        keptElsewhere = true;
    }
    const bool unsaved = tellNotSaved(notSaved, err);
    const bool signalledInSave = tellSignalInSave(endSignals, savedTo, err);
    if (keptEarlier && !keptElsewhere) {
        err << "ovant: " << resultsPath
            << (earlier.measured ? " holds the measurements of an earlier run"
                                 : " does not read as results (" + earlier.unread + ")")
            << ", and this run measured nothing: it was kept, and this run's results are saved "
               "to "
            << savedTo << "\n";
    }
    const bool displaced =
        options.results && savedTo != resultsPath && !keptElsewhere && !keptEarlier;
    if (displaced) {
        err << "ovant: " << resultsPath << " " << whyNotReplaced(seen, "during the run")
            << " and was not replaced; the results are saved to " << savedTo << "\n";
    }
    // A lock another process held during the run (a plug-in's value in the registry) was done
    // without.
    const auto locksNotTaken = platform::takeLocksNotTaken();
    for (const auto& text : locksNotTaken) {
        err << "ovant: " << text << "\n";
    }
    // What the environment refused the run (a runtime folder or file, memory, open files),
    // where it happened: the layers between went on without it.
    auto environment = platform::takeEnvironmentProblems();
    // A device no program serves once the detector was lost is that loss's doing (its simulator
    // ended without unplugging it): the loss is the cause, the library told the device.
    if (detectorLost) {
        std::erase_if(environment, [](const auto& problem) {
            return problem.what == platform::Refused::device;
        });
    }
    for (const auto& problem : environment) {
        if (!problem.told) {  // a library told it as it happened
            err << "ovant: " << problem.text << "\n";
        }
    }
    if (answeredAgain) {
        err << "ovant: " << kShutDownCause << " (the plug-in said \"" << shutDown->text
            << "\"), and answered again later in the run\n";
    }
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
    if (didNothing && summary.unjudged > 0) {
        // Exposures were taken: what was measured is saved, only the judgement is missing.
        err << "ovant: "
            << counted(static_cast<std::size_t>(summary.unjudgedExposures), "exposure", "exposures")
            << " measured, no test judged:";
        for (const auto& line : summary.notEvaluated) {
            err << (&line == &summary.notEvaluated.front() ? " " : "; ") << line;
        }
        err << "\n";
    } else if (didNothing) {
        err << "ovant: the run did nothing: no test was judged or marked by the operator";
        const char* lead = "; the plug-in showed \"";
        for (const auto& text : summary.shown) {
            err << std::exchange(lead, ", \"") << text << "\"";
        }
        err << "\n";
    }
    const bool noDetector = environment.empty() && noDetectorMet;
    const auto scriptsDoing =
        std::find_if(noDetectorShown.begin(), noDetectorShown.end(),
                     [](const RunNotice* box) { return box->after.has_value(); });
    if (shutDownHolds) {
        err << "ovant: " << kShutDownCause << " (the plug-in said \"" << shutDown->text
            << "\"): turn the detector on, then run again; the plug-in's preferences set how "
               "long it may stay idle (Shut Down Time)\n";
    }
    if (detectorLost) {
        err << "ovant: " << kDetectorLostCause << ": " << howLost(detectorLost) << "; "
            << howToFindADetector() << "\n";
    }
    if (noDetector) {
        err << "ovant: no detector answered: " << howToFindADetector() << "\n";
    } else if (scriptsDoing != noDetectorShown.end()) {
        err << "ovant: the plug-in said \"" << (*scriptsDoing)->text << "\" "
            << afterTheScript(**scriptsDoing)
            << ": its search for detectors was cut short, whether or not one is there\n";
    }
    const bool problems = reportProblems(*op, err,
                                         !environment.empty() ? endCause(environment.front().what)
                                         : detectorLost       ? kDetectorLostCause
                                         : noDetector         ? kNoDetectorCause
                                         : shutDownHolds      ? kShutDownCause
                                                              : "");
    const bool leftOut =
        reportLeftOut(*held, options.operand, "the run went on without what was left out", err);
    const bool passedOver = tellPassedOver(plugInsPassedOver, *held, options.operand,
                                           "the run went on without it", err);
    // Every cause of exit code 1, in the words the last line gives them.
    std::vector<std::string> ended;
    const auto because = [&ended](bool cause, const std::string& what) {
        if (cause) {
            ended.push_back(what);
        }
    };
    because(failed, context->halt ? context->halt->word : "stopped by an error");
    because(unsaved, kNotSavedCause);
    because(keptElsewhere, savedTo.empty() ? "the results could not be saved"
                                           : "the results could not be saved where asked");
    because(signalledInSave, "a signal to end came while the results were saved");
    because(displaced, displacedCause);
    because(!locksNotTaken.empty(), "a lock another process held was not taken");
    for (const auto& problem : environment) {
        const std::string cause = endCause(problem.what);
        // A shortage that stopped the run is told by its stop.
        const bool stopped =
            context->halt && context->halt->word == shortageHalt(problem.what).word;
        because(!stopped && std::find(ended.begin(), ended.end(), cause) == ended.end(), cause);
    }
    because(!summary.notes.empty(), kEndedEarlyCause);
    because(didNothing, summary.unjudged > 0 ? kNoTestJudgedCause : kNothingDoneCause);
    because(!didNothing && summary.unjudged > 0, unjudgedCause(summary.unjudged));
    because(!summary.groupsNotEvaluated.empty(), kGroupNotEvaluatedCause);
    const std::string idleLimits = idleLimitsCause(sequence.elements);
    because(!idleLimits.empty(), idleLimits);
    because(static_cast<bool>(detectorLost), kDetectorLostCause);
    because(noDetector, kNoDetectorCause);
    because(shutDownHolds, kShutDownCause);
    because(problems, kScriptWentWrongCause);
    because(leftOut, kLeftOutCause);
    because(passedOver, kPassedOverCause);
    because(picturesNotSaved(renderer.get()), "pictures of the windows could not be saved");
    const int code = exitCodeOf(!ended.empty(), outcome == host::RunOutcome::aborted,
                                anyFailed(sequence.elements));
    if (!failed && outcome == host::RunOutcome::aborted) {
        ended.insert(ended.begin(), "aborted by the operator");
    }
    out << runEndLine(code, ended, savedTo);
    return code;
}

}  // namespace

int run(const Options& options, std::ostream& out, std::ostream& err) {
    // Until the run's last object is gone (its plug-ins let go of their detectors), a signal
    // to end is noted, never the end of the program: what it did and saved is told.
    EndSignals endSignals(EndSignals::Held::always);
    std::string savedTo;
    const int code = performRun(options, endSignals, savedTo, out, err);
    out.flush();
    // One that comes once the last line is out stops nothing: the run ended as that line says,
    // and so does its exit code.
    if (const int signal = endSignals.take(); signal != 0) {
        err << "ovant: " << platform::signalName(signal) << " came after the run "
            << (code == kExitOK || code == kExitTestsFailed ? "completed"
                : code == kExitAborted                      ? "was aborted"
                                                            : "ended")
            << (savedTo.empty()
                    ? std::string(" and its results could not be saved: it stopped nothing and")
                    : " and its results were saved to " + savedTo +
                          ": it stopped nothing; the results are complete and")
            << " the exit code is the run's\n";
    }
    return code;
}

}  // namespace ovant
