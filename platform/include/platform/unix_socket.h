// Connecting to a Unix socket, the one way every layer does it (the sockets the system binds
// are made by bound_socket.h).
#pragma once

#include <sys/socket.h>

#include <filesystem>

#include "platform/unique_fd.h"

namespace platform {

// A new socket of type (socket(2)'s: SOCK_STREAM or SOCK_DGRAM, with SOCK_NONBLOCK when
// wanted; always close-on-exec) connected to the socket at path. Invalid when it cannot be,
// errno telling why: ENAMETOOLONG for a path no socket address holds, ENOENT for an empty one,
// else socket(2)'s or connect(2)'s (ECONNREFUSED: nobody listens there).
UniqueFd connectUnix(const std::filesystem::path& path, int type = SOCK_STREAM);

}  // namespace platform
