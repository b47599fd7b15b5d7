// Unix stream sockets and file descriptors as the stand-ins use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include <platform/unix_socket.h>

namespace devices {

// The platform's owner of a file descriptor, and its connect (invalid when nobody listens).
using Fd = platform::UniqueFd;
using platform::connectUnix;

// Accepts one connection (non-blocking listener); invalid when none is waiting.
Fd acceptUnix(int listener);

// The peer runs as the same user.
bool peerIsSameUser(int socket);

// Writes all bytes without SIGPIPE; false when the peer is gone or takes nothing for 5 s.
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

// An eventfd used to wake a poll().
Fd makeWakeFd();
void signalWakeFd(int fd);
void drainWakeFd(int fd);

}  // namespace devices
