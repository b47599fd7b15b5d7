#include "devices/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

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
    std::error_code error;
    bool made = std::filesystem::create_directories(folder, error);
    if (made) {
        ::chmod(folder.c_str(), 0700);
    }
    // Only the user may plug devices or talk to them: a folder of someone else's, or one
    // that others may write to (as /tmp), is refused rather than used.
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

}  // namespace devices
