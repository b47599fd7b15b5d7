// The screen as forms measure it: 15 twips a pixel; headless it is 1024 x 768 pixels, a
// renderer sets the size of the real screen.
#pragma once

#include "forms/FontMetric.h"

namespace forms {

class Screen {
  public:
    static constexpr double TwipsPerPixelX() { return kTwipsPerPixel; }
    static constexpr double TwipsPerPixelY() { return kTwipsPerPixel; }
    static double Width();
    static double Height();
    // Sizes in pixels; values below 1 raise 380.
    static void setSizePixels(int width, int height);
};

}  // namespace forms
