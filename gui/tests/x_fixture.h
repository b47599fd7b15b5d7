// The windows on a real X server with a window manager: Xvfb and openbox of the test program's
// own, started once for the program (skipped where either or xdotool is missing; the screen's
// size and the window manager may be chosen, x_fixture.cpp), the session
// drawing there, and the ways a test waits for the window system and works it as another
// program does (xdotool) and reads what the server has (xcb).
#pragma once

#include <gtest/gtest.h>

#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <forms/Form.h>
#include <forms/ScriptedOperator.h>

#include <xcb/xcb.h>

#include "Session.h"

namespace gui {

// The display the test program's server runs on (":N"); empty when there is none.
const std::string& xDisplayName();

// Whether a window manager (openbox) manages the display; none under OVANT_X_MANAGER=none.
bool xManaged();

// xdotool's command against the test's display; true when it succeeded.
bool xdotool(const std::string& arguments);

// The window system's stacking of the managed windows, bottom to top
// (_NET_CLIENT_LIST_STACKING, which the window manager keeps).
std::vector<xcb_window_t> stacking();

// The titles of the managed windows, bottom to top, for a failure: "\"Test 200\", \"Abort\"".
std::string shownWindows();

// Where a control is on the screen: the middle of its widget, as "x y" for xdotool.
std::string screenMiddleOf(Session& session, const forms::VisualControl& control);

// A rectangle on the screen as the X server has it, in pixels.
struct ServerRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// A window's client area on the screen, as the server has it (not as Qt believes it).
ServerRect serverRect(WId window);
// Where the pointer is on the screen, as the server has it.
QPoint serverPointer();
// Whether the window manager is told that the window may be closed from its frame.
bool closeBoxOffered(WId window);

class XDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Runs the loop until done, waiting on the window system's events; false past a hang
    // guard no loaded machine comes near.
    bool runUntil(const std::function<bool()>& done);
    // A form's window as the window system has it: shown and exposed.
    QWindow* exposedWindowOf(const forms::Form& form);
    // The window that has the keys: activated by openbox on a request (a window's own click
    // would do the same).
    bool activate(const QWindow& window);
    // On the next modal show of the form: once its window is exposed and active, look runs
    // with that window; the form hides after it, which ends its modal run.
    void onActiveModal(const std::string& formName,
                       const std::function<void(forms::Form&, QWindow&)>& look);
    // Input a person makes, sent by xdotool: keys ("Tab", "shift+Tab", "5"; pressed in turn
    // and let go), or a click of the left button at a place of the screen ("x y"). True once
    // a window of this program took the release that ends it, so that what the test looks at
    // next follows it; false past the hang guard when it reached none (no window of it mapped
    // with the keys, or another program's window under the pointer).
    bool type(const std::string& keys);
    bool clickAt(const std::string& where);
    // Whether the input came; a failure naming it and what the screen showed when not.
    static bool arrived(bool came, const std::string& input);

    class Arrivals;
    std::shared_ptr<Arrivals> arrivals_;
    std::shared_ptr<forms::ScriptedOperator> script_ = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scoped_{script_};
    std::unique_ptr<Session> session_;
};

}  // namespace gui
