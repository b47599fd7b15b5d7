// Small POSIX helpers shared by the platform sources.
#pragma once

#include <sys/stat.h>
#include <sys/un.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/unique_fd.h"

namespace platform::detail {

// The platform's sources name the one owner so.
using UniqueFd = platform::UniqueFd;

// The value of an environment variable; fallback when unset or empty.
std::string envOr(const char* name, std::string_view fallback = {});

// Text of an errno value for messages.
std::string errnoText(int error);

// A mode's permission bits as chmod takes them ("0644").
std::string octal(mode_t mode);

// Raises PlatformError "<what>: <why>" for errno value error; a shortage of open files or
// memory is told in its own words, noted for the program and raised as a ShortageError.
[[noreturn]] void raiseErrnoFailure(const std::string& what, int error);

// What stands at `at` where a folder should, in words ("/x/f is a file, not a folder").
std::string notAFolder(const std::filesystem::path& at, const struct stat& info);
// Why folder could not be reached (error ENOENT or ENOTDIR), in words: "the folder X does not
// exist", or what stands on its way where a folder should; empty for any other error.
std::string unreachableFolder(const std::filesystem::path& folder, int error);

// Opens a file the system keeps for itself (a lock, the bus's table, a hive) as a regular file
// of this user: never through a link, never waiting on a named pipe or device, checked with
// fstat once open. access: O_RDONLY, or O_RDWR with O_CREAT (made 0600) and O_APPEND as
// needed. An invalid descriptor (errno ENOENT) when it is not there and not to be made. Raises
// PlatformError naming what, the path, what is there and the fix ("the lock /x/lock.y is a
// named pipe, not a file: remove it"), noted for the program, when it is there but no regular
// file of the user's; PlatformError (raiseErrnoFailure) when it cannot be opened.
UniqueFd openRuntimeFile(const std::filesystem::path& path, const std::string& what, int access);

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
