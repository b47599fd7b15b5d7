// The user's private runtime folder, for locks and sockets, and the checks that keep
// another user from planting files in the folders we use.
#pragma once

#include <filesystem>
#include <string>

namespace platform::detail {

// platform::runtimeFolder(): the runtime folder, created 0700 and checked to be ours.
std::filesystem::path runtimeDir();

// platform::makeOwnFolder (own_folder.h), its refusal noted for the program.
void ensurePrivateDir(const std::filesystem::path& dir, const std::string& what,
                      const std::string& variable, const std::filesystem::path& base,
                      bool nameIsOurs);

}  // namespace platform::detail
