#include "file_attributes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "posix.h"
#include "writer_rules.h"

namespace platform::detail {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAccessList = "system.posix_acl_access";

// The access list as the kernel stores it: a 4-byte version (2), then entries of a 2-byte tag,
// 2-byte rights and 4-byte id, little-endian.
constexpr std::size_t kHeader = 4;
constexpr std::size_t kEntry = 8;
constexpr unsigned kGroupOwner = 0x04;
constexpr unsigned kMask = 0x10;
constexpr unsigned kOthers = 0x20;

unsigned tagAt(std::string_view list, std::size_t at) {
    return static_cast<unsigned char>(list[at]) | static_cast<unsigned char>(list[at + 1]) << 8;
}

unsigned rightsAt(std::string_view list, std::size_t at) {
    return static_cast<unsigned char>(list[at + 2]) & 07;
}

bool wellFormed(std::string_view list) {
    return list.size() >= kHeader && (list.size() - kHeader) % kEntry == 0 &&
           static_cast<unsigned char>(list[0]) == 2;
}

// The rights of the entry with tag; empty when there is none.
std::optional<unsigned> rightsOf(std::string_view list, unsigned tag) {
    for (std::size_t at = kHeader; wellFormed(list) && at < list.size(); at += kEntry) {
        if (tagAt(list, at) == tag) {
            return rightsAt(list, at);
        }
    }
    return std::nullopt;
}

// What the owning group may do under the list: its entry's rights within the mask's.
mode_t groupRights(std::string_view list, mode_t modeGroup) {
    const auto group = rightsOf(list, kGroupOwner);
    const auto mask = rightsOf(list, kMask);
    return group ? (*group & (mask ? *mask : 07)) << 3 : modeGroup;
}

// The list with the owning group's rights cut to those of others: the group is another now.
std::string narrowedGroup(std::string list) {
    const unsigned others = rightsOf(list, kOthers).value_or(0);
    for (std::size_t at = kHeader; wellFormed(list) && at < list.size(); at += kEntry) {
        if (tagAt(list, at) == kGroupOwner) {
            list[at + 2] = static_cast<char>(rightsAt(list, at) & others);
            list[at + 3] = 0;
        }
    }
    return list;
}

// The mode of a file saved in place of one with mode old: old's, but never wider than old
// gave. Without its owner or group kept, the set-id bits go, and the group may do no more
// than others could.
mode_t keptMode(mode_t old, bool ownerKept, bool groupKept) {
    mode_t mode = old & 07777;
    if (!ownerKept || !groupKept) {
        mode &= 0777;
    }
    if (!groupKept) {
        mode = (mode & ~mode_t{070}) | (mode & 070 & ((mode & 07) << 3));
    }
    return mode;
}

// Reads a list of bytes a call fills (a name list, a value), growing the buffer as it asks.
template <typename Call>
std::optional<std::string> readSized(const Call& call) {
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t got = call(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
    errno = ERANGE;
    return std::nullopt;
}

// The flags a file saved in place of another is given, each with the letter chattr shows: those
// its owner may set. Unchangeable and append-only are not among them: such a file is never
// replaced.
constexpr struct {
    int flag;
    char letter;
} kKeptFlags[] = {
    {FS_SECRM_FL, 's'},  {FS_UNRM_FL, 'u'},    {FS_COMPR_FL, 'c'},        {FS_SYNC_FL, 'S'},
    {FS_NODUMP_FL, 'd'}, {FS_NOATIME_FL, 'A'}, {FS_JOURNAL_DATA_FL, 'j'}, {FS_NOTAIL_FL, 't'},
    {FS_NOCOW_FL, 'C'},  {FS_NOCOMP_FL, 'm'},
};

// The flags of the file at path (FS_IOC_GETFLAGS, which needs it open: for reading, or for
// writing where the saver may only write it); where it cannot be opened, those its status shows.
int flagsOf(const std::string& path) {
    constexpr int kOpen = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd file(::open(path.c_str(), O_RDONLY | kOpen));
    if (!file) {
        file = UniqueFd(::open(path.c_str(), O_WRONLY | kOpen));
    }
    if (int flags = 0; file && ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0) {
        return flags;
    }
    struct statx info {};
    if (file || ::statx(AT_FDCWD, path.c_str(), 0, 0, &info) != 0) {
        return 0;  // the file system has no flags
    }
    const auto shown = [&](std::uint64_t attribute, int flag) {
        return (info.stx_attributes_mask & info.stx_attributes & attribute) != 0 ? flag : 0;
    };
    return shown(STATX_ATTR_NODUMP, FS_NODUMP_FL) | shown(STATX_ATTR_COMPRESSED, FS_COMPR_FL);
}

bool unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

struct OwnerGiven {
    bool ownerKept;
    bool groupKept;
    gid_t group;  // the group the file has: the saver's, or its folder's (set-group-id)
};

// Gives fd its owner and group as far as the user may; says which were kept.
OwnerGiven giveOwner(int fd, const fs::path& target, const struct stat& old) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        fail(FileFault::write, "write", target, errno);
    }
    OwnerGiven given{made.st_uid == old.st_uid, made.st_gid == old.st_gid, made.st_gid};
    if ((!given.ownerKept || !given.groupKept) && ::fchown(fd, old.st_uid, old.st_gid) == 0) {
        return {true, true, old.st_gid};
    }
    if (!given.groupKept && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) {
        return {given.ownerKept, true, old.st_gid};
    }
    return given;
}

}  // namespace

FileAttributes readAttributes(int folder, const std::string& name, const struct stat& status) {
    FileAttributes attributes;
    attributes.status = status;
    const UniqueFd file(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!file || ::fstat(file.get(), &opened) != 0 || opened.st_dev != status.st_dev ||
        opened.st_ino != status.st_ino) {
        return attributes;  // replaced meanwhile: the save finds it so as it puts its file in place
    }
    // The descriptor's own name follows to the file itself, whatever stands at name now.
    const std::string path = "/proc/self/fd/" + std::to_string(file.get());
    attributes.flags = flagsOf(path);
    const auto names = readSized(
        [&](char* into, std::size_t size) { return ::listxattr(path.c_str(), into, size); });
    if (!names) {
        if (!unsupported(errno)) {
            attributes.unread = errnoText(errno);
        }
        return attributes;
    }
    for (std::size_t at = 0; at < names->size();) {
        const std::string key = names->c_str() + at;
        at += key.size() + 1;
        const auto value = readSized([&](char* into, std::size_t size) {
            return ::getxattr(path.c_str(), key.c_str(), into, size);
        });
        if (value) {
            attributes.extended.emplace_back(key, *value);
        } else if (errno != ENODATA) {
            attributes.unread = errnoText(errno);
        }
    }
    return attributes;
}

namespace {

// Sets an extended attribute of the file; false (errno set) when it is refused.
using SetAttribute = std::function<bool(const std::string& key, const std::string& value)>;

// Gives fd the mode and access list of old, never wider; tells what it could not give.
void giveAccess(int fd, const fs::path& target, const FileAttributes& old, bool ownerKept,
                bool groupKept, const SetAttribute& setAttribute, NotKept& notKept) {
    const std::string* list = nullptr;
    for (const auto& [key, value] : old.extended) {
        list = key == kAccessList ? &value : list;
    }
    // A list the folder gives new files must not widen a file that had none.
    if (list == nullptr && ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA &&
        !unsupported(errno)) {
        fail(FileFault::write, "remove the folder's access list from", target, errno);
    }
    // Without its list the owning group may do what the list let it, never what its mask let
    // the users and groups it named.
    mode_t mode = old.status.st_mode;
    if (list != nullptr) {
        mode = (mode & ~mode_t{070}) | groupRights(*list, mode & 070);
    }
    mode = keptMode(mode, ownerKept, groupKept);
    if (::fchmod(fd, mode) != 0 && !unsupported(errno) && errno != EPERM) {
        fail(FileFault::write, "set the mode of", target, errno);
    }
    if (list != nullptr) {
        if (setAttribute(kAccessList, groupKept ? *list : narrowedGroup(*list))) {
            return;  // the mode is the list's now
        }
        notKept.push_back("its access list (ACL) was not kept (" + errnoText(errno) +
                          "): the users and groups it named have lost their rights to it");
    }
    // A file system that keeps no modes gives what it gives: told when that is not the mode.
    struct stat made {};
    if (::fstat(fd, &made) == 0 && (made.st_mode & 0777) != (mode & 0777)) {
        notKept.push_back("its mode " + octal(old.status.st_mode) +
                          " was not kept: the file system gave the file saved in its place " +
                          octal(made.st_mode));
    }
}

// Gives fd the extended attributes of old but its access list; tells those it could not give.
void giveExtended(int fd, const FileAttributes& old, const SetAttribute& setAttribute,
                  NotKept& notKept) {
    std::string lost;
    int lostError = 0;
    std::size_t lostCount = 0;
    for (const auto& [key, value] : old.extended) {
        if (key == kAccessList) {
            continue;
        }
        // One the new file has already (a security label the system gives every file) is not
        // set again: the user may not be let to.
        const auto has = readSized([&fd, &key = key](char* into, std::size_t size) {
            return ::fgetxattr(fd, key.c_str(), into, size);
        });
        if ((!has || *has != value) && !setAttribute(key, value)) {
            lostError = errno;
            lost += (lostCount++ == 0 ? "" : ", ") + key;
        }
    }
    if (lostCount > 0) {
        notKept.push_back(std::string(lostCount == 1
                                          ? "its extended attribute " + lost + " was"
                                          : "its extended attributes " + lost + " were") +
                          " not kept (" + errnoText(lostError) + ")");
    }
    if (!old.unread.empty()) {
        notKept.push_back("its extended attributes could not be read (" + old.unread +
                          ") and were not kept");
    }
}

// Gives fd the flags of old its owner may set; tells those the file system or the user refused.
void giveFlags(int fd, const FileAttributes& old, int refusedWith, NotKept& notKept) {
    int wanted = 0;
    for (const auto& kept : kKeptFlags) {
        wanted |= old.flags & kept.flag;
    }
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (wanted == 0 || (read && (flags & wanted) == wanted)) {
        return;
    }
    // Each on its own: a file system takes some flags and not others.
    std::string lost;
    int lostError = read ? 0 : errno;
    for (const auto& kept : kKeptFlags) {
        if ((wanted & kept.flag) == 0) {
            continue;
        }
        int more = flags | kept.flag;
        if (read && refusedWith == 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &more) == 0) {
            flags = more;
            continue;
        }
        lostError = refusedWith != 0 ? refusedWith : read ? errno : lostError;
        lost += kept.letter;
    }
    if (!lost.empty()) {
        notKept.push_back("its flag" + std::string(lost.size() == 1 ? "" : "s") + " +" + lost +
                          " (chattr) " + (lost.size() == 1 ? "was" : "were") + " not kept (" +
                          errnoText(lostError) + ")");
    }
}

}  // namespace

NotKept giveAttributes(int fd, const fs::path& target, const FileAttributes& old, int refusedWith) {
    const SetAttribute setAttribute = [&](const std::string& key, const std::string& value) {
        if (refusedWith != 0) {
            errno = refusedWith;
            return false;
        }
        return ::fsetxattr(fd, key.c_str(), value.data(), value.size(), 0) == 0;
    };
    NotKept notKept;
    const auto [ownerKept, groupKept, group] = giveOwner(fd, target, old.status);
    if (!ownerKept) {
        notKept.push_back("its owner (uid " + std::to_string(old.status.st_uid) +
                          ") was not kept: the file saved in its place is the saver's");
    }
    if (!groupKept) {
        const std::string has = "gid " + std::to_string(group);
        notKept.push_back("its group (gid " + std::to_string(old.status.st_gid) +
                          ") was not kept: the file saved in its place has " +
                          (group == ::getegid()
                               ? "the saver's group (" + has + ")"
                               : "the group its folder gives new files (" + has + ")") +
                          ", which may do no more than others could");
    }
    giveAccess(fd, target, old, ownerKept, groupKept, setAttribute, notKept);
    giveExtended(fd, old, setAttribute, notKept);
    giveFlags(fd, old, refusedWith, notKept);
    return notKept;
}

}  // namespace platform::detail
