/*
 * Keeps at most one application timer registered per object, with 0 in id_ meaning none; a change
 * of interval or enabled state cancels it and begins a full new period.
 */
#include "forms/Timer.h"

namespace forms {

Timer::~Timer() {
    // The registered callback captures this, so it must not outlive the object.
    stop();
}

void Timer::Interval(std::int32_t value) {
    requireValid(value >= 0 && value <= 65535);
    interval_ = value;
    restart();
}

void Timer::Enabled(bool value) {
    Control::Enabled(value);
    restart();
}

void Timer::onHostUnloaded() {
    Control::Enabled(false);
    stop();
}

void Timer::stop() {
    if (id_ != 0) {
        Application::instance().killTimer(id_);
        id_ = 0;
    }
}

void Timer::restart() {
    stop();
    if (Enabled() && interval_ > 0) {
        id_ = Application::instance().setTimer(static_cast<std::uint32_t>(interval_),
                                               [this] { TimerEvent.raise(); });
    }
}

}  // namespace forms
