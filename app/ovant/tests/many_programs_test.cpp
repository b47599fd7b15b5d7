// One user's programs side by side, through the built programs and scripts/run.sh: a run that
// measured nothing never takes the place of results that hold measurements, or of a file that
// does not read as results; a job is judged with its own build's template whatever the user's
// preferences name; two jobs at once never mix their files or words, the second refused naming
// the first; a list that runs out ends the run at once, and one longer than the run is named; a
// job beside another simulator's detector is refused; a list of another mode than its test
// measures in ends the run at once, named; a simulator killed during the job is told
// as the detector lost; every program names the runtime folder alike. `timeout` is a hang guard
// only.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Ovant.h"
#include "built_programs.h"
#include "child_process.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

namespace fs = std::filesystem;
using host::testing::readFile;
using host::testing::writeFile;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path kJobs = fs::path(OVANT_JOB_DIR).parent_path();
const fs::path kRoot = kJobs.parent_path().parent_path().parent_path();

// The parent of process pid, 0 when it is gone.
pid_t parentOf(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t named = stat.rfind(") ");
    return named == std::string::npos ? 0 : std::atoi(stat.c_str() + named + 4);
}

// The simulator that process ancestor started, among its descendants; 0 when there is none.
pid_t simulatorUnder(pid_t ancestor) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        std::error_code ignored;
        if (pid <= 0 ||
            fs::read_symlink(entry.path() / "exe", ignored).filename() != "halvex-sim") {
            continue;
        }
        for (pid_t up = parentOf(pid); up > 1; up = parentOf(up)) {
            if (up == ancestor) {
                return pid;
            }
        }
    }
    return 0;
}

class ManyPrograms : public testing::BuiltPrograms {
  protected:
    void SetUp() override {
        BuiltPrograms::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_EQ(ovant("setup"), 0) << output();
        writeOneExposureRun();
    }

    // A run of the template into results, as a person types it; its exit code, and what it
    // said in said_.
    int run(const std::string& results) {
        ChildProcess command(
            {"/usr/bin/timeout", "--foreground", "120", binaries_ + "/bin/ovant", "run",
             file("t.xml"), "--operator", file("op.txt"), "--results", results, "--timeout", "100"},
            {}, file(""));
        const int exit = command.finish();
        said_ = command.all;
        return exit;
    }

    // scripts/run.sh with the programs built here, of a job folder named name in this test's
    // folder: the template of the shipped job from (renamed), its operator script and exposures
    // (or those given); its outputs go to the build's job/ named after it.
    fs::path job(const std::string& name, const std::string& from,
                 const std::string& exposures = {}) {
        const fs::path folder = runtime_.folder() / name;
        fs::create_directories(folder);
        fs::copy_file(kJobs / from / (from + ".xml"), folder / (name + ".xml"),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(kJobs / from / "operator.txt", folder / "operator.txt",
                      fs::copy_options::overwrite_existing);
        writeFile(
            (folder / "exposures.txt").string(),
            exposures.empty() ? readFile((kJobs / from / "exposures.txt").string()) : exposures);
        for (const char* output : {".results.xml", ".pdf", ".halvex-sim.log"}) {
            fs::remove(binaries_ + "/job/" + name + output);
        }
        return folder;
    }
    std::vector<std::string> script(const fs::path& job) const {
        return {"/usr/bin/timeout",
                "--foreground",
                "300",
                "/bin/bash",
                (kRoot / "scripts/run.sh").string(),
                "--built",
                binaries_,
                job.string()};
    }

    std::string said_;
};

// A run that found no detector, over results that hold an earlier run's measurements, keeps
// them and saves its own beside them, saying where; over results that hold none it replaces
// them, as a run does. Its exit code is a run's that did nothing.
TEST_F(ManyPrograms, ARunThatMeasuredNothingKeepsMeasuredResults) {
    const std::string results = file("t.results.xml");
    {
        const testing::Simulator simulator(binaries_, file("exposures.txt"), {}, 600);
        ASSERT_TRUE(simulator.ready());
        run(results);
    }
    ASSERT_THAT(said_, HasSubstr("    100  Reproducibility  ")) << said_;
    const std::string measured = readFile(results);

    const std::string beside = file("t-2.results.xml");
    EXPECT_EQ(run(results), kExitFailed) << said_;
    EXPECT_EQ(readFile(results), measured) << "the measured results were replaced";
    EXPECT_THAT(said_, HasSubstr("ovant: " + results +
                                 " holds the measurements of an earlier run, and this run "
                                 "measured nothing: it was kept, and this run's results are "
                                 "saved to " +
                                 beside + "\n"))
        << said_;
    EXPECT_THAT(said_, HasSubstr("; results saved to " + beside + "\n"));
    EXPECT_THAT(said_, Not(HasSubstr("was not replaced")));

    EXPECT_EQ(run(beside), kExitFailed) << said_;
    EXPECT_THAT(said_, HasSubstr("; results saved to " + beside + "\n")) << said_;
    EXPECT_THAT(said_, Not(HasSubstr("holds the measurements")));
    EXPECT_FALSE(std::filesystem::exists(file("t-3.results.xml")));
}

// A run that found no detector, over a file that does not read as results, cannot tell what
// the file holds: it keeps it, saves its own results beside it and tells why.
TEST_F(ManyPrograms, ARunThatMeasuredNothingKeepsAFileThatDoesNotReadAsResults) {
    const std::string results = file("t.results.xml");
    const std::string beside = file("t-2.results.xml");
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"results cut short",
         "<?xml version=\"1.0\"?>\n<TestResults Outcome=\"completed\">\n"
         "  <TestElement PlugIn=\"Halvex\" TestID=\"1\">\n"},
        {"a person's notes", "kVp 80, dose 1.2\n"},
        {"a test template",
         "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"100\"/>"
         "</TestTemplate>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(beside);
        writeFile(results, c.text);
        EXPECT_EQ(run(results), kExitFailed) << said_;
        EXPECT_EQ(readFile(results), c.text) << "replaced";
        EXPECT_THAT(said_, HasSubstr("ovant: " + results + " does not read as results (")) << said_;
        EXPECT_THAT(said_, HasSubstr("), and this run measured nothing: it was kept, and this "
                                     "run's results are saved to " +
                                     beside + "\n"))
            << said_;
        EXPECT_THAT(readFile(beside), HasSubstr("<TestResults")) << beside;
    }
}

// Results the run may replace but not read (their mode lets their owner write them, no one read
// them) cannot tell what they hold either: they are kept and told the same way, never taken
// for results that hold none.
TEST_F(ManyPrograms, ARunThatMeasuredNothingKeepsResultsItMayNotRead) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads a file whatever its mode: run as another user to try it";
    }
    const std::string results = file("t.results.xml");
    const std::string beside = file("t-2.results.xml");
    const std::string text = "<?xml version=\"1.0\"?>\n<TestResults Outcome=\"completed\"/>\n";
    writeFile(results, text);
    ASSERT_EQ(::chmod(results.c_str(), S_IWUSR), 0);
    EXPECT_EQ(run(results), kExitFailed) << said_;
    ASSERT_EQ(::chmod(results.c_str(), 0644), 0);
    EXPECT_EQ(readFile(results), text) << "replaced";
    EXPECT_THAT(said_, HasSubstr("ovant: " + results + " does not read as results (")) << said_;
    EXPECT_THAT(said_, HasSubstr("and this run's results are saved to " + beside + "\n")) << said_;
}

// Preferences that name another build's template (one whose test 200 passes 90 kV against 80
// kV set) leave the job judged by its own build's, where test 200 fails; the script says so,
// and the preferences still name the other's.
TEST_F(ManyPrograms, AJobIsJudgedWithItsOwnBuildsTemplate) {
    const std::string other = file("other/lib/Ovant Halvex.mpc");
    fs::create_directories(fs::path(other).parent_path());
    std::string widened = readFile(binaries_ + "/lib/Ovant Halvex.mpc");
    const std::string limits = "<Result Key=\"ER RA Percentage kVp Avg Error\" Unit=\"%\">";
    const std::size_t at = widened.find(limits);
    ASSERT_NE(at, std::string::npos);
    for (const auto& [bound, wide] : {std::pair{"<High Type=\"Y\">5<", "<High Type=\"Y\">20<"},
                                      std::pair{"<Low Type=\"Y\">-5<", "<Low Type=\"Y\">-20<"}}) {
        widened.replace(widened.find(bound, at), std::string(bound).size(), wide);
    }
    writeFile(other, widened);
    ASSERT_EQ(ovant("setup --template '" + other + "'"), 0) << output();

    ChildProcess run(script(job("own-template", "radiographic")));
    EXPECT_EQ(run.finish(), kExitOK) << run.all;
    const auto own = fs::canonical(binaries_ + "/lib/Ovant Halvex.mpc").string();
    EXPECT_THAT(run.all, HasSubstr("run.sh: this job is judged with its build's plug-in template " +
                                   own + "; your preferences name another (above)"))
        << run.all;
    EXPECT_THAT(run.all, HasSubstr("    200  kVp Accuracy  fail\n"));
    EXPECT_THAT(run.all, HasSubstr("\nverdict: a test failed its limits\n"));
    ASSERT_EQ(ovant("setup"), 0) << output();
    EXPECT_THAT(output(), HasSubstr("Configuration names " + other + ", not this program's "));
}

// A job's simulator (a process below the job's script) once it said it runs, in the log the
// script keeps of it (its standard error); 0 while there is none.
pid_t servingSimulator(pid_t job) {
    for (const pid_t pid : platform::testing::descendantsOf(job)) {
        const std::string proc = "/proc/" + std::to_string(pid);
        std::ifstream comm(proc + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "halvex-sim") {
            continue;
        }
        std::error_code error;
        const fs::path log = fs::read_symlink(proc + "/fd/2", error);
        std::ifstream said(log);
        const std::string text((std::istreambuf_iterator<char>(said)),
                               std::istreambuf_iterator<char>());
        if (!error && text.find("halvex-sim: running") != std::string::npos) {
            return pid;
        }
    }
    return 0;
}

// Two jobs of one user at once, the same job of one build: the second finds the first's
// simulator serving the detectors and is refused at once, naming it and its job, before it removes
// or writes anything of the job's; the first runs to its end, its outputs and log its own.
TEST_F(ManyPrograms, TwoJobsAtOnceKeepApartAndTheSecondNamesTheFirst) {
    const fs::path folder = job("twice", "radiographic");
    ChildProcess first(script(folder));
    // The second tries once the first's simulator says it runs, the start of the first's run:
    // the first's detector scan, connection and seven exposures a period apart are the time the
    // second has (a simulator held stopped would leave the first's scan no detector).
    pid_t simulator = 0;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((simulator = servingSimulator(first.pid())) == 0 &&
           std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(simulator, 0) << "the first job's simulator did not say it runs within 120 s";
    ChildProcess again(script(folder));
    EXPECT_EQ(again.finish(), kExitFailed) << again.all;
    const std::string second = again.all;
    const int exit = first.finish();
    EXPECT_THAT(second, HasSubstr("run.sh: the simulator could not start: halvex-sim: the USB "
                                  "device folder "));
    EXPECT_THAT(second, HasSubstr(" holds detectors another simulator serves: halvex-4-100001, "
                                  "served by another simulator, halvex-sim (process "));
    // Ending that simulator would end the first's run without its detector: the job is named.
    EXPECT_THAT(second, HasSubstr("), which a running job started (scripts/run.sh, "));
    EXPECT_THAT(second, Not(HasSubstr("  exposure 1 of "))) << "the first's words in the second's";
    EXPECT_EQ(exit, kExitOK) << first.all;
    EXPECT_THAT(first.all, HasSubstr("\nverdict: a test failed its limits"));
    EXPECT_THAT(first.all, Not(HasSubstr("already plugged")));
    EXPECT_THAT(first.all, Not(HasSubstr("the simulator said")));
    const std::string log = readFile(binaries_ + "/job/twice.halvex-sim.log");
    EXPECT_THAT(log, HasSubstr("halvex-sim: running"));
    EXPECT_THAT(log, Not(HasSubstr("already plugged"))) << log;
    EXPECT_THAT(readFile(binaries_ + "/job/twice.results.xml"), HasSubstr("<TestElement "));
}

// Two jobs of one build with detectors of their own (another runtime and device folder): the
// second waits for the first to end before it touches the outputs, told, and both complete;
// the first's verdict is from its own results.
TEST_F(ManyPrograms, TwoJobsOfOneBuildWithDetectorsOfTheirOwnTakeTurns) {
    const fs::path folder = job("turns", "radiographic");
    const fs::path own = fs::temp_directory_path() / ("turns-" + std::to_string(::getpid()));
    fs::remove_all(own);
    fs::create_directories(own / "usb");
    fs::permissions(own, fs::perms::owner_all);
    ChildProcess first(script(folder));
    std::optional<ChildProcess> second;
    const int exit = first.finish([&](const std::string& line) {
        if (!second && line.find("  exposure 1 of ") != std::string::npos) {
            std::vector<std::string> args = script(folder);
            // env puts them in place of the test's own (a shell takes the last of two).
            args.insert(args.begin(), {"/usr/bin/env", "XDG_RUNTIME_DIR=" + own.string(),
                                       "NRUSB_DIR=" + (own / "usb").string()});
            second.emplace(std::move(args));
        }
    });
    ASSERT_TRUE(second.has_value()) << first.all;
    EXPECT_EQ(exit, kExitOK) << first.all;
    EXPECT_THAT(first.all, HasSubstr("\nverdict: a test failed its limits"));
    EXPECT_EQ(second->finish(), kExitOK) << second->all;
    EXPECT_THAT(second->all, HasSubstr("run.sh: another job, process "));
    EXPECT_THAT(second->all, HasSubstr(", writes its outputs to "));
    EXPECT_THAT(second->all, HasSubstr("/job: this one waits for it to end, at most 1800 s"));
    EXPECT_THAT(second->all, HasSubstr("/job is free: the job goes on"));
    EXPECT_THAT(readFile(binaries_ + "/job/turns.results.xml"), HasSubstr("<TestElement "));
    fs::remove_all(own);
}

// A list one exposure short: the simulator says it ran out while the run waits for the third,
// and the run is ended then, not at its time-out; what it measured is saved and printed.
TEST_F(ManyPrograms, AListOneShortEndsTheRunAtOnce) {
    ChildProcess run(script(job("one-short", "kvp-accuracy",
                                "kvp=80.0 dose=1.2 time=100 mas=10\n"
                                "kvp=83.9 dose=1.2 time=100 mas=10\n")));
    EXPECT_EQ(run.finish(), kExitFailed) << run.all;
    EXPECT_THAT(run.all, HasSubstr("exposure list "));
    EXPECT_THAT(run.all, HasSubstr(" ran out after 2 exposures; no more will come"));
    EXPECT_THAT(run.all, HasSubstr("run.sh: the job's exposure list "));
    EXPECT_THAT(run.all,
                HasSubstr("run.sh: the run was told to end then (SIGTERM), rather than wait out "
                          "its time-out"));
    EXPECT_THAT(run.all, Not(HasSubstr("took longer than")));
    EXPECT_THAT(readFile(binaries_ + "/job/one-short.results.xml"), HasSubstr("<TestElement "));
}

// A fluoroscopy job whose list is of radiography: the simulator names the exposure and both
// modes as the detector is set to fluoroscopy, the run is told to end then, before any exposure
// came, and the script names the list's modes as the cause, with no word of a busy machine;
// what the run holds is saved.
TEST_F(ManyPrograms, AListOfAnotherModeEndsTheRunAtOnceNamed) {
    std::string exposures = readFile((kJobs / "exposure-rates/exposures.txt").string());
    for (std::size_t at; (at = exposures.find("mode=fluoro")) != std::string::npos;)
        exposures.replace(at, 11, "mode=radio");
    const fs::path folder = job("other-mode", "exposure-rates", exposures);
    ChildProcess run(script(folder));
    EXPECT_EQ(run.finish(), kExitFailed) << run.all;
    const std::string list = (folder / "exposures.txt").string();
    EXPECT_THAT(run.all, HasSubstr("halvex-sim: detector 1: exposure list " + list +
                                   ": exposure 1 is radiography; detector 1 waits in "
                                   "fluoroscopy: it is not sent"))
        << run.all;
    EXPECT_THAT(run.all, HasSubstr("run.sh: the job's exposure list " + list +
                                   " holds an exposure of another mode than its test measures "
                                   "in (the simulator said which above)"));
    EXPECT_THAT(run.all,
                HasSubstr("run.sh: the run was told to end then (SIGTERM), rather than wait out "
                          "its time-out"));
    EXPECT_THAT(run.all, Not(HasSubstr("  exposure 1 of "))) << "an exposure of another mode came";
    EXPECT_THAT(run.all, Not(HasSubstr("ran out after")));
    EXPECT_THAT(run.all, Not(HasSubstr("less busy")));
    EXPECT_THAT(readFile(binaries_ + "/job/other-mode.results.xml"), HasSubstr("<TestElement "));
}

// A list one exposure long: the run takes the three its test needs and completes, and the
// script names the exposure it never took rather than give the verdict.
TEST_F(ManyPrograms, AListOneLongIsNamedAndJudgesNothing) {
    const fs::path folder = job("one-long", "kvp-accuracy",
                                readFile((kJobs / "kvp-accuracy/exposures.txt").string()) +
                                    "kvp=80.0 dose=1.2 time=100 mas=10\n");
    ChildProcess run(script(folder));
    EXPECT_EQ(run.finish(), kExitFailed) << run.all;
    EXPECT_THAT(run.all,
                HasSubstr("run.sh: the job's exposure list " + (folder / "exposures.txt").string() +
                          " holds 1 more exposure than the run took"))
        << run.all;
    EXPECT_THAT(run.all, Not(HasSubstr("verdict:")));
    EXPECT_THAT(readFile(binaries_ + "/job/one-long.halvex-sim.log"),
                HasSubstr(" ended with 1 of its 4 exposures not taken\n"));
}

// A simulator started by hand serving a detector of another serial in the job's USB device
// folder: the job would measure that detector's exposures, so it is refused before its
// simulator starts, naming the detector, its process and how to end it; nothing of the job's
// earlier outputs is removed.
TEST_F(ManyPrograms, AJobIsRefusedWhereAnotherSimulatorServesADetector) {
    const testing::Simulator other(binaries_, file("exposures.txt"),
                                   {"--detector", "kind=4,serial=5,link=usb"}, 0);
    ASSERT_TRUE(other.ready());
    const fs::path folder = job("beside", "kvp-accuracy");
    const std::string earlier = binaries_ + "/job/beside.results.xml";
    writeFile(earlier, "an earlier run's");
    ChildProcess run(script(folder));
    EXPECT_EQ(run.finish(), kExitFailed) << run.all;
    EXPECT_THAT(run.all, HasSubstr("run.sh: the simulator could not start: halvex-sim: the USB "
                                   "device folder "));
    EXPECT_THAT(run.all, HasSubstr(" holds detectors another simulator serves: halvex-4-5, served "
                                   "by another simulator, halvex-sim (process " +
                                   std::to_string(other.pid()) +
                                   "): end it (quit or Ctrl+D in its terminal, or kill " +
                                   std::to_string(other.pid()) +
                                   "); or give this one a USB "
                                   "device folder of its own (NRUSB_DIR=FOLDER)"))
        << run.all;
    EXPECT_THAT(run.all, Not(HasSubstr("verdict:")));
    EXPECT_EQ(readFile(earlier), "an earlier run's");
}

// The job's simulator killed while the run measures: the script says it ended and how (a
// signal it caught it names with its sender), the run's cause is the detector lost, never the
// operator's script, and what was measured is kept.
TEST_F(ManyPrograms, ASimulatorKilledDuringTheJobIsToldAsTheDetectorLost) {
    const std::pair<int, std::string> cases[] = {
        {SIGKILL, "by SIGKILL: the run lost its detector"},
        {SIGTERM, "by SIGTERM, sent by "},
    };
    for (const auto& c : cases) {
        const int signal = c.first;
        const std::string& how = c.second;
        SCOPED_TRACE(how);
        ChildProcess run(script(job("killed", "radiographic")));
        pid_t killed = 0;
        const int exit = run.finish([&](const std::string& line) {
            if (killed == 0 && line.find("  exposure 1 of 2") != std::string::npos) {
                killed = simulatorUnder(run.pid());
                ASSERT_GT(killed, 0) << "no simulator under the script";
                ::kill(killed, signal);
            }
        });
        ASSERT_GT(killed, 0) << run.all;
        EXPECT_EQ(exit, kExitFailed) << run.all;
        EXPECT_THAT(run.all, HasSubstr("run.sh: the simulator (process " + std::to_string(killed) +
                                       ") ended during the run, " + how))
            << run.all;
        EXPECT_THAT(run.all, HasSubstr("the detector was lost during the run"));
        EXPECT_THAT(run.all, Not(HasSubstr("the operator's script went wrong")));
        EXPECT_THAT(run.all, Not(HasSubstr("the simulator said what stands above")));
        EXPECT_THAT(readFile(binaries_ + "/job/killed.results.xml"), HasSubstr("<TestElement "));
    }
}

// XDG_RUNTIME_DIR naming /tmp, which every user may write: the simulator's devices, the
// detector library's lock and the writer's rules all take /tmp/ovant-<euid>.
TEST_F(ManyPrograms, XdgRuntimeDirTmpIsOneRuntimeFolderForEveryProgram) {
    const fs::path runtime = "/tmp/ovant-" + std::to_string(::geteuid());
    const std::string serial = std::to_string(200000 + ::getpid() % 700000);
    ChildProcess sim({"/usr/bin/env", "-u", "NRUSB_DIR", "XDG_RUNTIME_DIR=/tmp",
                      binaries_ + "/bin/halvex-sim", "--no-stdin", "--no-control", "--detector",
                      "kind=4,serial=" + serial});
    bool plugged = false;
    sim.finish([&](const std::string& line) {
        if (line.find("halvex-sim: running") != std::string::npos) {
            plugged = fs::exists(fs::symlink_status(runtime / "nrusb" / ("halvex-4-" + serial)));
            sim.signal(SIGTERM);
        }
    });
    EXPECT_TRUE(plugged) << sim.all;
    const std::string lock = (runtime / "lock.OVANTNRDLL").string();
    EXPECT_EQ(ovant("report '" + std::string(OVANT_TEST_DATA_DIR) +
                        "/judged-rows-stored-earlier.results.xml' --pdf '" + lock + "'",
                    "XDG_RUNTIME_DIR=/tmp"),
              kExitFailed)
        << output();
    EXPECT_THAT(output(), HasSubstr(lock + ", a lock the system keeps in its runtime folder"));
}

}  // namespace
}  // namespace ovant
