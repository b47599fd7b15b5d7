// The operator of unattended runs: its script, and what it does where the script is silent
// or wrong.
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <forms/Application.h>
#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/FlexGrid.h>
#include <forms/Form.h>
#include <forms/ListView.h>
#include <forms/Menu.h>
#include <forms/Operator.h>
#include <forms/SurveyGrid.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <host/testguide/XTgToolbar.h>

#include "Ovant.h"
#include "UnattendedOperator.h"
#include "built_programs.h"
#include "child_process.h"
#include "command_outcome.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct BadScript {
    std::string script;
    const char* message;
};

class ScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptErrors, NameTheLineAndWhatIsWrong) {
    UnattendedOperator op;
    try {
        op.load(GetParam().script, "s.txt");
        FAIL() << "the script was accepted";
    } catch (const ScriptError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    UnattendedOperator, ScriptErrors,
    ::testing::Values(
        BadScript{"press ok", "s.txt:1: \"press\" is no entry (box, window, menu)"},
        BadScript{"# fine\n\nbox maybe",
                  "s.txt:3: \"maybe\" is no answer (ok, cancel, abort, retry, ignore, yes, no)"},
        BadScript{"box ok part", "s.txt:1: write: box ANSWER [\"PROMPT PART\"]"},
        BadScript{"box ok \"open", "s.txt:1: a quoted text is not closed"},
        BadScript{
            "window F",
            "s.txt:1: a window entry needs an action (click, type, check, choose, press, cell "
            "or close)"},
        BadScript{"window F click a click b",
                  "s.txt:1: \"click\" follows an action; actions are separated by \";\""},
        BadScript{"window F after 3600001 close",
                  "s.txt:1: the delay \"3600001\" is not a number from 0 to 3600000"},
        BadScript{"window F after -1 close",
                  "s.txt:1: the delay \"-1\" is not a number from 0 to 3600000"},
        BadScript{"window F drag a",
                  "s.txt:1: \"drag\" is no window action (click CONTROL [X Y], type CONTROL "
                  "\"TEXT\", check CONTROL ITEM, choose CONTROL ITEM, press TOOLBAR ID|KEY, cell "
                  "GRID ROW COL, close)"},
        BadScript{"window F wait ; close",
                  "s.txt:1: \"wait\" stands alone: the window closes by itself"},
        BadScript{"window F press xtbToolbar",
                  "s.txt:1: press needs a toolbar button's ID or key after the toolbar"},
        BadScript{"window F press xtbToolbar ; close",
                  "s.txt:1: press needs a toolbar button's ID or key after the toolbar"},
        BadScript{"window F click grid 100",
                  "s.txt:1: click CONTROL X Y needs both X and Y (twips)"},
        BadScript{"window F click grid 1 2x", "s.txt:1: the Y \"2x\" is not a number of twips"},
        BadScript{"window F cell grid 1", "s.txt:1: cell needs a grid, a row and a column"},
        BadScript{"window F cell grid -1 2",
                  "s.txt:1: the row \"-1\" is not a number from 0 to 2147483647"},
        BadScript{"window F choose cmbUnit ; close",
                  "s.txt:1: choose needs an item (its text, or its index from 1) after the list"},
        BadScript{"window F check lvwDetector",
                  "s.txt:1: check needs a list item (its key, or its index from 1) after the "
                  "control"},
        BadScript{"window F click ; close", "s.txt:1: click needs a control"},
        BadScript{"window F type txtA B", "s.txt:1: type needs a quoted text after the control"},
        BadScript{"menu 99999999999",
                  "s.txt:1: the menu command \"99999999999\" is not a number from 0 to "
                  "2147483647"},
        BadScript{"menu 3 later", "s.txt:1: \"later\" is not expected after the menu entry"},
        // A NUL is shown as every byte that is no character's, whatever the words' way out.
        BadScript{std::string("scan\0 bad", 9),
                  "s.txt:1: \"scan\\x00\" is no entry (box, window, menu)"},
        BadScript{"\xFF\xFE"
                  "box ok",
                  "s.txt is encoded in UTF-16; operator scripts are read in UTF-8 only"}));

// A window with a text box, a disabled button, an array of buttons and a menu.
class FTest : public forms::Form {
  public:
    FTest() : Form("FTest") {
        txtName = add<forms::TextBox>("txtName");
        lvwDetector = add<forms::ListView>("lvwDetector");
        lvwDetector->Checkboxes(true);
        lvwDetector->ListItems().Add({}, "AIO0", "HalvexWD 1234");
        lvwDetector->ListItems().Add({}, "MAS0", "HalvexWD mAs 1234");
        lvwDetector->ItemCheck.connect(
            [this](forms::ListItem& item) { clicks += "check " + item.Key() + " "; });
        cmdOff = add<forms::CommandButton>("cmdOff");
        cmdOff->Enabled(false);
        cmdOff->Click.connect([this] { clicks += "off "; });
        for (int i = 0; i < 2; ++i) {
            add<forms::CommandButton>("cmdNav", nullptr, i)->Click.connect([this, i] {
                clicks += "nav" + std::to_string(i) + " ";
                Hide();
            });
        }
    }
    std::shared_ptr<forms::TextBox> txtName;
    std::shared_ptr<forms::ListView> lvwDetector;
    std::shared_ptr<forms::CommandButton> cmdOff;
    std::string clicks;
};

class Unattended : public ::testing::Test {
  protected:
    std::shared_ptr<UnattendedOperator> op = std::make_shared<UnattendedOperator>();
    forms::ScopedOperator installed{op};
};

TEST_F(Unattended, ActsOnTheWindowsAsScripted) {
    op->load(
        "window FTest type txtName \"Ann \\\"B\\\"\" ; click cmdNav(1)\n"
        "box no \"Save\"\n",
        "s");
    const auto form = std::make_shared<FTest>();
    form->Show(forms::modal);
    EXPECT_EQ(form->txtName->Text(), "Ann \"B\"");
    EXPECT_EQ(form->clicks, "nav1 ");
    EXPECT_EQ(forms::MsgBox("Save the changes?", forms::yesNo), forms::answerNo);
    EXPECT_TRUE(op->problems().empty());
    EXPECT_TRUE(op->notes().empty());
}

TEST_F(Unattended, TicksListItemsByKeyOrIndex) {
    op->load(
        "window FTest check lvwDetector MAS0 ; check lvwDetector 1 ; click cmdNav(0)\n"
        "window FTest check lvwDetector DOSE1\n",
        "s");
    const auto form = std::make_shared<FTest>();
    form->Show(forms::modal);
    EXPECT_EQ(form->clicks, "check MAS0 check AIO0 nav0 ");
    EXPECT_TRUE(form->lvwDetector->ListItems().Item("AIO0").Checked());

    const auto second = std::make_shared<FTest>();
    second->Show(forms::modal);
    EXPECT_THAT(op->problems(),
                ElementsAre("s:2: the window FTest has no item DOSE1 in lvwDetector (its items: "
                            "AIO0 \"HalvexWD 1234\", MAS0 \"HalvexWD mAs 1234\"); closed as by "
                            "its close box"));
}

// A report list's cell is clicked at its centre as the list lies: the item under the point,
// the column between its header's edges.
TEST_F(Unattended, ClicksAReportListsCell) {
    op->load(
        "window FTest cell lvwDetector 2 3 ; click cmdNav(0)\nwindow FTest cell lvwDetector 3 1\n",
        "s");
    const auto form = std::make_shared<FTest>();
    auto& list = *form->lvwDetector;
    list.View(forms::viewReport);
    list.ColumnHeaders().Add({}, "Name", "Name", 1200.0);
    list.ColumnHeaders().Add({}, "Serial", "Serial", 900.0);
    list.ColumnHeaders().Add({}, "Kind", "Kind", 700.0);
    std::string hit;
    list.MouseUp.connect([&](std::int16_t, std::int16_t, float x, float y) {
        const forms::ListItem* item = list.HitTest(x, y);
        const auto& kind = list.ColumnHeaders().Item(3);
        hit = (item ? item->Key() : std::string("none")) +
              (x > kind.Left() && x < kind.Left() + kind.Width() ? " Kind" : " other");
    });
    form->Show(forms::modal);
    EXPECT_EQ(hit, "MAS0 Kind");
    // Row 3 is beyond the list's two items.
    std::make_shared<FTest>()->Show(forms::modal);
    EXPECT_THAT(op->problems(),
                ElementsAre("s:2: the window FTest has no cell 3, 1 in lvwDetector; closed as by "
                            "its close box"));
}

// A window with a test-guide toolbar, and a page of another form docked into it by handle.
class FToolbar : public forms::Form {
  public:
    FToolbar() : Form("FToolbar") {
        xtbToolbar = add<host::testguide::XTgToolbar>("xtbToolbar");
        std::int32_t flags = 0;
        xtbToolbar->CreateButtons(flags, 3);
        xtbToolbar->Button(103)->Enabled(false);
        xtbToolbar->ButtonClick.connect(
            [this](const auto& button, bool) { clicks += std::to_string(button->ID()) + " "; });
    }
    std::shared_ptr<host::testguide::XTgToolbar> xtbToolbar;
    std::string clicks;
};

class FPageHolder : public forms::Form {
  public:
    FPageHolder() : Form("FPageHolder") {
        isc = add<forms::ComboBox>("isc", nullptr, -1, forms::comboDropdownList);
        for (const char* unit : {"R", "Gy", "10"}) {
            isc->AddItem(unit);
        }
    }
    std::shared_ptr<forms::ComboBox> isc;
};

TEST_F(Unattended, PressesToolbarButtonsAndChoosesInDockedLists) {
    op->load(
        "window FToolbar press xtbToolbar 202 ; choose isc Gy ; choose isc 3 ; close\n"
        "window FToolbar choose isc 4\n"
        "window FToolbar press xtbToolbar 103\n",
        "s");
    const auto holder = std::make_shared<FPageHolder>();
    forms::Load(*holder);
    for (int round = 0; round < 3; ++round) {
        const auto window = std::make_shared<FToolbar>();
        holder->isc->Container(window.get());  // docked
        window->Show(forms::modal);
        if (round == 0) {
            EXPECT_EQ(window->clicks, "202 ");
            // "3" is an item's text only as the index: the third item.
            EXPECT_EQ(holder->isc->Text(), "10");
        }
    }
    EXPECT_THAT(
        op->problems(),
        ElementsAre("s:2: the window FToolbar has no item 4 in isc (its items: R, Gy, 10); closed "
                    "as by its close box",
                    "s:3: the window FToolbar shows no enabled button 103 on xtbToolbar (it waits "
                    "for Start); closed as by its close box"));
    forms::Unload(*holder);
}

// A window with the controls a person types into, points at and presses: a text box, a
// toolbar, a flex grid scrolled down and a survey grid.
class FInput : public forms::Form {
  public:
    FInput() : Form("FInput") {
        txtValue = add<forms::TextBox>("txtValue");
        txtValue->Text("0");
        txtValue->KeyDown.connect([this](std::int16_t& key, std::int16_t) {
            if (key == forms::keyReturn) {
                log += "enter ";
            }
        });
        tbrShock = add<forms::Toolbar>("tbrShock");
        tbrShock->Buttons().Add({}, "pluss", "+");
        tbrShock->Buttons().Add({}, "minus", "-").Enabled(false);
        tbrShock->ButtonClick.connect([this](forms::Button& b) { log += b.Key() + " "; });
        flxGrid = add<forms::FlexGrid>("flxGrid");
        flxGrid->Rows(20);
        flxGrid->Cols(4);
        flxGrid->TopRow(5);
        flxGrid->MouseDown.connect([this](std::int16_t, std::int16_t, float x, float y) {
            log += "down " + std::to_string(static_cast<int>(x)) + "," +
                   std::to_string(static_cast<int>(y)) + " ";
        });
        sgdList = add<forms::SurveyGrid>("sgdList");
        sgdList->AddColumn("a", "A");
        sgdList->AddColumn("b", "B");
        sgdList->AddColumn("c", "C", forms::headerLeft, -1, -1, false);
        sgdList->Rows(3);
    }
    std::shared_ptr<forms::TextBox> txtValue;
    std::shared_ptr<forms::Toolbar> tbrShock;
    std::shared_ptr<forms::FlexGrid> flxGrid;
    std::shared_ptr<forms::SurveyGrid> sgdList;
    std::string log;
};

TEST_F(Unattended, TypesPointsAndPressesAsAPerson) {
    op->load(
        "window FInput type txtValue \"5\\n\" ; press tbrShock pluss ; press tbrShock 1 ; "
        "click flxGrid 150 30 ; cell flxGrid 7 2 ; cell sgdList 3 2 ; close\n"
        "window FInput press tbrShock minus\n"
        "window FInput cell sgdList 1 3\n",
        "s");
    const auto form = std::make_shared<FInput>();
    form->Show(forms::modal);
    // The box's "0" is replaced, not typed before; Enter reaches the box.
    EXPECT_EQ(form->txtValue->Text(), "5");
    const forms::CellRect cell = form->flxGrid->cellRect(7, 2);
    EXPECT_EQ(form->log, "enter pluss pluss down 150,30 down " +
                             std::to_string(static_cast<int>(cell.left + cell.width / 2)) + "," +
                             std::to_string(static_cast<int>(cell.top + cell.height / 2)) + " ");
    EXPECT_EQ(form->flxGrid->Row(), 7);
    EXPECT_EQ(form->flxGrid->Col(), 2);
    EXPECT_EQ(form->sgdList->SelectedRow(), 3);
    EXPECT_EQ(form->sgdList->SelectedCol(), 2);

    for (int round = 0; round < 2; ++round) {
        std::make_shared<FInput>()->Show(forms::modal);
    }
    EXPECT_THAT(op->problems(),
                ElementsAre("s:2: the window FInput shows no enabled button minus on tbrShock (it "
                            "waits for an action); closed as by its close box",
                            "s:3: the window FInput has no cell 1, 3 in sgdList; closed as by its "
                            "close box"));
}

TEST_F(Unattended, AWaitedWindowIsLeftToCloseItself) {
    op->load("window FTest wait\nwindow FTest wait\n", "s");
    const auto form = std::make_shared<FTest>();
    forms::Application::instance().setTimeout(20, [&] {
        dynamic_cast<forms::CommandButton*>(form->Controls().find("cmdNav", 0))->click();
    });
    form->Show(forms::modal);
    EXPECT_EQ(form->clicks, "nav0 ");
    EXPECT_THAT(op->problems(), ElementsAre("s:2: this entry was not used: window FTest wait"));
}

// A window that closes under the script and entries never used are faults of the script,
// unless the run was stopped (its time-out, a signal), which closes the windows and leaves the
// later entries for what never came.
TEST_F(Unattended, AStopIsNoFaultOfTheScript) {
    const char* script = "window FTest click cmdNav(0) ; click cmdNav(1)\nbox ok\n";
    op->load(script, "s");
    const auto form = std::make_shared<FTest>();
    form->Show(forms::modal);  // cmdNav(0) hides the window before the second action
    EXPECT_EQ(form->clicks, "nav0 ");
    EXPECT_THAT(op->problems(),
                ElementsAre("s:1: the window FTest closed before this line's action 2 (click "
                            "cmdNav(1))",
                            "s:2: this entry was not used: box ok"));

    const auto stopped = std::make_shared<UnattendedOperator>();
    const forms::ScopedOperator stoppedInstalled(stopped);
    stopped->load(script, "s");
    stopped->stopping();
    const auto closed = std::make_shared<FTest>();
    closed->Show(forms::modal);
    EXPECT_EQ(closed->clicks, "nav0 ");
    EXPECT_THAT(stopped->problems(), ::testing::IsEmpty());
}

// A control the window lacks is told with the names a script can give instead, those that
// begin most like it first: the shown controls that take input, the window's own and its
// docked pages', or those of the docked page or user control the name went into.
TEST_F(Unattended, AMissingControlIsToldWithTheNamesAScriptCanUse) {
    op->load(
        "window FTest click cmdNo\n"
        "window FToolbar click isc.cmbUnit ; close\n"
        "window FTest click cmdNav(-0)\n"
        "window FTest click cmdNav(+1)\n",
        "s");
    const auto form = std::make_shared<FTest>();
    form->lvwDetector->Visible(false);  // hidden: not named
    form->Show(forms::modal);
    const auto holder = std::make_shared<FPageHolder>();
    forms::Load(*holder);
    const auto window = std::make_shared<FToolbar>();
    holder->isc->Container(window.get());  // docked
    window->Show(forms::modal);
    // An index is digits alone, as every number of a script: a sign names no control.
    for (int time = 0; time < 2; ++time) {
        const auto again = std::make_shared<FTest>();
        again->lvwDetector->Visible(false);
        again->Show(forms::modal);
    }
    const std::string names =
        " (a script can name cmdNav(0), cmdNav(1), cmdOff, txtName); closed "
        "as by its close box";
    EXPECT_THAT(op->problems(),
                ElementsAre("s:1: the window FTest has no control cmdNo" + names,
                            "s:2: the window FToolbar has no control isc.cmbUnit (a script can "
                            "name xtbToolbar, isc); closed as by its close box",
                            "s:3: the window FTest has no control cmdNav(-0)" + names,
                            "s:4: the window FTest has no control cmdNav(+1)" + names));
    forms::Unload(*holder);
}

// Once the script's entry for a window is done and the window still shows, nothing else will
// act in it: as soon as it waits for an action (for Start or Next on a test's window, not
// while the test takes its exposures) it is told with the entry's line and closed as by its
// close box.
TEST_F(Unattended, AWindowTheScriptIsDoneWithIsClosedOnceItWaitsForAnAction) {
    op->load(
        "window FTest type txtName \"Ann\"\n"
        "window FToolbar press xtbToolbar 202\n"
        "window FToolbar choose isc Gy\n",
        "s.txt");
    const auto form = std::make_shared<FTest>();
    form->Show(forms::modal);
    EXPECT_EQ(form->txtName->Text(), "Ann");
    EXPECT_FALSE(form->isLoaded());

    // Start runs the test: its exposures come in a while later, and only then does the window
    // wait for Next.
    const auto holder = std::make_shared<FPageHolder>();
    forms::Load(*holder);
    const auto running = std::make_shared<FToolbar>();
    holder->isc->Container(running.get());
    running->xtbToolbar->ButtonClick.connect([&](const auto&, bool) {
        running->xtbToolbar->SetRunMode(host::testguide::kRunRunning);
        forms::Application::instance().setTimeout(250, [&] {
            running->clicks += "evaluated ";
            running->xtbToolbar->SetRunMode(host::testguide::kRunEvaluated);
        });
    });
    running->Show(forms::modal);
    EXPECT_EQ(running->clicks, "202 evaluated ");

    const auto idle = std::make_shared<FToolbar>();
    holder->isc->Container(idle.get());
    idle->Show(forms::modal);
    EXPECT_THAT(
        op->problems(),
        ElementsAre("s.txt:1: the window FTest waits for an action after this line's actions, "
                    "and the script has no more for it; closed as by its close box",
                    "s.txt:2: the window FToolbar waits for Next after this line's actions, and "
                    "the script's next line for it, s.txt:3, is for its next showing (a "
                    "showing's actions go on one line, separated by \";\"); closed as by its "
                    "close box",
                    "s.txt:3: the window FToolbar waits for Start after this line's actions, and "
                    "the script has no more for it; closed as by its close box"));
    forms::Unload(*holder);
}

// Each mistake of a script is told once, with the script's line (or, for a window it has no
// line for, the last line used), the window and what it belongs to, and the cause first; none
// of them could follow from a lost detector.
TEST(UnattendedMistakes, AreToldOnceWithTheirLineWindowAndCause) {
    const auto showTest = [] { std::make_shared<FTest>()->Show(forms::modal); };
    struct Case {
        const char* name;
        const char* script;
        std::function<void()> show;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"a window with no line",
         "window FTest click cmdNav(0)\n",
         [&] {
             showTest();
             showTest();
         },
         {"s.txt: the window FTest of test 100 (Reproducibility) was shown after line 1, and no "
          "line is for it (\"window FTest ...\" acts on it; it does not close by itself); "
          "closed as by its close box"}},
        {"the same window twice with no line: once, counted",
         "# nothing for it\n",
         [&] {
             showTest();
             showTest();
         },
         {"s.txt: the window FTest of test 100 (Reproducibility) was shown before any line of "
          "the script was used, and no line is for it (\"window FTest ...\" acts on it; it "
          "does not close by itself); closed as by its close box (2 times)"}},
        {"a line meant for the window's next showing",
         "window FTest type txtName \"Ann\"\nwindow FTest click cmdNav(0)\n",
         [&] {
             showTest();
             showTest();
         },
         {"s.txt:1: the window FTest of test 100 (Reproducibility) waits for an action after "
          "this line's actions, and the script's next line for it, s.txt:2, is for its next "
          "showing (a showing's actions go on one line, separated by \";\"); closed as by its "
          "close box"}},
        {"a box whose prompt does not hold the part",
         "box no \"Save\"\n",
         [] {
             EXPECT_EQ(forms::MsgBox("Continue?\nor not", forms::okCancel + forms::defaultButton2),
                       forms::answerCancel);
         },
         {"s.txt:1: the message box \"Continue?\" of test 100 (Reproducibility) does not hold "
          "\"Save\"; answered with its default button, Cancel"}},
        {"a box answered with a button it does not have",
         "\n\nbox yes \"Done\"\n",
         [] { EXPECT_EQ(forms::MsgBox("Done", forms::okOnly), forms::answerOK); },
         {"s.txt:3: the message box \"Done\" of test 100 (Reproducibility) has no button Yes (it "
          "has OK); answered with its default button, OK"}},
        {"a script saved with a byte-order mark",
         "\xEF\xBB\xBFwindow FTest click cmdNav(0)\n",
         showTest,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto op = std::make_shared<UnattendedOperator>();
        const forms::ScopedOperator installed(op);
        op->load(c.script, "s.txt");
        op->belongTo("test 100 (Reproducibility)");
        c.show();
        EXPECT_EQ(op->problems(), c.told);
        EXPECT_EQ(op->consequences(), 0U);
        EXPECT_THAT(op->notes(), ::testing::IsEmpty());
    }
}

TEST_F(Unattended, NeverWaitsWhereTheScriptIsSilentOrWrong) {
    op->load("window FTest click cmdOff\n", "s");
    const auto first = std::make_shared<FTest>();
    first->Show(forms::modal);  // a disabled button cannot be pressed: the window is closed
    const auto second = std::make_shared<FTest>();
    second->Show(forms::modal);  // no action at all: closed too
    EXPECT_EQ(first->clicks + second->clicks, "");
    EXPECT_FALSE(first->isLoaded());
    EXPECT_EQ(forms::MsgBox("Continue?", forms::okCancel + forms::defaultButton2),
              forms::answerCancel);
    EXPECT_THAT(op->problems(),
                ElementsAre("s:1: the window FTest shows no enabled control cmdOff (it waits for "
                            "an action); closed as by its close box",
                            "s: the window FTest was shown after line 1, and no line is for it "
                            "(\"window FTest ...\" acts on it; it does not close by itself); "
                            "closed as by its close box"));
    EXPECT_THAT(
        op->notes(),
        ElementsAre("a message box answered with its default button, Cancel:\n    Continue?"));
    // A disabled control may follow from the run (a lost detector), not from the script.
    EXPECT_EQ(op->consequences(), 1U);
}

// The radiographic job through the built programs, with the simulator running, and a script
// that goes wrong: each mistake is told once with the script's line (or, for a window it has
// no line for, the last line used), the window and its test, and its real cause, never as a
// missing detector; a window it leaves waiting is closed at once, and the run goes on to its
// end with exit code 1, long before its time-out (which a run that waited on the script would
// reach).
class ScriptThroughTheJob : public testing::BuiltPrograms {};

constexpr const char* kTests[] = {"Reproducibility", "kVp Accuracy", "Linearity"};

TEST_F(ScriptThroughTheJob, EachMistakeIsToldOnceWithItsLineAndCause) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::filesystem::path job = OVANT_JOB_DIR;
    const std::string connectLine = "window FConnect check lvwDetector AIO0 ; click btnConnect\n";
    const std::string connect = "window FScanForDetectors wait\n" + connectLine;
    const std::string startOnly = "window FHalvexTestGuide press xtbToolbar 202\n";
    const std::string startNext =
        "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n";
    // Start alone on a showing: the next line is for the next showing, the last the script has.
    const auto waitsForNext = [](int line) {
        return "op.txt:" + std::to_string(line) + ": the window FHalvexTestGuide of test " +
               std::to_string(line * 100) + " (" + kTests[line - 1] +
               ") waits for Next after this line's actions, and " +
               (line < 3 ? "the script's next line for it, " : "the script has no more for it");
    };
    const std::string noDetector = "no detector answered";
    const std::string cutShort =
        "ovant: the plug-in said \"No Detector Found\" after the operator's script ended the "
        "window FScanForDetectors before it closed by itself (";
    const std::string scriptFirst =
        "  100  Reproducibility: nothing was measured: the operator's script could not go on: ";
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> told;  // each on one of ovant's own lines at most
        std::vector<std::string> notTold;
    };
    const Case cases[] = {
        {"Start but never Next",
         startOnly + startOnly + startOnly + connect,
         {waitsForNext(1), waitsForNext(2), waitsForNext(3)},
         {}},
        // The box asking whether to abort gets its default button, No: the test goes on.
        {"Abort without its box's answer",
         "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 101\n" + connect,
         {"ovant: operator: a message box answered with its default button, No:\n"
          "    Do you want to abort the test run?\n",
          "op.txt:1: the window FHalvexTestGuide of test 100 (Reproducibility) waits for Next "
          "after this line's actions, and the script has no more for it",
          "op.txt: the window FHalvexTestGuide of test 200 (kVp Accuracy) was shown after line 3, "
          "and no line is for it (it waits for Start); closed as by its close box\n"},
         {}},
        {"no line for the scan window",
         startNext + startNext + startNext + connectLine,
         {"op.txt: the window FScanForDetectors of test 100 (Reproducibility) was shown after "
          "line 1, and no line is for it (\"window FScanForDetectors ...\" acts on it, \"window "
          "FScanForDetectors wait\" lets it close by itself); closed as by its close box\n",
          scriptFirst, cutShort, "op.txt: no line for it): its search for detectors was cut short"},
         {noDetector}},
        // The connect window runs no timer of its own: waiting for it would wait out the run.
        {"no line for the connect window",
         startNext + startNext + startNext + "window FScanForDetectors wait\n",
         {"op.txt: the window FConnect of test 100 (Reproducibility) was shown after line 4, and "
          "no line is for it (\"window FConnect ...\" acts on it; it does not close by itself); "
          "closed as by its close box\n"},
         {"\"window FConnect wait\""}},
        {"the scan window's control misnamed",
         startNext + startNext + startNext + "window FScanForDetectors click cmdCancel\n" +
             connectLine,
         {"op.txt:4: the window FScanForDetectors of test 100 (Reproducibility) has no control "
          "cmdCancel (a script can name btnStop); closed as by its close box\n",
          scriptFirst, cutShort, "op.txt:4: window FScanForDetectors click cmdCancel): its search"},
         {noDetector}},
        {"a misspelt control",
         "window FHalvexTestGuide press xtbToolbr 202 ; press xtbToolbar 103\n" + connect,
         {scriptFirst,
          "op.txt:1: the window FHalvexTestGuide of test 100 (Reproducibility) has no control "
          "xtbToolbr (a script can name xtbToolbar"},
         {"as when the detector is lost", noDetector}},
        {"a line meant for the window's next showing",
         startOnly + "window FHalvexTestGuide press xtbToolbar 103\n" + connect,
         {"op.txt:1: the window FHalvexTestGuide of test 100 (Reproducibility) waits for Next "
          "after this line's actions, and the script's next line for it, ",
          "op.txt:2, is for its next showing (a showing's actions go on one line"},
         {"has no more for it"}},
        {"a box whose prompt does not match",
         "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 101\nbox yes \"Quit\"\n" +
             connect,
         {"op.txt:2: the message box \"Do you want to abort the test run?\" of test 100 "
          "(Reproducibility) does not hold \"Quit\"; answered with its default button, No\n"},
         {"; the plug-in showed \"Do you want"}},
        // A button the toolbar lacks is the script's mistake, with the buttons it has.
        {"a button the toolbar lacks",
         "window FHalvexTestGuide press xtbToolbar 999 ; press xtbToolbar 103\n" + connect,
         {scriptFirst,
          "op.txt:1: the window FHalvexTestGuide of test 100 (Reproducibility) has no button 999 "
          "on xtbToolbar (its buttons: 101 Abort, 102 Previous, 103 Next, "},
         {"as when the detector is lost", "shows no enabled button", noDetector}},
        // An item the list lacks, with the items it has: the detectors the scan found.
        {"an item the detector list lacks",
         startNext + startNext + startNext +
             "window FScanForDetectors wait\nwindow FConnect check lvwDetector zzz ; click "
             "btnConnect\n",
         {"op.txt:5: the window FConnect", "has no item zzz in lvwDetector (its items: AIO0 \""},
         {}},
        {"a misspelt window",
         "window FHalvexTestGuid press xtbToolbar 202 ; press xtbToolbar 103\n" + connect,
         {"op.txt:1: the system has no window FHalvexTestGuid (its windows: FHalvexTestGuide, "},
         {noDetector}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::testing::writeFile(file("op.txt"), c.script);
        const testing::Simulator simulator(binaries_, (job / "exposures.txt").string());
        ASSERT_TRUE(simulator.ready());
        testing::ChildProcess run(
            {binaries_ + "/bin/ovant", "run", (job / "radiographic.xml").string(), "--operator",
             file("op.txt"), "--results", file("r.results.xml"), "--timeout", "120"});
        const int exit = run.finish();
        EXPECT_EQ(exit, kExitFailed) << run.all;
        for (const auto& told : c.told) {
            EXPECT_THAT(run.all, HasSubstr(told)) << run.all;
            // Once among ovant's messages (a test's line of the summary may quote it).
            std::istringstream lines(run.all);
            int times = 0;
            for (std::string line; std::getline(lines, line);) {
                times +=
                    line.starts_with("ovant: ") && (line + "\n").find(told) != std::string::npos
                        ? 1
                        : 0;
            }
            EXPECT_LE(times, 1) << told << "\n" << run.all;
        }
        for (const auto& notTold : c.notTold) {
            EXPECT_THAT(run.all, ::testing::Not(HasSubstr(notTold))) << run.all;
        }
        EXPECT_THAT(run.all, HasSubstr("the operator's script went wrong")) << run.all;
        EXPECT_THAT(run.all, ::testing::Not(HasSubstr("took longer than"))) << run.all;
    }
}

}  // namespace
}  // namespace ovant
