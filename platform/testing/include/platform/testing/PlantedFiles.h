// For tests: what another program or person may leave where the system keeps a file of its own
// (a lock, the bus's table, a hive) or its runtime folder, and the words that refuse each.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::testing {

// A uid no account of the test machine has.
inline constexpr uid_t kOtherUser = 54321;

inline bool isRoot() {
    return ::geteuid() == 0;
}

// Something left at a path, and how a refusal names it after the path.
struct Planted {
    const char* name;
    std::function<void(const std::filesystem::path& at)> plant;
    std::string told;
    bool needsRoot = false;  // chown
};

// Made owned by kOtherUser; raises std::runtime_error when it cannot be (not root).
inline void giveAway(const std::filesystem::path& at) {
    if (::chown(at.c_str(), kOtherUser, kOtherUser) != 0) {
        throw std::runtime_error("cannot give " + at.string() + " to another user");
    }
}

// A socket at path that nobody listens on (a program that ended left it there): no open reaches
// it. Raises std::runtime_error when it cannot be made.
inline void plantEndedSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path) {
        throw std::runtime_error("the path " + path.string() + " is too long for a socket");
    }
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        throw std::runtime_error("cannot make a socket at " + path.string());
    }
}

// In place of a file: each is refused by its reader and writer alike.
inline std::vector<Planted> plantedFiles() {
    namespace fs = std::filesystem;
    return {
        {"named pipe",
         [](const fs::path& at) {
             if (::mkfifo(at.c_str(), 0600) != 0) {
                 throw std::runtime_error("cannot make a named pipe at " + at.string());
             }
         },
         "is a named pipe, not a file: remove it"},
        {"folder", [](const fs::path& at) { fs::create_directory(at); },
         "is a folder, not a file: remove it"},
        {"link to nowhere", [](const fs::path& at) { fs::create_symlink("nowhere", at); },
         "is a link, not a file: remove it"},
        {"link to a file of the user's",
         [](const fs::path& at) {
             std::ofstream(at.parent_path() / "target") << "kept\n";
             fs::create_symlink("target", at);
         },
         "is a link, not a file: remove it"},
        {"another user's file",
         [](const fs::path& at) {
             std::ofstream(at) << "theirs\n";
             giveAway(at);
         },
         "belongs to another user (uid " + std::to_string(kOtherUser) + "): remove it", true},
        // The kernel refuses its own words (EACCES) for a link in a shared sticky folder.
        {"another user's link in a shared sticky folder",
         [](const std::filesystem::path& at) {
             std::filesystem::permissions(at.parent_path(), std::filesystem::perms(01777));
             std::ofstream(at.parent_path() / "target") << "kept\n";
             std::filesystem::create_symlink("target", at);
             if (::lchown(at.c_str(), kOtherUser, kOtherUser) != 0) {
                 throw std::runtime_error("cannot give " + at.string() + " to another user");
             }
         },
         "is a link of another user (uid " + std::to_string(kOtherUser) +
             "), not a file: remove it",
         true},
    };
}

// In place of the runtime folder (named by XDG_RUNTIME_DIR): each is refused with its fix.
inline std::vector<Planted> plantedRuntimeFolders() {
    namespace fs = std::filesystem;
    const std::string fix = "set XDG_RUNTIME_DIR to a folder of your own";
    return {
        {"a file", [](const fs::path& at) { std::ofstream(at) << "x\n"; },
         "is a file, not a folder: remove it, or " + fix},
        {"a link to a folder of the user's",
         [](const fs::path& at) {
             fs::create_directory(at.parent_path() / "elsewhere");
             fs::create_directory_symlink("elsewhere", at);
         },
         "is a link, not a folder: remove it, or " + fix},
        {"another user's folder",
         [](const fs::path& at) {
             fs::create_directory(at);
             giveAway(at);
         },
         "belongs to another user (uid " + std::to_string(kOtherUser) + "): have it removed, or " +
             fix,
         true},
    };
}

}  // namespace platform::testing
