#include "forms/InputEvents.h"

#include <array>
#include <optional>

#include "forms/FontMetric.h"
#include "forms/WindowPlacement.h"

#include "Utf8.h"
#include "forms/ControlHost.h"

namespace forms {
namespace {

// A key of the US layout and the characters it types, without and with Shift.
struct LayoutKey {
    std::int16_t code;
    char plain;
    char shifted;
};

constexpr std::array<LayoutKey, 22> kPunctuation{{
    {'0', '0', ')'},      {'1', '1', '!'},  {'2', '2', '@'}, {'3', '3', '#'}, {'4', '4', '$'},
    {'5', '5', '%'},      {'6', '6', '^'},  {'7', '7', '&'}, {'8', '8', '*'}, {'9', '9', '('},
    {keySpace, ' ', ' '}, {186, ';', ':'},  {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'},
    {190, '.', '>'},      {191, '/', '?'},  {192, '`', '~'}, {219, '[', '{'}, {220, '\\', '|'},
    {221, ']', '}'},      {222, '\'', '"'},
}};

struct KeyStroke {
    std::int16_t code;
    std::int16_t shift;
};

// The key that types a character on a US layout; none for characters it has no key for.
std::optional<KeyStroke> strokeOf(char32_t character) {
    if (character >= 'a' && character <= 'z') {
        return KeyStroke{static_cast<std::int16_t>(character - 'a' + 'A'), 0};
    }
    if (character >= 'A' && character <= 'Z') {
        return KeyStroke{static_cast<std::int16_t>(character), shiftMask};
    }
    for (const LayoutKey& key : kPunctuation) {
        if (character == static_cast<unsigned char>(key.plain)) {
            return KeyStroke{key.code, 0};
        }
        if (character == static_cast<unsigned char>(key.shifted)) {
            return KeyStroke{key.code, shiftMask};
        }
    }
    return std::nullopt;
}

// The character a key types (-1: none).
std::int32_t characterOf(std::int16_t keyCode, std::int16_t shift) {
    if ((shift & (ctrlMask | altMask)) != 0) {
        return -1;
    }
    const bool shifted = (shift & shiftMask) != 0;
    if (keyCode == keyBack || keyCode == keyReturn || keyCode == keyEscape) {
        return keyCode;
    }
    if (keyCode >= 'A' && keyCode <= 'Z') {
        return shifted ? keyCode : keyCode - 'A' + 'a';
    }
    for (const LayoutKey& key : kPunctuation) {
        if (key.code == keyCode) {
            return static_cast<unsigned char>(shifted ? key.shifted : key.plain);
        }
    }
    return -1;
}

}  // namespace

void KeyboardInput::key(std::int16_t keyCode, std::int16_t shift, std::int32_t character) {
    // Tab, and Enter and Escape where the form has a Default or Cancel button, belong to the
    // form: the control sees no event of them.
    if (auto* control = dynamic_cast<VisualControl*>(this)) {
        if (control->Host() && control->Host()->windowKey(*control, keyCode, shift)) {
            return;
        }
    }
    // A control that its own KeyDown or KeyPress handlers hid or took the focus from gets no
    // KeyUp: the key's release belongs to the new focus holder.
    auto* visual = dynamic_cast<VisualControl*>(this);
    const bool wasShown = visual != nullptr && visual->Visible();
    const bool hadFocus = visual != nullptr && visual->hasFocus();
    std::int16_t code = keyCode;
    KeyDown.raise(code, shift);
    onKeyDown(code, shift);
    if (character >= 0) {
        deliver(character);
    }
    if ((wasShown && !visual->Visible()) || (hadFocus && !visual->hasFocus())) {
        return;
    }
    std::int16_t upCode = keyCode;
    KeyUp.raise(upCode, shift);
}

bool KeyboardInput::deliver(std::int32_t character) {
    // KeyAscii is 16 bits, as handlers expect it: a character beyond them comes as its two UTF-16
    // halves. Unless a handler drops or replaces it, the control gets it whole.
    const bool pair = character > 0xFFFF;
    const std::int32_t units[2] = {pair ? 0xD800 + ((character - 0x10000) >> 10) : character,
                                   pair ? 0xDC00 + ((character - 0x10000) & 0x3FF) : -1};
    std::int32_t typed = character;
    for (const std::int32_t unit : units) {
        if (unit < 0) {
            continue;
        }
        auto ascii = static_cast<std::int16_t>(static_cast<std::uint16_t>(unit));
        KeyPress.raise(ascii);
        const auto after = static_cast<std::int32_t>(static_cast<std::uint16_t>(ascii));
        if (after == 0 || (after != unit && after >= 0xD800 && after <= 0xDFFF)) {
            typed = -1;
        } else if (after != unit && typed >= 0) {
            typed = after;
        }
    }
    if (typed < 0) {
        return false;
    }
    onCharacter(typed);
    return true;
}

void KeyboardInput::pressKey(std::int16_t keyCode, std::int16_t shift) {
    key(keyCode, shift, characterOf(keyCode, shift));
}

void KeyboardInput::typeText(std::string_view text) {
    const auto characters = detail::codePoints(text);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        char32_t c = characters[i];
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;  // no character: the replacement character
        }
        switch (c) {
            case U'\r':
            case U'\n':
                if (c == U'\n' && i > 0 && characters[i - 1] == U'\r') {
                    continue;  // CR LF is one Enter
                }
                pressKey(keyReturn);
                continue;
            case U'\t':
                pressKey(keyTab);
                continue;
            case U'\b':
                pressKey(keyBack);
                continue;
            case U'\x1b':
                pressKey(keyEscape);
                continue;
            default:
                break;
        }
        const auto stroke = strokeOf(c);
        key(stroke ? stroke->code : std::int16_t{0}, stroke ? stroke->shift : std::int16_t{0},
            static_cast<std::int32_t>(c));
    }
}

void KeyboardInput::typeCharacter(char32_t character) {
    if (character == U'\b') {
        pressKey(keyBack);
        return;
    }
    const auto stroke = strokeOf(character);
    key(stroke ? stroke->code : std::int16_t{0}, stroke ? stroke->shift : std::int16_t{0},
        static_cast<std::int32_t>(character));
}

std::optional<char32_t> typedCharacter(std::int16_t keyAscii) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(keyAscii));
    if (unit == U'\b' || (unit > U' ' && unit != 0x7F && (unit < 0xD800 || unit > 0xDFFF))) {
        return unit;
    }
    return std::nullopt;
}

void MouseInput::click(std::int16_t button, std::int16_t shift, float x, float y) {
    pressMouse(button, shift, x, y);
    releaseMouse(button, shift, x, y);
}

void MouseInput::pressMouse(std::int16_t button, std::int16_t shift, float x, float y) {
    onPointer(x, y);
    if (auto* control = dynamic_cast<VisualControl*>(this)) {
        // The pointer stands where the operator pressed.
        const ScreenRect rect = screenRect(*control);
        pointerPressedAt(rect.left + static_cast<std::int32_t>(twipsToPixels(x)),
                         rect.top + static_cast<std::int32_t>(twipsToPixels(y)));
        control->focusByOperator();
    }
    onButtonDown(button, shift, x, y);
    MouseDown.raise(button, shift, x, y);
    onMousePress(button, shift, x, y);
}

void MouseInput::releaseMouse(std::int16_t button, std::int16_t shift, float x, float y) {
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
