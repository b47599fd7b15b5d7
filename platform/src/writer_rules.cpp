#include "writer_rules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/file_kind.h"
#include "platform/own_folder.h"
#include "platform/runtime_folder.h"
#include "posix.h"

namespace platform {

namespace fs = std::filesystem;

FileError::FileError(const std::string& what, FileCause cause)
    : PlatformError(what), cause_(std::move(cause)) {
    if (cause_.reason.empty()) {
        cause_.reason = detail::errnoText(cause_.error);
    }
}

FileIdentity FileIdentity::of(const struct stat& info, bool numbersHold) {
    return {info.st_dev,  info.st_ino,  info.st_size, info.st_mtim,
            info.st_mode, info.st_ctim, numbersHold};
}

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    const bool sameNumbers =
        (a.device == b.device && a.inode == b.inode) || !a.numbersHold || !b.numbersHold;
    return sameNumbers && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

bool operator==(const FolderIdentity& a, const FolderIdentity& b) {
    return a.device == b.device && (a.inode == b.inode || !a.numbersHold || !b.numbersHold);
}

bool inodeNumbersHold(int fd) {
    struct statfs kind {};
    if (::fstatfs(fd, &kind) != 0) {
        return true;
    }
    const auto type = static_cast<unsigned long>(kind.f_type);
    return type != FUSE_SUPER_MAGIC && type != OVERLAYFS_SUPER_MAGIC;
}

namespace detail {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows

std::string uidText(uid_t uid) {
    return "uid " + std::to_string(uid);
}

// The folder a name stands in, for the calls that need one.
fs::path folderOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// A sticky folder that others (shared: or its group) may write: only owners rename or
// remove its files, and the kernel's protections for such folders apply.
bool sharedSticky(const struct stat& folder, bool groupToo) {
    const mode_t writable = groupToo ? (S_IWOTH | S_IWGRP) : S_IWOTH;
    return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISVTX) != 0 &&
           (folder.st_mode & writable) != 0;
}

// The protected-link rule: a link in a sticky folder others may write is followed only by
// its owner, or when the folder's owner made it.
void checkLinkMayBeFollowed(const fs::path& named, const fs::path& link, const struct stat& info,
                            bool isTheName) {
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0 || !sharedSticky(folder, false) ||
        info.st_uid == folder.st_uid || info.st_uid == ::geteuid()) {
        return;
    }
    const std::string what = "a link of another user (" + uidText(info.st_uid) +
                             ") in the shared folder " + folderOf(link).string() +
                             ", which is not followed";
    refuse(named, EACCES,
           isTheName ? "it is " + what : "its path passes through " + link.string() + ", " + what);
}

// The path with every link on the way followed under the protected-link rule; a link at the
// last name is followed only when followLast. lastWasLink: the name (at its last hop) was a
// link.
struct Followed {
    fs::path target;
    bool lastWasLink = false;
};

Followed followLinks(const fs::path& named, bool followLast) {
    std::vector<fs::path> rest;  // the names still to walk, the next one last
    const auto pushAll = [&rest](const fs::path& path) {
        const fs::path relative = path.relative_path();
        std::vector<fs::path> parts(relative.begin(), relative.end());
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    };
    fs::path done = named.is_absolute() ? fs::path("/") : fs::path();
    pushAll(named);
    Followed followed;
    int hops = 0;
    while (!rest.empty()) {
        const fs::path part = rest.back();
        rest.pop_back();
        if ((part.empty() || part == ".") && !rest.empty()) {
            continue;
        }
        if (part.empty() || part == ".") {
            done /= ".";  // a name that ends "/." or "/" names a folder
            continue;
        }
        const fs::path next = done.empty() ? part : done / part;
        const bool last = rest.empty();
        struct stat info {};
        // done holds no link, so its parent ("..") is the folder it names.
        if (part == ".." || ::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) ||
            (last && !followLast)) {
            done = next;
            continue;
        }
        if (++hops > kMaxLinks) {
            refuse(named, ELOOP,
                   "its path holds more than " + std::to_string(kMaxLinks) +
                       " links on the way, or links that kept changing while they were followed");
        }
        checkLinkMayBeFollowed(named, next, info, hops == 1 && last);
        std::string text(PATH_MAX, '\0');
        const ssize_t n = ::readlink(next.c_str(), text.data(), text.size());
        if (n < 0 && (errno == EINVAL || errno == ENOENT)) {
            rest.push_back(part);  // no link there any more (swapped meanwhile): looked at again
            continue;
        }
        if (n < 0) {
            fail(FileFault::folder, "read the link", named, errno);
        }
        text.resize(static_cast<std::size_t>(n));
        const fs::path link(text);
        if (link.empty()) {
            fail(FileFault::folder, "follow the link", named, ENOENT);
        }
        if (link.is_absolute()) {
            done = "/";
        }
        followed.lastWasLink = last;
        pushAll(link);
    }
    followed.target = done.empty() ? fs::path(".") : done;
    return followed;
}

// A name the file system cannot take: refused before anything is done.
void checkName(const fs::path& path) {
    const std::string& text = path.native();
    if (text.size() >= PATH_MAX) {
        refuse(path, ENAMETOOLONG,
               "its path is " + std::to_string(text.size()) +
                   " bytes long, more than the file system takes (" + std::to_string(PATH_MAX - 1) +
                   ")");
    }
    fs::path folder = path.is_absolute() ? fs::path("/") : fs::path(".");
    const fs::path relative = path.relative_path();
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        const std::size_t length = part->native().size();
        if (const std::size_t most = nameMax(folder); length > most) {
            const bool last = std::next(part) == relative.end();
            refuse(path, ENAMETOOLONG,
                   std::string(last ? "its name is " : "its path holds a folder's name ") +
                       std::to_string(length) + " bytes long, more than the " +
                       std::to_string(most) + " the file system takes there");
        }
        folder /= *part;
    }
}

// No file is made in a folder of the installation, at any depth below it, as none of its files
// is written.
void checkNotInstallation(const fs::path& path, const fs::path& target) {
    const fs::path folder = folderOf(target);
    if (const std::string installed = installationFolderWords(folder); !installed.empty()) {
        refuse(path, EPERM,
               "its folder " + folder.string() + " is " + installed + ", where no file is made");
    }
}

// Whether the file or folder is marked so (a STATX_ATTR_ value: chattr +i, +a); false where the
// file system keeps no such marks.
bool marked(const fs::path& path, std::uint64_t attribute) {
    struct statx info {};
    return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &info) == 0 &&
           (info.stx_attributes_mask & attribute) != 0 && (info.stx_attributes & attribute) != 0;
}

// The folder of a save must be there and take new files: the content goes beside the file.
void checkFolder(const fs::path& path, const fs::path& target) {
    const fs::path folder = folderOf(target);
    const auto failed = [&](int error, std::string words) {
        throw FileError("cannot save " + path.string() + ": " + errnoText(error),
                        {FileFault::folder, error, path, std::move(words), {}});
    };
    // First: a folder of the installation that is not there is never to be made either.
    checkNotInstallation(path, target);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        const int error = errno;
        failed(error, unreachableFolder(folder, error));
    }
    if (!S_ISDIR(info.st_mode)) {
        failed(ENOTDIR, notAFolder(folder, info));
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        const int error = errno;
        failed(error, "the folder " + folder.string() +
                          (error == EROFS ? " is on a read-only file system"
                           : marked(folder, STATX_ATTR_IMMUTABLE)
                               ? " is marked unchangeable (chattr +i): nothing is made or "
                                 "replaced in it until root lifts the mark (chattr -i " +
                                     folder.string() + ")"
                           : error == EACCES || error == EPERM
                               ? " does not take new files (no write permission)"
                               : " cannot be written: " + errnoText(error)));
    }
    if (const std::string system = systemFolderWords(folder); !system.empty()) {
        refuse(path, EACCES,
               "its folder " + folder.string() + " is " + system + ", where no file is made");
    }
}

// A file in an append-only folder (chattr +a) can be neither renamed over nor removed: it is
// refused before any work, as a file that cannot be written.
void checkReplaceable(const fs::path& path, const fs::path& target) {
    if (appendOnlyFolder(folderOf(target))) {
        refuseAppendOnly(path, folderOf(target));
    }
}

// A file marked unchangeable (chattr +i) is neither written nor replaced, nor one marked
// append-only (chattr +a) replaced: refused before any work, with the mark named and how it is
// lifted (the kernel's EPERM at the end would read as a lack of permission).
void checkMarks(const fs::path& path, const fs::path& target, OutputUse use) {
    if (marked(target, STATX_ATTR_IMMUTABLE)) {
        refuse(path, EPERM,
               "it is marked unchangeable (chattr +i): it is neither written nor replaced until "
               "root lifts the mark (chattr -i " +
                   target.string() + ")");
    }
    if (use != OutputUse::append && marked(target, STATX_ATTR_APPEND)) {
        refuse(path, EPERM,
               "it is marked append-only (chattr +a): it may only grow, and is not replaced "
               "until root lifts the mark (chattr -a " +
                   target.string() + ")");
    }
}

// Whether a file with no write permission stands there: root is held to the mode bits, a
// file with no write bit being the user's protection.
bool readOnly(const struct stat& info, const fs::path& target) {
    if (::geteuid() == 0) {
        return (info.st_mode & 0222) == 0;
    }
    return ::access(target.c_str(), W_OK) != 0 && errno != EROFS;
}

// The rules of an existing regular file the output would write.
void checkExistingFile(const fs::path& path, const fs::path& target, const struct stat& info,
                       OutputUse use) {
    if (const std::string system = systemFileWords(info); !system.empty()) {
        refuse(path, EPERM, "it is " + system + ": writing it would break the system");
    }
    struct stat folder {};
    if (::stat(folderOf(target).c_str(), &folder) == 0 && sharedSticky(folder, true) &&
        info.st_uid != ::geteuid() && info.st_uid != folder.st_uid) {
        refuse(path, EACCES,
               "it is a file of another user (" + uidText(info.st_uid) + ") in the shared folder " +
                   folderOf(target).string() + ": it is that user's, and is not " +
                   (use == OutputUse::append ? "written" : "replaced"));
    }
    checkMarks(path, target, use);
    if (readOnly(info, target)) {
        refuse(path, EACCES,
               (info.st_mode & 0222) == 0
                   ? "it is read-only (it has no write permission)"
                   : "its owner (" + uidText(info.st_uid) + ") and mode (" + octal(info.st_mode) +
                         ") give you no write permission to it");
    }
    if (use == OutputUse::append && info.st_nlink > 1) {
        refuse(path, EMLINK,
               "it has another name too (a hard link), and that file would grow as well");
    }
}

// The system's own files: its program, what it has mapped, its installation.
struct SystemFile {
    dev_t device;
    ino_t inode;
    std::string words;  // "/usr/lib/libhost.so, a library the program has loaded"
};

constexpr const char* kProgram = ", the program itself";
constexpr const char* kLoaded = ", a library the program has loaded";
constexpr const char* kInstalled = ", a file of the system's installation";

// The program and every file the process has mapped, each known both by the device and inode
// the mapping names and by its path's now.
std::vector<SystemFile> runningFiles() {
    std::vector<SystemFile> files;
    const auto add = [&files](const std::string& path, const std::string& words) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            files.push_back({info.st_dev, info.st_ino, words});
        }
    };
    std::error_code error;
    add("/proc/self/exe", programFile(error).string() + kProgram);
    std::ifstream maps("/proc/self/maps");
    if (!maps && (errno == EMFILE || errno == ENFILE)) {
        fail(FileFault::open, "read the files mapped by", "/proc/self/maps", errno);  // not passed
    }
    for (std::string line; std::getline(maps, line);) {
        // address perms offset major:minor inode path
        std::istringstream fields(line);
        std::string address, perms, offset, device;
        unsigned long long inode = 0;
        if (!(fields >> address >> perms >> offset >> device >> inode) || inode == 0) {
            continue;
        }
        std::string path;
        std::getline(fields >> std::ws, path);
        const auto colon = device.find(':');
        if (path.empty() || path.front() != '/' || colon == std::string::npos) {
            continue;  // no file: the heap, the stack, an anonymous mapping
        }
        const auto major = std::strtoul(device.substr(0, colon).c_str(), nullptr, 16);
        const auto minor = std::strtoul(device.substr(colon + 1).c_str(), nullptr, 16);
        const std::string words = path + kLoaded;
        files.push_back({makedev(major, minor), static_cast<ino_t>(inode), words});
        add(path, words);
    }
    return files;
}

// The folders of the installation: those of the program and of the system's own libraries
// (this one's), and the bin/ and lib/ beside each; found from the running files, never from
// the command line.
std::vector<fs::path> installationFolders() {
    std::set<fs::path> folders;
    const auto add = [&folders](const fs::path& file) {
        if (file.empty()) {
            return;
        }
        const fs::path folder = file.parent_path();
        folders.insert(folder);
        folders.insert(folder.parent_path() / "bin");
        folders.insert(folder.parent_path() / "lib");
    };
    std::error_code error;
    add(programFile(error));
    Dl_info self{};
    if (::dladdr(reinterpret_cast<const void*>(&installationFolders), &self) != 0 &&
        self.dli_fname != nullptr) {
        add(fs::weakly_canonical(self.dli_fname, error));
    }
    return {folders.begin(), folders.end()};
}

// The regular files of a folder and of its subfolders at any depth, each folder listed again
// only when it changed (its modification time tells a name added, removed or renamed).
class FolderIndex {
  public:
    // The file of the folder (or a folder below it) with the status' device and inode, whatever
    // it holds; empty when none.
    std::string find(const fs::path& folder, const struct stat& info) {
        const std::lock_guard lock(mutex_);
        std::set<std::pair<dev_t, ino_t>> seen;
        return find(folder, info, seen);
    }

  private:
    struct Listed {
        dev_t device;
        ino_t inode;
        fs::path path;
    };
    struct Listing {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        std::vector<Listed> files;
        std::vector<Listed> folders;
    };

    // seen: the folders looked into already, so that a folder mounted below itself is looked
    // into once.
    std::string find(const fs::path& folder, const struct stat& info,
                     std::set<std::pair<dev_t, ino_t>>& seen) {
        const Listing& listing = list(folder);
        if (!seen.emplace(listing.device, listing.inode).second) {
            return {};
        }
        for (const Listed& file : listing.files) {
            if (file.device == info.st_dev && file.inode == info.st_ino) {
                return file.path.string() + kInstalled;
            }
        }
        for (const Listed& sub : listing.folders) {
            if (std::string found = find(sub.path, info, seen); !found.empty()) {
                return found;
            }
        }
        return {};
    }

    const Listing& list(const fs::path& folder) {
        Listing& listing = listings_[folder];
        struct stat now {};
        if (::stat(folder.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) {
            listing = {};
            return listing;
        }
        if (listing.device == now.st_dev && listing.inode == now.st_ino &&
            listing.modified.tv_sec == now.st_mtim.tv_sec &&
            listing.modified.tv_nsec == now.st_mtim.tv_nsec) {
            return listing;
        }
        listing = {now.st_dev, now.st_ino, now.st_mtim, {}, {}};
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            const int error = errno;
            listing = {};  // listed again at the next look
            if (error == EMFILE || error == ENFILE) {
                fail(FileFault::folder, "look into the installation's folder", folder,
                     error);  // not passed
            }
            return listing;
        }
        const struct Closer {
            DIR* dir;
            ~Closer() { ::closedir(dir); }
        } closer{dir};
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat info {};
            if (name == "." || name == ".." ||
                ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (S_ISREG(info.st_mode)) {
                listing.files.push_back({info.st_dev, info.st_ino, folder / name});
            } else if (S_ISDIR(info.st_mode)) {
                listing.folders.push_back({info.st_dev, info.st_ino, folder / name});
            }
        }
        return listing;
    }

    std::mutex mutex_;
    std::map<fs::path, Listing> listings_;
};

FolderIndex& installationIndex() {
    static FolderIndex index;
    return index;
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The files the system keeps in its runtime folder: its locks ("lock.NAME",
// single_instance.cpp) and the message bus's folder (message_bus.cpp).
std::string runtimeFileWords(const fs::path& target) {
    const fs::path folder = folderOf(target);
    // Named, not made: a save must not fail for a runtime folder that cannot be used.
    const fs::path runtime = runtimeFolderName();
    if (target.filename().string().starts_with("lock.") && sameFolder(folder, runtime)) {
        return target.string() + ", a lock the system keeps in its runtime folder";
    }
    const std::string bus = envOr("OVANT_BUS_DIR");
    if (sameFolder(folder, bus.empty() ? runtime / "bus" : fs::path(bus))) {
        return target.string() + ", a file of the message bus";
    }
    return {};
}

}  // namespace

void refuse(const fs::path& path, int error, const std::string& reason) {
    throw FileError("cannot write " + path.string() + ": " + reason,
                    {FileFault::refused, error, path, reason, {}});
}

void refuseAppendOnly(const fs::path& path, const fs::path& folder) {
    refuse(path, EPERM,
           "its folder " + folder.string() +
               " is append-only (chattr +a): no file in it is replaced or removed, so it cannot "
               "be saved over");
}

void fail(FileFault kind, const std::string& what, const fs::path& path, int error) {
    throw FileError("cannot " + what + " " + path.string() + ": " + errnoText(error),
                    {kind, error, path, {}, {}});
}

std::size_t nameMax(const fs::path& folder) {
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (const long most = ::pathconf(at.c_str(), _PC_NAME_MAX); most > 0) {
            return static_cast<std::size_t>(most);
        }
        if (at == at.parent_path()) {
            break;
        }
    }
    return NAME_MAX;
}

std::string cutToFit(std::string_view stem, std::string_view tail, std::size_t most) {
    std::size_t keep = stem.size();
    if (stem.size() + tail.size() > most) {
        keep = most > tail.size() ? most - tail.size() : 0;
        // Not inside a character: UTF-8 continuation bytes are 10xxxxxx.
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    return std::string(stem.substr(0, keep)) + std::string(tail);
}

std::string systemFolderWords(const fs::path& folder) {
    struct statfs kind {};
    if (::statfs(folder.c_str(), &kind) == 0) {
        switch (static_cast<unsigned long>(kind.f_type)) {
            case PROC_SUPER_MAGIC:
                return "the system's folder of processes";
            case SYSFS_MAGIC:
                return "the system's folder of the kernel's objects";
            case DEVPTS_SUPER_MAGIC:
                return "the system's folder of terminals";
            default:
                break;
        }
    }
    // /dev is a file system of memory like any other: known by its place. Its folders of
    // shared memory and message queues hold files.
    std::error_code error;
    const fs::path real = fs::weakly_canonical(fs::absolute(folder, error), error);
    const auto under = [&real](const char* top) {
        const std::string text = real.string();
        return text == top || text.starts_with(std::string(top) + "/");
    };
    if (under("/dev") && !under("/dev/shm") && !under("/dev/mqueue")) {
        return "the system's folder of devices";
    }
    if (under("/proc") || under("/sys")) {
        return "a folder of the system's";
    }
    return {};
}

std::string systemFileWords(const struct stat& info) {
    for (const SystemFile& file : runningFiles()) {
        if (file.device == info.st_dev && file.inode == info.st_ino) {
            return file.words;
        }
    }
    for (const fs::path& folder : installationFolders()) {
        if (std::string words = installationIndex().find(folder, info); !words.empty()) {
            return words;
        }
    }
    return {};
}

std::string installationFolderWords(const fs::path& place) {
    // The place, or the nearest folder above it that is there, as a real path: each folder on
    // the way up is compared with the installation's by device and inode.
    std::error_code error;
    fs::path at = fs::absolute(place, error);
    bool there = true;  // the place itself, not a folder above it
    struct stat info {};
    while (!error && ::stat(at.c_str(), &info) != 0) {
        if (errno == EMFILE || errno == ENFILE) {
            fail(FileFault::folder, "look at", place, errno);  // not passed unchecked
        }
        if (at == at.parent_path()) {
            return {};
        }
        at = at.parent_path();
        there = false;
    }
    const fs::path real = fs::canonical(at, error);
    if (error) {
        return {};
    }
    std::vector<std::pair<fs::path, struct stat>> installed;
    for (const fs::path& folder : installationFolders()) {
        // The root holds everything: a program there makes no folder the installation's.
        if (struct stat folderInfo{};
            folder != folder.root_path() && ::stat(folder.c_str(), &folderInfo) == 0) {
            installed.emplace_back(folder, folderInfo);
        }
    }
    for (fs::path up = real;; up = up.parent_path()) {
        if (::stat(up.c_str(), &info) != 0) {
            return {};
        }
        for (const auto& [folder, folderInfo] : installed) {
            if (folderInfo.st_dev == info.st_dev && folderInfo.st_ino == info.st_ino) {
                return up == real && there
                           ? "a folder of the system's installation"
                           : "a folder of the system's installation (in " + up.string() + ")";
            }
        }
        if (up == up.parent_path()) {
            return {};
        }
    }
}

bool appendOnlyFolder(const fs::path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    return fd && appendOnlyFolder(fd.get());
}

bool appendOnlyFolder(int folder) {
    int flags = 0;
    return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

Inspection inspectOutput(const fs::path& path, OutputUse use, bool followName) {
    if (path.empty()) {
        refuse(path, ENOENT, "its name is empty");
    }
    checkName(path);
    const Followed followed = followLinks(path, use != OutputUse::create && followName);
    const fs::path& target = followed.target;
    // Whether made yet or not: a lock is made by whoever takes it first.
    if (const std::string kept = runtimeFileWords(target); !kept.empty()) {
        refuse(path, EPERM, "it is " + kept + ": writing it would break the system");
    }
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOTDIR) {
            checkFolder(path, target);  // what stands where its folder should is told
        }
        if (error != ENOENT) {
            fail(FileFault::open, "open", path, error);
        }
        if (followed.lastWasLink) {
            refuse(path, ENOENT,
                   "it is a link to " + target.string() +
                       ", which does not exist; a new file is not made through a link");
        }
        if (use == OutputUse::append) {
            checkNotInstallation(path, target);
        } else {
            checkFolder(path, target);
        }
        return {target, std::nullopt};
    }
    if (use == OutputUse::create || S_ISLNK(info.st_mode)) {
        checkFolder(path, target);  // the name is taken: the content goes beside it
        return {target, info};
    }
    if (S_ISDIR(info.st_mode)) {
        refuse(path, EISDIR, "it is a folder, not a file");
    }
    if (!S_ISREG(info.st_mode)) {
        refuse(path, EINVAL, std::string("it is ") + fileKind(info.st_mode) + ", not a file");
    }
    checkExistingFile(path, target, info, use);
    if (use == OutputUse::replace) {
        checkFolder(path, target);
        checkReplaceable(path, target);
    }
    return {target, info};
}

}  // namespace detail

OutputCheck checkOutput(const fs::path& path, OutputUse use) {
    const detail::Inspection found = detail::inspectOutput(path, use);
    const auto folder = detail::heldFolderIdentity(
        found.target.parent_path().empty() ? fs::path(".") : found.target.parent_path());
    OutputCheck check{found.target, std::nullopt, folder};
    if (found.info && use != OutputUse::create) {
        check.file = FileIdentity::of(*found.info, !folder || folder->numbersHold);
    }
    return check;
}

fs::path outputTarget(const fs::path& path) {
    try {
        return detail::followLinks(path, true).target;
    } catch (const FileError&) {
        return path;
    }
}

std::string fittingName(const fs::path& folder, std::string_view stem, std::string_view tail) {
    return detail::cutToFit(stem, tail, detail::nameMax(folder));
}

}  // namespace platform
