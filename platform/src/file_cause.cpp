#include "platform/file_cause.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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
