// What the clock and the periodic timer share: the virtual clock's timer table.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/clock.h"

namespace platform::detail {

// The part of a periodic timer that a clock drives; fire() runs one tick unless killed.
class TimerTarget {
  public:
    virtual ~TimerTarget() = default;
    virtual void fire() = 0;
    virtual bool killed() const = 0;
};

// Registers a timer with a virtual clock: it fires every periodMs from advance() until
// it is killed (the clock drops killed timers).
void addVirtualTimer(VirtualClock::Impl& clock, std::uint32_t periodMs,
                     std::weak_ptr<TimerTarget> target);

}  // namespace platform::detail
