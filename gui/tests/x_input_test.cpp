// What a person types and where the windows come up, on a real X server with a window manager
// (x_fixture.h): Tab into a text box selects its text, so typing replaces it, while a click
// places the caret; Tab into a list of marks selects the row the focus is on and Space ticks
// it; Escape in a grid cell's editor cancels that cell alone and Enter edits a grid's cell, not
// the window's buttons; the dialogs and notices of the test window come up over it wherever it was
// moved, kept on the screen, and the pointer stands on the button the window puts it on. Skipped
// where Xvfb, openbox or xdotool is missing.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <forms/FlexGrid.h>
#include <forms/ListView.h>
#include <forms/TextBox.h>
#include <host/Sequence.h>
#include <host/TestElementCore.h>
#include <host/testguide/DisplayMessage.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/FConnect.h>
#include <instrument/FScanForDetectors.h>
#include <instrument/FZeroMeasurement.h>

#include "FormWindow.h"
#include "SystemWindows.h"
#include "Views.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/XFlexGrid.h"
#include "testlib/XImportWaveform.h"
#include "x_fixture.h"

namespace gui {
namespace {

class XInputTest : public XDisplayTest {
  protected:
    // Presses key (Tab or shift+Tab) until the window's focus is on control; false when it
    // never comes there.
    bool keyTo(forms::Form& window, const forms::VisualControl& control, const char* key) {
        for (int i = 0; i < 60 && window.ActiveControl() != &control; ++i) {
            const forms::VisualControl* before = window.ActiveControl();
            if (!type(key) || !runUntil([&] { return window.ActiveControl() != before; })) {
                return false;
            }
        }
        return window.ActiveControl() == &control;
    }

    // A test's configuration page in the configure window, as `ovant configure` shows it; look
    // runs while it stands, active.
    void onConfigurationPage(
        std::int32_t testID,
        const std::function<void(forms::Form&, testlib::CConfigCommon&)>& look) {
        const auto element = gallery::configurableElement(testID);
        auto config = std::dynamic_pointer_cast<testlib::CConfigCommon>(element->Configuration());
        ASSERT_TRUE(config);
        onActiveModal(host::kConfigureWindow,
                      [&](forms::Form& window, QWindow&) { look(window, *config); });
        host::configureElement(element);
        EXPECT_TRUE(script_->failures().empty()) << ::testing::PrintToString(script_->failures());
    }
};

// The mAs box of test 100's page reached by Tab, and back by Shift+Tab: its text shows
// selected, and 5 typed replaces it. A click then places the caret: the next digit goes in
// beside the text.
TEST_F(XInputTest, TabSelectsATextBoxsTextSoTypingReplacesItWhileAClickPlacesTheCaret) {
    for (const char* key : {"Tab", "shift+Tab"}) {
        SCOPED_TRACE(key);
        onConfigurationPage(100, [&](forms::Form& window, testlib::CConfigCommon&) {
            auto* mAs = dynamic_cast<forms::TextBox*>(gallery::dockedControl("txtMachinemAs"));
            ASSERT_NE(mAs, nullptr);
            const std::string before = mAs->Text();
            ASSERT_GT(before.size(), 1u) << "the box holds a value of more than one digit";
            ASSERT_TRUE(keyTo(window, *mAs, key));
            EXPECT_EQ(mAs->SelStart(), 0);
            EXPECT_EQ(mAs->SelLength(), static_cast<std::int32_t>(before.size()));
            const auto* line = qobject_cast<QLineEdit*>(session_->viewOf(*mAs)->widget());
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(runUntil([&] { return line->selectedText().toStdString() == before; }))
                << "the person sees it selected: " << line->selectedText().toStdString();
            ASSERT_TRUE(type("5"));
            EXPECT_TRUE(runUntil([&] { return mAs->Text() == "5"; })) << mAs->Text();

            // The box has the keys from the Tab already: the click is waited for itself.
            ASSERT_TRUE(clickAt(screenMiddleOf(*session_, *mAs))) << "the click reached the box";
            EXPECT_TRUE(mAs->hasFocus());
            EXPECT_EQ(mAs->SelLength(), 0) << "a click selects nothing";
            ASSERT_TRUE(type("7"));
            EXPECT_TRUE(runUntil([&] { return mAs->Text().size() == 2; })) << mAs->Text();
            EXPECT_NE(mAs->Text().find('5'), std::string::npos) << mAs->Text();
        });
    }
}

// The import marks of test 200's exposure list reached by Tab: the row the focus is on is
// selected, and Space ticks it and clears it again, the configuration following each time.
TEST_F(XInputTest, SpaceOnTheImportMarksActsOnTheRowTabFocused) {
    onConfigurationPage(200, [&](forms::Form& window, testlib::CConfigCommon& config) {
        auto* editor =
            dynamic_cast<testlib::XImportWaveform*>(gallery::dockedControl("XImportWaveform1"));
        ASSERT_NE(editor, nullptr);
        forms::ListView& list = *editor->lvwConfig;
        ASSERT_GT(list.ListItems().Count(), 0);
        ASSERT_TRUE(keyTo(window, list, "Tab"));
        forms::ListItem* focused = list.focusedItem();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->Selected()) << "the focus is on a selected row";
        const std::uint8_t exposure = static_cast<std::uint8_t>(focused->Index() - 1);
        const bool ticked = focused->Checked();
        for (const bool after : {!ticked, ticked}) {
            ASSERT_TRUE(type("space"));
            EXPECT_TRUE(runUntil([&] { return focused->Checked() == after; }))
                << "Space made it " << focused->Checked();
            EXPECT_TRUE(runUntil([&] {
                return config.GetValue(exposure, 1) == (after ? "1" : "0");
            })) << "the configuration holds "
                << config.GetValue(exposure, 1);
        }
    });
}

// The survey's set-up page by the keys alone: Tab reaches the collimation grid with no dead
// stop on the way, a typed letter opens a yellow cell's editor and goes in, Escape there gives
// the cell back its text and closes nothing else; Enter on the last yellow cell goes round to
// the first (its text kept, selected to be typed over), whose Escape closes the editor; the
// next Escape is the window's Cancel.
TEST_F(XInputTest, EscapeInASurveySetUpCellCancelsThatCellAlone) {
    auto element = std::make_shared<host::TestElementCore>();
    element->Initialize("Halvex", 1300, 1300);
    element->Configuration(std::make_shared<testlib::CConfigMQSA>());
    bool looked = false;
    onActiveModal(host::kConfigureWindow, [&](forms::Form& window, QWindow&) {
        auto* grid = dynamic_cast<forms::FlexGrid*>(gallery::dockedControl("flxDeviation2"));
        auto* editor = dynamic_cast<forms::TextBox*>(gallery::dockedControl("txtEdit"));
        ASSERT_TRUE(grid != nullptr && editor != nullptr);
        std::string stops;
        for (int i = 0; i < 20 && !grid->hasFocus(); ++i) {
            ASSERT_TRUE(type("Tab"));
            const forms::VisualControl* active = window.ActiveControl();
            stops += " " + (active != nullptr ? active->Name() : std::string("none"));
        }
        ASSERT_TRUE(grid->hasFocus()) << stops;
        EXPECT_EQ(stops.find("Picture1"), std::string::npos) << stops;
        const std::string first = grid->TextMatrix(0, 1);
        ASSERT_TRUE(type("Right Right Right"));
        ASSERT_EQ(grid->Col(), 3);
        ASSERT_TRUE(type("R h"));
        EXPECT_TRUE(editor->Visible());
        EXPECT_EQ(grid->TextMatrix(0, 3), "Rh") << "the first letter went in";
        ASSERT_TRUE(type("Escape"));
        EXPECT_TRUE(runUntil([&] { return !editor->Visible() && grid->hasFocus(); }));
        EXPECT_TRUE(window.Visible()) << "Escape in the cell closed the window";
        EXPECT_EQ(grid->TextMatrix(0, 3), "");
        ASSERT_TRUE(type("Down Right Right"));
        ASSERT_EQ(grid->Row(), 1);
        ASSERT_EQ(grid->Col(), 5);
        ASSERT_TRUE(type("R h Return"));
        EXPECT_TRUE(runUntil([&] { return grid->Row() == 0 && grid->Col() == 1; }))
            << "Enter past the last cell went to " << grid->Row() << "," << grid->Col();
        EXPECT_TRUE(editor->Visible() && editor->hasFocus());
        EXPECT_EQ(editor->SelText(), first);
        EXPECT_EQ(grid->TextMatrix(1, 5), "Rh");
        EXPECT_EQ(grid->TextMatrix(0, 1), first);
        ASSERT_TRUE(type("Escape"));
        EXPECT_TRUE(runUntil([&] { return !editor->Visible() && grid->hasFocus(); }));
        EXPECT_EQ(grid->TextMatrix(0, 1), first);
        ASSERT_TRUE(type("Escape"));
        EXPECT_TRUE(runUntil([&] { return !window.Visible(); })) << "the window's Cancel";
        looked = true;
    });
    EXPECT_FALSE(host::configureElement(element));
    EXPECT_TRUE(looked);
}

// Test 300's exposure grid by the keys alone: Enter on a Set mA cell opens its editor (the
// window's OK does not take it), Enter there moves down, Escape closes the editor alone.
TEST_F(XInputTest, EnterEditsTheExposureGridsCellsInsteadOfPressingOk) {
    onConfigurationPage(300, [&](forms::Form& window, testlib::CConfigCommon&) {
        auto* editor =
            dynamic_cast<testlib::XFlexGrid*>(gallery::dockedControl("XImportWaveform1"));
        ASSERT_NE(editor, nullptr);
        forms::FlexGrid& grid = *editor->MSFlexGrid1;
        ASSERT_GE(grid.Rows(), 3) << "two exposures at least";
        ASSERT_TRUE(keyTo(window, grid, "Tab"));
        for (int i = 0; i < 10 && grid.Row() != 1; ++i) {
            ASSERT_TRUE(type("Up"));
        }
        ASSERT_EQ(grid.Row(), 1);
        ASSERT_TRUE(type("Right Right Right Return"));
        EXPECT_TRUE(runUntil([&] { return editor->txtEdit->hasFocus(); }));
        EXPECT_EQ(grid.Col(), 3);
        ASSERT_TRUE(type("4 2 Return"));
        EXPECT_TRUE(runUntil([&] { return grid.Row() == 2 && editor->txtEdit->Visible(); }));
        EXPECT_EQ(grid.TextMatrix(1, 3), "42");
        ASSERT_TRUE(type("Escape"));
        EXPECT_TRUE(runUntil([&] { return !editor->txtEdit->Visible() && grid.hasFocus(); }));
        EXPECT_TRUE(window.Visible()) << "Enter or Escape reached the window's buttons";
    });
}

// A rectangle's middle.
QPoint middleOf(const ServerRect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// The dialogs and notices the test window brings, with the button each puts the pointer on
// (none: it moves no pointer). Each comes up over the test window, moved by the person, and
// kept on the screen where the window stands partly beyond its edge.
TEST_F(XInputTest, DialogsAndNoticesComeUpOverTheirMovedWindowWithThePointerOnTheirButton) {
    using Window = testlib::FHalvexTestGuide;
    // Shows a dialog and calls look while it stands (the look's frame, button or nullptr).
    using Look = std::function<void(forms::Form&, QWindow&, const forms::VisualControl*)>;
    struct Dialog {
        const char* name;
        std::function<void(Window&, const Look&)> show;
    };
    const auto modal = [this](const char* name, auto load, auto button) {
        return [this, name, load, button](Window&, const Look& look) {
            auto dialog = load();
            onActiveModal(name, [&](forms::Form& form, QWindow& frame) {
                look(form, frame, button(*dialog));
            });
            dialog->Show(forms::modal);
            forms::Unload(*dialog);
        };
    };
    const std::vector<Dialog> dialogs = {
        {"the Limits dialog",
         [this](Window& window, const Look& look) {
             onActiveModal("FLimits",
                           [&](forms::Form& form, QWindow& frame) { look(form, frame, nullptr); });
             window.xtbToolbar->clickButton(host::testguide::kButtonLimits);
         }},
        {"the connect window", modal(
                                   "FConnect", [] { return gallery::loadConnectWindow(2); },
                                   [](instrument::FConnect& w) { return w.btnConnect.get(); })},
        {"the scan window", modal(
                                "FScanForDetectors",
                                [] {
                                    auto w = std::make_shared<instrument::FScanForDetectors>();
                                    forms::Load(*w);
                                    w->Timer1->Enabled(
                                        false);  // no scan: the stand-in scans nothing
                                    return w;
                                },
                                [](instrument::FScanForDetectors& w) { return w.btnStop.get(); })},
        {"the zero-error window",
         modal(
             "FZeroMeasurement", [] { return std::make_shared<instrument::FZeroMeasurement>(); },
             [](instrument::FZeroMeasurement& w) { return w.btnRetry.get(); })},
        {"the sleep notice",
         [this](Window& window, const Look& look) {
             const auto notice = gallery::OneDetectorInstruments::sleep(window);
             ASSERT_TRUE(notice);
             QWindow* frame = exposedWindowOf(*notice);
             ASSERT_NE(frame, nullptr);
             look(*notice, *frame, nullptr);
             notice->CloseWindow();
         }},
    };
    struct Place {
        const char* what;
        int x;
        int y;
    };
    const int screenWidth = 1280;
    const int screenHeight = 1024;
    const std::vector<Place> places = {{"moved to the lower right", 560, 520},
                                       {"partly beyond the screen's right edge", 1060, 60}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        // A detector awake for each window, which the notice puts to sleep.
        const gallery::StandInProtocol protocol(2);
        const gallery::OneDetectorInstruments instruments;
        const auto window = gallery::loadTestGuide(200);
        onActiveModal("FHalvexTestGuide", [&](forms::Form& shown, QWindow& frame) {
            const double left = shown.Left();
            ASSERT_TRUE(xdotool("windowmove --sync " + std::to_string(frame.winId()) + " " +
                                std::to_string(place.x) + " " + std::to_string(place.y)));
            // The window manager may keep the window on the screen after the move, and a
            // loaded machine tells the form in steps: it waits for where the window ends up.
            ASSERT_TRUE(runUntil([&] {
                const ServerRect now = serverRect(frame.winId());
                return shown.Left() != left && frame.geometry().topLeft() == QPoint(now.x, now.y) &&
                       std::abs(shown.Left() / 15 - frame.framePosition().x()) <= 1;
            })) << "the form was told where the window stands";
            for (const Dialog& dialog : dialogs) {
                SCOPED_TRACE(dialog.name);
                dialog.show(*window, [&](forms::Form&, QWindow& over,
                                         const forms::VisualControl* button) {
                    // Where the window stands now: the window manager may have kept a window
                    // moved beyond the edge on the screen after the move was told.
                    const ServerRect owner = serverRect(frame.winId());
                    const bool room = owner.x + owner.width < screenWidth;
                    EXPECT_EQ(over.transientParent(), &frame) << "it belongs to the test window";
                    const ServerRect r = serverRect(over.winId());
                    EXPECT_GE(r.x, 0);
                    EXPECT_GE(r.y, 0);
                    EXPECT_LE(r.x + r.width, screenWidth) << "kept on the screen";
                    EXPECT_LE(r.y + r.height, screenHeight);
                    const QPoint centre = middleOf(r);
                    const QPoint ownerCentre = middleOf(owner);
                    if (room) {
                        // Centred on it, give or take the frames' few pixels.
                        EXPECT_LE(std::abs(centre.x() - ownerCentre.x()), 12)
                            << centre.x() << " over " << ownerCentre.x() << " (the form at "
                            << shown.Left() / 15 << ", Qt at " << frame.geometry().x() << ")";
                        EXPECT_LE(std::abs(centre.y() - ownerCentre.y()), 16)
                            << centre.y() << " over " << ownerCentre.y();
                    } else {
                        EXPECT_LT(centre.x(), ownerCentre.x()) << "moved in from the edge";
                        EXPECT_GT(r.x + r.width, owner.x) << "still over the window";
                    }
                    if (button == nullptr) {
                        return;
                    }
                    const QWidget* widget = session_->viewOf(*button)->widget();
                    const QPoint target =
                        QPoint(r.x, r.y) + widget->mapTo(widget->window(), widget->rect().center());
                    EXPECT_TRUE(runUntil([&] {
                        return (serverPointer() - target).manhattanLength() <= 2;
                    })) << "the pointer is at "
                        << serverPointer().x() << "," << serverPointer().y()
                        << ", the button's middle at " << target.x() << "," << target.y();
                });
            }
        });
        window->Show(forms::modal);
        forms::Unload(*window);
    }
    EXPECT_TRUE(script_->failures().empty()) << ::testing::PrintToString(script_->failures());
}

}  // namespace
}  // namespace gui
