#include "devices/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <platform/error.h>
#include <platform/own_folder.h>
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

bool usbDeviceFolderIsOurs() {
    return fromEnvironment("NRUSB_DIR").empty();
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

// What a private folder of the system's is, the folder it is made in (never made itself), and
// the variable that named it.
struct Place {
    std::string what;
    std::filesystem::path base;
    std::string variable;
};

Place placeOf(const std::filesystem::path& folder) {
    if (const auto usb = fromEnvironment("NRUSB_DIR");
        !usb.empty() && folder.lexically_normal() == usb.lexically_normal()) {
        return {"the USB device folder", folder.has_parent_path() ? folder.parent_path() : ".",
                "NRUSB_DIR"};
    }
    return {folder == runtimeFolder() ? "the runtime folder" : "the USB device folder",
            runtimeFolder().parent_path(), "XDG_RUNTIME_DIR"};
}

}  // namespace

std::string privateFolderProblem(const std::filesystem::path& folder) {
    // Only the system's own folders are made, by the platform's one maker: the one NRUSB_DIR
    // names, or those below the runtime folder's base.
    const Place place = placeOf(folder);
    try {
        platform::makeOwnFolder(folder, place.what, place.variable, place.base,
                                place.variable != "NRUSB_DIR");
    } catch (const platform::PlatformError& error) {
        return error.what();
    }
    // Only the user may plug devices or talk to them: a folder named that others may write to
    // (as /tmp) is refused rather than used.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && (info.st_mode & 022) != 0) {
        return place.what + " " + folder.string() +
               ": others may write to it (it must be the user's own and writable by nobody "
               "else); set " +
               place.variable + " to a folder of your own";
    }
    return {};
}

}  // namespace devices
