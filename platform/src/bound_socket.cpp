#include "platform/bound_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_kind.h"
#include "platform/process_name.h"
#include "platform/unix_socket.h"
#include "posix.h"
#include "writer_rules.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostAddress = sizeof(sockaddr_un::sun_path) - 1;

// Whether a program listens on the socket at path (of that type): only a refused connection
// tells that nobody does.
bool listenedOn(const fs::path& path, int type) {
    const UniqueFd probe = connectUnix(path, (type & 0xF) | SOCK_NONBLOCK);
    return probe || errno != ECONNREFUSED;
}

// Why the socket at path may not be cleared away, in the rules' words (with the errno value
// they raise); empty when it is a socket of the user's own that nobody listens on any more.
struct NotEnded {
    int error;
    std::string reason;
};
std::optional<NotEnded> notEnded(const fs::path& target, const struct stat& info, int type) {
    if (!S_ISSOCK(info.st_mode)) {
        const std::string kind = S_ISLNK(info.st_mode)   ? "a link"
                                 : S_ISREG(info.st_mode) ? "a file"
                                                         : fileKind(info.st_mode);
        return NotEnded{EEXIST, "it is " + kind +
                                    ", not a socket: only a socket an ended program of the "
                                    "user's left there is replaced"};
    }
    if (info.st_uid != ::geteuid()) {
        return NotEnded{EACCES,
                        "it is a socket of another user (uid " + std::to_string(info.st_uid) + ")"};
    }
    if (listenedOn(target, type)) {
        const int pid = (type & 0xF) == SOCK_STREAM ? BoundSocket::listenerOf(target) : -1;
        return NotEnded{EADDRINUSE, pid > 0 ? "it is a socket " + processNamed(pid) +
                                                  " listens on: end that program first (kill " +
                                                  std::to_string(pid) + ")"
                                            : "it is a socket another program listens on"};
    }
    return std::nullopt;
}

// Removes the file at target while it is still the one info describes; the errno value when
// that fails (0 when it went or was gone).
int removeSame(const fs::path& target, const struct stat& info) {
    struct stat now {};
    if (::lstat(target.c_str(), &now) == 0 && now.st_dev == info.st_dev &&
        now.st_ino == info.st_ino && ::unlink(target.c_str()) != 0 && errno != ENOENT) {
        return errno;
    }
    return 0;
}

// Makes room at the socket's name: nothing there, or a stale socket, which goes. Anything else
// is refused.
void clearStaleSocket(const fs::path& path, const fs::path& target, const struct stat& info,
                      int type) {
    if (const auto refusal = notEnded(target, info, type)) {
        detail::refuse(path, refusal->error, refusal->reason);
    }
    if (const int error = removeSame(target, info); error != 0) {
        detail::fail(FileFault::place, "remove the ended socket", path, error);
    }
}

// A hidden name beside the socket's, ".<name>.<pid>.<random>", cut to fit the folder and a
// socket's address.
std::string hiddenName(const fs::path& target, std::mt19937& random) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tail = "." + std::to_string(::getpid()) + ".";
    for (int i = 0; i < 6; ++i) {
        tail += kLetters[random() % (sizeof kLetters - 1)];
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::size_t before = (folder / "x").native().size() - 1;
    const std::size_t room =
        std::min(detail::nameMax(folder), kMostAddress > before ? kMostAddress - before : 0);
    return (folder / detail::cutToFit("." + target.filename().string(), tail, room)).string();
}

// A path no socket's address takes is refused before anything is done.
void checkAddressFits(const fs::path& path) {
    if (path.native().size() > kMostAddress) {
        detail::refuse(path, ENAMETOOLONG,
                       "its path is " + std::to_string(path.native().size()) +
                           " bytes long, more than a socket's address takes (" +
                           std::to_string(kMostAddress) + ")");
    }
}

}  // namespace

// The one maker: the stale socket at target cleared, the socket bound under a hidden name
// beside it, listening, then moved into place.
BoundSocket BoundSocket::make(const fs::path& path, const fs::path& target,
                              const std::optional<struct stat>& found, int type, int backlog,
                              bool senderCredentials) {
    if (found) {
        clearStaleSocket(path, target, *found, type);
    }
    BoundSocket bound;
    bound.fd_ = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (bound.fd_ < 0) {
        detail::fail(FileFault::create, "make the socket", path, errno);
    }
    const int on = 1;
    if (senderCredentials &&
        ::setsockopt(bound.fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        detail::fail(FileFault::create, "make the socket", path, errno);
    }
    std::mt19937 random(std::random_device{}());
    std::string hidden;
    for (int attempt = 0;; ++attempt) {
        hidden = hiddenName(target, random);
        const auto address = detail::unixAddress(hidden);
        if (address &&
            ::bind(bound.fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            break;
        }
        if (!address || errno != EADDRINUSE || attempt == 20) {
            detail::fail(FileFault::create, "bind a socket beside", path,
                         address ? errno : ENAMETOOLONG);
        }
    }
    struct stat made {};
    const bool listens = (type & 0xF) != SOCK_STREAM || ::listen(bound.fd_, backlog) == 0;
    if (!listens || ::lstat(hidden.c_str(), &made) != 0) {
        const int error = errno;
        ::unlink(hidden.c_str());
        detail::fail(FileFault::create, "listen on", path, error);
    }
    // Into place, never over a name that appeared meanwhile.
    const auto moved = [&] {
        if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            return 0;
        }
        // File systems without the flag: a hard link is just as exclusive.
        if ((errno != EINVAL && errno != ENOSYS) || ::link(hidden.c_str(), target.c_str()) != 0) {
            return errno;
        }
        ::unlink(hidden.c_str());
        return 0;
    };
    if (const int error = moved(); error != 0) {
        ::unlink(hidden.c_str());
        if (error == EEXIST) {
            detail::refuse(path, EEXIST, "it appeared while the socket was made");
        }
        detail::fail(FileFault::create, "make the socket", path, error);
    }
    bound.path_ = target;
    bound.device_ = made.st_dev;
    bound.inode_ = made.st_ino;
    return bound;
}

BoundSocket BoundSocket::bind(const fs::path& path, int type, int backlog) {
    checkAddressFits(path);
    const detail::Inspection found = detail::inspectOutput(path, OutputUse::create);
    return make(path, found.target, found.info, type, backlog, false);
}

BoundSocket BoundSocket::bindInSystemFolder(const fs::path& path, int type,
                                            bool senderCredentials) {
    checkAddressFits(path);
    struct stat info {};
    std::optional<struct stat> found;
    if (::lstat(path.c_str(), &info) == 0) {
        found = info;
    } else if (errno != ENOENT) {
        detail::fail(FileFault::open, "open", path, errno);
    }
    return make(path, path, found, type, 8, senderCredentials);
}

bool BoundSocket::removeEnded(const fs::path& path, int type) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && !notEnded(path, info, type) &&
           removeSame(path, info) == 0;
}

int BoundSocket::listenerOf(const fs::path& path) {
    const UniqueFd probe = connectUnix(path, SOCK_STREAM | SOCK_NONBLOCK);
    if (!probe) {
        // A full backlog is a listener still; anything else is none.
        return errno == EAGAIN ? -1 : 0;
    }
    // The credentials a connection carries are those of the process that made the listener.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.pid <= 0) {
        return -1;
    }
    return credentials.pid;
}

BoundSocket::~BoundSocket() {
    close();
}

BoundSocket::BoundSocket(BoundSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      device_(other.device_),
      inode_(other.inode_) {}

BoundSocket& BoundSocket::operator=(BoundSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

void BoundSocket::removeName() {
    struct stat now {};
    if (fd_ >= 0 && inode_ != 0 && ::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ &&
        now.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
    inode_ = 0;
}

void BoundSocket::close() {
    if (fd_ < 0) {
        return;
    }
    removeName();
    ::close(std::exchange(fd_, -1));
}

}  // namespace platform
