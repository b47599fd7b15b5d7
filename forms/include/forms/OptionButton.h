// An option button. Setting Value True (from code or by a click) clears the other option
// buttons of the same container and raises Click on this one; setting True again raises
// nothing, and the buttons that are cleared raise nothing.
#pragma once

#include <string>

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

  private:
    void onMousePress(std::int16_t button, std::int16_t shift, float x, float y) override;
    bool clickRaisesClick(float, float) const override { return false; }  // Value raises it

    bool value_ = false;
};

}  // namespace forms
