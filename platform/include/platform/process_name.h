// Another process of the user's as the system names it to a person.
#pragma once

#include <string>

namespace platform {

// "halvex-sim (process 1234)"; "process 1234" when its name cannot be read.
std::string processNamed(int pid);

// Whether the process is stopped (Ctrl+Z, SIGSTOP): it takes no Ctrl+C until it is continued.
bool processStopped(int pid);

}  // namespace platform
