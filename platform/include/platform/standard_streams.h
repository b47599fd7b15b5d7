// The standard descriptors of a program, made safe before it opens any file.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace platform {

// Opens each of the descriptors 0, 1 and 2 that is closed on a device, so that no file the
// program opens later (a lock, a hive, a results file) takes its number and receives its
// output: 0 on /dev/null (reads the end), 1 and 2 on /dev/full (every write fails with
// "No space left on device" and is told as any output that cannot be written). Every
// program's main calls it first; it runs as the platform library loads too, before the
// initialisers of the libraries above it. Never throws.
void openClosedStandardDescriptors() noexcept;

// The start of every program's main: the standard descriptors filled as above, and the
// signals of an output that fails ignored: a reader that closed its end (SIGPIPE) and a write
// past the file-size limit (SIGXFSZ) fail that write (EPIPE, EFBIG) and are told, instead of
// ending the program without a word and losing what it was saving. Never throws.
void startProgram() noexcept;

// Why a write to the standard descriptor fd failed with error: "it was closed when the program
// started" for one that was (opened on a device then), else the system's words for error.
std::string outputFailure(int fd, int error);

// When startProgram first ran (the real-time clock, finer than any file's time); empty in a
// process whose main did not call it. A file changed later was changed while it ran.
std::optional<timespec> programStarted() noexcept;

}  // namespace platform
