// A command button; setting Value to True from code presses it (Click), as the operator's
// click does.
#pragma once

#include <string>

#include "forms/Captioned.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"
#include "forms/Picture.h"

namespace forms {

class CommandButton : public VisualControl,
                      public KeyboardInput,
                      public MouseInput,
                      public Captioned {
  public:
    CommandButton() : VisualControl("CommandButton", 1215, 375) { BackColor(sysButtonFace); }

    bool Default() const { return default_; }
    void Default(bool value) { default_ = value; }
    bool Cancel() const { return cancel_; }
    void Cancel(bool value) { cancel_ = value; }
    bool Value() const { return false; }
    void Value(bool value);
    const PicturePtr& Picture() const { return picture_; }
    void Picture(PicturePtr value) { picture_ = std::move(value); }
    std::int16_t Style() const { return style_; }  // 0 standard, 1 graphical
    void Style(std::int16_t value);

    bool canTakeFocus() const override { return true; }
    bool takesEnterByKind() const override { return true; }  // the focused button presses

  private:
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;

    bool default_ = false;
    bool cancel_ = false;
    PicturePtr picture_;
    std::int16_t style_ = 0;
};

}  // namespace forms
