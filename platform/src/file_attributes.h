// What a file has besides its content (owner, group, mode, access list, extended attributes,
// flags),
// read from the file a save replaces and given to the file saved in its place.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform::detail {

struct FileAttributes {
    struct stat status {};
    // Every extended attribute, the access list (system.posix_acl_access) among them.
    std::vector<std::pair<std::string, std::string>> extended;
    std::string unread;  // why its extended attributes could not be read; empty when they were
    // Its flags as chattr sets them (FS_IOC_GETFLAGS); 0 where the file system has none.
    int flags = 0;
};

// The attributes of the file at name in the folder (a descriptor of it, O_PATH will do), whose
// status is given; no link at name is followed.
FileAttributes readAttributes(int folder, const std::string& name, const struct stat& status);

// What could not be given to a file, each in words that follow its name ("its access list
// (ACL) was not kept: ...").
using NotKept = std::vector<std::string>;

// Gives the open file fd, saved in place of target, the owner, group, mode, access list,
// extended attributes and flags of old, as far as the user and the file system let: a file system
// that keeps no modes, owners or attributes is no failure. Never wider: without old's group, the
// group may do no more than others could; without its access list, the owning group no more
// than the list let it, and no user or group it named keeps a right. Returns what was not
// kept; raises FileError for a failure that is no such refusal. refusedWith (tests): the errno
// value with which the file system refuses every attribute; 0 for none.
NotKept giveAttributes(int fd, const std::filesystem::path& target, const FileAttributes& old,
                       int refusedWith = 0);

}  // namespace platform::detail
