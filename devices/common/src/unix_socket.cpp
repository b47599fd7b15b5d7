/*
 * Wraps socket and eventfd calls so that callers get a descriptor or a yes or no. Accepted
 * connections pass through the same-user check before they are handed out, and the wake functions
 * work together on one eventfd counter.
 */
#include "devices/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace devices {

Fd acceptUnix(int listener) {
    Fd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    // A peer of another user is closed at once, and the caller gets the same invalid Fd as when
    // none is waiting.
    if (connection && !peerIsSameUser(connection.get())) {
        connection.reset();
    }
    return connection;
}

bool peerIsSameUser(int socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    // A peer that takes nothing for this long is treated as gone.
    constexpr int kStallMs = 5000;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The send buffer is full: wait for room and retry. The limit starts afresh at each wait,
        // so it bounds one stall, not the whole write.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry{fd, POLLOUT, 0};
            if (::poll(&entry, 1, kStallMs) <= 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

Fd makeWakeFd() {
    return Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void signalWakeFd(int fd) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd, &one, sizeof(one));
}

void drainWakeFd(int fd) {
    std::uint64_t count = 0;
    // One read resets the counter, so several signals before it are cleared together.
    [[maybe_unused]] auto n = ::read(fd, &count, sizeof(count));
}

}  // namespace devices
