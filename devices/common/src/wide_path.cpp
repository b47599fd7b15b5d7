/*
 * Converts device paths between UTF-8 and one wchar_t per code point. Both directions refuse
 * surrogates and values above 0x10FFFF, and one bad character makes the whole result empty, not a
 * partial path.
 */
#include "devices/wide_path.h"

#include <cstdint>

#include <platform/utf8.h>

namespace devices {

std::optional<std::wstring> widenUtf8(const std::string& text) {
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<std::uint8_t>(text[i]);
        std::uint32_t code = 0;
        std::size_t extra = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            extra = 3;
        } else {
            return std::nullopt;
        }
        // Checked before the continuation bytes are read: for E2 82 at the end, 0 + 2 reaches the
        // size 2, so text[2] is never touched.
        if (i + extra >= text.size() && extra > 0) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Rejects a code written in more bytes than it needs: C0 80 decodes to 0, below the 0x80
        // that two bytes must reach.
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(static_cast<wchar_t>(code));
        i += extra + 1;
    }
    return out;
}

std::optional<std::string> narrowToUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wide : text) {
        auto code = static_cast<std::uint32_t>(wide);
        // A negative wchar_t becomes a huge unsigned value in the cast, so the upper bound catches
        // it too.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        platform::appendUtf8(out, code);
    }
    return out;
}

}  // namespace devices
