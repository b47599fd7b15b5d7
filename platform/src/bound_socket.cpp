#include "platform/bound_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_kind.h"
#include "platform/process_name.h"
#include "posix.h"
#include "writer_rules.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostAddress = sizeof(sockaddr_un::sun_path) - 1;

// Whether a program listens on the socket at path (of that type): only a refused connection
// tells that nobody does.
bool listenedOn(const fs::path& path, int type) {
    const auto address = detail::unixAddress(path.native());
    const detail::UniqueFd probe(::socket(AF_UNIX, (type & 0xF) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!address || !probe) {
        return true;
    }
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) ==
               0 ||
           errno != ECONNREFUSED;
}

// Makes room at the socket's name: nothing there, or a socket of the user's own that nobody
// listens on any more, which goes. Anything else is refused.
void clearStaleSocket(const fs::path& path, const fs::path& target, const struct stat& info,
                      int type) {
    if (!S_ISSOCK(info.st_mode)) {
        const std::string kind = S_ISLNK(info.st_mode)   ? "a link"
                                 : S_ISREG(info.st_mode) ? "a file"
                                                         : fileKind(info.st_mode);
        detail::refuse(path, EEXIST,
                       "it is " + kind +
                           ", not a socket: only a socket an ended program of the user's left "
                           "there is replaced");
    }
    if (info.st_uid != ::geteuid()) {
        detail::refuse(path, EACCES,
                       "it is a socket of another user (uid " + std::to_string(info.st_uid) + ")");
    }
    if (listenedOn(target, type)) {
        const int pid = (type & 0xF) == SOCK_STREAM ? BoundSocket::listenerOf(target) : -1;
        detail::refuse(path, EADDRINUSE,
                       pid > 0 ? "it is a socket " + processNamed(pid) +
                                     " listens on: end that program first (kill " +
                                     std::to_string(pid) + ")"
                               : "it is a socket another program listens on");
    }
    struct stat now {};
    if (::lstat(target.c_str(), &now) == 0 && now.st_dev == info.st_dev &&
        now.st_ino == info.st_ino && ::unlink(target.c_str()) != 0 && errno != ENOENT) {
        detail::fail(FileFault::place, "remove the ended socket", path, errno);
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

}  // namespace

BoundSocket BoundSocket::bind(const fs::path& path, int type, int backlog) {
    if (path.native().size() > kMostAddress) {
        detail::refuse(path, ENAMETOOLONG,
                       "its path is " + std::to_string(path.native().size()) +
                           " bytes long, more than a socket's address takes (" +
                           std::to_string(kMostAddress) + ")");
    }
    const detail::Inspection found = detail::inspectOutput(path, OutputUse::create);
    if (found.info) {
        clearStaleSocket(path, found.target, *found.info, type);
    }
    BoundSocket bound;
    bound.fd_ = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (bound.fd_ < 0) {
        detail::fail(FileFault::create, "make the socket", path, errno);
    }
    std::mt19937 random(std::random_device{}());
    std::string hidden;
    for (int attempt = 0;; ++attempt) {
        hidden = hiddenName(found.target, random);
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
        if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, found.target.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return 0;
        }
        // File systems without the flag: a hard link is just as exclusive.
        if ((errno != EINVAL && errno != ENOSYS) ||
            ::link(hidden.c_str(), found.target.c_str()) != 0) {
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
    bound.path_ = found.target;
    bound.device_ = made.st_dev;
    bound.inode_ = made.st_ino;
    return bound;
}

int BoundSocket::listenerOf(const fs::path& path) {
    const auto address = detail::unixAddress(path.native());
    const detail::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!address || !probe) {
        return 0;
    }
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
        0) {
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

void BoundSocket::close() {
    if (fd_ < 0) {
        return;
    }
    struct stat now {};
    if (!path_.empty() && ::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ &&
        now.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
    ::close(std::exchange(fd_, -1));
}

}  // namespace platform
