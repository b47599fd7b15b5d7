// Texts from outside searched, cut and put together again: whatever the bytes (malformed
// UTF-8 included), a match found must be the searched text at the position given; cutting a
// well-formed text and joining the parts must give it back.
#include <automation/strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using automation::CompareMode;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Whether every character reads back as itself: a malformed byte reads as U+FFFD, and all of
// those match one another, so cutting at them does not give the bytes back.
bool wellFormed(const std::string& text) {
    // Taken from the front of what is left, so that no character is counted from the start
    // again: counting from there each time made this check most of the target's time.
    std::string again;
    for (std::string_view rest = text; !rest.empty();) {
        const std::string first = automation::Left(rest, 1);
        again += automation::ChrW(automation::AscW(first));
        rest.remove_prefix(first.size());
    }
    return again == text;
}

void check(const std::string& text, const std::string& find, CompareMode mode) {
    const std::int32_t length = automation::Len(find);
    for (const std::int32_t at :
         {automation::InStr(1, text, find, mode), automation::InStrRev(text, find, -1, mode)}) {
        if (at > 0) {
            require(automation::StrComp(automation::Mid(text, at, length), find, mode) == 0);
        }
    }
    const auto parts = automation::Split(text, find, -1, mode);
    if (mode == CompareMode::Binary && wellFormed(text) && wellFormed(find)) {
        require(automation::Join(parts, find) == text);
        if (!text.empty()) {
            require(automation::Replace(text, find, find, 1, -1, mode) == text);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t cut = 1 + data[0] % size;
    const std::string all(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string text = all.substr(0, std::min(all.size(), cut));
    const std::string find = all.substr(std::min(all.size(), cut));
    check(text, find, CompareMode::Binary);
    check(text, find, CompareMode::Text);
    return 0;
}
