#include "platform/standard_streams.h"

#include "writer_rules.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The standard descriptors found closed, bit fd set for each.
std::atomic<unsigned> foundClosed{0};

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Also as the platform library loads: the initialisers of the libraries above it (the
// protocol library's instance lock) open files before a program's main runs. The writer's
// reserve of descriptors is taken then too, in this order whatever order the files link in:
// none of its descriptors may take a standard one's number.
[[gnu::constructor]] void openAtLoad() {
    openClosedStandardDescriptors();
    detail::descriptorReserve();
}

}  // namespace

void openClosedStandardDescriptors() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (isOpen(fd)) {
            continue;
        }
        foundClosed |= 1U << fd;
        const bool input = fd == 0;
        int opened = ::open(input ? "/dev/null" : "/dev/full", input ? O_RDONLY : O_WRONLY);
        if (opened < 0 && !input) {
            // Without /dev/full (a bare container), output is lost rather than written into
            // another file.
            opened = ::open("/dev/null", O_WRONLY);
        }
        if (opened < 0 || opened == fd) {
            continue;
        }
        // The lowest free number is fd itself, as 0..fd-1 are open by now; kept for safety.
        ::dup2(opened, fd);
        ::close(opened);
    }
}

namespace {

std::optional<timespec>& startTime() {
    static std::optional<timespec> started;
    return started;
}

}  // namespace

void startProgram() noexcept {
    if (timespec now{}; !startTime() && ::clock_gettime(CLOCK_REALTIME, &now) == 0) {
        startTime() = now;
    }
    openClosedStandardDescriptors();
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

std::optional<timespec> programStarted() noexcept {
    return startTime();
}

std::string outputFailure(int fd, int error) {
    if (fd >= 0 && fd <= 2 && (foundClosed & (1U << fd)) != 0) {
        return "it was closed when the program started";
    }
    return std::strerror(error);
}

}  // namespace platform
