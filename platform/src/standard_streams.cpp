#include "platform/standard_streams.h"

#include "writer_rules.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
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

namespace {

constexpr rlim_t kKiB = 1024;
// The stack the programs need: several times what their deepest work takes (a document nested
// as deep as it may be, a report's layout), under the sanitizers too.
constexpr rlim_t kStackNeeded = 1024 * kKiB;
// What they take where the limit is lower and its hard limit lets them: the usual default.
constexpr rlim_t kStackWanted = 8192 * kKiB;

// A stack limit too small for the work (ulimit -s 64) would end the program by SIGSEGV in the
// middle of it: the soft limit is raised as far as the hard one lets (the main thread's stack
// grows to it; threads started later get as much), else the program ends with 1, telling the
// limit. Only words that need no stack to speak of are used: the stack may be tiny here.
void fitStackLimit() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kStackNeeded) {
        return;
    }
    const rlim_t raised =
        limit.rlim_max == RLIM_INFINITY ? kStackWanted : std::min(kStackWanted, limit.rlim_max);
    if (raised >= kStackNeeded) {
        const rlimit wanted{raised, limit.rlim_max};
        if (::setrlimit(RLIMIT_STACK, &wanted) == 0) {
            pthread_attr_t attributes;
            if (::pthread_getattr_default_np(&attributes) == 0) {
                ::pthread_attr_setstacksize(&attributes, raised);
                ::pthread_setattr_default_np(&attributes);
                ::pthread_attr_destroy(&attributes);
            }
            return;
        }
    }
    char words[512];
    const int n = std::snprintf(
        words, sizeof words,
        "%s: the stack size limit is %llu KiB, and its hard limit %llu KiB (ulimit -s, "
        "ulimit -Hs), below the %llu KiB the program needs: start it where the limit may be "
        "raised that far (ulimit -s %llu)\n",
        program_invocation_short_name, static_cast<unsigned long long>(limit.rlim_cur / kKiB),
        static_cast<unsigned long long>(std::min(limit.rlim_max, kStackWanted) / kKiB),
        static_cast<unsigned long long>(kStackNeeded / kKiB),
        static_cast<unsigned long long>(kStackWanted / kKiB));
    if (n > 0) {
        [[maybe_unused]] const auto written =
            ::write(STDERR_FILENO, words, std::min(sizeof words - 1, static_cast<std::size_t>(n)));
    }
    ::_exit(1);
}

}  // namespace

void startProgram() noexcept {
    if (timespec now{}; !startTime() && ::clock_gettime(CLOCK_REALTIME, &now) == 0) {
        startTime() = now;
    }
    openClosedStandardDescriptors();
    fitStackLimit();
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
