// Shared helpers of the platform tests: a private temporary world per test, and children.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/testing/Programs.h"

namespace platform::test {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The permission bits of the file at path (links followed).
inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Points every folder the platform uses (runtime, registry, bus) into a fresh temporary
// folder, and puts the environment back afterwards.
class TempWorld {
  public:
    TempWorld() {
        char pattern[] = "/tmp/ovant-test-XXXXXX";
        root_ = ::mkdtemp(pattern);
        // A runtime folder given exists, as the session's does.
        std::filesystem::create_directory(root_ / "run");
        set("XDG_RUNTIME_DIR", root_ / "run");
        set("OVANT_REGISTRY", root_ / "registry");
        set("OVANT_BUS_DIR", root_ / "bus");
        set("OVANT_TRACE", std::nullopt);
    }
    ~TempWorld() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempWorld(const TempWorld&) = delete;
    TempWorld& operator=(const TempWorld&) = delete;

    const std::filesystem::path& root() const { return root_; }

    void set(const std::string& name, const std::optional<std::filesystem::path>& value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            std::filesystem::create_directories(value->parent_path());
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

  private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Runs body in a forked child and returns its exit code (body's result); -1 if it crashed.
inline int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    const std::optional<int> status = platform::testing::endOf(pid, 120);
    if (!status) {
        ADD_FAILURE() << "a child running a step of the test did not end within 120 s";
        return -1;
    }
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// A real-time bound on the waits for threads below, which a loaded machine comes nowhere near.
// A thread still not there then cannot be joined: the case fails naming the wait, and the
// process ends at once rather than at CTest's time-out.
inline constexpr auto kThreadBound = std::chrono::seconds(60);
[[noreturn]] inline void threadsHung(const std::string& what) {
    ADD_FAILURE() << "waited 60 s for " << what << "; the test program ends here";
    std::abort();
}

// Waits (without sleeping) until n threads are blocked in bounded waits of clock.
inline void awaitWaiters(const VirtualClock& clock, int n) {
    const auto deadline = std::chrono::steady_clock::now() + kThreadBound;
    while (clock.waiters() < n) {
        if (std::chrono::steady_clock::now() > deadline) {
            threadsHung(std::to_string(n) + " thread(s) to wait on the virtual clock (" +
                        std::to_string(clock.waiters()) + " did)");
        }
        std::this_thread::yield();
    }
}

// Moves clock on by stepMs at a time until ended is set: the work of a thread that waits on it
// is done.
inline void advanceUntil(VirtualClock& clock, const std::atomic<bool>& ended, int stepMs,
                         const std::string& work) {
    const auto deadline = std::chrono::steady_clock::now() + kThreadBound;
    while (!ended) {
        clock.advance(stepMs);
        if (std::chrono::steady_clock::now() > deadline) {
            threadsHung(work + " to end while the virtual clock ran");
        }
        std::this_thread::yield();
    }
}

}  // namespace platform::test
