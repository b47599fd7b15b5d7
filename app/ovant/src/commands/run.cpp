#include "Commands.h"

#include <cstddef>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <host/PlugInHost.h>
#include <platform/environment_problem.h>
#include <platform/error.h>
#include <platform/lock_wait.h>

#include "CommandSupport.h"
#include "EndSignals.h"
#include "RunVerdict.h"
#include "run/RunJudge.h"
#include "run/RunNotices.h"
#include "run/RunPerform.h"
#include "run/RunSave.h"

namespace ovant {

namespace run_steps {

namespace {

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

// The template, read whole. One without a test that reads runs nothing: no results, whose
// report would have nothing to print, are saved.
std::unique_ptr<HeldSequence> readTheTemplate(const RunRequest& request, std::ostream& err) {
    auto held = loadDocument(request.templatePath, host::kTemplateRoot, err);
    const host::Sequence& sequence = held->sequence;
    if (countTests(sequence.elements) == 0) {
        throw CommandError(automation::clipped(request.templatePath) +
                           (!sequence.elements.empty() ? " holds no test in its groups"
                            : !held->passedOver.empty()
                                ? " holds no test element that reads (above)"
                                : " holds no test element") +
                           ": there is nothing to run, and no results are saved");
    }
    return held;
}

// What a run holds until it ends, let go of in reverse: the renderer outlives the plug-ins and
// their forms, the plug-ins the template's elements. Made in the run's order: the operator
// started, the plug-ins loaded, the template read.
struct RunHolds {
    RunHolds(const RunRequest& request, std::ostream& err)
        : renderer(makeRenderer(request.commandLine)),
          op(makeOperator(request.commandLine, err, renderer)),
          plugInsPassedOver(loadPlugIns(plugIns, request.commandLine, true, &err)),
          held(readTheTemplate(request, err)) {}

    std::shared_ptr<forms::Renderer> renderer;
    std::shared_ptr<UnattendedOperator> op;
    host::PlugInHost plugIns;
    std::size_t plugInsPassedOver = 0;  // errors the plug-ins went past as they came up
    std::unique_ptr<HeldSequence> held;
};

// The causes of exit code 1 known before the save are kept with the results: their report
// ends as the run does. Those of the save itself are added as it saves.
void keepTheCauses(host::RunRecord& run, const DetectorNews& detector,
                   const DetectorLoss& detectorLost, const RunHolds& holds) {
    run.causes.clear();
    // A run without its detector did not complete, whatever its windows left.
    if (detector.noDetectorMet) {
        run.causes.emplace_back(kNoDetectorCause);
    }
    if (detector.shutDownHolds) {
        run.causes.emplace_back(kShutDownCause);
    }
    if (detectorLost) {
        run.causes.emplace_back(kDetectorLostCause);
    }
    if (holds.op->wentWrong()) {
        run.causes.emplace_back(kScriptWentWrongCause);
    }
    if (!holds.held->leftOut.empty()) {
        run.causes.emplace_back(kLeftOutCause);
    }
    if (holds.plugInsPassedOver > 0 || !holds.held->passedOver.empty()) {
        run.causes.emplace_back(kPassedOverCause);
    }
}

// What the run went without, each told: locks another process held, what the environment
// refused.
struct WentWithout {
    std::vector<std::string> locksNotTaken;
    std::vector<platform::EnvironmentProblem> environment;
};

WentWithout tellWhatTheRunWentWithout(const DetectorLoss& detectorLost,
                                      const DetectorNews& detector, std::ostream& err) {
    WentWithout without;
    // A lock another process held during the run (a plug-in's value in the registry) was done
    // without.
    without.locksNotTaken = platform::takeLocksNotTaken();
    for (const auto& text : without.locksNotTaken) {
        err << "ovant: " << text << "\n";
    }
    // What the environment refused the run (a runtime folder or file, memory, open files),
    // where it happened: the layers between went on without it.
    without.environment = platform::takeEnvironmentProblems();
    // A device no program serves once the detector was lost is that loss's doing (its simulator
    // ended without unplugging it): the loss is the cause, the library told the device.
    if (detectorLost) {
        std::erase_if(without.environment, [](const auto& problem) {
            return problem.what == platform::Refused::device;
        });
    }
    for (const auto& problem : without.environment) {
        if (!problem.told) {  // a library told it as it happened
            err << "ovant: " << problem.text << "\n";
        }
    }
    if (detector.answeredAgain) {
        err << "ovant: " << kShutDownCause << " (the plug-in said \"" << detector.shutDown->text
            << "\"), and answered again later in the run\n";
    }
    return without;
}

// What the command itself tells last: the operator's script, the elements left out of the
// template and the values passed over, each true when told.
struct CommandProblems {
    bool script = false;
    bool leftOut = false;
    bool passedOver = false;
};

CommandProblems tellTheCommandsProblems(const RunRequest& request, const RunHolds& holds,
                                        const std::string& windowsClosedBecause,
                                        std::ostream& err) {
    CommandProblems told;
    told.script = reportProblems(*holds.op, err, windowsClosedBecause);
    told.leftOut = reportLeftOut(*holds.held, request.templatePath,
                                 "the run went on without what was left out", err);
    told.passedOver = tellPassedOver(holds.plugInsPassedOver, *holds.held, request.templatePath,
                                     "the run went on without it", err);
    return told;
}

// What the run found, step by step, that its exit code and last line are made of.
struct RunFindings {
    const Performed& performed;
    const std::optional<Halt>& halt;
    const Judged& judged;
    const DetectorNews& detector;
    bool detectorLost = false;
    bool noDetector = false;
    const Saved& saved;
    const WentWithout& without;
    const CommandProblems& told;
    bool picturesNotSaved = false;
};

// Every cause of exit code 1, in the words the last line gives them.
std::vector<std::string> causesOfExitCodeOne(const RunFindings& found) {
    std::vector<std::string> ended;
    const auto because = [&ended](bool cause, const std::string& what) {
        if (cause) {
            ended.push_back(what);
        }
    };
    const Summary& summary = found.judged.summary;
    const bool didNothing = found.judged.didNothing;
    because(found.performed.failed, found.halt ? found.halt->word : "stopped by an error");
    because(found.saved.unsaved, kNotSavedCause);
    because(found.saved.keptElsewhere, found.saved.to.empty()
                                           ? "the results could not be saved"
                                           : "the results could not be saved where asked");
    because(found.saved.signalled, "a signal to end came while the results were saved");
    because(found.saved.displaced, found.saved.displacedCause);
    because(!found.without.locksNotTaken.empty(), "a lock another process held was not taken");
    for (const auto& problem : found.without.environment) {
        const std::string cause = endCause(problem.what);
        // A shortage that stopped the run is told by its stop.
        const bool stopped = found.halt && found.halt->word == shortageHalt(problem.what).word;
        because(!stopped && std::find(ended.begin(), ended.end(), cause) == ended.end(), cause);
    }
    because(!summary.notes.empty(), kEndedEarlyCause);
    because(didNothing, summary.unjudged > 0 ? kNoTestJudgedCause : kNothingDoneCause);
    because(!didNothing && summary.unjudged > 0, unjudgedCause(summary.unjudged));
    because(!summary.groupsNotEvaluated.empty(), kGroupNotEvaluatedCause);
    because(!found.judged.idleLimits.empty(), found.judged.idleLimits);
    because(found.detectorLost, kDetectorLostCause);
    because(found.noDetector, kNoDetectorCause);
    because(found.detector.shutDownHolds, kShutDownCause);
    because(found.told.script, kScriptWentWrongCause);
    because(found.told.leftOut, kLeftOutCause);
    because(found.told.passedOver, kPassedOverCause);
    because(found.picturesNotSaved, "pictures of the windows could not be saved");
    return ended;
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

// The run's exit code from what it found, told in the summary's last line.
int endTheRun(const RunFindings& found, const host::Sequence& sequence, std::ostream& out) {
    std::vector<std::string> ended = causesOfExitCodeOne(found);
    const bool aborted = found.performed.outcome == host::RunOutcome::aborted;
    const int code = exitCodeOf(!ended.empty(), aborted, anyFailed(sequence.elements));
    if (!found.performed.failed && aborted) {
        ended.insert(ended.begin(), "aborted by the operator");
    }
    out << runEndLine(code, ended, found.saved.to);
    return code;
}

// How a run ended: its exit code, and where its results were saved (empty: lost).
struct RunEnding {
    int code = kExitOK;
    std::string savedTo;
};

// The run, step by step: the operator started, the plug-ins loaded and the template read; the
// exposures taken; the tests judged; the results saved; what happened told; the exit code.
RunEnding performRun(const RunRequest& request, EndSignals& endSignals, std::ostream& out,
                     std::ostream& err) {
    RunHolds holds(request, err);
    host::Sequence& sequence = holds.held->sequence;
    RunWatch watch(out, err, *holds.op);
    startTheRun(request, sequence, watch, *holds.op);
    const Performed performed =
        takeTheExposures(request, sequence, watch, holds.op, holds.renderer, endSignals, err);
    const Judged judged = judgeTheRun(sequence, watch, performed);
    const DetectorNews detector = whatBecameOfTheDetector(watch.notices, watch.detectorLost);
    keepTheCauses(sequence.run, detector, watch.detectorLost, holds);
    const Saved saved = saveTheResults(request, sequence, endSignals, err);
    const WentWithout without = tellWhatTheRunWentWithout(watch.detectorLost, detector, err);
    tellTheSummary(sequence, judged, out, err);
    const bool detectorLost = static_cast<bool>(watch.detectorLost);
    const bool noDetector = without.environment.empty() && detector.noDetectorMet;
    tellWhatBecameOfTheDetector(detector, watch.detectorLost, noDetector, err);
    const CommandProblems told = tellTheCommandsProblems(
        request, holds,
        !without.environment.empty() ? endCause(without.environment.front().what)
        : detectorLost               ? kDetectorLostCause
        : noDetector                 ? kNoDetectorCause
        : detector.shutDownHolds     ? kShutDownCause
                                     : "",
        err);
    const RunFindings found{.performed = performed,
                            .halt = watch.context->halt,
                            .judged = judged,
                            .detector = detector,
                            .detectorLost = detectorLost,
                            .noDetector = noDetector,
                            .saved = saved,
                            .without = without,
                            .told = told,
                            .picturesNotSaved = picturesNotSaved(holds.renderer.get())};
    return {endTheRun(found, sequence, out), saved.to};
}

}  // namespace

}  // namespace run_steps

int run(const Options& options, std::ostream& out, std::ostream& err) {
    // Until the run's last object is gone (its plug-ins let go of their detectors), a signal
    // to end is noted, never the end of the program: what it did and saved is told.
    EndSignals endSignals(EndSignals::Held::always);
    const auto [code, savedTo] =
        run_steps::performRun(run_steps::requestOf(options), endSignals, out, err);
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
