#include "platform/file_cause.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/environment_problem.h"
#include "platform/file_kind.h"

namespace platform {

FileCause notAFile(const std::filesystem::path& path, mode_t mode) {
    return {FileFault::refused,
            S_ISDIR(mode) ? EISDIR : EINVAL,
            path,
            std::string("it is ") + fileKind(mode) + ", not a file",
            {}};
}

FileCause openToReadFailure(const std::filesystem::path& path, int error) {
    // A socket cannot be opened, and a device whose driver has nothing there (the terminal of
    // a process without one) refuses the open: what they are says why.
    if (struct stat info{}; (error == ENXIO || error == EOPNOTSUPP) &&
                            ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return notAFile(path, info.st_mode);
    }
    std::error_code ignored;
    const auto folder = path.parent_path();
    // ENOENT means "file not found" only when the folder exists.
    const bool noFolder =
        error == ENOENT && !folder.empty() && !std::filesystem::is_directory(folder, ignored);
    return {noFolder ? FileFault::folder : FileFault::open, error, path, std::strerror(error), {}};
}

// What a failed step means for the file, from its cause: the words of the rule that refused
// it, else what its errno value and the step that failed say.
std::string causeWords(const FileCause& cause) {
    if (cause.kind == FileFault::refused) {
        return cause.reason;
    }
    const bool folderGone = cause.kind == FileFault::folder || cause.kind == FileFault::create;
    std::string words;
    switch (cause.error) {
        case ENOENT:
            words = folderGone ? "its folder does not exist" : "there is no such file";
            break;
        case ENOTDIR:
            words = "its folder does not exist";
            break;
        case EACCES:
            words = "permission denied";
            break;
        case EROFS:
            words = "the disk is read-only";
            break;
        case ENOSPC:
        case EDQUOT:
            words = "the disk is full";
            break;
        case EFBIG:
            words =
                "it would be larger than the process may write (its file-size limit, ulimit -f)";
            break;
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            words = resourceErrorText(cause.error);
            break;
        case EEXIST:
            words = "a file of that name is there already";
            break;
        case ENAMETOOLONG:
            words = "its name is longer than the file system takes";
            break;
        case EISDIR:
            words = "it is a folder, not a file";
            break;
        case ELOOP:
            words = "its links make a loop: each leads on to another, none to a file";
            break;
        case ENXIO:
            words = "nothing answers at its name (a device with nothing behind it)";
            break;
        default: {
            // The step that failed, in the file system's words.
            const std::string why = cause.reason.empty() ? "" : " (" + cause.reason + ")";
            switch (cause.kind) {
                case FileFault::folder:
                    words = "its folder cannot be reached" + why;
                    break;
                case FileFault::open:
                    words = cause.error == EPERM ? "permission denied"
                                                 : "it cannot be opened as a file" + why;
                    break;
                case FileFault::create:
                    words = "the file system does not let it be made there" + why;
                    break;
                case FileFault::place:
                    words = "the file system does not let it be put in place" + why;
                    break;
                default:
                    words = "the disk or device failed" + why;
                    break;
            }
        }
    }
    if (!cause.leftBehind.empty()) {
        words += "; its temporary file " + cause.leftBehind.string() +
                 " could not be removed, as its folder lets nothing be removed";
    }
    return words;
}

UniqueFd openFileToRead(const std::filesystem::path& path, struct stat& info, FileCause& cause) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file) {
        cause = openToReadFailure(path, errno);
    } else if (::fstat(file.get(), &info) != 0) {
        cause = {FileFault::read, errno, path, std::strerror(errno), {}};
        file.reset();
    } else if (!S_ISREG(info.st_mode)) {
        cause = notAFile(path, info.st_mode);
        file.reset();
    }
    return file;
}

}  // namespace platform
