/*
 * Turns a colour into plain RGB: an ordinary one just loses its top byte, and a system colour is
 * looked up by its low byte in a fixed table.
 */
#include "forms/SystemColors.h"

#include <array>

namespace forms {

Color resolveColor(Color color) {
    if (!isSystemColor(color)) {
        return color & 0x00FFFFFFu;
    }
    // The classic scheme, by system colour index.
    static constexpr std::array<Color, 25> kScheme = {
        RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
        RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
        RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
        RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
        RGB(255, 255, 225)};
    const Color index = color & 0xFFu;
    // Indexes 0 to 24 are in the table; a higher one gives colorBlack instead of reading past the
    // end.
    return index < kScheme.size() ? kScheme[index] : colorBlack;
}

}  // namespace forms
