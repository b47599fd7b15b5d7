// Another process of the user's as the system names it to a person, and what the system
// tells of it.
#pragma once

#include <optional>
#include <string>

namespace platform {

// "halvex-sim (process 1234)"; "process 1234" when its name cannot be read.
std::string processNamed(int pid);

// What /proc/<pid>/stat tells of a process.
struct ProcessStat {
    char state = 0;                     // 'R', 'S', 'T' (stopped) ...
    int parent = 0;                     // its parent's process id
    unsigned long long startTicks = 0;  // when it started, in clock ticks after the boot
};
// Empty when no process has that id or its line does not read.
std::optional<ProcessStat> processStat(int pid);

}  // namespace platform
