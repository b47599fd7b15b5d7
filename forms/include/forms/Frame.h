// A frame: a captioned container (controls placed in it name it as their Container).
#pragma once

#include <string>

#include "forms/Captioned.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

class Frame : public VisualControl, public MouseInput, public Captioned {
  public:
    Frame() : VisualControl("Frame", 2415, 1455) { BackColor(sysButtonFace); }

    std::int16_t BorderStyle() const { return borderStyle_; }
    void BorderStyle(std::int16_t value);

  private:
    std::int16_t borderStyle_ = 1;
};

}  // namespace forms
