#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/process_name.h"
#include "posix.h"
#include "runtime_dir.h"
#include "text.h"

namespace platform {

namespace {

// A lock name becomes a file name: characters other than letters, digits, '_', '-' and '.'
// are written as %XX, and a fixed prefix keeps "." and ".." from naming folders.
std::string lockFileName(const std::string& name) {
    std::string file = "lock.";
    for (char c : name) {
        if (detail::isSafeNameChar(c)) {
            file += c;
        } else {
            file += '%';
            detail::appendHex(file, static_cast<unsigned char>(c));
        }
    }
    return file;
}

}  // namespace

struct SingleInstanceLock::Impl {
    detail::UniqueFd fd;
};

SingleInstanceLock::SingleInstanceLock(const std::string& name) : impl_(std::make_unique<Impl>()) {
    if (name.empty() || name.size() > 200) {
        throw PlatformError("a single-instance lock needs a name of 1 to 200 characters");
    }
    const auto path = detail::runtimeDir() / lockFileName(name);
    detail::UniqueFd fd = detail::openRuntimeFile(path, "the lock", O_RDWR | O_CREAT);
    // flock belongs to the open file description, so a second open in this process
    // conflicts with the first just as another process does.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        impl_->fd = std::move(fd);
    } else if (errno != EWOULDBLOCK) {
        detail::raiseErrnoFailure("cannot take the lock " + path.string(), errno);
    }
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::owned() const {
    return static_cast<bool>(impl_->fd);
}

std::string SingleInstanceLock::holderElsewhere(const std::string& name) {
    if (name.empty() || name.size() > 200) {
        return {};
    }
    detail::UniqueFd fd;
    try {
        fd = detail::openRuntimeFile(detail::runtimeDir() / lockFileName(name), "the lock",
                                     O_RDONLY);
    } catch (const PlatformError&) {
        return {};  // no lock anyone could hold there: what is wrong was noted
    }
    if (!fd) {
        return {};  // nobody made it
    }
    for (const int pid : detail::flockHolders(fd.get())) {
        if (pid != ::getpid()) {
            return processNamed(pid);
        }
    }
    return {};
}

}  // namespace platform
