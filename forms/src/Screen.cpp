/*
 * Holds the screen size as two atomic pixel counts, 1024 by 768 until set, and reports them in
 * twips; both must be at least 1.
 */
#include "forms/Screen.h"

#include <atomic>

#include "forms/Control.h"

namespace forms {
namespace {

std::atomic<int> screenWidth{1024};
std::atomic<int> screenHeight{768};

}  // namespace

double Screen::Width() {
    return screenWidth.load() * static_cast<double>(kTwipsPerPixel);
}

double Screen::Height() {
    return screenHeight.load() * static_cast<double>(kTwipsPerPixel);
}

void Screen::setSizePixels(int width, int height) {
    requireValid(width >= 1 && height >= 1);
    screenWidth = width;
    screenHeight = height;
}

}  // namespace forms
