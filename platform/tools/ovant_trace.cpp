// ovant-trace [SOCKET]: listens on the trace socket (default: $OVANT_TRACE) and prints every
// line it receives to standard output.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/trace.h"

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
    std::fprintf(stderr, "ovant-trace: %s\n%s\"ovant-trace --help\" describes it.\n", what.c_str(),
                 kUsage);
    return 2;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "ovant-trace: %s\n", what.c_str());
    return 1;
}

// True when a viewer already listens on path.
bool someoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool listening =
        probe >= 0 &&
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) {
        ::close(probe);
    }
    return listening;
}

// Whether everything printed so far reached the standard output; when not, says so.
bool outputWritten() {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    std::fprintf(stderr, "ovant-trace: cannot write to the standard output: %s\n",
                 std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard output is an error to tell, not a signal that ends the viewer.
    std::signal(SIGPIPE, SIG_IGN);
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
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return fail("socket path too long: " + path);
    }
    std::memcpy(address.sun_path, path.data(), path.size());

    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            return fail(path + " exists and is not a socket");
        }
        if (someoneListens(address)) {
            return fail("another viewer listens on " + path);
        }
        ::unlink(path.c_str());  // left by a viewer that ended
    }

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return fail(std::string("socket: ") + std::strerror(errno));
    }
    const mode_t oldMask = ::umask(077);  // only this user may send lines
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(oldMask);
    if (bound != 0) {
        return fail("cannot listen on " + path + ": " + std::strerror(errno));
    }

    struct sigaction action {};
    action.sa_handler = requestStop;  // no SA_RESTART: poll() returns to check the flag
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);

    std::fprintf(stderr, "ovant-trace: listening on %s\n", path.c_str());
    std::vector<char> buffer(65536);
    bool written = true;
    while (stopRequested == 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) <= 0) {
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
    ::close(fd);
    ::unlink(path.c_str());
    return written ? 0 : 1;
}
