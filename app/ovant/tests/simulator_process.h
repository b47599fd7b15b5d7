// halvex-sim in a process of its own, for the tests that run the main job through the built
// programs.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_process.h"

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
              const std::vector<std::string>& more = {}, int periodMs = 1000)
        : process_(arguments(binaries, exposures, more, periodMs), {}, {},
                   ChildProcess::Piped::errorOnly) {
        // Until it runs, or ends (the pipe closes).
        std::string said;
        char buffer[256];
        while (process_.started() && said.find("running") == std::string::npos) {
            const ssize_t n = ::read(process_.output(), buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            said.append(buffer, static_cast<std::size_t>(n));
        }
        ready_ = said.find("running") != std::string::npos;
    }
    ~Simulator() { process_.end(SIGTERM); }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    bool ready() const { return ready_; }
    // Ends the simulator as a detector switched off: its devices go at once.
    void kill() { process_.end(SIGKILL); }

  private:
    static std::vector<std::string> arguments(const std::string& binaries,
                                              const std::string& exposures,
                                              const std::vector<std::string>& more, int periodMs) {
        std::vector<std::string> args{binaries + "/bin/halvex-sim", "--no-stdin",  "--period",
                                      std::to_string(periodMs),     "--exposures", exposures};
        if (std::find(more.begin(), more.end(), "--control") == more.end()) {
            args.push_back("--no-control");
        }
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    ChildProcess process_;
    bool ready_ = false;
};

}  // namespace ovant::testing
