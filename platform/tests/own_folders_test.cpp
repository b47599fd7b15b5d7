// The system makes no folder but its own private ones: a variable naming a folder in a folder
// that does not exist is told with that variable, and nothing is made; a folder the person named
// keeps its mode, and of its files only the user's own ended listeners' sockets are removed;
// another user's private folder is never written, root too.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <gmock/gmock.h>

#include "platform/environment_problem.h"
#include "platform/message_bus.h"
#include "platform/registry.h"
#include "platform/runtime_folder.h"
#include "platform/single_instance.h"
#include "platform/testing/Installation.h"
#include "platform/testing/PlantedFiles.h"
#include "platform/testing/Programs.h"
#include "test_support.h"

namespace platform::own_folders {
namespace {

namespace fs = std::filesystem;

// What a use of the folder raised; empty when it went through.
std::string raised(const std::function<void()>& use) {
    // Only a PlatformError becomes words; any other exception passes through and fails the test
    // that called.
    try {
        use();
    } catch (const PlatformError& error) {
        return error.what();
    }
    return {};
}

// Points each variable at a folder three levels below the world's root, none of the three there,
// and expects words naming the variable and an untouched disk.
TEST(OwnFolders, AVariableNamingAMissingFolderIsToldAndNothingIsMade) {
    struct Case {
        const char* variable;
        std::function<void()> use;
    };
    const Case cases[] = {
        {"OVANT_REGISTRY",
         [] { Registry::setValue(Hive::CurrentUser, "Software", "x", std::uint32_t{1}); }},
        {"OVANT_BUS_DIR",
         [] {
             // registerMessage tells of a failure by returning 0, not by throwing, so the noted
             // problem is thrown here for raised() to treat the three rows alike. With no problem
             // noted, at(0) throws std::out_of_range and the test fails.
             if (MessageBus::registerMessage("Nimbrel Device Arrival") == 0) {
                 throw PlatformError(takeEnvironmentProblems().at(0).text);
             }
         }},
        {"XDG_RUNTIME_DIR", [] { runtimeFolder(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        test::TempWorld world;
        const fs::path missing = world.root() / "misspelt";
        world.set(c.variable, std::nullopt);
        ::setenv(c.variable, (missing / "deeper" / "folder").c_str(), 1);
        // The result is dropped on purpose: problems noted earlier must be gone, or at(0) above
        // could read one that this row did not cause.
        takeEnvironmentProblems();
        const std::string words = raised(c.use);
        // For the second row the words must hold "(OVANT_BUS_DIR) does not exist".
        EXPECT_NE(words.find(std::string("(") + c.variable + ") does not exist"), std::string::npos)
            << words;
        // Looking at the topmost missing folder is enough, as neither "deeper" nor "folder" can
        // exist without it.
        EXPECT_FALSE(fs::exists(missing)) << "a folder no one named was made";
    }
}

// Plants two sockets in a bus folder of mode 0755, then registers and broadcasts one message. The
// socket named after an ended process must be gone afterwards, and the other socket and the mode
// must be as they were.
TEST(OwnFolders, ANamedBusFolderKeepsItsModeAndOthersFiles) {
    test::TempWorld world;
    const fs::path bus = world.root() / "bus";
    fs::create_directory(bus);
    ASSERT_EQ(::chmod(bus.c_str(), 0755), 0);
    // The child is there only to lend its process id. Once it has ended, the id stands for a
    // listener that is gone: id 4711 would give the name "4711-0.sock".
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_TRUE(platform::testing::endOf(ended, 10)) << "a process that only exits did not end";
    // Both sockets are planted in the same way and differ only in their names, so the name has to
    // decide: "service.sock" carries no process id and must stay.
    const fs::path someonesSocket = bus / "service.sock";
    const fs::path endedListener = bus / (std::to_string(ended) + "-0.sock");
    platform::testing::plantEndedSocket(someonesSocket);
    platform::testing::plantEndedSocket(endedListener);
    MessageBus::broadcast({MessageBus::registerMessage("Nimbrel Device Arrival"), 0, 0});
    struct stat info {};
    ASSERT_EQ(::stat(bus.c_str(), &info), 0);
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits, so a change to any of these shows.
    EXPECT_EQ(info.st_mode & 07777, 0755U) << "the mode of a folder the person named changed";
    // symlink_status looks at the entry itself and follows no link.
    EXPECT_TRUE(fs::exists(fs::symlink_status(someonesSocket))) << "another program's removed";
    EXPECT_FALSE(fs::exists(fs::symlink_status(endedListener)));
}

// Every program names the runtime folder alike: a folder every user may write (/tmp, however
// named) holds one per user, a relative or empty XDG_RUNTIME_DIR names none.
TEST(OwnFolders, TheRuntimeFolderIsNamedOneWayForEveryValueOfItsVariable) {
    test::TempWorld world;
    const fs::path shared = world.root() / "shared";
    fs::create_directory(shared);
    // Writable by everyone with the sticky bit, like /tmp: this mode is what makes the folder a
    // shared one, in which each user gets a folder of their own.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // The effective user's id makes the name: user 1000 gets "ovant-1000".
    const std::string mine = "ovant-" + std::to_string(::geteuid());
    // Unset, empty and relative values fall back to /tmp. A shared folder gets the per-user name
    // inside it, a private one plain "ovant", and a slash at the end changes nothing: "/tmp/"
    // names the same folder as "/tmp".
    const struct {
        std::optional<std::string> value;
        fs::path named;
    } cases[] = {
        {std::nullopt, fs::path("/tmp") / mine},
        {"", fs::path("/tmp") / mine},
        {"run", fs::path("/tmp") / mine},
        {"/tmp", fs::path("/tmp") / mine},
        {"/tmp/", fs::path("/tmp") / mine},
        {shared.string(), shared / mine},
        {(world.root() / "run").string() + "/", world.root() / "run" / "ovant"},
        {(world.root() / "run").string(), world.root() / "run" / "ovant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        if (c.value) {
            ::setenv("XDG_RUNTIME_DIR", c.value->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        EXPECT_EQ(runtimeFolderName(), c.named);
    }
    ::setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
    // The call that hands out the folder must agree with the one that only names it.
    EXPECT_EQ(runtimeFolder(), shared / mine);
}

TEST(OwnFolders, AnotherUsersPrivateRuntimeFolderIsNeverWrittenRootToo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's folder needs root to plant";
    }
    test::TempWorld world;
    // With the bus's own variable unset, the bus has to go by the runtime folder, so
    // registerMessage below must fail for the same reason.
    world.set("OVANT_BUS_DIR", std::nullopt);
    const fs::path theirs = world.root() / "run";
    ASSERT_EQ(::chown(theirs.c_str(), 4321, 4321), 0);
    // Mode 0700 does not hold root back, so the kernel would let the write through; the refusal
    // has to come from looking at the owner.
    ASSERT_EQ(::chmod(theirs.c_str(), 0700), 0);
    const std::string words = raised([] { runtimeFolder(); });
    EXPECT_NE(words.find("belongs to another user (uid 4321)"), std::string::npos) << words;
    EXPECT_NE(words.find("XDG_RUNTIME_DIR"), std::string::npos) << words;
    EXPECT_TRUE(fs::is_empty(theirs)) << "written in another user's folder";
    EXPECT_EQ(MessageBus::registerMessage("Nimbrel Device Arrival"), 0U);
    EXPECT_TRUE(fs::is_empty(theirs)) << "written in another user's folder";
}

// A variable that names a folder of the installation (its bin/ or lib/, or a folder at any depth
// below them), there or not: refused with the variable named before anything is made, no
// folder, lock or table.
TEST(OwnFolders, NothingIsMadeInTheInstallationWhateverAVariableNames) {
    // Two steps up from the running program: for <root>/bin/program this gives <root>.
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    if (const std::string why = testing::scratchNotAllowed(root); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Made before the watch, so that the scratch's own folders are already there when the watch
    // starts and are not taken for something a row made.
    const testing::InstalledScratch scratch(root);
    const testing::InstallationWatch installation(root);
    // Shared by the five rows whose variable decides where the registry lives.
    const auto hive = [] {
        Registry::setValue(Hive::LocalMachine, "Software", "x", std::uint32_t{1});
    };
    struct Case {
        const char* variable;
        fs::path value;
        std::function<void()> use;
    };
    // The values cover a folder that is there (lib), one deep below it, and one that is not there
    // (lib/newsub), as the refusal must not depend on the folder existing.
    const Case cases[] = {
        {"OVANT_REGISTRY", root / "lib", hive},
        {"OVANT_REGISTRY", scratch.deep(), hive},
        {"OVANT_REGISTRY", root / "lib" / "newsub", hive},
        {"OVANT_REGISTRY", root / "bin" / "reg", hive},
        {"XDG_CONFIG_HOME", root / "lib", hive},
        {"XDG_RUNTIME_DIR", root / "lib", [] { runtimeFolder(); }},
        {"XDG_RUNTIME_DIR", scratch.deep(), [] { SingleInstanceLock lock("OVANTNRDLL"); }},
        {"OVANT_BUS_DIR", scratch.deep() / "bus",
         [] {
             if (MessageBus::registerMessage("Nimbrel Device Arrival") == 0) {
                 throw PlatformError(takeEnvironmentProblems().at(0).text);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value.string());
        test::TempWorld world;
        if (std::string(c.variable) == "XDG_CONFIG_HOME") {
            // OVANT_REGISTRY goes before XDG_CONFIG_HOME when the registry's place is chosen; left
            // set, it would keep this row's value from being looked at.
            world.set("OVANT_REGISTRY", std::nullopt);
        }
        world.set(c.variable, c.value);
        takeEnvironmentProblems();
        const std::string words = raised(c.use);
        EXPECT_NE(words.find(std::string("(") + c.variable +
                             "), a folder of the system's "
                             "installation"),
                  std::string::npos)
            << words;
        EXPECT_NE(words.find("set " + std::string(c.variable) + " to a folder of your own"),
                  std::string::npos)
            << words;
        // Checked after every row, so that the trace names the variable and value that led to
        // something being made.
        EXPECT_THAT(installation.made(), ::testing::IsEmpty());
        EXPECT_TRUE(fs::is_empty(scratch.deep())) << "made in the installation";
    }
}

}  // namespace
}  // namespace platform::own_folders
