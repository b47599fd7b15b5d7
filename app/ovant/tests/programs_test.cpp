// The command lines of the simulator, the protocol library's diagnostic client and the trace
// viewer through the built programs, as `ovant`'s: an option given twice is refused, a control
// socket's path that is no place for a socket is refused with what it is and nothing there is
// replaced or made, and output that cannot be written is told with exit code 1.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/testing/PlantedFiles.h>

#include "Ovant.h"
#include "built_programs.h"
#include "child_process.h"
#include "command_outcome.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Outcome;

class ProgramLine : public testing::BuiltPrograms {
  protected:
    // Runs the program with the arguments (shell words) in the test's folder, its standard
    // output to `to` when given, then the redirections `redirect` (">&-" closes the standard
    // output); a simulator that wrongly starts is ended after 20 s.
    Outcome program(const std::string& name, const std::string& args, const std::string& to,
                    const std::string& redirect = {}) const {
        const std::string errFile = (runtime_.folder() / "err.txt").string();
        const std::string outFile = to.empty() ? (runtime_.folder() / "out.txt").string() : to;
        const std::string command = "cd '" + runtime_.folder().string() +
                                    "' && env -u OVANT_TRACE timeout 20 '" + binaries_ + "/bin/" +
                                    name + "' " + args + " </dev/null >'" + outFile + "' 2>'" +
                                    errFile + "' " + redirect;
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = to.empty() ? readFile(outFile) : "";
        outcome.err = readFile(errFile);
        return outcome;
    }
};

TEST_F(ProgramLine, EachProgramRefusesWhatItCannotTakeWithWhy) {
    // What the paths of the cases name: a folder of the user's own, a file, an exposure list of
    // comments only and a named pipe in it, a folder others may write to.
    const auto folder = runtime_.folder() / "d";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    writeFile((folder / "notes.txt").string(), "kept\n");
    writeFile((folder / "none.txt").string(), "# exposures to come\n\n");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    platform::testing::plantEndedSocket(folder / "sock");
    std::filesystem::create_directory(runtime_.folder() / "shared");
    ::chmod((runtime_.folder() / "shared").c_str(), 0777);

    struct Case {
        const char* program;
        const char* args;
        int exit;
        const char* err;      // the whole first line of the standard error
        const char* to = "";  // where the standard output goes (empty: a file)
    };
    const Case cases[] = {
        // An option given twice, as ovant refuses it.
        {"halvex-sim", "--no-stdin --period 10 --period 20", kExitUsage,
         "halvex-sim: --period is given twice"},
        {"halvex-sim", "--quiet --no-stdin --quiet", kExitUsage,
         "halvex-sim: --quiet is given twice"},
        {"halvex-sim", "-h --help", kExitUsage, "halvex-sim: --help is given twice"},
        {"halvex-sim", "--control d/a.sock --no-control", kExitUsage,
         "halvex-sim: --control and --no-control exclude each other"},
        {"nrdiag", "--seconds 1 --seconds=2", kExitUsage, "nrdiag: --seconds is given twice"},
        {"nrdiag", "--no-waveform --no-waveform", kExitUsage,
         "nrdiag: --no-waveform is given twice"},
        {"ovant-trace", "--help -h", kExitUsage, "ovant-trace: --help is given twice"},
        // A control socket's path that is no place for one.
        {"halvex-sim", "--no-stdin --control d/notes.txt", kExitFailed,
         "halvex-sim: cannot listen on d/notes.txt: it is a file, not a socket: only a socket an "
         "ended program of the user's left there is replaced"},
        {"halvex-sim", "--no-stdin --control d", kExitFailed,
         "halvex-sim: cannot listen on d: it is a folder, not a socket: only a socket an ended "
         "program of the user's left there is replaced"},
        {"halvex-sim", "--no-stdin --control d/pipe", kExitFailed,
         "halvex-sim: cannot listen on d/pipe: it is a named pipe, not a socket: only a socket "
         "an ended program of the user's left there is replaced"},
        // An exposure list that lists none: nothing is made up in its place.
        {"halvex-sim", "--no-stdin --exposures d/none.txt", kExitUsage,
         "halvex-sim: d/none.txt holds no exposures (only empty or comment lines): write one "
         "exposure's values a line (halvex-sim --help describes them), or leave --exposures out "
         "for the simulator's own"},
        {"halvex-sim", "--no-stdin --exposures d/sock", kExitUsage,
         "halvex-sim: --exposures: cannot read d/sock: it is a socket, not a file: name an "
         "exposure list that is there (halvex-sim --help describes its lines)"},
        {"halvex-sim", "--no-stdin --control ''", kExitUsage,
         "halvex-sim: --control needs the socket's path, not an empty one (--no-control runs "
         "without the control socket)"},
        {"halvex-sim", "--no-stdin --control missing/sub/x.sock", kExitFailed,
         "halvex-sim: the folder missing/sub of the control socket missing/sub/x.sock does not "
         "exist: halvex-sim makes no folder for a socket it is given; make it first"},
        {"halvex-sim", "--no-stdin --control shared/x.sock", kExitFailed,
         "halvex-sim: the folder shared of the control socket shared/x.sock is writable by "
         "others: the control socket goes in a folder of the user's own that nobody else may "
         "write to"},
        {"ovant-trace", "d/notes.txt", kExitFailed,
         "ovant-trace: cannot listen on d/notes.txt: it is a file, not a socket: only a socket an "
         "ended program of the user's left there is replaced"},
        // A calibration date that is no date: a detector keeps none.
        {"halvex-sim", "--no-stdin --detector kind=4,serial=100001,caldate=31.2.2020", kExitUsage,
         "halvex-sim: caldate 31.2.2020 is no date: month 2 of 2020 has days 1 to 29"},
        {"halvex-sim", "--no-stdin --detector kind=4,serial=100001,mascaldate=29.2.2021",
         kExitUsage,
         "halvex-sim: mascaldate 29.2.2021 is no date: month 2 of 2021 has days 1 to 28"},
        {"halvex-sim", "--no-stdin --exposures ''", kExitUsage,
         "halvex-sim: the exposure list's file name is empty"},
        // Output that cannot be written.
        {"halvex-sim", "--help", kExitFailed,
         "halvex-sim: cannot write the help to the standard output: No space left on device",
         "/dev/full"},
        {"nrdiag", "--help", kExitFailed,
         "nrdiag: cannot write to the standard output: No space left on device", "/dev/full"},
        {"ovant-trace", "--help", kExitFailed,
         "ovant-trace: cannot write to the standard output: No space left on device", "/dev/full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        const Outcome ran = program(c.program, c.args, c.to);
        EXPECT_EQ(ran.exit, c.exit) << ran.err;
        EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), c.err);
        EXPECT_EQ(ran.out, "");
    }
    // Nothing named was replaced, and no folder made.
    EXPECT_EQ(readFile((folder / "notes.txt").string()), "kept\n");
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe"));
    EXPECT_FALSE(std::filesystem::exists(runtime_.folder() / "missing"));
    EXPECT_TRUE(std::filesystem::is_empty(runtime_.folder() / "shared"));
}

// A standard descriptor the program was started without is no file's of the system to take:
// the output meant for it is told as output that cannot be written (exit code 1), never
// written into the lock or another file the program opens.
TEST_F(ProgramLine, EachProgramStartedWithAClosedDescriptorWritesIntoNoFile) {
    ASSERT_EQ(program("ovant", "setup", "").exit, kExitOK);
    struct Case {
        const char* program;
        const char* args;
        const char* redirect;
        int exit;
        const char* err;     // the whole first line of the standard error
        const char* output;  // a text of what the program meant to write
    };
    const Case cases[] = {
        {"ovant", "list-tests", ">&-", kExitFailed,
         "ovant: the standard output could not be written (it is closed, full or gone): send it to "
         "a terminal or a file",
         "Reproducibility"},
        {"ovant", "list-tests", "2>&- >/dev/full", kExitFailed, "", "could not be written"},
        {"ovant", "list-tests --bogus", "2>&-", kExitUsage, "", "--bogus"},
        // Closed, not full: the words say so.
        {"halvex-sim", "--help", ">&-", kExitFailed,
         "halvex-sim: cannot write the help to the standard output: it was closed when the "
         "program started",
         "--exposures"},
        {"nrdiag", "--help", ">&-", kExitFailed,
         "nrdiag: cannot write to the standard output: it was closed when the program started",
         "--seconds"},
        {"ovant-trace", "--help", ">&-", kExitFailed,
         "ovant-trace: cannot write to the standard output: it was closed when the program "
         "started",
         "socket"},
        // A closed standard input reads as an empty one.
        {"ovant", "list-tests", "<&-", kExitOK, "", "Reproducibility"},
    };
    const std::string errFile = (runtime_.folder() / "err.txt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args + " " + c.redirect);
        const Outcome ran = program(c.program, c.args, "", c.redirect);
        EXPECT_EQ(ran.exit, c.exit) << ran.err;
        EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), c.err);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime_.folder())) {
            if (entry.is_regular_file() && entry.path() != errFile &&
                entry.path().filename() != "out.txt") {
                EXPECT_THAT(readFile(entry.path().string()), Not(HasSubstr(c.output)))
                    << entry.path();
            }
        }
    }
}

// A variable that names a folder where none can be made, or another user's private folder (as
// root too), is refused with the variable and the folder named, and nothing is written there.
class FolderVariables : public ProgramLine {
  protected:
    // The folders any user has, or another user's (anotherUsers; as root plants it).
    void check(bool anotherUsers);
};

TEST_F(FolderVariables, AFolderNoneCanMakeIsNamedAndNothingWritten) {
    check(false);
}

TEST_F(FolderVariables, AnotherUsersPrivateFolderIsNamedAndNothingWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's folder needs root to plant";
    }
    check(true);
}

void FolderVariables::check(bool anotherUsers) {
    const auto theirs = runtime_.folder() / "theirs";
    std::filesystem::create_directory(theirs);
    ::chmod(theirs.c_str(), 0700);
    ASSERT_TRUE(!anotherUsers || ::chown(theirs.c_str(), 4321, 4321) == 0) << std::strerror(errno);
    writeFile((runtime_.folder() / "f.xml").string(),
              "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/></TestTemplate>\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string environment;
        bool needsRoot;
        int exit;
        std::string words;
    };
    const std::string ovant = binaries_ + "/bin/ovant";
    const Case cases[] = {
        {"a registry in a missing folder",
         {ovant, "list-tests"},
         "OVANT_REGISTRY=/missing-" + std::to_string(::getpid()) + "/x",
         false,
         kExitFailed,
         "OVANT_REGISTRY names /missing-"},
        {"pictures in another user's folder",
         {ovant, "run", "f.xml", "--gui", "--plugin", "OvantFake.CFakePlugIn"},
         "OVANT_GUI_SHOTS=" + theirs.string(),
         true,
         kExitFailed,
         "OVANT_GUI_SHOTS names " + theirs.string() +
             " for the pictures' folder, but it belongs to another user (uid 4321)"},
        {"the simulator's devices in another user's folder",
         {binaries_ + "/bin/halvex-sim"},
         "NRUSB_DIR=" + theirs.string(),
         true,
         kExitFailed,
         " belongs to another user (uid 4321): have it removed, or set NRUSB_DIR to a folder of "
         "your own"},
        {"no folder for the registry: HOME unset, and a user the system does not list",
         {"/usr/bin/setpriv", "--reuid=4321", "--regid=4321", "--clear-groups", "/usr/bin/env",
          "-u", "HOME", "-u", "XDG_CONFIG_HOME", "-u", "OVANT_REGISTRY", ovant, "setup"},
         "XDG_RUNTIME_DIR=/tmp",
         true,
         kExitFailed,
         "home folder (HOME is not set, and the user has none in the system's list of users): "
         "set OVANT_REGISTRY to a folder you can write"},
        {"a trace socket in another user's folder",
         {binaries_ + "/bin/ovant-trace", (theirs / "t.sock").string()},
         "",
         true,
         kExitFailed,
         "its folder belongs to another user (uid 4321)"},
    };
    for (const Case& c : cases) {
        if (c.needsRoot != anotherUsers) {
            continue;
        }
        SCOPED_TRACE(c.name);
        ChildProcess command(c.args, {c.environment.empty() ? "OVANT_UNUSED=" : c.environment},
                             runtime_.folder().string());
        EXPECT_EQ(command.finish(), c.exit) << command.all;
        EXPECT_THAT(command.all, HasSubstr(c.words));
        EXPECT_TRUE(std::filesystem::is_empty(theirs)) << command.all;
    }
}

// A stack limit too small for the programs' work (ulimit -s 64) ends none of them by a signal:
// a soft limit is raised as far as the hard one lets, and a hard one too small is told with what
// the program needs, exit code 1, before any work. (A limit so small that the loader may fail
// before main, 16 KiB at times, is out of any program's reach.)
TEST_F(ProgramLine, AStackLimitTooSmallIsRaisedOrToldNeverASignal) {
    ASSERT_EQ(program("ovant", "setup", "").exit, kExitOK);
    const struct {
        const char* program;
        const char* args;
        const char* said;  // on the standard output when it ran
    } cases[] = {
        {"ovant", "--help", "Exit codes:"},
        {"ovant", "list-tests", "Reproducibility"},
        {"ovant", "report t.xml --pdf t.pdf", "written to"},
        {"halvex-sim", "--help", "--exposures"},
        {"nrdiag", "--help", "--seconds"},
        {"ovant-trace", "--help", "socket"},
    };
    writeFile((runtime_.folder() / "t.xml").string(), testing::radiographyGroup(1));
    for (const auto& c : cases) {
        for (const char* limit : {"-S -s 32", "-S -s 64", "-s 64"}) {
            SCOPED_TRACE(std::string("ulimit ") + limit + "; " + c.program + " " + c.args);
            ChildProcess command({"/bin/sh", "-c",
                                  std::string("ulimit ") + limit + " && exec '" + binaries_ +
                                      "/bin/" + c.program + "' " + c.args + " </dev/null"},
                                 {}, runtime_.folder().string());
            const int exit = command.finish();
            if (std::string(limit).starts_with("-S")) {
                EXPECT_EQ(exit, kExitOK) << command.all;
                EXPECT_THAT(command.all, HasSubstr(c.said));
                continue;
            }
            EXPECT_EQ(exit, kExitFailed) << command.all;
            EXPECT_EQ(command.all,
                      std::string(c.program) +
                          ": the stack size limit is 64 KiB, and its hard limit 64 KiB (ulimit "
                          "-s, ulimit -Hs), below the 1024 KiB the program needs: start it where "
                          "the limit may be raised that far (ulimit -s 8192)\n");
        }
    }
}

// The simulator ends on each signal that ends a program (its terminal closed, SIGHUP,
// included) as on its quit command: exit code 0, its device sockets gone from NRUSB_DIR.
TEST_F(ProgramLine, TheSimulatorEndsOnEachEndingSignalTakingItsSockets) {
    const auto devices = runtime_.folder() / "nrusb";
    std::filesystem::create_directory(devices);
    ::chmod(devices.c_str(), 0700);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Its input at its end from the start: --no-stdin keeps it serving until told.
        ChildProcess sim(
            {"/bin/sh", "-c", "exec '" + binaries_ + "/bin/halvex-sim' --no-stdin </dev/null"},
            {"NRUSB_DIR=" + devices.string()}, runtime_.folder().string());
        bool sent = false;
        const int exit = sim.finish([&](const std::string& line) {
            if (!sent && line.find("halvex-sim: running") != std::string::npos) {
                EXPECT_FALSE(std::filesystem::is_empty(devices)) << "no device while it runs";
                sim.signal(signal);
                sent = true;
            }
        });
        EXPECT_TRUE(sent) << sim.all;
        EXPECT_EQ(exit, kExitOK) << sim.all;
        EXPECT_TRUE(std::filesystem::is_empty(devices)) << sim.all;
    }
    EXPECT_THAT(program("halvex-sim", "--help", "").out, HasSubstr("SIGHUP"));
}

// The simulator ends with its input, as on its quit command: a command piped to it runs
// first (also a last one without its newline), and an empty input ends it at once; its devices
// go with it, so nothing is left behind holding them.
TEST_F(ProgramLine, TheSimulatorEndsAtTheEndOfItsInput) {
    const auto devices = runtime_.folder() / "nrusb";
    const struct {
        const char* input;
        const char* said;
    } cases[] = {
        {"printf 'list\\n'", "1 kind=4 serial=100001"},
        {"printf list", "1 kind=4 serial=100001"},
        {"true", "halvex-sim: running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ChildProcess sim({"/bin/sh", "-c",
                          std::string(c.input) + " | timeout 60 '" + binaries_ +
                              "/bin/halvex-sim' --no-control --period 0"},
                         {}, runtime_.folder().string());
        EXPECT_EQ(sim.finish(), kExitOK) << "waited 60 s for the simulator to end with its input\n"
                                         << sim.all;
        EXPECT_THAT(sim.all, HasSubstr(c.said));
        EXPECT_TRUE(std::filesystem::is_empty(devices)) << sim.all;
    }
}

// A second simulator that finds the first's USB device or control socket is refused at once,
// naming the first's process and how to end it.
TEST_F(ProgramLine, ASecondSimulatorNamesTheFirstAndHowToEndIt) {
    const std::string sim = binaries_ + "/bin/halvex-sim";
    const std::string control = (runtime_.folder() / "c.sock").string();
    testing::Simulator first(binaries_, OVANT_JOB_DIR "/exposures.txt", {"--control", control});
    ASSERT_TRUE(first.ready());
    const std::string process = "halvex-sim (process " + std::to_string(first.pid()) + ")";
    const struct {
        const char* args;
        std::string words;
    } cases[] = {
        {"--no-stdin --no-control", "is already plugged by another simulator, " + process +
                                        ": end it (quit or Ctrl+D in its terminal, or kill " +
                                        std::to_string(first.pid()) + ")"},
        {"--no-stdin --detector kind=4,serial=200002 --control c.sock",
         "cannot listen on c.sock: it is a socket " + process +
             " listens on: end that program first (kill " + std::to_string(first.pid()) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome ran = program("halvex-sim", c.args, "");
        EXPECT_EQ(ran.exit, kExitFailed) << ran.err;
        EXPECT_THAT(ran.err, HasSubstr(c.words));
    }
}

}  // namespace
}  // namespace ovant
