// The one clock of the system: millisecond ticks, sleeps and bounded waits.
// Tests replace it with a VirtualClock so long protocol waits run instantly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Wait forever.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

class Clock {
  public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start; wraps at 2^32, as the callers' unsigned differences
    // expect.
    virtual std::uint32_t tickCount() = 0;

    virtual void sleep(std::uint32_t ms) = 0;

    // Waits on cv (lock held) until pred() is true or timeoutMs of this clock's time have
    // passed (kInfinite: no bound). Returns true as soon as pred() returns true (pred may
    // consume what it found, so it is not asked again after that), else false. Every timed
    // wait in the system goes through here so that a virtual clock can end it.
    virtual bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         std::uint32_t timeoutMs, const std::function<bool()>& pred) = 0;
};

// The steady real-time clock.
class RealClock final : public Clock {
  public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::uint32_t timeoutMs, const std::function<bool()>& pred) override;
};

// A clock that moves only when advance() is called. Periodic timers created while it is
// installed fire from advance() on the advancing thread, in time order; waits whose bound
// has passed are woken. Sleeps return once the clock has been advanced past them. A timer
// stays with the clock it was made under; its callback must not call advance().
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(std::uint32_t start = 0);
    ~VirtualClock() override;

    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::uint32_t timeoutMs, const std::function<bool()>& pred) override;

    // Moves time forward by ms, firing due timers and waking due waits on the way.
    void advance(std::uint32_t ms);

    // Number of threads currently blocked in sleep() or a bounded waitFor() (waits without
    // a bound are not counted); lets a test wait until a worker has reached its wait before
    // advancing.
    int waiters() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
    friend class PeriodicTimer;
};

// The installed clock (a RealClock unless a test installed another).
Clock& clock();
std::shared_ptr<Clock> currentClock();

// Installs a clock for the scope of the object and restores the previous one after.
// Install clocks while no other thread uses clock(): it returns a reference.
class ScopedClock {
  public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    std::shared_ptr<Clock> previous_;
};

// Shorthands for the installed clock.
inline std::uint32_t tickCount() {
    return clock().tickCount();
}
inline void sleepMs(std::uint32_t ms) {
    clock().sleep(ms);
}

}  // namespace platform
