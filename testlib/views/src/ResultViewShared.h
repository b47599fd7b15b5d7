// What the result views share: the key's text and the number filter of their cell editors.
#pragma once
#include <cstdint>
#include <string>

#include <host/LanguageService.h>

namespace testlib {

// The key's "Halvex" text; a failed lookup is raised.
inline std::string T(const std::string& key) {
    return host::languageService().GetText("Halvex", key);
}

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
