// Windows a person fills by the keys alone and trusts in a comma locale, on the X server with
// its window manager this program starts (x_fixture.h), at the screen size CTest chooses
// (800x600 and 1920x1080), with the process's locale de_DE.UTF-8 where the machine has it:
// a survey cell filled and saved; the focus shown at every Tab stop of the survey; test
// 1100's last instruction line read; the preferences saved by a second OK after another
// process held the registry's lock; the chamber's constant and the limits read and stored as
// typed in the person's locale after Qt set the C library's locale. Skipped where the display
// did not start.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <automation/dates.h>
#include <automation/locale.h>
#include <forms/Application.h>
#include <forms/DTPicker.h>
#include <forms/Desktop.h>
#include <forms/Form.h>
#include <forms/Toolbar.h>
#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/RunContext.h>
#include <host/Sequence.h>
#include <host/Standards.h>
#include <host/testguide/FLimits.h>
#include <host/testguide/XTestWizard.h>
#include <host/testguide/XTgToolbar.h>
#include <host/testing/StandardsLimits.h>
#include <instrument/LibraryState.h>
#include <instrument/NRdllFunctions.h>
#include <instrument/frmEditIonChamber.h>
#include <instrument/frmIonChamberSetup.h>
#include <platform/testing/PrivateRuntime.h>
#include <plugin/CHalvexSetUp.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Session.h"
#include "SystemWindows.h"
#include "Views.h"
#include "child_process.h"
#include "testlib/CResultMQSA.h"
#include "testlib/CTestCommon.h"
#include "testlib/CTestMQSA.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/XResultMQSA.h"
#include "x_fixture.h"

namespace gui::keyboard {
namespace {

using ovant::testing::ChildProcess;

constexpr const char* kCommaLocale = "de_DE.UTF-8";

class XKeyboardTest : public XDisplayTest {
  protected:
    // Presses the key until done holds, one key at a time, each waited for; false when it
    // would not (the person gives up after as many keys as the window could need).
    bool pressUntil(const char* keyName, const std::function<bool()>& done, int most = 80) {
        for (int i = 0; i < most && !done(); ++i) {
            if (!type(keyName)) {
                return false;
            }
        }
        return done();
    }
    // Test 1300's element, to be performed with its real window.
    static std::shared_ptr<testlib::CTestMQSA> newSurvey() {
        auto element = std::make_shared<testlib::CTestMQSA>();
        element->Initialize("Halvex", 1300, 3);
        return element;
    }
    // The survey's window shows with the keys: it and its view are kept.
    bool surveyShown() {
        window_ = shownForm<testlib::FHalvexTestGuide>();
        view_ = window_ ? std::dynamic_pointer_cast<testlib::XResultMQSA>(window_->ResultView())
                        : nullptr;
        return view_ != nullptr && focused(*window_);
    }
    // A person's first step at the survey: its window shows with the keys, the page list is
    // reached by Tab and the page chosen by the arrows.
    Step surveyPage(std::int32_t page) {
        return {"the survey window to show with the keys, page " + std::to_string(page) + " chosen",
                [this, page] {
                    return surveyShown() &&
                           pressUntil("Tab", [&] { return view_->lstMQSA->hasFocus(); }) &&
                           pressUntil("Down", [&] { return view_->lstMQSA->ListIndex() == page; });
                }};
    }
    // The widget that draws a control in its window (nullptr: none yet).
    QWidget* widgetOf(const forms::Control& control) const {
        const View* view = session_->viewOf(control);
        return view != nullptr ? view->widget() : nullptr;
    }
    // Where the keys are can be seen: the control with the model's focus has the keyboard in
    // its active window, its widget shows and its top left lies in the part of the window on
    // the screen (scrolled into sight). "" when so, else what is wrong.
    std::string focusShown(const forms::Form& window) const {
        const forms::VisualControl* active = window.ActiveControl();
        if (active == nullptr) {
            return "no control has the keys";
        }
        const QWidget* widget = widgetOf(*active);
        const QWidget* keys = QApplication::focusWidget();
        if (widget == nullptr || keys == nullptr ||
            (keys != widget && !widget->isAncestorOf(keys))) {
            return active->Name() + " has the keys, but not its widget";
        }
        if (!widget->isVisible() || !widget->isActiveWindow()) {
            return active->Name() + " is not shown in the active window";
        }
        // The place where the keys work (the caret, the current cell, the hot button) lies
        // inside every scrolled area around it and on the screen.
        const QPoint place = session_->viewOf(*active)->keysPlace().center();
        for (const QWidget* around = widget->parentWidget(); around != nullptr;
             around = around->parentWidget()) {
            if (const auto* scroller = qobject_cast<const QAbstractScrollArea*>(around);
                scroller != nullptr && !scroller->viewport()->rect().contains(
                                           widget->mapTo(scroller->viewport(), place))) {
                return active->Name() + " is not scrolled into sight";
            }
        }
        const QScreen* screen = widget->screen();
        if (screen == nullptr || !screen->geometry().contains(widget->mapToGlobal(place))) {
            return active->Name() + " is off the screen";
        }
        return {};
    }

    // What the X server shows where a control's widget stands (nothing when it does not show).
    QImage onScreen(const forms::Control& control) const {
        QWidget* widget = widgetOf(control);
        if (widget == nullptr || !widget->isVisible()) {
            return {};
        }
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return widget->screen()
            ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
            .toImage();
    }
    // The dark pixels inside a picture's frame: a caret and the text drawn.
    static int inked(const QImage& image) {
        int dark = 0;
        for (int y = 3; y < image.height() - 3; ++y) {
            for (int x = 3; x < image.width() - 3; ++x) {
                dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
            }
        }
        return dark;
    }
    // Whether the screen shows the control as it draws itself now: no more ink than its own
    // picture holds, a blinking caret aside. After a move the screen keeps what stood at its
    // new place (a cell's text running over) until the widget is painted there.
    bool drawnOnScreen(const forms::Control& control) const {
        constexpr int kCaretInk = 40;
        QWidget* widget = widgetOf(control);
        return widget != nullptr && widget->isVisible() &&
               inked(onScreen(control)) <= inked(widget->grab().toImage()) + kCaretInk;
    }
    // The middle of a grid's cell on the screen, as xdotool takes it ("x y").
    std::string screenMiddleOfCell(const forms::FlexGrid& grid, std::int32_t row,
                                   std::int32_t col) const {
        const forms::CellRect cell = grid.cellRect(row, col);
        const QPoint at = widgetOf(grid)->mapToGlobal(
            QPoint(px(cell.left + cell.width / 2), px(cell.top + cell.height / 2)));
        return std::to_string(at.x()) + " " + std::to_string(at.y());
    }
    // Text typed by its keys, as xdotool names them.
    bool typeText(const std::string& text) {
        std::string keys;
        for (const char c : text) {
            const std::string name = c == ' '   ? "space"
                                     : c == ',' ? "comma"
                                     : c == '.' ? "period"
                                     : c == '-' ? "minus"
                                                : std::string(1, c);
            keys += (keys.empty() ? "" : " ") + name;
        }
        return type(keys);
    }
    // The window's scroll bars that show (a window smaller than its form scrolls).
    static int barsShown(const QWidget& window) {
        int shown = 0;
        for (const auto* area : window.findChildren<QAbstractScrollArea*>()) {
            if (area->parentWidget() == &window) {
                shown += (area->horizontalScrollBar()->isVisible() ? 1 : 0) +
                         (area->verticalScrollBar()->isVisible() ? 1 : 0);
            }
        }
        return shown;
    }

    const gallery::NoDetectorInstruments instruments_;
    std::shared_ptr<testlib::FHalvexTestGuide> window_;
    std::shared_ptr<testlib::XResultMQSA> view_;
};

// The process's locale is the comma locale Qt set from the environment; the window session
// (started in SetUp) put the C library's numbers back to "C". The case then sets the locale
// again as any library might: the windows must read and write numbers their own way.
class XCommaLocaleTest : public XKeyboardTest {
  protected:
    void SetUp() override {
        const char* locale = std::getenv("LC_ALL");
        if (locale == nullptr || std::string(locale) != kCommaLocale ||
            std::setlocale(LC_ALL, nullptr) == nullptr) {
            GTEST_SKIP() << "LC_ALL is not " << kCommaLocale << " (run through ctest)";
        }
        XKeyboardTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "after Qt started";
        if (std::setlocale(LC_ALL, "") == nullptr ||
            std::string(std::setlocale(LC_NUMERIC, nullptr)) == "C") {
            GTEST_SKIP() << "the locale " << kCommaLocale
                         << " is not installed: \"sudo bash scripts/setup.sh\" generates it";
        }
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

// Test 1300's survey by the keys alone: Tab to the page list, Down to the Technique Chart,
// Tab to its grid, the arrows to a yellow cell, "Mo" typed (the first letter opens the
// editor), Enter on to the next cell, Escape closes its editor; Tab to the toolbar, the arrows
// to NA, Space. The survey keeps the cell, and its saved record holds it.
TEST_F(XKeyboardTest, ASurveyCellIsFilledByTheKeysAloneAndSaved) {
    const auto element = newSurvey();
    const auto& window = window_;
    const auto& view = view_;
    const auto grid = [&] { return view->flxEvaluation; };
    const auto at = [&](std::int32_t row, std::int32_t col) {
        return grid()->Row() == row && grid()->Col() == col;
    };
    Person person({
        {"the survey window to show with the keys", [&] { return surveyShown(); }},
        {"Tab to reach the page list, Down to choose the Technique Chart",
         [&] {
             return pressUntil("Tab", [&] { return view->lstMQSA->hasFocus(); }) &&
                    pressUntil("Down", [&] { return view->lstMQSA->ListIndex() == 1; });
         }},
        {"Tab to reach the chart's grid on its first input cell, the arrows to its first "
         "Filter cell",
         [&] {
             return pressUntil("Tab", [&] { return grid()->hasFocus(); }) && at(2, 1) &&
                    pressUntil("Right", [&] { return grid()->Col() == 2; }) && at(2, 2);
         }},
        {"\"Mo\" typed, the editor opened by its first letter",
         [&] {
             return type("M") && view->txtEdit->hasFocus() && type("o") &&
                    view->txtEdit->Text() == "Mo" && grid()->TextMatrix(2, 2) == "Mo";
         }},
        {"Enter on to the next cell, Escape to close its editor",
         [&] {
             return type("Return") && at(2, 3) && view->txtEdit->Visible() && type("Escape") &&
                    !view->txtEdit->Visible() && grid()->hasFocus();
         }},
        {"Tab to reach the toolbar, the arrows to NA, Space",
         [&] {
             const forms::Toolbar& bar = *window->xtbToolbar->tbrButtons;
             const std::int32_t na =
                 bar.Buttons()("ID" + std::to_string(host::testguide::kButtonNA)).Index();
             return pressUntil("Tab", [&] { return bar.hasFocus(); }) &&
                    pressUntil(
                        "Right", [&] { return bar.hotButton() == na; }, 12) &&
                    type("space");
         }},
    });
    element->Perform(std::make_shared<host::RunContext>());
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
    const auto survey = std::dynamic_pointer_cast<testlib::CResultMQSA>(element->Result());
    ASSERT_NE(survey, nullptr);
    EXPECT_EQ(survey->Evaluation()(2, 2), "Mo");
    EXPECT_EQ(survey->Evaluation()(2, 3), "") << "Escape left the next cell as it was";
    auto document = std::make_shared<host::DataDocument>();
    const auto node = element->Save(document, host::kSaveResult);
    ASSERT_NE(node, nullptr);
    document->RootElement(node);
    EXPECT_NE(document->XmlText().find("Mo"), std::string::npos);
}

// Every Tab stop of every survey page shows where the keys are: a round of Tab from the page
// list, with each page chosen in it, reaches the page's grids and comment box and comes back,
// each stop focused in sight (on the checklist also its NA column, reached by the arrows).
TEST_F(XKeyboardTest, EveryTabStopOfTheSurveyShowsWhereTheKeysAre) {
    const auto element = newSurvey();
    const auto& window = window_;
    const auto& view = view_;
    std::vector<std::string> rounds;
    Person person({
        {"the survey window to show with the keys",
         [&] {
             return surveyShown() && pressUntil("Tab", [&] { return view->lstMQSA->hasFocus(); });
         }},
        {"a round of Tab on each page",
         [&] {
             for (std::int32_t page = 0; page < 10; ++page) {
                 if (!pressUntil(page == 0 ? "Up" : "Down",
                                 [&] { return view->lstMQSA->ListIndex() == page; })) {
                     return false;
                 }
                 std::string round = "page " + std::to_string(page) + ":";
                 for (int stop = 0; stop < 60; ++stop) {
                     if (!type("Tab")) {
                         return false;
                     }
                     const forms::VisualControl* active = window->ActiveControl();
                     round += " " + (active != nullptr ? active->Name() : std::string("none"));
                     // Its widget takes the keys as the events the key brought are done.
                     EXPECT_TRUE(runUntil([&] { return focusShown(*window).empty(); }))
                         << round << ": " << focusShown(*window);
                     // A grid takes the keys on a cell that takes input: what is typed goes in.
                     if (const auto* grid = dynamic_cast<const forms::FlexGrid*>(active)) {
                         const auto back = grid->cellFormat(grid->Row(), grid->Col()).backColor;
                         EXPECT_TRUE(back == testlib::XResultMQSA::kText ||
                                     back == testlib::XResultMQSA::kUnsigned ||
                                     back == testlib::XResultMQSA::kSigned)
                             << round << " at " << grid->Row() << "," << grid->Col();
                     }
                     // The checklist's last column, where Space marks NA, comes into sight.
                     if (active == view->sGridResult.get() && !pressUntil("Right", [&] {
                             return view->sGridResult->SelectedCol() == 4;
                         })) {
                         return false;
                     }
                     EXPECT_TRUE(runUntil([&] { return focusShown(*window).empty(); }))
                         << round << " at its NA column: " << focusShown(*window);
                     if (active == view->lstMQSA.get()) {
                         break;
                     }
                 }
                 rounds.push_back(round);
             }
             window->Hide();
             return true;
         }},
    });
    element->Perform(std::make_shared<host::RunContext>());
    ASSERT_TRUE(person.done()) << "stopped at " << person.reached();
    ASSERT_EQ(rounds.size(), 10u);
    // What each round must reach besides the page list.
    const std::vector<std::vector<const char*>> reached = {
        {"txtSite", "txtGenInfoScreenType", "txtCommentRSide"},
        {"flxEvaluation", "txtCommentBSide"},
        {"sGridResult", "txtCommentBSide"},
        {"txtSID", "flxDeviation2", "flxDeviation1", "flxAlignment", "txtCommentRSide"},
        {"flxResolution", "txtCommentRSide"},
        {"flxThicknesskvpTracking", "flxDensityControlFunction", "txtCommentRSide"},
        {"flxSmallCassettes", "flxLargeCassettes", "txtCommentRSide"},
        {"flxArtifactEval", "txtCommentRSide"},
        {"flxImageQuality", "txtCommentRSide"},
        {"flxViewboxLuminanceandRoomllluminance", "txtCommentRSide"},
    };
    for (std::size_t page = 0; page < reached.size(); ++page) {
        for (const char* name : reached[page]) {
            EXPECT_NE(rounds[page].find(std::string(" ") + name), std::string::npos)
                << rounds[page] << ": no " << name;
        }
        EXPECT_EQ(rounds[page].find("Picture1"), std::string::npos) << rounds[page];
    }
    // The AEC page's overall performance only shows: typing there would be lost.
    EXPECT_EQ(rounds[5].find("flxOverallAECPerformance"), std::string::npos) << rounds[5];
}

// The Image Quality page's date cells by the keys alone: Enter on one opens its picker with the
// keys, Up steps the date's first part, Enter closes it with the grid keeping the keys and the
// cell showing the date; a digit typed on the other opens its picker and sets that part.
TEST_F(XKeyboardTest, TheSurveysDateCellsAreSetByTheKeys) {
    const auto element = newSurvey();
    const auto& view = view_;
    const auto grid = [&] { return view->flxImageQuality; };
    const auto picker = [&] { return view->DTPickerImageQuality; };
    const auto firstPart = [&] {
        switch (automation::shortDateOrder()[0]) {
            case automation::DatePart::Day:
                return picker()->Day();
            case automation::DatePart::Month:
                return picker()->Month();
            default:
                return picker()->Year();
        }
    };
    std::string before;
    Person person({
        surveyPage(8),
        {"Tab to its grid, the arrows to the first date, Enter, Up, Enter",
         [&] {
             if (!pressUntil("Tab", [&] { return grid()->hasFocus(); }) ||
                 !pressUntil("Down", [&] { return grid()->Row() == 1; }) ||
                 !pressUntil("Right", [&] { return grid()->Col() == 1; }) || !type("Return")) {
                 return false;
             }
             EXPECT_TRUE(picker()->hasFocus());
             before = grid()->TextMatrix(1, 1);
             const std::int32_t part = firstPart();
             EXPECT_TRUE(type("Up"));
             EXPECT_NE(firstPart(), part);
             EXPECT_TRUE(type("Return"));
             EXPECT_FALSE(picker()->Visible());
             EXPECT_TRUE(grid()->hasFocus());
             EXPECT_NE(grid()->TextMatrix(1, 1), before);
             return true;
         }},
        {"Right to the second date, 9 typed",
         [&] {
             if (!type("Right") || grid()->Col() != 2 || !type("9")) {
                 return false;
             }
             EXPECT_TRUE(picker()->Visible() && picker()->hasFocus());
             EXPECT_EQ(firstPart(), 9);
             EXPECT_EQ(grid()->TextMatrix(1, 2), picker()->text());
             window_->Hide();
             return true;
         }},
    });
    element->Perform(std::make_shared<host::RunContext>());
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
}

// A survey comment reached by Tab again keeps what was written (typing goes on at its end),
// and its box shows a focus frame: its edge drawn apart from the unfocused box's.
TEST_F(XKeyboardTest, TabIntoACommentKeepsItAndFramesTheBox) {
    const auto element = newSurvey();
    const auto& view = view_;
    QImage unfocused;
    // The box's outer edge as drawn, one pixel wide all round.
    const auto edge = [&](const QImage& image) {
        std::vector<QRgb> pixels;
        for (int x = 0; x < image.width(); ++x) {
            pixels.push_back(image.pixel(x, 0));
            pixels.push_back(image.pixel(x, image.height() - 1));
        }
        for (int y = 0; y < image.height(); ++y) {
            pixels.push_back(image.pixel(0, y));
            pixels.push_back(image.pixel(image.width() - 1, y));
        }
        return pixels;
    };
    const auto drawn = [&] {
        QWidget* widget = widgetOf(*view->txtCommentRSide);
        return widget != nullptr ? widget->grab().toImage() : QImage();
    };
    Person person({
        {"the survey window to show with the keys, the first page's comment box drawn",
         [&] {
             if (!surveyShown() || !pressUntil("Tab", [&] { return view->lstMQSA->hasFocus(); })) {
                 return false;
             }
             unfocused = drawn();
             return !unfocused.isNull();
         }},
        {"Tab to the comment, \"Note\" typed, shift+Tab away, Tab back, \"s\" typed",
         [&] {
             const auto& box = *view->txtCommentRSide;
             if (!pressUntil("Tab", [&] { return box.hasFocus(); }) || !type("N o t e") ||
                 !type("shift+Tab") || box.hasFocus() || !type("Tab") || !box.hasFocus()) {
                 return false;
             }
             EXPECT_EQ(box.Text(), "Note");
             EXPECT_EQ(box.SelLength(), 0) << "nothing selected to be typed over";
             EXPECT_TRUE(runUntil([&] { return edge(drawn()) != edge(unfocused); }))
                 << "no focus frame drawn";
             EXPECT_TRUE(type("s"));
             EXPECT_EQ(box.Text(), "Notes");
             window_->Hide();
             return true;
         }},
    });
    element->Perform(std::make_shared<host::RunContext>());
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
}

// Test 1100's instructions read whole: the details pane, reached by Tab, shows its last line
// after End, PgDn or Down and its first after Home, PgUp or Up; the wheel over it brings the
// last line into sight too.
TEST_F(XKeyboardTest, Test1100sLastInstructionLineIsRead) {
    const gallery::StandInProtocol protocol(0);
    auto element = std::make_shared<testlib::CTestCommon>();
    element->Initialize("OvantHalvexTest", 1100, 1);
    std::shared_ptr<testlib::FHalvexTestGuide> window;
    QPlainTextEdit* pane = nullptr;
    // Whether the pane shows its first or last line whole.
    const auto shows = [&](bool last) {
        QTextBlock block = last ? pane->document()->lastBlock() : pane->document()->firstBlock();
        QTextCursor start(block);
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        const QRect room = pane->viewport()->rect();
        return room.contains(pane->cursorRect(start)) && room.contains(pane->cursorRect(end));
    };
    std::size_t lines = 0;
    std::string lastLine;
    Person person({
        {"the test window to show with the keys and its instructions",
         [&] {
             window = shownForm<testlib::FHalvexTestGuide>();
             pane = window ? qobject_cast<QPlainTextEdit*>(widgetOf(*window->xtwDetails->txtText))
                           : nullptr;
             if (pane == nullptr || !focused(*window)) {
                 return false;
             }
             lines = window->xtwDetails->Lines().size();
             lastLine = lines > 0 ? window->xtwDetails->Lines().back() : std::string();
             return lines > 1;
         }},
        {"Tab to reach the instructions; End, PgDn and Down to their last line, Home, PgUp and "
         "Up to their first",
         [&] {
             if (!pressUntil("Tab", [&] { return window->xtwDetails->txtText->hasFocus(); })) {
                 return false;
             }
             // Keys pressed until the line shows, each key a few times at most: a page key a
             // page at a time, an arrow a line.
             const struct {
                 const char* down;
                 const char* up;
                 int most;
             } keys[] = {{"End", "Home", 1}, {"Page_Down", "Page_Up", 8}, {"Down", "Up", 40}};
             for (const auto& k : keys) {
                 const bool last = pressUntil(
                     k.down, [&] { return shows(true); }, k.most);
                 const bool first = pressUntil(
                     k.up, [&] { return shows(false); }, k.most);
                 EXPECT_TRUE(last && first) << k.down << " and " << k.up;
             }
             return pane->document()->lastBlock().text().toStdString() == lastLine;
         }},
        {"the wheel over the instructions to their last line",
         [&] {
             const QPoint middle = pane->mapToGlobal(pane->rect().center());
             const std::string at = std::to_string(middle.x()) + " " + std::to_string(middle.y());
             for (int notch = 0; notch < 20 && !shows(true); ++notch) {
                 const int before = pane->verticalScrollBar()->value();
                 xdotool("mousemove " + at + " click 5");
                 runUntil([&] { return pane->verticalScrollBar()->value() != before; });
             }
             window->Hide();
             return true;
         }},
    });
    element->Perform(std::make_shared<host::RunContext>());
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
    EXPECT_GE(lines, 19u) << "test 1100's set-up lines";
}

// `ovant preferences --gui`: another process holds the registry's lock at the first OK (the
// script's, after a dose unit is chosen): the box tells it and the window stays. Released, the
// person's Return answers the box and a second Return (OK) saves: "preferences saved", exit code 0,
// no failure told. Still held, Escape leaves the window: the one failure that stands is told once,
// exit code 1.
TEST_F(XKeyboardTest, ThePreferencesAreSavedByASecondOkAfterAHeldLock) {
    const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaries == nullptr) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    const platform::testing::PrivateRuntime runtime;
    const std::string ovant = std::string(binaries) + "/bin/ovant";
    for (const std::string command : {"setup", "list-tests"}) {
        ChildProcess prepare({ovant, command});
        ASSERT_EQ(prepare.finish(), 0) << prepare.all;
    }
    const auto script = runtime.folder() / "dose.txt";
    const auto lockFile = runtime.folder() / "registry" / "HKEY_LOCAL_MACHINE.lock";
    const std::string window = "search --sync --onlyvisible --name '^Halvex$' ";
    const std::string box = "search --sync --onlyvisible --name 'preferences not saved' ";
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "still held");
        // Another unit each time, so that each OK saves a change.
        std::ofstream(script) << "window FPreferences choose isc.cmbDoseUnit "
                              << (released ? "Gy" : "R") << " ; click cmdOK\n";
        int held = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        ChildProcess run(
            {ovant, "preferences", "--gui", "--operator", script.string(), "--timeout", "120"},
            {"DISPLAY=" + xDisplayName(), "QT_QPA_PLATFORM=xcb",
             "DBUS_SESSION_BUS_ADDRESS=disabled:", "OVANT_LOCK_WAIT_MS=1000"});
        ASSERT_TRUE(run.started());
        // The box, as the window manager shows it (the other program's windows too).
        const auto boxShown = [] {
            return shownWindows().find("preferences not saved") != std::string::npos;
        };
        EXPECT_TRUE(runUntil(boxShown)) << "the box did not come: " << run.all;
        EXPECT_TRUE(xdotool(box + "windowactivate --sync"));
        if (released) {
            ::close(std::exchange(held, -1));
        }
        EXPECT_TRUE(key("Return"));
        EXPECT_TRUE(runUntil([&] { return !boxShown(); })) << "Return did not answer the box";
        EXPECT_TRUE(xdotool(window + "windowactivate --sync"));
        EXPECT_TRUE(key(released ? "Return" : "Escape"));
        const int exit = run.finish();
        if (held >= 0) {
            ::close(held);
        }
        std::size_t failures = 0;
        for (std::size_t at = run.all.find(" held "); at != std::string::npos;
             at = run.all.find(" held ", at + 1)) {
            ++failures;
        }
        EXPECT_EQ(exit, released ? 0 : 1) << run.all;
        EXPECT_EQ(run.all.find("Halvex: preferences saved") != std::string::npos, released)
            << run.all;
        EXPECT_EQ(failures, released ? 0u : 1u) << run.all;
    }
}

// Each window the keys were tried in stands wholly on the screen with its frame, as the
// window manager frames it: the configuration window with test 200's and test 1100's page,
// the preferences and the survey's window (wider than a small screen: scrolled within).
TEST_F(XKeyboardTest, EveryWindowStandsOnTheScreenWithItsFrame) {
    std::vector<std::string> seen;
    const auto look = [&](const std::string& what) {
        return [&, what](forms::Form&, QWindow& window) {
            const QRect screen = window.screen()->geometry();
            // The frame comes once the window manager framed the window.
            runUntil([&] {
                const ServerRect client = serverRect(window.winId());
                const ServerRect whole = framedRect(window.winId());
                return !xManaged() || whole.width != client.width;
            });
            const ServerRect whole = framedRect(window.winId());
            const QRect framed(whole.x, whole.y, whole.width, whole.height);
            EXPECT_TRUE(screen.contains(framed))
                << what << ": frame " << framed.x() << "," << framed.y() << " " << framed.width()
                << "x" << framed.height() << " on a screen of " << screen.width() << "x"
                << screen.height();
            seen.push_back(what);
        };
    };
    for (const std::int32_t testID : {200, 1100}) {
        onActiveModal(host::kConfigureWindow, look("configuration " + std::to_string(testID)));
        host::configureElement(gallery::configurableElement(testID));
    }
    onActiveModal(host::kPreferencesWindow, look("preferences"));
    host::editPreferences(std::make_shared<plugin::CHalvexSetUp>(), "Halvex");
    onActiveModal("FHalvexTestGuide", look("survey"));
    newSurvey()->Perform(std::make_shared<host::RunContext>());
    EXPECT_EQ(seen.size(), 4u);
}

// A stand-in dosimeter (a Tavrin, serial 4711) that takes every chamber and factor; the
// constant it was sent last.
float sentConstant = 0;
const instrument::NRdllFunctions& takingDosimeter() {
    static const instrument::NRdllFunctions table = [] {
        instrument::NRdllFunctions t;
        t.NRAddNewIonChamber = [](std::uint32_t, const char(*)[15]) { return std::int16_t{7}; };
        t.NRAddNewCalFactor = [](std::uint32_t, std::uint16_t, const NRCalFactorRecord* record) {
            std::memcpy(&sentConstant, &record->Value, sizeof sentConstant);
            return std::int16_t{9};
        };
        return t;
    }();
    return table;
}

// The chamber dialog in the comma locale, by the keys alone: a new chamber whose constant is
// typed "2,5" and "-12" is sent to the dosimeter as 2.5E-12 and listed so.
TEST_F(XCommaLocaleTest, TheChamberConstantTypedWithACommaIsSentAsTyped) {
    instrument::testing::installNRdll(&takingDosimeter());
    instrument::LibraryState& state = instrument::libraryState();
    instrument::DetectorInfo dosimeter{};
    dosimeter.Kind = 3;
    dosimeter.RawSerial = 4711;
    dosimeter.NameSerial = 30004711;
    state.ConnectedDetectors = std::vector<instrument::DetectorInfo>{dosimeter};
    state.ConnectedDetectorKinds = std::vector<std::int32_t>{3};
    state.IonChambers.assign(1, instrument::IonChamberRecord{});
    state.NoOfIonChambers = 0;
    sentConstant = 0;
    auto dialog = std::make_shared<instrument::frmEditIonChamber>();
    forms::Load(*dialog);
    dialog->pSelectedICIndex(0);
    dialog->pSelectedCFIndex(0);
    dialog->Formsetting(1);
    script_->answerMessageBox(forms::answerOK, "New Ion Chamber is added successfully.");
    Person person({
        {"the dialog to show with the keys", [&] { return dialog->Visible() && focused(*dialog); }},
        {"the names, \"2,5\", \"-12\" and R/nC typed into their boxes in turn, then Return",
         [&] {
             const auto into = [&](forms::VisualControl& box, const char* keys) {
                 return pressUntil("Tab", [&] { return box.hasFocus(); }) && type(keys);
             };
             return into(*dialog->txtICName, "R C 7") && into(*dialog->txtCalFactorName, "G e n") &&
                    into(*dialog->txtCalConstantMantisa, "2 comma 5") &&
                    dialog->txtCalConstantMantisa->Text() == "2,5" &&
                    into(*dialog->txtCalConstantExponent, "minus 1 2") &&
                    into(*dialog->cmbCalConstantUnit, "Down") && type("Return");
         }},
    });
    dialog->Show(forms::modal);
    forms::Unload(*dialog);
    instrument::testing::installNRdll(nullptr);
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
    EXPECT_EQ(sentConstant, 2.5E-12F);
    EXPECT_EQ(state.IonChambers[0].CalFactors[0].CalConstant, 2.5E-12F);
    EXPECT_EQ(state.IonChambers[0].CalFactors[0].CalConstantUnit, 2);
    state.IonChambers.assign(1, instrument::IonChamberRecord{});
    state.NoOfIonChambers = 0;
    state.ConnectedDetectors.reset();
    state.ConnectedDetectorKinds.reset();
}

// "New" at the end of the chamber window's lists opens its dialog only when the person picks
// it, by Space or a click on it: the arrows that reach it only select it (Continue waits
// for a chamber). The dialog opens with the keys on its first field to fill.
TEST_F(XKeyboardTest, NewInTheChamberWindowOpensOnlyWhenPicked) {
    instrument::LibraryState& state = instrument::libraryState();
    instrument::IonChamberRecord chamber{};
    std::memcpy(chamber.Name, "RC6", 3);
    chamber.ChamberID = 1;
    chamber.NoOfCalFactors = 1;
    chamber.CalFactors[0].CalFactorID = 1;
    chamber.CalFactors[0].CalConstantUnit = 1;
    chamber.CalFactors[0].CalConstant = 2.5E-12F;
    std::memcpy(chamber.CalFactors[0].Name, "Radio", 5);
    struct Case {
        const char* what;
        bool factors;       // the factor list, else the chamber list
        bool byClick;       // a click on "New", else Space
        const char* title;  // of the dialog that opens
    };
    const Case cases[] = {
        {"the chamber list, Space", false, false, "New Ion Chamber"},
        {"the chamber list, a click", false, true, "New Ion Chamber"},
        {"the factor list, Space", true, false, "New Cal Factor"},
        {"the factor list, a click", true, true, "New Cal Factor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.IonChambers.assign(1, chamber);
        state.NoOfIonChambers = 1;
        state.SelectedIonChamberID = 1;
        state.SelectedCalFactorID = 1;
        auto window = std::make_shared<instrument::frmIonChamberSetup>();
        forms::Load(*window);
        forms::ListBox& list = c.factors ? *window->lstCalFactor : *window->lstIonChamber;
        std::shared_ptr<instrument::frmEditIonChamber> dialog;
        // A dialog the arrows opened is told and closed at once: it would hold the person.
        bool arrowsMove = true;
        std::string dialogsOnTheArrows;
        script_->onModal("frmEditIonChamber", [&](forms::Form& opened) {
            if (arrowsMove) {
                dialogsOnTheArrows = "a dialog opened on the arrows";
                opened.Hide();
            }
        });
        Person person({
            {"the chamber window to show with the keys", [&] { return focused(*window); }},
            {"Tab to the list, Down to its \"New\"",
             [&] {
                 const bool reached =
                     pressUntil("Tab", [&] { return list.hasFocus(); }) &&
                     pressUntil("Down", [&] { return list.ListIndex() == list.ListCount() - 1; });
                 arrowsMove = !reached;
                 return reached && !window->cmdContinue->Enabled();
             }},
            // Not waited for: the dialog it opens holds the loop until the next step ends it.
            {"Space, or a click on \"New\"",
             [&] {
                 if (!c.byClick) {
                     return key("space");
                 }
                 auto* widget = qobject_cast<QListWidget*>(widgetOf(list));
                 const QRect item = widget->visualItemRect(widget->item(list.ListIndex()));
                 const QPoint at = widget->viewport()->mapToGlobal(item.center());
                 return xdotool("mousemove " + std::to_string(at.x()) + " " +
                                std::to_string(at.y()) + " click 1");
             }},
            {"the dialog to show with the keys on its first field",
             [&] {
                 dialog = shownForm<instrument::frmEditIonChamber>();
                 return dialog != nullptr && focused(*dialog) &&
                        dialog->ActiveControl() == (c.factors ? dialog->txtCalFactorName.get()
                                                              : dialog->txtICName.get()) &&
                        QApplication::focusWidget() == widgetOf(*dialog->ActiveControl());
             }},
            {"Escape to leave the dialog, then the window",
             [&] {
                 if (dialog->Visible() && !type("Escape")) {
                     return false;
                 }
                 return !dialog->Visible() && focused(*window) && type("Escape");
             }},
        });
        window->Show(forms::modal);
        forms::Unload(*window);
        EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
        EXPECT_EQ(dialogsOnTheArrows, "");
        EXPECT_EQ(dialog != nullptr ? dialog->Caption() : std::string(), c.title);
    }
    state.IonChambers.assign(1, instrument::IonChamberRecord{});
    state.NoOfIonChambers = 0;
    state.SelectedIonChamberID = 0;
    state.SelectedCalFactorID = 0;
}

// The Limits dialog in the comma locale, by the keys alone: the limits show with a comma,
// "1,5" typed into Low is stored as 1.5, and High, which nobody touched, keeps its text.
TEST_F(XCommaLocaleTest, ALimitTypedWithACommaIsReadAndAnUntouchedOneStaysAsStored) {
    auto limits = std::make_shared<host::testing::StandardsLimits>();
    auto standard = std::make_shared<host::Standard>();
    standard->Initialize("IEC", "IEC 61223-3-1", 1);
    auto kvp = std::make_shared<host::ExpectedResult>();
    kvp->Initialize("ER kVp Avg", "kV", "1234567", "0.5");
    standard->AddExpectedResult(kvp);
    limits->standards->Add(standard);
    auto dialog = std::make_shared<host::testguide::FLimits>();
    std::string shownLow;
    Person person({
        {"the dialog to show with the keys", [&] { return focused(*dialog); }},
        {"Tab to Low, \"1,5\" typed, Return",
         [&] {
             shownLow = dialog->txtLow->Text();
             return pressUntil("Tab", [&] { return dialog->txtLow->hasFocus(); }) &&
                    type("1 comma 5") && dialog->txtLow->Text() == "1,5" && type("Return");
         }},
    });
    EXPECT_TRUE(dialog->Edit(limits));
    forms::Unload(*dialog);
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
    EXPECT_EQ(shownLow, "0,5");
    EXPECT_EQ(kvp->LimitValue(0), "1234567");
    EXPECT_EQ(kvp->LimitValue(1), "1.5");
    EXPECT_DOUBLE_EQ(kvp->LimitFor(1, std::nullopt).value_or(0), 1.5);
}

// A long entry typed into a survey cell, and the next cell typed into, each seen while it is
// typed: what the screen shows of the editor changes with every word and always holds text,
// as a person reads it (pictures compared). Then a click on a cell drawn beside the next
// editor edits that cell, whatever was typed before: each entry lands where it was typed.
TEST_F(XKeyboardTest, ALongEntryIsSeenWhileTypedAndAClickEditsTheClickedCell) {
    const auto element = newSurvey();
    const auto& view = view_;
    const auto grid = [&] { return view->flxEvaluation; };
    const auto& editor = [&]() -> forms::TextBox& { return *view->txtEdit; };
    const std::vector<std::string> words = {"Staub ", "auf ", "Kassette ", "1 ",    "und ",
                                            "Staub ", "auf ", "dem ",      "Schirm"};
    std::string typed;
    const std::string density = "1" + automation::userLocale().decimalSeparator + "5";
    Person person({
        surveyPage(1),
        {"a click on the first Target cell, the long entry typed word by word, each seen",
         [&] {
             if (!clickAt(screenMiddleOfCell(*grid(), 2, 1)) ||
                 !runUntil([&] { return editor().Visible() && editor().hasFocus(); })) {
                 return false;
             }
             const int caretOnly = inked(onScreen(editor()));
             QImage before = onScreen(editor());
             for (const std::string& word : words) {
                 typed += word;
                 if (!typeText(word)) {
                     return false;
                 }
                 EXPECT_TRUE(runUntil([&] {
                     const QImage now = onScreen(editor());
                     return inked(now) > caretOnly + 10 && now != before;
                 })) << "\""
                     << typed << "\" is not seen in the editor";
                 before = onScreen(editor());
             }
             EXPECT_EQ(editor().Text(), typed);
             EXPECT_EQ(view->flxEvaluation->TextMatrix(2, 1), typed);
             return true;
         }},
        {"Return to the next cell, drawn there, W typed, seen",
         [&] {
             if (!type("Return") ||
                 !runUntil([&] { return grid()->Col() == 2 && drawnOnScreen(editor()); })) {
                 return false;
             }
             const int caretOnly = inked(onScreen(editor()));
             EXPECT_TRUE(type("W"));
             EXPECT_TRUE(runUntil([&] { return inked(onScreen(editor())) > caretOnly + 10; }))
                 << "the next cell's editor shows nothing of the W";
             return true;
         }},
        {"a click where kVp is drawn, 28 typed, a click where Density is drawn, 1,5 typed",
         [&] {
             if (!clickAt(screenMiddleOfCell(*grid(), 2, 3)) || !typeText("28") ||
                 !clickAt(screenMiddleOfCell(*grid(), 2, 4)) || !typeText(density)) {
                 return false;
             }
             // The editor lies on Density's cell as drawn, not over its neighbours.
             QWidget* shown = widgetOf(editor());
             const forms::CellRect cell = grid()->cellRect(2, 4);
             const QRect drawn(widgetOf(*grid())->mapToGlobal(QPoint(px(cell.left), px(cell.top))),
                               QSize(px(cell.width), px(cell.height)));
             const QRect editorDrawn(shown->mapToGlobal(QPoint(0, 0)), shown->size());
             EXPECT_TRUE(drawn.adjusted(-1, -1, 1, 1).contains(editorDrawn));
             window_->Hide();
             return true;
         }},
    });
    element->Perform(std::make_shared<host::RunContext>());
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
    const auto survey = std::dynamic_pointer_cast<testlib::CResultMQSA>(element->Result());
    ASSERT_NE(survey, nullptr);
    EXPECT_EQ(survey->Evaluation()(2, 1), typed);
    EXPECT_EQ(survey->Evaluation()(2, 2), "W");
    EXPECT_EQ(survey->Evaluation()(2, 3), "28");
    EXPECT_EQ(survey->Evaluation()(2, 4), density);
}

// Text pasted by the person, as they paste on X: Ctrl+V and Shift+Insert the clipboard, the
// middle button the selection; each passes the box's key filter as typed text does (what it
// refuses typed it refuses pasted, and then the whole paste) and Ctrl+Z takes it back. In a
// configuration window's number box (test 100's mAs), a survey cell (kVp) and the chamber's
// mantissa (comma locale).
TEST_F(XCommaLocaleTest, PastedTextIsFilteredAsTypedTextAndUndone) {
    QClipboard& board = *QGuiApplication::clipboard();
    const auto boards = [&](const char* clipboard, const char* selection) {
        board.setText(QString::fromUtf8(clipboard), QClipboard::Clipboard);
        board.setText(QString::fromUtf8(selection), QClipboard::Selection);
    };
    // The configuration window's mAs box, reached by Tab (its value selected).
    onActiveModal(host::kConfigureWindow, [&](forms::Form& window, QWindow&) {
        auto* mAs = dynamic_cast<forms::TextBox*>(gallery::dockedControl("txtMachinemAs"));
        ASSERT_NE(mAs, nullptr);
        const std::string before = mAs->Text();
        ASSERT_TRUE(pressUntil("Tab", [&] { return window.ActiveControl() == mAs; }));
        boards("12x,5 mAs", "7");
        ASSERT_TRUE(type("ctrl+v"));
        EXPECT_EQ(mAs->Text(), before) << "a paste the box would change is refused whole";
        boards("12,5", "7");
        ASSERT_TRUE(type("ctrl+v"));
        EXPECT_TRUE(runUntil([&] { return mAs->Text() == "12,5"; })) << mAs->Text();
        ASSERT_TRUE(type("ctrl+z"));
        EXPECT_TRUE(runUntil([&] { return mAs->Text() == before; })) << mAs->Text();
        ASSERT_TRUE(type("ctrl+a shift+Insert"));
        EXPECT_TRUE(runUntil([&] { return mAs->Text() == "12,5"; })) << mAs->Text();
        // What another program selected last (Ctrl+A made the box's text the selection).
        boards("12,5", "7");
        ASSERT_TRUE(clickAt(screenMiddleOf(*session_, *mAs), 2));
        EXPECT_TRUE(runUntil([&] { return mAs->Text().size() == 5; })) << mAs->Text();
        EXPECT_NE(mAs->Text().find('7'), std::string::npos) << mAs->Text();
        ASSERT_TRUE(type("Escape"));
    });
    host::configureElement(gallery::configurableElement(100));

    // A survey cell: the paste keys on the grid open the cell's editor with what they paste.
    {
        const auto element = newSurvey();
        const auto& view = view_;
        Person person({
            surveyPage(1),
            {"Tab to the chart, Right to kVp, Ctrl+V, Ctrl+Z, Shift+Insert, a middle click on "
             "Density",
             [&] {
                 auto& chart = *view->flxEvaluation;
                 if (!pressUntil("Tab", [&] { return chart.hasFocus(); }) ||
                     !pressUntil("Right", [&] { return chart.Col() == 3; })) {
                     return false;
                 }
                 boards("28", "1,45\n");
                 EXPECT_TRUE(type("ctrl+v"));
                 EXPECT_TRUE(runUntil([&] { return chart.TextMatrix(2, 3) == "28"; }))
                     << chart.TextMatrix(2, 3);
                 EXPECT_TRUE(type("ctrl+z"));
                 EXPECT_TRUE(runUntil([&] { return chart.TextMatrix(2, 3).empty(); }));
                 EXPECT_TRUE(type("shift+Insert"));
                 EXPECT_TRUE(runUntil([&] { return chart.TextMatrix(2, 3) == "28"; }));
                 EXPECT_TRUE(clickAt(screenMiddleOfCell(chart, 2, 4), 2));
                 EXPECT_TRUE(runUntil([&] { return chart.TextMatrix(2, 4) == "1,45"; }))
                     << chart.TextMatrix(2, 4);
                 window_->Hide();
                 return true;
             }},
        });
        element->Perform(std::make_shared<host::RunContext>());
        EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
        const auto survey = std::dynamic_pointer_cast<testlib::CResultMQSA>(element->Result());
        ASSERT_NE(survey, nullptr);
        EXPECT_EQ(survey->Evaluation()(2, 3), "28");
        EXPECT_EQ(survey->Evaluation()(2, 4), "1,45");
    }

    // The chamber's mantissa: "." is no separator here, a letter no digit; the right
    // button's menu, which the person answers, pastes too.
    const forms::ScopedOperator answeredByThePerson{session_->person()};
    auto dialog = std::make_shared<instrument::frmEditIonChamber>();
    forms::Load(*dialog);
    dialog->pSelectedICIndex(0);
    dialog->pSelectedCFIndex(0);
    dialog->Formsetting(1);
    auto& mantissa = *dialog->txtCalConstantMantisa;
    Person chamber({
        {"the dialog to show with the keys, Tab to the mantissa",
         [&] {
             return dialog->Visible() && focused(*dialog) &&
                    pressUntil("Tab", [&] { return mantissa.hasFocus(); });
         }},
        {"Ctrl+V of 2,5, Shift+Insert of 1.5 (refused) and of 3 over it, Ctrl+Z",
         [&] {
             boards("2,5", "7");
             EXPECT_TRUE(type("ctrl+v"));
             EXPECT_TRUE(runUntil([&] { return mantissa.Text() == "2,5"; })) << mantissa.Text();
             boards("1.5", "7");
             EXPECT_TRUE(type("ctrl+a shift+Insert"));
             EXPECT_EQ(mantissa.Text(), "2,5") << "\".\" is no separator here: refused whole";
             boards("3", "7");
             EXPECT_TRUE(type("shift+Insert"));
             EXPECT_TRUE(runUntil([&] { return mantissa.Text() == "3"; })) << mantissa.Text();
             EXPECT_TRUE(type("ctrl+z"));
             EXPECT_TRUE(runUntil([&] { return mantissa.Text() == "2,5"; })) << mantissa.Text();
             return true;
         }},
        {"a middle click pastes the selection",
         [&] {
             boards("-", "7");
             EXPECT_TRUE(clickAt(screenMiddleOf(*session_, mantissa), 2));
             EXPECT_TRUE(runUntil([&] { return mantissa.Text().size() == 4; })) << mantissa.Text();
             EXPECT_NE(mantissa.Text().find('7'), std::string::npos);
             return true;
         }},
        // Not waited for: the menu holds the loop until a later step answers it, and the
        // edit it makes comes once it has closed.
        {"the right button on the mantissa",
         [&] { return xdotool("mousemove " + screenMiddleOf(*session_, mantissa) + " click 3"); }},
        {"the menu to show, Select All chosen by its letter",
         [&] {
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             return menu != nullptr && menu->isVisible() && key("a");
         }},
        {"the whole text selected, the right button again",
         [&] {
             return QApplication::activePopupWidget() == nullptr && mantissa.SelLength() > 0 &&
                    mantissa.SelLength() == static_cast<std::int32_t>(mantissa.Text().size()) &&
                    xdotool("mousemove " + screenMiddleOf(*session_, mantissa) + " click 3");
         }},
        {"the menu to show, Paste chosen by its letter",
         [&] {
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             return menu != nullptr && menu->isVisible() && key("p");
         }},
        {"the clipboard's sign pasted over the whole text",
         [&] {
             if (mantissa.Text() != "-") {
                 return false;
             }
             dialog->Hide();
             return true;
         }},
    });
    dialog->Show(forms::modal);
    forms::Unload(*dialog);
    EXPECT_TRUE(chamber.done()) << "stopped at " << chamber.reached();
}

// Windows a person drags smaller than their form keep the form's layout and scroll, as those
// larger than the screen do; Tab onto a box below the fold scrolls it into sight: the survey's
// window (its General Information page down to the screen type and the comment), and a
// configuration window (test 200's page across to its SDD value).
TEST_F(XKeyboardTest, WindowsDraggedSmallerScrollAndShowWhereTheKeysAre) {
    const auto dragSmaller = [&](const forms::Form& form, int width, int height) {
        QWidget* window = session_->windowOf(form);
        ASSERT_NE(window, nullptr) << "the window to drag is not shown";
        const double before = form.ScaleWidth();
        ASSERT_TRUE(xdotool("windowsize " + std::to_string(window->winId()) + " " +
                            std::to_string(width) + " " + std::to_string(height)));
        EXPECT_TRUE(runUntil([&] {
            return window->width() <= width && window->height() <= height &&
                   barsShown(*window) == 2;
        })) << "the window is "
            << window->width() << "x" << window->height() << " with " << barsShown(*window)
            << " scroll bars";
        EXPECT_EQ(form.ScaleWidth(), before) << "the form was laid out anew, smaller";
    };
    const auto element = newSurvey();
    const auto& view = view_;
    {
        // Scoped to the survey's run: a person who outlived it would look again at its window
        // during the configuration window's.
        Person person({
            {"the survey window to show with the keys", [&] { return surveyShown(); }},
            {"the window dragged to 664x402, Tab to the screen type and the comment, each in sight",
             [&] {
                 // Looked at again while the window closes: it is done once.
                 if (view->txtCommentRSide->Text() == "Agfa") {
                     return true;
                 }
                 dragSmaller(*window_, 664, 402);
                 for (const forms::VisualControl* box :
                      {static_cast<forms::VisualControl*>(view->txtGenInfoScreenType.get()),
                       static_cast<forms::VisualControl*>(view->txtCommentRSide.get())}) {
                     if (!pressUntil("Tab", [&] { return box->hasFocus(); })) {
                         return false;
                     }
                     EXPECT_TRUE(runUntil([&] { return focusShown(*window_).empty(); }))
                         << focusShown(*window_);
                 }
                 EXPECT_TRUE(typeText("Agfa"));
                 EXPECT_EQ(view->txtCommentRSide->Text(), "Agfa");
                 window_->Hide();
                 return true;
             }},
        });
        element->Perform(std::make_shared<host::RunContext>());
        EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
    }

    onActiveModal(host::kConfigureWindow, [&](forms::Form& window, QWindow&) {
        auto* sdd = dynamic_cast<forms::TextBox*>(gallery::dockedControl("txtSDDValue"));
        ASSERT_NE(sdd, nullptr);
        dragSmaller(window, 374, 253);
        ASSERT_TRUE(pressUntil("Tab", [&] { return window.ActiveControl() == sdd; }));
        EXPECT_TRUE(runUntil([&] { return focusShown(window).empty(); })) << focusShown(window);
        ASSERT_TRUE(type("Escape"));
    });
    host::configureElement(gallery::configurableElement(200));
}

}  // namespace
}  // namespace gui::keyboard
