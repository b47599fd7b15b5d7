#include "runtime_dir.h"

#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "posix.h"

namespace platform::detail {

void ensurePrivateDir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        throw PlatformError("cannot create folder " + dir.string() + ": " + ec.message());
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        throw PlatformError("cannot read folder " + dir.string() + ": " + errnoText(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        throw PlatformError(dir.string() + " is not a folder");
    }
    if (st.st_uid != ::geteuid()) {
        throw PlatformError(dir.string() + " belongs to another user");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        throw PlatformError("cannot make " + dir.string() + " private: " + errnoText(errno));
    }
}

std::filesystem::path runtimeDir() {
    std::filesystem::path dir;
    if (const std::string xdg = envOr("XDG_RUNTIME_DIR"); !xdg.empty() && xdg.front() == '/') {
        dir = std::filesystem::path(xdg) / "ovant";
    } else {
        dir = "/tmp/ovant-" + std::to_string(::geteuid());
    }
    ensurePrivateDir(dir);
    return dir;
}

}  // namespace platform::detail

namespace platform {

std::filesystem::path runtimeFolder() {
    return detail::runtimeDir();
}

}  // namespace platform
