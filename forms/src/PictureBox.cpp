/*
 * Sizes a picture box to its picture while AutoSize is on, and reports the inner area left inside
 * the border.
 */
#include "forms/PictureBox.h"

#include <algorithm>

namespace forms {
namespace {
constexpr double kBorderTwips = 2 * kTwipsPerPixel;
}  // namespace

void PictureBox::Picture(PicturePtr value) {
    picture_ = std::move(value);
    fitToPicture();
}

void PictureBox::AutoSize(bool value) {
    autoSize_ = value;
    fitToPicture();
}

void PictureBox::BorderStyle(std::int16_t value) {
    requireValid(value == 0 || value == 1);
    borderStyle_ = value;
}

// Style 1 takes two pixels at each of two opposite edges, four in all. The inner sizes stop at
// zero when the box is narrower than that.
double PictureBox::border() const {
    return borderStyle_ == 1 ? 2 * kBorderTwips : 0.0;
}

double PictureBox::ScaleWidth() const {
    return std::max(0.0, Width() - border());
}

double PictureBox::ScaleHeight() const {
    return std::max(0.0, Height() - border());
}

void PictureBox::onMoved(bool resized) {
    if (resized) {
        Resize.raise();
    }
}

void PictureBox::fitToPicture() {
    if (autoSize_ && picture_) {
        Move(Left(), Top(), picture_->widthTwips() + border(), picture_->heightTwips() + border());
    }
}

}  // namespace forms
