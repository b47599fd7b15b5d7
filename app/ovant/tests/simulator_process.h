// halvex-sim in a process of its own, for the tests that run the main job through the built
// programs.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <forms/Application.h>
#include <forms/Form.h>

#include "Ovant.h"
#include "child_process.h"

namespace ovant::testing {

// The simulator in its own process for as long as this object lives, ready (its devices
// present) when made: it says so on its standard error, within kStartSeconds. Its exposures
// come a period apart (periodMs), and each waits until the run has taken the last one: a
// detector latches its reading until the host collects it, and a host slower than the period
// (a loaded machine) would otherwise lose one. The run's progress line of each stored exposure
// ("exposure 2 of 4") tells the simulator, through its control socket, so a stored exposure
// waits however slow the run; only one no test stores is followed after kHoldMs, a bound no
// loaded machine comes near. What the simulator said of its exposures (one replaced before
// it was taken) is printed when it goes, for the case that failed.
class Simulator {
  public:
    static constexpr int kHoldMs = 60000;
    static constexpr int kStartSeconds = 60;

    // more: further options (--detector ..., --control PATH); without --control the
    // simulator takes commands on a socket in the test's runtime folder.
    Simulator(const std::string& binaries, const std::string& exposures,
              const std::vector<std::string>& more = {}, int periodMs = 250, int holdMs = kHoldMs)
        : control_(controlPath(more)),
          process_(arguments(binaries, exposures, more, periodMs, holdMs, control_), {}, {},
                   ChildProcess::Piped::errorOnly) {
        // Until it runs, or ends (the pipe closes), or kStartSeconds passed.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
        while (process_.started() && said_.find("running") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline && readSaid(deadline)) {
        }
        ready_ = said_.find("running") != std::string::npos;
        if (!ready_) {
            std::cerr << "waited " << kStartSeconds
                      << " s for the simulator to say it runs; it said: " << said_ << "\n";
        }
        lineWatch() = [this](const std::string& line) { watch(line); };
    }
    ~Simulator() {
        lineWatch() = {};
        if (connection_ >= 0) {
            ::close(connection_);
        }
        // What it said since it ran, unread until now (a few lines of faults at most).
        const std::size_t ran = said_.size();
        while (readSaid(std::chrono::steady_clock::now())) {
        }
        if (said_.find("not taken", ran) != std::string::npos) {
            std::cout << "the simulator said: " << said_.substr(ran);
        }
        process_.end(SIGTERM);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    bool ready() const { return ready_; }
    pid_t pid() const { return process_.pid(); }
    // Ends the simulator as a detector switched off: its devices go at once.
    void kill() { process_.end(SIGKILL); }

    // A line the run printed: the progress line of an exposure it stored lets the next come.
    void watch(const std::string& line) {
        if (line.find("  exposure ") == std::string::npos ||
            line.find(" so far") == std::string::npos) {
            return;
        }
        if (connection_ < 0) {
            connection_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", control_.c_str());
            if (::connect(connection_, reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) != 0) {
                ::close(std::exchange(connection_, -1));
                return;  // the simulator is gone (killed by the test): nothing to release
            }
        }
        // Its answers are not read: "ok" lines, far fewer than the socket holds.
        static constexpr char kTaken[] = "taken\n";
        if (::send(connection_, kTaken, sizeof kTaken - 1, MSG_NOSIGNAL) < 0) {
            ::close(std::exchange(connection_, -1));
        }
    }

  private:
    // Reads what the simulator said until the deadline; false when nothing more came by then
    // or it ended.
    bool readSaid(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{process_.output(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) {
            return false;
        }
        char buffer[256];
        const ssize_t n = ::read(process_.output(), buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        said_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    static std::string controlPath(const std::vector<std::string>& more) {
        const auto given = std::find(more.begin(), more.end(), "--control");
        if (given != more.end() && given + 1 != more.end()) {
            return *(given + 1);
        }
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        return (std::filesystem::path(runtime != nullptr ? runtime : "/tmp") /
                ("halvex-sim-" + std::to_string(::getpid()) + ".sock"))
            .string();
    }
    static std::vector<std::string> arguments(const std::string& binaries,
                                              const std::string& exposures,
                                              const std::vector<std::string>& more, int periodMs,
                                              int holdMs, const std::string& control) {
        std::vector<std::string> args{binaries + "/bin/halvex-sim",
                                      "--no-stdin",
                                      "--period",
                                      std::to_string(periodMs),
                                      "--hold",
                                      std::to_string(holdMs),
                                      "--exposures",
                                      exposures};
        if (std::find(more.begin(), more.end(), "--control") == more.end()) {
            args.insert(args.end(), {"--control", control});
        }
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    std::string control_;
    ChildProcess process_;
    std::string said_;  // its standard error, as far as read
    bool ready_ = false;
    int connection_ = -1;
};

// An output stream for a run in this process: every line written passes the line watch, as
// a built program's lines do.
class WatchedOutput : public std::ostream {
  public:
    WatchedOutput() : std::ostream(&buffer_) {}
    std::string str() const { return buffer_.str(); }

  private:
    class Buffer : public std::stringbuf {
      protected:
        std::streamsize xsputn(const char* text, std::streamsize size) override {
            const std::streamsize put = std::stringbuf::xsputn(text, size);
            lines();
            return put;
        }
        int_type overflow(int_type c) override {
            const int_type put = std::stringbuf::overflow(c);
            lines();
            return put;
        }

      private:
        void lines() {
            const std::string text = str();
            for (std::size_t end; (end = text.find('\n', seen_)) != std::string::npos;) {
                const std::string line = text.substr(seen_, end + 1 - seen_);
                seen_ = end + 1;
                if (lineWatch()) {
                    lineWatch()(line);
                }
            }
        }
        std::size_t seen_ = 0;
    };
    Buffer buffer_;
};

// Runs the command in this process and closes the test's window with its close box, as a
// person does, once the run's output shows after; its exit code, and all it printed in said.
inline int runClosingTheTestWindow(const std::vector<std::string>& args, const std::string& after,
                                   std::string& said) {
    WatchedOutput out;
    std::ostringstream err;
    bool closed = false;
    auto& application = forms::Application::instance();
    const auto watch = application.setTimer(50, [&] {
        if (closed || out.str().find(after) == std::string::npos) {
            return;
        }
        for (const auto& form : forms::Forms()) {
            if (form->Name() == "FHalvexTestGuide" && form->Visible()) {
                closed = forms::Unload(*form, forms::unloadFromControlMenu);
            }
        }
    });
    const int exit = runCommand(withRunTimeout(args), out, err);
    application.killTimer(watch);
    said = out.str() + err.str();
    return exit;
}

}  // namespace ovant::testing
