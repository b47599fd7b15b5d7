#include "host/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <automation/error.h>
#include <platform/atomic_file.h>
#include <platform/file_cause.h>

namespace host {

namespace {

namespace err = automation::err;

// The run-time's file error of a cause: its number from what failed and the errno value, its
// description "<the number's words>: <file> (<why>)" for the error log, and the cause itself
// for the layers above to word.
[[noreturn]] void raiseFileError(platform::FileCause cause) {
    std::int32_t number = err::kDeviceIoError;
    switch (cause.error) {
        case ENOENT:
            // Its folder, not the file, is missing.
            number = cause.kind == platform::FileFault::folder ||
                             cause.kind == platform::FileFault::create
                         ? err::kPathNotFound
                         : err::kFileNotFound;
            break;
        case ENOTDIR:
            number = err::kPathNotFound;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            number = err::kPermissionDenied;
            break;
        case ENOSPC:
        case EDQUOT:
            number = err::kDiskFull;
            break;
        case EISDIR:
        case EINVAL:  // not a regular file
        case ELOOP:
            number = err::kPathFileAccessError;
            break;
        case EEXIST:
            number = err::kFileAlreadyExists;
            break;
        case ENAMETOOLONG:
            number = err::kBadFileName;
            break;
        default:
            break;
    }
    if (cause.reason.empty()) {
        cause.reason = std::strerror(cause.error);
    }
    std::string description = automation::errorDescription(number) + ": " + cause.path.string() +
                              " (" + cause.reason + ")";
    throw automation::Error(number, {}, std::move(description), std::move(cause));
}

[[noreturn]] void raiseFileError(platform::FileFault kind, int error,
                                 const std::filesystem::path& path) {
    raiseFileError({kind, error, path, {}, {}});
}

}  // namespace

std::string readWholeFile(const std::filesystem::path& path,
                          const std::function<void(std::string_view read, bool whole)>& look) {
    struct stat info {};
    platform::FileCause cause;
    const platform::UniqueFd file = platform::openFileToRead(path, info, cause);
    if (!file) {
        raiseFileError(std::move(cause));
    }
    // Room for the whole file and a byte more is reserved (not written), so that the parts
    // fill it without moving it and the read after the last tells the end; a file that grows
    // meanwhile is still read to its end.
    // A part is at most 4 MiB and no larger than the file: a small file costs no 4 MiB buffer.
    constexpr std::size_t kPart = std::size_t{4} << 20;
    const std::size_t size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    std::string content;
    content.reserve(size + 1);
    std::string part(std::clamp(size + 1, std::size_t{4096}, kPart), '\0');
    for (;;) {
        const ssize_t n = ::read(file.get(), part.data(), part.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            raiseFileError(platform::FileFault::read, errno, path);
        }
        if (n == 0) {
            break;
        }
        content.append(part, 0, static_cast<std::size_t>(n));
        if (look) {
            look(content, false);
        }
    }
    if (look) {
        look(content, true);
    }
    return content;
}

platform::SaveResult writeFile(const std::filesystem::path& path, std::string_view content,
                               const platform::AtomicSaveOptions& options) {
    try {
        return platform::saveFile(path, content, options);
    } catch (const platform::FileError& error) {
        raiseFileError(error.cause());
    }
}

}  // namespace host
