// The installation a test's programs run from (the bin/ and lib/ of a build): a folder of its
// own two levels below lib/, removed at its end, and every name under bin/ and lib/ as it
// stands, to show that nothing was made there.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform::testing {

constexpr const char* kScratchPrefix = "scratch-";

// Every path under root/bin and root/lib, links not followed, but the tests' scratch folders
// (InstalledScratch, of this test or of another running beside it).
inline std::set<std::filesystem::path> installedNames(const std::filesystem::path& root) {
    std::set<std::filesystem::path> names;
    for (const char* top : {"bin", "lib"}) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root / top, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it.depth() == 0 && it->path().filename().string().starts_with(kScratchPrefix)) {
                it.disable_recursion_pending();
                continue;
            }
            names.insert(it->path());
        }
    }
    return names;
}

// The names of the installation at root as they stood when it was made: made() tells those made
// since, which go with it, so that a failing test leaves the installation as it found it.
class InstallationWatch {
  public:
    explicit InstallationWatch(std::filesystem::path root)
        : root_(std::move(root)), before_(installedNames(root_)) {}
    ~InstallationWatch() {
        for (const std::filesystem::path& name : made()) {
            std::error_code ignored;
            std::filesystem::remove_all(name, ignored);
        }
    }
    InstallationWatch(const InstallationWatch&) = delete;
    InstallationWatch& operator=(const InstallationWatch&) = delete;

    std::set<std::filesystem::path> made() const {
        std::set<std::filesystem::path> made;
        for (const std::filesystem::path& name : installedNames(root_)) {
            if (!before_.contains(name)) {
                made.insert(name);
            }
        }
        return made;
    }

  private:
    std::filesystem::path root_;
    std::set<std::filesystem::path> before_;
};

// Why this user may make no folder in the installation at root (its lib/ another user's, or on
// a file system mounted read-only): the cases that plant one there cannot run; empty when it
// may, and then a folder that cannot be made fails the case.
inline std::string scratchNotAllowed(const std::filesystem::path& root) {
    const std::filesystem::path lib = root / "lib";
    if (::access(lib.c_str(), W_OK | X_OK) == 0 || (errno != EACCES && errno != EROFS)) {
        return {};
    }
    return lib.string() + " is not for uid " + std::to_string(::geteuid()) + " to write (" +
           std::strerror(errno) + "): a folder of the installation cannot be planted";
}

// A folder lib/<unique>/ of the installation at root with a folder y in it (two levels below
// lib/), removed with what is in it when the object goes.
class InstalledScratch {
  public:
    explicit InstalledScratch(const std::filesystem::path& root) {
        std::string pattern = (root / "lib" / (std::string(kScratchPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder in " + (root / "lib").string());
        }
        top_ = pattern;
        std::filesystem::create_directory(deep());
    }
    ~InstalledScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(top_, ignored);
    }
    InstalledScratch(const InstalledScratch&) = delete;
    InstalledScratch& operator=(const InstalledScratch&) = delete;

    const std::filesystem::path& top() const { return top_; }
    // lib/<unique>/y
    std::filesystem::path deep() const { return top_ / "y"; }

  private:
    std::filesystem::path top_;
};

}  // namespace platform::testing
