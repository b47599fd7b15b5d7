// The windows on a real X server with a window manager: Xvfb and openbox of the test program's
// own, started once for the program (skipped where either or xdotool is missing; the screen's
// size and the window manager may be chosen, x_fixture.cpp), the session
// drawing there, and the ways a test waits for the window system and works it as another
// program does (xdotool) and reads what the server has (xcb).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <forms/Application.h>
#include <forms/Form.h>
#include <forms/ScriptedOperator.h>

#include <xcb/xcb.h>

#include "FormWindow.h"
#include "Session.h"

namespace gui {

// The display the test program's server runs on (":N"); empty when there is none.
const std::string& xDisplayName();

// Whether a window manager (openbox) manages the display; none under OVANT_X_MANAGER=none.
bool xManaged();

// xdotool's command against the test's display; true when it succeeded. A failure fails the
// running case, naming the command, and ends its waits (runUntil) at once.
bool xdotool(const std::string& arguments);

// The window system's stacking of the managed windows, bottom to top
// (_NET_CLIENT_LIST_STACKING, which the window manager keeps).
std::vector<xcb_window_t> stacking();

// The window that has the keys as the window manager tells it (_NET_ACTIVE_WINDOW; none when
// no window has them).
xcb_window_t activeWindow();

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
// A window's whole rectangle with the frame the window manager put around it: the client's
// place as the server has it, widened by the frame's extents the manager announces
// (_NET_FRAME_EXTENTS; none without a manager). (wmctrl's own place counts openbox's frame
// twice.)
ServerRect framedRect(WId window);
// Where the pointer is on the screen, as the server has it.
QPoint serverPointer();
// Whether the window manager is told that the window may be closed from its frame.
bool closeBoxOffered(WId window);

// The form of that class loaded and shown (a window a test element performs), once it shows.
template <typename F>
std::shared_ptr<F> shownForm() {
    for (const auto& form : forms::Forms()) {
        if (auto shown = std::dynamic_pointer_cast<F>(form); shown && shown->Visible()) {
            return shown;
        }
    }
    return nullptr;
}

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
    // with the keys, or another program's window under the pointer). Another button (2 the
    // middle, 3 the right) may be clicked.
    bool type(const std::string& keys);
    bool clickAt(const std::string& where, int button = 1);
    // Whether the input came; a failure naming it and what the screen showed when not.
    static bool arrived(bool came, const std::string& input);
    // A key pressed and let go, as xdotool names it ("Tab", "shift+Tab"), not waited for.
    static bool key(const char* name) {
        return xdotool(std::string("key --clearmodifiers ") + name);
    }
    // A form's window as the window system shows it: exposed (nullptr: not yet).
    QWindow* exposed(const forms::Form& form) const {
        FormWindow* window = session_->windowOf(form);
        QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
        return handle != nullptr && handle->isExposed() ? handle : nullptr;
    }
    // The form's window shows and has the keys: input sent now reaches it, not a window
    // over it that is still going.
    bool focused(const forms::Form& form) const {
        QWindow* window = exposed(form);
        return window != nullptr && QGuiApplication::focusWindow() == window;
    }

    // A person who looks every 100 ms while the models run their own loops (a test's run,
    // a modal window, a message box): each look does the step whose time has come, and the
    // steps end with the last. Each step, and the close of what the person drove after the
    // last, is bounded: past kStepBound the case fails naming what it waited for (an event
    // the window manager dropped, a window that never came), and the person closes every
    // window and box still up, which ends the loops that hold the test.
    struct Step {
        std::string waitsFor;       // for the failure: "waited 60 s for <waitsFor>"
        std::function<bool()> act;  // true: done, go on with the next
    };
    static constexpr std::chrono::seconds kStepBound{60};
    class Person {
      public:
        explicit Person(std::vector<Step> steps) : steps_(std::move(steps)) {
            timer_ = forms::Application::instance().setTimer(100, [this] { look(); });
        }
        ~Person() { forms::Application::instance().killTimer(timer_); }
        Person(const Person&) = delete;
        Person& operator=(const Person&) = delete;

        bool done() const { return next_ >= steps_.size() && !gaveUp_; }
        bool gaveUp() const { return gaveUp_; }
        // Where the person stopped, for the failure: "stopped at step N".
        std::string reached() const {
            return next_ >= steps_.size() && !gaveUp_
                       ? "the end"
                       : "step " + std::to_string(next_ + 1) + " (" + waitsFor() + ")";
        }

      private:
        std::string waitsFor() const {
            return next_ < steps_.size() ? steps_[next_].waitsFor
                                         : "the windows it drove to close after the last step";
        }
        void look() {
            if (busy_) {
                return;
            }
            if (gaveUp_) {
                closeEverything();
                return;
            }
            if (std::chrono::steady_clock::now() - stepStart_ > kStepBound) {
                ADD_FAILURE() << "stopped at step " << next_ + 1 << ": waited "
                              << kStepBound.count() << " s for " << waitsFor()
                              << "; the screen showed (bottom to top) " << shownWindows()
                              << ", the keys with "
                              << (QGuiApplication::focusWindow() != nullptr
                                      ? QGuiApplication::focusWindow()->title().toStdString()
                                      : std::string("no window of this program"));
                gaveUp_ = true;
                closeEverything();
                return;
            }
            if (next_ >= steps_.size()) {
                // The loops the last step ends are closing. A press the window manager passed
                // over (it may, or the window was busy) is made again a second later, as a
                // person does; the step's own checks keep it from a window that went.
                if (!steps_.empty() && ++looksAfterLast_ % 10 == 0) {
                    busy_ = true;
                    steps_.back().act();
                    busy_ = false;
                }
                return;
            }
            busy_ = true;  // a step's own loop (a click that runs a command) looks no further
            const bool stepped = steps_[next_].act();
            busy_ = false;
            if (stepped) {
                ++next_;
                stepStart_ = std::chrono::steady_clock::now();
            }
        }
        // What holds the test: message boxes and dialogs, then the forms shown.
        static void closeEverything() {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->done(QDialog::Rejected);
            }
            for (const auto& form : forms::Forms()) {
                if (form->Visible()) {
                    form->Hide();
                }
            }
        }

        std::vector<Step> steps_;
        std::size_t next_ = 0;
        bool busy_ = false;
        bool gaveUp_ = false;
        int looksAfterLast_ = 0;
        forms::Application::TimerId timer_ = 0;
        std::chrono::steady_clock::time_point stepStart_ = std::chrono::steady_clock::now();
    };

    class Arrivals;
    std::shared_ptr<Arrivals> arrivals_;
    std::shared_ptr<forms::ScriptedOperator> script_ = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scoped_{script_};
    std::unique_ptr<Session> session_;
};

}  // namespace gui
