// The one maker of the system's own folders (the runtime folder, the bus folder, the registry
// folder, the USB device folder, the pictures' folder): only the folder a setting names, or
// those below the folder it names, are made, each private; never a folder in the system's
// installation.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// The running program's own file, from /proc/self/exe: found however it was started (through
// PATH, from any folder); its folder is the installation's bin/. Empty, with error set, when
// the link cannot be read.
std::filesystem::path programFile(std::error_code& error);

// Makes dir when missing with the folders between base (the folder the setting named, which
// must exist and is never made) and it, each 0700; then checks that it is a real folder (not a
// link) owned by this user. One whose name the system chose (nameIsOurs) is made 0700; one the
// person named keeps its mode. Refused before anything is made: another user's private folder
// as base (root too), and a dir that is, or would be, in the system's installation (below its
// bin/ or lib/ at any depth). Raises PlatformError naming dir as what ("the runtime folder"),
// what is wrong with it and the fix: remove it, or set variable (the setting that chose it;
// empty: the command line named it) to a folder of one's own.
void makeOwnFolder(const std::filesystem::path& dir, const std::string& what,
                   const std::string& variable, const std::filesystem::path& base, bool nameIsOurs);

}  // namespace platform
