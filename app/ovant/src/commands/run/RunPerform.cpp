#include "RunPerform.h"

#include <chrono>
#include <ctime>
#include <functional>

#include <forms/Application.h>
#include <forms/Operator.h>
#include <host/ITestContainer.h>
#include <host/testguide/XTgToolbar.h>
#include <platform/error.h>
#include <platform/lock_wait.h>

#include "CommandSupport.h"
#include "RunJudge.h"

namespace ovant::run_steps {

namespace {

// How often a run's progress is looked at.
constexpr std::uint32_t kProgressLookMs = 100;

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

// The run's standards chosen for its elements and their limits.
void selectTheStandards(host::Sequence& sequence, WatchedRunContext& context) {
    context.SelectedStandards(sequence.selectedStandards);
    try {
        host::selectStandards(sequence.elements, sequence.selectedStandards);
    } catch (const automation::Error& error) {
        throw CommandError("cannot select the run's standards: " + describe(error));
    }
}

// The operator's message boxes, problems and modal windows are noted against the element
// performing: what the plug-in showed, where the script could not go on, a detector that
// answered or was lost.
void watchTheOperator(UnattendedOperator& scripted, RunWatch& watch, host::Sequence& sequence) {
    // The operator keeps its watchers: they reach it by reference, never by a share of it.
    NoticeWatch& notices = watch.notices;
    const std::shared_ptr<WatchedRunContext>& context = watch.context;
    scripted.watchMessageBoxes(
        [&notices, context, &scripted](const forms::MessageBoxRequest& request) {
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
    scripted.watchProblems([&notices, context](const OperatorProblem& what) {
        notices.stalled(context->current, what);
    });
    // A search for detectors once tests measured, the plug-in having said nothing: the
    // detector it had connected was lost (turned off, out of reach, its simulator ended),
    // which the script could not foresee.
    DetectorLoss& detectorLost = watch.detectorLost;
    scripted.watchModalWindows(
        [&notices, context, &detectorLost, &sequence, &scripted](forms::Form& form) {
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
}

// Performs the elements with the operator installed, under the time-out and the look; true
// when an error stopped the run (told).
bool performTheElements(const RunRequest& request, host::Sequence& sequence, RunWatch& watch,
                        const std::shared_ptr<UnattendedOperator>& op,
                        const std::shared_ptr<forms::Renderer>& renderer, EndSignals& endSignals,
                        host::RunOutcome& outcome, std::ostream& err) {
    ExposureProgress& progress = watch.progress;
    NoticeWatch& notices = watch.notices;
    const std::shared_ptr<WatchedRunContext>& context = watch.context;
    bool failed = false;
    const forms::ScopedOperator installed(op);
    auto& application = forms::Application::instance();
    const std::uint32_t seconds = request.timeoutSeconds;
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
    return failed;
}

// Where the run ended early, and how, and the tests the operator skipped, in the run's record.
void recordHowItEnded(const Performed& performed, const WatchedRunContext& context,
                      host::Sequence& sequence) {
    if (performed.endedEarly() && context.current) {
        // One word for one end: "aborted" is the operator's Abort alone.
        sequence.run.stoppedIn = context.current->ID();
        sequence.run.stopReason = context.halt       ? context.halt->word
                                  : performed.failed ? "stopped by an error"
                                                     : "aborted";
    }
    // The tests the operator skipped keep no result: the record says so.
    const std::function<void(const std::vector<std::shared_ptr<host::ITestElement>>&)> skipped =
        [&](const auto& elements) {
            for (const auto& element : elements) {
                if (const auto container =
                        std::dynamic_pointer_cast<host::ITestContainer>(element)) {
                    skipped(container->NewEnum());
                } else if (element && context.skipped.contains(element.get())) {
                    sequence.run.skipped.insert(element->ID());
                }
            }
        };
    skipped(sequence.elements);
}

}  // namespace

std::string now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

Halt shortageHalt(platform::Refused what) {
    const std::string of = what == platform::Refused::openFiles ? "open files" : "memory";
    return {"stopped by the shortage of " + of, "the shortage of " + of, "ran out of " + of};
}

RunWatch::RunWatch(std::ostream& out, std::ostream& err, UnattendedOperator& op)
    : progress(out, err, elementTitle, resultText),
      context(std::make_shared<WatchedRunContext>(progress, notices, op)) {}

void startTheRun(const RunRequest& request, host::Sequence& sequence, RunWatch& watch,
                 UnattendedOperator& op) {
    selectTheStandards(sequence, *watch.context);
    sequence.run.templateFile = request.templatePath;
    sequence.run.started = now();
    watchTheOperator(op, watch, sequence);
}

Performed takeTheExposures(const RunRequest& request, host::Sequence& sequence, RunWatch& watch,
                           const std::shared_ptr<UnattendedOperator>& op,
                           const std::shared_ptr<forms::Renderer>& renderer, EndSignals& endSignals,
                           std::ostream& err) {
    Performed performed;
    performed.failed = performTheElements(request, sequence, watch, op, renderer, endSignals,
                                          performed.outcome, err);
    const WatchedRunContext& context = *watch.context;
    if (context.halt) {
        err << "ovant: the run " << context.halt->what;
        if (context.current) {
            err << " and was stopped in test " << context.current->TestID() << " ("
                << elementTitle(*context.current) << ")";
        }
        err << "\n";
        performed.failed = true;
    }
    recordHowItEnded(performed, context, sequence);
    return performed;
}

}  // namespace ovant::run_steps
