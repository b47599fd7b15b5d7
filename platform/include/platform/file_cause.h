// Why an output or a read of a file failed, as data: the layers above word it from these, and
// never read a cause back from the words of a message.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

// What failed.
enum class FileFault {
    refused,  // a rule refused the file: reason holds its words ("it is a named pipe, not a file")
    folder,   // its folder, or a link on its way, could not be reached or read
    open,     // what stands at its name could not be opened or looked at
    create,   // the file, or the temporary file beside it, could not be made
    write,    // its content could not be written, synced or given its mode
    place,    // the content written could not be put in place (renamed or linked to its name)
    read,     // its content could not be read
};

struct FileCause {
    FileFault kind = FileFault::open;
    int error = 0;  // the errno value
    std::filesystem::path path;
    std::string reason;  // a rule's words (starting "it" or "its"), else the system's text of error
    // A file the failure left that could not be removed (a temporary file in a folder that lets
    // nothing be removed); empty when it left none.
    std::filesystem::path leftBehind;
};

// The cause of a file to read that is no regular file (fstat's mode): refused, "it is a
// socket, not a file" (a folder with EISDIR, anything else EINVAL).
FileCause notAFile(const std::filesystem::path& path, mode_t mode);

// Why a file could not be opened to read it, open's errno value error given: what stands at
// its name when that is what the open failed on (a socket; a device with nothing behind it,
// such as /dev/tty in a process without a terminal), refused as notAFile; its folder missing
// (kind folder); else the open's own failure.
FileCause openToReadFailure(const std::filesystem::path& path, int error);

// Opens a file to read it, without blocking (a named pipe with no writer cannot hold the
// reader) and only when it is a regular file (a device such as /dev/zero never ends), its kind
// checked before a byte is read; info is its status. Invalid, with cause set (the reason in
// words), when it cannot be read so: openToReadFailure, a status that cannot be read
// (FileFault::read), or notAFile.
UniqueFd openFileToRead(const std::filesystem::path& path, struct stat& info, FileCause& cause);

}  // namespace platform
