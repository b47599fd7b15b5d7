#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment_problem.h"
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

// The folder's own descriptor; none when it is not there or cannot be read.
detail::UniqueFd openFolder(const std::filesystem::path& folder) {
    return detail::UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The process other than this one holding a flock on the file open at fd; empty for none.
std::string otherHolder(int fd) {
    for (const int pid : detail::flockHolders(fd)) {
        if (pid != ::getpid()) {
            return processNamed(pid);
        }
    }
    return {};
}

// A lock flock cannot take: a file system without locks is named with where to go instead.
[[noreturn]] void failLock(const std::string& what, int error, const std::string& fix) {
    if (error == ENOLCK) {
        throw PlatformError(what + ": " + resourceErrorText(error) + ": " + fix);
    }
    detail::raiseErrnoFailure(what, error);
}

}  // namespace

struct SingleInstanceLock::Impl {
    detail::UniqueFd fd;
    detail::UniqueFd folder;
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
        failLock("cannot take the lock " + path.string(), errno,
                 "set XDG_RUNTIME_DIR to a folder on a local disk");
    }
}

SingleInstanceLock::SingleInstanceLock(const std::string& name, const std::filesystem::path& folder)
    : SingleInstanceLock(name) {
    if (!owned() || folder.empty()) {
        return;
    }
    detail::UniqueFd fd = openFolder(folder);
    if (!fd) {
        return;  // nothing there to share; whoever reaches it tells why it cannot
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        impl_->folder = std::move(fd);
        return;
    }
    const int error = errno;
    impl_->fd.reset();  // not owned: hold neither, so nobody is refused in our name
    if (error != EWOULDBLOCK) {
        failLock("cannot take the lock on " + folder.string(), error,
                 "use a folder on a local disk");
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
    return otherHolder(fd.get());
}

std::string SingleInstanceLock::holderElsewhere(const std::string& name,
                                                const std::filesystem::path& folder) {
    if (std::string holder = holderElsewhere(name); !holder.empty()) {
        return holder;
    }
    const detail::UniqueFd fd = folder.empty() ? detail::UniqueFd() : openFolder(folder);
    return fd ? otherHolder(fd.get()) : std::string();
}

}  // namespace platform
