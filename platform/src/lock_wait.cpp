#include "platform/lock_wait.h"

#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "lock_wait_hooks.h"
#include "platform/clock.h"
#include "platform/decimal.h"
#include "posix.h"

namespace platform {

namespace {

constexpr std::uint32_t kLookMs = 20;
// A wait is told once it lasts a second (a tenth of a bound shorter than 10 s).
constexpr std::uint32_t kTellAfterMs = 1000;

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler stores into these");
std::atomic<int> endingSignal{0};
std::atomic<int> waiters{0};

// What the process spent waiting for each lock, the locks not taken, and who else is told.
struct Books {
    std::mutex mutex;
    std::map<std::string, std::uint32_t> spentMs;
    std::set<std::string> failed;
    std::vector<std::string> untold;
    LockWaitTeller teller;
};

Books& books() {
    static Books instance;
    return instance;
}

// The innermost owner on this thread that tells the locks not taken itself.
thread_local LocksNotTakenToldHere* toldHere = nullptr;

std::uint32_t waitBoundMs() {
    const auto ms = readWholeNumber(detail::envOr("OVANT_LOCK_WAIT_MS"), UINT32_MAX);
    return ms && *ms > 0 ? *ms : 10'000;
}

// "10", "0.3": milliseconds as seconds, with "." whatever the C library's locale.
std::string seconds(std::uint32_t ms) {
    char text[32];
    const auto written =
        std::to_chars(std::begin(text), std::end(text), ms / 1000.0, std::chars_format::general, 6);
    return std::string(std::begin(text), written.ptr);
}

// "another process (process 1234)"; without the number when /proc/locks does not tell.
std::string holderOf(int fd) {
    const auto holders = detail::flockHolders(fd);
    return holders.empty() ? "another process"
                           : "another process (process " + std::to_string(holders.front()) + ")";
}

// Whether the lock was taken now; false while another holds it.
bool tryLock(const FileLock& lock) {
    while (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            detail::raiseErrnoFailure("cannot lock " + lock.name + " " + lock.path.string(), errno);
        }
    }
    return true;
}

LockWaitTeller teller() {
    Books& b = books();
    const std::lock_guard guard(b.mutex);
    return b.teller;
}

// Tells the teller the wait's text while it is told, and that it ended when it goes.
class ToldWait {
  public:
    ToldWait() : teller_(teller()) {}
    ~ToldWait() {
        if (told_) {
            call({});
        }
    }
    ToldWait(const ToldWait&) = delete;
    ToldWait& operator=(const ToldWait&) = delete;

    void tell(std::string text) {
        told_ = true;
        text_ = std::move(text);
        again();
    }
    // At a later look: the teller keeps the wait in view.
    void again() const {
        if (told_) {
            call(text_);
        }
    }
    bool told() const { return told_; }

  private:
    // What the teller does is no part of the wait: its failure is not the wait's.
    void call(const std::string& text) const noexcept {
        try {
            if (teller_) {
                teller_(text);
            }
        } catch (...) {
        }
    }

    LockWaitTeller teller_;
    std::string text_;
    bool told_ = false;
};

class CountedWaiter {
  public:
    CountedWaiter() { ++waiters; }
    ~CountedWaiter() { --waiters; }
    CountedWaiter(const CountedWaiter&) = delete;
    CountedWaiter& operator=(const CountedWaiter&) = delete;
};

// text, then what was left as it was, then what to do (when a person can do something).
// Kept for the program unless the holder's failure is told where it happened.
[[noreturn]] void fail(const FileLock& lock, std::string text, bool signalled,
                       const std::string& advice = {}) {
    if (!lock.unchanged.empty()) {
        text += ": " + lock.unchanged;
    }
    text += advice;
    if (signalled || toldHere == nullptr) {
        Books& b = books();
        const std::lock_guard guard(b.mutex);
        if (b.failed.insert(lock.path.string()).second) {
            b.untold.push_back(text);
        }
    }
    throw LockNotTaken(text);
}

}  // namespace

void takeFileLock(const FileLock& lock) {
    if (tryLock(lock)) {
        return;
    }
    const CountedWaiter counted;
    Clock& clock = platform::clock();
    const std::uint32_t bound = waitBoundMs();
    const std::string key = lock.path.string();
    std::uint32_t spentBefore = 0;
    {
        Books& b = books();
        const std::lock_guard guard(b.mutex);
        spentBefore = std::min(b.spentMs[key], bound);
    }
    const auto spend = [&](std::uint32_t waited) {
        Books& b = books();
        const std::lock_guard guard(b.mutex);
        b.spentMs[key] = std::min(bound, b.spentMs[key] + waited);
    };
    const std::string named = lock.name + " " + key;
    const std::uint32_t start = clock.tickCount();
    ToldWait told;
    for (;;) {
        const std::uint32_t waited = clock.tickCount() - start;
        if (const int signal = endingSignal.load(); signal != 0) {
            spend(waited);
            fail(lock,
                 signalName(signal) + " ended the wait for " + named + ", which " +
                     holderOf(lock.fd) + " holds",
                 true);
        }
        // Told also when the wait ends at this look: the command ends naming the lock.
        if (!told.told() && waited >= std::min<std::uint32_t>(kTellAfterMs, bound / 10)) {
            const std::string holder = holderOf(lock.fd);
            std::fprintf(stderr, "%s: %s holds %s; waiting\n", program_invocation_short_name,
                         holder.c_str(), named.c_str());
            std::fflush(stderr);
            told.tell(holder + " holds " + named + "; waiting up to " +
                      seconds(bound - std::min(bound, spentBefore + waited)) + " s");
        } else {
            told.again();
        }
        if (spentBefore + waited >= bound) {
            spend(waited);
            fail(lock,
                 spentBefore == 0
                     ? holderOf(lock.fd) + " held " + named + " for " + seconds(bound) + " s"
                     : holderOf(lock.fd) + " holds " + named + ", and this program waited " +
                           seconds(bound) + " s for it in all",
                 false, "; end that process, or wait for it, and try again");
        }
        clock.sleep(std::min(kLookMs, bound - spentBefore - waited));
        if (tryLock(lock)) {
            spend(clock.tickCount() - start);
            return;
        }
    }
}

void setLockWaitTeller(LockWaitTeller teller) {
    Books& b = books();
    const std::lock_guard guard(b.mutex);
    b.teller = std::move(teller);
}

void endLockWaits(int signal) noexcept {
    int none = 0;
    endingSignal.compare_exchange_strong(none, signal);
}

void resumeLockWaits() noexcept {
    endingSignal = 0;
}

bool waitingForALock() noexcept {
    return waiters.load() > 0;
}

std::vector<std::string> takeLocksNotTaken() {
    Books& b = books();
    const std::lock_guard guard(b.mutex);
    return std::exchange(b.untold, {});
}

LocksNotTakenToldHere::LocksNotTakenToldHere() : outer_(toldHere) {
    toldHere = this;
}

LocksNotTakenToldHere::~LocksNotTakenToldHere() {
    toldHere = outer_;
}

std::string signalName(int signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                   : "signal " + std::to_string(signal);
}

namespace detail {

void resetLockWaits() {
    resumeLockWaits();
    Books& b = books();
    const std::lock_guard guard(b.mutex);
    b.spentMs.clear();
    b.failed.clear();
    b.untold.clear();
}

}  // namespace detail

}  // namespace platform
