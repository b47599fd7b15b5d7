#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "file_attributes.h"
#include "platform/process_name.h"
#include "platform/standard_streams.h"
#include "platform/trace.h"
#include "posix.h"
#include "writer_rules.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

using detail::fail;

// Marks the writer's temporary names: ".<name>~ovant-save.<pid>.<random part>".
constexpr std::string_view kMarker = "~ovant-save.";
constexpr std::size_t kRandomLength = 8;
constexpr const char* kRandomAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
// The most temporaries of a file a save looks at to clean up (see removeStaleTemporaries).
constexpr std::size_t kMostTemporariesLooked = 256;

fs::path folderOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Whether FAT and exFAT refuse the name: one with " * : < > ? \ | or a control character in it,
// or ending in a dot or a blank.
bool fatRefusesName(std::string_view name) {
    const bool badCharacter = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 ||
               std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos;
    });
    return badCharacter || name.ends_with('.') || name.ends_with(' ');
}

// Fails the step of a save that made a name in its folder: where the file system refused the
// name itself (FUSE's FAT says EPERM, others EINVAL or ENOENT, though the folder is there), the
// words say so rather than that the folder is missing or permission denied.
[[noreturn]] void failNaming(FileFault kind, const std::string& what, const fs::path& target,
                             int error) {
    if (const std::string name = target.filename().string();
        (error == EINVAL || error == ENOENT || error == EPERM) && fatRefusesName(name)) {
        detail::refuse(target, error,
                       "the file system of " + folderOf(target).string() +
                           " does not take the name \"" + name +
                           "\" (FAT and exFAT take no name with \" * : < > ? \\ | in it, nor "
                           "one ending in a dot or a blank)");
    }
    fail(kind, what, target, error);
}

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

}  // namespace

// Descriptors held for the writer: an output that finds the process's open files run out
// gives them back and is tried once more, so that what a long work made (a run's results) is
// not lost for want of one. Taken again after it.
class DescriptorReserve {
  public:
    // The standard descriptors are filled first, whatever order the program's files load in:
    // none of them may be one of the reserve's.
    DescriptorReserve() {
        openClosedStandardDescriptors();
        take();
    }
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
    // A save holds its folder, the temporary, and one more to list or sync the folder.
    std::array<detail::UniqueFd, 6> held_;
};

namespace detail {

DescriptorReserve& descriptorReserve() {
    static DescriptorReserve held;
    return held;
}

}  // namespace detail

namespace {

DescriptorReserve& reserve() {
    return detail::descriptorReserve();
}

// Runs an output; one that failed for want of descriptors runs again with the reserve's.
template <class Output>
auto withReserve(const Output& output) {
    // A standard descriptor the program closed since it started is filled again first: no
    // file of the writer's may take its number and receive the program's output.
    openClosedStandardDescriptors();
    try {
        return output();
    } catch (const FileError& error) {
        if ((error.error() != EMFILE && error.error() != ENFILE) || !reserve().release()) {
            throw;
        }
    }
    const struct Retake {
        ~Retake() { reserve().take(); }
    } retake;
    return output();
}

// When the system started (seconds since the epoch); negative when it cannot be read. Read
// once: it does not change while the system runs.
long long bootTime() {
    static const long long boot = [] {
        std::ifstream system("/proc/stat");
        for (std::string name; system >> name;) {
            if (name == "btime") {
                long long time = -1;
                system >> time;
                return time;
            }
        }
        return -1LL;
    }();
    return boot;
}

// When the process with this id started (seconds since the epoch); empty when none runs.
// A process that runs but whose start cannot be read counts as started at the beginning of
// time, so its files are never taken for stale.
std::optional<double> processStart(long pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        return std::nullopt;
    }
    constexpr double kUnknown = std::numeric_limits<double>::lowest();
    const auto stat = processStat(static_cast<int>(pid));
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!stat || bootTime() < 0 || perSecond <= 0) {
        return kUnknown;
    }
    return static_cast<double>(bootTime()) + static_cast<double>(stat->startTicks) / perSecond;
}

// The process id in a temporary file name of ours for this file: prefix, then the process id
// (1 to 10 digits), a dot and the random part, nothing else.
std::optional<long> temporaryOwner(std::string_view entry, std::string_view prefix) {
    if (!entry.starts_with(prefix)) {
        return std::nullopt;
    }
    const std::string_view rest = entry.substr(prefix.size());
    const auto dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 10 ||
        rest.size() - dot - 1 != kRandomLength) {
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
        if (std::string_view(kRandomAlphabet).find(c) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    return pid > 0 && pid <= INT_MAX ? std::optional<long>(pid) : std::nullopt;
}

// The folder of the file a save writes, opened once: every step of the save is made in it,
// so that a folder swapped on the way (for a link, for another folder) cannot split the save
// between two folders. Opened one name at a time without following any link: the writer's
// rules followed those already, so a link found now was put there meanwhile.
class HeldFolder {
  public:
    // Empty, errno set (ELOOP, ENOTDIR: something else stands on the way now), when it cannot
    // be opened.
    static std::optional<HeldFolder> open(const fs::path& folder) {
        const int base = O_PATH | O_DIRECTORY | O_CLOEXEC;
        detail::UniqueFd at(::open(folder.is_absolute() ? "/" : ".", base));
        for (const fs::path& part : folder.relative_path()) {
            if (!at || part.empty()) {
                break;
            }
            at = detail::UniqueFd(::openat(at.get(), part.c_str(), base | O_NOFOLLOW));
        }
        if (!at) {
            return std::nullopt;
        }
        return HeldFolder(std::move(at));
    }

    int fd() const { return fd_.get(); }
    // Which folder it is; empty when its status cannot be read.
    std::optional<FolderIdentity> identity() const {
        struct stat info {};
        if (::fstat(fd(), &info) != 0) {
            return std::nullopt;
        }
        return FolderIdentity{info.st_dev, info.st_ino, inodeNumbersHold(fd())};
    }
    // What stands at name (never followed); empty when nothing does (errno set).
    std::optional<struct stat> look(const std::string& name) const {
        struct stat info {};
        if (::fstatat(fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        return info;
    }
    bool exchange(const std::string& a, const std::string& b) const {
        return ::renameat2(fd(), a.c_str(), fd(), b.c_str(), RENAME_EXCHANGE) == 0;
    }
    bool moveNew(const std::string& from, const std::string& to) const {
        return ::renameat2(fd(), from.c_str(), fd(), to.c_str(), RENAME_NOREPLACE) == 0;
    }
    // Removes name only while it is the file with the identity given.
    bool removeIfSame(const std::string& name, dev_t device, ino_t inode) const {
        const auto info = look(name);
        return info && info->st_dev == device && info->st_ino == inode &&
               ::unlinkat(fd(), name.c_str(), 0) == 0;
    }
    // The folder opened for reading (listing, syncing); invalid (errno set) when it cannot be.
    detail::UniqueFd reopen() const {
        return detail::UniqueFd(::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

  private:
    explicit HeldFolder(detail::UniqueFd fd) : fd_(std::move(fd)) {}
    detail::UniqueFd fd_;
};

}  // namespace

std::optional<FolderIdentity> detail::heldFolderIdentity(const fs::path& folder) {
    const auto held = HeldFolder::open(folder);
    return held ? held->identity() : std::nullopt;
}

namespace {

// Removes the user's own temporary files of this file (exactly prefix, a process id, the
// random part) whose process has ended, or that are older than the process now bearing their
// process id. A file's change time counts: a file a live save has just moved there is never
// stale. Only names of that form are looked at, each process once, and at most
// kMostTemporariesLooked of them a save: a folder of many costs a save little.
void removeStaleTemporaries(const HeldFolder& folder, const std::string& prefix) {
    detail::UniqueFd listing = folder.reopen();
    DIR* dir = listing ? ::fdopendir(listing.get()) : nullptr;
    if (dir == nullptr) {
        return;
    }
    listing.release();
    const struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    std::map<long, std::optional<double>> starts;
    std::size_t looked = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const auto pid = temporaryOwner(entry->d_name, prefix);
        if (!pid) {
            continue;
        }
        if (++looked > kMostTemporariesLooked) {
            return;
        }
        const auto info = folder.look(entry->d_name);
        if (!info || !S_ISREG(info->st_mode) || info->st_uid != ::geteuid()) {
            continue;
        }
        const auto known = starts.find(*pid);
        const auto started = known != starts.end()
                                 ? known->second
                                 : starts.emplace(*pid, processStart(*pid)).first->second;
        // A second of slack: the start time is coarser than the file's time.
        if (!started || static_cast<double>(info->st_ctime) < *started - 1.0) {
            folder.removeIfSame(entry->d_name, info->st_dev, info->st_ino);
        }
    }
}

// The start of the hidden temporary names of a file: ".<name>" and the writer's marker, the
// name cut so that the process id and the random part fit the folder's names whatever the
// process.
std::string temporaryPrefix(const fs::path& folder, const std::string& name) {
    const std::string tail = std::string(kMarker) + "4294967295." + std::string(kRandomLength, 'x');
    const std::string fitted = fittingName(folder, "." + name, tail);
    return fitted.substr(0, fitted.size() - tail.size()) + std::string(kMarker);
}

std::string randomPart() {
    std::array<unsigned char, kRandomLength> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            break;  // the clock and the process stand in; O_EXCL keeps the name ours anyway
        }
    }
    const auto mix = static_cast<unsigned long long>(::clock()) ^
                     static_cast<unsigned long long>(::time(nullptr)) ^
                     (static_cast<unsigned long long>(::getpid()) << 20);
    const std::string_view alphabet(kRandomAlphabet);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned value = i < got ? bytes[i] : static_cast<unsigned>(mix >> (i * 7));
        text += alphabet[value % alphabet.size()];
    }
    return text;
}

// The temporary file a save writes in the folder it holds, removed unless the save keeps it
// (only while its name still holds this file).
class Temporary {
  public:
    Temporary(const HeldFolder& folder, const std::string& prefix, const fs::path& target,
              mode_t mode)
        : folder_(folder) {
        const std::string start = prefix + std::to_string(::getpid()) + ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = start + randomPart();
            file_ = detail::UniqueFd(
                ::openat(folder.fd(), name_.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
            if (file_ || errno != EEXIST) {
                break;
            }
        }
        if (!file_) {
            failNaming(FileFault::create, "create a file beside", target, errno);
        }
        struct stat info {};
        if (::fstat(file_.get(), &info) != 0) {
            const int error = errno;
            ::unlinkat(folder.fd(), name_.c_str(), 0);
            fail(FileFault::create, "create a file beside", target, error);
        }
        device_ = info.st_dev;
        inode_ = info.st_ino;
    }
    ~Temporary() { discard(); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int fd() const { return file_.get(); }
    const std::string& name() const { return name_; }
    // Whether the status is of this file.
    bool is(const std::optional<struct stat>& info) const {
        return info && info->st_dev == device_ && info->st_ino == inode_;
    }
    // Closes it, written: false (errno set) when the close fails.
    bool close() { return ::close(file_.release()) == 0; }
    // It has its place now (or holds no file of ours any more): it is not removed.
    void keep() { kept_ = true; }
    // Removes it unless it was kept: the errno value when it is still there (its folder lets
    // nothing be removed), else 0.
    int discard() {
        if (kept_) {
            return 0;
        }
        kept_ = true;
        if (!is(folder_.look(name_))) {
            return 0;  // no file of ours at its name any more
        }
        return ::unlinkat(folder_.fd(), name_.c_str(), 0) == 0 ? 0 : errno;
    }

  private:
    const HeldFolder& folder_;
    std::string name_;
    detail::UniqueFd file_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool kept_ = false;
};

// Content past the process's file-size limit fails as a full disk does, before the write that
// would raise SIGXFSZ and end the process; so does a write the tests make fail.
void checkWritable(const fs::path& target, std::size_t size) {
    if (const int injected = injectedError(target, testing::SaveStep::write); injected != 0) {
        fail(FileFault::write, "write", target, injected);
    }
    if (struct rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                               limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
        fail(FileFault::write, "write", target, EFBIG);
    }
}

// Writes content to the temporary, gives it what the file it replaces had (old), and syncs it.
// Returns what of old's could not be kept.
detail::NotKept writeTemporary(Temporary& temporary, const fs::path& target,
                               std::string_view content,
                               const std::optional<detail::FileAttributes>& old) {
    checkWritable(target, content.size());
    if (!detail::writeAll(temporary.fd(), content)) {
        fail(FileFault::write, "write", target, errno);
    }
    detail::NotKept notKept;
    if (old) {
        notKept = detail::giveAttributes(temporary.fd(), target, *old,
                                         injectedError(target, testing::SaveStep::keepAttributes));
    }
    if (::fsync(temporary.fd()) != 0 || !temporary.close()) {
        fail(FileFault::write, "write", target, errno);
    }
    return notKept;
}

// A file system that has no flag of the rename (EINVAL from FUSE, ENOSYS), or no hard links
// (EPERM, as FAT has none).
bool noRenameFlag(int error) {
    return error == EINVAL || error == ENOSYS;
}
bool noHardLinks(int error) {
    return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// Puts the temporary in place as a new file, by the first way the file system has: a rename
// that never replaces, a hard link, else (FAT: neither) a rename just after the name is found
// free in the folder held. No name is taken first by an empty file: a kill or a stick pulled
// out then leaves nothing at the name. false when a file or link holds the name.
bool placeNew(const HeldFolder& folder, Temporary& temporary, const std::string& name,
              const fs::path& target) {
    if (folder.moveNew(temporary.name(), name)) {
        temporary.keep();
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (!noRenameFlag(errno)) {
        failNaming(FileFault::place, "save", target, errno);
    }
    if (::linkat(folder.fd(), temporary.name().c_str(), folder.fd(), name.c_str(), 0) == 0) {
        return true;  // the temporary's name goes with it
    }
    if (errno == EEXIST) {
        return false;
    }
    if (!noHardLinks(errno)) {
        failNaming(FileFault::place, "save", target, errno);
    }
    if (folder.look(name)) {
        return false;
    }
    if (errno != ENOENT) {
        failNaming(FileFault::place, "save", target, errno);
    }
    if (::renameat(folder.fd(), temporary.name().c_str(), folder.fd(), name.c_str()) != 0) {
        failNaming(FileFault::place, "save", target, errno);
    }
    temporary.keep();
    return true;
}

// Writes the content into a file of no name in the folder (O_TMPFILE), then links it at name,
// which fails when the name is taken: a kill or a failure leaves nothing at the name. false
// when a file or link holds the name; empty when the file system makes no file without a
// name (or /proc, through which it is linked, is not there), before anything is written.
std::optional<bool> linkUnnamed(const HeldFolder& folder, const std::string& name,
                                const fs::path& target, std::string_view content,
                                const AtomicSaveOptions& options) {
    const detail::UniqueFd file(
        ::openat(folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, options.newFileMode));
    if (!file) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return std::nullopt;
        }
        fail(FileFault::create, "save", target, errno);
    }
    if (!detail::writeAll(file.get(), content) || ::fsync(file.get()) != 0) {
        fail(FileFault::write, "write", target, errno);
    }
    if (options.beforeRename) {
        options.beforeRename();
    }
    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder.fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        return std::nullopt;
    }
    fail(FileFault::place, "save", target, errno);
}

// An append-only folder (chattr +a) takes new names but no rename: a new file is written with no
// name and linked at its name; where the file system has no such files, made at its name and
// filled there (a kill may then leave it cut short at the name, which the folder lets nobody
// remove). false when a file or link holds the name. A fill that fails removes what it wrote
// where the folder lets it, else names it.
bool fillNew(const HeldFolder& folder, const std::string& name, const fs::path& target,
             std::string_view content, const AtomicSaveOptions& options) {
    checkWritable(target, content.size());
    if (const auto linked = linkUnnamed(folder, name, target, content, options)) {
        return *linked;
    }
    detail::UniqueFd file(::openat(folder.fd(), name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                   options.newFileMode));
    if (!file) {
        if (errno == EEXIST) {
            return false;
        }
        fail(FileFault::create, "save", target, errno);
    }
    struct stat made {};
    if (::fstat(file.get(), &made) == 0 && detail::writeAll(file.get(), content) &&
        ::fsync(file.get()) == 0 && ::close(file.release()) == 0) {
        return true;
    }
    const int error = errno;
    FileCause cause{FileFault::write, error, target, {}, {}};
    if (!folder.removeIfSame(name, made.st_dev, made.st_ino)) {
        cause.leftBehind = target;
    }
    throw FileError("cannot write " + target.string() + ": " + detail::errnoText(error) +
                        (cause.leftBehind.empty()
                             ? std::string()
                             : "; what was written of it stands at its name, cut short, and "
                               "could not be removed"),
                    cause);
}

bool isTheFile(const std::optional<struct stat>& info, const FileIdentity& expected) {
    return info && S_ISREG(info->st_mode) && FileIdentity::of(*info) == expected;
}

// Another file came out of the name in the exchange (another program's, put there meanwhile):
// exchanged back until the temporary's name holds the save's own content again, so every file
// of others stands at a name of theirs. A program exchanging names as fast as the save bounds
// the looks; the file then held is kept and told.
void putBack(const HeldFolder& folder, Temporary& temporary, const std::string& name,
             const fs::path& target) {
    constexpr int kLooks = 4096;
    for (int looks = 0; looks < kLooks; ++looks) {
        // Exchanged back only while the name holds the save's content: one exchanging names as
        // fast moves it on, and an exchange then would only pass another file round.
        if (!temporary.is(folder.look(name))) {
            continue;
        }
        if (!folder.exchange(temporary.name(), name)) {
            const int error = errno;
            temporary.keep();
            detail::refuse(target, error,
                           "it was replaced by another file while it was saved, and that file "
                           "could not be put back: it is kept as " +
                               (folderOf(target) / temporary.name()).string() + " (" +
                               detail::errnoText(error) + ")");
        }
        if (temporary.is(folder.look(temporary.name()))) {
            return;  // the name holds what it held; the temporary holds the content again
        }
    }
    temporary.keep();
    detail::refuse(target, EAGAIN,
                   "another program kept exchanging it with other files while it was saved: "
                   "the file that was last there is kept as " +
                       (folderOf(target) / temporary.name()).string() +
                       ", and the content saved may stand at " + target.string() +
                       " or at a name that program exchanged it with");
}

// Puts the temporary in place of the file expected. The two are exchanged in one step and the
// file taken out compared: another one (a save of another process landed meanwhile) is put
// back, so no file but the one expected is ever removed. false when another file stands there.
bool placeOver(const HeldFolder& folder, Temporary& temporary, const std::string& name,
               const fs::path& target, const FileIdentity& expected) {
    if (folder.exchange(temporary.name(), name)) {
        const auto out = folder.look(temporary.name());
        if (isTheFile(out, expected)) {
            folder.removeIfSame(temporary.name(), out->st_dev, out->st_ino);  // the file replaced
            temporary.keep();
            return true;
        }
        putBack(folder, temporary, name, target);
        return false;
    }
    if (errno == ENOENT) {
        return placeNew(folder, temporary, name, target);  // the file went: nobody's to keep
    }
    if (!noRenameFlag(errno)) {
        fail(FileFault::place, "replace", target, errno);
    }
    // File systems without the exchange: compared just before the rename.
    if (const auto there = folder.look(name); !isTheFile(there, expected)) {
        return !there && errno == ENOENT && placeNew(folder, temporary, name, target);
    }
    if (::renameat(folder.fd(), temporary.name().c_str(), folder.fd(), name.c_str()) != 0) {
        fail(FileFault::place, "replace", target, errno);
    }
    temporary.keep();
    return true;
}

// Syncs the folder after the rename: false (traced) when it cannot, the file being saved.
bool syncFolder(const HeldFolder& folder, const fs::path& target) {
    const detail::UniqueFd dir = folder.reopen();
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
// content goes beside it, as a new file under the first free name the caller gives; never in
// a folder of the system's (devices, processes), where no file is made.
SaveResult saveBeside(const fs::path& path, std::string_view content,
                      const AtomicSaveOptions& options, bool changed,
                      const std::optional<FolderIdentity>& folderHeld, mode_t meantMode) {
    const std::string notThere =
        changed ? "it is not the file that was there when the work began: another program "
                  "changed or replaced it, and it is not replaced"
                : "";
    if (const fs::path folder = outputTarget(folderOf(path));
        options.beside && !detail::systemFolderWords(folder).empty()) {
        detail::refuse(path, EEXIST,
                       (changed ? notThere : std::string("its name is taken")) +
                           "; nothing is saved beside it in " + folder.string() + ", " +
                           detail::systemFolderWords(folder));
    }
    if (!options.beside) {
        if (struct stat there{};
            options.chosenName && ::lstat(path.c_str(), &there) == 0 && S_ISLNK(there.st_mode)) {
            detail::refuse(path, EEXIST,
                           "it is a link, and a name the program chose is never written through "
                           "a link");
        }
        if (changed) {
            detail::refuse(path, EEXIST, notThere);
        }
        detail::refuse(path, EEXIST, "its name is taken by another file");
    }
    AtomicSaveOptions asNew;
    asNew.replace = false;
    // The file it was meant to replace protected its content: the one beside is no wider.
    asNew.newFileMode = options.newFileMode & meantMode;
    asNew.folder =
        folderHeld;  // beside it, in the folder it is in, never through a link swapped in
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

// Writes the content to a temporary file beside the file and puts it in place: over the file
// expected, given what that file had (old), else as a new file. Returns what of old's was not
// kept; empty when another file holds the name. A failure removes the temporary, or names it
// where its folder lets nothing be removed.
std::optional<detail::NotKept> saveThroughTemporary(
    const HeldFolder& folder, const std::string& name, const fs::path& target,
    std::string_view content, const AtomicSaveOptions& options,
    const std::optional<FileIdentity>& expected, const std::optional<detail::FileAttributes>& old) {
    const std::string prefix = temporaryPrefix(folderOf(target), name);
    removeStaleTemporaries(folder, prefix);
    // Private until it is given the mode of the file it replaces.
    Temporary temporary(folder, prefix, target, expected ? 0600 : options.newFileMode);
    try {
        detail::NotKept notKept = writeTemporary(temporary, target, content, old);
        if (options.beforeRename) {
            options.beforeRename();
        }
        const bool placed = expected ? placeOver(folder, temporary, name, target, *expected)
                                     : placeNew(folder, temporary, name, target);
        return placed ? std::optional(std::move(notKept)) : std::nullopt;
    } catch (const FileError& error) {
        const int left = temporary.discard();
        if (left == 0) {
            throw;
        }
        FileCause cause = error.cause();
        cause.leftBehind = folderOf(target) / temporary.name();
        throw FileError(std::string(error.what()) + "; its temporary file " +
                            cause.leftBehind.string() + " could not be removed (" +
                            detail::errnoText(left) + ")",
                        cause);
    }
}

// The words of a file replaced at one of its names: its others keep the old content.
std::string otherNamesWords(nlink_t others) {
    return (others == 1
                ? std::string("it has another name (a hard link), which keeps")
                : "it has " + std::to_string(others) + " other names (hard links), which keep") +
           " the old content: only this name holds what was saved";
}

// The save, once its folder is held: empty when the folder could not be opened as the rules
// saw it (a link or another file stands on its way now: it was swapped meanwhile).
std::optional<SaveResult> saveOnce(const fs::path& path, std::string_view content,
                                   const AtomicSaveOptions& options) {
    // What the save is meant to replace: what the caller saw, else what is there now. A save
    // that saw nothing makes a new file, and so does one that must not replace: it never
    // follows a link at its name (one to nowhere included), which is a name taken.
    const bool replace = options.seen ? options.seen->file.has_value() : options.replace;
    const detail::Inspection found = detail::inspectOutput(
        path, replace ? OutputUse::replace : OutputUse::create, !options.chosenName);
    const fs::path& target = found.target;
    const std::string name = target.filename().string();
    const auto folder = HeldFolder::open(folderOf(target));
    if (!folder) {
        if (errno == ELOOP || errno == ENOTDIR) {
            return std::nullopt;  // a link or a file stands on its way now
        }
        fail(FileFault::folder, "open the folder of", target, errno);
    }
    // The folder the work began with, or none made: a path that leads to another folder now
    // (one swapped in, a link put in its place) must not take the save.
    const auto here = folder->identity();
    if (const auto& mustBe = options.seen ? options.seen->folder : options.folder;
        mustBe && here != mustBe) {
        detail::refuse(path, ESTALE,
                       "its folder " + folderOf(path).string() +
                           " is not the folder that was there when the work began (another "
                           "folder or a link was put in its place): nothing is saved in it");
    }
    // A file saved beside the one meant takes no wider mode than that one had.
    const mode_t meantMode = options.seen && options.seen->file ? options.seen->file->mode & 0777
                             : replace && found.info && S_ISREG(found.info->st_mode)
                                 ? found.info->st_mode & 0777
                                 : 0777;
    std::optional<FileIdentity> expected;
    if (found.info && S_ISLNK(found.info->st_mode)) {
        return saveBeside(path, content, options, false, here, meantMode);
    }
    if (replace && found.info) {
        expected = FileIdentity::of(*found.info, inodeNumbersHold(folder->fd()));
        if (options.seen &&
            (found.target != options.seen->target || expected != options.seen->file)) {
            return saveBeside(path, content, options, true, here, meantMode);
        }
    } else if (found.info) {
        return saveBeside(path, content, options, false, here, meantMode);
    }
    // What stands at the name in the folder held is what the rules passed, or the file is
    // another's now.
    const auto now = folder->look(name);
    if (expected ? !isTheFile(now, *expected) : now.has_value()) {
        return saveBeside(path, content, options, expected.has_value(), here, meantMode);
    }
    if (detail::appendOnlyFolder(folder->reopen().get())) {
        if (expected) {
            detail::refuseAppendOnly(path, folderOf(target));
        }
        if (!fillNew(*folder, name, target, content, options)) {
            return saveBeside(path, content, options, false, here, meantMode);
        }
        return SaveResult{path, syncFolder(*folder, target), {}};
    }
    // In place of a file: given what that file had.
    const auto old =
        expected ? std::optional(detail::readAttributes(folder->fd(), name, *now)) : std::nullopt;
    auto notKept = saveThroughTemporary(*folder, name, target, content, options, expected, old);
    if (!notKept) {
        return saveBeside(path, content, options, expected.has_value(), here, meantMode);
    }
    if (const nlink_t others = old ? old->status.st_nlink - 1 : 0; others > 0) {
        notKept->push_back(otherNamesWords(others));
    }
    return SaveResult{path, syncFolder(*folder, target), std::move(*notKept)};
}

}  // namespace

SaveResult saveFile(const fs::path& path, std::string_view content,
                    const AtomicSaveOptions& options) {
    return withReserve([&] {
        // A folder swapped on the way between the rules' look and the save is looked at once
        // more, from the name.
        for (int look = 1;; ++look) {
            if (auto saved = saveOnce(path, content, options)) {
                return *saved;
            }
            if (look == 2) {
                detail::refuse(path, EAGAIN,
                               "its folder " + folderOf(outputTarget(path)).string() +
                                   " was replaced (by a link or another file) while it was "
                                   "saved, twice: nothing was written");
            }
        }
    });
}

bool saveFileAtomically(const fs::path& path, std::string_view content,
                        const AtomicSaveOptions& options) {
    return saveFile(path, content, options).synced;
}

namespace {

// Opens the file an append writes, in its folder held; invalid when what stands there now is
// not what the rules passed (made, replaced or swapped on the way meanwhile).
detail::UniqueFd openToAppend(const fs::path& path, const detail::Inspection& found,
                              struct stat& opened) {
    const auto folder = HeldFolder::open(folderOf(found.target));
    if (!folder) {
        if (errno == ELOOP || errno == ENOTDIR) {
            return {};  // a link or a file stands on its way now
        }
        fail(FileFault::folder, "open", path, errno);
    }
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    detail::UniqueFd file(::openat(folder->fd(), found.target.filename().c_str(),
                                   found.info ? flags : flags | O_CREAT | O_EXCL, 0666));
    if (!file) {
        const int error = errno;
        if (error == EEXIST || error == ENOENT || error == ELOOP || error == ENXIO) {
            return {};
        }
        fail(FileFault::open, "open", path, error);
    }
    if (::fstat(file.get(), &opened) != 0) {
        fail(FileFault::open, "open", path, errno);
    }
    const bool same =
        !found.info || (opened.st_dev == found.info->st_dev && opened.st_ino == found.info->st_ino);
    return same ? std::move(file) : detail::UniqueFd();
}

void appendOnce(const fs::path& path, std::string_view text) {
    // A file made or replaced between the look and the open is looked at again, once.
    for (int look = 1;; ++look) {
        const detail::Inspection found = detail::inspectOutput(path, OutputUse::append);
        struct stat opened {};
        const detail::UniqueFd file = openToAppend(path, found, opened);
        if (!file) {
            if (look == 1) {
                continue;
            }
            detail::refuse(path, EAGAIN,
                           "it (or its folder) was replaced by another file or a link while it "
                           "was opened, twice: nothing was written");
        }
        if (struct rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            static_cast<rlim_t>(opened.st_size) + text.size() > limit.rlim_cur) {
            fail(FileFault::write, "write", path, EFBIG);
        }
        if (!detail::writeAll(file.get(), text)) {
            fail(FileFault::write, "write", path, errno);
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
