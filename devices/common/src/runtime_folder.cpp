#include "devices/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include <platform/runtime_folder.h>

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
    return platform::runtimeFolderName();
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

namespace {

// The folder a private folder of the system's is made in (never made itself), and the
// variable that named it.
std::pair<std::filesystem::path, std::string> madeIn(const std::filesystem::path& folder) {
    if (const auto usb = fromEnvironment("NRUSB_DIR");
        !usb.empty() && folder.lexically_normal() == usb.lexically_normal()) {
        return {folder.has_parent_path() ? folder.parent_path() : ".", "NRUSB_DIR"};
    }
    return {runtimeFolder().parent_path(), "XDG_RUNTIME_DIR"};
}

}  // namespace

std::string privateFolderProblem(const std::filesystem::path& folder) {
    // Only the system's own folders are made: the one NRUSB_DIR names, or those below the
    // runtime folder's base; a missing folder above them was named wrongly, and is told.
    const auto [base, variable] = madeIn(folder);
    struct stat info {};
    if (const bool there = ::stat(base.c_str(), &info) == 0; !there || !S_ISDIR(info.st_mode)) {
        const std::string what =
            there             ? "is not a folder"
            : errno == ENOENT ? "does not exist"
                              : "cannot be reached (" +
                                    std::error_code(errno, std::generic_category()).message() + ")";
        return "the folder " + base.string() + " (" + variable + ") " + what + ": set " + variable +
               " to a folder of your own";
    }
    // Another user's private folder: written only as root, and never by the system.
    if (info.st_uid != ::getuid() && (info.st_mode & 022) == 0) {
        return "the folder " + base.string() + " (" + variable + ") belongs to another user (uid " +
               std::to_string(info.st_uid) + "): set " + variable + " to a folder of your own";
    }
    std::filesystem::path at = base;
    for (const auto& part : folder.lexically_relative(base)) {
        at /= part;
        if (part == "." || part.empty()) {
            continue;
        }
        if (::mkdir(at.c_str(), 0700) == 0) {
            ::chmod(at.c_str(), 0700);  // whatever the umask took
        } else if (errno != EEXIST) {
            return "it cannot be made (" +
                   std::error_code(errno, std::generic_category()).message() + ")";
        }
    }
    // Only the user may plug devices or talk to them: a folder of someone else's, or one
    // that others may write to (as /tmp), is refused rather than used.
    if (::lstat(folder.c_str(), &info) != 0) {
        return "it cannot be made (" + std::error_code(errno, std::generic_category()).message() +
               ")";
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
