// The windows on a small screen (800x600 as CTest runs it), with openbox and with no window
// manager (x_fixture.cpp): a click behind a modal box gives the box back the keys, and Return
// answers it; the owner takes nothing of it; with no window manager the windows draw their own
// caption. Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <forms/Application.h>
#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Operator.h>

#include <xcb/xcb.h>

#include "FormWindow.h"
#include "Session.h"
#include "Views.h"
#include "x_fixture.h"

namespace gui::screens {
namespace {

// The head of an input extension's device event, as the X server sends it (Qt takes the
// pointer through that extension where the server has it).
struct DeviceEvent {
    std::uint8_t responseType;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType;
    std::uint16_t device;
    std::uint32_t time;
    std::uint32_t detail;
    std::uint32_t root;
    std::uint32_t event;
};
constexpr std::uint16_t kDeviceKeyPress = 2;
constexpr std::uint16_t kDeviceButtonPress = 4;

// Presses of a mouse button on a window and of any key, as the X server delivered them to
// the program.
class InputWatch final : public QAbstractNativeEventFilter {
  public:
    explicit InputWatch(WId window) : window_(static_cast<xcb_window_t>(window)) {
        qApp->installNativeEventFilter(this);
    }
    ~InputWatch() override { qApp->removeNativeEventFilter(this); }
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const int kind = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7F;
        if (kind == XCB_BUTTON_PRESS) {
            clicked =
                clicked || static_cast<const xcb_button_press_event_t*>(message)->event == window_;
        } else if (kind == XCB_KEY_PRESS) {
            ++keys;
        } else if (kind == XCB_GE_GENERIC) {
            const auto* event = static_cast<const DeviceEvent*>(message);
            clicked =
                clicked || (event->eventType == kDeviceButtonPress && event->event == window_);
            keys += event->eventType == kDeviceKeyPress ? 1 : 0;
        }
        return false;
    }
    bool clicked = false;
    int keys = 0;

  private:
    xcb_window_t window_;
};

// The window behind the boxes: a command button counts what reaches it.
class Owner : public forms::Form {
  public:
    Owner() : Form("FOwner") {
        Caption("Test window");
        Move(600, 600, 9000, 6000);
        auto button = add<forms::CommandButton>("cmdStart");
        button->Caption("Start");
        button->Move(240, 240, 1815, 495);
        button->Click.connect([this] { ++clicks; });
        start = button;
    }
    std::shared_ptr<forms::CommandButton> start;
    int clicks = 0;
};

// A modal dialog whose default button answers it.
class Dialog : public forms::Form {
  public:
    Dialog() : Form("FDialog") {
        Caption("Limits");
        Move(0, 0, 3600, 1800);
        auto button = add<forms::CommandButton>("cmdOK");
        button->Caption("OK");
        button->Default(true);
        button->Move(1200, 600, 1215, 375);
        button->Click.connect([this] {
            answered = true;
            Hide();
        });
    }
    bool answered = false;
};

class XScreenTest : public XDisplayTest {
  protected:
    // Whether the X server's keyboard focus is on that window.
    static bool xFocusIs(WId window) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
        if (connection == nullptr) {
            return false;
        }
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        const bool on = reply != nullptr && reply->focus == static_cast<xcb_window_t>(window);
        std::free(reply);
        return on;
    }
    // The modal window that has the keys, once it shows (nullptr: not yet).
    static QWindow* modalWithTheKeys() {
        QWindow* modal = QGuiApplication::modalWindow();
        return modal != nullptr && modal->isExposed() && QGuiApplication::focusWindow() == modal
                   ? modal
                   : nullptr;
    }
};

// Each modal box over the test window: once it has the keys, a click on the window's Start
// button behind it; the box gets the keys back (raised), the button took nothing, and Return
// answers the box with its default answer.
TEST_F(XScreenTest, AClickBehindAModalBoxGivesTheBoxBackTheKeys) {
    const forms::ScopedOperator person(session_->person());
    struct Case {
        const char* what;
        std::function<bool()> ask;  // true: answered with the default answer
    };
    const std::vector<Case> cases = {
        {"the abort question",
         [] {
             return forms::MsgBox("Do you want to abort the test run?",
                                  forms::yesNo + forms::iconQuestion + forms::defaultButton2,
                                  "Ovant") == forms::answerNo;
         }},
        {"the shut-down box",
         [] {
             return forms::MsgBox("Detector is shutdown. Please restart the detector.",
                                  forms::okOnly + forms::iconCritical,
                                  "Detector Shutdown") == forms::answerOK;
         }},
        {"a modal dialog",
         [] {
             auto dialog = std::make_shared<Dialog>();
             dialog->Show(forms::modal);
             forms::Unload(*dialog);
             return dialog->answered;
         }},
    };
    auto& application = forms::Application::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owner = std::make_shared<Owner>();
        owner->Show();
        QWindow* window = exposedWindowOf(*owner);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(activate(*window));
        bool keyed = false;
        const auto steps = application.setTimeout(0, [&] {
            QWindow* box = nullptr;
            ASSERT_TRUE(runUntil([&] { return (box = modalWithTheKeys()) != nullptr; }))
                << "the box shows with the keys";
            InputWatch input(window->winId());
            ASSERT_TRUE(
                xdotool("mousemove " + screenMiddleOf(*session_, *owner->start) + " click 1"));
            ASSERT_TRUE(runUntil([&] { return input.clicked; })) << "the click reached the window";
            // A key pressed while the keys are on their way back may reach the window behind;
            // a person presses it again.
            for (int tries = 0; tries < 3 && QGuiApplication::modalWindow() == box; ++tries) {
                ASSERT_TRUE(runUntil([&] { return modalWithTheKeys() == box; }))
                    << "the box has the keys again";
                const int keys = input.keys;
                keyed = xdotool("key --clearmodifiers Return");
                ASSERT_TRUE(runUntil([&] { return input.keys > keys; })) << "the key reached it";
            }
        });
        // Unanswered, the box goes at the hang guard.
        const auto guard = application.setTimeout(120'000, [&] {
            session_->person()->withdraw(
                [](const forms::MessageBoxRequest&) { return std::int32_t{forms::answerYes}; });
            for (const auto& form : forms::Forms()) {
                if (form->Name() == "FDialog") {
                    form->Hide();
                }
            }
        });
        const bool answered = c.ask();
        application.killTimer(steps);
        application.killTimer(guard);
        session_->person()->withdraw({});
        EXPECT_TRUE(keyed);
        EXPECT_TRUE(answered) << "Return answered it";
        EXPECT_EQ(owner->clicks, 0) << "the window behind took the click";
        forms::Unload(*owner);
    }
}

// A notice (a modeless window, as the sleep notice) shown while the test window runs modal:
// a click on the window's Start button behind it gives the notice back the keys, the button
// takes nothing (the notice blocks its window until answered), and Return presses the
// notice's default button.
TEST_F(XScreenTest, ANoticeOverTheModalWindowBlocksItUntilAnswered) {
    auto owner = std::make_shared<Owner>();
    auto notice = std::make_shared<Dialog>();
    notice->Caption("Detector Sleep");
    auto& application = forms::Application::instance();
    bool keyed = false;
    const auto steps = application.setTimeout(0, [&] {
        notice->Show();
        QWindow* window = exposedWindowOf(*owner);
        ASSERT_NE(window, nullptr) << "the test window shows";
        QWindow* shown = nullptr;
        ASSERT_TRUE(runUntil([&] {
            shown = exposedWindowOf(*notice);
            return shown != nullptr && QGuiApplication::focusWindow() == shown;
        })) << "the notice shows with the keys";
        InputWatch input(window->winId());
        ASSERT_TRUE(xdotool("mousemove " + screenMiddleOf(*session_, *owner->start) + " click 1"));
        ASSERT_TRUE(runUntil([&] { return input.clicked; })) << "the click reached the window";
        for (int tries = 0; tries < 3 && !notice->answered; ++tries) {
            // The keys go where the X server's focus is, which Qt's focus may run ahead of.
            ASSERT_TRUE(runUntil([&] {
                return QGuiApplication::focusWindow() == shown && xFocusIs(shown->winId());
            })) << "the notice has the keys again";
            const int keys = input.keys;
            keyed = xdotool("key --clearmodifiers Return");
            ASSERT_TRUE(runUntil([&] { return input.keys > keys; })) << "the key reached it";
            // Answered, or the key went while the keys were on their way back: again.
            ASSERT_TRUE(runUntil([&] {
                return notice->answered || QGuiApplication::focusWindow() != shown;
            })) << "Return answered the notice";
        }
        owner->Hide();
    });
    // Unanswered, both go at the hang guard.
    const auto guard = application.setTimeout(120'000, [&] {
        notice->Hide();
        owner->Hide();
    });
    owner->Show(forms::modal);
    application.killTimer(steps);
    application.killTimer(guard);
    EXPECT_TRUE(keyed);
    EXPECT_TRUE(notice->answered) << "Return answered the notice";
    EXPECT_EQ(owner->clicks, 0) << "the window behind the notice took the click";
    forms::Unload(*notice);
    forms::Unload(*owner);
}

// A window as large as the survey's (1092x593) and one wider than the screen: each stands on
// the screen with its frame, at most the screen's size; Tab reaches the button at its far
// corner, scrolled into sight, and Space presses it.
TEST_F(XScreenTest, AWindowLargerThanTheScreenStandsOnItAndScrollsToEveryControl) {
    struct Case {
        const char* what;
        double width;  // the client area's, in twips
        double height;
    };
    const std::vector<Case> cases = {{"as the survey", 16380, 8895}, {"wider", 13500, 4200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = std::make_shared<forms::Form>("FLarge");
        form->Caption("Large");
        form->Move(3000, 3000, c.width + 120, c.height + 420);
        auto first = form->add<forms::CommandButton>("cmdFirst");
        first->Move(120, 120, 1215, 375);
        auto last = form->add<forms::CommandButton>("cmdLast");
        last->Caption("Last");
        last->Move(form->ScaleWidth() - 1335, form->ScaleHeight() - 495, 1215, 375);
        int pressed = 0;
        last->Click.connect([&] { ++pressed; });
        form->Show();
        QWindow* window = exposedWindowOf(*form);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(activate(*window));
        const QRect screen = window->screen()->geometry();
        ASSERT_TRUE(runUntil([&] {
            return screen.contains(window->frameGeometry()) &&
                   (window->frameGeometry() != window->geometry()) == xManaged();
        })) << "the window stands on the screen with its frame";
        ASSERT_TRUE(xdotool("key --clearmodifiers Tab"));
        ASSERT_TRUE(runUntil([&] { return form->ActiveControl() == last.get(); }))
            << "Tab reached the far button";
        const QWidget* button = session_->viewOf(*last)->widget();
        ASSERT_TRUE(runUntil([&] {
            const QRect seen(button->mapTo(button->window(), QPoint()), button->size());
            return button->window()->rect().contains(seen) && !button->visibleRegion().isEmpty();
        })) << "the far button scrolled into sight";
        ASSERT_TRUE(xdotool("key --clearmodifiers space"));
        EXPECT_TRUE(runUntil([&] { return pressed == 1; })) << "Space pressed it";
        forms::Unload(*form);
    }
}

// A message box stands on the middle of its window, frame on frame, as the notices do: not
// above it by a title bar Qt guessed.
TEST_F(XScreenTest, AMessageBoxStandsOnTheMiddleOfItsWindow) {
    const forms::ScopedOperator person(session_->person());
    auto owner = std::make_shared<Owner>();
    owner->Show();
    QWindow* window = exposedWindowOf(*owner);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(activate(*window));
    auto& application = forms::Application::instance();
    QPoint offset(9999, 9999);  // of the box's middle from its window's, once it stood
    const auto steps = application.setTimeout(0, [&] {
        QWindow* box = nullptr;
        ASSERT_TRUE(runUntil([&] { return (box = modalWithTheKeys()) != nullptr; }))
            << "the box shows with the keys";
        const auto apart = [&] {
            return box->frameGeometry().center() - window->frameGeometry().center();
        };
        // The window manager frames the box once it shows: its place settles after.
        runUntil([&] { return apart().manhattanLength() <= 2; });
        offset = apart();
        xdotool("key --clearmodifiers Return");
    });
    const auto guard = application.setTimeout(120'000, [&] {
        session_->person()->withdraw(
            [](const forms::MessageBoxRequest&) { return std::int32_t{forms::answerOK}; });
    });
    forms::MsgBox("Detector is shutdown. Please restart the detector.",
                  forms::okOnly + forms::iconCritical, "Detector Shutdown");
    application.killTimer(steps);
    application.killTimer(guard);
    session_->person()->withdraw({});
    EXPECT_LE(offset.manhattanLength(), 2)
        << "the box stands " << offset.x() << ", " << offset.y() << " px from the middle";
    forms::Unload(*owner);
}

}  // namespace
}  // namespace gui::screens

namespace gui::screens {
namespace {

// The caption line a window draws itself (nullptr: none).
const QLabel* captionLineOf(const QWidget& window) {
    return window.findChild<QLabel*>(QStringLiteral("CaptionLine"), Qt::FindDirectChildrenOnly);
}

// With no window manager a window and the lock-wait notice draw their caption across their top,
// above what they hold, and the form keeps its size; a window manager draws it, and they none.
TEST_F(XScreenTest, AWindowShowsItsCaptionWhereNoWindowManagerDrawsIt) {
    auto owner = std::make_shared<Owner>();
    const double clientHeight = owner->ScaleHeight();
    owner->Show();
    ASSERT_NE(exposedWindowOf(*owner), nullptr);
    const FormWindow* window = session_->windowOf(*owner);
    session_->tellLockWait("another process holds the registry's lock; waiting up to 9 s");
    const QWidget* notice = session_->lockWaitNotice();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(runUntil([&] {
        return notice->windowHandle() != nullptr && notice->windowHandle()->isExposed();
    })) << "the notice shows";
    struct Case {
        const char* title;
        const QWidget* window;
        const QWidget* below;  // what the window holds under its caption
    };
    const std::vector<Case> cases = {
        {"Test window", window, window->clientArea()},
        {"Waiting for a lock", notice, notice->findChild<QLabel*>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QLabel* caption = captionLineOf(*c.window);
        if (xManaged()) {
            EXPECT_EQ(caption, nullptr) << "the window manager draws the caption";
            continue;
        }
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), c.title);
        EXPECT_TRUE(caption->isVisible());
        EXPECT_EQ(caption->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(caption->width(), c.window->width());
        EXPECT_GE(c.below->mapTo(c.window, QPoint()).y(), caption->geometry().bottom() + 1)
            << "what the window holds stands below its caption";
    }
    session_->tellLockWait({});
    EXPECT_EQ(owner->ScaleHeight(), clientHeight) << "the form keeps its client area";
    owner->Caption("Test 200");
    session_->synchronize();
    if (const QLabel* caption = captionLineOf(*window); caption != nullptr) {
        EXPECT_EQ(caption->text(), "Test 200") << "the caption follows the form's";
    }
    forms::Unload(*owner);
}

}  // namespace
}  // namespace gui::screens
