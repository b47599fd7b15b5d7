// A Unix socket the system binds (the simulator's devices and control socket, the trace
// viewer), made by the rules of the one writer (platform/atomic_file.h): its name must fit,
// the links on the way are followed only as the rules allow, and it never takes the place of
// anything but a socket of the user's own that nobody listens on any more (left by a program
// that ended). It is bound under a hidden name beside its own and moved into place once it
// listens, so whoever sees the name appear can connect at once; it never moves over a name
// that appeared meanwhile. At its end it removes its name only while the name is still the
// socket it made (device and inode).
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace platform {

class BoundSocket {
  public:
    BoundSocket() = default;
    // A socket of type (SOCK_STREAM, listening with backlog, or SOCK_DGRAM; SOCK_NONBLOCK may
    // be added) at path. Raises FileError: refused() when the rules refuse the name, with
    // EADDRINUSE when another program listens there.
    static BoundSocket bind(const std::filesystem::path& path, int type, int backlog = 8);
    // The process that listens on the stream socket at path: its id; 0 when none does, -1 when
    // one does and it cannot be told which.
    static int listenerOf(const std::filesystem::path& path);
    ~BoundSocket();
    BoundSocket(BoundSocket&& other) noexcept;
    BoundSocket& operator=(BoundSocket&& other) noexcept;
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    // Removes the socket's name (while it is still the socket made) and closes it.
    void close();

  private:
    int fd_ = -1;
    std::filesystem::path path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace platform
