/*
 * Accepts only 0 or 1 as a frame's border style.
 */
#include "forms/Frame.h"

namespace forms {

void Frame::BorderStyle(std::int16_t value) {
    requireValid(value == 0 || value == 1);
    borderStyle_ = value;
}

}  // namespace forms
