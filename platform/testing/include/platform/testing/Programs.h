// Other programs a test starts (mkfs, a FUSE driver, Xvfb): where they are installed, and
// bounded waits for their end.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

// The program of that name in the folders of PATH, then in the administrator's; empty when it
// is in none. A stand-in earlier on PATH is the one found, as a shell would find it.
inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    folders += ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    std::istringstream each(folders);
    for (std::string folder; std::getline(each, folder, ':');) {
        const std::string program = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(program.c_str(), X_OK) == 0) {
            return program;
        }
    }
    return {};
}

// Waits at most timeoutMs for the child to end and collects it: its wait status, or nothing
// when it had not ended by then (it is left running).
inline std::optional<int> waitFor(pid_t child, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            status = -1;  // not a child of this process, or collected already
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            if (process >= 0) {
                ::close(process);
            }
            return std::nullopt;
        }
        // Its process descriptor turns readable as it ends; without one, a look each 10 ms.
        pollfd end{process, POLLIN, 0};
        if (process < 0 || ::poll(&end, 1, static_cast<int>(left)) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (process >= 0) {
        ::close(process);
    }
    return status;
}

// The processes below pid (its children, theirs ...), as /proc has them now.
inline std::vector<pid_t> descendantsOf(pid_t pid) {
    std::vector<pid_t> found;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr) {
        return found;
    }
    while (const dirent* task = ::readdir(folder)) {
        std::ifstream children(tasks + "/" + task->d_name + "/children");
        for (pid_t child = 0; children >> child;) {
            found.push_back(child);
            for (const pid_t below : descendantsOf(child)) {
                found.push_back(below);
            }
        }
    }
    ::closedir(folder);
    return found;
}

// Kills the child and every process below it (a shell's command, a server it started), then
// collects the child: nothing it started is left holding the test's pipes or mounts.
inline void killTree(pid_t child) {
    ::kill(child, SIGSTOP);  // starts nothing more meanwhile
    for (const pid_t below : descendantsOf(child)) {
        ::kill(below, SIGKILL);
    }
    ::kill(child, SIGKILL);
    waitFor(child, 10'000);
}

// Waits at most seconds for the child; one still running then is killed with all it started.
// Its wait status; nothing when it had to be killed.
inline std::optional<int> endOf(pid_t child, int seconds) {
    const std::optional<int> status = waitFor(child, seconds * 1000);
    if (!status) {
        killTree(child);
    }
    return status;
}

// Runs a program to its end, its output thrown away; waits for it at most timeoutMs, then
// ends it. Returns its exit code, -1 when it could not run or did not end in time.
inline int runProgram(const std::vector<std::string>& args, int timeoutMs = 30'000) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (child < 0) {
        return -1;
    }
    const std::optional<int> status = waitFor(child, timeoutMs);
    if (!status) {
        killTree(child);
        return -1;
    }
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace platform::testing
