// A check box: Value 0 unchecked, 1 checked, 2 greyed. Every change of Value raises Click,
// from code as from the operator's click; writing the value it holds raises nothing.
#pragma once

#include <string>

#include "forms/Captioned.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"
#include "forms/Label.h"

namespace forms {

enum CheckState : std::int16_t { checkUnchecked = 0, checkChecked = 1, checkGrayed = 2 };

class CheckBox : public VisualControl, public KeyboardInput, public MouseInput, public Captioned {
  public:
    CheckBox() : VisualControl("CheckBox", 1215, 255) { BackColor(sysButtonFace); }

    std::int16_t Value() const { return value_; }
    // 0, 1 or 2; anything else raises 380.
    void Value(std::int16_t value);
    std::int16_t Alignment() const { return alignment_; }
    void Alignment(std::int16_t value);

    bool canTakeFocus() const override { return true; }

  private:
    void onMousePress(std::int16_t button, std::int16_t shift, float x, float y) override;
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;
    bool clickRaisesClick(float, float) const override { return false; }  // Value raises it

    std::int16_t value_ = checkUnchecked;
    std::int16_t alignment_ = alignLeft;
};

}  // namespace forms
