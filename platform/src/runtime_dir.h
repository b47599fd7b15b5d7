// The user's private runtime folder, for locks and sockets, and the checks that keep
// another user from planting files in the folders we use.
#pragma once

#include <filesystem>

namespace platform::detail {

// $XDG_RUNTIME_DIR/ovant, else /tmp/ovant-<uid>; created 0700 and checked to be ours.
// Raises PlatformError when it cannot be made safe.
std::filesystem::path runtimeDir();

// Makes dir (and its parents) when missing, then checks that it is a real folder (not a
// link) owned by this user, and takes group and other access away. Raises PlatformError.
void ensurePrivateDir(const std::filesystem::path& dir);

}  // namespace platform::detail
