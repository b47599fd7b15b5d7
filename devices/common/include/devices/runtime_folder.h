// Where the stand-ins and the simulator meet: one per-user runtime folder.
#pragma once

#include <filesystem>
#include <string>

namespace devices {

// The system's runtime folder, as every program names it (platform::runtimeFolderName).
std::filesystem::path runtimeFolder();

// The folder of the USB devices: $NRUSB_DIR, else runtimeFolder()/nrusb.
std::filesystem::path usbDeviceFolder();

// Whether the USB device folder is the system's own (NRUSB_DIR unset), which any program makes
// when missing. One NRUSB_DIR names is made only by whoever plugs devices in it (the
// simulator): a misspelt name is then told as missing, not made.
bool usbDeviceFolderIsOurs();

// The socket on which the simulator serves the radio stick.
std::filesystem::path stickSocketPath();

// The simulator's control socket by default.
std::filesystem::path controlSocketPath();

// Creates the folder (private to the user, 0700) when it is missing. False when it cannot
// be made, is not a folder, belongs to someone else or others may write to it.
bool ensurePrivateFolder(const std::filesystem::path& folder);
// ensurePrivateFolder, saying why the folder cannot be used ("it is a file, not a folder");
// empty when it can.
std::string privateFolderProblem(const std::filesystem::path& folder);

}  // namespace devices
