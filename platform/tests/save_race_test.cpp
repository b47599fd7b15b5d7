// The one writer between its steps and around the file: a save while another process swaps
// its folder with a link to another folder, or its name with another file, in a tight loop;
// every try is checked (nothing lost, nothing left, the words true), whether or not the swap
// came between the save's steps. And the modes it gives: the umask for a new file, the old
// file's for one saved in its place, never wider.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/registry.h"
#include "platform/standard_streams.h"
#include "platform/testing/NameSwapper.h"
#include "platform/testing/Programs.h"
#include "test_support.h"

namespace platform::save_race {
namespace {

namespace fs = std::filesystem;

constexpr int kTries = 300;

using test::list;
using test::Listing;
using test::modeOf;
using test::readFile;
using test::writeFile;

using Swapper = platform::testing::NameSwapper;

std::size_t copiesOf(const std::vector<Listing>& listings, const std::string& content) {
    std::size_t n = 0;
    for (const Listing& listing : listings) {
        for (const auto& [name, text] : listing.files) {
            n += text == content ? 1 : 0;
        }
    }
    return n;
}

// How a save ended, as its caller learns it.
struct Told {
    bool saved = false;
    fs::path savedTo;
    std::string words;
};

// The save as a command makes it: the file seen when the work began, before the swaps.
Told trySave(const fs::path& path, const OutputCheck& seen, const std::string& content,
             const fs::path& besideFolder) {
    AtomicSaveOptions options;
    options.seen = seen;
    options.beside = [besideFolder, n = 2]() mutable {
        return besideFolder / ("r-" + std::to_string(n++) + ".xml");
    };
    try {
        return {true, saveFile(path, content, options).savedTo, {}};
    } catch (const FileError& error) {
        return {false, {}, error.what()};
    }
}

// The folder d/ holding r.xml is exchanged with a link to e/ holding its own r.xml. Whatever
// the save met, d/r.xml is replaced only in d/ and only when the save says so; each old
// content stays where it was unless it was the one replaced; the new content is at the name
// the save gives, once; and nothing hidden is left in either folder.
TEST(SaveRace, AFolderSwappedWithALinkNeitherSplitsTheSaveNorLeavesAFile) {
    const test::TempWorld world;
    const fs::path d = world.root() / "d";
    const fs::path e = world.root() / "e";
    const fs::path link = world.root() / "link";
    fs::create_directory(d);
    fs::create_directory(e);
    fs::create_directory_symlink("e", link);
    struct stat dInfo {};
    ASSERT_EQ(::stat(d.c_str(), &dInfo), 0);
    for (int n = 0; n < kTries; ++n) {
        SCOPED_TRACE("try " + std::to_string(n));
        const std::string oldD = "old of d " + std::to_string(n);
        const std::string oldE = "old of e " + std::to_string(n);
        const std::string saved = "new " + std::to_string(n);
        writeFile(d / "r.xml", oldD);
        writeFile(e / "r.xml", oldE);
        const OutputCheck seen = checkOutput(d / "r.xml", OutputUse::replace);
        Told told;
        {
            const Swapper swapper(d, link);
            told = trySave(d / "r.xml", seen, saved, d);
        }
        // Back in place: d/ the folder again, link/ the link.
        if (struct stat now{}; ::lstat(d.c_str(), &now) == 0 && S_ISLNK(now.st_mode)) {
            ASSERT_EQ(::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
        }
        const Listing inD = list(d);
        const Listing inE = list(e);
        EXPECT_TRUE(inD.hidden.empty()) << inD.hidden.front() << "; " << told.words;
        EXPECT_TRUE(inE.hidden.empty()) << inE.hidden.front() << "; " << told.words;
        EXPECT_EQ(inE.files.at("r.xml"), oldE) << "the other folder's file was replaced";
        if (!told.saved) {
            EXPECT_EQ(inD.files.at("r.xml"), oldD) << told.words;
            EXPECT_EQ(copiesOf({inD, inE}, saved), 0U) << told.words;
        } else if (told.savedTo == d / "r.xml") {
            EXPECT_EQ(inD.files.at("r.xml"), saved);
        } else {
            // Beside it, in the folder seen when the work began, and nothing replaced.
            EXPECT_EQ(inD.files.at("r.xml"), oldD);
            EXPECT_EQ(copiesOf({inD}, saved), 1U);
            EXPECT_EQ(readFile(told.savedTo), saved) << "the words name " << told.savedTo;
        }
        EXPECT_EQ(copiesOf({inE}, saved), 0U) << "saved in a folder a link swapped in led to";
        for (const fs::path& folder : {d, e}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.path().filename() != "r.xml") {
                    fs::remove(entry.path());
                }
            }
        }
    }
}

// The folder seen when the work began is replaced before the save (by a link to another
// folder, by another folder): the save is refused, nothing made in either folder, the file
// seen left as it was, and the words say it was the folder.
TEST(SaveRace, AFolderReplacedSinceTheWorkBeganTakesNothing) {
    const test::TempWorld world;
    const fs::path d = world.root() / "d";
    const fs::path e = world.root() / "e";
    const fs::path away = world.root() / "away";
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"a link to another folder",
         [&] {
             fs::rename(d, away);
             fs::create_directory_symlink("e", d);
         }},
        {"another folder",
         [&] {
             fs::rename(d, away);
             fs::rename(e, d);
             fs::create_directory(e);
         }},
    };
    for (const auto& [name, replaceFolder] : cases) {
        SCOPED_TRACE(name);
        for (const fs::path& folder : {d, e, away}) {
            fs::remove_all(folder);
        }
        fs::create_directory(d);
        fs::create_directory(e);
        writeFile(d / "r.xml", "old of d");
        const OutputCheck seen = checkOutput(d / "r.xml", OutputUse::replace);
        replaceFolder();
        const Told told = trySave(d / "r.xml", seen, "new", d);
        EXPECT_FALSE(told.saved) << told.savedTo;
        EXPECT_NE(told.words.find("its folder"), std::string::npos) << told.words;
        EXPECT_EQ(readFile(away / "r.xml"), "old of d");
        for (const fs::path& folder : {fs::path(away), fs::path(e), fs::path(d)}) {
            const Listing in = list(folder);
            EXPECT_EQ(copiesOf({in}, "new"), 0U) << folder;
            EXPECT_TRUE(in.hidden.empty()) << folder;
        }
        fs::remove(d);
    }
}

// An append (the error log) while its folder is exchanged with a link to another folder: the
// line goes to one log once, the log its name led to when it was opened, or to none when it
// failed; each log keeps what it held, and nothing else is made.
TEST(SaveRace, AnAppendWhileItsFolderIsSwappedAddsItsLineOnceOrNowhere) {
    const test::TempWorld world;
    const fs::path d = world.root() / "d";
    const fs::path e = world.root() / "e";
    const fs::path link = world.root() / "link";
    fs::create_directory(d);
    fs::create_directory(e);
    fs::create_directory_symlink("e", link);
    writeFile(d / "e.log", "of d\n");
    writeFile(e / "e.log", "of e\n");
    std::size_t lines = 0;
    for (int n = 0; n < kTries; ++n) {
        SCOPED_TRACE("try " + std::to_string(n));
        std::string words;
        {
            const Swapper swapper(d, link);
            try {
                appendToFile(d / "e.log", "line " + std::to_string(n) + "\n");
                ++lines;
            } catch (const FileError& error) {
                words = error.what();
                EXPECT_TRUE(error.refused()) << "told in the system's words: " << words;
            }
        }
        if (struct stat now{}; ::lstat(d.c_str(), &now) == 0 && S_ISLNK(now.st_mode)) {
            ASSERT_EQ(::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
        }
        const std::string both = readFile(d / "e.log") + readFile(e / "e.log");
        EXPECT_TRUE(readFile(d / "e.log").starts_with("of d\n"));
        EXPECT_TRUE(readFile(e / "e.log").starts_with("of e\n"));
        std::size_t found = 0;
        for (std::size_t at = both.find("line "); at != std::string::npos;
             at = both.find("line ", at + 1)) {
            ++found;
        }
        EXPECT_EQ(found, lines) << words;
        EXPECT_EQ(list(d).files.size() + list(d).hidden.size(), 1U);
        EXPECT_EQ(list(e).files.size() + list(e).hidden.size(), 1U);
    }
}

// The name r.xml is exchanged with another file x in its folder. The file the save saw is
// replaced only when the save says so, another file never; every content is somewhere, the
// new one once (or nowhere, when the save failed), and nothing hidden is left unless the
// words name it.
TEST(SaveRace, ANameSwappedWithAFileLosesNothingAndLeavesNothing) {
    const test::TempWorld world;
    const fs::path d = world.root() / "d";
    fs::create_directory(d);
    for (int n = 0; n < kTries; ++n) {
        SCOPED_TRACE("try " + std::to_string(n));
        const std::string old = "old " + std::to_string(n);
        const std::string other = "other " + std::to_string(n);
        const std::string saved = "new " + std::to_string(n);
        for (const auto& entry : fs::directory_iterator(d)) {
            fs::remove(entry.path());
        }
        writeFile(d / "r.xml", old);
        writeFile(d / "x", other);
        const OutputCheck seen = checkOutput(d / "r.xml", OutputUse::replace);
        Told told;
        {
            const Swapper swapper(d / "r.xml", d / "x");
            told = trySave(d / "r.xml", seen, saved, d);
        }
        const Listing in = list(d);
        for (const std::string& hidden : in.hidden) {
            EXPECT_NE(told.words.find(hidden), std::string::npos)
                << hidden << " left, untold: " << told.words;
        }
        Listing withHidden = in;
        for (const std::string& hidden : in.hidden) {
            withHidden.files[hidden] = readFile(d / hidden);
        }
        EXPECT_EQ(copiesOf({withHidden}, other), 1U) << "another file lost: " << told.words;
        if (!told.saved) {
            EXPECT_EQ(copiesOf({withHidden}, old), 1U) << told.words;
            // A save that gave up against the exchanges says that its content may stand at
            // one of the names exchanged; any other failure leaves it nowhere.
            const bool gaveUp = told.words.find("may stand at") != std::string::npos;
            EXPECT_EQ(copiesOf({withHidden}, saved), gaveUp ? 1U : 0U) << told.words;
        } else if (told.savedTo == d / "r.xml") {
            EXPECT_EQ(copiesOf({withHidden}, old), 0U);
            EXPECT_EQ(copiesOf({withHidden}, saved), 1U);
        } else {
            EXPECT_EQ(copiesOf({withHidden}, old), 1U);
            EXPECT_EQ(in.files.at(told.savedTo.filename().string()), saved);
        }
    }
}

// The hive's name exchanged with the user's own link to another file: the hive is read and
// saved only as the file it is, never through the link (its reader refuses links). Nothing is
// lost: a save that met the exchanges too often keeps what it last held at its temporary's
// name and says so (the exchanger and the save can fall in step on a loaded machine).
TEST(SaveRace, AHiveSwappedWithALinkIsNeverWrittenThroughIt) {
    const test::TempWorld world;
    const fs::path folder = world.root() / "registry";
    fs::create_directory(folder);
    const fs::path hive = folder / "HKEY_CURRENT_USER.txt";
    const fs::path link = folder / "aside";
    const fs::path victim = world.root() / "victim";
    writeFile(victim, "the user's");
    fs::create_symlink(victim, link);
    Registry::setValue(Hive::CurrentUser, "Software", "n", std::uint32_t{0});
    for (int n = 1; n <= kTries; ++n) {
        SCOPED_TRACE("try " + std::to_string(n));
        std::string said;
        {
            const Swapper swapper(hive, link);
            try {
                Registry::setValue(Hive::CurrentUser, "Software", "n", std::uint32_t(n));
            } catch (const PlatformError& error) {
                // refused: the hive was a link when read or saved
                said = error.what();
            }
        }
        ASSERT_EQ(readFile(victim), "the user's") << "written through the link";
        // What the save kept is the one hidden entry, named in its words: the link may be
        // there. Put back for the next try.
        const auto hidden = list(folder).hidden;
        ASSERT_LE(hidden.size(), 1U) << said;
        const fs::path kept = hidden.empty() ? fs::path() : folder / hidden.front();
        if (!kept.empty()) {
            EXPECT_NE(said.find("is kept as " + kept.string()), std::string::npos) << said;
        }
        for (const fs::path& name : {hive, kept}) {
            if (struct stat now{};
                !name.empty() && ::lstat(name.c_str(), &now) == 0 && S_ISLNK(now.st_mode)) {
                ASSERT_EQ(
                    ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE),
                    0);
            }
        }
        EXPECT_TRUE(fs::is_symlink(link));
        if (!kept.empty()) {
            fs::remove(kept);
        }
    }
}

// Sets the umask for the scope.
class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t old_;
};

// A new file takes the user's umask (the registry's and runtime files stay private); one saved
// in place of another takes that one's mode, whatever the umask.
TEST(SaveModes, ANewFileTakesTheUmaskAndAReplacedOneItsMode) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    const fs::path appended = world.root() / "error.log";
    struct Case {
        mode_t umask;
        mode_t newFile;
        mode_t privateFile;
    };
    for (const Case& c : {Case{077, 0600, 0600}, Case{022, 0644, 0600}, Case{000, 0666, 0600},
                          Case{027, 0640, 0600}}) {
        SCOPED_TRACE("umask " + std::to_string(c.umask));
        const Umask umask(c.umask);
        fs::remove(file);
        fs::remove(appended);
        saveFile(file, "new");
        EXPECT_EQ(modeOf(file), c.newFile);
        appendToFile(appended, "line\n");
        EXPECT_EQ(modeOf(appended), c.newFile);
        AtomicSaveOptions privately;
        privately.newFileMode = 0600;
        fs::remove(file);
        saveFile(file, "private", privately);
        EXPECT_EQ(modeOf(file), c.privateFile);
        for (const mode_t kept : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0666}}) {
            ASSERT_EQ(::chmod(file.c_str(), kept), 0);
            saveFile(file, "again");
            EXPECT_EQ(modeOf(file), kept) << "replaced, mode " << kept;
        }
    }
}

// A file saved beside the one it was meant to replace (that one replaced meanwhile) takes no
// wider mode than the file meant had: a private file's results stay private.
TEST(SaveModes, AFileSavedBesideIsNoWiderThanTheFileMeant) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    const Umask umask(022);
    for (const mode_t meant : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
        SCOPED_TRACE("meant " + std::to_string(meant));
        fs::remove(world.root() / "r-2.xml");
        writeFile(file, "earlier");
        ASSERT_EQ(::chmod(file.c_str(), meant), 0);
        const OutputCheck seen = checkOutput(file, OutputUse::replace);
        fs::remove(file);
        writeFile(file, "another program's");
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        const Told told = trySave(file, seen, "ours", world.root());
        ASSERT_EQ(told.savedTo, world.root() / "r-2.xml") << told.words;
        EXPECT_EQ(modeOf(told.savedTo), meant & 0644);
    }
}

// Saves file as user and group 6666 in a child: 0 when saved, 1 when refused (3: another
// fault, which must not run the rest of the suite in the child).
int saveAsAnotherUser(const fs::path& file, const std::string& content) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(6666) != 0 || ::setuid(6666) != 0) {
            ::_exit(2);
        }
        try {
            saveFile(file, content);
        } catch (const FileError&) {
            ::_exit(1);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    const std::optional<int> status = testing::endOf(child, 60);
    if (!status) {
        ADD_FAILURE() << "the save as another user did not end within 60 s";
        return -1;
    }
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// As root: a file of another user and group is saved in its owner's and group's name. As a
// user: a file of a group the user is not in is saved, not refused, and its group's rights
// go no further than others' had.
TEST(SaveModes, AReplacedFileKeepsItsOwnerAndGroupOrNarrows) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    writeFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    constexpr uid_t kOther = 4321;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), kOther, kOther), 0);
        saveFile(file, "new");
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kOther);
        EXPECT_EQ(info.st_gid, kOther);
        EXPECT_EQ(info.st_mode & 07777, 0664U);
        // As a user who may write it but is not in its group.
        ASSERT_EQ(::chmod(world.root().c_str(), 0777), 0);
        struct Case {
            mode_t before;
            mode_t after;  // the group may do no more than others could
        };
        for (const Case& c : {Case{0666, 0666}, Case{0662, 0622}, Case{02646, 0646}}) {
            SCOPED_TRACE("mode " + std::to_string(c.before));
            ASSERT_EQ(::chown(file.c_str(), 5555, kOther), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
            EXPECT_EQ(saveAsAnotherUser(file, "as a user"), 0) << "the save was refused";
            ASSERT_EQ(::stat(file.c_str(), &info), 0);
            EXPECT_EQ(readFile(file), "as a user");
            EXPECT_EQ(info.st_gid, 6666U);
            EXPECT_EQ(info.st_mode & 07777, c.after);
        }
    } else {
        GTEST_SKIP() << "another user's and group's files need root to plant";
    }
}

// The file a command sees is compared with when its program started: a file written before
// counts as there before it (however coarse the file system's clock), one written after as
// changed while it ran (another run's save that landed before this one looked), once the
// file system's clock has passed the start. And a program
// started so ignores a closed reader: the write fails with EPIPE instead of ending it.
TEST(SaveStreams, TheProgramsStartTellsFilesChangedSinceAndAClosedReaderIsAnError) {
    const test::TempWorld world;
    const pid_t child = ::fork();
    if (child == 0) {
        const auto changed = [](const fs::path& file) {
            struct stat info {};
            ::stat(file.c_str(), &info);
            const timespec at = FileIdentity::of(info).statusChanged;
            const timespec started = *programStarted();
            return at.tv_sec > started.tv_sec ||
                   (at.tv_sec == started.tv_sec && at.tv_nsec >= started.tv_nsec);
        };
        writeFile(world.root() / "before.xml", "before");
        startProgram();
        // The file system's clock lags the real one by up to a tick: rewritten until its time
        // passes the start, within a second.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        do {
            writeFile(world.root() / "after.xml", "after");
        } while (!changed(world.root() / "after.xml") && std::chrono::steady_clock::now() < bound);
        int ends[2];
        const bool pipeOk = ::pipe(ends) == 0 && ::close(ends[0]) == 0;
        const bool epipe = pipeOk && ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
        ::_exit(!changed(world.root() / "before.xml") && changed(world.root() / "after.xml") &&
                        epipe
                    ? 0
                    : 1);
    }
    const std::optional<int> status = testing::endOf(child, 120);
    ASSERT_TRUE(status) << "the child did not end within 120 s";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A program that closed its standard output (or was started with it closed) saves and appends
// into the files named only: descriptor 1 never becomes one of the writer's files, whatever
// order the program's files were loaded in, the reserve given back or not.
TEST(SaveStreams, AClosedStandardOutputNeverBecomesAFileOfTheWriters) {
    const test::TempWorld world;
    const fs::path file = world.root() / "r.xml";
    const fs::path log = world.root() / "error.log";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(1);
        saveFile(file, "saved");
        appendToFile(log, "logged\n");
        struct stat out {};
        if (::fstat(1, &out) != 0 || S_ISREG(out.st_mode)) {
            ::_exit(1);  // descriptor 1 is one of the files written
        }
        // Printed output goes nowhere it could harm.
        ::_exit(::write(1, "x", 1) == 1 ? 2 : 0);
    }
    const std::optional<int> status = testing::endOf(child, 60);
    ASSERT_TRUE(status) << "the saving child did not end within 60 s";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "1: a file took descriptor 1; 2: it took writes";
    EXPECT_EQ(readFile(file), "saved");
    EXPECT_EQ(readFile(log), "logged\n");
}

}  // namespace
}  // namespace platform::save_race
