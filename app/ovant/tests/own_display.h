// A display server of its own (Xvfb, the one on PATH, on the first free display), for the
// windowed commands and the X tests: no other program is its client. One that is not installed
// says so, for the test to skip; one installed that does not start says what it did, for the
// test to fail.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <platform/testing/Programs.h>

extern char** environ;

namespace ovant::testing {

class Display {
  public:
    struct Options {
        std::string screen = "1280x1024";
        // Whether the server resets as its last client leaves, as an X server does unless told.
        bool resets = true;
    };
    // How long Xvfb may take to give its display: a loaded machine starts one in far less.
    static constexpr int kStartSeconds = 60;

    Display() : Display(Options{}) {}
    explicit Display(const Options& options) {
        const std::string program = platform::testing::findProgram("Xvfb");
        if (program.empty()) {
            missing_ = "Xvfb is not installed (scripts/setup.sh installs it)";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            failed_ = "no pipe for Xvfb to give its display on";
            return;
        }
        // Its words go to a file of no name, read back when it fails.
        said_ = ::memfd_create("Xvfb", MFD_CLOEXEC);
        std::vector<std::string> args{
            program,   "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
            "-screen", "0",          options.screen + "x24"};
        if (!options.resets) {
            args.push_back("-noreset");
        }
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Neither of the test's own outputs: a server outliving a test that crashed would hold
        // them open, and the test's runner would wait on them to its time-out.
        if (said_ >= 0) {
            ::posix_spawn_file_actions_adddup2(&actions, said_, STDOUT_FILENO);
            ::posix_spawn_file_actions_adddup2(&actions, said_, STDERR_FILENO);
        } else {
            ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        if (const int error =
                ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
            error != 0) {
            pid_ = -1;
            failed_ = program + " cannot be started: " + std::strerror(error);
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (pid_ > 0) {
            waitForDisplay(fds[0], program);
        }
        ::close(fds[0]);
    }
    ~Display() {
        end();
        if (said_ >= 0) {
            ::close(said_);
        }
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    const std::string& name() const { return name_; }  // ":N"; empty when it did not start
    // Why there is no server: Xvfb is not installed here (missing), or it did not start.
    const std::string& missing() const { return missing_; }
    const std::string& failed() const { return failed_; }

    // The display server ends (as when it is killed), taking every window with it.
    void end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!platform::testing::waitFor(pid_, 10'000)) {
                platform::testing::killTree(pid_);
            }
            pid_ = -1;
        }
    }

  private:
    // Once it takes connections it writes the display's number, then a line end: the pipe
    // stays open until both are read, or its second write fails and it ends.
    void waitForDisplay(int pipe, const std::string& program) {
        std::string number;
        char c = 0;
        pollfd ready{pipe, POLLIN, 0};
        while (::poll(&ready, 1, kStartSeconds * 1000) == 1 && ::read(pipe, &c, 1) == 1 &&
               c != '\n') {
            number += c;
        }
        if (c == '\n' && !number.empty() && takesConnection(number)) {
            name_ = ":" + number;
            return;
        }
        const std::optional<int> status = platform::testing::waitFor(pid_, 1000);
        if (!status) {
            failed_ =
                program + (c == '\n'
                               ? " gave display :" + number + ", which takes no connection"
                               : " gave no display within " + std::to_string(kStartSeconds) + " s");
            end();
        } else {
            pid_ = -1;
            failed_ = program + " ended before it gave a display: " +
                      (WIFEXITED(*status) ? "exit code " + std::to_string(WEXITSTATUS(*status))
                                          : "signal " + std::to_string(WTERMSIG(*status)));
        }
        failed_ += words();
    }
    static bool takesConnection(const std::string& number) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + number;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        const bool taken =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return taken;
    }
    // What it said on its standard error, its last lines, after "; it said: ".
    std::string words() const {
        std::string text;
        char buffer[4096];
        for (ssize_t n; said_ >= 0 && (n = ::pread(said_, buffer, sizeof buffer,
                                                   static_cast<off_t>(text.size()))) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        if (text.empty()) {
            return "; it said nothing";
        }
        return "; it said: " +
               (text.size() > 1500 ? "..." + text.substr(text.size() - 1500) : text);
    }

    pid_t pid_ = -1;
    int said_ = -1;  // its standard error
    std::string name_;
    std::string missing_;
    std::string failed_;
};

}  // namespace ovant::testing
