/*
 * Draws the instrument library's pictures pixel by pixel and enters them by name, so that no image
 * files are needed. Each drawing function fills a Canvas and returns its pixels; the static object
 * entered hands these functions to forms::NamedPictures with their sizes. The accessors at the end
 * then load by the same library and picture names, so a name changed in one place must be changed
 * in the other.
 */
#include "Pictures.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <forms/NamedPictures.h>
#include <forms/SystemColors.h>

namespace instrument {
namespace {

// Colours hold red in the lowest byte, then green, then blue: 0x000000C8 is a pure red, and
// 0x00A05020 is mostly blue.
constexpr std::uint32_t kDark = 0x00303030;
constexpr std::uint32_t kBlue = 0x00A05020;
constexpr std::uint32_t kRed = 0x000000C8;
constexpr std::uint32_t kWhite = 0x00FFFFFF;

using Pixels = std::vector<std::uint32_t>;

struct Canvas {
    int width;
    int height;
    Pixels pixels;
    // The window's face as background, so the picture sits on its window without a box.
    Canvas(int w, int h)
        : width(w),
          height(h),
          pixels(static_cast<std::size_t>(w * h), forms::resolveColor(forms::sysButtonFace)) {}
    void set(int x, int y, std::uint32_t colour) {
        // Points outside are dropped, so shapes may overlap the edge without writing beyond the
        // pixels, which lie row by row.
        if (x >= 0 && y >= 0 && x < width && y < height) {
            pixels[static_cast<std::size_t>(y * width + x)] = colour;
        }
    }
    void box(int x0, int y0, int x1, int y1, std::uint32_t colour) {
        // Both corners belong to the box: from (7, 2) to (8, 13) is 2 wide and 12 high.
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                set(x, y, colour);
            }
        }
    }
};

// A detector (a dark box with a blue window) at the left, with `waves` arcs to its right.
Pixels scanning(int width, int height, int waves) {
    Canvas c(width, height);
    c.box(2, height / 2 - 6, 11, height / 2 + 6, kDark);
    c.box(4, height / 2 - 4, 9, height / 2 - 1, kBlue);
    const double cx = 11;
    const double cy = height / 2.0;
    for (int w = 1; w <= waves; ++w) {
        // Wave 1 has radius 7 and wave 2 radius 13, centred on the detector's right edge; in a 32
        // pixel picture the outer one reaches x = 24.
        const double radius = 6.0 * w + 1;
        for (int y = 0; y < height; ++y) {
            for (int x = 12; x < width; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                // Keeps a ring about two pixels thick and cuts it at 0.7 of the radius above and
                // below, which leaves an arc of roughly 44 degrees to either side of the middle.
                if (std::abs(d - radius) < 1.0 && std::abs(y - cy) < radius * 0.7) {
                    c.set(x, y, kBlue);
                }
            }
        }
    }
    return c.pixels;
}

Pixels usb(int width, int height) {
    // The coordinates are fixed for 16 x 16; another size would clip or leave space, not scale.
    Canvas c(width, height);
    c.box(7, 2, 8, 13, kDark);    // the stem
    c.box(5, 12, 10, 14, kDark);  // the plug
    c.box(3, 5, 4, 8, kDark);     // left arm
    c.box(4, 8, 7, 9, kDark);
    c.box(11, 4, 12, 7, kDark);  // right arm
    c.box(8, 7, 11, 8, kDark);
    c.box(6, 0, 9, 1, kBlue);  // the tip
    return c.pixels;
}

Pixels radio(int width, int height) {
    Canvas c(width, height);
    c.box(7, 5, 8, 15, kDark);  // the mast
    c.box(6, 3, 9, 5, kBlue);   // its head
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x - 7.5, y - 4.0);
            // Of a circle with radius 6 around the mast's head, the columns 4 to 11 and the rows
            // from 9 down are left out, so two arcs remain, one at each side.
            if (std::abs(d - 6.0) < 0.8 && std::abs(x - 7.5) > 3.5 && y < 9) {
                c.set(x, y, kBlue);
            }
        }
    }
    return c.pixels;
}

Pixels error(int width, int height) {
    Canvas c(width, height);
    // For 34 pixels the radius is 16, which leaves a one pixel margin; the corners outside the
    // disc keep the window's colour.
    const double r = width / 2.0 - 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The half pixel measures from pixel centres, so the disc comes out symmetric.
            const double dx = x + 0.5 - width / 2.0;
            const double dy = y + 0.5 - height / 2.0;
            if (std::hypot(dx, dy) <= r) {
                // Points close to either diagonal form the cross, and the limit of half the
                // radius, 8 here, ends its arms well inside the disc.
                const bool cross = (std::abs(dx - dy) < 2.5 || std::abs(dx + dy) < 2.5) &&
                                   std::abs(dx) < r * 0.5 && std::abs(dy) < r * 0.5;
                c.set(x, y, cross ? kWhite : kRed);
            }
        }
    }
    return c.pixels;
}

struct Entered {
    forms::NamedPictures pictures{kPictureLibrary};
    Entered() {
        pictures.add("Scan1", 32, 32, [](int w, int h) { return scanning(w, h, 1); });
        pictures.add("Scan2", 32, 32, [](int w, int h) { return scanning(w, h, 2); });
        pictures.add("USB", 16, 16, usb);
        pictures.add("Radio", 16, 16, radio);
        pictures.add("Error", 34, 34, error);
    }
};

// Built during static initialisation, so the pictures are entered before ordinary code asks for
// them; other static initialisers cannot count on that order.
const Entered entered;

}  // namespace

forms::PicturePtr scanPicture(int frame) {
    // The frame number completes the name, so it must be 1 or 2, the two frames entered above.
    return forms::LoadResPicture(kPictureLibrary, "Scan" + std::to_string(frame));
}
forms::PicturePtr usbPicture() {
    return forms::LoadResPicture(kPictureLibrary, "USB");
}
forms::PicturePtr radioPicture() {
    return forms::LoadResPicture(kPictureLibrary, "Radio");
}
forms::PicturePtr errorPicture() {
    return forms::LoadResPicture(kPictureLibrary, "Error");
}

}  // namespace instrument
