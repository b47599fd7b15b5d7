// The user's private runtime folder: where the system keeps its locks and sockets, and where a
// file that could be kept nowhere else is kept.
#pragma once

#include <filesystem>

namespace platform {

// The runtime folder's name, the one every program of the system uses, made or not:
// $XDG_RUNTIME_DIR/ovant when XDG_RUNTIME_DIR names a folder by its absolute path, else
// /tmp/ovant-<euid>; in a folder every user may write (/tmp named as XDG_RUNTIME_DIR) it is
// ovant-<euid> too.
std::filesystem::path runtimeFolderName();

// The runtime folder (runtimeFolderName), created 0700 and checked to be ours. Raises
// PlatformError when it cannot be made safe.
std::filesystem::path runtimeFolder();

}  // namespace platform
