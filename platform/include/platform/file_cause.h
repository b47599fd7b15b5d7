// Why an output or a read of a file failed, as data: the layers above word it from these, and
// never read a cause back from the words of a message.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace platform
