// A timer control: raises Timer every Interval ms while Enabled and Interval > 0, on the UI
// thread through the application's timers. Changing Interval or Enabled restarts the
// count. A tick does not start again while its handler runs.
#pragma once

#include <cstdint>

#include "forms/Application.h"
#include "forms/Control.h"

namespace forms {

class Timer : public Control {
  public:
    Timer() : Control("Timer") {}
    ~Timer() override;

    std::int32_t Interval() const { return interval_; }
    // 0 to 65535; anything else raises 380.
    void Interval(std::int32_t value);
    using Control::Enabled;
    void Enabled(bool value) override;

    automation::Event<> TimerEvent;  // the Timer event

  private:
    void onHostUnloaded() override;
    void restart();
    void stop();

    std::int32_t interval_ = 0;
    Application::TimerId id_ = 0;
};

}  // namespace forms
