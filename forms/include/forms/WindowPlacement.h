// Where windows stand on the screen and where the mouse cursor is, in screen pixels: a
// control found by its window handle, its screen rectangle, and the cursor position that
// windows set to put the pointer on a button.
#pragma once

#include <cstdint>
#include <optional>

namespace forms {

class VisualControl;

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The live control that was given this window handle; nullptr when none (never given, or the
// control is gone).
VisualControl* controlByHandle(std::int32_t hWnd);

// The control's rectangle on the screen: its place within its containers and its form, the
// form's own place on the screen.
ScreenRect screenRect(const VisualControl& control);
// A point of the screen within the control's rectangle, counted from its top-left corner
// (none: outside it): a form's gives the point of its client area a renderer draws there.
std::optional<ScreenPoint> pointWithin(const VisualControl& control, ScreenPoint at);
// The same by window handle; empty when no control has the handle.
std::optional<ScreenRect> windowRect(std::int32_t hWnd);

// The mouse cursor (process-wide). setCursorPosition is the program moving the pointer, which
// the renderer does on the screen too (cursorMoves counts those moves); a person's press is
// only noted where it was (pointerPressedAt), the pointer being there already.
ScreenPoint cursorPosition();
void setCursorPosition(std::int32_t x, std::int32_t y);
std::uint64_t cursorMoves();
void pointerPressedAt(std::int32_t x, std::int32_t y);

}  // namespace forms
