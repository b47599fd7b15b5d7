// An option button. Setting Value True (from code or by a click) clears the other option
// buttons of the same container and raises Click on this one; setting True again raises
// nothing, and the buttons that are cleared raise nothing.
//
// The option buttons of one container are one group for the keyboard: Tab stops at the chosen
// one (at the first in tab order when none is chosen), the arrow keys move the focus within
// the group and choose the button they reach, and Space chooses the focused one.
#pragma once

#include <string>
#include <vector>

#include "forms/Captioned.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

class OptionButton : public VisualControl,
                     public KeyboardInput,
                     public MouseInput,
                     public Captioned {
  public:
    OptionButton() : VisualControl("OptionButton", 1215, 255) { BackColor(sysButtonFace); }

    bool Value() const { return value_; }
    void Value(bool value);

    bool canTakeFocus() const override { return true; }

    // The buttons of this one's group a person can reach (shown, enabled, tab stops), in tab
    // order; empty when this one has no host.
    std::vector<OptionButton*> reachableGroup() const;
    // Whether Tab stops here: the group's chosen button, else its first.
    bool isGroupTabStop() const;

  private:
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;
    void onMousePress(std::int16_t button, std::int16_t shift, float x, float y) override;
    bool clickRaisesClick(float, float) const override { return false; }  // Value raises it

    bool value_ = false;
};

}  // namespace forms
