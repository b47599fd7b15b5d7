// The screen as forms measure it: headless it is 1024 x 768 pixels at 15 twips a pixel.
#pragma once

#include "forms/FontMetric.h"

namespace forms {

class Screen {
  public:
    static constexpr double TwipsPerPixelX() { return kTwipsPerPixel; }
    static constexpr double TwipsPerPixelY() { return kTwipsPerPixel; }
    static constexpr double Width() { return 1024.0 * kTwipsPerPixel; }
    static constexpr double Height() { return 768.0 * kTwipsPerPixel; }
};

}  // namespace forms
