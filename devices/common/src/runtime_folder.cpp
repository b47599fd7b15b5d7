#include "devices/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace devices {

namespace {

std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return {};
    }
    return value;
}

}  // namespace

std::filesystem::path runtimeFolder() {
    auto base = fromEnvironment("XDG_RUNTIME_DIR");
    if (!base.empty()) {
        return base / "ovant";
    }
    return std::filesystem::path("/tmp") / ("ovant-" + std::to_string(::getuid()));
}

std::filesystem::path usbDeviceFolder() {
    auto folder = fromEnvironment("NRUSB_DIR");
    return folder.empty() ? runtimeFolder() / "nrusb" : folder;
}

std::filesystem::path stickSocketPath() {
    return runtimeFolder() / "stkusb.sock";
}

std::filesystem::path controlSocketPath() {
    return runtimeFolder() / "halvex-sim.sock";
}

bool ensurePrivateFolder(const std::filesystem::path& folder) {
    return privateFolderProblem(folder).empty();
}

std::string privateFolderProblem(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::create_directories(folder, error)) {
        ::chmod(folder.c_str(), 0700);
    }
    // Only the user may plug devices or talk to them: a folder of someone else's, or one
    // that others may write to (as /tmp), is refused rather than used.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return "it cannot be made (" +
               (error ? error : std::error_code(errno, std::generic_category())).message() + ")";
    }
    if (!S_ISDIR(info.st_mode)) {
        return S_ISREG(info.st_mode)   ? "it is a file, not a folder"
               : S_ISLNK(info.st_mode) ? "it is a link, not a folder"
                                       : "it is not a folder";
    }
    if (info.st_uid != ::getuid()) {
        return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    }
    if ((info.st_mode & 022) != 0) {
        return "others may write to it (it must be the user's own and writable by nobody else)";
    }
    return {};
}

}  // namespace devices
