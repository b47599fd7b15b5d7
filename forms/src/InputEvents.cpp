#include "forms/InputEvents.h"

#include "forms/PopupMenus.h"

#include "Utf8.h"

namespace forms {
namespace {

// The key code of a character key: letters as their capital, digits as themselves.
std::int16_t keyCodeOf(std::int32_t character) {
    if (character >= 'a' && character <= 'z') {
        return static_cast<std::int16_t>(character - 'a' + 'A');
    }
    if (character < 128) {
        return static_cast<std::int16_t>(character);
    }
    return 0;
}

}  // namespace

void KeyboardInput::key(std::int16_t keyCode, std::int16_t shift, std::int32_t character) {
    std::int16_t code = keyCode;
    KeyDown.raise(code, shift);
    onKeyDown(code, shift);
    if (character >= 0) {
        auto ascii = static_cast<std::int16_t>(character);
        KeyPress.raise(ascii);
        if (ascii != 0) {
            onCharacter(ascii);
        }
    }
    std::int16_t upCode = keyCode;
    KeyUp.raise(upCode, shift);
}

void KeyboardInput::pressKey(std::int16_t keyCode, std::int16_t shift) {
    const bool producesCharacter =
        keyCode == keyBack || keyCode == keyReturn || keyCode == keyEscape || keyCode == keySpace ||
        (keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z');
    std::int32_t character = -1;
    if (producesCharacter && (shift & (ctrlMask | altMask)) == 0) {
        character = keyCode;
        if (keyCode >= 'A' && keyCode <= 'Z' && (shift & shiftMask) == 0) {
            character = keyCode - 'A' + 'a';
        }
    }
    key(keyCode, shift, character);
}

void KeyboardInput::typeText(std::string_view text) {
    for (char32_t c : detail::codePoints(text)) {
        const auto character = static_cast<std::int32_t>(c);
        const std::int16_t shift =
            (character >= 'A' && character <= 'Z') ? std::int16_t{shiftMask} : std::int16_t{0};
        key(keyCodeOf(character), shift, character);
    }
}

void MouseInput::click(std::int16_t button, std::int16_t shift, float x, float y) {
    setCursorPos(static_cast<std::int32_t>(x / 15), static_cast<std::int32_t>(y / 15));
    onPointer(x, y);
    MouseDown.raise(button, shift, x, y);
    onMousePress(button, shift, x, y);
    MouseUp.raise(button, shift, x, y);
    if (button == leftButton && clickRaisesClick(x, y)) {
        Click.raise();
    }
}

void MouseInput::turnWheel(std::int32_t rotation) {
    MouseWheel.raise(rotation);
    if (rotation != 0) {
        onWheel(rotation);
    }
}

}  // namespace forms
