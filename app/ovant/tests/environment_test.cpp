// What the environment refuses a command, through the built programs: a runtime folder or a
// file the system keeps (a lock, the bus's table, a hive) that another program or person left
// as something else, and open files or memory that run out. Each is told with its cause and the
// fix; nothing is waited on, no link is followed; a run that was made keeps its summary and
// last line and ends with the cause; a shortage is never told as a missing detector. The
// simulator serves a detector throughout, so a run that finds none found none for that cause.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/testing/PlantedFiles.h>
#include <platform/testing/Programs.h>
#include <platform/testing/Sanitizers.h>

#include "Ovant.h"
#include "built_programs.h"
#include "child_process.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

namespace fs = std::filesystem;
using host::testing::writeFile;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;

class Environment : public testing::BuiltPrograms {
  protected:
    void SetUp() override {
        BuiltPrograms::SetUp();
        if (IsSkipped()) {
            return;
        }
        writeOneExposureRun();
    }

    // A run of the template as a person types it, behind prefix (prlimit ...); with the
    // simulator serving the detector. `timeout` is a hang guard only.
    int run(const std::vector<std::string>& prefix = {}) {
        const testing::Simulator simulator(binaries_, file("exposures.txt"), {}, 600);
        EXPECT_TRUE(simulator.ready());
        std::vector<std::string> line{"/usr/bin/timeout", "--foreground", "120"};
        line.insert(line.end(), prefix.begin(), prefix.end());
        line.insert(line.end(),
                    {binaries_ + "/bin/ovant", "run", file("t.xml"), "--operator", file("op.txt"),
                     "--results", file("t.results.xml"), "--timeout", "100"});
        ChildProcess command(line, {}, file(""));
        const int exit = command.finish();
        said_ = command.all;
        return exit;
    }

    // The summary and the last line of a run that was made, the results saved, ending with cause
    // among the causes of exit code 1.
    void expectSummaryEndingWith(const std::string& cause) {
        EXPECT_THAT(said_, HasSubstr("\n  1  Radiography  ")) << said_;
        EXPECT_THAT(said_, HasSubstr("\nrun ended: ")) << said_;
        const std::string last = said_.substr(said_.rfind("\nrun ended: ") + 1);
        EXPECT_THAT(last, HasSubstr(cause)) << said_;
        // The windows closed where the script could not go on follow from the cause.
        EXPECT_THAT(last, Not(HasSubstr("the operator's script went wrong"))) << said_;
        EXPECT_THAT(last, HasSubstr("; results saved to " + file("t.results.xml") + "\n")) << said_;
        EXPECT_TRUE(fs::exists(file("t.results.xml")));
    }

    std::string said_;
};

// What is left in a file's place: what a person most likely meets.
std::vector<platform::testing::Planted> shapes() {
    auto planted = platform::testing::plantedFiles();
    std::erase_if(planted, [](const auto& shape) {
        return shape.name != std::string("named pipe") && shape.name != std::string("folder") &&
               shape.name != std::string("link to nowhere");
    });
    return planted;
}

// A file the system keeps, and what becomes of a command that meets something else there.
struct Kept {
    const char* file;     // in the test's folder
    const char* what;     // how the refusal names it
    const char* command;  // "run", "setup"
    bool measured;        // the run still measures test 100 (its detector was reached)
    bool ran = true;      // a run was made
};

const Kept kKept[] = {
    // The detector library's lock: the library serves no detector.
    {"ovant/lock.OVANTNRDLL", "the lock", "run", false},
    // The bus's table: the run goes on without the device messages.
    {"bus/messages", "the message bus's table", "run", true},
    // The registry's lock, after setup: the plug-in's preferences go unsaved.
    {"registry/HKEY_LOCAL_MACHINE.lock", "the registry's lock", "run", true},
    // The hive: the plug-in's preferences cannot be read, nothing is run; setup makes nothing.
    {"registry/HKEY_LOCAL_MACHINE.txt", "the registry's hive", "run", false, false},
    {"registry/HKEY_LOCAL_MACHINE.txt", "the registry's hive", "setup", false, false},
};

TEST_F(Environment, AKeptFileThatIsNoFileIsRefusedNamedAndNeverWaitedOn) {
    for (const Kept& kept : kKept) {
        for (const auto& shape : shapes()) {
            SCOPED_TRACE(std::string(kept.command) + " with " + kept.file + " a " + shape.name);
            const fs::path path = file(kept.file);
            fs::remove_all(file("registry"));
            fs::remove_all(file("ovant"));
            fs::remove_all(file("bus"));
            fs::remove(file("t.results.xml"));
            if (kept.command == std::string("run")) {
                ASSERT_EQ(ovant("setup"), 0) << output();
            }
            fs::create_directories(path.parent_path());
            fs::permissions(path.parent_path(), fs::perms::owner_all);
            fs::remove_all(path);
            shape.plant(path);
            const std::string told =
                std::string(kept.what) + " " + path.string() + " " + shape.told;
            int exit = 0;
            if (kept.command == std::string("run")) {
                exit = run();
            } else {
                exit = ovant(kept.command);
                said_ = output();
            }
            EXPECT_EQ(exit, kExitFailed) << said_;
            EXPECT_THAT(said_, HasSubstr(told + "\n")) << said_;
            EXPECT_THAT(said_, Not(HasSubstr("no detector answered"))) << said_;
            EXPECT_FALSE(fs::exists(path.parent_path() / "nowhere")) << "made through the link";
            if (kept.ran) {
                expectSummaryEndingWith("a file the system keeps could not be used");
                EXPECT_THAT(said_, HasSubstr(kept.measured ? "    100  Reproducibility  pass\n"
                                                           : "    100  Reproducibility  not "
                                                             "evaluated\n"))
                    << said_;
            } else {
                EXPECT_FALSE(fs::exists(file("t.results.xml")));
            }
        }
    }
}

// A runtime folder that cannot be used is told with its fix; the run made without it keeps its
// summary and last line: the folders any user can plant, or another user's (as root).
class RuntimeFolders : public Environment {
  protected:
    void check(bool anotherUsers);
};

TEST_F(RuntimeFolders, AnUnusableOneIsToldWithItsFixAndTheRunKeepsItsEnd) {
    check(false);
}

TEST_F(RuntimeFolders, AnotherUsersIsToldWithItsFixAndTheRunKeepsItsEnd) {
    if (!platform::testing::isRoot()) {
        GTEST_SKIP() << "another user's folder needs root to plant (chown)";
    }
    check(true);
}

void RuntimeFolders::check(bool anotherUsers) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    for (const auto& c : platform::testing::plantedRuntimeFolders()) {
        if (c.needsRoot != anotherUsers) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const fs::path folder = file("ovant");
        fs::remove_all(folder);
        fs::remove(file("t.results.xml"));
        c.plant(folder);
        EXPECT_EQ(run(), kExitFailed) << said_;
        // Told once, by the program or by the detector library as it found it.
        const std::string told = ": the runtime folder " + folder.string() + " " + c.told + "\n";
        EXPECT_THAT(said_, HasSubstr(told)) << said_;
        EXPECT_EQ(said_.find(told), said_.rfind(told)) << said_;
        EXPECT_THAT(said_, Not(HasSubstr("no detector answered"))) << said_;
        expectSummaryEndingWith("a folder the system keeps could not be used");
        fs::remove_all(folder);
    }
}

// A USB device folder named that is not there (a misspelt NRUSB_DIR, one the simulator was not
// started with) is told with its variable, never as "no detector answered".
TEST_F(Environment, AUsbDeviceFolderNamedThatIsNotThereIsTold) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string missing = file("misspelt/nrusb");
    EXPECT_EQ(run({"/usr/bin/env", "NRUSB_DIR=" + missing}), kExitFailed) << said_;
    EXPECT_THAT(said_, HasSubstr("ovant: the USB device folder " + missing +
                                 " (NRUSB_DIR) does not exist: no detector can be found in it"))
        << said_;
    EXPECT_THAT(said_, Not(HasSubstr("no detector answered"))) << said_;
    expectSummaryEndingWith("a folder the system keeps could not be used");
}

// Few open files or little memory: wherever the shortage strikes (loading a library, reading the
// template, the detector scan, a thread), the words name it and the run, if one was made, ends
// with it: never ended by a signal, never "no detector answered", never waiting for its
// time-out. Where the limit leaves enough, the run completes. Each kind is named at one of its
// limits at least. A run that was made keeps its results: the writer's reserve of descriptors
// serves the save when open files ran out.
TEST_F(Environment, AShortageOfOpenFilesOrMemoryIsNamedAndEndsTheRun) {
    // Only a prlimit that is not installed is skipped; one that is and does not run fails.
    const std::string prlimit = platform::testing::findProgram("prlimit");
    if (prlimit.empty()) {
        GTEST_SKIP() << "no prlimit on the PATH to take descriptors and memory away";
    }
    ASSERT_EQ(platform::testing::runProgram({prlimit, "--version"}), 0)
        << prlimit << " --version did not run";
    if (platform::testing::underSanitizer()) {
        GTEST_SKIP() << "the sanitizers' run-time needs the descriptors and memory taken away";
    }
    struct Limit {
        std::string option;
        std::string named;  // the words that name the shortage
        std::string ended;  // the cause the last line gives
    };
    std::vector<Limit> limits;
    for (const int files : {8, 11, 12, 14, 16}) {
        limits.push_back(
            {"--nofile=" + std::to_string(files), "too many open files (", "open files"});
    }
    for (const int mebibytes : {40, 80}) {
        limits.push_back(
            {"--as=" + std::to_string(mebibytes << 20), "of memory: ulimit -v", "memory"});
    }
    ASSERT_EQ(ovant("setup"), 0) << output();
    std::map<std::string, int> namedOf;
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.option);
        fs::remove(file("t.results.xml"));
        const int exit = run({prlimit, limit.option});
        if (exit == 127 &&
            said_.find("error while loading shared libraries") != std::string::npos) {
            continue;  // the loader's own words, before the program: too little to start at all
        }
        ASSERT_TRUE(exit == kExitOK || exit == kExitFailed) << "exit " << exit << "\n" << said_;
        EXPECT_THAT(said_, Not(HasSubstr("no detector answered"))) << said_;
        EXPECT_THAT(said_, Not(HasSubstr("took longer than"))) << said_;
        if (exit == kExitOK) {
            EXPECT_THAT(said_, HasSubstr("\nrun completed; results saved to ")) << said_;
            continue;
        }
        EXPECT_THAT(said_, HasSubstr(limit.named)) << said_;
        ++namedOf[limit.ended];
        if (said_.find("\n  1  Radiography  ") != std::string::npos) {
            const std::string last = said_.substr(said_.rfind("\nrun ended: ") + 1);
            EXPECT_THAT(last, HasSubstr(limit.ended)) << said_;
            EXPECT_THAT(last, HasSubstr("; results saved to " + file("t.results.xml") + "\n"))
                << said_;
            EXPECT_TRUE(fs::exists(file("t.results.xml")));
        }
    }
    for (const Limit& limit : limits) {
        EXPECT_GT(namedOf[limit.ended], 0) << "no limit named " << limit.ended;
    }
}

}  // namespace
}  // namespace ovant
