// The number filter of the result views' cell editors.
#pragma once
#include <cstdint>

namespace testlib {

// Digits, space, backspace and "." pass; "," becomes "."; every other character is dropped.
inline void filterNumberKey(std::int16_t& keyAscii) {
    if (keyAscii == ',') {
        keyAscii = '.';
    } else if (!((keyAscii >= '0' && keyAscii <= '9') || keyAscii == ' ' || keyAscii == 8 ||
                 keyAscii == '.')) {
        keyAscii = 0;
    }
}

}  // namespace testlib
