// The user's private runtime folder: where the system keeps its locks and sockets, and where a
// file that could be kept nowhere else is kept.
#pragma once

#include <filesystem>

namespace platform {

// $XDG_RUNTIME_DIR/ovant, else /tmp/ovant-<uid>; created 0700 and checked to be ours.
// Raises PlatformError when it cannot be made safe.
std::filesystem::path runtimeFolder();

}  // namespace platform
