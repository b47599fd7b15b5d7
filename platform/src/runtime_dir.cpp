#include "runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/environment_problem.h"
#include "platform/error.h"
#include "platform/file_kind.h"
#include "platform/runtime_folder.h"
#include "posix.h"

namespace platform::detail {

namespace {

[[noreturn]] void refuse(const std::string& text) {
    noteEnvironmentProblem(Refused::runtimeFolder, text);
    throw PlatformError(text);
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

void ensurePrivateDir(const std::filesystem::path& dir, const std::string& what,
                      const std::string& variable) {
    const std::string named = what + " " + dir.string();
    const std::string elsewhere = "set " + variable + " to a folder of your own";
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // Only the system's own folder is made: a folder it goes in that does not exist was
        // named wrongly, and is told rather than made.
        const std::filesystem::path parent =
            dir.has_parent_path() ? dir.parent_path() : std::filesystem::path(".");
        struct stat in {};
        if (::stat(parent.c_str(), &in) != 0) {
            refuse("cannot make " + named + ": the folder " + parent.string() + " (" + variable +
                   ") does not exist: " + elsewhere + " that exists");
        }
        if (!S_ISDIR(in.st_mode)) {
            refuse("cannot make " + named + ": " + parent.string() + " (" + variable + ") is " +
                   (S_ISREG(in.st_mode) ? "a file" : fileKind(in.st_mode)) +
                   ", not a folder: " + elsewhere);
        }
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            refuse("cannot make " + named + ": " + resourceErrorText(errno) + ": " + elsewhere);
        }
    }
    if (::lstat(dir.c_str(), &st) != 0) {
        refuse("cannot read " + named + ": " + resourceErrorText(errno) + ": " + elsewhere);
    }
    if (!S_ISDIR(st.st_mode)) {
        refuse(named + " is " + (S_ISREG(st.st_mode) ? "a file" : fileKind(st.st_mode)) +
               ", not a folder: remove it, or " + elsewhere);
    }
    if (st.st_uid != ::geteuid()) {
        refuse(named + " belongs to another user (uid " + std::to_string(st.st_uid) +
               "): have it removed, or " + elsewhere);
    }
    // Ours: made private, and usable by us, whatever mode it was left with.
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        refuse(named + " (mode " + octal(st.st_mode) +
               ") cannot be made private: " + errnoText(errno) + ": remove it, or " + elsewhere);
    }
}

std::filesystem::path runtimeDir() {
    std::filesystem::path dir;
    if (const std::string xdg = envOr("XDG_RUNTIME_DIR"); !xdg.empty() && xdg.front() == '/') {
        dir = std::filesystem::path(xdg) / "ovant";
    } else {
        dir = "/tmp/ovant-" + std::to_string(::geteuid());
    }
    ensurePrivateDir(dir, "the runtime folder", "XDG_RUNTIME_DIR");
    return dir;
}

}  // namespace platform::detail

namespace platform {

std::filesystem::path runtimeFolder() {
    return detail::runtimeDir();
}

}  // namespace platform
