// Unix stream sockets and file descriptors as the stand-ins use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace devices {

// An owned file descriptor.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Connects to the socket at path; invalid when nobody listens there.
Fd connectUnix(const std::filesystem::path& path);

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
