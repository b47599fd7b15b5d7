// An up-down control: Value steps by Increment between Min and Max (Min may exceed Max:
// up then counts down), wrapping when Wrap is set. With a buddy control and SyncBuddy the
// buddy's text follows the value. Every change of Value raises Change; a value outside the
// range raises 380. It takes the focus: Up and Down step the value as the arrows do.
#pragma once

#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

class UpDown : public VisualControl, public MouseInput, public KeyboardInput {
  public:
    UpDown() : VisualControl("UpDown", 255, 285) {}

    std::int32_t Value() const { return value_; }
    void Value(std::int32_t value);
    std::int32_t Min() const { return min_; }
    void Min(std::int32_t value);
    std::int32_t Max() const { return max_; }
    void Max(std::int32_t value);
    std::int32_t Increment() const { return increment_; }
    void Increment(std::int32_t value);
    bool Wrap() const { return wrap_; }
    void Wrap(bool value) { wrap_ = value; }
    VisualControl* BuddyControl() const { return buddy_; }
    void BuddyControl(VisualControl* value);
    bool SyncBuddy() const { return syncBuddy_; }
    void SyncBuddy(bool value) { syncBuddy_ = value; }

    // The operator presses the up or down arrow: the value moves, then Change, then
    // UpClick or DownClick.
    void up();
    void down();

    automation::Event<> Change;
    automation::Event<> UpClick;
    automation::Event<> DownClick;

    bool canTakeFocus() const override { return true; }

  protected:
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;

  private:
    void step(int direction);
    bool inRange(std::int32_t value) const;
    void syncBuddyText();

    std::int32_t value_ = 0;
    std::int32_t min_ = 0;
    std::int32_t max_ = 10;
    std::int32_t increment_ = 1;
    bool wrap_ = false;
    VisualControl* buddy_ = nullptr;
    bool syncBuddy_ = false;
};

}  // namespace forms
