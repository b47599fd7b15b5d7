// Locks of the user's that another program holds, through the built programs: a command that
// must take one waits a bounded time, says whose lock it waits for, and ends naming it with
// exit code 1; a signal to end ends the wait at once; a run that finds the detector library's
// lock held says which program holds the detectors. This process holds the locks, as another
// program stopped in the middle of a change would (flock belongs to the open file, so the
// command cannot take one this process holds). `timeout` is a hang guard only.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/single_instance.h>

#include "Ovant.h"
#include "built_programs.h"
#include "child_process.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::writeFile;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;

struct Lock {
    const char* command;
    bool registry;  // the registry's (right after setup, with the preferences still to write),
                    // else the message bus's
};

class HeldLock : public testing::BuiltPrograms {
  protected:
    // Holds the lock file at path (made, with its folder, when missing); closed after the case.
    void hold(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all);
        held_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_EQ(::flock(held_, LOCK_EX | LOCK_NB), 0) << path;
    }
    void TearDown() override {
        if (held_ >= 0) {
            ::close(held_);
        }
    }

    // A command as a person types it, with the lock's wait set in milliseconds.
    ChildProcess command(const std::vector<std::string>& args, const std::string& waitMs) {
        // --foreground: a signal to timeout reaches the command once, not also as its group's.
        std::vector<std::string> line{"/usr/bin/timeout", "--foreground", "120",
                                      binaries_ + "/bin/ovant"};
        line.insert(line.end(), args.begin(), args.end());
        return ChildProcess(line, {"OVANT_LOCK_WAIT_MS=" + waitMs}, file(""));
    }
    std::vector<std::string> commandOf(const std::string& name) {
        writeFile(file("t.xml"), testing::radiographyGroup(2));
        writeFile(file("op.txt"), "window FHalvexTestGuide close\n");
        if (name == "run") {
            return {"run",          file("t.xml"), "--operator",
                    file("op.txt"), "--results",   file("t.results.xml")};
        }
        if (name == "configure") {
            return {"configure", file("t.xml"), "--operator", file("op.txt")};
        }
        if (name == "preferences") {
            return {"preferences", "--operator", file("op.txt")};
        }
        if (name == "report") {
            return {"report",
                    std::string(OVANT_TEST_DATA_DIR) + "/ended-early-stored-earlier.results.xml",
                    "--pdf", file("t.pdf")};
        }
        return {name};
    }

    // Right after setup, holds the lock; the words that name it.
    std::string holdAfterSetup(const Lock& lock) {
        std::filesystem::remove_all(file("registry"));
        EXPECT_EQ(ovant("setup"), 0) << output();
        const std::string path =
            lock.registry ? file("registry/HKEY_LOCAL_MACHINE.lock") : file("bus/messages");
        hold(path);
        return (lock.registry ? "the registry's lock " : "the message bus's lock ") + path;
    }

    const std::string holder_ = "another process (process " + std::to_string(::getpid()) + ")";
    int held_ = -1;
};

const Lock kLocks[] = {{"run", false}, {"list-tests", true}, {"report", true}};

// Each waits once for the lot of what the lock guards (the ten preferences of a plug-in wait
// together), is told after a second, and ends with the lock and its holder named, before it
// lists, edits, prints or runs anything.
TEST_F(HeldLock, ACommandWaitsABoundedTimeTellsWhoseLockAndEnds) {
    for (const Lock& lock : kLocks) {
        SCOPED_TRACE(std::string(lock.command) + (lock.registry ? ", registry" : ", bus"));
        const std::string named = holdAfterSetup(lock);
        // 1.5 s: told after its first second.
        ChildProcess run = command(commandOf(lock.command), "1500");
        EXPECT_EQ(run.finish(), kExitFailed) << run.all;
        const std::string waiting = "ovant: " + holder_ + " holds " + named + "; waiting\n";
        EXPECT_THAT(run.all, HasSubstr(waiting)) << run.all;
        EXPECT_EQ(run.all.find(waiting), run.all.rfind(waiting)) << "told more than once";
        EXPECT_THAT(run.all, HasSubstr("ovant: " + holder_ + " held " + named + " for 1.5 s" +
                                       (lock.registry ? ": the registry was not changed" : "") +
                                       "; end that process, or wait for it, and try again\n"))
            << run.all;
        EXPECT_THAT(run.all, Not(HasSubstr("  100  Reproducibility"))) << run.all;
        EXPECT_FALSE(std::filesystem::exists(file("t.results.xml")));
        ::close(std::exchange(held_, -1));
    }
}

// Only a run reaches a detector: the other commands never load the detector library, so the
// message bus it registers its messages on never holds them up.
TEST_F(HeldLock, ACommandThatReachesNoDetectorWaitsForNoneOfTheDetectorLibrarysLocks) {
    for (const char* name : {"list-tests", "preferences", "configure", "report"}) {
        SCOPED_TRACE(name);
        holdAfterSetup({name, false});
        // Told after its first second, were it to wait.
        ChildProcess command = this->command(commandOf(name), "1500");
        EXPECT_NE(command.finish(), -1) << command.all;
        EXPECT_THAT(command.all, Not(HasSubstr("waiting"))) << command.all;
        ::close(std::exchange(held_, -1));
    }
}

// A report holds nothing of the detectors: a run started while it prints (held here at its
// first line of the standard error, the record's exit code, which it writes after the PDF
// with its plug-ins still loaded) finds its detector and measures.
TEST_F(HeldLock, ARunStartedWhileAReportPrintsFindsItsDetector) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    ChildProcess report(
        {binaries_ + "/bin/ovant", "report",
         std::string(OVANT_TEST_DATA_DIR) + "/judged-rows-stored-earlier.results.xml", "--pdf",
         file("r.pdf")},
        {}, file(""), ChildProcess::Piped::errorOnly);
    // Its standard error full before it writes there: it stops at its first line.
    const int filling = ::open(("/proc/self/fd/" + std::to_string(report.output())).c_str(),
                               O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filling, 0);
    const std::string filler(4096, '.');
    while (::write(filling, filler.data(), filler.size()) > 0) {
    }
    ::close(filling);
    bool printed = false;
    for (int i = 0; i < 600 && !printed; ++i) {
        printed = std::filesystem::exists(file("r.pdf"));
        ::usleep(100'000);
    }
    ASSERT_TRUE(printed) << "waited 60 s for the report's PDF";

    writeOneExposureRun();
    {
        const testing::Simulator simulator(binaries_, file("exposures.txt"), {}, 600);
        ASSERT_TRUE(simulator.ready());
        ChildProcess run = command({"run", file("t.xml"), "--operator", file("op.txt"), "--results",
                                    file("t.results.xml"), "--timeout", "100"},
                                   "1000");
        EXPECT_NE(run.finish(), -1);
        EXPECT_THAT(run.all, HasSubstr("    100  Reproducibility  ")) << run.all;
        EXPECT_THAT(run.all, Not(HasSubstr("No Detector Found"))) << run.all;
        EXPECT_THAT(run.all, Not(HasSubstr("holds the detectors"))) << run.all;
    }
    // What it wrote since, read to its end: the report goes on and ends as its record does.
    EXPECT_EQ(report.finish(), kExitTestsFailed) << report.all;
}

// SIGTERM in a wait that would last ten minutes ends it at once, and the command with exit 1,
// as a signalled run ends.
TEST_F(HeldLock, ASignalToEndEndsTheWaitAndTheCommand) {
    const Lock cases[] = {{"report", true}, {"run", false}, {"list-tests", true}};
    for (const Lock& lock : cases) {
        SCOPED_TRACE(std::string(lock.command) + (lock.registry ? ", registry" : ", bus"));
        const std::string named = holdAfterSetup(lock);
        ChildProcess run = command(commandOf(lock.command), "600000");
        EXPECT_EQ(run.finish([&](const std::string& line) {
            if (line.find("; waiting") != std::string::npos) {
                run.signal(SIGTERM);
            }
        }),
                  kExitFailed)
            << run.all;
        EXPECT_THAT(run.all,
                    HasSubstr("ovant: SIGTERM ended the wait for " + named + ", which " + holder_ +
                              " holds" + (lock.registry ? ": the registry was not changed" : "")))
            << run.all;
        EXPECT_FALSE(std::filesystem::exists(file("t.results.xml")));
        ::close(std::exchange(held_, -1));
    }
}

// A second run while another program has the detectors cannot reach the simulator however
// it runs: it says who holds them, not to start the simulator.
TEST_F(HeldLock, ARunWhoseDetectorsAnotherProgramHoldsNamesIt) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("exposures.txt"), "kvp=80 dose=1.2 time=100 mas=10\n");
    const testing::Simulator simulator(binaries_, file("exposures.txt"), {}, 600);
    ASSERT_TRUE(simulator.ready());
    const platform::SingleInstanceLock detectors("OVANTNRDLL");
    ASSERT_TRUE(detectors.owned());
    writeFile(file("t.xml"), testing::radiographyGroup(2));
    writeFile(file("op.txt"),
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FScanForDetectors wait\n");
    ChildProcess run = command(
        {"run", file("t.xml"), "--operator", file("op.txt"), "--results", file("t.results.xml")},
        "1000");
    EXPECT_EQ(run.finish(), kExitFailed) << run.all;
    const std::string program(program_invocation_short_name);
    EXPECT_THAT(run.all,
                HasSubstr("libOvantNRDll: another program, " + program.substr(0, 15) +
                          " (process " + std::to_string(::getpid()) + "), holds the detectors"))
        << run.all;
    EXPECT_THAT(run.all, HasSubstr("run ended: another program held the detectors")) << run.all;
    EXPECT_THAT(run.all, Not(HasSubstr("start the detector simulator"))) << run.all;
    // The windows closed and the entries left follow from it, not from the script.
    EXPECT_THAT(run.all, Not(HasSubstr("the operator's script went wrong"))) << run.all;
}

}  // namespace
}  // namespace ovant
