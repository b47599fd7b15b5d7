// The user's private runtime folder, for locks and sockets, and the checks that keep
// another user from planting files in the folders we use.
#pragma once

#include <filesystem>
#include <string>

namespace platform::detail {

// platform::runtimeFolder(): the runtime folder, created 0700 and checked to be ours.
std::filesystem::path runtimeDir();

// Makes dir when missing with the folders between base (the folder variable named, which
// must exist and is never made) and it, each 0700; then checks that it is a real folder (not
// a link) owned by this user. One whose name the system chose (nameIsOurs) is made 0700; one the
// person named keeps its mode. Another user's private
// folder as base is refused, root too. Raises PlatformError, noted for the program, naming dir as
// what ("the runtime folder"), what is wrong with it and the fix: remove it, or set variable (the
// setting that chose it) to a folder of one's own.
void ensurePrivateDir(const std::filesystem::path& dir, const std::string& what,
                      const std::string& variable, const std::filesystem::path& base,
                      bool nameIsOurs);
// ensurePrivateDir for a folder that is no runtime folder (the registry's): not noted.
void makePrivateDir(const std::filesystem::path& dir, const std::string& what,
                    const std::string& variable, const std::filesystem::path& base,
                    bool nameIsOurs);

}  // namespace platform::detail
