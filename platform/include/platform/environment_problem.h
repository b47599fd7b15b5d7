// What the process's environment refused it: a runtime folder or file it cannot use, open
// files or memory that ran out. Each is noted where it happens and kept for the program to
// tell, since the layers between may pass over it (a library whose calls throw nothing, a
// scan that then finds no detector, a step that goes on): the program would otherwise tell
// only what followed ("no detector answered").
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform {

enum class Refused {
    runtimeFolder,  // the runtime folder or the bus folder: a file in its place, another user's
    runtimeFile,    // a lock, the bus's table or a hive: no regular file of the user's
    openFiles,      // EMFILE, ENFILE
    memory,         // std::bad_alloc, ENOMEM, a thread that could not start
    heldElsewhere,  // another process holds what this one needs (the detectors' lock)
    device,         // a device no program of the user's can reach: another user's, or one
                    // whose program ended without unplugging it
};

// A failure of the platform's for want of memory or open files; noted where it was raised.
class ShortageError : public PlatformError {
  public:
    using PlatformError::PlatformError;
};

struct EnvironmentProblem {
    Refused what;
    std::string text;  // what failed, why, and what to do: "the runtime folder /x is a file ..."
    // On the standard error already (tellEnvironmentProblem): a program counts it among its
    // causes and does not tell it again.
    bool told = false;
};

// Keeps text for the program, once; any thread. Never throws: a text that cannot be kept
// (memory ran out) still counts for shortage() and is told in general words.
void noteEnvironmentProblem(Refused what, const std::string& text) noexcept;

// Notes text as noteEnvironmentProblem does and tells it at once, once a process: "<who>: <text>"
// on the standard error and in the trace. For a library whose program may never ask (a client
// of the detector library's exports that knows nothing of the platform).
void tellEnvironmentProblem(const std::string& who, Refused what, const std::string& text) noexcept;

// Open files or memory (the first noted) when either ran out since the last
// takeEnvironmentProblems(): what the process does next cannot be relied on.
std::optional<Refused> shortage() noexcept;

// The problems noted since the last call, oldest first, each text once.
std::vector<EnvironmentProblem> takeEnvironmentProblems();

// Whether errno value error says that open files or memory ran out.
bool isResourceError(int error) noexcept;

// The words for a resource error, with the limit a person can raise: "too many open files
// (this process may have 10 open at once: ulimit -n raises it)", "out of memory (this process
// may use 64 MiB: ulimit -v raises it)"; a file system without locks (ENOLCK) is named so. For
// other values, the system's text.
std::string resourceErrorText(int error);

// Notes "<what>: <words>" when errno value error says that open files or memory ran out;
// nothing for other errors. For failures told by a result alone (no device, no section).
void noteResourceError(const std::string& what, int error) noexcept;

// Inside a catch block: when the exception being handled says that memory, open files or
// threads ran out (std::bad_alloc; a std::system_error of EMFILE, ENFILE, ENOMEM, or EAGAIN
// from starting a thread), notes "<where>: <words>" (the words alone when where is empty)
// and returns true; true also for a ShortageError, noted already. False for any other
// exception.
bool noteResourceFailure(const std::string& where) noexcept;

// Runs body; a failure for want of memory, open files or threads is noted (where) and
// passed over, and the result is false. Any other exception reaches the caller.
template <typename Body>
bool passOverResourceFailure(const std::string& where, Body&& body) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        if (!noteResourceFailure(where)) {
            throw;
        }
        return false;
    }
}

}  // namespace platform
