// A picture (icon, bitmap) as forms carry it: where it came from and its size in pixels.
// Headless there is nothing to draw; the renderer loads the source.
#pragma once

#include <memory>
#include <string>

#include <automation/object.h>

#include "forms/FontMetric.h"

namespace forms {

class Picture : public automation::Object {
  public:
    Picture(std::string source, int widthPixels, int heightPixels)
        : source_(std::move(source)), width_(widthPixels), height_(heightPixels) {}
    const std::string& source() const { return source_; }
    int widthPixels() const { return width_; }
    int heightPixels() const { return height_; }
    double widthTwips() const { return pixelsToTwips(width_); }
    double heightTwips() const { return pixelsToTwips(height_); }

  private:
    std::string source_;
    int width_;
    int height_;
};

using PicturePtr = std::shared_ptr<Picture>;  // empty: no picture

}  // namespace forms
