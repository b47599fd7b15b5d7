#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/trace.h"
#include "posix.h"
#include "writer_rules.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

using detail::fail;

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

// Descriptors held from the program's start for the writer: an output that finds the
// process's open files run out gives them back and is tried once more, so that what a long
// work made (a run's results) is not lost for want of one. Taken again after it.
class DescriptorReserve {
  public:
    DescriptorReserve() { take(); }
    // Gives the held descriptors back to the process: false when none were held.
    bool release() {
        const std::lock_guard lock(mutex_);
        bool held = false;
        for (detail::UniqueFd& fd : held_) {
            held = held || static_cast<bool>(fd);
            fd.reset();
        }
        return held;
    }
    // Takes as many as the process has to give.
    void take() {
        const std::lock_guard lock(mutex_);
        for (detail::UniqueFd& fd : held_) {
            if (!fd) {
                fd = detail::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            }
        }
    }

  private:
    std::mutex mutex_;
    std::array<detail::UniqueFd, 4> held_;
};

DescriptorReserve reserve;  // taken as the library loads, when the program starts

// Runs an output; one that failed for want of descriptors runs again with the reserve's.
template <class Output>
auto withReserve(const Output& output) {
    try {
        return output();
    } catch (const FileError& error) {
        if ((error.error() != EMFILE && error.error() != ENFILE) || !reserve.release()) {
            throw;
        }
    }
    const struct Retake {
        ~Retake() { reserve.take(); }
    } retake;
    return output();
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

// Removes the user's own temporary files of this file (names starting with prefix) whose
// process has ended, or that are older than the process now bearing their process id. A
// file's change time counts: a file a live save has just moved there is never stale.
void removeStaleTemporaries(const fs::path& folder, const std::string& prefix) {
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
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            continue;
        }
        const auto started = processStart(*pid);
        // A second of slack: the start time is coarser than the file's time.
        if (!started || static_cast<double>(info.st_ctime) < *started - 1.0) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
}

// The start of the hidden temporary names of a file: ".<name>." with the name cut so that
// the process id and the random part fit the folder's names whatever the process.
std::string temporaryPrefix(const fs::path& folder, const std::string& name) {
    const std::string tail(sizeof(".4294967295.XXXXXX") - 1, 'x');
    const std::string fitted = fittingName(folder, "." + name, tail);
    return fitted.substr(0, fitted.size() - tail.size()) + ".";
}

// The temporary file a save writes, removed unless the save keeps it.
class Temporary {
  public:
    Temporary(const fs::path& folder, const std::string& prefix, const fs::path& target)
        : name_((folder / (prefix + std::to_string(::getpid()) + ".XXXXXX")).string()),
          file_(::mkostemp(name_.data(), O_CLOEXEC)) {
        if (!file_) {
            fail("create a file beside", target, errno);
        }
    }
    ~Temporary() {
        if (!kept_) {
            ::unlink(name_.c_str());
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int fd() const { return file_.get(); }
    const std::string& name() const { return name_; }
    // Closes it, written: false (errno set) when the close fails.
    bool close() { return ::close(file_.release()) == 0; }
    // It has its place now (or holds no file of ours any more): it is not removed.
    void keep() { kept_ = true; }

  private:
    std::string name_;
    detail::UniqueFd file_;
    bool kept_ = false;
};

// Writes content to the temporary with the mode and owner the file is to have, and syncs it.
void writeTemporary(Temporary& temporary, const fs::path& target, std::string_view content,
                    const std::optional<struct stat>& old, mode_t newFileMode) {
    if (const int injected = injectedError(target, testing::SaveStep::write); injected != 0) {
        fail("write", target, injected);
    }
    // Content past the process's file-size limit fails as a full disk does, before the write
    // that would raise SIGXFSZ and end the process.
    if (struct rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                               limit.rlim_cur != RLIM_INFINITY && content.size() > limit.rlim_cur) {
        fail("write", target, EFBIG);
    }
    if (!detail::writeAll(temporary.fd(), content)) {
        fail("write", target, errno);
    }
    if (::fchmod(temporary.fd(), old ? (old->st_mode & 07777) : newFileMode) != 0) {
        fail("set the mode of", target, errno);
    }
    if (old) {
        struct stat made {};
        if (::fstat(temporary.fd(), &made) != 0) {
            fail("write", target, errno);
        }
        if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
            ::fchown(temporary.fd(), old->st_uid, old->st_gid) != 0) {
            fail("keep the owner of", target, errno);
        }
    }
    if (::fsync(temporary.fd()) != 0) {
        fail("write", target, errno);
    }
    if (!temporary.close()) {
        fail("write", target, errno);
    }
}

bool renameWithFlag(const std::string& from, const fs::path& to, unsigned flag) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flag) == 0;
}

// Puts the temporary in place as a new file. false when a file or link holds the name.
bool placeNew(Temporary& temporary, const fs::path& target) {
    if (renameWithFlag(temporary.name(), target, RENAME_NOREPLACE)) {
        return true;
    }
    // File systems without the flag: a hard link is just as exclusive.
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(temporary.name().c_str(), target.c_str()) == 0) {
            ::unlink(temporary.name().c_str());
            return true;
        }
    }
    if (errno == EEXIST) {
        return false;
    }
    fail("save", target, errno);
}

bool isTheFile(const fs::path& path, const FileIdentity& expected) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           FileIdentity::of(info) == expected;
}

// Puts the temporary in place of the file expected. The two are exchanged in one step and the
// file taken out compared: another one (a save of another process landed meanwhile) is put
// back, so no file but the one expected is ever removed. false when another file stands there.
bool placeOver(Temporary& temporary, const fs::path& target, const FileIdentity& expected) {
    if (renameWithFlag(temporary.name(), target, RENAME_EXCHANGE)) {
        if (isTheFile(temporary.name(), expected)) {
            ::unlink(temporary.name().c_str());  // the file replaced
            return true;
        }
        if (!renameWithFlag(temporary.name(), target, RENAME_EXCHANGE)) {
            temporary.keep();  // the other file stands at the temporary's name: never removed
            fail("put back", target, errno);
        }
        return false;
    }
    if (errno == ENOENT) {
        return placeNew(temporary, target);  // the file went: nobody's file is there to keep
    }
    if (errno != EINVAL && errno != ENOSYS) {
        fail("replace", target, errno);
    }
    // File systems without the exchange: compared just before the rename.
    if (!isTheFile(target, expected)) {
        struct stat there {};
        const bool gone = ::lstat(target.c_str(), &there) != 0 && errno == ENOENT;
        return gone && placeNew(temporary, target);
    }
    if (::rename(temporary.name().c_str(), target.c_str()) != 0) {
        fail("replace", target, errno);
    }
    return true;
}

// Syncs the folder after the rename: false (traced) when it cannot, the file being saved.
bool syncFolder(const fs::path& folder, const fs::path& target) {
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

// The file named is not the one the save was meant to replace (or its name is taken): the
// content goes beside it, as a new file under the first free name the caller gives.
SaveResult saveBeside(const fs::path& path, std::string_view content,
                      const AtomicSaveOptions& options, bool changed) {
    if (!options.beside) {
        if (struct stat there{};
            options.chosenName && ::lstat(path.c_str(), &there) == 0 && S_ISLNK(there.st_mode)) {
            detail::refuse(path, EEXIST,
                           "it is a link, and a name the program chose is never written through "
                           "a link");
        }
        if (changed) {
            detail::refuse(path, EEXIST,
                           "it is not the file that was there when the work began: another "
                           "program changed or replaced it, and it is not replaced");
        }
        fail("save", path, EEXIST);
    }
    AtomicSaveOptions asNew;
    asNew.replace = false;
    asNew.newFileMode = options.newFileMode;
    for (fs::path name = options.beside(); !name.empty(); name = options.beside()) {
        try {
            return saveFile(name, content, asNew);
        } catch (const FileError& error) {
            if (error.error() != EEXIST) {
                throw;
            }
        }
    }
    detail::refuse(path, EEXIST, "it is taken, and so is every name beside it");
}

SaveResult saveOnce(const fs::path& path, std::string_view content,
                    const AtomicSaveOptions& options) {
    // What the save is meant to replace: what the caller saw, else what is there now. A save
    // that saw nothing makes a new file, and so does one that must not replace: it never
    // follows a link at its name (one to nowhere included), which is a name taken.
    const bool replace = options.seen ? options.seen->file.has_value() : options.replace;
    const detail::Inspection found = detail::inspectOutput(
        path, replace ? OutputUse::replace : OutputUse::create, !options.chosenName);
    std::optional<FileIdentity> expected;
    if (found.info && S_ISLNK(found.info->st_mode)) {
        return saveBeside(path, content, options, false);
    }
    if (replace && found.info) {
        expected = FileIdentity::of(*found.info);
        if (options.seen &&
            (found.target != options.seen->target || expected != options.seen->file)) {
            return saveBeside(path, content, options, true);
        }
    } else if (found.info) {
        return saveBeside(path, content, options, false);
    }
    const fs::path& target = found.target;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = temporaryPrefix(folder, target.filename().string());
    removeStaleTemporaries(folder, prefix);

    Temporary temporary(folder, prefix, target);
    writeTemporary(temporary, target, content, expected ? found.info : std::nullopt,
                   options.newFileMode);
    if (options.beforeRename) {
        options.beforeRename();
    }
    if (!(expected ? placeOver(temporary, target, *expected) : placeNew(temporary, target))) {
        return saveBeside(path, content, options, expected.has_value());
    }
    temporary.keep();
    return {path, syncFolder(folder, target)};
}

}  // namespace

SaveResult saveFile(const fs::path& path, std::string_view content,
                    const AtomicSaveOptions& options) {
    return withReserve([&] { return saveOnce(path, content, options); });
}

bool saveFileAtomically(const fs::path& path, std::string_view content,
                        const AtomicSaveOptions& options) {
    return saveFile(path, content, options).synced;
}

namespace {

void appendOnce(const fs::path& path, std::string_view text) {
    // A file made or replaced between the look and the open is looked at again, once.
    for (int look = 1;; ++look) {
        const detail::Inspection found = detail::inspectOutput(path, OutputUse::append);
        const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
        detail::UniqueFd file(
            ::open(found.target.c_str(), found.info ? flags : flags | O_CREAT | O_EXCL, 0644));
        struct stat opened {};
        if (file && ::fstat(file.get(), &opened) != 0) {
            fail("open", path, errno);
        }
        const bool same = file && (!found.info || (opened.st_dev == found.info->st_dev &&
                                                   opened.st_ino == found.info->st_ino));
        if (!same) {
            const int error = file ? EAGAIN : errno;
            const bool changed =
                error == EAGAIN || error == EEXIST || error == ENOENT || error == ELOOP;
            if (changed && look == 1) {
                continue;
            }
            fail("open", path, error);
        }
        if (struct rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            static_cast<rlim_t>(opened.st_size) + text.size() > limit.rlim_cur) {
            fail("write", path, EFBIG);
        }
        if (!detail::writeAll(file.get(), text)) {
            fail("write", path, errno);
        }
        return;
    }
}

}  // namespace

void appendToFile(const fs::path& path, std::string_view text) {
    withReserve([&] { appendOnce(path, text); });
}

namespace testing {

void setSaveFault(Fault fault) {
    const std::lock_guard lock(faultMutex());
    saveFault() = std::move(fault);
}

}  // namespace testing

}  // namespace platform
