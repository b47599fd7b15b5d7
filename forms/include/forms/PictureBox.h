// A picture box: a container that shows a picture and measures text in its font.
#pragma once

#include <string_view>

#include "forms/Control.h"
#include "forms/InputEvents.h"
#include "forms/Picture.h"

namespace forms {

class PictureBox : public VisualControl, public KeyboardInput, public MouseInput {
  public:
    PictureBox() : VisualControl("PictureBox", 1215, 1215) { BackColor(sysButtonFace); }

    const PicturePtr& Picture() const { return picture_; }
    void Picture(PicturePtr value);
    bool AutoSize() const { return autoSize_; }
    void AutoSize(bool value);
    bool AutoRedraw() const { return autoRedraw_; }
    void AutoRedraw(bool value) { autoRedraw_ = value; }
    std::int16_t BorderStyle() const { return borderStyle_; }
    void BorderStyle(std::int16_t value);
    // The inside, less the border.
    double ScaleWidth() const;
    double ScaleHeight() const;
    double TextWidth(std::string_view text) const { return textWidthTwips(Font(), text); }
    double TextHeight(std::string_view text) const { return textHeightTwips(Font(), text); }
    // Clears what was drawn (headless: nothing to clear).
    void Cls() {}

    bool canTakeFocus() const override { return true; }

    automation::Event<> Resize;

  private:
    void onMoved(bool resized) override;
    void fitToPicture();
    double border() const;  // both borders together

    PicturePtr picture_;
    bool autoSize_ = false;
    bool autoRedraw_ = false;
    std::int16_t borderStyle_ = 1;
};

}  // namespace forms
