/*
 * Provides events, a counting semaphore and a mutex with timeouts, built on condition variables.
 * Blocking calls go through clock().waitFor with a condition that is tested under the lock. Events
 * share one lock so that waitAny can watch several together, while each semaphore and timed mutex
 * has its own. An event can also be watched with poll, through an eventfd that follows its state
 * once pollFd has been called.
 */
#include "platform/sync.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/error.h"
#include "posix.h"

namespace platform {

namespace {

// All events share one lock, so that waitAny() can watch several events with one condition
// variable and no wake-up is lost between them. Event operations are short.
std::mutex& eventsMutex() {
    // Made on first use, so events constructed during static initialisation find it ready.
    static std::mutex m;
    return m;
}

}  // namespace

struct Event::Impl {
    ResetMode mode;
    bool set = false;
    detail::UniqueFd fd;
    // The descriptor is kept in step only once someone has asked for it: a write and a read
    // per set and reset under the shared lock would lengthen every wake-up of a waiter.
    std::atomic<bool> polled{false};
    // True while the eventfd holds an unread 1. It limits each set period to one write, and tells
    // clear() whether there is anything to read back.
    bool fdSignalled = false;
    std::condition_variable cv;
    // These point at condition variables on the waiting callers' stacks, so each entry must be
    // gone before its waitAny call returns.
    std::vector<std::condition_variable*> watchers;  // waitAny() calls watching this event

    // Under eventsMutex(), like the two below.
    void signalFd() {
        if (!polled.load(std::memory_order_relaxed) || fdSignalled) {
            return;
        }
        fdSignalled = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd.get(), &one, sizeof one);
    }

    // Setting an event that is already set does nothing: two sets before a wait let only one
    // waiter through an auto-reset event. All waiters are woken, but with auto-reset the first to
    // call take() wins and the rest go on waiting.
    void raise() {
        if (set) {
            return;
        }
        set = true;
        signalFd();
        cv.notify_all();
        for (auto* watcher : watchers) {
            watcher->notify_all();
        }
    }

    void clear() {
        if (!set) {
            return;
        }
        set = false;
        if (fdSignalled) {
            fdSignalled = false;
            std::uint64_t value = 0;
            // Reading an eventfd returns its counter to 0, so poll stops reporting it as readable.
            [[maybe_unused]] auto n = ::read(fd.get(), &value, sizeof value);
        }
    }

    // Lets one waiter through: an auto-reset event clears itself.
    bool take() {
        if (!set) {
            return false;
        }
        if (mode == ResetMode::Auto) {
            clear();
        }
        return true;
    }
};

Event::Event(ResetMode mode, bool initiallySet) : impl_(std::make_unique<Impl>()) {
    impl_->mode = mode;
    impl_->fd.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!impl_->fd) {
        detail::raiseErrnoFailure("cannot make an event", errno);
    }
    if (initiallySet) {
        std::lock_guard guard(eventsMutex());
        impl_->raise();
    }
}

Event::~Event() = default;

void Event::set() {
    std::lock_guard guard(eventsMutex());
    impl_->raise();
}

void Event::reset() {
    std::lock_guard guard(eventsMutex());
    impl_->clear();
}

bool Event::isSet() const {
    std::lock_guard guard(eventsMutex());
    return impl_->set;
}

// The condition is take() itself, so seeing the event set and consuming it are one step under the
// lock.
bool Event::wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(eventsMutex());
    return clock().waitFor(lock, impl_->cv, timeoutMs, [this] { return impl_->take(); });
}

// The first call starts the mirroring, and an event already set is signalled at once so that a
// poller does not miss it. Callers must not read the descriptor themselves: the event would stay
// set and later sets would write nothing. They consume it with tryConsume() or wait().
int Event::pollFd() const {
    if (!impl_->polled.load(std::memory_order_acquire)) {
        std::lock_guard guard(eventsMutex());
        impl_->polled.store(true, std::memory_order_release);
        if (impl_->set) {
            impl_->signalFd();
        }
    }
    return impl_->fd.get();
}

// To be used after poll reports the descriptor: false means that another waiter took the event
// first or that it was reset.
bool Event::tryConsume() {
    std::lock_guard guard(eventsMutex());
    return impl_->take();
}

// Returns the index of the event taken, or -1 on timeout. The lowest index wins: if events 0 and 2
// are set, the result is 0 and event 2 stays set for a later call. The events must outlive the
// call.
int waitAny(std::span<Event* const> events, std::uint32_t timeoutMs) {
    std::condition_variable cv;
    int found = -1;
    std::unique_lock lock(eventsMutex());
    // Registered under the same lock that the wait begins with, so no set can slip in between
    // unseen.
    for (Event* event : events) {
        event->impl_->watchers.push_back(&cv);
    }
    clock().waitFor(lock, cv, timeoutMs, [&] {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i]->impl_->take()) {
                found = static_cast<int>(i);
                return true;
            }
        }
        return false;
    });
    for (Event* event : events) {
        auto& watchers = event->impl_->watchers;
        // Removes one entry per listing, so an event given twice, and therefore added twice, is
        // fully unregistered.
        watchers.erase(std::find(watchers.begin(), watchers.end(), &cv));
    }
    return found;
}

// ---- Semaphore ----

struct Semaphore::Impl {
    std::mutex mutex;
    std::condition_variable cv;
    std::int32_t count;
    std::int32_t maximum;
};

Semaphore::Semaphore(std::int32_t initial, std::int32_t maximum) : impl_(std::make_unique<Impl>()) {
    if (maximum < 1 || initial < 0 || initial > maximum) {
        throw PlatformError("a semaphore needs 0 <= initial <= maximum and maximum >= 1");
    }
    impl_->count = initial;
    impl_->maximum = maximum;
}

Semaphore::~Semaphore() = default;

bool Semaphore::acquire(std::uint32_t timeoutMs) {
    std::unique_lock lock(impl_->mutex);
    if (!clock().waitFor(lock, impl_->cv, timeoutMs, [this] { return impl_->count > 0; })) {
        return false;
    }
    // The lock is still held after the wait, so no other thread can take the unit first and the
    // count never drops below 0.
    --impl_->count;
    return true;
}

// At the maximum nothing changes and the result is false: with a maximum of 1, the second of two
// releases in a row is refused. One unit can serve only one waiter, hence notify_one.
bool Semaphore::release() {
    std::lock_guard guard(impl_->mutex);
    if (impl_->count >= impl_->maximum) {
        return false;
    }
    ++impl_->count;
    impl_->cv.notify_one();
    return true;
}

// A snapshot: other threads may change the count as soon as the lock is dropped.
std::int32_t Semaphore::count() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->count;
}

// ---- TimedMutex ----

struct TimedMutex::Impl {
    // Guards only the flag below and is not kept while the TimedMutex is held, so other callers
    // can wait with a timeout.
    std::mutex mutex;
    std::condition_variable cv;
    // No owner is recorded: a thread that locks again without unlocking waits like any other.
    bool locked = false;
};

TimedMutex::TimedMutex() : impl_(std::make_unique<Impl>()) {}
TimedMutex::~TimedMutex() = default;

// With lock, try_lock and unlock under these names, std::lock_guard and std::unique_lock work on
// this class.
void TimedMutex::lock() {
    lockFor(kInfinite);
}

bool TimedMutex::try_lock() {
    return lockFor(0);
}

bool TimedMutex::lockFor(std::uint32_t timeoutMs) {
    std::unique_lock lock(impl_->mutex);
    if (!clock().waitFor(lock, impl_->cv, timeoutMs, [this] { return !impl_->locked; })) {
        return false;
    }
    impl_->locked = true;
    return true;
}

void TimedMutex::unlock() {
    std::lock_guard guard(impl_->mutex);
    impl_->locked = false;
    impl_->cv.notify_one();
}

}  // namespace platform
