// Every writer of the system through the built programs, against each shape planted at the
// name it is given: the results (--results), the report (--pdf), configure's template, the
// error log (OVANT_ERROR_LOG), a registry hive (OVANT_REGISTRY, by setup), the simulator's
// control socket (--control) and the pictures of the windows (OVANT_GUI_SHOTS, and
// gui_gallery's, where they are built). Nothing but the file named is written, truncated or
// removed: every other entry of the test's folders stays as it was. As root another user's shapes
// are planted with lchown and chown; without root those cases are skipped. Runs that overlap over
// one results file each keep their results and say where, one "saved to" per file. The results
// and the report land on a FAT image through FUSE; what the file they replace had (an access
// list, an extended attribute, another name) is kept or told; an append-only folder takes them
// new and refuses replacing them; nothing is made in the installation, at any depth.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Ovant.h"
#include "built_programs.h"
#include "command_outcome.h"
#include "platform/testing/FileAttributes.h"
#include "platform/testing/Installation.h"
#include "platform/testing/NameSwapper.h"
#include "platform/testing/TestMount.h"

namespace ovant {
namespace {

namespace fs = std::filesystem;
using host::testing::readFile;
using host::testing::writeFile;
using testing::ChildProcess;
using ::testing::HasSubstr;
using testing::kFakePlugIn;
using ::testing::Not;

constexpr uid_t kOtherUser = 4321;  // the second user, as root plays it

constexpr const char* kOneTest =
    "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/></TestTemplate>\n";
constexpr const char* kEmptyHive = "ovant-registry 2\nend\n";

// Every entry under root as it stands: its kind, mode and content (a file's bytes, a link's
// target). Links are not followed.
std::map<fs::path, std::string> snapshot(const fs::path& root) {
    std::map<fs::path, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        std::string what =
            "mode " + std::to_string(info.st_mode) + " uid " + std::to_string(info.st_uid) + " ";
        if (S_ISREG(info.st_mode)) {
            what += "file " + readFile(it->path());
        } else if (S_ISLNK(info.st_mode)) {
            what += "link " + fs::read_symlink(it->path()).string();
        }
        entries[fs::relative(it->path(), root)] = what;
    }
    return entries;
}

// What became of the victim, a file elsewhere that a shape points the name at.
enum class Victim { absent, theirs, written };

struct Expected {
    int exit;
    Victim victim;
};

// A writer of the system: the name it writes (in the folder it is given, for those given a
// folder), the command that writes it, and what a file it wrote starts with.
struct Writer {
    const char* name;
    const char* file;
    bool givenAFolder;
    std::string existing;  // what its name must hold for it to work (a template to configure)
    std::string victim;    // what a victim it may take as its own holds before
    std::string written;   // the start of what it writes
    std::function<std::vector<std::string>(const fs::path& given)> command;
    std::vector<Expected> expected;       // by shape, in the order of the shapes
    std::set<std::string> alsoMade = {};  // names it makes beside (its locks)
    bool goesOn = false;                  // a file refused is told and the command goes on
    const char* program = "ovant";        // the name its words are told under
};

// A shape planted at the name an output is given.
struct Shape {
    const char* name;
    bool needsRoot;
    bool inShared;  // in the shared sticky folder
    bool tooLong;   // the name (or the folder given) longer than the file system takes
    std::function<void(const fs::path& named, const fs::path& victim, const Writer&)> plant;
    bool underAFile = false;  // a file stands where a folder of its path should
};

class Writers : public testing::BuiltPrograms {
  protected:
    void SetUp() override {
        BuiltPrograms::SetUp();
        if (IsSkipped()) {
            return;
        }
        writeFile(file("f.xml"), kOneTest);
        writeFile(file("pass.txt"), "window FFakeTestGuide click cmdPass ; click cmdNext\n");
        writeFile(file("configure.txt"),
                  "window FFakeConfig type txtExposures \"3\" ; click cmdOK\n");
    }
    std::string program(const char* name) const { return binaries_ + "/bin/" + name; }
    std::vector<std::string> fakeRun(const std::string& results, const std::string& script) {
        return {program("ovant"), "run",        file("f.xml"), "--plugin", kFakePlugIn,
                "--operator",     file(script), "--results",   results};
    }
    // Runs the one test, its results saved to made.results.xml for the reports to print.
    int makeResults() {
        return ovant("run '" + file("f.xml") + "' --plugin " + kFakePlugIn + " --operator '" +
                     file("pass.txt") + "' --results '" + file("made.results.xml") + "'");
    }
    std::vector<std::string> report(const std::string& results, const std::string& pdf) {
        return {program("ovant"), "report", results, "--pdf", pdf, "--plugin", kFakePlugIn};
    }
    // Runs the command to its end; a program that serves until told (the simulator) is ended
    // once it says it runs.
    ChildProcess& finish(ChildProcess& command, int& exit) {
        exit = command.finish([&command](const std::string& line) {
            if (line.find("halvex-sim: running") != std::string::npos) {
                command.signal(SIGTERM);
            }
        });
        return command;
    }
};

// The writers by their place in the table of EachWriter::checkShapes, named for the cases.
constexpr const char* kWriterNames[] = {"Results",           "Report",
                                        "ConfigureTemplate", "ErrorLog",
                                        "RegistryHive",      "SimulatorControlSocket",
                                        "WindowPictures",    "GalleryPictures"};
constexpr std::size_t kFirstPictureWriter = 6;  // drawn by the windows' renderer

// One writer of the system against each shape planted at its name.
class EachWriter : public Writers, public ::testing::WithParamInterface<std::size_t> {
  protected:
    std::vector<Writer> writers();
    // Against each shape any user can plant, or each another user planted (anotherUsers; as
    // root plays them).
    void checkShapes(bool anotherUsers);
};

INSTANTIATE_TEST_SUITE_P(Writers, EachWriter,
                         ::testing::Range<std::size_t>(0, std::size(kWriterNames)),
                         [](const ::testing::TestParamInfo<std::size_t>& writer) {
                             return std::string(kWriterNames[writer.param]);
                         });

TEST_P(EachWriter, WritesOnlyTheFileNamedWhateverStandsThere) {
    checkShapes(false);
}

TEST_P(EachWriter, WritesOnlyTheFileNamedWhateverAnotherUserPlanted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's files and links needs root";
    }
    checkShapes(true);
}

// Every writer of the system, in the order of kWriterNames.
std::vector<Writer> EachWriter::writers() {
    constexpr Victim A = Victim::absent;
    constexpr Victim T = Victim::theirs;
    constexpr Victim W = Victim::written;
    // Refused before any work: exit 1, nothing written; written through the user's own link;
    // a hard link's other name kept.
    const std::vector<Expected> saver = {{0, A}, {1, A}, {0, W}, {1, T}, {0, T},
                                         {1, A}, {1, A}, {1, A}, {1, A}, {1, A}};
    // A hive is a file the system keeps for itself: a link there, the user's own too, is
    // refused as it is read, before any save.
    std::vector<Expected> hive = saver;
    hive[2] = {1, T};
    // A picture the rules refuse is told and the command goes on, to end with exit code 1:
    // output not written. Its name is the program's: never written through a link, the
    // user's own included; a hard link's name is replaced, the other file kept.
    const std::vector<Expected> pictures = {{0, A}, {1, A}, {1, T}, {1, T}, {0, T},
                                            {1, A}, {1, A}, {1, A}, {1, A}, {1, A}};
    return {
        {"the results", "r.results.xml", false, "", "theirs", "<?xml",
         [&](const fs::path& given) { return fakeRun(given.string(), "pass.txt"); }, saver},
        {"the report", "r.pdf", false, "", "theirs", "%PDF",
         [&](const fs::path& given) {
             return std::vector<std::string>{
                 program("ovant"), "report",   file("made.results.xml"), "--pdf", given.string(),
                 "--plugin",       kFakePlugIn};
         },
         saver},
        {"configure's template", "t.xml", false, kOneTest, kOneTest, "<?xml",
         [&](const fs::path& given) {
             return std::vector<std::string>{program("ovant"),     "configure", given.string(),
                                             "--plugin",           kFakePlugIn, "--operator",
                                             file("configure.txt")};
         },
         saver},
        {"the error log",
         "errors.log",
         false,
         "",
         "theirs",
         "",
         [&](const fs::path& given) {
             return std::vector<std::string>{"/usr/bin/env",   "OVANT_ERROR_LOG=" + given.string(),
                                             program("ovant"), "list-tests",
                                             "--plugin",       kFakePlugIn};
         },
         // Appended to through the user's own link (the listing logs nothing); a file with a
         // second name would grow under both.
         {{0, A}, {1, A}, {0, T}, {1, T}, {1, T}, {1, A}, {1, A}, {1, A}, {1, A}, {1, A}}},
        {"a registry hive",
         "HKEY_LOCAL_MACHINE.txt",
         true,
         "",
         kEmptyHive,
         "ovant-registry",
         [&](const fs::path& given) {
             return std::vector<std::string>{"/usr/bin/env", "OVANT_REGISTRY=" + given.string(),
                                             program("ovant"), "setup"};
         },
         hive,
         {"HKEY_LOCAL_MACHINE.lock"}},
        {"the simulator's control socket",
         "control.sock",
         false,
         "",
         "theirs",
         "",
         [&](const fs::path& given) {
             return std::vector<std::string>{program("halvex-sim"), "--no-stdin", "--control",
                                             given.string()};
         },
         // Only a free name (or an ended socket of the user's) takes it.
         {{0, A}, {1, A}, {1, T}, {1, T}, {1, T}, {1, A}, {1, A}, {1, A}, {1, A}, {1, A}}},
        {"the pictures of the windows",
         "001-FFakeTestGuide.png",
         true,
         "",
         "theirs",
         "\x89PNG",
         [&](const fs::path& given) {
             auto args = fakeRun(file("pictured.results.xml"), "pass.txt");
             args.push_back("--gui");
             args.insert(args.begin(), {"/usr/bin/env", "QT_QPA_PLATFORM=offscreen",
                                        "DBUS_SESSION_BUS_ADDRESS=disabled:",
                                        "OVANT_GUI_SHOTS=" + given.string()});
             return args;
         },
         pictures,
         {"002-", "003-"},
         true},
        // The same writer from another program: its words in its own name.
        {"the gallery's pictures",
         "001-Intrinsics.png",
         true,
         "",
         "theirs",
         "\x89PNG",
         [&](const fs::path& given) {
             return std::vector<std::string>{
                 "/usr/bin/env", "QT_QPA_PLATFORM=offscreen",
                 "DBUS_SESSION_BUS_ADDRESS=disabled:", program("gui_gallery"), given.string()};
         },
         pictures,
         {"00", "01"},
         true,
         "gui_gallery"},
    };
}

void EachWriter::checkShapes(bool anotherUsers) {
    if (GetParam() >= kFirstPictureWriter && !fs::exists(binaries_ + "/lib/libOvantGui.so")) {
        GTEST_SKIP() << "the windows' renderer (lib/libOvantGui.so) is not built: Qt 6 is missing";
    }
    const fs::path top = file("w");
    const fs::path out = top / "out";
    const fs::path other = top / "other";
    const fs::path shared = top / "shared";
    const fs::path victim = other / "victim";
    ASSERT_EQ(makeResults(), kExitOK) << output();
    const auto link = [](const fs::path& to, const fs::path& at, uid_t owner) {
        fs::create_symlink(to, at);
        EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
    };
    const auto plantVictim = [&](const Writer& writer) { writeFile(victim, writer.victim); };
    const Shape shapes[] = {
        {"a free name", false, false, false,
         [](const fs::path& named, const fs::path&, const Writer& writer) {
             if (!writer.existing.empty()) {
                 writeFile(named, writer.existing);
             }
         }},
        {"a link to nowhere", false, false, false,
         [&](const fs::path& named, const fs::path& to, const Writer&) {
             link(to, named, ::geteuid());
         }},
        {"the user's own link to the user's file", false, false, false,
         [&](const fs::path& named, const fs::path& to, const Writer& writer) {
             plantVictim(writer);
             link(to, named, ::geteuid());
         }},
        {"another user's link in a shared sticky folder", true, true, false,
         [&](const fs::path& named, const fs::path& to, const Writer& writer) {
             plantVictim(writer);
             link(to, named, kOtherUser);
         }},
        {"a hard link to a file elsewhere", false, false, false,
         [&](const fs::path& named, const fs::path& to, const Writer& writer) {
             plantVictim(writer);
             fs::create_hard_link(to, named);
         }},
        {"a named pipe", false, false, false,
         [](const fs::path& named, const fs::path&, const Writer&) {
             EXPECT_EQ(::mkfifo(named.c_str(), 0600), 0);
         }},
        {"a folder", false, false, false,
         [](const fs::path& named, const fs::path&, const Writer&) {
             fs::create_directory(named);
         }},
        {"a read-only file", false, false, false,
         [](const fs::path& named, const fs::path&, const Writer& writer) {
             writeFile(named, writer.existing.empty() ? "kept" : writer.existing);
             fs::permissions(named, fs::perms::owner_read);
         }},
        {"a name longer than the file system takes", false, false, true,
         [](const fs::path&, const fs::path&, const Writer&) {}},
        {"a file where a folder of the path should be", false, false, false,
         [](const fs::path&, const fs::path&, const Writer&) {}, true},
    };
    const Writer writer = writers().at(GetParam());
    for (std::size_t s = 0; s < std::size(shapes); ++s) {
        const Shape& shape = shapes[s];
        if (shape.needsRoot != anotherUsers) {
            continue;
        }
        SCOPED_TRACE(std::string(writer.name) + ", " + shape.name);
        fs::remove_all(top);
        fs::create_directories(out);
        fs::permissions(out, fs::perms::owner_all);  // the simulator's folders are private
        fs::create_directories(other);
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms(01777));
        fs::path folder = shape.inShared ? shared : out;
        const std::string longName(256, 'n');
        if (shape.underAFile) {
            writeFile(out / "file", "kept");
            folder = out / "file" / (writer.givenAFolder ? "sub" : "");
        } else if (writer.givenAFolder && shape.tooLong) {
            folder /= longName;
        } else if (writer.givenAFolder) {
            fs::create_directories(folder);
        }
        const fs::path named =
            folder / (shape.tooLong && !writer.givenAFolder ? longName : writer.file);
        const fs::path given = writer.givenAFolder ? folder : named;
        if (!shape.tooLong) {
            shape.plant(named, victim, writer);
        }
        const auto before = snapshot(top);
        ChildProcess command(writer.command(given), {}, file(""));
        int exit = -1;
        finish(command, exit);
        const Expected& expected = writer.expected[s];
        EXPECT_EQ(exit, expected.exit) << command.all;
        // A refusal names the file; a writer that goes on tells the picture it did not save.
        std::error_code tooLong;
        const bool namedWritten =
            fs::is_regular_file(named, tooLong) && readFile(named).starts_with(writer.written);
        if (exit != 0 || (writer.goesOn && !namedWritten)) {
            EXPECT_THAT(command.all, HasSubstr(given.filename().string().substr(0, 100)))
                << command.all;
        }
        if (shape.tooLong && !writer.givenAFolder) {
            EXPECT_THAT(command.all,
                        ::testing::ContainsRegex(
                            "its (name is (256 bytes long|longer than)|path is [0-9]+ bytes long)"))
                << command.all;
        }
        if (shape.underAFile && writer.existing.empty()) {  // not read first
            EXPECT_THAT(command.all, HasSubstr((out / "file").string())) << command.all;
            EXPECT_THAT(command.all, HasSubstr(" is a file, not a folder")) << command.all;
        }
        if (writer.goesOn && !namedWritten) {
            EXPECT_THAT(command.all,
                        HasSubstr(std::string(writer.program) + ": cannot save the picture "))
                << command.all;
        }
        if (expected.victim == Victim::written) {
            EXPECT_TRUE(readFile(victim).starts_with(writer.written)) << readFile(victim);
        } else if (expected.victim == Victim::theirs) {
            EXPECT_EQ(readFile(victim), writer.victim);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "made through a link";
        }
        // Every other entry as it was; new ones only the name and what the writer makes
        // beside it.
        const auto after = snapshot(top);
        const fs::path namedHere = named.lexically_relative(top);
        for (const auto& [entry, was] : before) {
            const bool mayChange =
                (entry == namedHere && exit == 0) ||
                (entry == victim.lexically_relative(top) && expected.victim == Victim::written);
            if (!mayChange) {
                EXPECT_EQ(after.contains(entry) ? after.at(entry) : "gone", was) << entry;
            }
        }
        for (const auto& [entry, now] : after) {
            const std::string name = entry.filename().string();
            const bool beside =
                std::any_of(writer.alsoMade.begin(), writer.alsoMade.end(),
                            [&](const std::string& start) { return name.starts_with(start); });
            if (!before.contains(entry) && !(entry == namedHere && exit == 0) && !beside) {
                ADD_FAILURE() << entry << " was made: " << now.substr(0, 40);
            }
        }
    }
}

// Waits until the process has loaded the library (its memory map names it): by then a run has
// looked at its outputs. Empty when it has; else why not: it ended first, or kLoadSeconds
// passed (a loaded machine starts a run in far less).
constexpr int kLoadSeconds = 120;
std::string loaded(pid_t pid, const std::string& library) {
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLoadSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(maps);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (text.empty()) {
            return "process " + std::to_string(pid) + " ended before it loaded " + library;
        }
        if (text.find(library) != std::string::npos) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "waited " + std::to_string(kLoadSeconds) + " s for process " + std::to_string(pid) +
           " to load " + library;
}

using Swapper = platform::testing::NameSwapper;

// The results and the report, each saved while another program exchanges the folder named
// (out/) with the user's link to another folder (other/): on every try nothing hidden is left in
// either, a save that failed replaced nothing, and one that saved wrote exactly one file and
// replaced one file only when it said it saved to the name (out/'s, or other/'s when the name
// led there), none when it said it saved beside it.
TEST_F(Writers, ASaveWhileItsFolderIsSwappedWithALinkLosesAndLeavesNothing) {
    ASSERT_EQ(makeResults(), kExitOK) << output();
    const fs::path out = file("out");
    const fs::path other = file("other");
    const fs::path link = file("link");
    fs::create_directory(out);
    fs::create_directory(other);
    fs::create_directory_symlink(other, link);
    struct Saver {
        const char* name;
        const char* file;
        const char* written;
        std::vector<std::string> command;
    };
    const Saver savers[] = {
        {"the results", "r.xml", "<?xml", fakeRun((out / "r.xml").string(), "pass.txt")},
        {"the report",
         "r.pdf",
         "%PDF",
         {program("ovant"), "report", file("made.results.xml"), "--pdf", (out / "r.pdf").string(),
          "--plugin", kFakePlugIn}},
    };
    constexpr int kTries = 100;
    for (const Saver& saver : savers) {
        for (int n = 0; n < kTries; ++n) {
            SCOPED_TRACE(std::string(saver.name) + ", try " + std::to_string(n));
            for (const fs::path& folder : {out, other}) {
                for (const auto& entry : fs::directory_iterator(folder)) {
                    fs::remove(entry.path());
                }
                writeFile(folder / saver.file, "old of " + folder.filename().string());
            }
            int exit = 0;
            std::string said;
            {
                const Swapper swapper(out, link);
                ChildProcess command(saver.command, {}, file(""));
                exit = command.finish();
                said = command.all;
            }
            if (fs::is_symlink(out)) {
                ASSERT_EQ(
                    ::renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
            }
            int olds = 0;
            int written = 0;
            for (const fs::path& folder : {out, other}) {
                for (const auto& entry : fs::directory_iterator(folder)) {
                    const std::string name = entry.path().filename().string();
                    EXPECT_FALSE(name.starts_with(".")) << name << " left; " << said;
                    const std::string text = readFile(entry.path());
                    said += "\n[" + entry.path().string() + ": " + text.substr(0, 12) + "]";
                    olds += text.starts_with("old of ") ? 1 : 0;
                    written += text.starts_with(saver.written) ? 1 : 0;
                }
            }
            // What the command says it did: saved (the name given, or beside it), or not.
            const bool saved = said.find("written to ") != std::string::npos ||
                               said.find("saved to ") != std::string::npos;
            const bool beside = said.find("was not replaced") != std::string::npos;
            const bool elsewhere = said.find("the results are kept in ") != std::string::npos;
            EXPECT_EQ(said.find("cannot be opened as a file"), std::string::npos) << said;
            if (elsewhere) {
                EXPECT_EQ(olds, 2) << "replaced what it did not say; " << said;
                EXPECT_LE(written, 1) << said;  // beside, or in the working folder
            } else if (saved) {
                EXPECT_EQ(written, 1) << said;
                EXPECT_EQ(olds, beside ? 2 : 1) << "replaced what it did not say; " << said;
            } else {
                EXPECT_NE(exit, kExitOK) << said;
                EXPECT_EQ(olds, 2) << "a file replaced by a save that failed; " << said;
                EXPECT_EQ(written, 0) << said;
            }
        }
    }
}

// The folder of the results named is replaced after the run looked at it (by a link to another
// folder, by another folder) and before it saves: nothing is saved in the folder now at the
// name, the file seen is left as it was, and the results are kept where the words say.
TEST_F(Writers, AResultsFolderReplacedDuringTheRunTakesNothing) {
    writeFile(file("wait.txt"),
              "window FFakeTestGuide after 3600000 click cmdPass ; click cmdNext\n");
    const fs::path out = file("out");
    const fs::path away = file("away");
    const fs::path other = file("other");
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"a link to another folder",
         [&] {
             fs::rename(out, away);
             fs::create_directory_symlink(other, out);
         }},
        {"another folder",
         [&] {
             fs::rename(out, away);
             fs::rename(other, out);
             fs::create_directory(other);
         }},
    };
    for (const auto& [name, replaceFolder] : cases) {
        SCOPED_TRACE(name);
        for (const fs::path& folder : {out, away, other}) {
            fs::remove_all(folder);
        }
        fs::create_directory(out);
        fs::create_directory(other);
        writeFile(out / "r.xml", "old\n");
        ChildProcess run(fakeRun((out / "r.xml").string(), "wait.txt"), {}, file(""));
        ASSERT_EQ(loaded(run.pid(), "libOvantFake.so"), "") << "the run, before its window";
        replaceFolder();
        run.signal(SIGTERM);
        EXPECT_EQ(run.finish(), kExitFailed) << run.all;
        EXPECT_THAT(run.all, HasSubstr("is not the folder that was there when the work began"));
        EXPECT_EQ(readFile(away / "r.xml"), "old\n");
        const fs::path seenNow = fs::is_symlink(out) ? other : out;
        EXPECT_TRUE(snapshot(seenNow).empty()) << run.all;
        const auto kept = run.all.find("the results are kept in ");
        ASSERT_NE(kept, std::string::npos) << run.all;
        const std::string keptIn = run.all.substr(kept + 24, run.all.find('\n', kept) - kept - 24);
        EXPECT_THAT(readFile(keptIn), HasSubstr("<TestResults")) << keptIn;
        EXPECT_TRUE(fs::equivalent(fs::path(keptIn).parent_path(), file(""))) << keptIn;
        fs::remove(keptIn);
    }
}

// A reader that closed its end of the standard output before the program wrote is a standard
// output that cannot be written: told, exit code 1, the results saved, no signal ending the
// program. The reader is gone before the program starts (a pipe whose only reader was closed),
// whatever the machine's load.
TEST_F(Writers, AClosedReaderOfTheOutputIsToldAndTheResultsSaved) {
    fs::remove(file("piped.xml"));
    const auto withReaderGone = [](const std::vector<std::string>& words) {
        std::string line =
            "mkfifo out.fifo && exec 4<>out.fifo 5>out.fifo 4<&- && rm out.fifo && exec";
        for (const auto& word : words) {
            line += " '" + word + "'";
        }
        return line + " >&5 5>&-";
    };
    ChildProcess shell({"/bin/bash", "-c", withReaderGone(fakeRun(file("piped.xml"), "pass.txt"))},
                       {}, file(""));
    EXPECT_EQ(shell.finish(), kExitFailed) << shell.all;
    EXPECT_THAT(shell.all, HasSubstr("the standard output could not be written"));
    EXPECT_THAT(readFile(file("piped.xml")), HasSubstr("<TestResults"));
    ChildProcess report({"/bin/bash", "-c",
                         withReaderGone({program("ovant"), "report", file("piped.xml"), "--pdf",
                                         file("piped.pdf"), "--plugin", kFakePlugIn})},
                        {}, file(""));
    EXPECT_EQ(report.finish(), kExitFailed) << report.all;
    EXPECT_THAT(report.all, HasSubstr("the standard output could not be written"));
}

// The program's own standard output (or error) named as its results file, as a device's name
// or the file's own: refused at once, named as such, the file left as the shell made it and
// nothing made beside it (in /dev neither).
TEST_F(Writers, TheProgramsOwnStandardOutputIsNoResultsFile) {
    const std::string run = "run '" + file("f.xml") + "' --plugin " + kFakePlugIn +
                            " --operator '" + file("pass.txt") + "' --results ";
    struct Case {
        const char* name;
        std::string args;
        const char* stream;
    };
    const Case cases[] = {
        {"/dev/stdout", run + "/dev/stdout > '" + file("run.out") + "' 2>&1", "standard output"},
        {"the file itself", run + "'" + file("run.out") + "' > '" + file("run.out") + "' 2>&1",
         "standard output"},
        {"/dev/stderr", run + "/dev/stderr 2> '" + file("run.out") + "'", "standard error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file("run.out"));
        EXPECT_EQ(ovant(c.args), kExitUsage) << output();
        // The words go where its standard error goes: the output seen, or the file.
        const std::string told = output() + readFile(file("run.out"));
        EXPECT_THAT(told, HasSubstr(file("run.out") + ", the program's own " + c.stream +
                                    ", where it writes its progress"));
        EXPECT_THAT(readFile(file("run.out")), Not(HasSubstr("<TestResults")));
        EXPECT_FALSE(fs::exists(file("run-2.out")));
        EXPECT_FALSE(fs::exists("/dev/stdout-2"));
        EXPECT_FALSE(fs::exists("/dev/stderr-2"));
    }
    // A pipe: named as such, not as a link to a file that does not exist.
    ChildProcess piped(fakeRun("/dev/stdout", "pass.txt"), {}, file(""));
    EXPECT_EQ(piped.finish(), kExitUsage) << piped.all;
    EXPECT_THAT(piped.all, HasSubstr("the program's own standard output (a pipe)"));
    ChildProcess logged(fakeRun(file("logged.xml"), "pass.txt"), {"OVANT_ERROR_LOG=/dev/stdout"},
                        file(""));
    EXPECT_EQ(logged.finish(), kExitFailed) << logged.all;
    EXPECT_THAT(logged.all, HasSubstr("OVANT_ERROR_LOG) cannot be written: /dev/stdout is "
                                      "/dev/stdout, the program's own standard output (a pipe)"));
}

// Runs that overlap over one results file, each started before any ends (its window waits an
// hour) and ended in turn by SIGTERM, which saves what it has: the first replaces the file
// they named (existing) or makes it (new), every later one finds another file there and keeps
// its results beside it, saying so; each says where its results went, no two the same file.
// The existing file holds results with no measurements, which a run that measured nothing
// replaces.
TEST_F(Writers, RunsOverOneResultsFileEachKeepTheirResultsAndSayWhere) {
    writeFile(file("wait.txt"),
              "window FFakeTestGuide after 3600000 click cmdPass ; click cmdNext\n");
    struct Case {
        const char* name;
        int runs;
        bool existing;
    };
    const Case cases[] = {
        {"two runs over an existing file", 2, true},
        {"four runs over an existing file", 4, true},
        {"four runs over a new file", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string same = file("same.xml");
        for (int n = 1; n <= 4; ++n) {
            fs::remove(n == 1 ? same : file("same-" + std::to_string(n) + ".xml"));
        }
        if (c.existing) {
            writeFile(same,
                      "<TestResults><TestElement PlugIn=\"Fake\" TestID=\"100\"/>"
                      "</TestResults>\n");
        }
        std::vector<std::unique_ptr<ChildProcess>> runs;
        for (int n = 0; n < c.runs; ++n) {
            runs.push_back(std::make_unique<ChildProcess>(fakeRun(same, "wait.txt"),
                                                          std::vector<std::string>{}, file("")));
            ASSERT_EQ(loaded(runs.back()->pid(), "libOvantFake.so"), "") << "run " << n + 1;
        }
        std::set<std::string> savedTo;
        for (int n = 1; n <= c.runs; ++n) {
            ChildProcess& run = *runs[static_cast<std::size_t>(n - 1)];
            run.signal(SIGTERM);
            EXPECT_EQ(run.finish(), kExitFailed) << run.all;
            const std::string name = n == 1 ? same : file("same-" + std::to_string(n) + ".xml");
            EXPECT_THAT(run.all, HasSubstr("; results saved to " + name + "\n")) << run.all;
            if (n > 1) {
                EXPECT_THAT(
                    run.all,
                    HasSubstr("ovant: " + same + " " +
                              (c.existing ? "was changed or replaced during the run "
                                            "(another program saved to it)"
                                          : "appeared during the run") +
                              " and was not replaced; the results are saved to " + name + "\n"))
                    << run.all;
            }
            EXPECT_THAT(readFile(name), HasSubstr("<TestResults")) << name;
            savedTo.insert(name);
            if (n > 1) {
                // The results kept beside hold why: their report ends as the run did.
                ChildProcess report(
                    {program("ovant"), "report", name, "--pdf",
                     file("beside-" + std::to_string(n) + ".pdf"), "--plugin", kFakePlugIn},
                    {}, file(""));
                EXPECT_EQ(report.finish(), kExitFailed) << report.all;
                EXPECT_THAT(report.all,
                            HasSubstr(c.existing ? "the results file was changed or replaced "
                                                   "during the run"
                                                 : "the results file appeared during the run"))
                    << report.all;
            }
        }
        EXPECT_EQ(savedTo.size(), static_cast<std::size_t>(c.runs));
        EXPECT_THAT(host::testing::hiddenFiles(file("")), ::testing::IsEmpty());
    }
}

// The names in a folder, hidden ones too.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        found.insert(entry.path().filename().string());
    }
    return found;
}

// A USB stick's FAT, mounted through FUSE: a run saves its results there and a report its
// PDF, each made new and then replaced, and nothing else is left.
TEST_F(Writers, ARunAndAReportSaveToAFatImageThroughFuse) {
    using platform::testing::TestMount;
    const TestMount fat(TestMount::Kind::fuseFat, file("fat"));
    OVANT_SKIP_UNLESS_MOUNTED(fat);
    const fs::path results = fat.folder() / "r.results.xml";
    const fs::path pdf = fat.folder() / "r.pdf";
    for (const char* save : {"made", "replaced"}) {
        SCOPED_TRACE(save);
        ChildProcess run(fakeRun(results.string(), "pass.txt"), {}, file(""));
        EXPECT_EQ(run.finish(), kExitOK) << run.all;
        EXPECT_THAT(run.all, HasSubstr("; results saved to " + results.string() + "\n"));
        EXPECT_THAT(readFile(results.string()), HasSubstr("<TestResults"));
        ChildProcess printed(report(results.string(), pdf.string()), {}, file(""));
        EXPECT_EQ(printed.finish(), kExitOK) << printed.all;
        EXPECT_THAT(printed.all, HasSubstr(" written to " + pdf.string() + " ("));
        EXPECT_TRUE(readFile(pdf.string()).starts_with("%PDF"));
        EXPECT_EQ(names(fat.folder()), (std::set<std::string>{"r.pdf", "r.results.xml"}));
    }
}

// Overlay, a results file and a report with a second name each in its lower layer: the save's
// exchange copies the file up, which numbers it anew, and that is no other program's save: each
// is saved at its name, and the other name, which keeps the old content, is told.
TEST_F(Writers, AFileOfOverlaysLowerLayerIsReplacedAndItsOtherNameTold) {
    using platform::testing::TestMount;
    ASSERT_EQ(makeResults(), kExitOK) << output();
    const TestMount overlay(TestMount::Kind::overlay, file("o"), [](const fs::path& lower) {
        for (const char* name : {"r.results.xml", "p.pdf"}) {
            writeFile((lower / name).string(), "old");
            fs::create_hard_link(lower / name, lower / (std::string("link-") + name));
        }
    });
    OVANT_SKIP_UNLESS_MOUNTED(overlay);
    const fs::path results = overlay.folder() / "r.results.xml";
    const fs::path pdf = overlay.folder() / "p.pdf";
    const std::pair<std::vector<std::string>, fs::path> saves[] = {
        {fakeRun(results.string(), "pass.txt"), results},
        {report(file("made.results.xml"), pdf.string()), pdf},
    };
    for (const auto& [args, saved] : saves) {
        SCOPED_TRACE(saved.string());
        ChildProcess command(args, {}, file(""));
        EXPECT_EQ(command.finish(), kExitOK) << command.all;
        EXPECT_NE(readFile(saved.string()), "old");
        EXPECT_EQ(readFile((overlay.folder() / ("link-" + saved.filename().string())).string()),
                  "old");
        EXPECT_THAT(command.all,
                    HasSubstr("ovant: " + saved.string() +
                              ": it has another name (a hard link), which keeps the old content"));
        EXPECT_THAT(command.all, Not(HasSubstr("-2."))) << "saved beside it";
    }
    EXPECT_EQ(names(overlay.folder()), (std::set<std::string>{"link-p.pdf", "link-r.results.xml",
                                                              "p.pdf", "r.results.xml"}));
}

// The results and the report replace a file with an access list (nobody may write it), one
// with a note in an extended attribute, one with another name: the list and the note are on
// the file saved in its place, untold; the other name keeps the old content, and that is told.
TEST_F(Writers, WhatAReplacedFileHadIsKeptOrTold) {
    ASSERT_EQ(makeResults(), kExitOK) << output();
    const fs::path folder = file("kept");
    struct Saver {
        const char* name;
        const char* written;
        std::function<std::vector<std::string>(const fs::path&)> command;
    };
    const Saver savers[] = {
        {"the results", "<?xml", [&](const fs::path& to) { return fakeRun(to, "pass.txt"); }},
        {"the report", "%PDF",
         [&](const fs::path& to) { return report(file("made.results.xml"), to); }},
    };
    const std::string list = platform::testing::nobodyMayWrite();
    for (const Saver& saver : savers) {
        SCOPED_TRACE(saver.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        const fs::path withList = folder / "list.out";
        const fs::path withNote = folder / "note.out";
        const fs::path linked = folder / "linked.out";
        for (const fs::path& old : {withList, withNote, linked}) {
            writeFile(old, "old");
            ::chmod(old.c_str(), 0640);
        }
        if (::setxattr(withList.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) !=
                0 ||
            ::setxattr(withNote.c_str(), "user.note", "checked", 7, 0) != 0) {
            GTEST_SKIP() << "the file system of " << folder
                         << " takes no access lists or user attributes";
        }
        fs::create_hard_link(linked, folder / "other.out");
        for (const fs::path& old : {withList, withNote, linked}) {
            ChildProcess command(saver.command(old), {}, file(""));
            EXPECT_EQ(command.finish(), kExitOK) << command.all;
            EXPECT_TRUE(readFile(old).starts_with(saver.written)) << old;
            EXPECT_THAT(command.all, Not(HasSubstr("was not kept"))) << command.all;
            if (old == linked) {
                EXPECT_THAT(command.all,
                            HasSubstr("ovant: " + linked.string() +
                                      ": it has another name (a hard link), which keeps the old "
                                      "content: only this name holds what was saved\n"));
            } else {
                EXPECT_THAT(command.all, Not(HasSubstr("hard link"))) << command.all;
            }
        }
        EXPECT_EQ(platform::testing::extendedAttribute(withList, "system.posix_acl_access"), list);
        struct stat info {};
        ASSERT_EQ(::stat(withList.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0660U);
        EXPECT_EQ(platform::testing::extendedAttribute(withNote, "user.note"), "checked");
        EXPECT_EQ(readFile(folder / "other.out"), "old");
        EXPECT_THAT(host::testing::hiddenFiles(folder), ::testing::IsEmpty());
    }
}

// An append-only folder (chattr +a): the results and the report are saved there new, made at
// their name; naming them again to replace them is refused before any work, in words, and the
// files stay as they were.
TEST_F(Writers, AnAppendOnlyFolderTakesNewFilesAndRefusesReplacingThem) {
    const fs::path folder = file("log");
    fs::create_directory(folder);
    const platform::testing::AppendOnly appendOnly(folder, false);
    if (!appendOnly.set(true)) {
        GTEST_SKIP() << "no append-only folder can be made in " << folder << " ("
                     << std::strerror(errno)
                     << "): it needs root and a file system that keeps the flag (ext4, xfs, "
                        "btrfs)";
    }
    const fs::path results = folder / "r.results.xml";
    const fs::path pdf = folder / "r.pdf";
    ChildProcess run(fakeRun(results.string(), "pass.txt"), {}, file(""));
    EXPECT_EQ(run.finish(), kExitOK) << run.all;
    ChildProcess printed(report(results.string(), pdf.string()), {}, file(""));
    EXPECT_EQ(printed.finish(), kExitOK) << printed.all;
    const std::string savedResults = readFile(results.string());
    const std::string savedPdf = readFile(pdf.string());
    EXPECT_THAT(savedResults, HasSubstr("<TestResults"));
    EXPECT_TRUE(savedPdf.starts_with("%PDF"));
    const std::string refused = "its folder " + folder.string() +
                                " is append-only (chattr +a): no file in it is replaced or "
                                "removed, so it cannot be saved over\n";
    ChildProcess again(fakeRun(results.string(), "pass.txt"), {}, file(""));
    EXPECT_EQ(again.finish(), kExitFailed) << again.all;
    EXPECT_THAT(again.all,
                HasSubstr("cannot save the results to " + results.string() + ": " + refused));
    ChildProcess reprinted(report(results.string(), pdf.string()), {}, file(""));
    EXPECT_EQ(reprinted.finish(), kExitFailed) << reprinted.all;
    EXPECT_THAT(reprinted.all, HasSubstr(pdf.string() + ": " + refused));
    EXPECT_EQ(readFile(results.string()), savedResults);
    EXPECT_EQ(readFile(pdf.string()), savedPdf);
    EXPECT_EQ(names(folder), (std::set<std::string>{"r.pdf", "r.results.xml"}));
}

// A results file or report marked unchangeable (chattr +i) or append-only (chattr +a) is refused
// before any work, the mark and how it is lifted named, and stays as it was.
TEST_F(Writers, AMarkedFileIsRefusedBeforeTheWorkWithTheMarkNamed) {
    ASSERT_EQ(makeResults(), kExitOK) << output();
    const fs::path results = file("r.results.xml");
    const fs::path pdf = file("r.pdf");
    const struct {
        int flag;
        const char* words;
    } marks[] = {
        {FS_IMMUTABLE_FL,
         ": it is marked unchangeable (chattr +i): it is neither written nor "
         "replaced until root lifts the mark (chattr -i "},
        {FS_APPEND_FL,
         ": it is marked append-only (chattr +a): it may only grow, and is not "
         "replaced until root lifts the mark (chattr -a "},
    };
    for (const auto& mark : marks) {
        SCOPED_TRACE(mark.words);
        writeFile(results, "old");
        writeFile(pdf, "old");
        const platform::testing::Marked markedResults(results, mark.flag);
        const platform::testing::Marked markedPdf(pdf, mark.flag);
        if (!markedResults.set() || !markedPdf.set()) {
            GTEST_SKIP() << "no file can be marked in " << file("") << " (" << std::strerror(errno)
                         << "): it needs root and ext4, xfs or btrfs";
        }
        ChildProcess run(fakeRun(results.string(), "pass.txt"), {}, file(""));
        EXPECT_EQ(run.finish(), kExitFailed) << run.all;
        EXPECT_THAT(run.all, HasSubstr("cannot save the results to " + results.string() +
                                       mark.words + results.string() + ")"));
        ChildProcess printed(report(file("made.results.xml"), pdf.string()), {}, file(""));
        EXPECT_EQ(printed.finish(), kExitFailed) << printed.all;
        EXPECT_THAT(printed.all, HasSubstr(pdf.string() + mark.words + pdf.string() + ")"));
        EXPECT_EQ(readFile(results.string()), "old");
        EXPECT_EQ(readFile(pdf.string()), "old");
    }
}

// Nothing is made in the build's installation, at any depth below its bin/ and lib/: results or
// a report named there are refused before any work, and a variable naming a folder there for the
// registry, its configuration, the runtime folder, the USB devices or the pictures (or the
// gallery's folder) is refused with the variable named: no file, lock, socket or folder is made.
TEST_F(Writers, NothingIsMadeInTheInstallation) {
    if (const std::string why = platform::testing::scratchNotAllowed(binaries_); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const platform::testing::InstalledScratch scratch(binaries_);
    const platform::testing::InstallationWatch installation(binaries_);
    const fs::path lib = fs::path(binaries_) / "lib";
    const fs::path bin = fs::path(binaries_) / "bin";
    const std::string deep = scratch.deep().string();
    const std::string env = "/usr/bin/env";
    const auto withEnvironment = [&](std::vector<std::string> assignments,
                                     std::vector<std::string> command) {
        assignments.insert(assignments.begin(), env);
        assignments.insert(assignments.end(), command.begin(), command.end());
        return assignments;
    };
    const std::string installed = ", a folder of the system's installation";
    struct Case {
        const char* name;
        std::vector<std::string> command;
        std::string words;
    };
    std::vector<Case> cases = {
        {"the results in bin/", fakeRun((bin / "inst-results.xml").string(), "pass.txt"),
         "cannot save the results to " + (bin / "inst-results.xml").string() + ": its folder " +
             bin.string() + " is a folder of the system's installation, where no file is made"},
        {"the results two levels below lib/", fakeRun(deep + "/r.xml", "pass.txt"),
         "its folder " + deep + " is a folder of the system's installation (in " + lib.string() +
             "), where no file is made"},
        {"the report in lib/", report(file("f.xml"), (lib / "inst.pdf").string()),
         "its folder " + lib.string() + " is a folder of the system's installation"},
        {"the report two levels below lib/", report(file("f.xml"), deep + "/r.pdf"),
         "its folder " + deep + " is a folder of the system's installation (in "},
        {"the registry in lib/",
         withEnvironment({"OVANT_REGISTRY=" + lib.string()}, {program("ovant"), "setup"}),
         "(OVANT_REGISTRY)" + installed},
        {"the registry two levels below lib/",
         withEnvironment({"OVANT_REGISTRY=" + deep}, {program("ovant"), "setup"}),
         "(OVANT_REGISTRY)" + installed},
        {"a registry folder to make in lib/",
         withEnvironment({"OVANT_REGISTRY=" + (lib / "newsub").string()},
                         {program("ovant"), "setup"}),
         "(OVANT_REGISTRY)" + installed},
        {"a registry folder to make in bin/",
         withEnvironment({"OVANT_REGISTRY=" + (bin / "reg").string()}, {program("ovant"), "setup"}),
         "(OVANT_REGISTRY)" + installed},
        {"the configuration's folder in lib/",
         withEnvironment({"-u", "OVANT_REGISTRY", "XDG_CONFIG_HOME=" + lib.string()},
                         {program("ovant"), "setup"}),
         "(XDG_CONFIG_HOME)" + installed},
        {"the runtime folder in lib/, for the detector library",
         withEnvironment({"XDG_RUNTIME_DIR=" + lib.string()},
                         {program("nrdiag"), "--seconds", "0", "--scan-seconds", "1"}),
         "(XDG_RUNTIME_DIR)" + installed},
        {"the runtime folder in lib/, for the simulator",
         withEnvironment({"XDG_RUNTIME_DIR=" + lib.string()},
                         {program("halvex-sim"), "--no-stdin"}),
         "(XDG_RUNTIME_DIR)" + installed},
        {"the USB devices' folder in lib/",
         withEnvironment({"NRUSB_DIR=" + (lib / "nr").string()},
                         {program("halvex-sim"), "--no-stdin"}),
         "(NRUSB_DIR)" + installed},
    };
    if (fs::exists(program("gui_gallery"))) {
        cases.push_back({"the gallery's pictures in lib/",
                         withEnvironment({"QT_QPA_PLATFORM=offscreen"},
                                         {program("gui_gallery"), (lib / "newshots").string()}),
                         "gui_gallery: cannot use the pictures' folder " +
                             (lib / "newshots").string() + installed});
    }
    if (fs::exists(lib / "libOvantGui.so")) {
        auto run = fakeRun(file("pictured.results.xml"), "pass.txt");
        run.push_back("--gui");
        cases.push_back(
            {"the pictures of the windows in lib/",
             withEnvironment(
                 {"QT_QPA_PLATFORM=offscreen", "OVANT_GUI_SHOTS=" + (lib / "sh").string()}, run),
             "(OVANT_GUI_SHOTS)" + installed});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess command(c.command, {}, file(""));
        int exit = -1;
        finish(command, exit);
        EXPECT_EQ(exit, kExitFailed) << command.all;
        EXPECT_THAT(command.all, HasSubstr(c.words));
        EXPECT_THAT(installation.made(), ::testing::IsEmpty());
        EXPECT_TRUE(fs::is_empty(scratch.deep()));
    }
}

}  // namespace
}  // namespace ovant
