// A display server of its own (Xvfb on the first free display), for the windowed commands:
// no other program is its client.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace ovant::testing {

// Xvfb at 1280x1024 on the first free display.
class Display {
  public:
    Display() {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        std::vector<std::string> args{
            "/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
            "-screen",       "0",          "1280x1024x24"};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addclose(&actions, fds[0]);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Once it takes connections it writes the display's number, then a line end: the pipe
        // stays open until both are read, or its second write fails and it ends.
        std::string said;
        char c = 0;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            said += c;
        }
        ::close(fds[0]);
        if (c == '\n' && !said.empty()) {
            name_ = ":" + said;
        }
    }
    ~Display() { end(); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    const std::string& name() const { return name_; }  // empty when it did not start
    // The display server ends (as when it is killed), taking every window with it.
    void end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace ovant::testing
