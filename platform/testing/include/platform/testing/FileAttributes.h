// What a person gives a file or folder besides its content, planted by tests: an access list
// (as setfacl writes it) and flags (as chattr sets them: an append-only folder, a file marked
// unchangeable).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

// An entry of an access list: its tag, rights (rwx as 4, 2, 1) and the id it names.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t rights;
    std::uint32_t id;
};
inline constexpr std::uint16_t kAclUserOwner = 0x01, kAclUser = 0x02, kAclGroupOwner = 0x04,
                               kAclMask = 0x10, kAclOthers = 0x20;
inline constexpr std::uint32_t kAclNoId = 0xFFFFFFFF;  // of the entries that name no one
inline constexpr std::uint32_t kNobody = 65534;

// The access list as the kernel stores it (system.posix_acl_access): version 2, then each
// entry's tag, rights and id, little-endian.
inline std::string accessList(const std::vector<AclEntry>& entries) {
    std::string list("\x02\0\0\0", 4);
    for (const AclEntry& entry : entries) {
        const unsigned char bytes[8] = {
            static_cast<unsigned char>(entry.tag),      static_cast<unsigned char>(entry.tag >> 8),
            static_cast<unsigned char>(entry.rights),   0,
            static_cast<unsigned char>(entry.id),       static_cast<unsigned char>(entry.id >> 8),
            static_cast<unsigned char>(entry.id >> 16), static_cast<unsigned char>(entry.id >> 24)};
        list.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    return list;
}

// The list setfacl -m u:nobody:rw gives a file 0640: nobody may read and write it, and the
// mask (rw) shows as the group's bits (0660).
inline std::string nobodyMayWrite() {
    return accessList({{kAclUserOwner, 6, kAclNoId},
                       {kAclUser, 6, kNobody},
                       {kAclGroupOwner, 4, kAclNoId},
                       {kAclMask, 6, kAclNoId},
                       {kAclOthers, 0, kAclNoId}});
}

// The extended attribute's value; empty when the file has none of that name.
inline std::optional<std::string> extendedAttribute(const std::filesystem::path& path,
                                                    const char* name) {
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// The flags chattr shows of a file or folder (FS_IOC_GETFLAGS); empty (errno set) when the file
// system or the file has none.
inline std::optional<int> fileFlags(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    errno = error;
    return read ? std::optional(flags) : std::nullopt;
}

// Sets (on) or clears the flags given of a file or folder, as chattr does: false (errno set)
// when the file system or the user cannot (+i and +a need root; ext4, xfs, btrfs keep most).
inline bool setFileFlags(const std::filesystem::path& path, int given, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | given : flags & ~given;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    errno = error;
    return done;
}

// A file or folder given flags (chattr +i, +a) for the scope, taken off at its end whatever the
// test did.
class Marked {
  public:
    Marked(std::filesystem::path path, int flags) : path_(std::move(path)), flags_(flags) {}
    ~Marked() { setFileFlags(path_, flags_, false); }
    Marked(const Marked&) = delete;
    Marked& operator=(const Marked&) = delete;
    bool set() const { return setFileFlags(path_, flags_, true); }

  private:
    std::filesystem::path path_;
    int flags_;
};

// A folder made append-only (chattr +a) or not for the scope, and taken back at its end,
// whatever the test did.
class AppendOnly {
  public:
    AppendOnly(std::filesystem::path folder, bool now) : folder_(std::move(folder)) { set(now); }
    ~AppendOnly() { set(false); }
    AppendOnly(const AppendOnly&) = delete;
    AppendOnly& operator=(const AppendOnly&) = delete;
    // Sets or clears the flag: false (errno set) when the file system or the user cannot (it
    // needs root, and ext4, xfs or btrfs).
    bool set(bool on) const { return setFileFlags(folder_, FS_APPEND_FL, on); }

  private:
    std::filesystem::path folder_;
};

}  // namespace platform::testing
