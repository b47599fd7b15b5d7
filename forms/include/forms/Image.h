// An image control: shows a picture, stretched to its size or sizing itself to it.
#pragma once

#include "forms/Control.h"
#include "forms/InputEvents.h"
#include "forms/Picture.h"

namespace forms {

class Image : public VisualControl, public MouseInput {
  public:
    Image() : VisualControl("Image", 480, 480) {}

    const PicturePtr& Picture() const { return picture_; }
    // Without Stretch the control takes the picture's size.
    void Picture(PicturePtr value);
    bool Stretch() const { return stretch_; }
    void Stretch(bool value) { stretch_ = value; }

  private:
    PicturePtr picture_;
    bool stretch_ = false;
};

}  // namespace forms
