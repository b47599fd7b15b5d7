// The Unix sockets the system binds, made one way: the simulator's devices and control socket
// and the trace viewer's at names the one writer's rules pass (platform/atomic_file.h: the name
// must fit, the links on the way are followed only as the rules allow), the message bus's
// listeners in the bus folder the system keeps for itself. A socket never takes the place of
// anything but a socket of the user's own that nobody listens on any more (left by a program
// that ended), and such a stale socket is cleared here alone. It is bound under a hidden name
// beside its own and moved into place once it listens, so whoever sees the name appear can
// connect at once; it never moves over a name that appeared meanwhile. At its end it removes its
// name only while the name is still the socket it made (device and inode).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace platform {

class BoundSocket {
  public:
    BoundSocket() = default;
    // A socket of type (SOCK_STREAM, listening with backlog, or SOCK_DGRAM; SOCK_NONBLOCK may
    // be added) at path. Raises FileError: refused() when the rules refuse the name, with
    // EADDRINUSE when another program listens there.
    static BoundSocket bind(const std::filesystem::path& path, int type, int backlog = 8);
    // A socket of type in a folder the system keeps for itself (the message bus's), whose names
    // are the system's own: the writer's rules, which refuse every output there, are not asked;
    // the rest is as bind's. With senderCredentials every datagram carries its sender's
    // (SO_PASSCRED), from the first on.
    static BoundSocket bindInSystemFolder(const std::filesystem::path& path, int type,
                                          bool senderCredentials);
    // Removes the socket at path when it is one of the user's own that nobody listens on any
    // more (type: how it is probed); true when it went. Anything else stays.
    static bool removeEnded(const std::filesystem::path& path, int type);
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
    // Removes the socket's name (while it is still the socket made); the socket stays open.
    void removeName();
    // Removes the socket's name (as removeName) and closes it.
    void close();

  private:
    static BoundSocket make(const std::filesystem::path& path, const std::filesystem::path& target,
                            const std::optional<struct stat>& found, int type, int backlog,
                            bool senderCredentials);

    int fd_ = -1;
    std::filesystem::path path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace platform
