/*
 * Exercises a registry kept as one text file per hive with a lock file beside it, through its
 * calls and, at the end, through its parser and serializer alone. The fixture gives every test a
 * temporary world; tests write with setValue, then read back through the registry or as raw text,
 * which shows whether a refused or broken-off change left the file as it was. Faults are brought
 * in by hooks, by damaging the file or by holding its lock. Hooks set in the test process are put
 * back by the test; the one that ends the process runs in a child.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "lock_wait_hooks.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/testing/Programs.h"
#include "registry_hooks.h"
#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHalvex = "Software\\Quelt\\ovant\\Halvex";

// Binary, so the text compares byte for byte. A file that cannot be opened gives an empty string,
// not an error.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RegistryTest : public ::testing::Test {
  protected:
    test::TempWorld world_;
    // Asks for the location at every call, so it follows a variable changed in the middle of a
    // test.
    fs::path hiveFile(Hive hive) const {
        return Registry::location() /
               (hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE.txt" : "HKEY_CURRENT_USER.txt");
    }
};

TEST_F(RegistryTest, TypedValuesSurviveAReopen) {
    // Picked to strain a text format: quotes, backslashes, a newline, a control byte, UTF-8, the
    // largest 32-bit number, bytes 0x00 and 0xFF, empty text beside empty bytes, which must keep
    // their types, and a value with an empty name. The space after \x01 is needed: "\x01caf" would
    // be read as a single hex escape.
    const std::vector<std::pair<std::string, RegistryValue>> values = {
        {"Configuration", std::string("C:\\Ovant\\Ovant Halvex.mpc")},
        {"Tricky", std::string("line\nnext \"quoted\" \\ tab\t \x01 caf\xc3\xa9")},
        {"Empty", std::string()},
        {"SleepTimeOut", std::uint32_t{5}},
        {"Max", std::uint32_t{0xFFFFFFFF}},
        {"Blob", std::vector<std::uint8_t>{0x00, 0xFF, 0x10}},
        {"NoBytes", std::vector<std::uint8_t>{}},
        {"", std::string("default value")},
    };
    for (const auto& [name, value] : values) {
        Registry::setValue(Hive::LocalMachine, kHalvex, name, value);
    }
    // A loop of its own, run after the last write, so that a later write damaging an earlier value
    // shows.
    for (const auto& [name, value] : values) {
        EXPECT_EQ(Registry::value(Hive::LocalMachine, kHalvex, name), value) << name;
    }
    EXPECT_EQ(Registry::text(Hive::LocalMachine, kHalvex, "Configuration"),
              "C:\\Ovant\\Ovant Halvex.mpc");
    EXPECT_EQ(Registry::number(Hive::LocalMachine, kHalvex, "SleepTimeOut"), 5u);
    // Asking for a number where text is stored gives nothing, just as a missing value does; no
    // conversion is tried.
    EXPECT_EQ(Registry::number(Hive::LocalMachine, kHalvex, "Configuration"), std::nullopt);
    EXPECT_EQ(Registry::text(Hive::LocalMachine, kHalvex, "Missing"), std::nullopt);
    // The same path and name in the other hive: the two share nothing.
    EXPECT_EQ(Registry::value(Hive::CurrentUser, kHalvex, "SleepTimeOut"), std::nullopt);
}

TEST_F(RegistryTest, PathsAndNamesIgnoreCaseButKeepTheirFirstSpelling) {
    Registry::setValue(Hive::CurrentUser, "Software\\Quelt", "DoseUnit", std::uint32_t{1});
    // Other letter case and a backslash at the end still reach the same key and value, so this
    // replaces the 1 above.
    Registry::setValue(Hive::CurrentUser, "SOFTWARE\\quelt\\", "doseunit", std::uint32_t{2});
    Registry::setValue(Hive::CurrentUser, "software\\QUELT", "TimeUnit", std::uint32_t{3});
    // A leading and a doubled separator are ignored too. The answer is 2, from the second write.
    EXPECT_EQ(Registry::number(Hive::CurrentUser, "\\Software\\\\Quelt", "DOSEUNIT"), 2u);
    // The value holds the second write's number but is listed as "DoseUnit", the spelling that
    // made it.
    EXPECT_EQ(Registry::valueNames(Hive::CurrentUser, "software\\quelt"),
              (std::vector<std::string>{"DoseUnit", "TimeUnit"}));
    // The empty path is the hive's root.
    EXPECT_EQ(Registry::subkeyNames(Hive::CurrentUser, ""), (std::vector<std::string>{"Software"}));
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, "SOFTWARE"));
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software\\Other"));
}

TEST_F(RegistryTest, KeysAndValuesAreDeleted) {
    Registry::setValue(Hive::LocalMachine, "A\\B\\C", "x", std::uint32_t{1});
    Registry::setValue(Hive::LocalMachine, "A", "y", std::uint32_t{2});
    Registry::createKey(Hive::LocalMachine, "A\\Empty");
    // Nobody made "B" by itself: writing to A\B\C made the keys on the way.
    EXPECT_EQ(Registry::subkeyNames(Hive::LocalMachine, "a"),
              (std::vector<std::string>{"B", "Empty"}));

    // The result tells whether something was removed, so the same call again gives false, and so
    // does a key that does not exist. Neither is an error.
    EXPECT_TRUE(Registry::deleteValue(Hive::LocalMachine, "a", "Y"));
    EXPECT_FALSE(Registry::deleteValue(Hive::LocalMachine, "a", "y"));
    EXPECT_FALSE(Registry::deleteValue(Hive::LocalMachine, "nope", "y"));
    EXPECT_TRUE(Registry::deleteKey(Hive::LocalMachine, "a\\b"));  // with its subkeys
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, "A\\B\\C"));
    EXPECT_FALSE(Registry::deleteKey(Hive::LocalMachine, "A\\B"));
    EXPECT_TRUE(Registry::keyExists(Hive::LocalMachine, "A\\Empty"));
    // A path of separators alone means the root, which cannot be deleted; this one throws instead
    // of returning false.
    EXPECT_THROW(Registry::deleteKey(Hive::LocalMachine, "\\"), PlatformError);
}

TEST_F(RegistryTest, CrashBetweenWriteAndRenameLeavesTheOldFileIntact) {
    Registry::setValue(Hive::LocalMachine, kHalvex, "SleepTimeOut", std::uint32_t{5});
    const std::string before = fileText(hiveFile(Hive::LocalMachine));

    // Run in a child because the hook ends the process. A result of 0 would mean that the save
    // went through without reaching the hook.
    const int code = test::inChild([] {
        // _exit runs no destructors, so the temporary file stays behind as it would after a crash.
        detail::setBeforeRegistryRename([] { ::_exit(42); });
        Registry::setValue(Hive::LocalMachine, kHalvex, "SleepTimeOut", std::uint32_t{99});
        return 0;
    });
    ASSERT_EQ(code, 42);  // the child died at the seam
    EXPECT_EQ(fileText(hiveFile(Hive::LocalMachine)), before);
    EXPECT_EQ(Registry::number(Hive::LocalMachine, kHalvex, "SleepTimeOut"), 5u);

    // The next write goes through and removes the temporary file the dead writer left.
    Registry::setValue(Hive::LocalMachine, kHalvex, "SleepTimeOut", std::uint32_t{7});
    EXPECT_EQ(Registry::number(Hive::LocalMachine, kHalvex, "SleepTimeOut"), 7u);
    for (const auto& entry : fs::directory_iterator(Registry::location())) {
        // A leading dot is taken for the mark of a temporary file; none may be left once a later
        // write is done.
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST_F(RegistryTest, CorruptFileIsReportedWithItsLineAndNeverOverwritten) {
    Registry::setValue(Hive::CurrentUser, "Software", "ok", std::uint32_t{1});
    const fs::path file = hiveFile(Hive::CurrentUser);
    std::string corrupt = fileText(file);
    corrupt.insert(corrupt.rfind("end\n"), "value \"broken\" number twelve\n");
    std::ofstream(file, std::ios::binary) << corrupt;

    try {
        Registry::value(Hive::CurrentUser, "Software", "ok");
        FAIL() << "no error for a corrupt file";
    } catch (const RegistryCorrupt& e) {
        EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    // Writers must refuse as well: a save rewrites the whole hive from what was parsed, so going
    // on would lose whatever could not be read.
    EXPECT_THROW(Registry::setValue(Hive::CurrentUser, "Software", "x", std::uint32_t{2}),
                 RegistryCorrupt);
    EXPECT_THROW(Registry::deleteKey(Hive::CurrentUser, "Software"), RegistryCorrupt);
    EXPECT_EQ(fileText(file), corrupt);
    // The other hive is unaffected.
    Registry::setValue(Hive::LocalMachine, "Software", "x", std::uint32_t{2});
}

// A value that would make the hive larger than the reader takes is refused, and the hive
// stays readable and writable.
TEST_F(RegistryTest, OversizedValueIsRefusedAndTheHiveStaysUsable) {
    Registry::setValue(Hive::CurrentUser, kHalvex, "Small", std::uint32_t{1});
    const std::string before = fileText(hiveFile(Hive::CurrentUser));
    // Bytes are written as two hex digits each, so 33 MiB becomes 66 MiB of text and passes the 64
    // MiB limit, though the value itself is below it.
    const std::vector<std::uint8_t> huge(std::size_t{33} << 20, 0xab);
    // The catch for RegistryCorrupt stands first, so that a refusal of the wrong kind is told
    // apart from the expected one: nothing is wrong with the file, only with the new value.
    try {
        Registry::setValue(Hive::CurrentUser, kHalvex, "Waveform", huge);
        FAIL() << "a 33 MiB value was written";
    } catch (const RegistryCorrupt&) {
        FAIL() << "refused as corrupt";
    } catch (const PlatformError& e) {
        EXPECT_NE(std::string(e.what()).find("64 MiB"), std::string::npos) << e.what();
    }
    EXPECT_EQ(fileText(hiveFile(Hive::CurrentUser)), before);
    EXPECT_EQ(Registry::number(Hive::CurrentUser, kHalvex, "Small"), 1u);
    // Deleting loads the hive and saves it again, so this one call shows it both readable and
    // writable.
    EXPECT_TRUE(Registry::deleteKey(Hive::CurrentUser, kHalvex));
}

// A full disk (a full home folder, where the registry lives by default) is told with what to do
// about it; the hive stays as it was.
TEST_F(RegistryTest, AFullDiskIsToldWithWhatToDo) {
    Registry::setValue(Hive::CurrentUser, kHalvex, "Small", std::uint32_t{1});
    const std::string before = fileText(hiveFile(Hive::CurrentUser));
    // Fails the write step alone; 0 lets the other steps of the save run as usual.
    testing::setSaveFault([](const fs::path&, testing::SaveStep step) {
        return step == testing::SaveStep::write ? ENOSPC : 0;
    });
    try {
        Registry::setValue(Hive::CurrentUser, kHalvex, "Small", std::uint32_t{2});
        // Not FAIL, which would return from the test and leave the fault set for the tests after
        // it.
        ADD_FAILURE() << "saved on a full disk";
    } catch (const PlatformError& e) {
        EXPECT_THAT(e.what(), ::testing::EndsWith(": the disk is full; free space on it, or set "
                                                  "OVANT_REGISTRY to a folder on another disk"));
    }
    testing::setSaveFault({});
    EXPECT_EQ(fileText(hiveFile(Hive::CurrentUser)), before);
}

// A home folder on a network file system without its lock service keeps no locks (flock fails
// with ENOLCK): the change is made all the same, and told once with what it costs and the fix.
TEST_F(RegistryTest, AFileSystemWithoutLocksIsToldOnceAndTheChangeIsMade) {
    // The notice is given once, so what earlier tests left behind is forgotten first, and again
    // below for the tests that follow.
    detail::resetLockWaits();
    detail::failFlocksWith(ENOLCK);
    ::testing::internal::CaptureStderr();
    Registry::setValue(Hive::CurrentUser, kHalvex, "Small", std::uint32_t{1});
    // A second change under the same fault: the comparison with the whole captured text shows that
    // it added no second notice.
    Registry::setValue(Hive::CurrentUser, kHalvex, "Small", std::uint32_t{2});
    const std::string told = ::testing::internal::GetCapturedStderr();
    detail::failFlocksWith(0);
    detail::resetLockWaits();
    EXPECT_EQ(Registry::number(Hive::CurrentUser, kHalvex, "Small"), 2u);
    EXPECT_EQ(told, std::string(program_invocation_short_name) + ": the registry's lock " +
                        (Registry::location() / "HKEY_CURRENT_USER.lock").string() +
                        " cannot be held: its file system keeps no locks (ENOLCK): the registry "
                        "is changed without it, so a change another program makes at the same "
                        "moment may be lost; set OVANT_REGISTRY to a folder on a local disk to "
                        "keep such changes apart\n");
}

// A hive cut short (by an outside copy or editor) is refused like any corrupt file and
// left as it is; one written by an earlier version, without the end marker, still loads.
TEST_F(RegistryTest, CutHiveIsRefusedAndAnOlderOneStillLoads) {
    Registry::setValue(Hive::CurrentUser, kHalvex, "SleepTimeOut", std::uint32_t{12345});
    Registry::setValue(Hive::CurrentUser, kHalvex, "Unit", std::string("mGy"));
    const fs::path file = hiveFile(Hive::CurrentUser);
    const std::string whole = fileText(file);
    ASSERT_TRUE(whole.ends_with("\nend\n"));
    // Every line left is whole and well formed; only the missing marker tells that the file was
    // cut.
    const std::string cutAtLineEnd = whole.substr(0, whole.rfind("end\n"));
    // Ends in "number 123", which reads as a valid number. Without the end marker, 123 would be
    // taken for the 12345 that was stored.
    const std::string cutInNumber = whole.substr(0, whole.find("12345") + 3);
    for (const std::string& cut : {cutAtLineEnd, cutInNumber}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << cut;
        EXPECT_THROW(Registry::value(Hive::CurrentUser, kHalvex, "Unit"), RegistryCorrupt);
        EXPECT_THROW(Registry::setValue(Hive::CurrentUser, kHalvex, "x", std::uint32_t{1}),
                     RegistryCorrupt);
        EXPECT_EQ(fileText(file), cut);
    }

    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "ovant-registry 1\nkey \"Software\"\nvalue \"Old\" number 7\n";
    EXPECT_EQ(Registry::number(Hive::CurrentUser, "Software", "Old"), 7u);
    // Saving writes the whole file anew in the current format: the header goes from 1 to 2, the
    // end marker appears and the old value is carried over.
    Registry::setValue(Hive::CurrentUser, "Software", "New", std::uint32_t{8});
    EXPECT_EQ(fileText(file),
              "ovant-registry 2\nkey \"Software\"\nvalue \"Old\" number 7\n"
              "value \"New\" number 8\nend\n");
}

// Four processes set twenty values each in one key. Every change reads the hive, adds to it and
// writes it back, so two writers not kept apart by the lock would drop each other's values.
TEST_F(RegistryTest, WritersInSeveralProcessesLoseNothing) {
    constexpr int kChildren = 4;
    constexpr int kEach = 20;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child ends here whatever happens: a fault raised on would run the rest of the
            // suite in it.
            try {
                for (int i = 0; i < kEach; ++i) {
                    // Names run from v0_0 to v3_19 and do not repeat, so a lost write lowers the
                    // count at the end.
                    Registry::setValue(Hive::LocalMachine, "Shared",
                                       "v" + std::to_string(c) + "_" + std::to_string(i),
                                       static_cast<std::uint32_t>(i));
                }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "child %d: %s\n", c, error.what());
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        // A bounded wait: a child stuck on the lock fails the test instead of hanging it.
        const std::optional<int> status = platform::testing::endOf(pid, 120);
        ASSERT_TRUE(status) << "a child setting values did not end within 120 s";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
    EXPECT_EQ(Registry::valueNames(Hive::LocalMachine, "Shared").size(),
              static_cast<std::size_t>(kChildren * kEach));
}

// Unsets the variable that wins, step by step, to uncover the next one: OVANT_REGISTRY, then
// XDG_CONFIG_HOME, then HOME. The first names the registry's folder itself; "ovant/registry" is
// added to the second and ".config/ovant/registry" to the third.
TEST_F(RegistryTest, LocationFollowsTheEnvironment) {
    EXPECT_EQ(Registry::location(), world_.root() / "registry");
    world_.set("OVANT_REGISTRY", std::nullopt);
    world_.set("XDG_CONFIG_HOME", world_.root() / "config");
    EXPECT_EQ(Registry::location(), world_.root() / "config" / "ovant" / "registry");
    world_.set("XDG_CONFIG_HOME", std::nullopt);
    world_.set("HOME", world_.root() / "home");
    EXPECT_EQ(Registry::location(), world_.root() / "home" / ".config" / "ovant" / "registry");
}

// Every file the registry keeps is one it names, so that no output is written over it.
// A hive with another name (a hard link) is replaced at its own: the person is told, on the
// standard error as for any file saved, that the other name keeps the old content; once, as the
// hive saved has no other name.
TEST_F(RegistryTest, AHiveWithAnotherNameIsToldOnTheStandardError) {
    Registry::setValue(Hive::CurrentUser, "Software", "ok", std::uint32_t{1});
    const fs::path hive = hiveFile(Hive::CurrentUser);
    const fs::path other = world_.root() / "hive-copy.txt";
    // Both names now lead to one file. A save puts a new file in place at the hive's name, so the
    // other name goes on leading to the old one.
    ASSERT_EQ(::link(hive.c_str(), other.c_str()), 0);
    const std::string before = fileText(hive);
    ::testing::internal::CaptureStderr();
    Registry::setValue(Hive::CurrentUser, "Software", "ok", std::uint32_t{2});
    Registry::setValue(Hive::CurrentUser, "Software", "ok", std::uint32_t{3});
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, std::string(program_invocation_short_name) + ": " + hive.string() +
                        ": it has another name (a hard link), which keeps the old content: only "
                        "this name holds what was saved\n");
    EXPECT_EQ(Registry::number(Hive::CurrentUser, "Software", "ok"), 3U);
    // The copy still holds the value 1, from before both saves.
    EXPECT_EQ(fileText(other), before);
}

// Writes to both hives first, so that the files belonging to each are there to be found.
TEST_F(RegistryTest, NamesEveryFileItKeeps) {
    Registry::setValue(Hive::LocalMachine, kHalvex, "SleepTimeOut", std::uint32_t{5});
    Registry::setValue(Hive::CurrentUser, "Software", "ok", std::uint32_t{1});
    const auto files = Registry::files();
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(Registry::location())) {
        EXPECT_NE(std::find(files.begin(), files.end(), entry.path()), files.end()) << entry.path();
        ++kept;
    }
    // The loop shows that every file on disk is named; equal counts show that no name is given
    // without a file.
    EXPECT_EQ(kept, files.size());
}

TEST_F(RegistryTest, OverDeepPathsAreRefused) {
    std::string deep;
    // Makes a path of 513 keys; the separator at its end adds no level.
    for (int i = 0; i < 513; ++i) {
        deep += "k\\";
    }
    EXPECT_THROW(Registry::setValue(Hive::LocalMachine, deep, "x", std::uint32_t{1}),
                 PlatformError);
}

// ---- the file format ----

TEST(RegistryFileTest, SerializeAndParseRoundTrip) {
    // The tree is built by hand, without the registry's calls, so only the format is under test.
    registry_file::Key root;
    root.values.emplace_back("rootValue", std::uint32_t{1});
    root.subkeys.push_back({"Software", {{"Name", std::string("a\"b\\c\nd")}}, {}});
    root.subkeys[0].subkeys.push_back(
        {"Quelt", {{"Blob", std::vector<std::uint8_t>{1, 2, 255}}}, {{"Empty", {}, {}}}});
    const std::string text = registry_file::serialize(root);
    // Keys stand one after another with their full paths, not nested, and a separator is written
    // as an escaped backslash. The root has a line, with an empty name, as it holds a value here;
    // "Empty" has one though it holds nothing, so that it survives. The bytes 1, 2, 255 become
    // 0102ff.
    EXPECT_EQ(text,
              "ovant-registry 2\n"
              "key \"\"\n"
              "value \"rootValue\" number 1\n"
              "key \"Software\"\n"
              "value \"Name\" text \"a\\\"b\\\\c\\nd\"\n"
              "key \"Software\\\\Quelt\"\n"
              "value \"Blob\" binary 0102ff\n"
              "key \"Software\\\\Quelt\\\\Empty\"\n"
              "end\n");
    // Compares the texts, so a part lost or changed in parsing shows in the second one.
    EXPECT_EQ(registry_file::serialize(registry_file::parse(text)), text);
}

TEST(RegistryFileTest, BadFilesNameTheLineAndTheFault) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Version 1 asks for no end marker, so rows with this header fail for their own fault and not
    // for a missing marker.
    const std::string header = "ovant-registry 1\n";
    const std::vector<Case> cases = {
        {"", "line 1: not a registry file"},
        {"ovant-registry 3\n", "line 1: not a registry file"},
        {"ovant-registry 2\n", "line 2: the file ends without its end marker"},
        {"ovant-registry 2\nkey \"a\"\nvalue \"n\" number 1\n", "line 4: the file ends without"},
        {"ovant-registry 2\nend\nkey \"a\"\n", "line 3: text after the end marker"},
        {"ovant-registry 2\nend\n\n", "line 3: text after the end marker"},
        {"ovant-registry 2\nen", "line 2: expected \"key\" or \"value\""},
        {header + "value \"a\" number 1\n", "line 2: value before any key"},
        {header + "key \"a\"\nvalue \"n\" number 4294967296\n", "line 3: number out of range"},
        {header + "key \"a\"\nvalue \"n\" number -1\n", "line 3: bad number"},
        {header + "key \"a\"\nvalue \"n\" binary 0g\n", "line 3: bad hex digit"},
        {header + "key \"a\"\nvalue \"n\" binary 012\n", "line 3: odd number"},
        {header + "key \"a\"\nvalue \"n\" float 1\n", "line 3: unknown value type"},
        {header + "key \"a\n", "line 2: unterminated"},
        {header + "key \"a\\q\"\n", "line 2: unknown escape"},
        {header + "key \"a\\x4\"\n", "line 2: bad \\x escape"},
        {header + "key \"a\"  \n", "line 2: unexpected text"},
        {header + "key \"a\"\r\n", "line 2: unexpected text"},
        {header + "key \"a\"\nkey \"A\"\n", "line 3: key \"A\" appears twice"},
        {header + "key \"a\"\nvalue \"n\" number 1\nvalue \"N\" number 2\n",
         "line 4: value \"N\" appears twice"},
        {header + "\n# comment\nbogus\n", "line 4: expected \"key\" or \"value\""},
        {header + "key \"a\tb\"\n", "line 2: control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            registry_file::parse(c.text);
            // Does not return, so the remaining rows are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const RegistryCorrupt& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Another process may hold a hive's lock for ever (stopped with Ctrl+Z during a save): a change
// waits for it a bounded time, says so once it lasts (with the holder's process id), and ends
// with an error naming the lock; a change that changes nothing does not wait for it at all and
// writes nothing. On a virtual clock.
TEST_F(RegistryTest, AHeldLockIsWaitedForABoundedTimeAndOnlyByChanges) {
    // This first save also makes the lock file, which the open below expects to find.
    Registry::setValue(Hive::LocalMachine, kHalvex, "SleepTimeOut", std::uint32_t{5});
    const auto written = fs::last_write_time(hiveFile(Hive::LocalMachine));
    const fs::path lockPath = Registry::location() / "HKEY_LOCAL_MACHINE.lock";
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    // flock locks belong to the opened file, not to the process. This separate open therefore
    // shuts out the registry's own, although both are in one process.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Lets the ten seconds of waiting pass without a real delay.
    auto clock = std::make_shared<VirtualClock>();
    const ScopedClock installed(clock);

    // These three change nothing: the same number, a key that exists, a value that does not.
    // Nobody moves the clock yet, so a call that waited for the lock here would not come back.
    Registry::setValue(Hive::LocalMachine, kHalvex, "SleepTimeOut", std::uint32_t{5});
    Registry::createKey(Hive::LocalMachine, kHalvex);
    EXPECT_FALSE(Registry::deleteValue(Hive::LocalMachine, kHalvex, "Missing"));
    // An unchanged time shows that the file was not even rewritten with the same content.
    EXPECT_EQ(fs::last_write_time(hiveFile(Hive::LocalMachine)), written);

    ::testing::internal::CaptureStderr();
    std::string error;
    // Read by this thread while the other runs, hence atomic. The plain string error is read only
    // after the join.
    std::atomic<bool> ended = false;
    std::thread change([&] {
        try {
            Registry::setValue(Hive::LocalMachine, kHalvex, "SleepTimeOut", std::uint32_t{6});
        } catch (const PlatformError& e) {
            error = e.what();
        }
        ended = true;
    });
    // Time runs until the change gives up, however the thread's looks fall.
    test::advanceUntil(*clock, ended, 20, "the change waiting for the registry's lock");
    change.join();
    const std::string told = ::testing::internal::GetCapturedStderr();
    ::close(held);
    // The holder named is the test itself, as it took the lock.
    const std::string holder = "another process (process " + std::to_string(::getpid()) + ")";
    EXPECT_EQ(told, std::string(program_invocation_short_name) + ": " + holder +
                        " holds the registry's lock " + lockPath.string() + "; waiting\n");
    EXPECT_THAT(error, ::testing::HasSubstr(holder + " held the registry's lock " +
                                            lockPath.string() + " for 10 s"));
    // The change that gave up left the 5 in place. With the lock let go by the close above, the
    // same change goes through.
    EXPECT_EQ(Registry::number(Hive::LocalMachine, kHalvex, "SleepTimeOut"), 5u);
    Registry::setValue(Hive::LocalMachine, kHalvex, "SleepTimeOut", std::uint32_t{6});
    EXPECT_EQ(Registry::number(Hive::LocalMachine, kHalvex, "SleepTimeOut"), 6u);
    detail::resetLockWaits();
}

// A path this deep must end in an error the caller can catch; following it by recursion could use
// up the stack.
TEST(RegistryFileTest, DeepNestingIsRefusedNotRecursedInto) {
    std::string path;
    for (int i = 0; i < 100000; ++i) {
        // Two backslashes reach the text, which the format reads as one separator, so the path has
        // 100000 levels.
        path += "k\\\\";
    }
    EXPECT_THROW(registry_file::parse("ovant-registry 1\nkey \"" + path + "\"\n"), RegistryCorrupt);
}

}  // namespace
}  // namespace platform
