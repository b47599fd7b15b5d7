/*
 * Paints small check box, plus and minus pictures in memory. A function makes a Canvas, fills
 * rectangles on it, later ones covering earlier ones, and ends with picture, which hands over the
 * pixels.
 */
#include "testlib/DrawnPictures.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace testlib {

namespace {

// 0x00BBGGRR
constexpr std::uint32_t kMask = 0x00C0C0C0;
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kBlack = 0x00000000;
constexpr std::uint32_t kShadow = 0x00808080;
constexpr std::uint32_t kGreen = 0x00008000;
// Red is the lowest byte in this order; the same 0xC0 in the third byte would be blue.
constexpr std::uint32_t kRed = 0x000000C0;

struct Canvas {
    int width, height;
    std::vector<std::uint32_t> pixels;

    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), kMask) {}
    // Both corners are included, so 2 to 14 is 13 pixels; parts outside the canvas are cut off.
    void fill(int left, int top, int right, int bottom, std::uint32_t colour) {
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (x >= 0 && y >= 0 && x < width && y < height) {
                    pixels[static_cast<std::size_t>(y * width + x)] = colour;
                }
            }
        }
    }
    forms::PicturePtr picture(const char* source) {
        // The pixels are moved out, so this has to be the last use of a canvas.
        return std::make_shared<forms::Picture>(source, width, height, std::move(pixels));
    }
};

}  // namespace

forms::PicturePtr checkBoxPicture(bool ticked) {
    Canvas canvas(17, 17);
    canvas.fill(2, 2, 14, 14, kShadow);
    canvas.fill(3, 3, 13, 13, kWhite);
    if (ticked) {
        // A tick three pixels thick: down from (5, 7) to (7, 9), then up to (11, 5).
        for (int i = 0; i <= 2; ++i) {
            canvas.fill(5 + i, 7 + i, 5 + i, 9 + i, kBlack);
        }
        // Starts at 1 because column 7 is already drawn; i = 4 fills column 11, rows 5 to 7.
        for (int i = 1; i <= 4; ++i) {
            canvas.fill(7 + i, 9 - i, 7 + i, 11 - i, kBlack);
        }
    }
    return canvas.picture(ticked ? "ticked box" : "empty box");
}

forms::PicturePtr addPicture() {
    Canvas canvas(16, 16);
    canvas.fill(6, 2, 9, 13, kGreen);
    canvas.fill(2, 6, 13, 9, kGreen);
    return canvas.picture("add");
}

forms::PicturePtr removePicture() {
    Canvas canvas(16, 16);
    canvas.fill(2, 6, 13, 9, kRed);
    return canvas.picture("remove");
}

}  // namespace testlib
