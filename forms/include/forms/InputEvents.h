// The keyboard and mouse events that many controls raise, and the operator's input that
// produces them (the renderer and tests call press/type/click; the control's own reaction
// to an input runs between the events, in the order the pages' handlers rely on).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <automation/event.h>

namespace forms {

// Key codes, shift masks and mouse buttons.
enum KeyCode : std::int16_t {
    keyBack = 8,
    keyTab = 9,
    keyReturn = 13,
    keyEscape = 27,
    keySpace = 32,
    keyPageUp = 33,
    keyPageDown = 34,
    keyEnd = 35,
    keyHome = 36,
    keyLeft = 37,
    keyUp = 38,
    keyRight = 39,
    keyDown = 40,
    keyInsert = 45,
    keyDelete = 46,
    keyApps = 93,  // the menu key
    keyF2 = 113,
    keyF10 = 121,
};
enum ShiftMask : std::int16_t { shiftMask = 1, ctrlMask = 2, altMask = 4 };
enum MouseButton : std::int16_t { leftButton = 1, rightButton = 2, middleButton = 4 };

class KeyboardInput {
  public:
    virtual ~KeyboardInput() = default;

    automation::Event<std::int16_t&, std::int16_t> KeyDown;  // KeyCode, Shift
    automation::Event<std::int16_t&> KeyPress;               // KeyAscii; 0 drops the key
    automation::Event<std::int16_t&, std::int16_t> KeyUp;    // KeyCode, Shift

    // The operator presses and releases a key. Keys that produce a character (Enter,
    // Backspace, Escape and the character keys of a US layout) raise KeyPress between
    // KeyDown and KeyUp. Tab, and Enter and Escape where the window has a Default or Cancel
    // button, are the window's (ControlHost::windowKey) unless the control takes them itself
    // (takesEnter, takesEscape): the control sees none of them.
    void pressKey(std::int16_t keyCode, std::int16_t shift = 0);
    // The operator types text (UTF-8), one key per character: the key code of its key on a
    // US layout with the Shift flag it needs (0 for a character without a key); KeyPress
    // carries 16 bits, the control gets the character whole.
    void typeText(std::string_view text);
    // Types again, into this control, a character that a key press elsewhere carried
    // (typedCharacter): a grid hands the first key typed on a cell to the cell's editor.
    void typeCharacter(char32_t character);

  protected:
    // A key after KeyDown (keyCode 0 when a handler dropped it).
    virtual void onKeyDown(std::int16_t keyCode, std::int16_t shift) {}
    // A character that came through KeyPress.
    virtual void onCharacter(std::int32_t character) {}
    // A character as typed, without its key: KeyPress (the program's filter), then
    // onCharacter unless a handler dropped it (false). A paste hands each character in so.
    bool deliver(std::int32_t character);

  private:
    void key(std::int16_t keyCode, std::int16_t shift, std::int32_t character);
};

// The character a KeyPress carries when it types into a text: a printable character or
// backspace; nothing for Space, Enter, Escape, other control characters and a lone UTF-16 half
// (the keys a grid acts on itself).
std::optional<char32_t> typedCharacter(std::int16_t keyAscii);

class MouseInput {
  public:
    virtual ~MouseInput() = default;

    automation::Event<> Click;
    // Button, Shift, X, Y (X and Y in twips inside the control).
    automation::Event<std::int16_t, std::int16_t, float, float> MouseDown;
    automation::Event<std::int16_t, std::int16_t, float, float> MouseUp;
    // The wheel turned over the control: Rotation, a multiple of 120 per notch (positive
    // away from the operator); a handler may change it, 0 stops the control's own scrolling.
    automation::Event<std::int32_t&> MouseWheel;

    // The operator clicks at (x, y): the focus moves to a control that can take it, then
    // MouseDown, the control's reaction, MouseUp, Click (Click for the left button only).
    void click(std::int16_t button = leftButton, std::int16_t shift = 0, float x = 0, float y = 0);
    // The two halves of a click, for a person's mouse: the press (MouseDown and the
    // control's reaction) and the release (MouseUp, then Click for the left button).
    void pressMouse(std::int16_t button, std::int16_t shift, float x, float y);
    void releaseMouse(std::int16_t button, std::int16_t shift, float x, float y);
    // The operator turns the wheel: MouseWheel, then the control scrolls.
    void turnWheel(std::int32_t rotation);

  protected:
    // The pointer is over (x, y), before any event of the press.
    virtual void onPointer(float x, float y) {}
    // The control's reaction to a press that comes before MouseDown (the flex grid makes the
    // pressed cell current first, so MouseDown's handlers read the pressed cell).
    virtual void onButtonDown(std::int16_t button, std::int16_t shift, float x, float y) {}
    // The control's reaction to a press, after MouseDown and before MouseUp.
    virtual void onMousePress(std::int16_t button, std::int16_t shift, float x, float y) {}
    // The control's own scrolling by the wheel.
    virtual void onWheel(std::int32_t rotation) {}
    // Whether a left click raises Click (a list clicked outside its items does not).
    virtual bool clickRaisesClick(float x, float y) const { return true; }
};

}  // namespace forms
