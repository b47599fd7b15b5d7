// A picture (icon, bitmap) as forms carry it: where it came from and its size in pixels.
// Headless there is nothing to draw; the renderer loads the source, or paints the pixels of
// a drawn picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <automation/object.h>

#include "forms/FontMetric.h"

namespace forms {

class Picture : public automation::Object {
  public:
    Picture(std::string source, int widthPixels, int heightPixels,
            std::vector<std::uint32_t> pixels = {})
        : source_(std::move(source)),
          width_(widthPixels),
          height_(heightPixels),
          pixels_(std::move(pixels)) {}
    const std::string& source() const { return source_; }
    int widthPixels() const { return width_; }
    int heightPixels() const { return height_; }
    double widthTwips() const { return pixelsToTwips(width_); }
    double heightTwips() const { return pixelsToTwips(height_); }
    // Drawn pictures carry their pixels (row by row, 0x00BBGGRR); others none.
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

  private:
    std::string source_;
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
};

using PicturePtr = std::shared_ptr<Picture>;  // empty: no picture

}  // namespace forms
