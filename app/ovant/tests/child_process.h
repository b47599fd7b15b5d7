// A built program in a process of its own, for the tests that run the programs as a user does.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <platform/testing/Programs.h>

extern char** environ;

namespace ovant::testing {

// A run (and a configure, preferences) a test starts ends by this time-out when it gives none
// of its own: a run that waits for what never comes then fails the case with its own words,
// well inside CTest's time-out, rather than taking the whole test process with it.
inline constexpr const char* kRunTimeoutSeconds = "300";

// How long finish() waits for a program unless told otherwise: longer than any time-out a test
// gives a program (a run's kRunTimeoutSeconds), well inside CTest's ten minutes.
inline constexpr int kFinishSeconds = 420;
// How long a program may take to end once signalled.
inline constexpr int kEndSeconds = 30;

// Whether the ovant command (its first word) ends by a time-out.
inline bool takesTimeout(const std::string& command) {
    return command == "run" || command == "configure" || command == "preferences";
}

// ovant's arguments with "--timeout kRunTimeoutSeconds" after them when the command takes a
// time-out and they give none.
inline std::vector<std::string> withRunTimeout(std::vector<std::string> args) {
    if (!args.empty() && takesTimeout(args.front()) &&
        std::find(args.begin(), args.end(), "--timeout") == args.end()) {
        args.insert(args.end(), {"--timeout", kRunTimeoutSeconds});
    }
    return args;
}

// Every line a built program prints, as finish() reads it, passes here too: a simulator that
// waits for the run to take each exposure watches the run's progress lines.
inline std::function<void(const std::string&)>& lineWatch() {
    static std::function<void(const std::string&)> watch;
    return watch;
}

// What the program writes to its standard output and error (or its error alone) comes through
// one pipe. A program still running when this goes is killed. Every wait for it is bounded: one
// that passes its bound kills it with all it started and fails the case, naming the program
// and its command line.
class ChildProcess {
  public:
    enum class Piped { outputAndError, errorOnly };  // errorOnly: its output stays ours

    // environment: assignments put before the inherited ones; folder: where it starts (empty:
    // where this test is).
    explicit ChildProcess(std::vector<std::string> args, std::vector<std::string> environment = {},
                          const std::string& folder = {}, Piped piped = Piped::outputAndError)
        : commandLine_(commandLine(args)) {
        for (char** e = environ; *e != nullptr; ++e) {
            environment.emplace_back(*e);
        }
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& assignment : environment) {
            envp.push_back(assignment.data());
        }
        envp.push_back(nullptr);
        int fds[2];
        if (argv.size() < 2 || ::pipe(fds) != 0) {
            all = "cannot start " + commandLine_ + ": no program, or no pipe for its output\n";
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (piped == Piped::outputAndError) {
            ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        }
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, fds[0]);
        ::posix_spawn_file_actions_addclose(&actions, fds[1]);
        if (!folder.empty()) {
            ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        if (const int error =
                ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
            error != 0) {
            pid_ = -1;
            all = "cannot start " + commandLine_ + ": " + std::strerror(error) + "\n";
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output_ = fds[0];
    }
    ~ChildProcess() {
        end(SIGKILL);
        if (output_ >= 0) {
            ::close(output_);  // after its end, so that its last writes never meet a closed pipe
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int output() const { return output_; }  // the pipe's end to read

    // Reads what it writes until it ends, calling atLine with each line; its exit code (-1
    // when it did not exit). Still running after seconds, it is killed and the case fails.
    int finish(const std::function<void(const std::string&)>& atLine = {},
               int seconds = kFinishSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const auto left = [&] {
            return static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count()));
        };
        std::string pending;
        char buffer[4096];
        bool late = false;
        while (output_ >= 0 && !late) {
            pollfd ready{output_, POLLIN, 0};
            const int polled = ::poll(&ready, 1, left());
            if (polled == 0) {
                late = true;
                continue;
            }
            const ssize_t n = polled < 0 ? -1 : ::read(output_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end + 1);
                all += line;
                pending.erase(0, end + 1);
                if (atLine) {
                    atLine(line);
                }
                if (lineWatch()) {
                    lineWatch()(line);
                }
            }
        }
        all += pending;
        if (pid_ <= 0) {
            return -1;
        }
        const std::optional<int> status =
            late ? std::nullopt : platform::testing::waitFor(pid_, left());
        if (!status) {
            killed("waited " + std::to_string(seconds) + " s for it to end");
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    void signal(int number) const {
        if (pid_ > 0) {
            ::kill(pid_, number);
        }
    }
    // Sends the signal and waits until it has ended, kEndSeconds at most.
    void end(int number) {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, number);
        if (platform::testing::waitFor(pid_, kEndSeconds * 1000)) {
            pid_ = -1;
            return;
        }
        killed("it did not end within " + std::to_string(kEndSeconds) + " s of signal " +
               std::to_string(number));
    }

    std::string all;  // everything finish() read

  private:
    // The arguments as a shell would take them back, for a failure to name.
    static std::string commandLine(const std::vector<std::string>& args) {
        std::string line;
        for (const std::string& arg : args) {
            const bool plain =
                !arg.empty() && arg.find_first_of(" \t\n'\"\\$;&|<>*?()") == std::string::npos;
            line += (line.empty() ? "" : " ") + (plain ? arg : "'" + arg + "'");
        }
        return line;
    }
    // Kills it with all it started, and fails the case naming it and what it said last.
    void killed(const std::string& why) {
        platform::testing::killTree(std::exchange(pid_, -1));
        ADD_FAILURE() << commandLine_ << ": " << why << "; it was killed with all it started."
                      << "\nIts last words: "
                      << (all.size() > 2000 ? "..." + all.substr(all.size() - 2000) : all);
    }

    std::string commandLine_;
    pid_t pid_ = -1;
    int output_ = -1;
};

}  // namespace ovant::testing
