// The forms loop stays the master with Qt in it: posts wake it, timers tick under boxes and
// menus, a menu whose owner goes away closes, errors raised from Qt's side are reported, and
// message boxes answer as the button set allows.
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <automation/error.h>
#include <forms/CommandButton.h>
#include <forms/PopupMenus.h>

#include "gui_fixture.h"

namespace gui {
namespace {

using testing::GuiTest;
using namespace forms;

// Finds the box from outside the call that opened it: MsgBox does not return until answered, so
// the timer callbacks below search the top-level widgets. The first visible message box wins; null
// means none is showing.
QMessageBox* openBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Button texts may carry an '&' marking the shortcut letter, so it is dropped before comparing:
// "&Retry" matches "Retry". The whole text must match, case included, and null means no such
// button.
QAbstractButton* buttonNamed(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text().remove('&') == text) {
            return button;
        }
    }
    return nullptr;
}

class LoopTest : public GuiTest {
  protected:
    ScopedOperator person{session->person()};
};

TEST_F(LoopTest, PostFromAnotherThreadWakesAnIdleLoop) {
    platform::ScopedClock real{std::make_shared<platform::RealClock>()};
    std::atomic<bool> done = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread poster([&] { Application::instance().post([&] { done = true; }); });
    Application::instance().runUntil([&] { return done.load(); }, "a post");
    // Must come before the locals go out of scope: the thread's lambda refers to `done`, and
    // destroying a joinable std::thread ends the process.
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(LoopTest, TimersTickWhileABoxOrMenuIsOpen) {
    int ticks = 0;
    const auto timer = Application::instance().setTimer(100, [&] { ++ticks; });
    // Queued before MsgBox because that call blocks until the box is answered; only a callback run
    // by the loop underneath can answer it. A failed ASSERT here leaves just the lambda, not the
    // test.
    Application::instance().setTimeout(1000, [] {
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        buttonNamed(*box, "OK")->click();
    });
    EXPECT_EQ(MsgBox("Exposure pending", okOnly, "Halvex"), answerOK);
    // An exact count: ticks fall at 100, 200 and so on to 1000, and the one due together with the
    // answering timeout is included, which gives 10.
    EXPECT_EQ(ticks, 10);

    const std::int32_t menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 7, "Seven");
    Application::instance().setTimeout(500, [] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        popup->actions().front()->trigger();
        // Triggering an action from code does not close its menu, so the popup is hidden
        // explicitly to let TrackPopupMenu return.
        popup->hide();
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10), 7);
    // The same timer has kept running, so the menu's 500 ms add 5 ticks to the earlier 10.
    EXPECT_EQ(ticks, 15);
    DestroyMenu(menu);
    Application::instance().killTimer(timer);
}

TEST_F(LoopTest, MenuWhoseOwnerGoesAwayClosesAndReturnsZero) {
    const std::int32_t menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 1, "One");
    // Destroys the menu while TrackPopupMenu is still showing it. The only item has id 1, so the 0
    // expected below cannot be mistaken for a choice.
    Application::instance().setTimeout(300, [menu] { DestroyMenu(menu); });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10), 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

class RaisingForm : public Form {
  public:
    RaisingForm() : Form("RaisingForm") {
        cmd = add<CommandButton>("cmd");
        cmd->Move(150, 150, 1500, 450);
        cmd->Click.connect([] { automation::raise(13); });
    }
    std::shared_ptr<CommandButton> cmd;
};

TEST_F(LoopTest, ErrorInAHandlerCalledFromQtIsReportedNotThrown) {
    auto form = std::make_shared<RaisingForm>();
    form->Show();
    QWidget* button = widgetOf(*form, *form->cmd);
    // The click runs the Click handler inside Qt's event delivery, which exceptions must not
    // cross. The raised error therefore has to show up in the session's count instead of reaching
    // this call.
    EXPECT_NO_THROW(QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()));
    EXPECT_EQ(session->reportedErrors(), 1);
    Unload(*form);
}

struct BoxCase {
    std::int32_t style;
    const char* action;   // a button's text, "escape" or "close"
    std::int32_t answer;  // 0: the box stays open (then its first button ends it)
};

TEST_F(LoopTest, MessageBoxAnswersByButtonSetDefaultEscapeAndClose) {
    // Each style combines a button set with an optional default button or icon. Enter follows the
    // default: okCancel gives answerOK, while adding defaultButton2 gives answerCancel.
    const std::vector<BoxCase> cases = {
        {okOnly, "OK", answerOK},
        {okOnly, "escape", answerOK},
        {okOnly, "close", answerOK},
        {okOnly, "enter", answerOK},
        {okCancel, "Cancel", answerCancel},
        {okCancel, "escape", answerCancel},
        {okCancel, "close", answerCancel},
        {okCancel | defaultButton2, "enter", answerCancel},
        {okCancel, "enter", answerOK},
        {yesNo, "No", answerNo},
        {yesNo, "escape", answerNo},
        {yesNo, "close", answerNo},
        {yesNo | defaultButton2, "enter", answerNo},
        {yesNoCancel, "escape", answerCancel},
        {yesNoCancel | defaultButton3, "enter", answerCancel},
        {abortRetryIgnore, "Ignore", answerIgnore},
        {abortRetryIgnore, "escape", 0},
        {abortRetryIgnore | defaultButton2, "enter", answerRetry},
        {retryCancel, "escape", answerCancel},
        {retryCancel | iconCritical, "Retry", answerRetry},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + c.action);
        const std::string action = c.action;
        bool stayedOpen = false;
        Application::instance().setTimeout(10, [&] {
            QMessageBox* box = openBox();
            ASSERT_NE(box, nullptr);
            if (action == "escape") {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (action == "close") {
                box->close();
            } else if (action == "enter") {
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                buttonNamed(*box, QString::fromStdString(action))->click();
            }
            // No clicked button means the action left the box unanswered, as Escape does for
            // abortRetryIgnore. Clicking the first button then ends the box, since MsgBox would
            // otherwise keep blocking the test.
            if (box->clickedButton() == nullptr) {
                stayedOpen = true;
                box->buttons().front()->click();
            }
        });
        const std::int32_t answer = MsgBox("Save the results?", c.style, "Halvex");
        // For a box that stayed open, the returned answer comes from the clean-up click, so only
        // stayedOpen is checked.
        if (c.answer == 0) {
            EXPECT_TRUE(stayedOpen);
        } else {
            EXPECT_FALSE(stayedOpen);
            EXPECT_EQ(answer, c.answer);
        }
    }
}

}  // namespace
}  // namespace gui
