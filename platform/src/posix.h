// Small POSIX helpers shared by the platform sources.
#pragma once

#include <sys/un.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// Holds an open file descriptor and closes it.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// The value of an environment variable; fallback when unset or empty.
std::string envOr(const char* name, std::string_view fallback = {});

// Text of an errno value for messages.
std::string errnoText(int error);

// Opens path for reading without blocking, so that a named pipe with no writer cannot hold
// the reader, and checks its kind before a byte is read. An invalid descriptor with errno set
// when it cannot be opened; raises PlatformError ("<what> <path>: it is a named pipe, not a
// file") when it is no regular file. Links are followed.
UniqueFd openRegularFile(const std::filesystem::path& path, const std::string& what);

// Reads fd to its end, but stops after more than limit bytes (the caller sees the excess).
// Raises PlatformError when reading fails.
std::string readAll(int fd, std::size_t limit);

// Writes all of text; false (errno set) when it cannot.
bool writeAll(int fd, std::string_view text);

// The address of a Unix socket at path; empty when path is empty or too long for one.
std::optional<sockaddr_un> unixAddress(std::string_view path);

// The processes that hold a flock on the open file fd, as /proc/locks tells them (a process
// waiting for it has a line marked "->" and is none of them); empty when it does not tell.
std::vector<int> flockHolders(int fd);

// Waits until fd is ready for events (POLLIN/POLLOUT) or timeoutMs of real time passed.
// For device and socket readiness only; logical waits go through the clock.
bool pollReady(int fd, short events, int timeoutMs);

}  // namespace platform::detail
