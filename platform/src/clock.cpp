#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <thread>
#include <utility>
#include <vector>

#include "clock_internal.h"

namespace platform {

// ---- RealClock ----

std::uint32_t RealClock::tickCount() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(ms);
}

void RealClock::sleep(std::uint32_t ms) {
    if (ms == kInfinite) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(24));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool RealClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                        std::uint32_t timeoutMs, const std::function<bool()>& pred) {
    if (timeoutMs == kInfinite) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

// ---- VirtualClock ----
//
// A bounded wait registers a Waiter with its deadline, its mutex and its condition variable.
// advance() publishes the new time, then locks each due waiter's mutex before notifying it:
// a waiter checks the time under its own mutex, so it either sees the new time or is already
// inside cv.wait() when the notification comes. A waiter leaving waits until no advance()
// still holds a pointer to its mutex ("notifying"), so its objects may die after it returns.

struct VirtualClock::Impl {
    struct Waiter {
        std::uint64_t deadline;
        std::mutex* mutex;
        std::condition_variable* cv;
        int notifying = 0;
    };
    struct Timer {
        std::uint64_t due;
        std::uint32_t period;
        std::uint64_t order;  // ties fire in creation order
        std::weak_ptr<detail::TimerTarget> target;
    };

    mutable std::mutex mutex;
    std::condition_variable released;  // a notification of a waiter has ended
    std::atomic<std::uint64_t> now{0};
    std::uint32_t start = 0;
    std::list<std::shared_ptr<Waiter>> waiters;
    std::vector<Timer> timers;
    std::uint64_t nextOrder = 0;
    std::mutex advancing;  // one advance() at a time keeps time order

    void wakeDue(std::uint64_t time) {
        std::vector<std::shared_ptr<Waiter>> due;
        {
            std::lock_guard guard(mutex);
            for (auto& w : waiters) {
                if (w->deadline <= time) {
                    ++w->notifying;
                    due.push_back(w);
                }
            }
        }
        for (auto& w : due) {
            {
                std::lock_guard waiterLock(*w->mutex);
                w->cv->notify_all();
            }
            std::lock_guard guard(mutex);
            --w->notifying;
        }
        if (!due.empty()) {
            released.notify_all();
        }
    }
};

VirtualClock::VirtualClock(std::uint32_t start) : impl_(std::make_shared<Impl>()) {
    impl_->start = start;
}

VirtualClock::~VirtualClock() = default;

std::uint32_t VirtualClock::tickCount() {
    return static_cast<std::uint32_t>(impl_->start + impl_->now.load());
}

void VirtualClock::sleep(std::uint32_t ms) {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    waitFor(lock, cv, ms, [] { return false; });
}

bool VirtualClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           std::uint32_t timeoutMs, const std::function<bool()>& pred) {
    if (pred()) {
        return true;
    }
    if (timeoutMs == kInfinite) {
        cv.wait(lock, pred);
        return true;
    }
    if (timeoutMs == 0) {
        return false;
    }
    auto waiter = std::make_shared<Impl::Waiter>(
        Impl::Waiter{impl_->now.load() + timeoutMs, lock.mutex(), &cv});
    std::list<std::shared_ptr<Impl::Waiter>>::iterator entry;
    {
        std::lock_guard guard(impl_->mutex);
        entry = impl_->waiters.insert(impl_->waiters.end(), waiter);
    }
    bool done = false;
    while (!(done = pred()) && impl_->now.load() < waiter->deadline) {
        cv.wait(lock);
    }
    std::unique_lock guard(impl_->mutex);
    impl_->waiters.erase(entry);
    if (waiter->notifying > 0) {
        // advance() is about to lock our mutex: let it finish before we may go away.
        lock.unlock();
        impl_->released.wait(guard, [&] { return waiter->notifying == 0; });
        guard.unlock();
        lock.lock();
        done = done || pred();
    }
    return done;
}

void VirtualClock::advance(std::uint32_t ms) {
    std::lock_guard advancing(impl_->advancing);
    const std::uint64_t target = impl_->now.load() + ms;
    for (;;) {
        std::shared_ptr<detail::TimerTarget> fire;
        {
            std::lock_guard guard(impl_->mutex);
            std::erase_if(impl_->timers, [](const Impl::Timer& t) {
                auto target = t.target.lock();
                return !target || target->killed();
            });
            auto next = std::min_element(
                impl_->timers.begin(), impl_->timers.end(), [](const auto& a, const auto& b) {
                    return a.due != b.due ? a.due < b.due : a.order < b.order;
                });
            if (next == impl_->timers.end() || next->due > target) {
                break;
            }
            impl_->now.store(next->due);
            next->due += next->period;
            fire = next->target.lock();
        }
        impl_->wakeDue(impl_->now.load());
        if (fire) {
            fire->fire();
        }
    }
    impl_->now.store(target);
    impl_->wakeDue(target);
}

int VirtualClock::waiters() const {
    std::lock_guard guard(impl_->mutex);
    return static_cast<int>(impl_->waiters.size());
}

namespace detail {

void addVirtualTimer(VirtualClock::Impl& clock, std::uint32_t periodMs,
                     std::weak_ptr<TimerTarget> target) {
    std::lock_guard guard(clock.mutex);
    clock.timers.push_back(VirtualClock::Impl::Timer{clock.now.load() + periodMs, periodMs,
                                                     clock.nextOrder++, std::move(target)});
}

}  // namespace detail

// ---- the installed clock ----

namespace {

std::mutex installedMutex;

std::shared_ptr<Clock>& installed() {
    static std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}

}  // namespace

std::shared_ptr<Clock> currentClock() {
    std::lock_guard guard(installedMutex);
    return installed();
}

Clock& clock() {
    return *currentClock();
}

ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) {
    std::lock_guard guard(installedMutex);
    previous_ = std::exchange(installed(), std::move(clock));
}

ScopedClock::~ScopedClock() {
    std::lock_guard guard(installedMutex);
    installed() = std::move(previous_);
}

}  // namespace platform
