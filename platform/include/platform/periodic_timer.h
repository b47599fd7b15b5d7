// A periodic timer with its own thread (or driven by a VirtualClock in tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/error.h"

namespace platform {

class PeriodicTimer {
  public:
    // Starts calling callback every periodMs (> 0) on the timer's thread, on the clock that
    // is installed when the timer is made (a VirtualClock fires it from advance()).
    // Raises PlatformError for a period of 0.
    PeriodicTimer(std::uint32_t periodMs, std::function<void()> callback);
    ~PeriodicTimer();  // kills the timer
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Stops the timer. No callback runs after kill() returns, except that a kill() called
    // from inside the callback returns at once and stops the ticks after it. Idempotent.
    void kill();
    bool running() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
