// Events, semaphores and mutexes with bounded waits on the installed clock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/clock.h"
#include "platform/error.h"

namespace platform {

enum class ResetMode { Auto, Manual };

// An event as the detector code uses them: set wakes waiters; an auto-reset event lets one
// wait through and clears itself, a manual-reset one stays set until reset().
// It also has a file descriptor that is readable while the event is set, so a blocked
// poll() on a device can be woken by it.
class Event {
  public:
    explicit Event(ResetMode mode, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;

    // True when the event was set within timeoutMs (kInfinite: no bound).
    bool wait(std::uint32_t timeoutMs = kInfinite);

    // Readable while set. An auto-reset event seen through poll() is consumed with
    // tryConsume(), which returns false if another waiter got it first.
    int pollFd() const;
    bool tryConsume();

  private:
    friend int waitAny(std::span<Event* const> events, std::uint32_t timeoutMs);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Waits until one of the events is set; returns its index, or -1 on time-out.
int waitAny(std::span<Event* const> events, std::uint32_t timeoutMs);

// A counting semaphore with a maximum. Used as a lock (initial 1, maximum 1): a release at
// the maximum does nothing and returns false (a lock released twice stays one lock). Raises
// PlatformError unless 0 <= initial <= maximum and maximum >= 1.
class Semaphore {
  public:
    Semaphore(std::int32_t initial, std::int32_t maximum);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    bool acquire(std::uint32_t timeoutMs = kInfinite);
    bool release();
    std::int32_t count() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A non-recursive mutex whose lock can be bounded in time. Satisfies Lockable so it works
// with std::unique_lock; lockFor() is the bounded form.
class TimedMutex {
  public:
    TimedMutex();
    ~TimedMutex();
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    void lock();
    bool try_lock();
    bool lockFor(std::uint32_t timeoutMs);
    void unlock();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
