#include "runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/environment_problem.h"
#include "platform/error.h"
#include "platform/file_kind.h"
#include "platform/own_folder.h"
#include "platform/runtime_folder.h"
#include "posix.h"
#include "writer_rules.h"

namespace platform {

namespace {

[[noreturn]] void refuse(const std::string& text) {
    throw PlatformError(text);
}

// A folder as the setting that chose it names it: "/x/y (VARIABLE)".
std::string namedBy(const std::filesystem::path& folder, const std::string& variable) {
    return folder.string() + (variable.empty() ? "" : " (" + variable + ")");
}

// Refuses, before anything is made, a base that is not there, is no folder or is another
// user's private folder, and a dir in the system's installation.
void checkPlace(const std::filesystem::path& dir, const std::string& named,
                const std::string& variable, const std::filesystem::path& base,
                const std::string& elsewhere) {
    struct stat in {};
    if (::stat(base.c_str(), &in) != 0) {
        refuse("cannot make " + named + ": the folder " + namedBy(base, variable) +
               " does not exist: " + elsewhere + " that exists");
    }
    if (!S_ISDIR(in.st_mode)) {
        refuse("cannot make " + named + ": " + namedBy(base, variable) + " is " +
               (S_ISREG(in.st_mode) ? "a file" : fileKind(in.st_mode)) +
               ", not a folder: " + elsewhere);
    }
    // Another user's private folder: only root could write there, and that user's own
    // commands would then meet a folder of root's.
    if (in.st_uid != ::geteuid() && (in.st_mode & 022) == 0) {
        refuse("cannot use " + named + ": the folder " + namedBy(base, variable) +
               " belongs to another user (uid " + std::to_string(in.st_uid) + "): " + elsewhere);
    }
    if (const std::string installed = detail::installationFolderWords(dir); !installed.empty()) {
        refuse("cannot use " + namedBy(named, variable) + ", " + installed +
               ", where nothing is made: " + elsewhere);
    }
}

// Checks that the folder made or found is a real folder of the user's, and makes the system's
// own private.
void checkMade(const std::filesystem::path& dir, const std::string& named,
               const std::string& elsewhere, bool nameIsOurs) {
    struct stat st {};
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
    // A folder the person named keeps its mode: the rules of the files in it guard them (never
    // through a link, only the user's own). The system's own is made private, and usable by
    // us, whatever mode it was left with.
    if ((st.st_mode & 07777) == 0700 || !nameIsOurs) {
        return;
    }
    if (::chmod(dir.c_str(), 0700) != 0) {
        refuse(named + " (mode " + detail::octal(st.st_mode) + ") cannot be made private: " +
               detail::errnoText(errno) + ": remove it, or " + elsewhere);
    }
}

}  // namespace

std::filesystem::path programFile(std::error_code& error) {
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

void makeOwnFolder(const std::filesystem::path& dir, const std::string& what,
                   const std::string& variable, const std::filesystem::path& base,
                   bool nameIsOurs) {
    const std::string named = what + " " + dir.string();
    const std::string elsewhere = variable.empty() ? "name a folder of your own"
                                                   : "set " + variable + " to a folder of your own";
    checkPlace(dir, named, variable, base, elsewhere);
    // Only the system's own folders below it are made; each made private.
    std::filesystem::path at = base;
    for (const auto& part : dir.lexically_relative(base)) {
        at /= part;
        if (part == "." || part.empty()) {
            continue;
        }
        if (::mkdir(at.c_str(), 0700) == 0) {
            ::chmod(at.c_str(), 0700);  // whatever the umask took
        } else if (errno != EEXIST) {
            refuse("cannot make " + named + ": " + resourceErrorText(errno) + ": " + elsewhere);
        }
    }
    checkMade(dir, named, elsewhere, nameIsOurs);
}

}  // namespace platform

namespace platform::detail {

void ensurePrivateDir(const std::filesystem::path& dir, const std::string& what,
                      const std::string& variable, const std::filesystem::path& base,
                      bool nameIsOurs) {
    try {
        makeOwnFolder(dir, what, variable, base, nameIsOurs);
    } catch (const PlatformError& e) {
        noteEnvironmentProblem(Refused::runtimeFolder, e.what());
        throw;
    }
}

std::filesystem::path runtimeDir() {
    const std::filesystem::path dir = runtimeFolderName();
    ensurePrivateDir(dir, "the runtime folder", "XDG_RUNTIME_DIR", dir.parent_path(), true);
    return dir;
}

}  // namespace platform::detail

namespace platform {

std::filesystem::path runtimeFolderName() {
    const std::string xdg = detail::envOr("XDG_RUNTIME_DIR");
    std::filesystem::path base = "/tmp";
    if (!xdg.empty() && xdg.front() == '/') {
        base = std::filesystem::path(xdg).lexically_normal();
        if (!base.has_filename() && base.has_relative_path()) {
            base = base.parent_path();  // named with a slash at its end
        }
    }
    // A folder every user may write (/tmp, named or not) holds a runtime folder for each: one
    // named alike for all would be the first user's.
    struct stat info {};
    const bool shared = ::stat(base.c_str(), &info) == 0 && (info.st_mode & S_IWOTH) != 0;
    return shared ? base / ("ovant-" + std::to_string(::geteuid())) : base / "ovant";
}

std::filesystem::path runtimeFolder() {
    return detail::runtimeDir();
}

}  // namespace platform
