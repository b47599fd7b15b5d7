/*
 * Turns raw POSIX calls into checked results: descriptors that own their file, whole reads and
 * writes, and errors told in words. Opening a runtime file is the longest path: a failed open's
 * errno, or the fstat of what was opened, ends in a descriptor, a refusal noted for the program,
 * or raiseErrnoFailure, which separates shortages from other errors. Nothing is kept here between
 * calls, but some functions leave their reason in errno, so a caller must read it before calling
 * anything else. The process helpers parse /proc as text and give an emptier answer when it cannot
 * be read.
 */
#include "posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/environment_problem.h"
#include "platform/error.h"
#include "platform/file_kind.h"
#include "platform/process_name.h"
#include "platform/unix_socket.h"
#include "writer_rules.h"

namespace platform::detail {

std::string envOr(const char* name, std::string_view fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::string(fallback);
    }
    return value;
}

std::string errnoText(int error) {
    return std::strerror(error);
}

void raiseErrnoFailure(const std::string& what, int error) {
    const std::string text = what + ": " + resourceErrorText(error);
    if (isResourceError(error)) {
        noteResourceError(what, error);
        throw ShortageError(text);
    }
    throw PlatformError(text);
}

namespace {

[[noreturn]] void refuseRuntimeFile(const std::string& text) {
    // Noted before the throw, because a caller may swallow the exception:
    // MessageBus::registerMessage turns it into a plain 0.
    noteEnvironmentProblem(Refused::runtimeFile, text);
    throw PlatformError(text);
}

// What stands at path when it is no regular file of the user's; empty when it is one.
std::string notTheUsers(const struct stat& info) {
    if (S_ISLNK(info.st_mode) && info.st_uid != ::geteuid()) {
        return "is a link of another user (uid " + std::to_string(info.st_uid) + "), not a file";
    }
    // The type is tested before the owner, so another user's pipe is told as a pipe. The user's
    // own link ends here too, as "is a link, not a file".
    if (!S_ISREG(info.st_mode)) {
        return std::string("is ") + platform::fileKind(info.st_mode) + ", not a file";
    }
    if (info.st_uid != ::geteuid()) {
        return "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    }
    return {};
}

}  // namespace

std::string notAFolder(const std::filesystem::path& at, const struct stat& info) {
    return at.string() + " is " + (S_ISREG(info.st_mode) ? "a file" : fileKind(info.st_mode)) +
           ", not a folder";
}

std::string unreachableFolder(const std::filesystem::path& folder, int error) {
    if (error == ENOENT) {
        return "the folder " + folder.string() + " does not exist";
    }
    for (std::filesystem::path at = folder.parent_path(); error == ENOTDIR && !at.empty();
         at = at.parent_path()) {
        // Names below the obstacle cannot be reached either, so the walk goes up until one can:
        // for /x/f/a/b with a file at /x/f, stat fails on /x/f/a and then finds /x/f.
        if (struct stat info{}; ::stat(at.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            return notAFolder(at, info);
        }
        // The root is its own parent: without this the loop would never end.
        if (at == at.parent_path()) {
            break;
        }
    }
    return {};
}

UniqueFd openRuntimeFile(const std::filesystem::path& path, const std::string& what, int access) {
    const std::string named = what + " " + path.string();
    // Nothing is made in the system's installation, a lock no more than a file.
    if (const std::string installed =
            (access & O_CREAT) != 0 ? installationFolderWords(path.parent_path()) : std::string();
        !installed.empty()) {
        refuseRuntimeFile("cannot use " + named + ": its folder is " + installed +
                          ", where no file is made");
    }
    // O_NONBLOCK keeps the open of a named pipe from waiting for its other end, and O_NOCTTY keeps
    // a terminal from becoming the controlling one. O_NOFOLLOW guards the last name only; links
    // among the parent folders are followed.
    UniqueFd fd(
        ::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    struct stat info {};
    if (!fd) {
        // Kept at once, since the lstat and stat calls below may change errno.
        const int error = errno;
        if (error == ENOENT && (access & O_CREAT) == 0) {
            return fd;
        }
        // A link (refused by O_NOFOLLOW, or by the kernel's protection of a shared sticky
        // folder) or a folder (refused for writing) is told as such.
        if ((error == ELOOP || error == EISDIR || error == EACCES || error == EPERM) &&
            ::lstat(path.c_str(), &info) == 0 && !notTheUsers(info).empty()) {
            refuseRuntimeFile(named + " " + notTheUsers(info) + ": remove it");
        }
        if (const std::string why = unreachableFolder(path.parent_path(), error);
            error == ENOTDIR && !why.empty()) {
            refuseRuntimeFile("cannot open " + named + ": " + why);
        }
        raiseErrnoFailure("cannot open " + named, error);
    }
    if (::fstat(fd.get(), &info) != 0) {
        raiseErrnoFailure("cannot read " + named, errno);
    }
    // A readable pipe or another user's file can open without error and is caught only here. The
    // test is on the descriptor, so swapping the name after the open cannot change the answer.
    if (const std::string wrong = notTheUsers(info); !wrong.empty()) {
        refuseRuntimeFile(named + " " + wrong + ": remove it");
    }
    return fd;
}

std::vector<int> flockHolders(int fd) {
    struct stat info {};
    std::ifstream locks("/proc/locks");
    if (::fstat(fd, &info) != 0 || !locks) {
        return {};
    }
    char device[64];
    // Built the way /proc/locks writes it, the device in hex and the inode in decimal: device 8, 1
    // and inode 1234 give "08:01:1234".
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", ::major(info.st_dev),
                  ::minor(info.st_dev), static_cast<unsigned long long>(info.st_ino));
    std::vector<int> holders;
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, file;
        // A waiting line has "->" where kind is read, so it fails the FLOCK test. At most nine
        // digits keep stoi within an int.
        if (fields >> number >> kind >> advisory >> mode >> pid >> file && kind == "FLOCK" &&
            file == device && !pid.empty() &&
            pid.find_first_not_of("0123456789") == std::string::npos && pid.size() < 10) {
            holders.push_back(std::stoi(pid));
        }
    }
    return holders;
}

std::string readAll(int fd, std::size_t limit) {
    std::string text;
    char buffer[65536];
    // Reading goes on at exactly limit bytes, so a longer file shows as size() > limit, which
    // loadHive tests. The excess is at most one buffer.
    while (text.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw PlatformError("cannot read: " + errnoText(errno));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        // A write may take only part of the text; the rest goes round again. What was written
        // before a failure stays in the file.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<sockaddr_un> unixAddress(std::string_view path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= leaves room for the closing zero, already there from the zeroed address: with Linux's
    // 108 bytes the longest path is 107.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

bool pollReady(int fd, short events, int timeoutMs) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
        // Counted from a fixed deadline, so a signal does not restart the wait: 500 ms interrupted
        // after 200 waits 300 more. It is clipped at 0 because poll takes a negative timeout as no
        // limit.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
        // Errors and hang-ups count as ready too, so true does not promise that the next read or
        // write succeeds.
        if (n > 0) {
            return true;
        }
        if (n == 0 || errno != EINTR) {
            return false;
        }
    }
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace platform::detail

namespace platform {

UniqueFd connectUnix(const std::filesystem::path& path, int type) {
    const auto address = detail::unixAddress(path.native());
    if (!address) {
        // No system call has failed here, so errno is set by hand to give callers a reason as a
        // failed connect would.
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return {};
    }
    UniqueFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    if (fd &&
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int error = errno;  // the connect's, not the close's
        fd.reset();
        errno = error;
    }
    return fd;
}

std::string processNamed(int pid) {
    std::string program;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, program);
    const std::string process = "process " + std::to_string(pid);
    // A process that has ended has no comm to read and is told by number alone: "process 812"
    // instead of "bash (process 812)".
    return program.empty() ? process : program + " (" + process + ")";
}

std::optional<ProcessStat> processStat(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) {
        return std::nullopt;
    }
    // The fields follow the name in parentheses, which may hold anything: the state, the
    // parent, then the start time as the 20th after the name.
    const auto named = line.rfind(") ");
    // The last ") " is sought because the name may contain one: in "812 (a) b) S 1" the fields
    // start at S.
    if (named == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(line.substr(named + 2));
    ProcessStat stat;
    std::string skipped;
    if (!(fields >> stat.state >> stat.parent)) {
        return std::nullopt;
    }
    // State and parent are already read, so 17 fields are skipped to reach the 20th. A line that
    // ends early fails the read after the loop.
    for (int i = 0; i < 17 && fields >> skipped; ++i) {
    }
    if (!(fields >> stat.startTicks)) {
        return std::nullopt;
    }
    return stat;
}

}  // namespace platform

namespace platform {

const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISLNK(mode)) {
        return "a link";
    }
    // A regular file would end here as well, so notAFolder and notTheUsers test S_ISREG first.
    return "not a regular file";
}

}  // namespace platform
