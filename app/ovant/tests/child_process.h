// A built program in a process of its own, for the tests that run the programs as a user does.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace ovant::testing {

// A run (and a configure, preferences) a test starts ends by this time-out when it gives none
// of its own: a run that waits for what never comes then fails the case with its own words,
// well inside CTest's time-out, rather than taking the whole test process with it.
inline constexpr const char* kRunTimeoutSeconds = "300";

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
// one pipe. A program still running when this goes is killed.
class ChildProcess {
  public:
    enum class Piped { outputAndError, errorOnly };  // errorOnly: its output stays ours

    // environment: assignments put before the inherited ones; folder: where it starts (empty:
    // where this test is).
    explicit ChildProcess(std::vector<std::string> args, std::vector<std::string> environment = {},
                          const std::string& folder = {}, Piped piped = Piped::outputAndError) {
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
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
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
    // when it did not exit).
    int finish(const std::function<void(const std::string&)>& atLine = {}) {
        std::string pending;
        char buffer[4096];
        for (ssize_t n; output_ >= 0 && (n = ::read(output_, buffer, sizeof buffer)) > 0;) {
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
        int status = 0;
        if (pid_ <= 0 || ::waitpid(std::exchange(pid_, -1), &status, 0) < 0) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void signal(int number) const {
        if (pid_ > 0) {
            ::kill(pid_, number);
        }
    }
    // Sends the signal and waits until it has ended.
    void end(int number) {
        if (pid_ > 0) {
            ::kill(pid_, number);
            ::waitpid(std::exchange(pid_, -1), nullptr, 0);
        }
    }

    std::string all;  // everything finish() read

  private:
    pid_t pid_ = -1;
    int output_ = -1;
};

}  // namespace ovant::testing
