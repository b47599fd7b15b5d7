// What the plug-in showed during a run (notices, message boxes, where the operator's script
// could not go on, windows closed) and what it tells of the run's detector.
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <automation/event.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <host/ITestElement.h>
#include <host/testguide/DisplayMessage.h>

#include "UnattendedOperator.h"

namespace ovant::run_steps {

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
std::string afterTheScript(const RunNotice& box);

// The texts shown while the element performed, joined by "; "; with how the script ended the
// window before a box, unless the script's fault is told already.
std::string shownFor(const std::vector<RunNotice>& shown,
                     const std::shared_ptr<host::ITestElement>& element, bool scriptTold = false);

// A message box's first line of text, as the summary names it.
std::string firstLine(const std::string& prompt);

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

// Whether a box's first line says that the plug-in's scan found no detector.
bool saysNoDetector(const std::string& firstLine);

inline constexpr const char* kScanWindow = "FScanForDetectors";
inline constexpr const char* kConnectWindow = "FConnect";
inline constexpr const char* kDetectorLostCause = "the detector was lost during the run";
inline constexpr const char* kNoDetectorCause = "no detector answered";
inline constexpr const char* kShutDownCause =
    "the detector was shut down by the power management after it was left idle";

// How the run knew that the detector it measured with was lost: a search for detectors once
// tests measured, the plug-in having said nothing; or the plug-in's "Connection Lost" after a
// detector last answered, beside a search that then found none.
struct DetectorLoss {
    std::shared_ptr<host::ITestElement> searchedIn;  // the element the search began in
    std::optional<RunNotice> said;                   // the plug-in's notice of the loss
    explicit operator bool() const { return searchedIn || said; }
};

// What became of the run's detector, as the plug-in's boxes and notices tell it.
struct DetectorNews {
    // The last shut-down the plug-in told of; none when it told of none.
    const RunNotice* shutDown = nullptr;
    // A notice after that shut-down (its detector's link lost) shows the detector answered
    // again: the shut-down is then told as what happened, and its advice is left out.
    bool answeredAgain = false;
    bool shutDownHolds = false;  // a shut-down the detector did not answer after
    // "No Detector Found" since a detector last answered, the plug-in having said nothing of
    // a loss: the run was without its detector.
    bool noDetectorMet = false;
    // "No Detector Found" right after the script ended the window it showed in: the script's
    // doing; none when there was none.
    const RunNotice* scriptsDoing = nullptr;
};

// Reads what became of the detector from what the plug-in showed; a loss it said ("Connection
// Lost" before a search that found none) is noted in detectorLost.
DetectorNews whatBecameOfTheDetector(const NoticeWatch& watch, DetectorLoss& detectorLost);

// Tells the shut-down that holds, the detector lost, and no detector answered (noDetector) or
// a search the script cut short, each with what to do.
void tellWhatBecameOfTheDetector(const DetectorNews& news, const DetectorLoss& detectorLost,
                                 bool noDetector, std::ostream& err);

}  // namespace ovant::run_steps
