// Reading UTF-8 one character at a time, telling malformed bytes apart: documents, the
// report cell parser and the PDF surface.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

struct Utf8Character {
    std::uint32_t code = 0;
    std::size_t length = 1;  // bytes taken; 1 for a malformed sequence
    bool valid = false;      // false: text[pos] is a stray byte (code holds its value)
};

inline Utf8Character readUtf8(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        code = lead & 0x07;
    }
    bool valid = length > 0 && pos + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[pos + k]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
    }
    valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
            code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
        return {lead, 1, false};
    }
    return {code, length, true};
}

}  // namespace host
