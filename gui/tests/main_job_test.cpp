// The main job done by a person: `ovant run --gui` of the radiographic job in this process,
// offscreen, against halvex-sim in its own process, with no operator script. A person's
// mouse clicks (QTest, on the drawn widgets only) press Start, tick the detector in the
// connect window, press Connect and press Next after each test; the results are those of the
// unattended run. The same person then does it all with the keyboard alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <forms/Application.h>
#include <forms/Form.h>
#include <forms/ListView.h>
#include <forms/Toolbar.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/FConnect.h>
#include <platform/testing/PrivateRuntime.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Ovant.h"
#include "Session.h"
#include "Views.h"
#include "simulator_process.h"
#include "test_support.h"

namespace gui {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path kJob = OVANT_JOB_DIR;

// The window on top that waits for a person, the connect or the test-guide window: the one
// loaded last that shows (nullptr: neither).
std::shared_ptr<forms::Form> windowOnTop() {
    const auto loaded = forms::Forms();
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        const auto& form = *it;
        if (form->Visible() && (std::dynamic_pointer_cast<instrument::FConnect>(form) ||
                                form->Name() == "FHalvexTestGuide")) {
            return form;
        }
    }
    return nullptr;
}

// Whether the keys go to Next: the toolbar has the focus, Next is what Space presses.
bool nextHasTheFocus(host::testguide::XTgToolbar& toolbar) {
    const forms::Toolbar& buttons = *toolbar.tbrButtons;
    return buttons.hasFocus() &&
           buttons.hotButton() ==
               buttons.Buttons()("ID" + std::to_string(host::testguide::kButtonNext)).Index();
}

// What a person does, looked at every 100 ms while the run goes: the first thing on the
// screen that waits for them, done with the mouse on its widget.
class Person {
  public:
    void look() {
        Session* session = Session::current();
        if (session == nullptr) {
            return;
        }
        session->synchronize();
        const auto form = windowOnTop();
        if (auto connect = std::dynamic_pointer_cast<instrument::FConnect>(form)) {
            connectDetector(*session, *connect);
        } else if (form) {
            driveTestGuide(*session, *form);
        }
    }

    int connects = 0;
    int starts = 0;
    int nexts = 0;
    int focusOnNext = 0;  // tests that ended with the keys on Next

  private:
    static QWidget* widgetOf(Session& session, const forms::Form& form,
                             const forms::Control& control) {
        FormWindow* window = session.windowOf(form);
        View* view = window ? window->viewOf(control) : nullptr;
        return view && view->widget() && view->widget()->isVisible() ? view->widget() : nullptr;
    }

    void connectDetector(Session& session, instrument::FConnect& window) {
        QWidget* list = widgetOf(session, window, *window.lvwDetector);
        QWidget* connect = widgetOf(session, window, *window.btnConnect);
        if (list == nullptr || connect == nullptr || connects > 0) {
            return;
        }
        const forms::ListItem& item = window.lvwDetector->ListItems().Item("AIO0");
        const QPoint box(px(window.lvwDetector->checkBoxZone() / 2),
                         px(item.Top() + window.lvwDetector->rowHeight() / 2));
        ++connects;
        later(list, box);
        later(connect, connect->rect().center());
    }

    void driveTestGuide(Session& session, forms::Form& window) {
        auto* toolbar =
            dynamic_cast<host::testguide::XTgToolbar*>(window.Controls().find("xtbToolbar"));
        QWidget* bar = toolbar ? widgetOf(session, window, *toolbar->tbrButtons) : nullptr;
        if (bar == nullptr) {
            return;
        }
        const auto next = toolbar->Button(host::testguide::kButtonNext);
        const auto start = toolbar->Button(host::testguide::kButtonStart);
        // Next once the test's exposures are in; Start when the test waits to begin.
        if (next && next->Enabled() && starts > nexts) {
            ++nexts;
            focusOnNext += nextHasTheFocus(*toolbar) ? 1 : 0;
            press(*toolbar, *bar, host::testguide::kButtonNext);
        } else if (start && start->Enabled() && !start->Value() && starts == nexts) {
            ++starts;
            press(*toolbar, *bar, host::testguide::kButtonStart);
        }
    }

    // The click happens from the event loop, not from inside this look: what it opens runs a
    // loop of its own, in which the next looks go on.
    void later(QWidget* widget, QPoint at) {
        QPointer<QWidget> target(widget);
        QTimer::singleShot(0, [target, at] {
            if (target) {
                QTest::mouseClick(target, Qt::LeftButton, {},
                                  at.isNull() ? target->rect().center() : at);
            }
        });
    }

    void press(host::testguide::XTgToolbar& toolbar, QWidget& bar, std::int32_t id) {
        const forms::Toolbar& buttons = *toolbar.tbrButtons;
        const std::int32_t index = buttons.Buttons()("ID" + std::to_string(id)).Index();
        for (const forms::ToolbarButtonRect& r : buttons.buttonRects(twips(bar.width()))) {
            if (r.index == index) {
                later(&bar, QPoint(px(r.left + r.width / 2), px(r.top + r.height / 2)));
            }
        }
    }
};

// The same person with the keyboard alone: every key goes to the window that has the focus,
// as a window system gives it. Each window opens with its focus; Tab reaches the test-guide
// toolbar, whose dotted button the arrows move and Space presses; the arrows and Space tick
// the detector in the connect window and Enter presses Connect; Enter answers a message box.
class KeyboardPerson {
  public:
    void look() {
        Session* session = Session::current();
        if (session == nullptr || QGuiApplication::focusWindow() == nullptr) {
            return;
        }
        session->synchronize();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                press(Qt::Key_Return);
                return;
            }
        }
        const auto form = windowOnTop();
        if (auto connect = std::dynamic_pointer_cast<instrument::FConnect>(form)) {
            connectDetector(*connect);
        } else if (form) {
            driveTestGuide(*form);
        }
    }

    int connects = 0;
    int starts = 0;
    int nexts = 0;
    int focusOnNext = 0;  // tests that ended with the keys on Next

  private:
    void connectDetector(instrument::FConnect& window) {
        forms::ListView& list = *window.lvwDetector;
        if (connects > 0 || !list.hasFocus()) {
            return;
        }
        const forms::ListItem& wanted = list.ListItems().Item("AIO0");
        const forms::ListItem* selected = list.SelectedItem();
        if (wanted.Checked()) {
            ++connects;
            press(Qt::Key_Return);  // Connect is the window's default button
        } else if (selected != &wanted) {
            press(selected == nullptr || selected->Index() < wanted.Index() ? Qt::Key_Down
                                                                            : Qt::Key_Up);
        } else {
            press(Qt::Key_Space);
        }
    }

    void driveTestGuide(forms::Form& window) {
        auto* toolbar =
            dynamic_cast<host::testguide::XTgToolbar*>(window.Controls().find("xtbToolbar"));
        if (toolbar == nullptr) {
            return;
        }
        const forms::Toolbar& buttons = *toolbar->tbrButtons;
        const auto next = toolbar->Button(host::testguide::kButtonNext);
        const auto start = toolbar->Button(host::testguide::kButtonStart);
        std::int32_t wanted = 0;
        if (next && next->Enabled() && starts > nexts) {
            wanted = host::testguide::kButtonNext;
        } else if (start && start->Enabled() && !start->Value() && starts == nexts) {
            wanted = host::testguide::kButtonStart;
        }
        if (wanted == 0) {
            return;
        }
        if (wanted == host::testguide::kButtonNext && nexts < starts && !checkedFocus_) {
            checkedFocus_ = true;
            focusOnNext += nextHasTheFocus(*toolbar) ? 1 : 0;
        }
        if (!buttons.hasFocus()) {
            press(Qt::Key_Tab);
            return;
        }
        const std::int32_t index = buttons.Buttons()("ID" + std::to_string(wanted)).Index();
        if (buttons.hotButton() != index) {
            press(buttons.hotButton() < index ? Qt::Key_Right : Qt::Key_Left);
            return;
        }
        ++(wanted == host::testguide::kButtonNext ? nexts : starts);
        checkedFocus_ = false;
        press(Qt::Key_Space);
    }

    bool checkedFocus_ = false;  // looked where the keys went when this test ended

    // The key goes from the event loop, not from inside this look: what it opens runs a loop
    // of its own, in which the next looks go on.
    static void press(Qt::Key key) {
        QTimer::singleShot(0, [key] {
            if (QWindow* focused = QGuiApplication::focusWindow()) {
                QTest::keyClick(focused, key);
            }
        });
    }
};

// The main job run under --gui, with someone looking at the windows every 100 ms: its
// results are those of the unattended run of the same job.
class MainJob : public ::testing::Test {
  protected:
    void SetUp() override {
        binaries_ = std::getenv("OVANT_TEST_BINARY_DIR");
        if (binaries_ == nullptr) {
            GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    template <typename Someone>
    void runWith(Someone& person) {
        const platform::testing::PrivateRuntime runtime;
        std::ostringstream setup;
        std::ostringstream err;
        ASSERT_EQ(ovant::runCommand({"setup"}, setup, err), 0) << err.str();
        const ovant::testing::Simulator simulator(binaries_, (kJob / "exposures.txt").string());
        ASSERT_TRUE(simulator.ready());

        auto& application = forms::Application::instance();
        const auto looks = application.setTimer(100, [&person] { person.look(); });
        const std::string results = (runtime.folder() / "person.results.xml").string();
        ovant::testing::WatchedOutput out;
        const int code = ovant::runCommand({"run", (kJob / "radiographic.xml").string(), "--gui",
                                            "--results", results, "--timeout", "120"},
                                           out, err);
        application.killTimer(looks);
        EXPECT_EQ(code, ovant::kExitTestsFailed) << out.str() << err.str();
        EXPECT_EQ(person.connects, 1);
        EXPECT_EQ(person.nexts, 3);
        EXPECT_EQ(person.focusOnNext, 3) << "after each test the keys go to Next, not Abort";
        EXPECT_THAT(out.str(), HasSubstr("  1  Radiography  fail\n    100  Reproducibility  pass\n"
                                         "    200  kVp Accuracy  fail\n    300  Linearity  pass\n"))
            << out.str() << err.str();
        EXPECT_THAT(host::testing::readFile(results), HasSubstr("Outcome=\"completed\""));
    }

  private:
    const char* binaries_ = nullptr;
};

TEST_F(MainJob, APersonRunsTheRadiographicJobWithTheMouse) {
    Person person;
    runWith(person);
}

TEST_F(MainJob, APersonRunsTheRadiographicJobWithTheKeyboardAlone) {
    KeyboardPerson person;
    runWith(person);
}

}  // namespace
}  // namespace gui
