/*
 * Stores a picture and, unless stretching, resizes the control to fit it.
 */
#include "forms/Image.h"

namespace forms {

void Image::Picture(PicturePtr value) {
    picture_ = std::move(value);
    if (picture_ && !stretch_) {
        Move(Left(), Top(), picture_->widthTwips(), picture_->heightTwips());
    }
}

}  // namespace forms
