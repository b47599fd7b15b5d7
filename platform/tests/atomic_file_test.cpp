// The one writer writes the file named and nothing else: every output (a save that replaces,
// a save of a new file, an append, a save at a name the program chose) against every shape planted
// at its name (links of the user's and of another user, a hard link, a named pipe, a folder, a
// read-only file, another user's file in a shared folder, a file of the system, a lock's name, a
// name too long); a replacing save replaces only the file it saw and keeps its content beside any
// other; a save cleans only the user's own temporaries; content past the file-size limit fails as a
// full disk does, without the signal that would end the process.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/bound_socket.h"
#include "platform/testing/PlantedFiles.h"
#include "platform/testing/Programs.h"
#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 4321;  // a user the tests play, as root

using test::readFile;
using test::writeFile;

// Entries of the folder whose name starts with a dot: temporary files a save left.
std::size_t hiddenEntries(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        n += entry.path().filename().string().starts_with(".") ? 1 : 0;
    }
    return n;
}

// How an output ended: the errno value (0: written) and whether a rule refused it.
struct Outcome {
    int error = 0;
    bool refused = false;
};

Outcome attempt(const std::function<void()>& output) {
    try {
        output();
    } catch (const FileError& error) {
        return {error.error(), error.refused()};
    }
    return {};
}

// chosenName: the program chose the name, not the person.
Outcome save(const fs::path& path, const std::string& content, OutputUse use,
             bool chosenName = false) {
    return attempt([&] {
        if (use == OutputUse::append) {
            appendToFile(path, content);
            return;
        }
        AtomicSaveOptions options;
        options.replace = use == OutputUse::replace;
        options.chosenName = chosenName;
        saveFile(path, content, options);
    });
}

// The folders of a test: out/ (where outputs are named), other/ (where the victims of links
// live) and shared/ (sticky, anybody may write: /tmp's kind), owned by the running user.
class Folders {
  public:
    Folders() { reset(); }
    void reset() {
        fs::remove_all(runtime());
        for (const fs::path& folder : {out(), other(), shared()}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        ::chmod(shared().c_str(), 01777);
    }
    fs::path out() const { return world_.root() / "out"; }
    fs::path other() const { return world_.root() / "other"; }
    fs::path shared() const { return world_.root() / "shared"; }
    fs::path victim() const { return other() / "victim"; }
    // The system's runtime folder, as the environment names it.
    fs::path runtime() const { return world_.root() / "run" / "ovant"; }

  private:
    test::TempWorld world_;
};

// Every output against the shapes planted at its name: those another user planted (as root
// plays them) or those any user can plant.
void checkOutputsAgainstShapes(bool anotherUsers) {
    Folders folders;
    const fs::path program = fs::read_symlink("/proc/self/exe");
    // A program of the installation that this one has not loaded.
    const fs::path unloaded = program.parent_path() / "ovant-trace";
    const fs::path named = folders.out() / "r.xml";
    const fs::path inShared = folders.shared() / "r.xml";
    const auto link = [&](const fs::path& to, const fs::path& at, uid_t owner = ::geteuid()) {
        fs::create_symlink(to, at);
        EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
        return at;
    };
    const auto victim = [&] {
        writeFile(folders.victim(), "theirs");
        return folders.victim();
    };
    const auto deepPath = [&] {
        fs::path deep = folders.out();
        while (deep.native().size() < PATH_MAX) {
            deep /= std::string(200, 'd');
        }
        return deep / "r.xml";
    };
    const Outcome ok{};
    const Outcome taken{EEXIST, true};  // told in words: "its name is taken ..."
    const Outcome noLink{ENOENT, true};
    const Outcome notFollowed{EACCES, true};
    const Outcome notAFile{EINVAL, true};
    const Outcome aFolder{EISDIR, true};
    const Outcome refused{EACCES, true};
    const Outcome theSystems{EPERM, true};
    const Outcome tooLong{ENAMETOOLONG, true};
    const Outcome chosenTaken{EEXIST, true};  // a link at a name the program chose
    struct Case {
        const char* name;
        bool needsRoot;
        // Plants the shape and gives the name the output is given.
        std::function<fs::path()> plant;
        // replaced, made new, appended to, replaced at a name the program chose
        Outcome outcome[4];
        const char* victim[4];  // what other/victim holds afterwards; null: it is not there
    };
    const Case cases[] = {
        {"a free name", false, [&] { return named; }, {ok, ok, ok, ok}, {}},
        {"a name as long as the folder takes",
         false,
         [&] { return folders.out() / std::string(255, 'n'); },
         {ok, ok, ok, ok},
         {}},
        {"a link to nowhere",
         false,
         [&] { return link(folders.victim(), named); },
         {noLink, taken, noLink, chosenTaken},
         {}},
        {"a relative link to nowhere",
         false,
         [&] { return link("../other/victim", named); },
         {noLink, taken, noLink, chosenTaken},
         {}},
        {"a chain of links to nowhere",
         false,
         [&] { return link(link(folders.victim(), folders.other() / "hop"), named); },
         {noLink, taken, noLink, chosenTaken},
         {}},
        {"the user's own link to the user's file",
         false,
         [&] { return link(victim(), named); },
         {ok, taken, ok, chosenTaken},
         {"new", "theirs", "theirsnew", "theirs"}},
        {"a link to a folder",
         false,
         [&] { return link(folders.other(), named); },
         {aFolder, taken, aFolder, chosenTaken},
         {}},
        {"another user's link in a shared sticky folder",
         true,
         [&] { return link(victim(), inShared, kOtherUser); },
         {notFollowed, taken, notFollowed, chosenTaken},
         {"theirs", "theirs", "theirs", "theirs"}},
        {"a folder on the way reached by another user's link in a shared folder",
         true,
         [&] {
             link(folders.other(), folders.shared() / "way", kOtherUser);
             victim();
             return folders.shared() / "way" / "victim";
         },
         {notFollowed, notFollowed, notFollowed, notFollowed},
         {"theirs", "theirs", "theirs", "theirs"}},
        {"the folder owner's link in a shared sticky folder",
         true,
         [&] { return link(victim(), inShared); },
         {ok, taken, ok, chosenTaken},
         {"new", "theirs", "theirsnew", "theirs"}},
        {"a hard link to a file elsewhere",
         false,
         [&] {
             fs::create_hard_link(victim(), named);
             return named;
         },
         {ok, taken, {EMLINK, true}, ok},
         {"theirs", "theirs", "theirs", "theirs"}},
        {"a named pipe",
         false,
         [&] {
             EXPECT_EQ(::mkfifo(named.c_str(), 0600), 0);
             return named;
         },
         {notAFile, taken, notAFile, notAFile},
         {}},
        {"a folder",
         false,
         [&] {
             fs::create_directory(named);
             return named;
         },
         {aFolder, taken, aFolder, aFolder},
         {}},
        {"a read-only file",
         false,
         [&] {
             writeFile(named, "kept");
             fs::permissions(named, fs::perms::owner_read);
             return named;
         },
         {refused, taken, refused, refused},
         {}},
        {"another user's file in a shared sticky folder",
         true,
         [&] {
             writeFile(inShared, "kept");
             EXPECT_EQ(::chown(inShared.c_str(), kOtherUser, kOtherUser), 0);
             return inShared;
         },
         {refused, taken, refused, refused},
         {}},
        {"a link to the program itself",
         false,
         [&] { return link(program, named); },
         {theSystems, taken, theSystems, chosenTaken},
         {}},
        {"a link to a program of the installation it has not loaded",
         false,
         [&] { return link(unloaded, named); },
         {theSystems, taken, theSystems, chosenTaken},
         {}},
        {"the name of a lock the system keeps in its runtime folder, not made yet",
         false,
         [&] {
             fs::create_directories(folders.runtime());
             return folders.runtime() / "lock.OVANTNRDLL";
         },
         {theSystems, theSystems, theSystems, theSystems},
         {}},
        {"a name longer than the folder takes",
         false,
         [&] { return folders.out() / std::string(256, 'n'); },
         {tooLong, tooLong, tooLong, tooLong},
         {}},
        {"a path longer than the system takes",
         false,
         deepPath,
         {tooLong, tooLong, tooLong, tooLong},
         {}},
    };
    const auto identity = [](const fs::path& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return FileIdentity::of(info);
    };
    const FileIdentity programBefore = identity(program);
    const FileIdentity unloadedBefore = identity(unloaded);
    const OutputUse uses[] = {OutputUse::replace, OutputUse::create, OutputUse::append,
                              OutputUse::replace};
    const char* const useNames[] = {"replaced", "made new", "appended to",
                                    "replaced at a name the program chose"};
    for (const Case& c : cases) {
        if (c.needsRoot != anotherUsers) {
            continue;
        }
        for (int u = 0; u < 4; ++u) {
            SCOPED_TRACE(std::string(c.name) + ", " + useNames[u]);
            folders.reset();
            const fs::path path = c.plant();
            std::error_code tooLong;
            const auto before = fs::symlink_status(path, tooLong).type();
            const std::string contentBefore =
                before == fs::file_type::regular ? readFile(path) : std::string();
            const Outcome outcome = save(path, "new", uses[u], u == 3);
            EXPECT_EQ(outcome.error, c.outcome[u].error);
            EXPECT_EQ(outcome.refused, c.outcome[u].refused);
            if (outcome.error == 0) {
                // Through the name: the content saved, or added at the end.
                EXPECT_TRUE(readFile(path).ends_with("new"));
            } else if (!tooLong && before != fs::file_type::not_found) {
                EXPECT_EQ(fs::symlink_status(path).type(), before) << "the name was replaced";
                if (before == fs::file_type::regular) {
                    EXPECT_EQ(readFile(path), contentBefore);
                }
            }
            if (c.victim[u] != nullptr) {
                EXPECT_EQ(readFile(folders.victim()), c.victim[u]);
            } else {
                EXPECT_FALSE(fs::exists(fs::symlink_status(folders.victim())))
                    << "made through a link";
            }
            for (const fs::path& folder : {folders.out(), folders.other(), folders.shared()}) {
                EXPECT_EQ(hiddenEntries(folder), 0U) << folder;
            }
        }
    }
    EXPECT_TRUE(identity(program) == programBefore);
    EXPECT_TRUE(identity(unloaded) == unloadedBefore);
}

TEST(AtomicFile, AnOutputWritesOnlyTheFileNamed) {
    checkOutputsAgainstShapes(false);
}

TEST(AtomicFile, AnOutputWritesOnlyTheFileNamedWhateverAnotherUserPlanted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's files and links needs root";
    }
    checkOutputsAgainstShapes(true);
}

// The file a save is meant to replace is the one its caller saw when the work began: one
// written, replaced or made meanwhile (another program's save landed there) is kept as it is,
// and the content goes beside it under the caller's next names; one removed meanwhile leaves
// the name free. A save of another process that lands in the instant before the rename is
// kept too: the file taken out is put back.
TEST(AtomicFile, AReplacingSaveReplacesOnlyTheFileItSaw) {
    Folders folders;
    const fs::path file = folders.out() / "r.xml";
    struct Case {
        const char* name;
        bool existed;                               // a file was there when the work began
        std::function<void()> meanwhile;            // during the work
        std::function<void()> justBeforeTheRename;  // during the save
        const char* savedTo;
        const char* fileAfter;
    };
    const auto rewrite = [&] { writeFile(file, "theirs, longer"); };
    const auto replaceIt = [&] {
        writeFile(folders.out() / "theirs", "theirs");
        fs::rename(folders.out() / "theirs", file);
    };
    const Case cases[] = {
        {"left alone", true, {}, {}, "r.xml", "ours"},
        {"written in place", true, rewrite, {}, "r-2.xml", "theirs, longer"},
        {"replaced by another save", true, replaceIt, {}, "r-2.xml", "theirs"},
        {"replaced just before the rename", true, {}, replaceIt, "r-2.xml", "theirs"},
        {"removed", true, [&] { fs::remove(file); }, {}, "r.xml", "ours"},
        {"made where there was none", false, replaceIt, {}, "r-2.xml", "theirs"},
        {"made just before the rename where there was none",
         false,
         {},
         replaceIt,
         "r-2.xml",
         "theirs"},
        {"made, and the first name beside taken too",
         false,
         [&] {
             replaceIt();
             writeFile(folders.out() / "r-2.xml", "also theirs");
         },
         {},
         "r-3.xml",
         "theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folders.reset();
        if (c.existed) {
            writeFile(file, "earlier");
        }
        const OutputCheck seen = checkOutput(file, OutputUse::replace);
        EXPECT_EQ(seen.file.has_value(), c.existed);
        if (c.meanwhile) {
            c.meanwhile();
        }
        AtomicSaveOptions options;
        options.seen = seen;
        options.beforeRename = c.justBeforeTheRename;
        options.beside = [&, n = 2]() mutable {
            return folders.out() / ("r-" + std::to_string(n++) + ".xml");
        };
        const SaveResult result = saveFile(file, "ours", options);
        EXPECT_EQ(result.savedTo.filename(), c.savedTo);
        EXPECT_EQ(readFile(file), c.fileAfter);
        EXPECT_EQ(readFile(result.savedTo), "ours");
        EXPECT_EQ(hiddenEntries(folders.out()), 0U);
    }
    // Without names beside it the save says why it did not replace the file.
    folders.reset();
    writeFile(file, "earlier");
    AtomicSaveOptions options;
    options.seen = checkOutput(file, OutputUse::replace);
    rewrite();
    const Outcome outcome = attempt([&] { saveFile(file, "ours", options); });
    EXPECT_EQ(outcome.error, EEXIST);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(readFile(file), "theirs, longer");
}

// A save removes the temporaries of its file that a killed save of the user's left (the
// writer's marker, the process id, the random part, exactly), and nothing else: not the user's
// own files that look like one, nor one of a process that still runs, nor (theirsToo, as root
// plants it) another user's named like one.
void checkStaleTemporaries(bool theirsToo) {
    Folders folders;
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_TRUE(testing::waitFor(ended, 10'000)) << "a process that only exits did not end";
    const std::string stale = ".r.xml~ovant-save." + std::to_string(ended) + ".";
    const std::string running = ".r.xml~ovant-save." + std::to_string(::getpid()) + ".";
    const fs::path own = folders.shared() / (stale + "abcd0123");
    const std::vector<std::string> kept{
        ".r.xml.20261216.backup",  // the user's: the old pattern's shape
        ".r.xml." + std::to_string(ended) + ".abcdef",
        stale + "abcd012",       // a random part too short
        stale + "abcd01234",     // too long
        stale + "ABCD0123",      // not the writer's letters
        stale + "abcd0123.old",  // something after it
        running + "abcd0123",    // of a process that runs
        ".r.xml~ovant-save.x" + std::to_string(ended) + ".abcd0123",
    };
    writeFile(own, "own");
    for (const std::string& name : kept) {
        writeFile(folders.shared() / name, name);
    }
    const fs::path theirs = folders.shared() / (stale + "efgh4567");
    if (theirsToo) {
        writeFile(theirs, "theirs");
        ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    }
    saveFile(folders.shared() / "r.xml", "saved");
    EXPECT_FALSE(fs::exists(own));
    for (const std::string& name : kept) {
        EXPECT_EQ(readFile(folders.shared() / name), name) << name;
    }
    if (theirsToo) {
        EXPECT_EQ(readFile(theirs), "theirs");
    }
}

TEST(AtomicFile, OnlyTheUsersOwnStaleTemporariesAreRemoved) {
    checkStaleTemporaries(false);
}

TEST(AtomicFile, AnotherUsersTemporaryNamedLikeAStaleOneIsKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's file needs root";
    }
    checkStaleTemporaries(true);
}

// In a child, whose limit and signals are its own: the default action of SIGXFSZ ends the
// process, so a child that returns proves that no write went past the limit.
TEST(AtomicFile, ContentPastTheFileSizeLimitFailsAndKeepsTheFile) {
    const test::TempWorld world;
    const fs::path file = world.root() / "daily.xml";
    struct Case {
        const char* name;
        OutputUse use;
        std::size_t size;
        int error;
    };
    constexpr std::size_t kLimit = 64 * 1024;
    const Case cases[] = {
        {"a replacing save past the limit", OutputUse::replace, kLimit + 1, EFBIG},
        {"a new file past the limit", OutputUse::create, 4 * kLimit, EFBIG},
        {"an append past the limit", OutputUse::append, kLimit, EFBIG},
        {"a replacing save at the limit", OutputUse::replace, kLimit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.use != OutputUse::create) {
            writeFile(file, "earlier");
        }
        const int code = test::inChild([&] {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{kLimit, kLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 97;
            }
            return save(file, std::string(c.size, 'x'), c.use).error;
        });
        EXPECT_EQ(code, c.error);
        if (c.error != 0) {
            EXPECT_EQ(fs::exists(file) ? readFile(file) : "",
                      c.use != OutputUse::create ? "earlier" : "");
        } else {
            EXPECT_EQ(fs::file_size(file), c.size);
        }
        EXPECT_EQ(hiddenEntries(world.root()), 0U);
    }
}

// A bound socket takes no place but a free name or an ended socket of the user's own: against
// the shapes another user planted (as root plays them), or those any user can plant.
void checkBindingAgainstShapes(bool anotherUsers) {
    Folders folders;
    const fs::path path = folders.out() / "s.sock";
    std::optional<BoundSocket> listening;
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void()> plant;
        Outcome outcome;
    };
    const Case cases[] = {
        {"a free name", false, [] {}, {}},
        {"an ended socket of the user's",
         false,
         [&] { platform::testing::plantEndedSocket(path); },
         {}},
        {"a socket another program listens on",
         false,
         [&] { listening.emplace(BoundSocket::bind(path, SOCK_STREAM)); },
         {EADDRINUSE, true}},
        {"an ended socket of another user",
         true,
         [&] {
             platform::testing::plantEndedSocket(path);
             EXPECT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0);
         },
         {EACCES, true}},
        {"a file", false, [&] { writeFile(path, "notes"); }, {EEXIST, true}},
        {"a link to a file",
         false,
         [&] {
             writeFile(folders.victim(), "theirs");
             fs::create_symlink(folders.victim(), path);
         },
         {EEXIST, true}},
        {"a link to nowhere",
         false,
         [&] { fs::create_symlink(folders.victim(), path); },
         {EEXIST, true}},
        {"a path longer than a socket's address", false, [] {}, {ENAMETOOLONG, true}},
    };
    for (const Case& c : cases) {
        if (c.needsRoot != anotherUsers) {
            continue;
        }
        SCOPED_TRACE(c.name);
        folders.reset();
        listening.reset();
        c.plant();
        const auto before = fs::symlink_status(path).type();
        const fs::path name = c.outcome.error == ENAMETOOLONG
                                  ? folders.out() / (std::string(120, 'n') + ".sock")
                                  : path;
        std::optional<BoundSocket> bound;
        const Outcome outcome =
            attempt([&] { bound.emplace(BoundSocket::bind(name, SOCK_STREAM | SOCK_NONBLOCK)); });
        EXPECT_EQ(outcome.error, c.outcome.error);
        EXPECT_EQ(outcome.refused, c.outcome.refused);
        if (outcome.error == 0) {
            EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::socket);
            bound.reset();
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        } else if (before != fs::file_type::not_found) {
            EXPECT_EQ(fs::symlink_status(path).type(), before);
        }
        EXPECT_EQ(fs::exists(folders.victim()) ? readFile(folders.victim()) : "theirs", "theirs");
        EXPECT_EQ(hiddenEntries(folders.out()), 0U);
    }
}

TEST(BoundSocket, TakesOnlyItsOwnPlace) {
    checkBindingAgainstShapes(false);
}

TEST(BoundSocket, TakesNoPlaceAnotherUserPlanted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's socket needs root";
    }
    checkBindingAgainstShapes(true);
}

// At its end a bound socket removes its name only while it is still the socket it made: its
// name taken by another file meanwhile, that file stays.
TEST(BoundSocket, LeavesAFileThatTookItsNameMeanwhile) {
    Folders folders;
    const fs::path path = folders.out() / "s.sock";
    std::optional<BoundSocket> bound(BoundSocket::bind(path, SOCK_DGRAM));
    writeFile(folders.out() / "notes", "notes");
    fs::rename(folders.out() / "notes", path);
    bound.reset();
    EXPECT_EQ(readFile(path), "notes");
}

// The one clean-up of a stale socket, which a bound socket makes at its name and the message
// bus's broadcast at a listener's that refused: only a socket of the user's own that nobody
// listens on goes, whichever way it is probed.
TEST(BoundSocket, ClearsOnlyAnEndedSocketOfTheUsers) {
    Folders folders;
    const fs::path path = folders.out() / "s.sock";
    std::optional<BoundSocket> listening;
    struct Case {
        const char* name;
        int type;
        std::function<void()> plant;
        bool removed;
    };
    const Case cases[] = {
        {"an ended socket of the user's", SOCK_DGRAM,
         [&] { platform::testing::plantEndedSocket(path); }, true},
        {"the same, probed as a stream", SOCK_STREAM,
         [&] { platform::testing::plantEndedSocket(path); }, true},
        {"a datagram socket a program reads", SOCK_DGRAM,
         [&] { listening.emplace(BoundSocket::bind(path, SOCK_DGRAM)); }, false},
        {"a stream socket a program listens on, probed as a datagram one", SOCK_DGRAM,
         [&] { listening.emplace(BoundSocket::bind(path, SOCK_STREAM)); }, false},
        {"a stream socket a program listens on", SOCK_STREAM,
         [&] { listening.emplace(BoundSocket::bind(path, SOCK_STREAM)); }, false},
        {"a file", SOCK_DGRAM, [&] { writeFile(path, "notes"); }, false},
        {"a folder", SOCK_DGRAM, [&] { fs::create_directory(path); }, false},
        {"a link to an ended socket", SOCK_DGRAM,
         [&] {
             platform::testing::plantEndedSocket(folders.victim());
             fs::create_symlink(folders.victim(), path);
         },
         false},
        {"nothing", SOCK_DGRAM, [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listening.reset();
        folders.reset();
        c.plant();
        const auto before = fs::symlink_status(path).type();
        EXPECT_EQ(BoundSocket::removeEnded(path, c.type), c.removed);
        EXPECT_EQ(fs::symlink_status(path).type(), c.removed ? fs::file_type::not_found : before);
        if (fs::is_symlink(path)) {
            EXPECT_EQ(fs::symlink_status(folders.victim()).type(), fs::file_type::socket);
        }
    }
}

TEST(BoundSocket, ClearsNoEndedSocketOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's socket needs root";
    }
    Folders folders;
    const fs::path path = folders.out() / "s.sock";
    platform::testing::plantEndedSocket(path);
    ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(BoundSocket::removeEnded(path, SOCK_DGRAM));
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::socket);
}

}  // namespace
}  // namespace platform
