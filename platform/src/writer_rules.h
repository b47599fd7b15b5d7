// The rules of the one writer (platform/atomic_file.h) that every output passes: the name,
// the links on the way, what stands at the name, the files of the system.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"

namespace platform {
class DescriptorReserve;
}

namespace platform::detail {

// The writer's reserve of descriptors, taken on its first use, after the standard
// descriptors are filled (standard_streams.cpp takes it as the library loads).
DescriptorReserve& descriptorReserve();

// The folder at path as a save would hold it (opened one name at a time, no link followed);
// empty when it cannot be opened so.
std::optional<FolderIdentity> heldFolderIdentity(const std::filesystem::path& folder);

// Raises the FileError of a rule that refuses path: reason starts "it" or "its".
[[noreturn]] void refuse(const std::filesystem::path& path, int error, const std::string& reason);
// Refuses replacing path, whose folder is append-only (chattr +a).
[[noreturn]] void refuseAppendOnly(const std::filesystem::path& path,
                                   const std::filesystem::path& folder);
// Raises the FileError of an operation that failed on path: kind says which, what in words
// ("write").
[[noreturn]] void fail(FileFault kind, const std::string& what, const std::filesystem::path& path,
                       int error);

// The longest name the folder (or its nearest existing parent) takes.
std::size_t nameMax(const std::filesystem::path& folder);

// stem and tail, the stem cut (at a character's start) so that the two take at most most
// bytes.
std::string cutToFit(std::string_view stem, std::string_view tail, std::size_t most);

// What stands at an output's name once the rules have passed it: the file it writes and,
// when there is one, its status (lstat).
struct Inspection {
    std::filesystem::path target;
    std::optional<struct stat> info;
};

// Applies every rule of the output to path (see atomic_file.h); raises FileError. A link at
// the name itself is followed only when followName (a name the person gave); one not followed
// is what stands there (its info a link's).
Inspection inspectOutput(const std::filesystem::path& path, OutputUse use, bool followName = true);

// What the folder is when it is a folder of the system's, where no file is made ("the system's
// folder of devices"); empty for a folder of files.
std::string systemFolderWords(const std::filesystem::path& folder);

// The file of the system the status describes, in words; empty when it is none.
std::string systemFileWords(const struct stat& info);

// What the folder at place is, or would be once made, when it is in the system's installation
// (one of its folders or a folder at any depth below them: nothing is made there), in words ("a
// folder of the system's installation (in /opt/x/lib)"); empty otherwise.
std::string installationFolderWords(const std::filesystem::path& place);

// Whether the folder (open for reading, or at the path, never through a link at its end) is
// append-only (chattr +a): a name in it can be made, never removed nor renamed.
bool appendOnlyFolder(int folder);
bool appendOnlyFolder(const std::filesystem::path& folder);

}  // namespace platform::detail
