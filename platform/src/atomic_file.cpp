#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/trace.h"
#include "posix.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows

std::mutex& faultMutex() {
    static std::mutex mutex;
    return mutex;
}

using Fault = std::function<int(const fs::path&, testing::SaveStep)>;

Fault& saveFault() {
    static Fault fault;
    return fault;
}

int injectedError(const fs::path& target, testing::SaveStep step) {
    const std::lock_guard lock(faultMutex());
    return saveFault() ? saveFault()(target, step) : 0;
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw FileError("cannot " + what + " " + path.string() + ": " + detail::errnoText(error), error,
                    path);
}

// When the process with this id started (seconds since the epoch); empty when none runs.
// A process that runs but whose start cannot be read counts as started at the beginning of
// time, so its files are never taken for stale.
std::optional<double> processStart(long pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        return std::nullopt;
    }
    constexpr double kUnknown = std::numeric_limits<double>::lowest();
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return kUnknown;
    }
    // Fields after the command (which may hold spaces) in parentheses; start time is the
    // 22nd field, the 20th after ')': skip the 19 before it.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return kUnknown;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 0; i < 19 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) {
        return kUnknown;
    }
    std::ifstream system("/proc/stat");
    long long bootTime = -1;
    for (std::string name; system >> name;) {
        if (name == "btime") {
            system >> bootTime;
            break;
        }
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || perSecond <= 0) {
        return kUnknown;
    }
    return static_cast<double>(bootTime) + static_cast<double>(ticks) / perSecond;
}

// The process id in a temporary file name of ours for this file (".<name>.<pid>.XXXXXX").
std::optional<long> temporaryOwner(std::string_view entry, std::string_view prefix) {
    if (entry.size() <= prefix.size() + 7 || entry.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    std::string_view rest = entry.substr(prefix.size());
    const auto dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || rest.size() - dot - 1 != 6 || dot > 10) {
        return std::nullopt;
    }
    long pid = 0;
    for (char c : rest.substr(0, dot)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dot + 1)) {
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!plain) {
            return std::nullopt;
        }
    }
    return pid > 0 && pid <= INT_MAX ? std::optional<long>(pid) : std::nullopt;
}

// Removes temporary files of this file whose process has ended, or that are older than the
// process now bearing their process id.
void removeStaleTemporaries(const fs::path& folder, const std::string& name) {
    const std::string prefix = "." + name + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    while (const dirent* entry = ::readdir(dir)) {
        const auto pid = temporaryOwner(entry->d_name, prefix);
        if (!pid) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const auto started = processStart(*pid);
        // A second of slack: the start time is coarser than the file's time.
        if (!started || static_cast<double>(info.st_mtime) < *started - 1.0) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
}

}  // namespace

bool replaceable(const struct stat& info, const fs::path& target) {
    if (::geteuid() == 0) {
        return (info.st_mode & 0222) != 0;
    }
    return ::access(target.c_str(), W_OK) == 0;
}

fs::path saveTarget(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return target;
        }
        if (hops == kMaxLinks) {
            fail("follow the links of", path, ELOOP);
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) {
            fail("read the link", target, ec.value());
        }
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
}

bool saveFileAtomically(const fs::path& path, std::string_view content,
                        const AtomicSaveOptions& options) {
    // A new file is made under its own name only: a link there (one to nowhere included)
    // is a name taken, never a way to make a file elsewhere.
    const fs::path target = options.replace ? saveTarget(path) : path;
    struct stat old {};
    const bool exists =
        (options.replace ? ::stat(target.c_str(), &old) : ::lstat(target.c_str(), &old)) == 0;
    if (!exists && errno != ENOENT) {
        fail("open", target, errno);
    }
    if (exists && !options.replace) {
        fail("save", target, EEXIST);
    }
    if (exists && S_ISDIR(old.st_mode)) {
        fail("replace", target, EISDIR);
    }
    if (exists && (!S_ISREG(old.st_mode) || !replaceable(old, target))) {
        fail("replace", target, S_ISREG(old.st_mode) ? EACCES : EINVAL);
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string name = target.filename().string();
    removeStaleTemporaries(folder, name);

    std::string temporary =
        (folder / ("." + name + "." + std::to_string(::getpid()) + ".XXXXXX")).string();
    detail::UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) {
        fail("create a file beside", target, errno);
    }
    // The temporary file goes again unless the rename succeeds.
    struct Remover {
        const std::string& name;
        bool keep = false;
        ~Remover() {
            if (!keep) {
                ::unlink(name.c_str());
            }
        }
    } remover{temporary};

    if (const int injected = injectedError(target, testing::SaveStep::write); injected != 0) {
        fail("write", target, injected);
    }
    // Content past the process's file-size limit fails as a full disk does, before the write
    // that would raise SIGXFSZ and end the process.
    if (struct rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                               limit.rlim_cur != RLIM_INFINITY && content.size() > limit.rlim_cur) {
        fail("write", target, EFBIG);
    }
    if (!detail::writeAll(file.get(), content)) {
        fail("write", target, errno);
    }
    if (::fchmod(file.get(), exists ? (old.st_mode & 07777) : options.newFileMode) != 0) {
        fail("set the mode of", target, errno);
    }
    if (exists) {
        struct stat made {};
        if (::fstat(file.get(), &made) != 0) {
            fail("write", target, errno);
        }
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
            fail("keep the owner of", target, errno);
        }
    }
    if (::fsync(file.get()) != 0) {
        fail("write", target, errno);
    }
    if (::close(file.release()) != 0) {
        fail("write", target, errno);
    }
    if (options.beforeRename) {
        options.beforeRename();
    }
    if (options.replace) {
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            fail("replace", target, errno);
        }
    } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                           RENAME_NOREPLACE) != 0) {
        // File systems without the flag: a hard link is just as exclusive.
        if ((errno != EINVAL && errno != ENOSYS) ||
            ::link(temporary.c_str(), target.c_str()) != 0) {
            fail("save", target, errno);
        }
        ::unlink(temporary.c_str());
    }
    remover.keep = true;
    detail::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int syncError = !dir ? errno : ::fsync(dir.get()) != 0 ? errno : 0;
    if (const int injected = injectedError(target, testing::SaveStep::syncFolder); injected != 0) {
        syncError = injected;
    }
    if (syncError != 0) {
        traceLine("save: " + target.string() + " is saved, but its folder could not be synced (" +
                  detail::errnoText(syncError) + "): the save may not survive a power loss");
        return false;
    }
    return true;
}

namespace testing {

void setSaveFault(Fault fault) {
    const std::lock_guard lock(faultMutex());
    saveFault() = std::move(fault);
}

}  // namespace testing

}  // namespace platform
