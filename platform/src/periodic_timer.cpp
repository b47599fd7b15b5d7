#include "platform/periodic_timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "clock_internal.h"
#include "platform/error.h"

namespace platform {

// The tick state shared by the timer object, its thread (real clock) or the virtual clock.
// fire() and kill() meet under one mutex: kill() marks the timer dead and then waits for a
// tick in progress on another thread, so no callback runs after it returns.
struct PeriodicTimer::Impl final : detail::TimerTarget {
    std::function<void()> callback;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool dead = false;
    bool inCallback = false;
    std::thread::id callbackThread;
    std::thread thread;  // only on the real clock

    void fire() override {
        {
            std::lock_guard guard(mutex);
            if (dead) {
                return;
            }
            inCallback = true;
            callbackThread = std::this_thread::get_id();
        }
        callback();
        std::lock_guard guard(mutex);
        inCallback = false;
        changed.notify_all();
    }

    bool killed() const override {
        std::lock_guard guard(mutex);
        return dead;
    }

    void kill() {
        std::unique_lock lock(mutex);
        dead = true;
        changed.notify_all();
        if (inCallback && callbackThread == std::this_thread::get_id()) {
            return;  // killed from its own callback: the tick ends when the callback does
        }
        changed.wait(lock, [&] { return !inCallback; });
    }

    void run(std::uint32_t periodMs) {
        using namespace std::chrono;
        auto next = steady_clock::now() + milliseconds(periodMs);
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (changed.wait_until(lock, next, [&] { return dead; })) {
                    return;
                }
            }
            fire();
            next += milliseconds(periodMs);
            const auto now = steady_clock::now();
            if (next < now) {
                next = now;  // fell behind: tick at once, do not burst to catch up
            }
        }
    }
};

PeriodicTimer::PeriodicTimer(std::uint32_t periodMs, std::function<void()> callback)
    : impl_(std::make_shared<Impl>()) {
    if (periodMs == 0 || periodMs == kInfinite) {
        throw PlatformError("a periodic timer needs a period of 1 ms or more");
    }
    impl_->callback = std::move(callback);
    auto clock = currentClock();
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(clock.get())) {
        detail::addVirtualTimer(*virtualClock->impl_, periodMs, impl_);
    } else {
        impl_->thread = std::thread([impl = impl_, periodMs] { impl->run(periodMs); });
    }
}

PeriodicTimer::~PeriodicTimer() {
    kill();
    if (impl_->thread.joinable()) {
        if (impl_->thread.get_id() == std::this_thread::get_id()) {
            impl_->thread.detach();  // destroyed from its own callback; the thread holds impl
        } else {
            impl_->thread.join();
        }
    }
}

void PeriodicTimer::kill() {
    impl_->kill();
}

bool PeriodicTimer::running() const {
    return !impl_->killed();
}

}  // namespace platform
