// Another process of the user's as the system names it to a person.
#pragma once

#include <string>

namespace platform {

// "halvex-sim (process 1234)"; "process 1234" when its name cannot be read.
std::string processNamed(int pid);

}  // namespace platform
