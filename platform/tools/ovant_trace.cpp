// ovant-trace [SOCKET]: listens on the trace socket (default: $OVANT_TRACE) and prints every
// line it receives to standard output.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/bound_socket.h"
#include "platform/standard_streams.h"
#include "platform/trace.h"
#include "platform/utf8.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

constexpr const char* kUsage = "usage: ovant-trace [SOCKET]\n";

constexpr const char* kHelp =
    "Listens on the trace socket and prints each trace line it receives on the\n"
    "standard output, until SIGINT (Ctrl+C), SIGTERM or SIGHUP ends it.\n"
    "\n"
    "usage: ovant-trace [SOCKET]\n"
    "\n"
    "  SOCKET        the socket's path; default: $OVANT_TRACE, the variable by which\n"
    "                the traced programs find it\n"
    "  -h, --help    describes ovant-trace\n"
    "\n"
    "Example: OVANT_TRACE=$XDG_RUNTIME_DIR/ovant-trace.sock ovant-trace &\n"
    "\n"
    "Exit codes:\n"
    "  0  ended by a signal\n"
    "  1  the socket cannot be listened on, or the standard output cannot be\n"
    "     written (the reason on the standard error)\n"
    "  2  a command line that does not read\n";

int usageError(const std::string& what) {
    std::fprintf(stderr, "ovant-trace: %s\n%s\"ovant-trace --help\" describes it.\n",
                 platform::printable(what).c_str(), kUsage);
    return 2;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "ovant-trace: %s\n", platform::printable(what).c_str());
    return 1;
}

// Whether everything printed so far reached the standard output; when not, says so.
bool outputWritten() {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    std::fprintf(stderr, "ovant-trace: cannot write to the standard output: %s\n",
                 platform::outputFailure(STDOUT_FILENO, errno).c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard descriptor is no file's to take, and
    // a closed reader fails a write that is told.
    platform::startProgram();
    std::vector<std::string> sockets;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            if (help) {
                return usageError("--help is given twice");
            }
            help = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            sockets.push_back(arg);
        }
    }
    if (sockets.size() > 1) {
        return usageError("ovant-trace takes one socket, not " + std::to_string(sockets.size()));
    }
    if (help) {
        std::fputs(kHelp, stdout);
        return outputWritten() ? 0 : 1;
    }
    std::string path;
    if (!sockets.empty()) {
        path = sockets.front();
        if (path.empty()) {
            return usageError("the socket's path is empty");
        }
    } else if (const char* env = std::getenv("OVANT_TRACE"); env != nullptr && *env != '\0') {
        path = env;
    } else {
        return usageError(
            "no socket given, and OVANT_TRACE is not set: name the socket, or set "
            "OVANT_TRACE as for the programs traced");
    }
    // Another user's private folder takes no socket of ours, as root too.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (struct stat info{}; ::stat(folder.empty() ? "." : folder.c_str(), &info) == 0 &&
                            S_ISDIR(info.st_mode) && info.st_uid != ::getuid() &&
                            (info.st_mode & 022) == 0) {
        return fail("cannot listen on " + path + ": its folder belongs to another user (uid " +
                    std::to_string(info.st_uid) + "): name a socket in a folder of your own");
    }
    // Bound by the one writer: a stale socket of an ended viewer is replaced, anything else
    // there is left as it is; only this user may send lines (its umask).
    platform::BoundSocket socket;
    try {
        const struct OwnOnly {
            mode_t before = ::umask(077);
            ~OwnOnly() { ::umask(before); }
        } ownOnly;
        socket = platform::BoundSocket::bind(path, SOCK_DGRAM);
    } catch (const platform::FileError& error) {
        return fail(error.error() == EADDRINUSE
                        ? "another viewer listens on " + path
                        : "cannot listen on " + path + ": " + error.reason());
    }
    const int fd = socket.fd();

    struct sigaction action {};
    action.sa_handler = requestStop;  // no SA_RESTART: the wait returns to check the flag
    sigset_t stopping;
    ::sigemptyset(&stopping);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(stop, &action, nullptr);
        ::sigaddset(&stopping, stop);
    }
    // The stop signals are let through only inside the wait (ppoll), so one that comes
    // between the check of the flag and the wait ends the wait instead of being missed.
    sigset_t waiting;
    ::sigprocmask(SIG_BLOCK, &stopping, &waiting);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigdelset(&waiting, stop);
    }

    std::fprintf(stderr, "ovant-trace: listening on %s\n", platform::printable(path).c_str());
    std::vector<char> buffer(65536);
    bool written = true;
    while (stopRequested == 0) {
        pollfd p{fd, POLLIN, 0};
        if (::ppoll(&p, 1, nullptr, &waiting) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            continue;
        }
        const std::string line =
            platform::escapeTraceLine(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        std::fprintf(stdout, "%s\n", line.c_str());
        if (!outputWritten()) {
            written = false;
            break;
        }
    }
    return written ? 0 : 1;
}
