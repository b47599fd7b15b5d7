#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <platform/testing/Programs.h>
#include <platform/testing/Sanitizers.h>

#include "sim_fixture.h"

namespace devices_test {
namespace {

// The simulator's output with those arguments (a shell's words), ended after kEndSeconds at
// most: one still running then fails the case.
constexpr int kEndSeconds = 60;
std::string runProgram(const std::string& arguments) {
    const std::string program = std::string(OVANT_DEVICES_BIN_DIR) + "/halvex-sim " + arguments;
    const std::string command =
        "timeout -s KILL " + std::to_string(kEndSeconds) + " " + program + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    if (pipe != nullptr && WEXITSTATUS(::pclose(pipe)) == 128 + SIGKILL) {
        ADD_FAILURE() << program << " did not end within " << kEndSeconds
                      << " s and was killed; it said: " << output;
    }
    return output;
}

// The text with every run of blanks and line breaks as one space: help wraps its lines.
std::string flat(const std::string& text) {
    std::string result;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || (!result.empty() && result.back() != ' ')) {
            result += blank ? ' ' : c;
        }
    }
    return result;
}

// Every option and command is described, in lines of at most 80 characters.
TEST(Program, HelpDocumentsEveryOptionAndCommand) {
    const auto help = runProgram("--help");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80U) << line;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
    }
    const std::string text = flat(help);
    for (const char* option : {"--detector kind=K,serial=S,link=usb|xbee|stick",
                               "[,variant=1]",
                               "[,type=1|2]",
                               "[,caldate=D.M.Y]",
                               "[,mascaldate=D.M.Y]",
                               "[,selftest=BBBBBB]",
                               "[,filters=",
                               "[,chambers=NAME/FACTOR:CONSTANT[:UNIT]/...;...]",
                               "[,selected=C:F]",
                               "--exposures",
                               "--period",
                               "--hold",
                               "--control",
                               "--no-control",
                               "--no-stdin",
                               "--quiet",
                               "-h, --help",
                               "Exit codes: 0 ended by the quit command",
                               "1 it could not start",
                               "2 a command line or an exposure list that does not read"}) {
        EXPECT_NE(text.find(option), std::string::npos) << option;
    }
    for (const auto& command : halvex_sim::commandHelp()) {
        EXPECT_NE(text.find(flat(std::string(" ") + command.usage + " ")), std::string::npos)
            << command.name;
    }
    for (const char* fault :
         {"silence", "badcheck", "badlength", "split", "merge", "delay", "disconnect", "clear"}) {
        EXPECT_NE(text.find(fault), std::string::npos) << fault;
    }
}

// The simulator's first line on standard error, read as soon as it is there; the simulator
// is then stopped as by Ctrl+C.
std::string firstLogLine(std::vector<std::string> arguments) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    arguments.insert(arguments.begin(), std::string(OVANT_DEVICES_BIN_DIR) + "/halvex-sim");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        ::dup2(fds[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char c = 0;
    pollfd ready{fds[0], POLLIN, 0};
    while (::poll(&ready, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::kill(pid, SIGINT);
    if (!platform::testing::waitFor(pid, kEndSeconds * 1000)) {
        platform::testing::killTree(pid);
        ADD_FAILURE() << "halvex-sim did not end within " << kEndSeconds << " s of SIGINT";
    }
    ::close(fds[0]);
    return line;
}

// The log says where commands come from: "type help" only where standard input is read.
TEST(Program, SaysWhereItsCommandsComeFrom) {
    PrivateRuntime runtime;
    const std::string socket = (runtime.folder() / "control.sock").string();
    EXPECT_EQ(firstLogLine({"--no-control"}), "halvex-sim: running; type help for the commands");
    EXPECT_EQ(firstLogLine({"--no-stdin", "--control", socket}),
              "halvex-sim: running; commands go to the control socket " + socket);
    EXPECT_EQ(firstLogLine({"--no-stdin", "--no-control"}), "halvex-sim: running");
}

TEST(Program, RefusesABadCommandLine) {
    EXPECT_NE(runProgram("--detector kind=9").find("kind must be 1 to 5"), std::string::npos);
}

TEST(Program, DefaultDetectorTakesCommandsFromStandardInput) {
    PrivateRuntime runtime;
    auto input = runtime.folder() / "commands";
    std::FILE* file = std::fopen(input.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("list\nbogus\nquit\n", file);
    std::fclose(file);
    auto output = runProgram("--no-control --quiet < " + input.string());
    EXPECT_NE(output.find("1 kind=4 serial=100001 link=usb code=5"), std::string::npos) << output;
    EXPECT_NE(output.find("error: unknown command 'bogus'"), std::string::npos) << output;
}

// The end of its standard input ends it as quit does (exit code 0): one whose input ended before
// any command came (started by hand with its input closed) says so, with what keeps it running;
// one fed its commands ends with them, as a job's does, without a word.
TEST(Program, SaysWhenItsInputEndedBeforeAnyCommand) {
    PrivateRuntime runtime;
    const auto commands = runtime.folder() / "commands";
    std::FILE* file = std::fopen(commands.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("list\n", file);
    std::fclose(file);
    const std::string running = "halvex-sim: running; type help for the commands\n";
    const struct {
        std::string arguments;
        std::string said;
    } cases[] = {
        {"< /dev/null",
         running +
             "halvex-sim: its standard input ended before any command came (/dev/null, a closed "
             "pipe or Ctrl+D), which ends it as quit does: --no-stdin keeps it running without "
             "one; its devices are unplugged\nexit 0\n"},
        {"--quiet < /dev/null", "exit 0\n"},
        {"< '" + commands.string() + "'", "ok\nexit 0\n"},
    };
    for (const auto& c : cases) {
        const auto output = runProgram("--no-control " + c.arguments + " 2>&1; echo exit $?");
        EXPECT_TRUE(output.ends_with(c.said)) << c.arguments << ": " << output;
    }
}

// A wait for its signals and commands that keeps failing (here its limit of open files, set
// below the three descriptors it watches once it runs) ends the simulator with words and exit
// code 1 within a second or so, instead of spinning a core for ever.
TEST(Program, AWaitThatKeepsFailingEndsItWithWords) {
    if (platform::testing::underSanitizer()) {
        GTEST_SKIP() << "the sanitizers' run-time needs the descriptors taken away";
    }
    PrivateRuntime runtime;
    int input[2];
    int said[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(said), 0);
    std::string program = std::string(OVANT_DEVICES_BIN_DIR) + "/halvex-sim";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input[0], 0);
        ::dup2(said[1], 2);
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::close(input[1]);
        ::close(said[0]);
        char* const argv[] = {program.data(), const_cast<char*>("--no-control"), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(said[1]);
    // Everything it says on its standard error until it ends, or kEndSeconds passed.
    std::string words;
    const auto readUntil = [&](const std::string& end) {
        char buffer[256];
        pollfd ready{said[0], POLLIN, 0};
        while (words.find(end) == std::string::npos && ::poll(&ready, 1, kEndSeconds * 1000) == 1) {
            const ssize_t n = ::read(said[0], buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            words.append(buffer, static_cast<std::size_t>(n));
        }
    };
    readUntil("running");
    ASSERT_NE(words.find("halvex-sim: running"), std::string::npos) << words;
    const rlimit two{2, 2};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &two, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::write(input[1], "list\n", 5), 5);  // wakes its wait, which then fails
    readUntil("devices are unplugged");
    const std::optional<int> status = platform::testing::waitFor(pid, kEndSeconds * 1000);
    if (!status) {
        platform::testing::killTree(pid);
    }
    ::close(input[1]);
    ::close(said[0]);
    ASSERT_TRUE(status) << "still running " << kEndSeconds << " s after its wait failed: " << words;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << ": " << words;
    EXPECT_NE(words.find("halvex-sim: cannot wait for its signals and commands any more (its "
                         "limit of open files (ulimit -n) is below the 3 it watches); its devices "
                         "are unplugged"),
              std::string::npos)
        << words;
}

class ControlSocket : public SimFixture {};

TEST_F(ControlSocket, TakesCommandsLineByLine) {
    halvex_sim::SimulatorOptions options;
    options.controlSocket = runtime_.folder() / "control.sock";
    options.exposurePeriodMs = 0;
    options.log = [](const std::string&) {};
    halvex_sim::Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.start(error)) << error;

    auto socket = devices::connectUnix(options.controlSocket);
    ASSERT_TRUE(socket);
    std::string sent = "list\nfault bogus\nunplug 1\n";
    ASSERT_TRUE(devices::writeAll(socket.get(), Bytes(sent.begin(), sent.end())));
    // Three answers: the list ending in "ok", an error, and "ok".
    auto answers = [](const std::string& text) {
        std::istringstream lines(text);
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            count += line == "ok" || line.rfind("error:", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    std::string answer;
    Deadline deadline(kPatienceMs);
    while (answers(answer) < 3) {
        pollfd entries[2] = {{socket.get(), POLLIN, 0}, {deadline.fd(), POLLIN, 0}};
        ASSERT_GT(::poll(entries, 2, -1), 0);
        ASSERT_EQ(entries[1].revents, 0) << "answers so far: " << answer;
        char buffer[256];
        auto n = ::read(socket.get(), buffer, sizeof(buffer));
        ASSERT_GT(n, 0);
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(answer.substr(0, 2), "1 ");
    EXPECT_NE(answer.find("kind=4 serial=100001 link=usb"), std::string::npos);
    EXPECT_NE(answer.find("error: fault takes one of"), std::string::npos);
    wchar_t slots[NRUSB_MAX_DEVICES][NRUSB_PATH_CHARS];
    EXPECT_EQ(NRUSBEnumerateDevice(slots), 0) << "unplugged through the socket";
}

}  // namespace
}  // namespace devices_test
