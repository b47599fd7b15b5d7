// The kind of a file that is not a regular one, for the messages of readers and writers that
// take only regular files (a named pipe would hold them, a device never ends).
#pragma once

#include <sys/types.h>

namespace platform {

// "a folder", "a named pipe", "a device", "a socket", "a link" (as lstat sees it); "not a
// regular file" for anything else that is not one.
const char* fileKind(mode_t mode);

}  // namespace platform
