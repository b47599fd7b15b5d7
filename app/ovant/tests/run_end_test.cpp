// How a run ends, through the built programs against `halvex-sim`: every way a run is ended
// (its time-out, a test's window closed, its detector lost, the operator's Abort, SIGTERM,
// SIGHUP, SIGINT, the display server gone under --gui) keeps what was measured and the
// detector it came from, says what happened in one word of its own in the summary, the
// results and the PDF's headings, and ends with its exit code. A group with a test left not
// evaluated does not pass; results stored before the run kept its ends print as they did.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <forms/Application.h>
#include <forms/Form.h>
#include <platform/atomic_file.h>
#include <platform/clock.h>

#include "Ovant.h"
#include "built_programs.h"
#include "command_outcome.h"
#include "own_display.h"
#include "simulator_process.h"
#include "test_support.h"

extern char** environ;

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using testing::ChildProcess;
using testing::Display;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::pdfText;
using testing::radiographyGroup;
using testing::Simulator;
using testing::statuses;
using testing::storedWaveforms;

// The operator's script of test 100: Start and Next, connecting the simulated detector.
constexpr const char* kStart =
    "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
    "window FScanForDetectors wait\n"
    "window FConnect check lvwDetector AIO0 ; click btnConnect\n";

// A command through the built programs and what it must show.
struct Case {
    const char* name;
    std::function<std::vector<std::string>()> prepare;  // the command's arguments
    std::function<void(const std::string&)> atLine;
    int exit;
    std::vector<std::string> words;
    std::vector<std::string> absent = {};
    std::string kept = "";    // the file that must hold the run's two exposures
    std::string folder = "";  // where the command starts; empty: the test's folder
};

// Waits for the command to end and checks what the case says it must show and keep.
void expectShown(const Case& c, ChildProcess& command) {
    EXPECT_EQ(command.finish(c.atLine), c.exit) << command.all;
    for (const auto& words : c.words) {
        EXPECT_THAT(command.all, HasSubstr(words)) << command.all;
    }
    for (const auto& words : c.absent) {
        EXPECT_THAT(command.all, Not(HasSubstr(words))) << command.all;
    }
    if (!c.kept.empty()) {
        EXPECT_EQ(storedWaveforms(readFile(c.kept)), 2u);
    }
}

class RunEnd : public testing::BuiltPrograms {
  protected:
    std::string exposures(int count) {
        std::string list;
        for (int i = 0; i < count; ++i) {
            list += "kvp=80 dose=1.2 time=100 mas=10\n";
        }
        writeFile(file("exposures.txt"), list);
        return file("exposures.txt");
    }
    std::vector<std::string> runArgs(const std::string& timeout) {
        return {binaries_ + "/bin/ovant",
                "run",
                file("t.xml"),
                "--operator",
                file("op.txt"),
                "--results",
                file("t.results.xml"),
                "--timeout",
                timeout};
    }
    // The results' report under the locale, as text with runs of blanks made one; the report
    // ends as the run that made them did (exit).
    std::string report(const std::string& results, const std::string& locale, int exit) {
        const std::string pdf = file("t-" + locale + ".pdf");
        if (const int ended =
                ovant("report '" + results + "' --pdf '" + pdf + "'", "LC_ALL=" + locale);
            ended != exit) {
            return "report ended with " + std::to_string(ended) + ": " + output();
        }
        return pdfText(pdf, file("t.txt"));
    }

    // How a run is ended: what ends it, what it prints and keeps.
    enum class How { timeOut, windowClosed, detectorLost, abort, signal, displayLost };
    struct End {
        const char* name;
        How how;
        int signal = 0;
        int exit = kExitFailed;
        std::string lines;     // of the summary
        std::string headings;  // of the PDF
        const char* outcome = "failed";
        std::string told = "";  // on the standard error
    };

    // The summary of a run that ovant stopped in test 100 after two of its four exposures.
    static std::string stopped(const std::string& by) {
        return "  1  Radiography  stopped by " + by +
               "  (test 100 ended early)\n"
               "    100  Reproducibility  not complete  (2 of 4 exposures, stopped by " +
               by +
               ")\n"
               "    300  Linearity  not run\n";
    }
    // The PDF's headings of the group and of test 100.
    static std::string headings(const std::string& group, const std::string& test) {
        return "1 Radiography: " + group + "\n 100 Reproducibility: " + test + "\n";
    }

    // Each end against the simulator: the exit code, the summary's group and test lines, the
    // headings of the PDF (which carry the count and why as the summary does), the run's
    // outcome; every one keeps the detector behind the stored exposures.
    void check(const std::vector<End>& ends) {
        ASSERT_EQ(ovant("setup"), 0) << output();
        for (const End& end : ends) {
            SCOPED_TRACE(end.name);
            const bool abort = end.how == How::abort;
            writeFile(file("t.xml"), radiographyGroup(abort ? 2 : 4));
            // Test 300 is skipped, or aborted, where the run goes on to it.
            writeFile(
                file("op.txt"),
                std::string(kStart) + (abort ? "window FHalvexTestGuide press xtbToolbar 101\n"
                                               "box yes \"abort\"\n"
                                             : "window FHalvexTestGuide press xtbToolbar 302\n"));
            // The simulator sends two exposures of the four: the run waits for a third until it is
            // ended at the second's line (or by its time-out), however late that line comes.
            std::optional<Simulator> simulator;
            simulator.emplace(binaries_, exposures(2), std::vector<std::string>{}, 600);
            ASSERT_TRUE(simulator->ready());
            const std::string secondLine = "exposure 2 of 4";
            std::string said;
            int exit = -1;
            if (end.how == How::windowClosed) {
                // The close box, in this process: a person's, or a script's while Start holds it.
                std::vector<std::string> args = runArgs("60");
                args.erase(args.begin());
                exit = testing::runClosingTheTestWindow(args, secondLine, said);
            } else if (end.how == How::displayLost) {
                std::optional<Display> display(std::in_place);
                ASSERT_EQ(display->failed(), "");
                if (!display->missing().empty()) {
                    GTEST_SKIP() << display->missing() << ": this end is not tried";
                }
                std::vector<std::string> args = runArgs("60");
                args.push_back("--gui");
                // No session bus: libdbus leaks what it allocates when Qt finds none to reach.
                ChildProcess run(args, {"DISPLAY=" + display->name(), "QT_QPA_PLATFORM=xcb",
                                        "DBUS_SESSION_BUS_ADDRESS=disabled:"});
                exit = run.finish([&](const std::string& line) {
                    if (line.find(secondLine) != std::string::npos) {
                        display.reset();
                    }
                });
                said = run.all;
            } else {
                ChildProcess run(runArgs(end.how == How::timeOut ? "8" : "60"));
                exit = run.finish([&](const std::string& line) {
                    if (line.find(secondLine) == std::string::npos) {
                        return;
                    }
                    if (end.how == How::signal) {
                        run.signal(end.signal);
                    } else if (end.how == How::detectorLost) {
                        simulator->kill();
                    }
                });
                said = run.all;
            }
            EXPECT_EQ(exit, end.exit) << said;
            EXPECT_THAT(said, HasSubstr(end.lines)) << said;
            EXPECT_THAT(said, HasSubstr(end.told)) << said;
            EXPECT_THAT(said, HasSubstr(testing::runEndLine(exit))) << said;
            EXPECT_THAT(said, Not(HasSubstr("X11 connection broke"))) << said;
            if (end.how == How::timeOut || end.how == How::signal || end.how == How::displayLost) {
                // The stop closed the window under the script and left test 300's entry
                // unused: no fault of the script.
                EXPECT_THAT(said, Not(HasSubstr("closed before the script's action"))) << said;
                EXPECT_THAT(said, Not(HasSubstr("was not used"))) << said;
            }
            const std::string results = file("t.results.xml");
            const std::string xml = readFile(results);
            EXPECT_THAT(xml, HasSubstr(std::string("Outcome=\"") + end.outcome + "\""));
            // The detector the stored exposures came from.
            EXPECT_THAT(xml, HasSubstr("<Equipment Number=\"1\" Category=\"Halvex\" "
                                       "Model=\"HalvexWD\" SerialNumber=\"100001\""))
                << xml;
            // The first end's report under a "." and a "," locale, the others' under one.
            for (const char* locale : {"C", "de_DE.UTF-8"}) {
                if (&end != &ends.front() && locale != std::string("C")) {
                    break;
                }
                SCOPED_TRACE(locale);
                const std::string text = report(results, locale, exit);
                EXPECT_THAT(text, HasSubstr(end.headings)) << text;
                EXPECT_THAT(text, HasSubstr("Halvex HalvexWD 100001")) << text;
            }
        }
    }
};

// ovant stops the run itself: past its time-out, on a signal that asks it to end, when its
// display server ends under --gui.
TEST_F(RunEnd, AStoppedRunKeepsWhatWasMeasuredAndSaysWhatStoppedIt) {
    check({
        {"time-out with 2 of 4", How::timeOut, 0, kExitFailed, stopped("the time-out"),
         headings("stopped by the time-out (test 100 ended early)",
                  "not complete (2 of 4 exposures, stopped by the time-out)"),
         "failed", "ovant: the run took longer than "},
        {"SIGTERM", How::signal, SIGTERM, kExitFailed, stopped("SIGTERM"),
         headings("stopped by SIGTERM (test 100 ended early)",
                  "not complete (2 of 4 exposures, stopped by SIGTERM)"),
         "failed", "ovant: the run was told to end (SIGTERM) and was stopped in test 100"},
        {"SIGHUP", How::signal, SIGHUP, kExitFailed, stopped("SIGHUP"),
         headings("stopped by SIGHUP (test 100 ended early)",
                  "not complete (2 of 4 exposures, stopped by SIGHUP)")},
        {"SIGINT", How::signal, SIGINT, kExitFailed, stopped("SIGINT"),
         headings("stopped by SIGINT (test 100 ended early)",
                  "not complete (2 of 4 exposures, stopped by SIGINT)")},
        {"the display server ended under --gui", How::displayLost, 0, kExitFailed,
         stopped("the loss of the display"),
         headings("stopped by the loss of the display (test 100 ended early)",
                  "not complete (2 of 4 exposures, stopped by the loss of the display)"),
         "failed", "ovant: the run lost its display"},
    });
}

// A test ends early and the run goes on (its detector lost, its window closed), or the
// operator aborts the run: "aborted" is that alone.
TEST_F(RunEnd, ATestEndedEarlyOrAnAbortKeepsWhatWasMeasuredAndSaysWhy) {
    check({
        {"detector lost after 2", How::detectorLost, 0, kExitFailed,
         "  1  Radiography  not evaluated  (test 100 ended early)\n"
         "    100  Reproducibility  not complete  (2 of 4 exposures, the plug-in showed "
         "\"Connection Lost\")\n"
         "    300  Linearity  skipped by the operator\n",
         // The test's heading is wrapped before its last word.
         headings("not evaluated (test 100 ended early)",
                  "not complete (2 of 4 exposures, the plug-in showed \"Connection\n Lost\")"),
         "completed", "was judged on 2 of 4 exposures only: the plug-in showed \"Connection Lost"},
        {"the operator's Abort", How::abort, 0, kExitAborted,
         "  1  Radiography  aborted\n    100  Reproducibility  pass\n    300  Linearity  not run\n",
         headings("aborted", "pass"), "aborted"},
        // Last: in this process, whose detector library keeps its hold on the detectors.
        {"window closed after 2", How::windowClosed, 0, kExitFailed,
         "  1  Radiography  not evaluated  (test 100 ended early)\n"
         "    100  Reproducibility  not complete  (2 of 4 exposures, its window was closed)\n"
         "    300  Linearity  skipped by the operator\n",
         headings("not evaluated (test 100 ended early)",
                  "not complete (2 of 4 exposures, its window was closed)"),
         "completed",
         "was judged on 2 of 4 exposures only: its window was closed while it measured"},
    });
}

// The signal handler only notes a signal; the run's loop stops the run. A signal the program
// was started to ignore (nohup's SIGHUP) stays ignored, during the run and after it. In this
// process, with the fake plug-in, on a virtual clock: its window would wait an hour.
TEST_F(RunEnd, ASignalStopsTheRunAndAnIgnoredOneStaysIgnored) {
    const platform::ScopedClock clock(std::make_shared<platform::VirtualClock>(0));
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ::sigaction(SIGHUP, &ignore, &before);
    writeFile(file("t.xml"),
              "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/>"
              "<TestElement PlugIn=\"Fake\" TestID=\"200\"/></TestTemplate>\n");
    writeFile(file("op.txt"), "window FFakeTestGuide after 3600000 click cmdPass\n");
    auto& application = forms::Application::instance();
    const auto hangUp = application.setTimeout(1000, [] { ::raise(SIGHUP); });
    const auto terminate = application.setTimeout(2000, [] { ::raise(SIGTERM); });
    std::ostringstream out;
    std::ostringstream err;
    const int exit = runCommand({"run", file("t.xml"), "--plugin", "OvantFake.CFakePlugIn",
                                 "--operator", file("op.txt"), "--results", file("t.results.xml")},
                                out, err);
    application.killTimer(hangUp);
    application.killTimer(terminate);
    struct sigaction after {};
    ::sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    EXPECT_EQ(exit, kExitFailed) << out.str() << err.str();
    EXPECT_THAT(err.str(), HasSubstr("ovant: the run was told to end (SIGTERM) and was stopped "
                                     "in test 100 (Fake exposure)\n"));
    EXPECT_THAT(out.str(), HasSubstr("  100  Fake exposure  not evaluated\n"
                                     "  200  Fake output  not run\n"
                                     "1 of 2 tests not evaluated:\n"
                                     "  100  Fake exposure: SIGTERM stopped it\n"));
    EXPECT_THAT(readFile(file("t.results.xml")), HasSubstr("StopReason=\"stopped by SIGTERM\""));
}

// A detector the power management shut down answered in the run: the run names the shut-down,
// and never says that no detector answered, though a scan after it found none. Its advice ends
// what the run tells only while it holds: a detector that answered again after it (its link
// then lost, and the run aborted) makes the shut-down what happened, told before the run's end.
TEST_F(RunEnd, ADetectorShutDownIsToldAsSuchNotAsNoDetector) {
    const std::string shutDown =
        "ovant: the detector was shut down by the power management "
        "after it was left idle (the plug-in said \"Detector is "
        "shutdown. Please restart the detector.\")";
    const std::string advice = ": turn the detector on, then run again";
    struct Case {
        const char* name;
        const char* script;
        std::string told;
        std::string notTold;
    };
    const Case cases[] = {
        {"shut down", "window FFakeTestGuide click cmdShutDown; click cmdNext\n", advice,
         "answered again"},
        {"shut down, answered again, lost, aborted",
         "window FFakeTestGuide click cmdShutDown; click cmdLoseConnection; click cmdAbort\n"
         "box yes \"Abort the test sequence\"\n",
         ", and answered again later in the run\n", advice},
    };
    writeFile(file("t.xml"),
              "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/>"
              "</TestTemplate>\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file("op.txt"), c.script);
        std::ostringstream out;
        std::ostringstream err;
        runCommand({"run", file("t.xml"), "--plugin", "OvantFake.CFakePlugIn", "--operator",
                    file("op.txt"), "--results", file("t.results.xml")},
                   out, err);
        EXPECT_THAT(err.str(), HasSubstr(shutDown + c.told)) << err.str();
        EXPECT_THAT(err.str(), Not(HasSubstr(c.notTold))) << err.str();
        EXPECT_THAT(err.str(), Not(HasSubstr("no detector answered"))) << err.str();
    }
}

// Start found no detector; Start again, the detector on, found one and the test measured; the
// operator then aborted. The run's cause is what stands at its end: a detector answered.
TEST_F(RunEnd, ADetectorThatAnsweredLaterIsNoMissingDetector) {
    writeFile(file("t.xml"),
              "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/>"
              "<TestElement PlugIn=\"Fake\" TestID=\"200\"/></TestTemplate>\n");
    writeFile(file("op.txt"),
              "window FFakeTestGuide click cmdNoDetector; click cmdFindDetector; click cmdPass; "
              "click cmdNext\n"
              "window FConnect click cmdConnect\n"
              "window FFakeTestGuide click cmdAbort\n"
              "box ok \"No Detector Found\"\n"
              "box yes \"Abort the test sequence\"\n");
    std::ostringstream out;
    std::ostringstream err;
    runCommand({"run", file("t.xml"), "--plugin", "OvantFake.CFakePlugIn", "--operator",
                file("op.txt"), "--results", file("t.results.xml")},
               out, err);
    EXPECT_THAT(out.str() + err.str(), HasSubstr("aborted by the operator")) << err.str();
    EXPECT_THAT(out.str() + err.str(), Not(HasSubstr("no detector answered")))
        << out.str() << err.str();
}

// The detector answered, then the plug-in said "Connection Lost"; Start again found none, and
// the operator aborted the run. The run's cause is the detector lost, kept in its results for
// their report, never that no detector answered: so too after a box (Abort, and No to its
// question), and before any reading. One that answered again after the loss is no cause; one
// that never answered stays "no detector answered".
TEST_F(RunEnd, ADetectorLostThenNotFoundIsToldAsLost) {
    const std::string lost = "the detector was lost during the run";
    const std::string none = "no detector answered";
    const std::string said =
        "ovant: " + lost +
        ": the plug-in said \"Connection Lost\" in test 100 (Fake exposure) and found no "
        "detector when it searched again (\"No Detector Found\"); ";
    const std::string searched =
        "ovant: " + lost + ": the plug-in searched for detectors again in test 100 (Fake exposure)";
    struct Lost {
        const char* name;
        std::vector<std::string> clicks;  // in test 100's window, before its Abort
        int exit;
        std::string told;   // on the standard error
        std::string cause;  // after "aborted by the operator" in the run's last line
    };
    const Lost cases[] = {
        {"lost after a box and a reading",
         {"cmdAbort", "cmdFindDetector", "cmdPass", "cmdLoseConnection", "cmdSearchAgain"},
         kExitFailed,
         said,
         lost},
        {"lost before any reading",
         {"cmdFindDetector", "cmdLoseConnection", "cmdSearchAgain"},
         kExitFailed,
         said,
         lost},
        {"lost after a reading, the plug-in silent",
         {"cmdFindDetector", "cmdPass", "cmdSearchAgain"},
         kExitFailed,
         searched,
         lost},
        {"lost, then found again",
         {"cmdFindDetector", "cmdLoseConnection", "cmdSearchAgain", "cmdFindDetector", "cmdPass"},
         kExitAborted,
         "",
         ""},
        {"never found", {"cmdSearchAgain"}, kExitFailed, "ovant: " + none + ": ", none},
    };
    writeFile(file("t.xml"),
              "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/>"
              "<TestElement PlugIn=\"Fake\" TestID=\"200\"/></TestTemplate>\n");
    for (const Lost& c : cases) {
        SCOPED_TRACE(c.name);
        // Each click's window and box as it comes.
        std::string script = "window FFakeTestGuide";
        std::string after;
        for (const std::string& click : c.clicks) {
            script += " click " + click + ";";
            after += click == "cmdAbort"          ? "box no \"Abort the test sequence\"\n"
                     : click == "cmdFindDetector" ? "window FConnect click cmdConnect\n"
                     : click == "cmdSearchAgain"  ? "window FScanForDetectors wait\n"
                                                    "box ok \"No Detector Found\"\n"
                                                  : "";
        }
        writeFile(file("op.txt"),
                  script + " click cmdAbort\n" + after + "box yes \"Abort the test sequence\"\n");
        // Each case's own: a run that measured nothing keeps an earlier one's measurements.
        const std::string results = file(std::to_string(&c - cases) + ".results.xml");
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runCommand({"run", file("t.xml"), "--plugin", "OvantFake.CFakePlugIn",
                              "--operator", file("op.txt"), "--results", results},
                             out, err),
                  c.exit)
            << out.str() << err.str();
        const std::string all = out.str() + err.str();
        EXPECT_THAT(out.str(),
                    HasSubstr("run ended: aborted by the operator" +
                              (c.cause.empty() ? "" : ", " + c.cause) + "; results saved to "))
            << all;
        EXPECT_THAT(err.str(), HasSubstr(c.told)) << all;
        EXPECT_THAT(all, Not(HasSubstr(c.cause == none ? lost : none))) << all;
        EXPECT_THAT(all, Not(HasSubstr("the operator's script went wrong"))) << all;
        // Their report ends as the run did, for the same cause.
        std::ostringstream reportOut;
        std::ostringstream reportErr;
        EXPECT_EQ(runCommand({"report", results, "--plugin", "OvantFake.CFakePlugIn", "--pdf",
                              file("r.pdf")},
                             reportOut, reportErr),
                  c.exit)
            << reportErr.str();
        EXPECT_THAT(reportErr.str(),
                    HasSubstr(c.cause.empty() ? "as its run's: aborted by the operator\n"
                                              : "as its run's: " + c.cause + "\n"))
            << reportErr.str();
    }
}

// The simulator ended in the middle of the main job (a person killed it): the plug-in searches
// for detectors again at a later test, where the script has no line. The run says the detector
// was lost, not that the script went wrong, and keeps what was measured.
TEST_F(RunEnd, ADetectorLostDuringTheRunIsToldNotTheScript) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string job = OVANT_JOB_DIR;
    Simulator simulator(binaries_, job + "/exposures.txt");
    ASSERT_TRUE(simulator.ready());
    bool ended = false;
    const int exit = ovant("run '" + job + "/radiographic.xml' --operator '" + job +
                               "/operator.txt' --results '" + file("r.xml") + "'",
                           {}, [&](const std::string& line) {
                               if (!ended && line.find("exposure 2 of 2") != std::string::npos) {
                                   ::kill(simulator.pid(), SIGTERM);
                                   ended = true;
                               }
                           });
    ASSERT_TRUE(ended) << output();
    EXPECT_EQ(exit, kExitFailed) << output();
    EXPECT_THAT(output(), HasSubstr("    100  Reproducibility  pass\n"));
    EXPECT_THAT(output(), HasSubstr("ovant: the detector was lost during the run: the plug-in "
                                    "searched for detectors again in test "));
    EXPECT_THAT(output(), HasSubstr("run ended: a group is not evaluated, the detector was lost "
                                    "during the run; results saved to " +
                                    file("r.xml") + "\n"));
    EXPECT_THAT(output(), Not(HasSubstr("the operator's script went wrong"))) << output();
    EXPECT_THAT(output(), Not(HasSubstr("its search for detectors was cut short"))) << output();
}

// A signal that comes as the run ends (its results being saved, or saved already) cannot stop
// the run any more: the save is finished and the results are whole. One during the save ends
// the run with 1 as a signalled run does, its last line saying why; one after that line stops
// nothing, says so, and leaves the run's exit code as the line gave it. In this process, with
// the fake plug-in: the save's own seam for faults sends the signal during the save, the
// summary's last line after it.
TEST_F(RunEnd, ASignalAsTheRunEndsLeavesTheResultsWholeAndIsTold) {
    // A standard output that sends the signal once it is told where the results went.
    class SignalAtLastLine : public std::stringbuf {
      protected:
        std::streamsize xsputn(const char* text, std::streamsize size) override {
            const std::streamsize put = std::stringbuf::xsputn(text, size);
            if (!sent_ && str().find("results saved to") != std::string::npos) {
                sent_ = true;
                ::raise(SIGTERM);
            }
            return put;
        }

      private:
        bool sent_ = false;
    };
    struct Case {
        const char* name;
        bool duringTheSave;
        int exit;
        std::string told;
    };
    const std::string results = file("t.results.xml");
    const Case cases[] = {
        {"during the save", true, kExitFailed,
         "ovant: SIGTERM came while the results were saved; the save was finished: the results "
         "in " +
             results + " are complete\n"},
        {"after the save", false, kExitOK,
         "ovant: SIGTERM came after the run completed and its results were saved to " + results +
             ": it stopped nothing; the results are complete and the exit code is the run's\n"},
    };
    writeFile(file("t.xml"),
              "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/></TestTemplate>\n");
    writeFile(file("op.txt"), "window FFakeTestGuide click cmdPass; click cmdNext\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(results);
        if (c.duringTheSave) {
            platform::testing::setSaveFault([&](const std::filesystem::path& target, auto step) {
                if (target == results && step == platform::testing::SaveStep::write) {
                    ::raise(SIGTERM);
                }
                return 0;
            });
        }
        SignalAtLastLine lastLine;
        std::ostringstream plain;
        std::ostream out(c.duringTheSave ? plain.rdbuf() : &lastLine);
        std::ostringstream err;
        const int exit = runCommand({"run", file("t.xml"), "--plugin", "OvantFake.CFakePlugIn",
                                     "--operator", file("op.txt"), "--results", results},
                                    out, err);
        platform::testing::setSaveFault({});
        const std::string said = plain.str() + lastLine.str() + err.str();
        EXPECT_EQ(exit, c.exit) << said;
        EXPECT_THAT(said, HasSubstr("  100  Fake exposure  pass\n")) << said;
        EXPECT_THAT(said, HasSubstr(testing::runEndLine(exit))) << said;
        EXPECT_THAT(err.str(), HasSubstr(c.told)) << said;
        EXPECT_THAT(readFile(results), HasSubstr("Outcome=\"completed\"")) << said;
    }
}

// A group passes only when each of its tests was judged or marked by the operator: test 100
// done, then the idle windows of 200 and 300 closed with the close box leave the group not
// evaluated and the run a problem (exit 1), each told as closed, also after No to the abort
// question (it did not end the test); marked not applicable, the group passes, and the
// results keep the mark alone.
TEST_F(RunEnd, AGroupWithATestLeftNotEvaluatedDoesNotPass) {
    struct Case {
        const char* name;
        std::string later;  // the operator's entry for each of tests 200 and 300
        int exit;
        std::string lines;
        std::string heading;
        std::string why;  // test 200's, as the summary tells it
    };
    const std::string closedLines =
        "  1  Radiography  not evaluated\n    100  Reproducibility  pass\n"
        "    200  kVp Accuracy  not evaluated\n    300  Linearity  not evaluated\n";
    const std::string closedWhy =
        "200  kVp Accuracy: its window was closed before anything "
        "was measured";
    const Case cases[] = {
        {"closed", "window FHalvexTestGuide close\n", kExitFailed, closedLines,
         "1 Radiography: not evaluated\n", closedWhy},
        {"closed after No to the abort question",
         "window FHalvexTestGuide press xtbToolbar 101 ; close\nbox no \"abort\"\n", kExitFailed,
         closedLines, "1 Radiography: not evaluated\n", closedWhy},
        {"marked not applicable", "window FHalvexTestGuide press xtbToolbar 301\n", kExitOK,
         "  1  Radiography  pass\n    100  Reproducibility  pass\n"
         "    200  kVp Accuracy  marked not applicable by the operator\n"
         "    300  Linearity  marked not applicable by the operator\n",
         "1 Radiography: pass\n", ""},
    };
    ASSERT_EQ(ovant("setup"), 0) << output();
    // One exposure for test 100 of each case.
    const Simulator simulator(binaries_, exposures(static_cast<int>(std::size(cases))), {}, 600);
    ASSERT_TRUE(simulator.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Test 100 is judged by a limit every reading passes: a pass needs one.
        writeFile(file("t.xml"),
                  "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
                  "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"1\">"
                  "<TestElement PlugIn=\"Halvex\" TestID=\"100\"><Configuration>"
                  "<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>1</NumberOfExposures>"
                  "<MachineKV>80</MachineKV></PlugInData></Configuration><ExpectedResult><Standard "
                  "ID=\"OWN\" "
                  "Name=\"Own\"><Result Key=\"ER kVp Avg\" Unit=\"\"><High Type=\"Y\">1000"
                  "</High></Result></Standard></ExpectedResult></TestElement>"
                  "<TestElement PlugIn=\"Halvex\" TestID=\"200\"/>"
                  "<TestElement PlugIn=\"Halvex\" TestID=\"300\"/>"
                  "</TestElement></TestTemplate>\n");
        writeFile(file("op.txt"), std::string(kStart) + c.later + c.later);
        ChildProcess run(runArgs("60"));
        EXPECT_EQ(run.finish(), c.exit) << run.all;
        EXPECT_THAT(run.all, HasSubstr(c.lines)) << run.all;
        const bool told =
            run.all.find("ovant: group 1 (Radiography) is not evaluated") != std::string::npos;
        EXPECT_EQ(told, c.exit == kExitFailed) << run.all;
        EXPECT_THAT(run.all, HasSubstr(c.why)) << run.all;
        EXPECT_THAT(run.all, Not(HasSubstr("the plug-in showed \"Do you want"))) << run.all;
        EXPECT_THAT(report(file("t.results.xml"), "C", c.exit), HasSubstr(c.heading));
        // Marked before anything was measured: the mark alone, as such a record always read.
        EXPECT_THAT(readFile(file("t.results.xml")), Not(HasSubstr(" Marked="))) << c.name;
    }
}

// A test that failed its limits and was then marked not applicable counts as neither pass nor
// fail, as its group judges it: the group and the run pass (exit 0), and the summary says the
// mark came after a failure, with what it did to the verdict. The results keep what it
// measured beside the mark, and their PDF says the failure beside "not applicable", without
// a word on reading them back; neither tells the marked test's exposures as a count short.
TEST_F(RunEnd, ATestMarkedNotApplicableAfterItFailedIsSaidSo) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    // One exposure more than the tests take: one that comes before the second test measures
    // is followed by the next.
    const Simulator simulator(binaries_, exposures(3), {}, 600);
    ASSERT_TRUE(simulator.ready());
    // Two reproducibility tests of one exposure: every reading passes the first one's limit
    // and fails the second's.
    const auto test = [](const char* high) {
        return std::string(
                   "<TestElement PlugIn=\"Halvex\" TestID=\"100\"><Configuration>"
                   "<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>1"
                   "</NumberOfExposures><MachineKV>80</MachineKV></PlugInData></Configuration>"
                   "<ExpectedResult>"
                   "<Standard ID=\"OWN\" Name=\"Own\"><Result Key=\"ER kVp Avg\" "
                   "Unit=\"\"><High Type=\"Y\">") +
               high + "</High></Result></Standard></ExpectedResult></TestElement>";
    };
    writeFile(file("t.xml"),
              "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
              "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"1\">" +
                  test("1000") + test("1") + "</TestElement></TestTemplate>\n");
    writeFile(file("op.txt"), std::string(kStart) +
                                  "window FHalvexTestGuide press xtbToolbar 202 ; press "
                                  "xtbToolbar 301\n");
    ChildProcess run(runArgs("60"));
    EXPECT_EQ(run.finish(), kExitOK) << run.all;
    EXPECT_THAT(run.all, HasSubstr("  1  Radiography  pass\n    100  Reproducibility  pass\n"
                                   "    100  Reproducibility  marked not applicable by the "
                                   "operator after it failed its limits\n"))
        << run.all;
    EXPECT_THAT(run.all,
                HasSubstr("ovant: test 100 (Reproducibility) failed its limits, then the operator "
                          "marked it not applicable: a test marked not applicable counts as "
                          "neither pass nor fail, so its failure fails no group and not the run\n"))
        << run.all;
    const std::string results = readFile(file("t.results.xml"));
    EXPECT_THAT(statuses(results), ::testing::ElementsAre("1:1", "100:1", "100:3")) << results;
    // The second test's alone, the last result: the first was judged, not marked.
    const auto marked = results.find(" Marked=\"after it was measured\"");
    ASSERT_NE(marked, std::string::npos) << results;
    EXPECT_EQ(marked, results.find(" Marked="));
    EXPECT_EQ(results.rfind("<ResultItem"), results.rfind("<ResultItem", marked));
    const auto failedRow = results.find("<Measurement Key=\"kVp Avg\"", marked);
    ASSERT_NE(failedRow, std::string::npos) << results;
    EXPECT_THAT(results.substr(failedRow, results.find("</Measurement>", failedRow) - failedRow),
                HasSubstr("<Status Code=\"2\""));
    const std::string pdf = report(file("t.results.xml"), "C", kExitOK);
    EXPECT_THAT(pdf, HasSubstr("100 Reproducibility: pass\n")) << pdf;
    EXPECT_THAT(pdf, HasSubstr("100 Reproducibility: not applicable; it failed its limits")) << pdf;
    EXPECT_THAT(output(), Not(HasSubstr("Judged again"))) << output();
    // The mark tells no count, in the run as in its report: it took every exposure it asks
    // for, and each was told as it was taken.
    for (const std::string& said : {run.all, pdf}) {
        EXPECT_THAT(said, Not(HasSubstr(" took "))) << said;
        EXPECT_THAT(said, Not(HasSubstr("not complete"))) << said;
    }
    std::size_t told = 0;
    for (auto at = run.all.find("  exposure 1 of 1  "); at != std::string::npos;
         at = run.all.find("  exposure 1 of 1  ", at + 1)) {
        ++told;
    }
    EXPECT_EQ(told, 2u) << run.all;
}

// What could lose a whole run or wait without a word, through the built programs: a results
// file that cannot be replaced is refused before the run; one whose folder goes during the run
// is kept in the working folder, with the summary; a command waits for a registry lock that
// another process holds a bounded time, says so, and ends naming it; a command that changes
// nothing in the registry does not wait for its lock at all; results with a value longer than
// the system writes are refused with its place, not read for minutes. `timeout` is a hang
// guard only.
TEST_F(RunEnd, NoEndLosesTheRunOrWaitsWithoutAWord) {
    const std::string program = binaries_ + "/bin/ovant";
    const std::string gone = file("gone");
    // The hives' locks held as by another process stopped during a save (flock belongs to
    // the open file, so the child cannot take one this process holds).
    std::vector<int> locks;
    const auto holdLock = [&](const char* hive) {
        std::filesystem::create_directories(file("registry"));
        locks.push_back(::open(file(std::string("registry/") + hive + ".lock").c_str(),
                               O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        EXPECT_EQ(::flock(locks.back(), LOCK_EX | LOCK_NB), 0);
    };
    const std::string holder = "(process " + std::to_string(::getpid()) + ")";
    const std::string machineLock = file("registry/HKEY_LOCAL_MACHINE.lock");
    const Case cases[] = {
        {"an existing results file that cannot be replaced",
         [&] {
             writeFile(file("t.results.xml"), "earlier\n");
             std::filesystem::permissions(file("t.results.xml"),
                                          std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
             return runArgs("60");
         },
         {},
         kExitFailed,
         {"ovant: cannot save the results to " + file("t.results.xml") +
          ": it is read-only (it has no write permission)\n"},
         {"exposure 1"}},
        {"a read-only file of the default name, which the run saves beside",
         [&] {
             writeFile(file("t.results.xml"), "earlier\n");
             std::filesystem::permissions(file("t.results.xml"),
                                          std::filesystem::perms::owner_read);
             auto args = runArgs("60");
             args.erase(args.begin() + 5, args.begin() + 7);  // no --results
             return args;
         },
         {},
         kExitOK,
         {"    100  Reproducibility  pass\n", "; results saved to t-2.results.xml\n"},
         {"read-only"},
         file("t-2.results.xml")},
        {"the results' folder removed during the run",
         [&] {
             std::filesystem::create_directories(gone);
             auto args = runArgs("60");
             args[6] = gone + "/t.results.xml";
             return args;
         },
         [&](const std::string& line) {
             if (line.find("exposure 1 of 2") != std::string::npos) {
                 std::filesystem::remove_all(gone);
             }
         },
         kExitFailed,
         {"ovant: cannot save the results to " + gone + "/t.results.xml: ",
          "; the results are kept in " + file("t.results.xml") + "\n",
          "    100  Reproducibility  pass\n", "; results saved to " + file("t.results.xml") + "\n"},
         {},
         file("t.results.xml")},
        {"the registry's lock held while the command must change the registry",
         [&] {
             holdLock("HKEY_LOCAL_MACHINE");
             return std::vector<std::string>{program, "setup"};
         },
         {},
         kExitFailed,
         {"ovant: another process " + holder + " holds the registry's lock " + machineLock +
              "; waiting\n",
          "held the registry's lock " + machineLock + " for 0.3 s: the registry was not changed"}},
        {"results with a 16 MiB attribute",
         [&] {
             writeFile(file("long.results.xml"),
                       "<TestResults Outcome=\"completed\"\n  Template=\"" +
                           std::string(std::size_t{16} << 20, 't') + "\"/>\n");
             return std::vector<std::string>{program, "report", file("long.results.xml"), "--pdf",
                                             file("long.pdf")};
         },
         {},
         kExitFailed,
         {"ovant: cannot read " + file("long.results.xml") +
          ": it is refused for its size: an attribute of the element \"TestResults\" "
          "is longer than any the system writes (1 MiB) at line 2, column 12\n"}},
        {"the registry's locks held while the command changes nothing",
         [&] {
             EXPECT_EQ(ovant("setup"), 0) << output();
             EXPECT_EQ(ovant("list-tests"), 0) << output();
             holdLock("HKEY_LOCAL_MACHINE");
             holdLock("HKEY_CURRENT_USER");
             return std::vector<std::string>{program, "list-tests"};
         },
         {},
         kExitOK,
         {"  100  Reproducibility\n"},
         {"registry's lock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file("registry"));
        std::filesystem::remove(file("t.results.xml"));
        std::filesystem::remove(file("t-2.results.xml"));
        writeFile(file("t.xml"), radiographyGroup(2));
        writeFile(file("op.txt"),
                  std::string(kStart) + "window FHalvexTestGuide press xtbToolbar 302\n");
        if (std::string(c.name).find("registry") == std::string::npos) {
            ASSERT_EQ(ovant("setup"), 0) << output();
        }
        const Simulator simulator(binaries_, exposures(2), {}, 600);
        ASSERT_TRUE(simulator.ready());
        std::vector<std::string> args = c.prepare();
        args.insert(args.begin(), {"/usr/bin/timeout", "120"});
        ChildProcess command(args, {"OVANT_LOCK_WAIT_MS=300"}, file(""));
        expectShown(c, command);
        for (const int fd : std::exchange(locks, {})) {
            ::close(fd);
        }
    }
}

// The files a run writes are the ones it names, through the built programs: a link where a
// results file would be made (one to nowhere, planted at the default name, at FILE-2 or in
// the working folder) is a name taken, and its target is never made; so is a file the
// system keeps, not made yet; a name kept elsewhere is told absolute, cut so that it fits its
// folder; a working folder removed is told as such; a file-size limit fails the save as a
// full disk does, the summary still told. `timeout` is a hang guard only.
TEST_F(RunEnd, ResultsAreWrittenOnlyWhereNamed) {
    namespace fs = std::filesystem;
    const std::string victim = file("other/victim.xml");
    const std::string gone = file("gone");
    const std::string work = file("work");
    const auto plantLink = [&](const std::string& at) { fs::create_symlink(victim, at); };
    const auto removeAtFirstExposure = [](const std::string& folder) {
        return [folder](const std::string& line) {
            if (line.find("exposure 1 of 2") != std::string::npos) {
                fs::remove_all(folder);
            }
        };
    };
    const auto withoutResults = [&] {
        auto args = runArgs("60");
        args.erase(args.begin() + 5, args.begin() + 7);
        return args;
    };
    const std::string pass = "    100  Reproducibility  pass\n";
    // A name of 255 bytes, and the name beside it cut so that it fits as well.
    const std::string longName = std::string(243, 'n') + ".results.xml";
    const std::string longBeside = std::string(241, 'n') + "-2.results.xml";
    const Case cases[] = {
        {"a link to nowhere at the default name",
         [&] {
             plantLink(file("t.results.xml"));
             return withoutResults();
         },
         {},
         kExitOK,
         {pass, "; results saved to t-2.results.xml\n"},
         {},
         file("t-2.results.xml")},
        {"a link to nowhere at FILE-2 when the file named turned read-only",
         [&] {
             writeFile(file("t.results.xml"), "earlier\n");
             plantLink(file("t-2.results.xml"));
             return runArgs("60");
         },
         [&](const std::string& line) {
             if (line.find("exposure 1 of 2") != std::string::npos) {
                 fs::permissions(file("t.results.xml"), fs::perms::owner_read);
             }
         },
         kExitFailed,
         {"ovant: cannot save the results to " + file("t.results.xml") +
              ": it is read-only (it has no write permission); the results are kept in " +
              file("t-3.results.xml") + "\n",
          pass, "; results saved to " + file("t-3.results.xml") + "\n"},
         {},
         file("t-3.results.xml")},
        {"a link to nowhere in the working folder when the results' folder went",
         [&] {
             fs::create_directories(gone);
             plantLink(file("t.results.xml"));
             auto args = runArgs("60");
             args[6] = gone + "/t.results.xml";
             return args;
         },
         removeAtFirstExposure(gone),
         kExitFailed,
         {"ovant: cannot save the results to " + gone +
              "/t.results.xml: its folder does not exist; the results are kept in " +
              file("t-2.results.xml") + "\n",
          pass, "; results saved to " + file("t-2.results.xml") + "\n"},
         {},
         file("t-2.results.xml")},
        {"--results naming a link to nowhere, refused before the run",
         [&] {
             plantLink(file("t.results.xml"));
             return runArgs("60");
         },
         {},
         kExitFailed,
         {"ovant: cannot save the results to " + file("t.results.xml") + ": it is a link to " +
          victim + ", which does not exist; a new file is not made through a link\n"},
         {"exposure 1"}},
        {"the working folder removed during the run",
         [&] {
             fs::create_directories(work);
             return withoutResults();
         },
         removeAtFirstExposure(work),
         kExitFailed,
         {"ovant: cannot save the results to t.results.xml: the working folder " + work +
              " was removed; the results are kept in " + file("ovant/t.results.xml") + "\n",
          pass, "; results saved to " + file("ovant/t.results.xml") + "\n"},
         {},
         file("ovant/t.results.xml"),
         work},
        {"the working folder's name for the results is a registry hive not made yet",
         [&] {
             fs::create_directories(gone);
             fs::remove(file("registry/HKEY_CURRENT_USER.txt"));
             auto args = runArgs("60");
             args[6] = gone + "/HKEY_CURRENT_USER.txt";
             return args;
         },
         removeAtFirstExposure(gone),
         kExitFailed,
         {"; the results are kept in " + file("registry/HKEY_CURRENT_USER-2.txt") + "\n"},
         {},
         file("registry/HKEY_CURRENT_USER-2.txt"),
         file("registry")},
        {"a name as long as its folder takes, turned read-only during the run",
         [&] {
             writeFile(file(longName), "earlier\n");
             auto args = runArgs("60");
             args[6] = file(longName);
             return args;
         },
         [&](const std::string& line) {
             if (line.find("exposure 1 of 2") != std::string::npos) {
                 fs::permissions(file(longName), fs::perms::owner_read);
             }
         },
         kExitFailed,
         {"; the results are kept in " + file(longBeside) + "\n", pass},
         {},
         file(longBeside)},
        {"a file-size limit smaller than the results",
         [&] {
             auto args = runArgs("60");
             args.insert(args.begin(), {"/usr/bin/prlimit", "--fsize=4096"});
             return args;
         },
         {},
         kExitFailed,
         {"ovant: cannot save the results to " + file("t.results.xml") +
              ": it would be larger than the process may write (its file-size limit, ulimit -f), "
              "nor beside it, in the working folder or in the runtime folder: the run's results "
              "are lost\n",
          // and why each other place refused them, beside the file first
          "ovant: cannot save the results to " + file("t-2.results.xml") + ": it would be larger",
          pass, "; the results are lost\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name :
             {"t.results.xml", "t-2.results.xml", "t-3.results.xml", "ovant/t.results.xml", "other",
              "registry/HKEY_CURRENT_USER-2.txt", longName.c_str(), longBeside.c_str()}) {
            fs::remove_all(file(name));
        }
        fs::create_directories(file("other"));
        writeFile(file("t.xml"), radiographyGroup(2));
        writeFile(file("op.txt"),
                  std::string(kStart) + "window FHalvexTestGuide press xtbToolbar 302\n");
        ASSERT_EQ(ovant("setup"), 0) << output();
        const Simulator simulator(binaries_, exposures(2), {}, 600);
        ASSERT_TRUE(simulator.ready());
        std::vector<std::string> args = c.prepare();
        args.insert(args.begin(), {"/usr/bin/timeout", "120"});
        ChildProcess command(args, {}, c.folder.empty() ? file("") : c.folder);
        expectShown(c, command);
        EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "made through a link";
        EXPECT_THAT(readFile(file("registry/HKEY_CURRENT_USER.txt")),
                    Not(HasSubstr("<TestResults")));
        if (c.kept.empty()) {
            EXPECT_FALSE(fs::exists(file("t.results.xml")));
            EXPECT_FALSE(fs::exists(file("ovant/t.results.xml")));
        }
        for (const char* folder : {"", "ovant"}) {
            EXPECT_THAT(host::testing::hiddenFiles(file(folder)), ::testing::IsEmpty());
        }
    }
}

// An output over a file of the system (its program, a library it loaded, and every file of its
// installation loaded or not, whatever it holds: the plug-in and its test library before they
// load, the renderer of a run without --gui, the other programs of bin/, a static library, a
// data file) is refused before
// anything is written, however it is named: on a copy of the build's programs and libraries,
// so that a fault never breaks the build itself. The copies stay byte for byte the build's.
TEST_F(RunEnd, TheSystemsOwnFilesAreNoOutputs) {
    namespace fs = std::filesystem;
    const fs::path copy = file("copy");
    fs::create_directories(copy / "bin");
    fs::create_directories(copy / "lib/stkusb-absent");
    for (const char* program : {"ovant", "halvex-sim", "nrdiag", "ovant-trace"}) {
        fs::copy_file(binaries_ + "/bin/" + program, copy / "bin" / program);
    }
    for (const char* folder : {"lib", "lib/stkusb-absent"}) {
        for (const auto& entry : fs::directory_iterator(binaries_ + "/" + folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && !name.ends_with(".a")) {
                fs::copy_file(entry.path(), copy / folder / name);
            }
        }
    }
    const auto lib = [&](const std::string& name) { return (copy / "lib" / name).string(); };
    const auto bin = [&](const std::string& name) { return (copy / "bin" / name).string(); };
    // Neither executable nor ELF: known by where they stand, not by what they hold.
    const std::map<std::string, std::string> planted = {
        {lib("libgui_system_windows.a"), "!<arch>\n"}, {bin("notes.txt"), "kept"}};
    for (const auto& [path, content] : planted) {
        writeFile(path, content);
    }
    fs::create_symlink(lib("libOvantHalvex.so"), file("plug-in.pdf"));
    fs::create_hard_link(lib("libhost.so"), file("host.xml"));
    const auto ovantCopy = [&](std::vector<std::string> args, const std::string& errorLog = {}) {
        args.insert(args.begin(), {"/usr/bin/env", "LD_LIBRARY_PATH=" + (copy / "lib").string()});
        if (!errorLog.empty()) {
            args.insert(args.begin() + 2, "OVANT_ERROR_LOG=" + errorLog);
        }
        args.insert(args.begin() + (errorLog.empty() ? 2 : 3), bin("ovant"));
        return args;
    };
    writeFile(file("t.xml"), radiographyGroup(2));
    const std::string results =
        std::string(OVANT_TEST_DATA_DIR) + "/ended-early-stored-earlier.results.xml";
    {
        ChildProcess setup(ovantCopy({"setup"}), {}, file(""));
        ASSERT_EQ(setup.finish(), kExitOK) << setup.all;
    }
    struct Case {
        std::vector<std::string> args;
        std::string errorLog;
        std::string words;
    };
    const std::string breaks = ": writing it would break the system\n";
    const auto installed = [&](const std::string& file) {
        return "it is " + file + ", a file of the system's installation" + breaks;
    };
    const auto report = [&](const std::string& pdf) {
        return std::vector<std::string>{"report", results, "--pdf", pdf};
    };
    const auto run = [&](const std::string& to) {
        return std::vector<std::string>{"run", file("t.xml"), "--results", to};
    };
    const std::string savePdf = "cannot save the report to ";
    const std::string log = "the error log (OVANT_ERROR_LOG) cannot be written: ";
    const Case cases[] = {
        {report(lib("libOvantHalvex.so")), "",
         savePdf + lib("libOvantHalvex.so") + ": " + installed(lib("libOvantHalvex.so"))},
        {report(file("plug-in.pdf")), "",
         savePdf + file("plug-in.pdf") + ": " + installed(lib("libOvantHalvex.so"))},
        {report(bin("ovant")), "",
         savePdf + bin("ovant") + ": it is " + bin("ovant") + ", the program itself" + breaks},
        {report(bin("halvex-sim")), "",
         savePdf + bin("halvex-sim") + ": " + installed(bin("halvex-sim"))},
        {report(bin("nrdiag")), "", savePdf + bin("nrdiag") + ": " + installed(bin("nrdiag"))},
        {report(bin("ovant-trace")), "",
         savePdf + bin("ovant-trace") + ": " + installed(bin("ovant-trace"))},
        {report(lib("stkusb-absent/libSTKUSB.so")), "",
         installed(lib("stkusb-absent/libSTKUSB.so"))},
        {run(lib("libOvantGui.so")), "",
         "cannot save the results to " + lib("libOvantGui.so") + ": " +
             installed(lib("libOvantGui.so"))},
        {run(file("host.xml")), "",
         "cannot save the results to " + file("host.xml") + ": it is " + lib("libhost.so") +
             ", a library the program has loaded" + breaks},
        {{"list-tests"},
         lib("libplatform.so"),
         log + lib("libplatform.so") + ": it is " + lib("libplatform.so") +
             ", a library the program has loaded" + breaks},
        {{"list-tests"},
         lib("libOvantHalvexTest.so"),
         log + lib("libOvantHalvexTest.so") + ": " + installed(lib("libOvantHalvexTest.so"))},
        {run(lib("libgui_system_windows.a")), "",
         "cannot save the results to " + lib("libgui_system_windows.a") + ": " +
             installed(lib("libgui_system_windows.a"))},
        {report(lib("libgui_system_windows.a")), "",
         savePdf + lib("libgui_system_windows.a") + ": " +
             installed(lib("libgui_system_windows.a"))},
        {{"list-tests"},
         lib("libgui_system_windows.a"),
         log + lib("libgui_system_windows.a") + ": " + installed(lib("libgui_system_windows.a"))},
        {report(bin("notes.txt")), "",
         savePdf + bin("notes.txt") + ": " + installed(bin("notes.txt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back() + " " + c.errorLog);
        ChildProcess command(ovantCopy(c.args, c.errorLog), {}, file(""));
        EXPECT_EQ(command.finish(), kExitFailed) << command.all;
        EXPECT_THAT(command.all, HasSubstr(c.words)) << command.all;
    }
    for (const char* folder : {"bin", "lib", "lib/stkusb-absent"}) {
        for (const auto& entry : fs::directory_iterator(copy / folder)) {
            if (entry.is_regular_file()) {
                const std::string name = entry.path().filename().string();
                const std::string build = binaries_ + "/" + folder + "/" + name;
                EXPECT_EQ(readFile(entry.path()), planted.contains(entry.path().string())
                                                      ? planted.at(entry.path().string())
                                                      : readFile(build))
                    << name;
            }
        }
        EXPECT_THAT(host::testing::hiddenFiles(copy / folder), ::testing::IsEmpty());
    }
}

// Results stored before the run kept how it ended print as they did: the group the run ended
// in reads "aborted", the test its verdict alone, how the run ended the word stored. Judged
// again, the test stored as a pass with no limit and two of its four exposures is not complete
// (a pass needs a limit that judged, and every exposure), which the record names; the report
// ends as a run that judged no test.
TEST_F(RunEnd, ResultsStoredEarlierPrintAsBefore) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string text =
        report(std::string(OVANT_TEST_DATA_DIR) + "/ended-early-stored-earlier.results.xml", "C",
               kExitFailed);
    EXPECT_THAT(text, HasSubstr("Run ended failed\n")) << text;
    EXPECT_THAT(text, HasSubstr("Judged again The stored status \"pass\" of test 100 (line 62, "
                                "column 9) does not follow from its rows:"))
        << text;
    EXPECT_THAT(text, HasSubstr("1 Radiography: aborted\n 100 Reproducibility: not complete\n"))
        << text;
    EXPECT_THAT(text, Not(HasSubstr("exposures,"))) << text;
    EXPECT_THAT(text, Not(HasSubstr("ended early"))) << text;
}

// A long value the results hold (the reader takes up to 1 MiB) is printed cut after 200
// characters with "...", as messages quote it: it never fills pages of the PDF. (Its test of a
// run that completed stores none of its exposures: not complete, exit code 1.)
TEST_F(RunEnd, ALongValueIsPrintedClippedWithAMark) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    std::string words;
    for (int i = 0; i < 1000; ++i) {
        words += "ZZZZ ";
    }
    writeFile(file("long.results.xml"),
              "<TestResults Outcome=\"completed\" Template=\"" + words +
                  "\"><TestElement PlugIn=\"Halvex\" TestID=\"100\"/></TestResults>\n");
    const std::string text = report(file("long.results.xml"), "C", kExitFailed);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'Z'), 160) << text;  // 40 words of the 1000
    EXPECT_THAT(text, HasSubstr("ZZZZ ...")) << text;
}

}  // namespace
}  // namespace ovant
