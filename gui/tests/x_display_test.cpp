// The windows on a real X server with a window manager (Xvfb and openbox of their own), worked
// by another program's requests as a person's desktop sends them (xdotool): a window another
// program destroys is taken as closed by its close box; Tab reaches every control of the
// preferences in the order seen, a group of option buttons once; a question comes up active
// with the keys going to it, also after the window under it was resized; a notice over the
// modal test window stands above it and is answered by keys and by the mouse; Space ticks an
// exposure's import mark. Skipped where Xvfb, openbox or xdotool is missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <automation/numbers.h>
#include <automation/object.h>
#include <forms/Application.h>
#include <forms/CommandButton.h>
#include <forms/FlexGrid.h>
#include <forms/Form.h>
#include <forms/Operator.h>
#include <forms/OptionButton.h>
#include <forms/ScriptedOperator.h>
#include <host/RunContext.h>
#include <host/Sequence.h>
#include <host/testguide/DisplayMessage.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/CHalvexKivo.h>
#include <plugin/CHalvexSetUp.h>

#include <xcb/xcb.h>

#include "FormWindow.h"
#include "Session.h"
#include "SystemWindows.h"
#include "Views.h"
#include "child_process.h"
#include "testlib/CTestMQSA.h"
#include "testlib/FDialogWrapper.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/XResultFlxGrid.h"
#include "x_fixture.h"

namespace gui {
namespace {

using ovant::testing::ChildProcess;

class Closable : public forms::Form {
  public:
    explicit Closable(bool refusing) : Form("FClosable"), refuses(refusing) {
        Caption("Closable");
        Move(1500, 1500, 4800, 3000);
        add<forms::CommandButton>("cmdOK")->Move(120, 120, 1215, 375);
        QueryUnload.connect([this](std::int16_t& cancel, std::int16_t mode) {
            modes.push_back(mode);
            cancel = refuses ? 1 : 0;
        });
    }
    bool refuses;
    std::vector<std::int16_t> modes;
};

// A window destroyed by another program (xdotool windowclose) is closed as its close box
// closes it: the form is asked with the control menu's mode and unloads; a form that refuses
// keeps showing, in a new window.
TEST_F(XDisplayTest, AWindowAnotherProgramDestroysIsClosedAsByItsCloseBox) {
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "the form refuses" : "the form unloads");
        auto form = std::make_shared<Closable>(refuses);
        form->Show();
        QWindow* window = exposedWindowOf(*form);
        ASSERT_NE(window, nullptr);
        const WId destroyed = window->winId();
        ASSERT_TRUE(xdotool("windowclose " + std::to_string(destroyed)));
        ASSERT_TRUE(runUntil([&] { return !form->modes.empty(); })) << "it was taken as closed";
        EXPECT_EQ(form->modes, std::vector<std::int16_t>{forms::unloadFromControlMenu});
        if (!refuses) {
            EXPECT_FALSE(form->isLoaded());
            session_->synchronize();
            EXPECT_EQ(session_->windowOf(*form), nullptr);
            continue;
        }
        EXPECT_TRUE(form->isLoaded());
        QWindow* again = exposedWindowOf(*form);
        ASSERT_NE(again, nullptr) << "it shows again";
        EXPECT_NE(again->winId(), destroyed);
        form->refuses = false;
        forms::Unload(*form);
    }
}

// A question another program destroys is answered as its close box answers it: Cancel where
// it has one, No on a Yes/No question.
TEST_F(XDisplayTest, AQuestionAnotherProgramDestroysIsAnsweredAsByItsCloseBox) {
    const forms::ScopedOperator person(session_->person());
    auto& application = forms::Application::instance();
    struct Case {
        std::int32_t buttons;
        std::int32_t answer;
    };
    for (const Case c :
         {Case{forms::yesNoCancel, forms::answerCancel}, Case{forms::yesNo, forms::answerNo}}) {
        SCOPED_TRACE(c.buttons);
        const auto shownBox = [&](WId unlike) {
            QWidget* box = nullptr;
            runUntil([&] {
                box = QApplication::activeWindow();
                return box != nullptr && box->inherits("QMessageBox") && box->windowHandle() &&
                       box->windowHandle()->isExposed() && box->winId() != unlike;
            });
            return box;
        };
        bool closed = false;
        const auto destroy = application.setTimeout(0, [&] {
            QWidget* box = shownBox(0);
            const WId destroyed = box != nullptr ? box->winId() : 0;
            closed = box != nullptr && xdotool("windowclose " + std::to_string(destroyed));
        });
        // Unanswered, the box goes at the hang guard with Yes.
        const auto guard = application.setTimeout(120'000, [&] {
            session_->person()->withdraw(
                [](const forms::MessageBoxRequest&) { return std::int32_t{forms::answerYes}; });
        });
        const std::int32_t said = forms::MsgBox("Save the changes?", c.buttons, "Fake");
        application.killTimer(destroy);
        application.killTimer(guard);
        EXPECT_TRUE(closed);
        EXPECT_EQ(said, c.answer);
    }
}

// `ovant run --gui` whose test window another program destroys ends the test as its close box
// does (the fake test's window aborts when closed), long before the run's time-out.
TEST_F(XDisplayTest, ARunWhoseTestWindowIsDestroyedEndsThatTestAsAClosedOne) {
    const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaries == nullptr) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    char pattern[] = "/tmp/ovant-x-run-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder(pattern);
    std::ofstream(folder / "run.xml") << "<TestTemplate>\n"
                                         "  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"
                                         "</TestTemplate>\n";
    ChildProcess run(
        {std::string(binaries) + "/bin/ovant", "run", (folder / "run.xml").string(), "--gui",
         "--plugin", "OvantFake.CFakePlugIn", "--results", (folder / "run.results.xml").string(),
         "--timeout", "90"},
        {"DISPLAY=" + xDisplayName(), "QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=disabled:"});
    ASSERT_TRUE(run.started());
    // Waits for the window to be mapped, then destroys it.
    EXPECT_TRUE(xdotool("search --sync --onlyvisible --name '^FFakeTestGuide$' windowclose"));
    const int exit = run.finish();
    std::filesystem::remove_all(folder);
    EXPECT_NE(exit, 0) << run.all;
    EXPECT_EQ(run.all.find("took longer than"), std::string::npos) << run.all;
    EXPECT_NE(run.all.find("run ended: aborted by the operator; results saved"), std::string::npos)
        << run.all;
}

// The preferences reached by the keyboard alone: Tab from the control focused on opening goes
// through the left column (Sleep Time, Shut Down Time, the SDD units) before the right one,
// reaching every control, then OK and Cancel. Keys sent by the window system to the window
// that has the focus.
TEST_F(XDisplayTest, TabReachesEveryPreferenceInTheOrderSeen) {
    std::vector<std::string> walk;
    onActiveModal(host::kPreferencesWindow, [&](forms::Form& window, QWindow&) {
        forms::VisualControl* first = window.ActiveControl();
        ASSERT_NE(first, nullptr);
        for (int i = 0; i < 40 && (walk.empty() || window.ActiveControl() != first); ++i) {
            const forms::VisualControl* before = window.ActiveControl();
            ASSERT_TRUE(type("Tab"));
            ASSERT_TRUE(runUntil([&] { return window.ActiveControl() != before; }))
                << "Tab moved on from " << before->Name();
            walk.push_back(window.ActiveControl()->Name());
        }
    });
    host::editPreferences(std::make_shared<plugin::CHalvexSetUp>(), "Halvex");
    const auto at = [&](const char* name) {
        return std::find(walk.begin(), walk.end(), name) - walk.begin();
    };
    const std::string all = ::testing::PrintToString(walk);
    for (const char* name :
         {"updSleepTime", "updShutdownTime", "cmbDoseUnit", "cmbDoseRateUnit", "cmbFluoroType",
          "cmbTimeUnit", "cmbPercentKV", "txtDelay", "chkIncludeDelay", "cmdOK", "cmdCancel"}) {
        EXPECT_LT(at(name), std::ssize(walk)) << name << " reached: " << all;
    }
    EXPECT_LT(at("updSleepTime"), at("updShutdownTime")) << all;
    EXPECT_LT(at("updShutdownTime"), at("cmbDoseUnit")) << "left column first: " << all;
    EXPECT_LT(std::min(at("optInches"), at("optCentimerters")), at("cmbDoseUnit"))
        << "left column first: " << all;
    EXPECT_LT(at("chkIncludeDelay"), at("cmdOK")) << all;
    EXPECT_EQ(std::count(walk.begin(), walk.end(), "optInches") +
                  std::count(walk.begin(), walk.end(), "optCentimerters"),
              1)
        << "the SDD units are one stop: " << all;
    EXPECT_TRUE(script_->failures().empty());
}

// The SDD units by the keyboard: Tab stops at the chosen unit only, Down moves to the other
// one and chooses it, Up goes back; the next Tab from outside finds the new choice.
TEST_F(XDisplayTest, TheArrowsChooseWithinAGroupOfOptionButtons) {
    onActiveModal(host::kPreferencesWindow, [&](forms::Form& window, QWindow&) {
        const auto named = [&](const char* name) {
            for (const auto& form : forms::Forms()) {
                if (auto wrapper = std::dynamic_pointer_cast<testlib::FDialogWrapper>(form);
                    wrapper && wrapper->pageSite()) {
                    return dynamic_cast<forms::OptionButton*>(
                        wrapper->pageSite()->Controls().find(name));
                }
            }
            return static_cast<forms::OptionButton*>(nullptr);
        };
        forms::OptionButton* inches = named("optInches");
        forms::OptionButton* centimeters = named("optCentimerters");
        ASSERT_TRUE(inches != nullptr && centimeters != nullptr);
        forms::OptionButton* chosen = inches->Value() ? inches : centimeters;
        forms::OptionButton* other = chosen == inches ? centimeters : inches;
        const auto pressUntil = [&](const char* key, forms::OptionButton* focused) {
            return type(key) && runUntil([&] { return window.ActiveControl() == focused; });
        };
        // Tab round to the chosen unit.
        for (int i = 0; i < 40 && window.ActiveControl() != chosen; ++i) {
            ASSERT_NE(window.ActiveControl(), other) << "Tab stopped at the unit not chosen";
            const forms::VisualControl* before = window.ActiveControl();
            ASSERT_TRUE(type("Tab"));
            ASSERT_TRUE(runUntil([&] { return window.ActiveControl() != before; }));
        }
        ASSERT_EQ(window.ActiveControl(), chosen);
        ASSERT_TRUE(pressUntil("Down", other)) << "Down moves to the other unit";
        EXPECT_TRUE(other->Value());
        EXPECT_FALSE(chosen->Value());
        ASSERT_TRUE(pressUntil("Up", chosen)) << "Up moves back";
        EXPECT_TRUE(chosen->Value());
        ASSERT_TRUE(pressUntil("Down", other));
        // Out of the group and back in: the new choice is the stop.
        const forms::VisualControl* before = window.ActiveControl();
        ASSERT_TRUE(type("Tab"));
        ASSERT_TRUE(runUntil([&] { return window.ActiveControl() != before; }));
        ASSERT_TRUE(pressUntil("shift+Tab", other)) << "Shift+Tab comes back to the new choice";
    });
    host::editPreferences(std::make_shared<plugin::CHalvexSetUp>(), "Halvex");
    EXPECT_TRUE(script_->failures().empty());
}

// A window of another program (its own connection to the display).
class OtherProgramsWindow {
  public:
    OtherProgramsWindow() : connection_(xcb_connect(xDisplayName().c_str(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 600, 600, 200,
                          100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    ~OtherProgramsWindow() { xcb_disconnect(connection_); }
    OtherProgramsWindow(const OtherProgramsWindow&) = delete;
    OtherProgramsWindow& operator=(const OtherProgramsWindow&) = delete;

    xcb_window_t id() const { return window_; }

  private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

// A question comes up active, the keys a person presses answer it: after the person resized
// the window under it, and while another program's window had the keys (the box is the
// person's next step; it must not wait unseen behind).
TEST_F(XDisplayTest, AQuestionComesUpActiveWhereverTheKeysWereBefore) {
    const forms::ScopedOperator person(session_->person());
    std::optional<OtherProgramsWindow> other;
    struct Case {
        const char* what;
        std::function<void(forms::Form&, QWindow&)> before;
    };
    const std::vector<Case> cases = {
        {"after the window under it was resized",
         [&](forms::Form& form, QWindow& window) {
             const double width = form.Width();
             ASSERT_TRUE(
                 xdotool("windowsize --sync " + std::to_string(window.winId()) + " 520 300"));
             ASSERT_TRUE(runUntil([&] { return form.Width() != width; })) << "the form was told";
         }},
        {"while another program's window had the keys",
         [&](forms::Form&, QWindow&) {
             other.emplace();
             ASSERT_TRUE(xdotool("windowactivate --sync " + std::to_string(other->id())));
             ASSERT_TRUE(runUntil([&] { return QGuiApplication::focusWindow() == nullptr; }));
         }},
    };
    auto& application = forms::Application::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = std::make_shared<Closable>(false);
        form->Show();
        QWindow* window = exposedWindowOf(*form);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(activate(*window));
        c.before(*form, *window);
        bool active = false;
        bool keyed = false;
        const auto answer = application.setTimeout(0, [&] {
            runUntil([&] {
                const QWindow* focus = QGuiApplication::focusWindow();
                return focus != nullptr && focus != window;
            });
            const QWidget* box = QApplication::activeWindow();
            active = box != nullptr && box->inherits("QMessageBox");
            keyed = xdotool("key --clearmodifiers n");
        });
        // Unanswered, the box goes at the hang guard with Yes.
        const auto guard = application.setTimeout(120'000, [&] {
            session_->person()->withdraw(
                [](const forms::MessageBoxRequest&) { return std::int32_t{forms::answerYes}; });
        });
        const std::int32_t said =
            forms::MsgBox("Abort the test sequence?", forms::yesNo + forms::iconQuestion, "Fake");
        application.killTimer(answer);
        application.killTimer(guard);
        EXPECT_TRUE(active) << "the question is the active window";
        EXPECT_TRUE(keyed);
        EXPECT_EQ(said, forms::answerNo) << "the key N answered it";
        forms::Unload(*form);
        other.reset();
    }
}

// The test window's "Wake Up Detector" on its toolbar.
constexpr std::int32_t kWakeUpDetector = 300;

// A detector put to sleep while its test window is up (modal, as a run shows it): the sleep
// notice stands above the test window, comes up active and takes the person's keys and clicks
// despite the window's modality. Wake Up, by Return or by a click, wakes the detector; Cancel,
// by a click or by Tab and Space, leaves it asleep and offers the toolbar's Wake Up Detector.
TEST_F(XDisplayTest, TheSleepNoticeOverTheModalTestWindowIsAnsweredByKeysAndByTheMouse) {
    using Notice = host::testguide::DisplayMessage;
    struct Case {
        const char* what;
        std::function<bool(Notice&)> answer;
        std::vector<std::uint32_t> modes;  // after the sleep (1): wake up (2) or none
        bool wakeUpOffered;
    };
    const auto click = [&](const forms::VisualControl& button) {
        return clickAt(screenMiddleOf(*session_, button));
    };
    const std::vector<Case> cases = {
        {"Return", [&](Notice&) { return type("Return"); }, {1, 2}, false},
        {"a click on Wake Up", [&](Notice& n) { return click(*n.cmdButton1); }, {1, 2}, false},
        {"a click on Cancel", [&](Notice& n) { return click(*n.cmdButton2); }, {1}, true},
        {"Tab to Cancel and Space",
         [&](Notice& n) {
             return type("Tab") && runUntil([&] { return n.cmdButton2->hasFocus(); }) &&
                    type("space");
         },
         {1},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const gallery::StandInProtocol protocol(1);
        const gallery::OneDetectorInstruments instruments;
        const auto window = gallery::loadTestGuide(200);
        bool offered = false;
        onActiveModal("FHalvexTestGuide", [&](forms::Form&, QWindow& frame) {
            const auto notice = gallery::OneDetectorInstruments::sleep(*window);
            ASSERT_TRUE(notice);
            QWindow* noticeFrame = exposedWindowOf(*notice);
            ASSERT_NE(noticeFrame, nullptr);
            EXPECT_TRUE(runUntil([&] { return QGuiApplication::focusWindow() == noticeFrame; }))
                << "the notice comes up active";
            EXPECT_EQ(noticeFrame->transientParent(), &frame) << "it belongs to the test window";
            const auto order = stacking();
            const auto at = [&](const QWindow* w) {
                return std::find(order.begin(), order.end(), w->winId()) - order.begin();
            };
            EXPECT_GT(at(noticeFrame), at(&frame)) << "the notice stands above the test window";
            ASSERT_TRUE(c.answer(*notice));
            const auto kivo = std::dynamic_pointer_cast<instrument::CHalvexKivo>(window->Kivo());
            ASSERT_TRUE(kivo);
            EXPECT_TRUE(runUntil([&] { return kivo->sleepNotice() == nullptr; }))
                << "the notice was answered";
            offered = window->xtbToolbar->Button(kWakeUpDetector)->Enabled();
        });
        window->Show(forms::modal);
        EXPECT_EQ(gallery::StandInProtocol::powerModes(), c.modes);
        EXPECT_EQ(offered, c.wakeUpOffered);
        forms::Unload(*window);
    }
    EXPECT_TRUE(script_->failures().empty()) << ::testing::PrintToString(script_->failures());
}

// The windows a person opens one after another, closed by mouse clicks: the configuration
// window with test 100's then test 200's page, the preferences twice, the test windows of
// tests 100 and 200 and the survey's. Each, every round, comes up where the window manager
// places it (the middle of the empty screen), with the keys, stays there, and its form knows
// where it stands, also when it is framed like the window before it.
TEST_F(XDisplayTest, EveryWindowComesUpInTheMiddleWithTheKeysRoundAfterRound) {
    if (!xManaged()) {
        GTEST_SKIP() << "without a window manager nothing places or activates the windows";
    }
    const auto onShown = [&](const std::string& formName, const std::string& what,
                             const char* closeButton) {
        script_->onModal(formName, [&, what, closeButton](forms::Form& form) {
            SCOPED_TRACE(what);
            struct Hide {
                forms::Form& form;
                ~Hide() { form.Hide(); }
            } hide{form};
            QWindow* frame = exposedWindowOf(form);
            ASSERT_NE(frame, nullptr);
            const QPoint middle = frame->screen()->geometry().center();
            const auto placed = [&] {
                const ServerRect whole = framedRect(frame->winId());
                return whole.width > serverRect(frame->winId()).width &&
                       std::abs(whole.x + whole.width / 2 - middle.x()) <= 2 &&
                       std::abs(whole.y + whole.height / 2 - middle.y()) <= 2;
            };
            const auto report = [&] {
                const ServerRect whole = framedRect(frame->winId());
                return "frame at " + std::to_string(whole.x) + "," + std::to_string(whole.y) + " " +
                       std::to_string(whole.width) + "x" + std::to_string(whole.height) +
                       ", the keys with window " + std::to_string(activeWindow()) + " of " +
                       shownWindows();
            };
            ASSERT_TRUE(runUntil([&] { return placed() && activeWindow() == frame->winId(); }))
                << report();
            // What the window manager does after it placed the window has come by then.
            bool later = false;
            const auto wait = forms::Application::instance().setTimeout(300, [&] { later = true; });
            runUntil([&] { return later; });
            forms::Application::instance().killTimer(wait);
            EXPECT_TRUE(placed()) << "it stays: " << report();
            EXPECT_EQ(activeWindow(), frame->winId()) << report();
            EXPECT_LE(std::abs(form.Left() / 15 - frame->framePosition().x()), 1);
            EXPECT_LE(std::abs(form.Top() / 15 - frame->framePosition().y()), 1);
            if (closeButton != nullptr) {
                const auto* button =
                    dynamic_cast<const forms::VisualControl*>(form.Controls().find(closeButton));
                ASSERT_NE(button, nullptr);
                ASSERT_TRUE(clickAt(screenMiddleOf(*session_, *button)))
                    << "the click on " << closeButton;
                ASSERT_TRUE(runUntil([&] { return !form.Visible(); })) << "closed by the click";
            }
        });
    };
    const gallery::StandInProtocol protocol(1);
    const gallery::NoDetectorInstruments instruments;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const std::int32_t testID : {100, 200}) {
            onShown(host::kConfigureWindow, "test " + std::to_string(testID) + "'s page",
                    "cmdCancel");
            host::configureElement(gallery::configurableElement(testID));
            if (HasFatalFailure()) {
                return;  // a window that failed ends the case
            }
        }
        for (int time = 1; time <= 2; ++time) {
            onShown(host::kPreferencesWindow, "the preferences", "cmdCancel");
            host::editPreferences(std::make_shared<plugin::CHalvexSetUp>(), "Halvex");
            if (HasFatalFailure()) {
                return;  // a window that failed ends the case
            }
        }
        for (const std::int32_t testID : {100, 200}) {
            const auto window = gallery::loadTestGuide(testID);
            onShown("FHalvexTestGuide", "test " + std::to_string(testID) + "'s window", nullptr);
            window->Show(forms::modal);
            forms::Unload(*window);
            if (HasFatalFailure()) {
                return;  // a window that failed ends the case
            }
        }
        auto survey = std::make_shared<testlib::CTestMQSA>();
        survey->Initialize("Halvex", 1300, 3);
        onShown("FHalvexTestGuide", "the survey's window", nullptr);
        survey->Perform(std::make_shared<host::RunContext>());
        if (HasFatalFailure()) {
            return;  // a window that failed ends the case
        }
    }
    EXPECT_TRUE(script_->failures().empty()) << ::testing::PrintToString(script_->failures());
}

// Space on the focused import mark of an exposure in the test window's grid ticks it, as a
// click does; again, and it is clear.
TEST_F(XDisplayTest, SpaceTicksTheImportMarkOfTheCurrentExposure) {
    const gallery::StandInProtocol protocol(1);
    const gallery::NoDetectorInstruments instruments;
    const auto window = gallery::loadTestGuide(100);
    onActiveModal("FHalvexTestGuide", [&](forms::Form&, QWindow&) {
        const auto view = std::dynamic_pointer_cast<testlib::XResultFlxGrid>(window->ResultView());
        ASSERT_TRUE(view);
        forms::FlexGrid& grid = *view->msFlexGrid;
        grid.Row(1);
        grid.Col(0);
        grid.SetFocus();
        const std::string before = view->GetValue(1, 1);
        ASSERT_EQ(automation::Val(before), 1) << "the exposure is imported to begin with";
        for (const char* after : {"0", "1"}) {
            ASSERT_TRUE(type("space"));
            EXPECT_TRUE(runUntil([&] { return view->GetValue(1, 1) == after; }))
                << "Space made it " << view->GetValue(1, 1);
        }
    });
    window->Show(forms::modal);
    forms::Unload(*window);
    EXPECT_TRUE(script_->failures().empty()) << ::testing::PrintToString(script_->failures());
}

}  // namespace
}  // namespace gui
