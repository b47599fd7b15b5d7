// halvex-sim in a process of its own, for the tests that run the main job through the built
// programs.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace ovant::testing {

// The simulator in its own process for as long as this object lives, ready (its devices
// present) when made: it says so on its standard error. Its exposures come a second apart
// (periodMs): more than one poll tick of the tests (500 ms), so no reading waits behind
// another.
class Simulator {
  public:
    // more: further options (--detector ..., --control PATH); with --control the simulator
    // takes commands on that socket.
    Simulator(const std::string& binaries, const std::string& exposures,
              const std::vector<std::string>& more = {}, int periodMs = 1000) {
        std::vector<std::string> args{binaries + "/bin/halvex-sim", "--no-stdin",  "--period",
                                      std::to_string(periodMs),     "--exposures", exposures};
        if (std::find(more.begin(), more.end(), "--control") == more.end()) {
            args.push_back("--no-control");
        }
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        messages_ = fds[0];
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Until it runs, or ends (the pipe closes).
        std::string said;
        char buffer[256];
        while (pid_ > 0 && said.find("running") == std::string::npos) {
            const ssize_t n = ::read(messages_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            said.append(buffer, static_cast<std::size_t>(n));
        }
        ready_ = said.find("running") != std::string::npos;
    }
    ~Simulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (messages_ >= 0) {
            ::close(messages_);  // kept open so that its later messages never meet a closed pipe
        }
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    bool ready() const { return ready_; }
    // Ends the simulator as a detector switched off: its devices go at once.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int messages_ = -1;
    bool ready_ = false;
};

}  // namespace ovant::testing
