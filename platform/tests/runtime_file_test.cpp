// The files the system keeps for itself (locks, the bus's table, the registry's hives) and the
// folders that hold them: whatever another program or person left in their place is refused at
// once, naming the file, what stands there and the fix; nothing is waited on, no link is
// followed, and the refusal is kept for the program to tell.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/environment_problem.h"
#include "platform/message_bus.h"
#include "platform/registry.h"
#include "platform/runtime_folder.h"
#include "platform/single_instance.h"
#include "platform/sync.h"
#include "platform/testing/PlantedFiles.h"
#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A file of the system's, and a use of it that must refuse what stands there.
struct Use {
    const char* name;
    const char* what;  // how the refusal names the file
    std::function<fs::path(const fs::path& root)> file;
    std::function<void()> use;  // raises the refusal, or tells it by its result
};

const Use kUses[] = {
    {"taking a single-instance lock", "the lock",
     [](const fs::path& root) { return root / "run/ovant/lock.OVANTNRDLL"; },
     [] { SingleInstanceLock lock("OVANTNRDLL"); }},
    {"reading a hive", "the registry's hive",
     [](const fs::path& root) { return root / "registry/HKEY_LOCAL_MACHINE.txt"; },
     [] { Registry::value(Hive::LocalMachine, "Software", "x"); }},
    {"changing a hive", "the registry's hive",
     [](const fs::path& root) { return root / "registry/HKEY_CURRENT_USER.txt"; },
     [] { Registry::setValue(Hive::CurrentUser, "Software", "x", std::uint32_t{1}); }},
    {"taking a hive's lock", "the registry's lock",
     [](const fs::path& root) { return root / "registry/HKEY_LOCAL_MACHINE.lock"; },
     [] { Registry::setValue(Hive::LocalMachine, "Software", "x", std::uint32_t{1}); }},
    {"registering a message", "the message bus's table",
     [](const fs::path& root) { return root / "bus/messages"; },
     [] {
         if (MessageBus::registerMessage("Nimbrel Device Arrival") == 0) {
             throw PlatformError("no number");  // the table's refusal is noted, not raised
         }
     }},
};

bool noted(Refused what, const std::string& text) {
    for (const auto& problem : takeEnvironmentProblems()) {
        if (problem.what == what && problem.text == text) {
            return true;
        }
    }
    return false;
}

// The shapes any user can plant, or those only root can (anotherUsers).
void checkWhatStandsInAFilesPlace(bool anotherUsers) {
    for (const Use& use : kUses) {
        for (const auto& shape : testing::plantedFiles()) {
            if (shape.needsRoot != anotherUsers) {
                continue;
            }
            SCOPED_TRACE(std::string(use.name) + ", " + shape.name);
            test::TempWorld world;
            const fs::path file = use.file(world.root());
            fs::create_directories(file.parent_path());
            fs::permissions(file.parent_path(), fs::perms::owner_all);
            shape.plant(file);
            takeEnvironmentProblems();
            const auto kindBefore = fs::symlink_status(file).type();
            const std::string told = std::string(use.what) + " " + file.string() + " " + shape.told;
            try {
                use.use();
                ADD_FAILURE() << "not refused";
            } catch (const PlatformError& e) {
                if (std::string(e.what()) != "no number") {
                    EXPECT_EQ(e.what(), told);
                }
            }
            EXPECT_TRUE(noted(Refused::runtimeFile, told)) << told;
            EXPECT_EQ(fs::symlink_status(file).type(), kindBefore) << "what stood there changed";
            EXPECT_FALSE(fs::exists(file.parent_path() / "nowhere")) << "made through the link";
            if (fs::exists(file.parent_path() / "target")) {
                std::ifstream target(file.parent_path() / "target");
                std::string text;
                std::getline(target, text);
                EXPECT_EQ(text, "kept") << "written through the link";
            }
        }
    }
}

TEST(RuntimeFileTest, WhatStandsInAFilesPlaceIsRefusedNamedAndNoted) {
    checkWhatStandsInAFilesPlace(false);
}

TEST(RuntimeFileTest, WhatAnotherUserPutInAFilesPlaceIsRefusedNamedAndNoted) {
    if (!testing::isRoot()) {
        GTEST_SKIP() << "another user's shapes need root to plant";
    }
    checkWhatStandsInAFilesPlace(true);
}

// Who holds a lock is asked after something went wrong: a lock file that is no file is no
// holder, told at once (a named pipe would hold the reader for ever), never raised.
void checkNoHolderIsRead(bool anotherUsers) {
    for (const auto& shape : testing::plantedFiles()) {
        if (shape.needsRoot != anotherUsers) {
            continue;
        }
        SCOPED_TRACE(shape.name);
        test::TempWorld world;
        const fs::path file = world.root() / "run/ovant/lock.OVANTNRDLL";
        fs::create_directories(file.parent_path());
        fs::permissions(file.parent_path(), fs::perms::owner_all);
        shape.plant(file);
        EXPECT_EQ(SingleInstanceLock::holderElsewhere("OVANTNRDLL"), "");
    }
}

TEST(RuntimeFileTest, NoHolderIsReadFromWhatIsNoLockFile) {
    checkNoHolderIsRead(false);
}

TEST(RuntimeFileTest, NoHolderIsReadFromAnotherUsersShapeAtTheLock) {
    if (!testing::isRoot()) {
        GTEST_SKIP() << "another user's shapes need root to plant";
    }
    checkNoHolderIsRead(true);
}

// A runtime folder given that does not exist, or is a file, is told with the fix and never made:
// only the system's own folder inside an existing one is.
TEST(RuntimeFileTest, AGivenRuntimeFolderThatIsNoFolderIsToldNotMade) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        // Told after "cannot make the runtime folder GIVEN/ovant: ", around the given folder.
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"none", [](const fs::path&) {}, "the folder ",
         " (XDG_RUNTIME_DIR) does not exist: set XDG_RUNTIME_DIR to a folder of your own that "
         "exists"},
        {"a file", [](const fs::path& at) { std::ofstream(at) << "kept\n"; }, "",
         " (XDG_RUNTIME_DIR) is a file, not a folder: set XDG_RUNTIME_DIR to a folder of your "
         "own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempWorld world;
        world.set("OVANT_BUS_DIR", std::nullopt);
        const fs::path given = world.root() / "run";
        fs::remove(given);
        c.plant(given);
        const auto kindBefore = fs::symlink_status(given).type();
        const std::string told = "cannot make the runtime folder " + (given / "ovant").string() +
                                 ": " + c.before + given.string() + c.after;
        try {
            runtimeFolder();
            ADD_FAILURE() << "not refused";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.what(), told);
        }
        EXPECT_EQ(fs::symlink_status(given).type(), kindBefore) << "made or changed";
    }
}

// The runtime folder (and the bus folder in it) that cannot be used names its fault and the
// fix in every use; one of the user's own that others could use is made private. The folders
// any user can plant, or those only root can (anotherUsers).
void checkUnusableRuntimeFolders(bool anotherUsers) {
    auto cases = testing::plantedRuntimeFolders();
    cases.push_back({"the user's, open to all",
                     [](const fs::path& at) {
                         fs::create_directory(at);
                         fs::permissions(at, fs::perms::all);
                     },
                     ""});
    const std::function<void()> uses[] = {
        [] { runtimeFolder(); },
        [] { SingleInstanceLock lock("OVANTNRDLL"); },
        [] {
            if (MessageBus::registerMessage("Nimbrel Device Arrival") == 0) {
                throw PlatformError("no number");
            }
        },
    };
    for (const auto& c : cases) {
        if (c.needsRoot != anotherUsers) {
            continue;
        }
        SCOPED_TRACE(c.name);
        for (const auto& use : uses) {
            test::TempWorld world;
            world.set("OVANT_BUS_DIR", std::nullopt);  // the bus folder in the runtime folder
            const fs::path folder = world.root() / "run/ovant";
            fs::create_directories(folder.parent_path());
            c.plant(folder);
            takeEnvironmentProblems();
            const std::string told = "the runtime folder " + folder.string() + " " + c.told;
            if (c.told.empty()) {
                EXPECT_NO_THROW(use());
                EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
                EXPECT_TRUE(takeEnvironmentProblems().empty());
                continue;
            }
            try {
                use();
                ADD_FAILURE() << "not refused";
            } catch (const PlatformError& e) {
                if (std::string(e.what()) != "no number") {
                    EXPECT_EQ(e.what(), told);
                }
            }
            EXPECT_TRUE(noted(Refused::runtimeFolder, told)) << told;
        }
    }
}

TEST(RuntimeFileTest, AnUnusableRuntimeFolderIsToldWithItsFix) {
    checkUnusableRuntimeFolders(false);
}

TEST(RuntimeFileTest, AnotherUsersRuntimeFolderIsToldWithItsFix) {
    if (!testing::isRoot()) {
        GTEST_SKIP() << "another user's folders need root to plant";
    }
    checkUnusableRuntimeFolders(true);
}

// A shortage is named with the limit a person can raise, however it shows: an exception of the
// run-time, one of starting a thread, or the platform's own failure to make a descriptor.
TEST(EnvironmentProblemTest, AShortageIsNamedAndKeptOnce) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool noted;
        Refused what = Refused::memory;
        std::string words = {};
    };
    const Case cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, true, Refused::memory, "out of memory"},
        {"no thread",
         [] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         true, Refused::memory, "no thread could be started"},
        {"no descriptor",
         [] { throw std::system_error(std::make_error_code(std::errc::too_many_files_open)); },
         true, Refused::openFiles, "too many open files"},
        {"another error",
         [] { throw std::system_error(std::make_error_code(std::errc::permission_denied)); },
         false},
        {"a fault", [] { throw std::logic_error("fault"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeEnvironmentProblems();
        for (int i = 0; i < 2; ++i) {
            bool passed = false;
            try {
                passed = !passOverResourceFailure("the scan", c.fail);
            } catch (...) {
                passed = false;
            }
            EXPECT_EQ(passed, c.noted);
        }
        EXPECT_EQ(shortage(), c.noted ? std::optional(c.what) : std::nullopt);
        const auto problems = takeEnvironmentProblems();
        ASSERT_EQ(problems.size(), c.noted ? 1u : 0u);
        if (c.noted) {
            EXPECT_EQ(problems[0].what, c.what);
            EXPECT_THAT(problems[0].text, ::testing::StartsWith("the scan: " + c.words));
        }
        EXPECT_FALSE(shortage());
    }
    // The platform's own, noted where it was raised: passed over, not noted twice.
    EXPECT_FALSE(passOverResourceFailure("the scan", [] { throw ShortageError("noted"); }));
    EXPECT_TRUE(takeEnvironmentProblems().empty());
}

// With the descriptors used up, the platform's failure names them and the process's limit, and
// the program finds it kept.
TEST(EnvironmentProblemTest, RunningOutOfOpenFilesIsToldWithTheLimit) {
    EXPECT_EQ(test::inChild([] {
                  takeEnvironmentProblems();
                  const int next = ::dup(0);  // the lowest free descriptor
                  ::close(next);
                  const rlimit limit{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
                  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                      return 2;
                  }
                  const std::string words =
                      "cannot make an event: too many open files (this "
                      "process may have " +
                      std::to_string(next) +
                      " open at once: ulimit -n "
                      "raises it)";
                  try {
                      Event event(ResetMode::Manual);
                      event.pollFd();
                      return 3;
                  } catch (const PlatformError& e) {
                      if (e.what() != words) {
                          return 4;
                      }
                  }
                  const auto problems = takeEnvironmentProblems();
                  return problems.size() == 1 && problems[0].what == Refused::openFiles &&
                                 problems[0].text == words
                             ? 0
                             : 5;
              }),
              0);
}

}  // namespace
}  // namespace platform
