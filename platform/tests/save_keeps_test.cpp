// The one writer on every file system a person saves to, and what the file it replaces had: a
// save lands on FAT (through FUSE or the kernel), exFAT, tmpfs and overlay, whatever steps they
// lack (a rename that never replaces, hard links, modes); a replaced file's access list,
// extended attributes and other names are kept or told, and no one is granted more than
// before; an append-only folder takes a new file, refuses replacing one, and a temporary it
// does not let be removed is named; no file is made in the installation.
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "platform/atomic_file.h"
#include "platform/bound_socket.h"
#include "platform/testing/FileAttributes.h"
#include "platform/testing/Installation.h"
#include "platform/testing/TestMount.h"
#include "test_support.h"

namespace platform::save_keeps {
namespace {

namespace fs = std::filesystem;

using namespace platform::testing;
using test::modeOf;
using test::readFile;
using test::writeFile;

// The entries of a folder whose name starts with a dot: temporaries a save left.
std::vector<std::string> hidden(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (const std::string name = entry.path().filename().string(); name.starts_with(".")) {
            names.push_back(name);
        }
    }
    return names;
}

// The names beside r.xml, r-2.xml and on, as a command gives them.
std::function<fs::path()> namesBeside(const fs::path& folder) {
    return [folder, n = 2]() mutable { return folder / ("r-" + std::to_string(n++) + ".xml"); };
}

// What a save raised, as data; an empty cause when it saved.
FileCause causeOf(const std::function<void()>& save) {
    try {
        save();
    } catch (const FileError& error) {
        return error.cause();
    }
    return {};
}

// A file system of the test's kind mounted on a folder of its own: a kind this machine cannot
// have is skipped with why, one that fails to mount where it has all it needs fails the case.
class MountedFileSystem : public ::testing::TestWithParam<TestMount::Kind> {
  protected:
    void SetUp() override {
        mount_.emplace(GetParam(), world_.root() / "fs");
        OVANT_SKIP_UNLESS_MOUNTED(*mount_);
    }
    const TestMount& mount() const { return *mount_; }

  private:
    const test::TempWorld world_;
    std::optional<TestMount> mount_;  // unmounted before the world goes
};

// The case's name for each kind, in the order of TestMount::Kind.
std::string kindName(const ::testing::TestParamInfo<TestMount::Kind>& kind) {
    constexpr const char* kNames[] = {"FatThroughFuse", "ExFatThroughFuse", "KernelFat", "Tmpfs",
                                      "Overlay"};
    return kNames[static_cast<int>(kind.param)];
}

// Every file system a person may save to.
class SaveFileSystems : public MountedFileSystem {};
INSTANTIATE_TEST_SUITE_P(Each, SaveFileSystems,
                         ::testing::Values(TestMount::Kind::fuseFat, TestMount::Kind::fuseExFat,
                                           TestMount::Kind::kernelFat, TestMount::Kind::tmpfs,
                                           TestMount::Kind::overlay),
                         kindName);

// FAT and exFAT through FUSE: the names they do not take, and no rename that never replaces.
class SaveFatFileSystems : public MountedFileSystem {};
INSTANTIATE_TEST_SUITE_P(Each, SaveFatFileSystems,
                         ::testing::Values(TestMount::Kind::fuseFat, TestMount::Kind::fuseExFat),
                         kindName);

// Those that may number a file anew, and tmpfs, whose numbers hold.
class SaveRenumberingFileSystems : public MountedFileSystem {};
INSTANTIATE_TEST_SUITE_P(Each, SaveRenumberingFileSystems,
                         ::testing::Values(TestMount::Kind::fuseFat, TestMount::Kind::fuseExFat,
                                           TestMount::Kind::overlay, TestMount::Kind::tmpfs),
                         kindName);

// A new file is made, the file seen replaced, a file changed meanwhile kept and the content
// saved beside it, a name taken saved beside: every time the content is where the save says,
// nothing of what the file had is lost untold, and nothing hidden is left.
TEST_P(SaveFileSystems, ASaveLandsWhateverStepsTheFileSystemLacks) {
    const fs::path folder = mount().folder();
    const fs::path file = folder / "r.xml";
    const SaveResult made = saveFile(file, "first");
    EXPECT_EQ(made.savedTo, file);
    EXPECT_EQ(readFile(file), "first");

    AtomicSaveOptions options;
    options.seen = checkOutput(file, OutputUse::replace);
    options.beside = namesBeside(folder);
    const mode_t before = modeOf(file);
    const SaveResult replaced = saveFile(file, "second", options);
    EXPECT_EQ(replaced.savedTo, file);
    EXPECT_EQ(readFile(file), "second");
    EXPECT_EQ(modeOf(file), before);
    EXPECT_TRUE(replaced.notKept.empty()) << replaced.notKept.front();

    // Written by another program since it was seen: kept, the content beside it.
    options.seen = checkOutput(file, OutputUse::replace);
    writeFile(file, "theirs, longer");
    EXPECT_EQ(saveFile(file, "third", options).savedTo, folder / "r-2.xml");
    EXPECT_EQ(readFile(file), "theirs, longer");
    EXPECT_EQ(readFile(folder / "r-2.xml"), "third");

    // A new file whose name is taken goes beside it, never over it.
    AtomicSaveOptions asNew;
    asNew.replace = false;
    asNew.beside = namesBeside(folder);
    EXPECT_EQ(saveFile(file, "fourth", asNew).savedTo, folder / "r-3.xml");
    EXPECT_EQ(readFile(file), "theirs, longer");
    EXPECT_EQ(readFile(folder / "r-3.xml"), "fourth");
    asNew.beside = {};
    const FileCause taken = causeOf([&] { saveFile(file, "fifth", asNew); });
    EXPECT_EQ(taken.kind, FileFault::refused);
    EXPECT_EQ(taken.error, EEXIST);
    EXPECT_TRUE(hidden(folder).empty()) << hidden(folder).front();
}

// A name FAT and exFAT do not take is told as such, not as a folder missing or a permission
// denied; nothing is left in the folder.
TEST_P(SaveFatFileSystems, ANameTheFileSystemDoesNotTakeIsToldSo) {
    for (const char* name : {"a:b.xml", "?", "r\"x\".xml"}) {
        SCOPED_TRACE(name);
        const FileCause cause = causeOf([&] { saveFile(mount().folder() / name, "made"); });
        EXPECT_EQ(cause.kind, FileFault::refused);
        EXPECT_NE(cause.reason.find("the file system of " + mount().folder().string() +
                                    " does not take the name \"" + name + "\""),
                  std::string::npos)
            << cause.reason;
        EXPECT_TRUE(fs::is_empty(mount().folder()));
    }
}

bool mentions(const std::vector<std::string>& notKept, const std::string& words) {
    return std::any_of(notKept.begin(), notKept.end(), [&](const std::string& said) {
        return said.find(words) != std::string::npos;
    });
}

// A file system may number a file anew while nobody touches it: FUSE once the kernel forgot the
// file (memory pressure), overlay as it copies a file of its lower layer up. There the file and
// folder seen when the work began are still the ones the save replaces and saves in (the new
// numbers stand in for the kernel's forgetting); another program's change to it is still found.
// Where the numbers hold (tmpfs), other numbers are another file and another folder.
TEST_P(SaveRenumberingFileSystems, AFileNumberedAnewIsStillTheFileSeenWhereNumbersDoNotHold) {
    const bool numbersHold = GetParam() == TestMount::Kind::tmpfs;
    const fs::path folder = mount().folder() / "sub";
    fs::create_directory(folder);
    const fs::path file = folder / "r.xml";
    writeFile(file, "first");
    AtomicSaveOptions options;
    options.beside = namesBeside(folder);
    const auto renumbered = [&] {
        OutputCheck seen = checkOutput(file, OutputUse::replace);
        seen.file->inode += 1000;
        return seen;
    };
    options.seen = renumbered();
    const SaveResult saved = saveFile(file, "second", options);
    EXPECT_EQ(saved.savedTo, numbersHold ? folder / "r-2.xml" : file);
    EXPECT_EQ(readFile(file), numbersHold ? "first" : "second");

    // Another program's save meanwhile is found whatever the numbers.
    fs::remove(folder / "r-2.xml");
    options.beside = namesBeside(folder);
    options.seen = renumbered();
    writeFile(file, "theirs, longer");
    EXPECT_EQ(saveFile(file, "third", options).savedTo, folder / "r-2.xml");
    EXPECT_EQ(readFile(file), "theirs, longer");

    // The folder numbered anew: still the folder seen, or another where numbers hold.
    options.seen = checkOutput(file, OutputUse::replace);
    options.seen->folder->inode += 1000;
    const FileCause cause = causeOf([&] { saveFile(file, "fourth", options); });
    EXPECT_EQ(cause.error, numbersHold ? ESTALE : 0) << cause.reason;
    EXPECT_EQ(readFile(file), numbersHold ? "theirs, longer" : "fourth");
    EXPECT_TRUE(hidden(folder).empty()) << hidden(folder).front();
}

// A file with a second name in overlay's lower layer: the save's exchange copies it up, which
// numbers it anew; it is still the file seen, replaced at its name, and the other name, which
// keeps the old content, is told.
TEST(SaveKeeps, AFileOfOverlaysLowerLayerWithAnotherNameIsReplacedAndTheOtherTold) {
    const test::TempWorld world;
    const TestMount overlay(TestMount::Kind::overlay, world.root() / "fs",
                            [](const fs::path& lower) {
                                writeFile(lower / "r.xml", "old");
                                fs::create_hard_link(lower / "r.xml", lower / "r-link.xml");
                            });
    OVANT_SKIP_UNLESS_MOUNTED(overlay);
    const fs::path file = overlay.folder() / "r.xml";
    AtomicSaveOptions options;
    options.seen = checkOutput(file, OutputUse::replace);
    options.beside = namesBeside(overlay.folder());
    const SaveResult saved = saveFile(file, "new", options);
    EXPECT_EQ(saved.savedTo, file);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(readFile(overlay.folder() / "r-link.xml"), "old");
    EXPECT_TRUE(mentions(saved.notKept,
                         "it has another name (a hard link), which keeps the old "
                         "content"))
        << (saved.notKept.empty() ? "nothing told" : saved.notKept.front());
}

bool setAttribute(const fs::path& path, const char* name, const std::string& value) {
    return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// Saves "new" to file on a file system that refuses whatever the file replaced had besides its
// content.
SaveResult saveKeepingNothing(const fs::path& file) {
    testing::setSaveFault([](const fs::path&, testing::SaveStep step) {
        return step == testing::SaveStep::keepAttributes ? EOPNOTSUPP : 0;
    });
    const SaveResult saved = saveFile(file, "new");
    testing::setSaveFault({});
    return saved;
}

// A results file 0640 with an access list that lets nobody read and write it (its mask, rw,
// shows as the group's bits: 0660), and a note of the user's: both are on the file saved in
// its place. Where the file system refuses them the person is told, the named user has no
// right any more, and the group only what it had (0640): never the mask's.
TEST(SaveKeeps, AReplacedFilesAccessListAndAttributesAreKeptOrTold) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    const std::string list = nobodyMayWrite();
    const auto plant = [&] {
        fs::remove(file);
        writeFile(file, "old");
        ::chmod(file.c_str(), 0640);
        return setAttribute(file, "system.posix_acl_access", list) &&
               setAttribute(file, "user.note", "checked by the physicist");
    };
    if (!plant()) {
        GTEST_SKIP() << "the file system of " << world.root()
                     << " takes no access lists or user attributes: " << std::strerror(errno);
    }
    ASSERT_EQ(modeOf(file), 0660U);
    const SaveResult kept = saveFile(file, "new");
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(extendedAttribute(file, "system.posix_acl_access"), list);
    EXPECT_EQ(extendedAttribute(file, "user.note"), "checked by the physicist");
    EXPECT_EQ(modeOf(file), 0660U);
    EXPECT_TRUE(kept.notKept.empty()) << kept.notKept.front();

    ASSERT_TRUE(plant());
    const SaveResult refused = saveKeepingNothing(file);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(extendedAttribute(file, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(modeOf(file), 0640U) << "the access list's mask given to the group";
    EXPECT_TRUE(mentions(refused.notKept, "its access list (ACL) was not kept"));
    EXPECT_TRUE(mentions(refused.notKept, "its extended attribute user.note was not kept"));
    EXPECT_TRUE(hidden(world.root()).empty());
}

// The flags a person set on the file (chattr +d, +A) are the file's saved in its place; where the
// file system refuses them, each is told with its letter.
TEST(SaveKeeps, AReplacedFilesFlagsAreKeptOrTold) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    const int flags = FS_NODUMP_FL | FS_NOATIME_FL;
    const auto plant = [&] {
        fs::remove(file);
        writeFile(file, "old");
        return setFileFlags(file, flags, true);
    };
    if (!plant()) {
        GTEST_SKIP() << "the file system of " << world.root()
                     << " keeps no flags (chattr +d +A): " << std::strerror(errno);
    }
    const SaveResult kept = saveFile(file, "new");
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(fileFlags(file).value_or(0) & flags, flags);
    EXPECT_TRUE(kept.notKept.empty()) << kept.notKept.front();

    ASSERT_TRUE(plant());
    const SaveResult refused = saveKeepingNothing(file);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_TRUE(mentions(refused.notKept, "its flags +dA (chattr) were not kept"));
}

// Runs work as user uid in a child (root only); its exit code, or -1.
int asUser(uid_t uid, const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            ::_exit(2);
        }
        ::_exit(work());
    }
    const std::optional<int> status = waitFor(child, 60'000);
    if (!status) {
        killTree(child);
        ADD_FAILURE() << "the work as uid " << uid << " did not end within 60 s; it was killed";
        return -1;
    }
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// A file its saver may write but not read keeps its flags too: they are read through the file
// opened for writing.
TEST(SaveKeeps, AWriteOnlyFilesFlagsAreKept) {
    const test::TempWorld world;
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's write-only file needs root to plant";
    }
    constexpr uid_t kSaver = 6666;
    ASSERT_EQ(::chmod(world.root().c_str(), 0755), 0);
    const fs::path folder = world.root() / "own";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kSaver, kSaver), 0);
    const fs::path file = folder / "w.pdf";
    writeFile(file, "old");
    const int flags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL;
    if (!setFileFlags(file, flags, true)) {
        GTEST_SKIP() << "the file system of " << folder << " keeps no flags (chattr +dAS)";
    }
    ASSERT_EQ(::chown(file.c_str(), kSaver, kSaver), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
    EXPECT_EQ(asUser(kSaver, [&] { return saveFile(file, "new").notKept.empty() ? 0 : 3; }), 0);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(fileFlags(file).value_or(0) & flags, flags);

    // Another's file with write bits, none for the saver: its owner and mode are named.
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(asUser(kSaver,
                     [&] {
                         try {
                             checkOutput(file, OutputUse::replace);
                         } catch (const PlatformError& error) {
                             writeFile(folder / "told", error.what());
                         }
                         return 0;
                     }),
              0);
    EXPECT_THAT(readFile(folder / "told"),
                ::testing::HasSubstr(
                    "its owner (uid 0) and mode (0644) give you no write permission to it"));
}

// An attribute only root may read (trusted.*) is kept by root's save; another user's save cannot
// see it (the limit is in the docs).
TEST(SaveKeeps, ARootsSaveKeepsTrustedAttributes) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    writeFile(file, "old");
    if (::geteuid() != 0 || !setAttribute(file, "trusted.note", "kept")) {
        GTEST_SKIP() << "trusted attributes need root and a file system that keeps them";
    }
    const SaveResult saved = saveFile(file, "new");
    EXPECT_EQ(extendedAttribute(file, "trusted.note"), "kept");
    EXPECT_TRUE(saved.notKept.empty()) << saved.notKept.front();
}

// A file of a group its saver is not in is saved with the group the new file takes: the saver's,
// or, in a set-group-id folder, the folder's; the words name that one, and it may do no more
// than others could.
TEST(SaveKeeps, AGroupNotKeptIsNamedAsTheFileHasIt) {
    const test::TempWorld world;
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's and group's files need root to plant";
    }
    constexpr uid_t kSaver = 6666;
    constexpr gid_t kFolderGroup = 7777;
    ASSERT_EQ(::chmod(world.root().c_str(), 0755), 0);
    const struct {
        mode_t folderMode;
        gid_t group;
        const char* words;
    } cases[] = {
        {0775, kSaver, "has the saver's group (gid 6666)"},
        {02775, kFolderGroup, "has the group its folder gives new files (gid 7777)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const fs::path folder = world.root() / "shared";
        fs::remove_all(folder);
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), kSaver, kFolderGroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const fs::path file = folder / "r.xml";
        writeFile(file, "old");
        ASSERT_EQ(::chown(file.c_str(), kSaver, 4321), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
        ASSERT_EQ(asUser(kSaver,
                         [&] {
                             std::string told;
                             for (const std::string& words : saveFile(file, "new").notKept) {
                                 told += words + "\n";
                             }
                             writeFile(folder / "told", told);
                             return 0;
                         }),
                  0);
        EXPECT_EQ(readFile(file), "new");
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_gid, c.group);
        EXPECT_EQ(info.st_mode & 07777, 0644U);
        const std::string told = readFile(folder / "told");
        EXPECT_NE(told.find("its group (gid 4321) was not kept: the file saved in its place " +
                            std::string(c.words) + ", which may do no more than others could"),
                  std::string::npos)
            << told;
    }
}

// A folder whose access list gives new files to nobody: a file saved in place of one that had
// no list of its own gets none either, so nobody is granted what the file did not grant.
TEST(SaveKeeps, AFolderListGivesAFileSavedInPlaceNoMoreThanItHad) {
    const test::TempWorld world;
    const fs::path folder = world.root() / "shared";
    fs::create_directory(folder);
    const fs::path file = folder / "r.xml";
    writeFile(file, "old");
    ::chmod(file.c_str(), 0600);
    const std::string given = accessList({{kAclUserOwner, 7, kAclNoId},
                                          {kAclUser, 7, kNobody},
                                          {kAclGroupOwner, 5, kAclNoId},
                                          {kAclMask, 7, kAclNoId},
                                          {kAclOthers, 5, kAclNoId}});
    if (!setAttribute(folder, "system.posix_acl_default", given)) {
        GTEST_SKIP() << "the file system of " << world.root()
                     << " takes no access lists: " << std::strerror(errno);
    }
    saveFile(file, "new");
    EXPECT_EQ(extendedAttribute(file, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(modeOf(file), 0600U);
}

// A file with a second name: the name saved to holds the new content, the other the old, and
// the person is told so.
TEST(SaveKeeps, AFileWithAnotherNameIsToldThatTheOtherKeepsTheOld) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    const fs::path other = world.root() / "copy.xml";
    writeFile(file, "old");
    fs::create_hard_link(file, other);
    const SaveResult saved = saveFile(file, "new");
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(readFile(other), "old");
    EXPECT_TRUE(mentions(saved.notKept,
                         "it has another name (a hard link), which keeps the old "
                         "content"))
        << (saved.notKept.empty() ? "nothing told" : saved.notKept.front());
    fs::create_hard_link(file, world.root() / "third.xml");
    fs::create_hard_link(file, world.root() / "fourth.xml");
    EXPECT_TRUE(mentions(saveFile(file, "newer").notKept,
                         "it has 2 other names (hard links), which keep the old content"));
    EXPECT_EQ(readFile(world.root() / "fourth.xml"), "new");
}

// An append-only folder takes a new file (made at its name and filled there), and refuses
// replacing one before any work; a temporary that a failure there leaves is named, as it
// cannot be removed.
TEST(SaveFolders, AnAppendOnlyFolderTakesNewFilesAndNamesWhatItCannotRemove) {
    const test::TempWorld world;
    const fs::path folder = world.root() / "log";
    fs::create_directory(folder);
    writeFile(folder / "r.xml", "old");
    {
        const AppendOnly appendOnly(folder, false);
        if (!appendOnly.set(true)) {
            GTEST_SKIP() << "no append-only folder can be made in " << world.root() << " ("
                         << std::strerror(errno)
                         << "): it needs root and a file system that keeps the flag (ext4, "
                            "xfs, btrfs)";
        }
        EXPECT_EQ(saveFile(folder / "new.xml", "made").savedTo, folder / "new.xml");
        EXPECT_EQ(readFile(folder / "new.xml"), "made");
        const FileCause refused =
            causeOf([&] { checkOutput(folder / "r.xml", OutputUse::replace); });
        EXPECT_EQ(refused.kind, FileFault::refused);
        EXPECT_EQ(refused.error, EPERM);
        EXPECT_NE(refused.reason.find("is append-only (chattr +a)"), std::string::npos)
            << refused.reason;
        EXPECT_EQ(causeOf([&] { saveFile(folder / "r.xml", "new"); }).reason, refused.reason);
        EXPECT_EQ(readFile(folder / "r.xml"), "old");
        EXPECT_TRUE(hidden(folder).empty());
    }
    // Made append-only while the temporary was written: the rename is refused, and so is the
    // temporary's removal: named in the cause and the words.
    fs::path left;
    {
        const AppendOnly appendOnly(folder, false);
        AtomicSaveOptions options;
        options.beforeRename = [&] { appendOnly.set(true); };
        try {
            saveFile(folder / "r.xml", "new", options);
            ADD_FAILURE() << "saved in an append-only folder";
        } catch (const FileError& error) {
            EXPECT_EQ(error.cause().kind, FileFault::place);
            EXPECT_EQ(error.error(), EPERM);
            left = error.cause().leftBehind;
            EXPECT_NE(std::string(error.what())
                          .find("its temporary file " + left.string() + " could not be removed"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(hidden(folder), std::vector<std::string>{left.filename().string()});
    }
    EXPECT_EQ(readFile(folder / "r.xml"), "old");
}

// A file marked unchangeable (chattr +i) or append-only (chattr +a) is refused before any work
// when the output would change it, with the mark and how it is lifted in the words, never as a
// lack of permission after the work; an append-only file still takes an append. A folder
// marked unchangeable takes no new file, told so.
TEST(SaveFolders, AMarkedFileIsRefusedBeforeAnyWorkWithTheMarkNamed) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    const struct {
        int flag;
        OutputUse use;
        const char* words;  // empty: it takes the output
    } cases[] = {
        {FS_IMMUTABLE_FL, OutputUse::replace, "it is marked unchangeable (chattr +i)"},
        {FS_IMMUTABLE_FL, OutputUse::append, "it is marked unchangeable (chattr +i)"},
        {FS_APPEND_FL, OutputUse::replace, "it is marked append-only (chattr +a)"},
        {FS_APPEND_FL, OutputUse::append, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        writeFile(file, "old");
        const Marked mark(file, c.flag);
        if (!mark.set()) {
            GTEST_SKIP() << "no file can be marked in " << world.root() << " ("
                         << std::strerror(errno) << "): it needs root and ext4, xfs or btrfs";
        }
        const auto output = [&] {
            c.use == OutputUse::append ? appendToFile(file, "+") : (void)saveFile(file, "new");
        };
        for (const FileCause& cause :
             {causeOf([&] { checkOutput(file, c.use); }), causeOf(output)}) {
            if (*c.words == '\0') {
                EXPECT_EQ(cause.reason, "");
                continue;
            }
            EXPECT_EQ(cause.kind, FileFault::refused);
            EXPECT_EQ(cause.error, EPERM);
            EXPECT_NE(cause.reason.find(c.words), std::string::npos) << cause.reason;
            EXPECT_NE(cause.reason.find("until root lifts the mark (chattr -"), std::string::npos)
                << cause.reason;
        }
        EXPECT_EQ(readFile(file), *c.words == '\0' ? "old+" : "old");
        EXPECT_TRUE(hidden(world.root()).empty());
    }
    fs::remove(file);
    const Marked mark(world.root(), FS_IMMUTABLE_FL);
    ASSERT_TRUE(mark.set());
    const FileCause made = causeOf([&] { checkOutput(file, OutputUse::create); });
    EXPECT_EQ(made.kind, FileFault::folder);
    EXPECT_NE(made.reason.find("is marked unchangeable (chattr +i): nothing is made"),
              std::string::npos)
        << made.reason;
}

// Saves content to file in a process killed just before the content is given its name: whether
// the kill came there.
bool killedBeforeTheName(const fs::path& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicSaveOptions options;
        options.beforeRename = [] { ::raise(SIGKILL); };
        try {
            saveFile(file, "new", options);
        } catch (...) {
        }
        ::_exit(0);
    }
    const std::optional<int> status = waitFor(child, 60'000);
    if (!status) {
        killTree(child);
        ADD_FAILURE() << "the save to " << file << " did not come to its name within 60 s";
        return false;
    }
    return WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

// A save killed just before its content has its name leaves nothing at the name in an
// append-only folder: the content has no name until it is linked there.
TEST(SaveFolders, AKilledSaveInAnAppendOnlyFolderLeavesNothingAtTheName) {
    const test::TempWorld world;
    const fs::path folder = world.root() / "log";
    fs::create_directory(folder);
    const AppendOnly appendOnly(folder, false);
    if (!appendOnly.set(true)) {
        GTEST_SKIP() << "no append-only folder can be made in " << world.root() << " ("
                     << std::strerror(errno)
                     << "): it needs root and a file system that keeps the flag (ext4, xfs, "
                        "btrfs)";
    }
    ASSERT_TRUE(killedBeforeTheName(folder / "r.xml"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "r.xml")));
    EXPECT_TRUE(fs::is_empty(folder));
}

// The same on FAT, which has neither a rename that never replaces nor hard links: no empty
// file takes the name first; the temporary the kill left goes with the next save.
TEST_P(SaveFatFileSystems, AKilledSaveLeavesNothingAtTheName) {
    const fs::path file = mount().folder() / "r.xml";
    ASSERT_TRUE(killedBeforeTheName(file));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(saveFile(file, "saved").savedTo, file);
    EXPECT_EQ(readFile(file), "saved");
    EXPECT_TRUE(hidden(mount().folder()).empty()) << hidden(mount().folder()).front();
}

// Every failure that leaves the folder as it lets removes what it made: a write that fails,
// with a new file and with a file replaced.
TEST(SaveFolders, AFailedSaveLeavesNoTemporary) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    testing::setSaveFault([](const fs::path&, testing::SaveStep step) {
        return step == testing::SaveStep::write ? ENOSPC : 0;
    });
    const FileCause newFile = causeOf([&] { saveFile(file, "new"); });
    writeFile(file, "old");
    const FileCause replaced = causeOf([&] { saveFile(file, "new"); });
    testing::setSaveFault({});
    for (const FileCause& cause : {newFile, replaced}) {
        EXPECT_EQ(cause.kind, FileFault::write);
        EXPECT_EQ(cause.error, ENOSPC);
        EXPECT_TRUE(cause.leftBehind.empty());
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_TRUE(hidden(world.root()).empty());
}

// A new file in a folder of the installation (the program's, the libraries', bin/ and lib/
// beside them, and any folder below them at any depth, there or not) is refused as a file of it
// is, and not made: by a save, a save beside, an append, a socket.
TEST(SaveFolders, NoFileIsMadeInTheInstallation) {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const fs::path root = program.parent_path().parent_path();
    if (const std::string why = platform::testing::scratchNotAllowed(root); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const InstalledScratch scratch(root);
    const InstallationWatch installation(root);
    for (const fs::path& folder :
         {program.parent_path(), root / "lib", scratch.deep(), scratch.deep() / "absent"}) {
        SCOPED_TRACE(folder.string());
        const fs::path file = folder / "inst-results.xml";
        for (const auto& output : std::vector<std::function<void()>>{
                 [&] { saveFile(file, "made"); },
                 [&] { checkOutput(file, OutputUse::create); },
                 [&] { appendToFile(file, "logged\n"); },
                 [&] { BoundSocket::bind(folder / "s.sock", SOCK_DGRAM); },
             }) {
            const FileCause cause = causeOf(output);
            EXPECT_EQ(cause.kind, FileFault::refused);
            EXPECT_EQ(cause.error, EPERM);
            EXPECT_NE(cause.reason.find("is a folder of the system's installation"),
                      std::string::npos)
                << cause.reason;
            EXPECT_NE(cause.reason.find(", where no file is made"), std::string::npos)
                << cause.reason;
        }
    }
    EXPECT_THAT(installation.made(), ::testing::IsEmpty());
    EXPECT_TRUE(fs::is_empty(scratch.deep()));
}

}  // namespace
}  // namespace platform::save_keeps
