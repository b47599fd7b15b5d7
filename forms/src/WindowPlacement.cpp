/*
 * Maps window handles to controls and works out where controls lie on the screen, in pixels. A
 * control's position is summed in twips through its containers and hosts, then converted. The
 * handle table, the simulated cursor and its move counter are shared state guarded by one mutex,
 * which each accessor locks for itself, so none of them may be called with it held.
 */
#include "forms/WindowPlacement.h"

#include <cmath>
#include <map>
#include <mutex>

#include "forms/Control.h"
#include "forms/ControlHost.h"
#include "forms/Screen.h"

namespace forms {

namespace {
std::mutex placementMutex;
std::map<std::int32_t, VisualControl*> handles;
ScreenPoint cursor;
std::uint64_t moves = 0;

std::int32_t pixels(double twips) {
    return static_cast<std::int32_t>(std::lround(twips / Screen::TwipsPerPixelX()));
}

// The control's top-left corner on the screen, in twips.
void screenOrigin(const VisualControl& control, double& x, double& y) {
    x = control.Left();
    y = control.Top();
    const VisualControl* host = control.Host();
    // The walk stops before the host, whose own offset is added once by the recursive call below;
    // including it here would count it twice.
    for (const VisualControl* c = control.Container(); c && c != host; c = c->Container()) {
        x += c->Left();
        y += c->Top();
    }
    if (host) {
        double hx = 0;
        double hy = 0;
        screenOrigin(*host, hx, hy);
        x += hx;
        y += hy;
    }
}
}  // namespace

namespace detail {
void windowHandleGiven(std::int32_t hWnd, VisualControl* control) {
    std::lock_guard lock(placementMutex);
    handles[hWnd] = control;
}
void windowHandleGone(std::int32_t hWnd) {
    std::lock_guard lock(placementMutex);
    handles.erase(hWnd);
}
}  // namespace detail

VisualControl* controlByHandle(std::int32_t hWnd) {
    std::lock_guard lock(placementMutex);
    auto it = handles.find(hWnd);
    return it == handles.end() ? nullptr : it->second;
}

ScreenRect screenRect(const VisualControl& control) {
    double x = 0;
    double y = 0;
    screenOrigin(control, x, y);
    // Edges are rounded separately rather than rounding the size, so controls that share an edge
    // in twips share it in pixels.
    return {pixels(x), pixels(y), pixels(x + control.Width()), pixels(y + control.Height())};
}

std::optional<ScreenPoint> pointWithin(const VisualControl& control, ScreenPoint at) {
    const ScreenRect rect = screenRect(control);
    // Right and bottom are exclusive: a control spanning 10 to 20 holds x = 19 but not 20.
    if (at.x < rect.left || at.x >= rect.right || at.y < rect.top || at.y >= rect.bottom) {
        return std::nullopt;
    }
    return ScreenPoint{at.x - rect.left, at.y - rect.top};
}

std::optional<ScreenRect> windowRect(std::int32_t hWnd) {
    const VisualControl* control = controlByHandle(hWnd);
    if (!control) {
        return std::nullopt;
    }
    return screenRect(*control);
}

ScreenPoint cursorPosition() {
    std::lock_guard lock(placementMutex);
    return cursor;
}

void setCursorPosition(std::int32_t x, std::int32_t y) {
    std::lock_guard lock(placementMutex);
    cursor = {x, y};
    ++moves;
}

std::uint64_t cursorMoves() {
    std::lock_guard lock(placementMutex);
    return moves;
}

// Places the cursor without counting a move, unlike setCursorPosition.
void pointerPressedAt(std::int32_t x, std::int32_t y) {
    std::lock_guard lock(placementMutex);
    cursor = {x, y};
}

}  // namespace forms
