#include "RunNotices.h"

#include <filesystem>
#include <iterator>

#include <devices/runtime_folder.h>
#include <host/LanguageService.h>
#include <platform/own_folder.h>
#include <platform/single_instance.h>

#include "CommandSupport.h"

namespace ovant::run_steps {

namespace {

// The plug-in's words when its scan found no detector.
std::string noDetectorText() {
    return host::languageService().GetText("Halvex", "22453::No Detector Found");
}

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

}  // namespace

std::string afterTheScript(const RunNotice& box) {
    return "after the operator's script ended the window " + box.after->window +
           " before it closed by itself (" + box.after->how + ")";
}

std::string shownFor(const std::vector<RunNotice>& shown,
                     const std::shared_ptr<host::ITestElement>& element, bool scriptTold) {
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

bool saysNoDetector(const std::string& firstLine) {
    return firstLine == noDetectorText();
}

DetectorNews whatBecameOfTheDetector(const NoticeWatch& notices, DetectorLoss& detectorLost) {
    DetectorNews news;
    // The last shut-down the plug-in told of; a notice after it (its detector's link lost)
    // shows the detector answered again: the shut-down is then told as what happened, before
    // how the run ended, and its advice is left out.
    const auto lastShutDown =
        std::find_if(notices.boxes.rbegin(), notices.boxes.rend(),
                     [](const RunNotice& box) { return saysShutDown(box.text); });
    if (lastShutDown != notices.boxes.rend()) {
        news.shutDown = &*lastShutDown;
        news.answeredAgain = std::any_of(
            notices.notices.begin(), notices.notices.end(),
            [&](const RunNotice& notice) { return notice.order > news.shutDown->order; });
    }
    news.shutDownHolds = news.shutDown != nullptr && !news.answeredAgain;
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
    news.noDetectorMet = !detectorLost && noDetectorShownSinceAnswer;
    const auto scriptsDoing =
        std::find_if(noDetectorShown.begin(), noDetectorShown.end(),
                     [](const RunNotice* box) { return box->after.has_value(); });
    news.scriptsDoing = scriptsDoing == noDetectorShown.end() ? nullptr : *scriptsDoing;
    return news;
}

void tellWhatBecameOfTheDetector(const DetectorNews& news, const DetectorLoss& detectorLost,
                                 bool noDetector, std::ostream& err) {
    if (news.shutDownHolds) {
        err << "ovant: " << kShutDownCause << " (the plug-in said \"" << news.shutDown->text
            << "\"): turn the detector on, then run again; the plug-in's preferences set how "
               "long it may stay idle (Shut Down Time)\n";
    }
    if (detectorLost) {
        err << "ovant: " << kDetectorLostCause << ": " << howLost(detectorLost) << "; "
            << howToFindADetector() << "\n";
    }
    if (noDetector) {
        err << "ovant: no detector answered: " << howToFindADetector() << "\n";
    } else if (news.scriptsDoing != nullptr) {
        err << "ovant: the plug-in said \"" << news.scriptsDoing->text << "\" "
            << afterTheScript(*news.scriptsDoing)
            << ": its search for detectors was cut short, whether or not one is there\n";
    }
}

}  // namespace ovant::run_steps
