/*
 * Drives the form controls both as program code does, through their setters, and as a person does,
 * through pressKey, typeText, click and chooseItem, then checks the state they end in and which
 * events came, in what order. The simpler tests make a control on its own and connect lambdas that
 * count or log its events. Those about focus, Tab, containers, docking or loading put the controls
 * on a Form held by a shared_ptr and mostly have to show it first. Refused calls are run through
 * errorNumber, which gives the number of the error raised so that it can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <string>
#include <vector>

#include <automation/dates.h>
#include <automation/error.h>
#include <automation/object.h>
#include <automation/strings.h>

#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/CommandButton.h"
#include "forms/DTPicker.h"
#include "forms/FontMetric.h"
#include "forms/Form.h"
#include "forms/Frame.h"
#include "forms/Image.h"
#include "forms/ImageList.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/Menu.h"
#include "forms/NamedPictures.h"
#include "forms/OptionButton.h"
#include "forms/PictureBox.h"
#include "forms/TabStrip.h"
#include "forms/TextBox.h"
#include "forms/Toolbar.h"
#include "forms/UpDown.h"
#include "forms/UserControl.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using testing::errorNumber;
using testing::FormsTest;
using ControlsTest = FormsTest;

// The log pins down when Change runs: "change:12" stands between "before" and "after", so the
// handler has finished by the time the setter returns, and it already reads the new text. Setting
// "12" a second time adds no entry.
TEST_F(ControlsTest, TextBoxRaisesChangeInsideTheSetterOnlyWhenTheTextChanges) {
    TextBox box;
    std::vector<std::string> log;
    box.Change.connect([&] { log.push_back("change:" + box.Text()); });
    log.push_back("before");
    box.Text("12");
    log.push_back("after");
    box.Text("12");
    EXPECT_EQ(log, (std::vector<std::string>{"before", "change:12", "after"}));
}

TEST_F(ControlsTest, TextBoxTypingHonoursKeyPressLockedAndMaxLength) {
    TextBox box;
    int changes = 0;
    box.Change.connect([&] { ++changes; });
    // A key filter that drops everything but digits, as the numeric fields do.
    box.KeyPress.connect([](std::int16_t& key) {
        // The key comes by reference, and a handler drops it by writing 0. Backspace is let
        // through here so that the deletion tested below does not depend on the filter.
        if ((key < '0' || key > '9') && key != keyBack) {
            key = 0;
        }
    });
    box.MaxLength(3);
    // Of the six characters "a" and "b" are dropped by the filter, and "4" finds the box full at
    // MaxLength 3. That leaves "123" and three Change events, one for each character taken and
    // none for those refused.
    box.typeText("1a2b34");
    EXPECT_EQ(box.Text(), "123");
    EXPECT_EQ(changes, 3);
    box.pressKey(keyBack);
    EXPECT_EQ(box.Text(), "12");
    box.Locked(true);
    // "9" would pass the filter and "12" still has room for a third character, so the lock alone
    // explains why the text stays.
    box.typeText("9");
    EXPECT_EQ(box.Text(), "12");
}

// Positions count characters, not bytes: "µ" takes two bytes in UTF-8, so a byte offset of 1 would
// fall inside it. Here 1 is the "G", two characters make "Gy", and after "R" has replaced them the
// caret stands at 2, behind "µR".
TEST_F(ControlsTest, TextBoxSelectionCountsCharacters) {
    TextBox box;
    box.Text("µGy/s");
    box.SelStart(1);
    box.SelLength(2);
    EXPECT_EQ(box.SelText(), "Gy");
    box.typeText("R");
    EXPECT_EQ(box.Text(), "µR/s");
    EXPECT_EQ(box.SelStart(), 2);
    EXPECT_EQ(errorNumber([&] { box.SelStart(-1); }), 380);
}

// The keys select as in any text box: Shift stretches the selection from where it began,
// Ctrl moves by words, Ctrl+A takes all, an arrow without Shift collapses it; typing replaces
// what is selected. A person's mouse selection runs either way.
TEST_F(ControlsTest, TextBoxSelectsByTheKeysAndThePersonsMouse) {
    TextBox box;
    box.Text("80 kV 25");
    // Start, length and caret together tell which way a selection runs, as SelStart is its lower
    // end either way. (0, 2, 2) was made rightwards and (6, 2, 6) leftwards.
    const auto selection = [&] { return std::tuple{box.SelStart(), box.SelLength(), box.caret()}; };
    box.pressKey(keyRight, shiftMask);
    box.pressKey(keyRight, shiftMask);
    EXPECT_EQ(selection(), std::tuple(0, 2, 2));
    box.pressKey(keyEnd, shiftMask);
    EXPECT_EQ(selection(), std::tuple(0, 8, 8));
    box.pressKey(keyLeft);
    EXPECT_EQ(selection(), std::tuple(0, 0, 0)) << "collapses to its start";
    box.pressKey(keyEnd);
    // From the end, position 8, a word to the left is the start of "25" at 6. The fixed end stays
    // at 8, so the next Shift+Left gives 5 to 8, and Shift+Home 0 to 8 with the caret at 0.
    box.pressKey(keyLeft, shiftMask | ctrlMask);
    EXPECT_EQ(selection(), std::tuple(6, 2, 6)) << "the last word, leftwards";
    box.pressKey(keyLeft, shiftMask);
    EXPECT_EQ(selection(), std::tuple(5, 3, 5)) << "stretched from where it began";
    box.pressKey(keyHome, shiftMask);
    EXPECT_EQ(selection(), std::tuple(0, 8, 0));
    // Without Shift the selection is dropped and the caret goes on from where it stood, 0, to the
    // "k" of "kV" at 3.
    box.pressKey(keyRight, ctrlMask);
    EXPECT_EQ(selection(), std::tuple(3, 0, 3)) << "the start of the next word";
    box.pressKey('A', ctrlMask);
    EXPECT_EQ(selection(), std::tuple(0, 8, 8));
    box.typeText("9");
    EXPECT_EQ(box.Text(), "9");

    box.Text("80 kV");
    // The first argument is the end that stays, the second the end that carries the caret. 5 then
    // 3 selects characters 3 and 4 with the caret at 3, while anchor() still says 5.
    box.operatorSelect(5, 3);
    EXPECT_EQ(selection(), std::tuple(3, 2, 3));
    EXPECT_EQ(box.anchor(), 5);
    box.operatorSelect(-4, 99);  // past either end: the ends
    EXPECT_EQ(selection(), std::tuple(0, 5, 5));
    box.typeText("90");
    EXPECT_EQ(box.Text(), "90");
}

// PgUp and PgDn in a multi-line box move the caret by the rows the box shows less one, a line
// that wraps counting its rows, at least a line; Shift extends the selection; a one-line box
// keeps its caret.
TEST_F(ControlsTest, PageKeysMoveAMultiLineBoxsCaretByTheRowsItShows) {
    std::string twelve;
    for (int line = 1; line <= 12; ++line) {
        twelve += (line > 1 ? "\r\n" : "") + std::to_string(line);
    }
    // The middle line holds 80 words, 480 characters, in a box 3000 twips (200 pixels) wide. It
    // wraps into more rows than a page move covers, which the two cases on a long line rely on.
    std::string wrapping = "0\r\n";
    for (int word = 0; word < 80; ++word) {
        wrapping += "words ";
    }
    wrapping += "\r\n2\r\n3";
    struct Case {
        const char* what;
        // A reference, not a copy: the strings the cases name have to outlive the table, as the
        // two locals built above do.
        const std::string& text;
        bool multiLine;
        std::int32_t fromLine;
        std::vector<std::int16_t> keys;
        std::int16_t shift;
        std::int32_t toLine;
        std::int32_t selectedLines;  // lines the selection spans
    };
    const Case cases[] = {
        {"PgDn: four rows of five", twelve, true, 0, {keyPageDown}, 0, 4, 0},
        {"PgDn twice", twelve, true, 0, {keyPageDown, keyPageDown}, 0, 8, 0},
        {"PgDn on the last line stays", twelve, true, 11, {keyPageDown}, 0, 11, 0},
        {"PgDn near the end: the last line", twelve, true, 9, {keyPageDown}, 0, 11, 0},
        {"PgUp", twelve, true, 11, {keyPageUp}, 0, 7, 0},
        {"PgUp near the start: the first line", twelve, true, 2, {keyPageUp}, 0, 0, 0},
        {"Shift+PgDn selects", twelve, true, 0, {keyPageDown}, shiftMask, 4, 4},
        {"a line longer than a page is reached, not passed",
         wrapping,
         true,
         0,
         {keyPageDown},
         0,
         1,
         0},
        {"and left a line on", wrapping, true, 1, {keyPageDown}, 0, 2, 0},
        {"a one-line box keeps its caret", twelve, false, 0, {keyPageDown}, 0, 0, 0},
    };
    // Gives the zero-based line of a position by counting the line feeds before it. Left is used
    // because the box's positions count characters.
    const auto lineAt = [](const std::string& text, std::int32_t position) {
        const std::string before = automation::Left(text, position);
        return static_cast<std::int32_t>(std::count(before.begin(), before.end(), '\n'));
    };
    const auto startOf = [](const std::string& text, std::int32_t line) {
        std::int32_t at = 0;
        for (std::size_t i = 0; line > 0 && i < text.size(); ++i) {
            if (text[i] == '\n') {
                --line;
                // The loop index counts bytes while SelStart and caret() count characters, so Len
                // converts the part walked so far.
                at = static_cast<std::int32_t>(automation::Len(text.substr(0, i + 1)));
            }
        }
        return at;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox box;
        box.MultiLine(c.multiLine);
        box.ScrollBars(2);
        box.Move(0, 0, 3000, 5 * 13 * kTwipsPerPixel);  // five rows of the 8.25-point font
        box.Text(c.text);
        // The caret starts in the first column of its line. Since a page move keeps the column,
        // the position expected afterwards is simply the start of the target line.
        box.SelStart(startOf(c.text, c.fromLine));
        for (const std::int16_t key : c.keys) {
            box.pressKey(key, c.shift);
        }
        EXPECT_EQ(lineAt(c.text, box.caret()), c.toLine);
        EXPECT_EQ(box.caret(), startOf(c.text, c.toLine)) << "the same column: the first";
        // Counts the line breaks between the two ends of the selection, so 0 also stands for no
        // selection at all.
        EXPECT_EQ(lineAt(c.text, box.SelStart() + box.SelLength()) - lineAt(c.text, box.SelStart()),
                  c.selectedLines);
    }
}

// Up and Down choose the item before or after the chosen one of a combo box as a pick does
// (Click); Home and End the first and last of a drop-down list. A locked box keeps its item.
TEST_F(ControlsTest, ComboBoxArrowsChooseItems) {
    ComboBox combo(comboDropdownList);
    for (const char* item : {"R", "Gy", "Sv"}) {
        combo.AddItem(item);
    }
    int clicks = 0;
    combo.Click.connect([&] { ++clicks; });
    combo.pressKey(keyDown);
    EXPECT_EQ(combo.Text(), "R");
    combo.pressKey(keyDown);
    combo.pressKey(keyEnd);
    // "Sv" is already chosen, so this key changes nothing and must raise no Click.
    combo.pressKey(keyDown);  // stays on the last
    EXPECT_EQ(combo.Text(), "Sv");
    combo.pressKey(keyUp);
    EXPECT_EQ(combo.Text(), "Gy");
    combo.pressKey(keyHome);
    EXPECT_EQ(combo.ListIndex(), 0);
    // Five choices out of six keys: R, Gy, Sv, then Gy by Up and R by Home. The Down pressed on
    // the last item adds none.
    EXPECT_EQ(clicks, 5);
    combo.Locked(true);
    combo.pressKey(keyDown);
    EXPECT_EQ(combo.ListIndex(), 0);
}

TEST_F(ControlsTest, KeyUpPassesKeyCodeAndShift) {
    TextBox box;
    std::vector<std::pair<int, int>> ups;
    // The handler has to take the code by reference, as the event declares it, even though it only
    // reads it. The values logged are 13 for Return, 40 for Down and 1 for Shift.
    box.KeyUp.connect(
        [&](std::int16_t& code, std::int16_t shift) { ups.emplace_back(code, shift); });
    box.pressKey(keyReturn);
    box.pressKey(keyDown, shiftMask);
    EXPECT_EQ(ups, (std::vector<std::pair<int, int>>{{13, 0}, {40, 1}}));
}

TEST_F(ControlsTest, ComboBoxListIndexFromCodeRaisesClickOnceAndMinusOneClearsText) {
    ComboBox combo(comboDropdownList);
    combo.AddItem("R");
    combo.AddItem("Gy");
    // Inserted at 0, "C" pushes the others down, so the list reads C, R, Gy and index 2 below
    // means "Gy".
    combo.AddItem("C", 0);
    int clicks = 0;
    combo.Click.connect([&] {
        ++clicks;
        // Text and ListIndex have to agree by the time Click runs. This holds for the step to -1
        // as well, where List(-1) gives the empty text and raises no error.
        EXPECT_EQ(combo.Text(), combo.List(combo.ListIndex()));
    });
    combo.ListIndex(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(combo.Text(), "Gy");
    // The index it already has: no second Click. The later step to -1 is a change and does raise
    // one, which makes two.
    combo.ListIndex(2);
    EXPECT_EQ(clicks, 1);
    combo.ListIndex(-1);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(combo.Text(), "");
}

TEST_F(ControlsTest, ListBadIndexesRaiseTheOriginalErrors) {
    ComboBox combo(comboDropdownList);
    combo.AddItem("one");
    struct Case {
        const char* what;
        std::function<void()> action;
        std::int32_t error;
    };
    // The cases share one combo box that holds a single item, so a refused call must leave the
    // list as it was. Had AddItem at 3 appended its item after all, RemoveItem(1) in the next case
    // would succeed instead of raising 5.
    const Case cases[] = {
        {"ListIndex past the end", [&] { combo.ListIndex(1); }, 380},
        {"ListIndex below -1", [&] { combo.ListIndex(-2); }, 380},
        {"AddItem past the end", [&] { combo.AddItem("x", 3); }, 5},
        {"RemoveItem past the end", [&] { combo.RemoveItem(1); }, 5},
        {"ItemData past the end", [&] { combo.ItemData(4); }, 381},
        {"List below -1", [&] { combo.List(-2); }, 381},
        {"Text that is no item", [&] { combo.Text("two"); }, 383},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorNumber(c.action), c.error) << c.what;
    }
    // Reading text past the end is forgiven and gives an empty string, unlike ItemData past the
    // end or List below -1, which both raise 381.
    EXPECT_EQ(combo.List(5), "");
}

TEST_F(ControlsTest, ComboBoxRemovingTheChosenItemClearsTheChoice) {
    ComboBox combo(comboDropdownList);
    combo.AddItem("a");
    combo.AddItem("b");
    combo.ListIndex(1);
    // An insertion before the chosen item moves the choice along with it: "b" was 1 and is now 2.
    // Removing item 2 therefore removes the chosen one, and both the index and the text are
    // cleared.
    combo.AddItem("first", 0);
    EXPECT_EQ(combo.ListIndex(), 2);
    combo.RemoveItem(2);
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(combo.Text(), "");
}

TEST_F(ControlsTest, EditableComboRaisesChangeAndFollowsMatchingItem) {
    ComboBox combo(comboDropdown);
    combo.AddItem("80");
    int changes = 0;
    int clicks = 0;
    combo.Change.connect([&] { ++changes; });
    combo.Click.connect([&] { ++clicks; });
    combo.Text("8");
    // The character goes in behind the "8" to make "80", which is the text of item 0, so ListIndex
    // follows. Change is raised twice, by the setter and by the typing. Click is not raised, since
    // matching an item by its text is no pick.
    combo.typeText("0");
    EXPECT_EQ(combo.ListIndex(), 0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ControlsTest, CheckBoxValueChangesRaiseClick) {
    CheckBox check;
    int clicks = 0;
    check.Click.connect([&] { ++clicks; });
    check.Value(checkChecked);
    check.Value(checkChecked);
    check.click();
    EXPECT_EQ(check.Value(), checkUnchecked);
    // One Click for the change to checked and one for click(), which clears the mark. Setting the
    // value it already has raises none, so Click follows the value even when code sets it.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(errorNumber([&] { check.Value(3); }), 380);
}

// Two groups of option buttons: two inside a frame and one directly on the form. The container a
// button is in decides which others it clears.
class OptionForm : public Form {
  public:
    OptionForm() : Form("OptionForm") {
        frame = add<Frame>("fraUnits");
        optInches = add<OptionButton>("optInches", frame.get());
        // The odd spelling of this name is repeated in the log the test expects, so the two have
        // to be changed together.
        optCm = add<OptionButton>("optCentimerters", frame.get());
        optOther = add<OptionButton>("optOther");
    }
    std::shared_ptr<Frame> frame;
    std::shared_ptr<OptionButton> optInches, optCm, optOther;
};

TEST_F(ControlsTest, OptionButtonSetTrueClearsItsGroupAndRaisesClick) {
    auto form = std::make_shared<OptionForm>();
    std::vector<std::string> clicks;
    for (auto* option : {form->optInches.get(), form->optCm.get(), form->optOther.get()}) {
        // The pointer is captured by value because the loop variable ends with its turn, while the
        // handler runs later. The log is captured by reference so that the three handlers write
        // into one list.
        option->Click.connect([&clicks, option] { clicks.push_back(option->Name()); });
    }
    form->optOther->Value(true);
    form->optInches->Value(true);
    form->optCm->Value(true);
    // Already set, so no Click. Neither does optInches raise one when optCm clears it, which is
    // why the log has three entries and not more.
    form->optCm->Value(true);
    EXPECT_FALSE(form->optInches->Value());
    EXPECT_TRUE(form->optOther->Value());  // another container, another group
    EXPECT_EQ(clicks, (std::vector<std::string>{"optOther", "optInches", "optCentimerters"}));
}

TEST_F(ControlsTest, CheckBoxListRaisesItemCheckOnEveryMarkChange) {
    ListBox list(listCheckbox);
    list.AddItem("RADIO");
    list.AddItem("MAMMO");
    std::vector<int> checked;
    list.ItemCheck.connect([&](std::int16_t& item) { checked.push_back(item); });
    list.Selected(1, true);
    list.Selected(1, true);
    // A person's pick in a check-box list also turns the item's mark. It raises ItemCheck for 0,
    // while the repeated Selected(1, true) before it raised nothing.
    list.chooseItem(0);
    EXPECT_EQ(checked, (std::vector<int>{1, 0}));
    // The marks and the chosen item are separate things: two items are ticked, while ListIndex
    // names the one picked last.
    EXPECT_EQ(list.SelCount(), 2);
    EXPECT_EQ(list.ListIndex(), 0);
}

// Three boxes that log their focus events, with a label between the second and the third. The
// label cannot take the focus, so moving on from txtB has to pass over it to txtC.
class FocusForm : public Form {
  public:
    FocusForm() : Form("FocusForm") {
        txtA = add<TextBox>("txtA");
        txtB = add<TextBox>("txtB");
        lbl = add<Label>("lbl");
        txtC = add<TextBox>("txtC");
        // Raw pointers, so that a handler stored in a box's event does not hold a shared_ptr to
        // that same box and keep it alive.
        for (auto* box : {txtA.get(), txtB.get(), txtC.get()}) {
            box->GotFocus.connect([this, box] { log.push_back("got " + box->Name()); });
            box->LostFocus.connect([this, box] { log.push_back("lost " + box->Name()); });
        }
    }
    std::shared_ptr<TextBox> txtA, txtB, txtC;
    std::shared_ptr<Label> lbl;
    std::vector<std::string> log;
};

TEST_F(ControlsTest, FocusMovesSynchronouslyWithLostFocusFirst) {
    auto form = std::make_shared<FocusForm>();
    EXPECT_EQ(errorNumber([&] { form->txtA->SetFocus(); }), 5);  // form not shown yet
    form->Show();
    // Showing the form has already put the focus on txtA, so this raises nothing more: "got txtA"
    // stands once in the log.
    form->txtA->SetFocus();
    form->txtB->SetFocus();
    EXPECT_EQ(form->ActiveControl(), form->txtB.get());
    // Hiding the focused control hands the focus on in tab order.
    form->txtB->Visible(false);
    EXPECT_EQ(form->ActiveControl(), form->txtC.get());
    EXPECT_EQ(form->log, (std::vector<std::string>{"got txtA", "lost txtA", "got txtB", "lost txtB",
                                                   "got txtC"}));
    EXPECT_EQ(errorNumber([&] { form->lbl->SetFocus(); }), 5);
}

// A form unloaded and shown again is a new window: the keyboard starts at its first control,
// not where the last person left it (a form kept between uses, as the connect window is).
TEST_F(ControlsTest, AFormLoadedAgainFocusesItsFirstControl) {
    auto form = std::make_shared<FocusForm>();
    form->Show();
    EXPECT_EQ(form->ActiveControl(), form->txtA.get());
    form->txtC->SetFocus();
    ASSERT_TRUE(Unload(*form));
    // Drops the events of the first showing and of the unloading, so that the log holds just what
    // the second Show raises.
    form->log.clear();
    form->Show();
    EXPECT_EQ(form->ActiveControl(), form->txtA.get());
    EXPECT_EQ(form->log, (std::vector<std::string>{"got txtA"}));
}

TEST_F(ControlsTest, TextWidthsComeFromTheFixedTable) {
    struct Case {
        forms::Font font;
        const char* text;
        double twips;
    };
    forms::Font plain;
    forms::Font bold = plain;
    bold.Bold = true;
    forms::Font arial{"Arial", 9.75};
    // Widths are pixels of the table times 15 twips: "Exposure #10" is 67 pixels, 1005 twips. A
    // text of several lines is as wide as its widest line, not their sum. Its height is 13 pixels
    // a line, so two lines make 26 pixels or 390 twips.
    const Case cases[] = {
        {plain, "", 0},          {plain, "Exposure #10", 15 * 67}, {bold, "AVG.", 15 * 28},
        {arial, "kVp", 15 * 21}, {plain, "two\r\nlines", 15 * 21},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(textWidthTwips(c.font, c.text), c.twips) << c.text;
    }
    EXPECT_DOUBLE_EQ(textHeightTwips(plain, "x"), 15 * 13);
    EXPECT_DOUBLE_EQ(textHeightTwips(plain, "two\r\nlines"), 15 * 26);
}

TEST_F(ControlsTest, AutoSizeLabelTakesTheSizeOfItsCaption) {
    Label label;
    label.AutoSize(true);
    label.Caption("Resetting, Please Wait ...");
    EXPECT_DOUBLE_EQ(label.Width(), textWidthTwips(label.Font(), label.Caption()));
    const double plainWidth = label.Width();
    // The font alone is changed here. The label has to measure its caption again without the
    // caption being set anew, or it would keep the plain width.
    label.FontBold(true);
    EXPECT_GT(label.Width(), plainWidth);
}

TEST_F(ControlsTest, RightAlignedAutoSizeLabelKeepsItsRightEdge) {
    Label left;
    Label right;
    for (Label* label : {&left, &right}) {
        label->Move(1000, 100, 800, 195);
        label->Caption("Room ID");
    }
    // Both labels start from 1000 to 1800 (left 1000, width 800). The left-aligned one keeps 1000
    // and grows rightwards; this one keeps 1800, so a caption wider than 800 twips pushes its left
    // edge below 1000, and the shorter "ID" brings it back.
    right.Alignment(alignRight);
    for (Label* label : {&left, &right}) {
        label->AutoSize(true);
        label->Caption("X-Ray Unit Manufacturer");
    }
    EXPECT_DOUBLE_EQ(left.Left(), 1000);
    EXPECT_DOUBLE_EQ(right.Left() + right.Width(), 1800);
    EXPECT_LT(right.Left(), 1000);
    right.Caption("ID");
    EXPECT_DOUBLE_EQ(right.Left() + right.Width(), 1800);
}

TEST_F(ControlsTest, TextBoxScrollBarsTakeTheFourSettingsOnly) {
    TextBox box;
    EXPECT_EQ(box.ScrollBars(), 0);
    box.ScrollBars(2);
    EXPECT_EQ(box.ScrollBars(), 2);
    EXPECT_EQ(errorNumber([&] { box.ScrollBars(4); }), 380);
    // The refused value has not been stored: the setting before it stands.
    EXPECT_EQ(box.ScrollBars(), 2);
}

TEST_F(ControlsTest, ArrowKeysMoveTheListBoxSelectionWithClick) {
    ListBox list;
    for (const char* item : {"General Information", "Technique Chart", "Collimation"}) {
        list.AddItem(item);
    }
    std::vector<std::int32_t> clicks;
    list.Click.connect([&] { clicks.push_back(list.ListIndex()); });
    list.pressKey(keyDown);  // from no selection: the first item
    list.pressKey(keyDown);
    list.pressKey(keyDown);
    list.pressKey(keyDown);  // stays on the last
    list.pressKey(keyUp);
    // Five keys but four Clicks, 0, 1, 2 and 1, because the Down on the last item changes nothing.
    EXPECT_EQ(clicks, (std::vector<std::int32_t>{0, 1, 2, 1}));
}

// A pick is a click: MouseDown, Click where the choice changes, MouseUp; picking the chosen
// item again raises no Click (a "New" entry opens its dialog on the MouseUp).
TEST_F(ControlsTest, PickingAListItemRaisesTheEventsOfAClick) {
    ListBox list;
    list.AddItem("RC6");
    list.AddItem("New");
    std::vector<std::string> events;
    // The generic argument list takes whatever the event passes, as the test needs the order of
    // the events and not their values.
    list.MouseDown.connect([&](auto...) { events.push_back("MouseDown"); });
    list.Click.connect([&] { events.push_back("Click " + list.Text()); });
    list.MouseUp.connect([&](auto...) { events.push_back("MouseUp"); });
    list.chooseItem(1);
    // The same item again: MouseDown and MouseUp still come, Click does not. Code that must react
    // to each pick has to listen to MouseUp.
    list.chooseItem(1);
    EXPECT_EQ(events, (std::vector<std::string>{"MouseDown", "Click New", "MouseUp", "MouseDown",
                                                "MouseUp"}));
}

// Space ticks and clears the box of the selected item of a check-box list, the first item's
// before any is selected; a plain list takes no mark from it.
TEST_F(ControlsTest, SpaceTogglesTheCheckBoxOfTheSelectedItem) {
    ListBox list(listCheckbox);
    ListBox plain;
    for (ListBox* l : {&list, &plain}) {
        l->AddItem("Enable Skip button");
        l->AddItem("Enable NA button");
    }
    std::vector<std::int16_t> checked;
    list.ItemCheck.connect([&](std::int16_t& item) { checked.push_back(item); });
    list.pressKey(keySpace);
    EXPECT_TRUE(list.Selected(0));
    // The Space before it marked item 0 and selected it too. From no selection Down would go to
    // the first item, yet the next two marks are on item 1, which ends unticked after two turns.
    list.pressKey(keyDown);
    list.pressKey(keySpace);
    list.pressKey(keySpace);
    EXPECT_EQ(checked, (std::vector<std::int16_t>{0, 1, 1}));
    EXPECT_TRUE(list.Selected(0));
    EXPECT_FALSE(list.Selected(1));
    plain.pressKey(keySpace);
    EXPECT_EQ(plain.ListIndex(), -1);
}

// A user control that raises an event with by-reference arguments.
class XProbe : public UserControl {
  public:
    XProbe() : UserControl("XProbe") {
        // Counts the layouts, so that the test can tell being sited from being moved.
        Resize.connect([this] { ++resizes; });
    }
    // Raises the event with its own locals as the by-reference arguments. What a listener writes
    // to them is there once RaiseEvent returns, so lastButton shows whether the 2 came back
    // changed.
    void fire() {
        std::int16_t button = 2;
        float x = 30;
        RaiseEvent(MouseDown, "MouseDown", button, x, std::int32_t{3});
        lastButton = button;
    }
    automation::Event<std::int16_t&, float&, std::int32_t> MouseDown;
    std::int16_t lastButton = 0;
    int resizes = 0;
};
// Enters the class under the name that Controls().Add looks up. A name nobody registered raises
// 429, as the test checks below.
AUTOMATION_REGISTER_CLASS("FormsTest.XProbe", XProbe);

TEST_F(ControlsTest, ControlsAddCreatesAUserControlAndDeliversItsEventsByName) {
    auto form = std::make_shared<Form>("Host");
    auto added = form->Controls().Add("FormsTest.XProbe", "xProbe");
    ASSERT_TRUE(added);
    // A control added while the program runs starts hidden, so the code that adds it has to show
    // it.
    EXPECT_FALSE(added->Visible());
    EXPECT_EQ(&form->Controls().Item("XPROBE"), added.get());
    EXPECT_EQ(added->Container(), form.get());
    added->Move(120, 240, 3000, 2000);
    added->Visible(true);

    std::vector<std::string> seen;
    // The host sees a user control's events by name, with the arguments as Variants. Writing
    // argument 0 must reach the button variable inside fire(), which turns 2 into 1; argument 2
    // was passed by value and is just read.
    added->ObjectEvent.connect([&](EventInfo& info) {
        seen.push_back(info.Name);
        EXPECT_EQ(info.Arguments.size(), 3u);
        EXPECT_EQ(info.argument(2).toLong(), 3);
        info.argument(0) = automation::Variant(std::int16_t{1});
    });
    auto probe = std::dynamic_pointer_cast<XProbe>(added->object());
    ASSERT_TRUE(probe);
    // Sited at its size (a layout for it), then moved to another size.
    EXPECT_EQ(probe->resizes, 2);
    probe->fire();
    EXPECT_EQ(seen, std::vector<std::string>{"MouseDown"});
    EXPECT_EQ(probe->lastButton, 1);

    // Names are compared without regard to case, so "xprobe" is taken by "xProbe". Item("XPROBE")
    // found the control for the same reason.
    EXPECT_EQ(errorNumber([&] { form->Controls().Add("FormsTest.XProbe", "xprobe"); }), 727);
    EXPECT_EQ(errorNumber([&] { form->Controls().Add("FormsTest.NoSuch", "other"); }), 429);
    form->Controls().Remove("xProbe");
    EXPECT_EQ(errorNumber([&] { form->Controls().Item("xProbe"); }), 730);
}

TEST_F(ControlsTest, DatePickerRefusesAnInvalidDayAndKeepsTheDate) {
    DTPicker picker;
    picker.Value(automation::DateSerial(2011, 4, 30));
    int changes = 0;
    picker.Change.connect([&] { ++changes; });
    EXPECT_EQ(errorNumber([&] { picker.Day(31); }), 380);  // April has 30 days
    picker.Month(3);
    picker.Day(31);
    // The setter refuses a month that lacks the current day, here 31 February, and leaves the date
    // alone. The keys act differently: there the day is brought back to the month's end.
    EXPECT_EQ(errorNumber([&] { picker.Month(2); }), 380);
    picker.Day(29);
    EXPECT_EQ(errorNumber([&] { picker.Month(2); }), 380);  // 2011 is a common year
    picker.Year(2012);
    picker.Month(2);
    EXPECT_EQ(picker.Value(), automation::DateSerial(2012, 2, 29));
    // The five that count: month 3, day 31, day 29, year 2012 and month 2. The three refused calls
    // raise no Change. The year has to go first, since 29 February exists in 2012 but not in 2011.
    EXPECT_EQ(changes, 5);
    int closeUps = 0;
    picker.CloseUp.connect([&] { ++closeUps; });
    // Choosing the same date still closes the calendar, so CloseUp comes without a Change.
    picker.pickDate(automation::DateSerial(2012, 2, 29));  // the same date: no Change
    EXPECT_EQ(closeUps, 1);
    picker.Format(formatCustom);
    picker.CustomFormat("d/M/yyyy");
    EXPECT_EQ(picker.text(), "29/2/2012");
}

TEST_F(ControlsTest, UpDownStepsWithinItsRangeAndSyncsItsBuddy) {
    auto form = std::make_shared<Form>("F");
    auto text = form->add<TextBox>("txtSleep");
    auto spin = form->add<UpDown>("udSleep");
    spin->Min(1);
    spin->Max(3);
    spin->SyncBuddy(true);
    spin->BuddyControl(text.get());
    spin->Value(2);
    spin->up();
    // Without Wrap the value stops at Max: 2, 3 and 3 again. With Wrap on, the same step goes from
    // 3 round to Min, 1.
    spin->up();
    EXPECT_EQ(spin->Value(), 3);
    EXPECT_EQ(text->Text(), "3");
    spin->Wrap(true);
    spin->up();
    EXPECT_EQ(spin->Value(), 1);
    // Wrap concerns the steps alone. A value out of range set by code is refused even while Wrap
    // is on.
    EXPECT_EQ(errorNumber([&] { spin->Value(4); }), 380);
}

// Reached by Tab like any control a person works, the arrow keys step it as its arrows do.
TEST_F(ControlsTest, UpDownIsReachedByTabAndTheArrowKeysStepIt) {
    auto form = std::make_shared<Form>("F");
    auto before = form->add<CommandButton>("cmdBefore");
    auto spin = form->add<UpDown>("udSleep");
    spin->Move(1200, 0, 255, 285);
    spin->Min(1);
    spin->Max(9);
    spin->Value(5);
    std::vector<std::string> raised;
    spin->UpClick.connect([&] { raised.push_back("UpClick"); });
    spin->DownClick.connect([&] { raised.push_back("DownClick"); });
    form->Show();
    before->SetFocus();
    before->pressKey(keyTab);
    ASSERT_EQ(form->ActiveControl(), spin.get());
    spin->pressKey(keyUp);
    spin->pressKey(keyUp);
    spin->pressKey(keyDown);
    // From 5 two steps up and one down make 6, and each step also raises the click event of its
    // arrow, in order.
    EXPECT_EQ(spin->Value(), 6);
    EXPECT_EQ(raised, (std::vector<std::string>{"UpClick", "UpClick", "DownClick"}));
    spin->Enabled(false);
    EXPECT_NE(form->ActiveControl(), spin.get()) << "a disabled one gives the focus up";
    Unload(*form);
}

// A date picker by the keys alone, in the order the short date shows its parts: the arrows
// step a part (day and month going round, a day past the month's end kept to it), digits type
// it and a part typed whole moves on to the next; a date out of range is refused.
TEST_F(ControlsTest, ADatePickersPartsAreSetByTheKeys) {
    using automation::DatePart;
    using automation::DateSerial;
    auto form = std::make_shared<Form>("F");
    auto picker = form->add<DTPicker>("dtp");
    form->Show();
    picker->SetFocus();
    const auto order = automation::shortDateOrder();
    // Where a part stands, 0 to 2, depends on the locale's short date. The test asks for the order
    // and does not assume one, so it holds for day-first and month-first dates alike.
    const auto place = [&](DatePart part) {
        return static_cast<std::int32_t>(std::find(order.begin(), order.end(), part) -
                                         order.begin());
    };
    // The cases start from 31 January 2024. Day up goes round to 1 within January, and month up
    // keeps the day to the end of the month, 29 February in that leap year. Month down goes round
    // to December with the year unchanged. A key of 0 means that the text in typed is entered
    // instead.
    const struct {
        DatePart part;
        std::int16_t key;  // 0: typed
        const char* typed;
        automation::Date after;
    } cases[] = {
        {DatePart::Day, keyUp, "", DateSerial(2024, 1, 1)},
        {DatePart::Day, keyDown, "", DateSerial(2024, 1, 30)},
        {DatePart::Month, keyUp, "", DateSerial(2024, 2, 29)},
        {DatePart::Month, keyDown, "", DateSerial(2024, 12, 31)},
        {DatePart::Year, keyUp, "", DateSerial(2025, 1, 31)},
        {DatePart::Day, 0, "07", DateSerial(2024, 1, 7)},
        {DatePart::Month, 0, "4", DateSerial(2024, 4, 30)},
        {DatePart::Year, 0, "2023", DateSerial(2023, 1, 31)},
        {DatePart::Month, 0, "7", DateSerial(2024, 1, 31)},  // past MaxDate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(place(c.part)) + " " + c.typed);
        // The date goes back before MaxDate is set, so that the picker is within the new limit
        // whatever case ran before.
        picker->Value(DateSerial(2024, 1, 31));
        // The case that expects no change gets the earlier limit, 30 June 2024, which makes 31
        // July too late. The others get 30 June 2025, so that the step to 31 January 2025 is
        // within range.
        picker->MaxDate(c.after == DateSerial(2024, 1, 31) ? DateSerial(2024, 6, 30)
                                                           : DateSerial(2025, 6, 30));
        // The picker remembers its part from the case before. With three parts two steps left
        // reach the first from wherever it was, and the steps right then count from there.
        for (int i = 0; i < 2; ++i) {
            picker->pressKey(keyLeft);
        }
        for (int i = 0; i < place(c.part); ++i) {
            picker->pressKey(keyRight);
        }
        ASSERT_EQ(picker->keyedPart(), place(c.part));
        if (c.key != 0) {
            picker->pressKey(c.key);
        } else {
            picker->typeText(c.typed);
            // The last part has none after it, hence the cap at 2. One digit can be enough: "4" is
            // a whole month, as no month of two digits begins with 4. The refused July moves on as
            // well.
            EXPECT_EQ(picker->keyedPart(), std::min(place(c.part) + 1, 2)) << "moved on";
        }
        EXPECT_EQ(picker->Value(), c.after);
    }
    Unload(*form);
}

// Reached by Tab, a one-line box's value is selected so that typing replaces it; a multi-line
// box's text is kept and typing goes on at its end.
TEST_F(ControlsTest, TabSelectsALinesValueButKeepsAMultiLineText) {
    const struct {
        bool multiLine;
        std::int32_t selStart, selLength;
        const char* typed;
    } cases[] = {{false, 0, 5, "x"}, {true, 5, 0, "Notesx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multiLine);
        auto form = std::make_shared<Form>("F");
        auto before = form->add<CommandButton>("cmdBefore");
        auto box = form->add<TextBox>("txtComment");
        box->MultiLine(c.multiLine);
        box->Move(0, 600, 2400, 855);
        box->Text("Notes");
        form->Show();
        before->SetFocus();
        // The box is entered by Tab and not by SetFocus, since the selection tested here belongs
        // to arriving by that key.
        before->pressKey(keyTab);
        ASSERT_EQ(form->ActiveControl(), box.get());
        EXPECT_EQ(box->SelStart(), c.selStart);
        EXPECT_EQ(box->SelLength(), c.selLength);
        box->typeText("x");
        EXPECT_EQ(box->Text(), c.typed);
        Unload(*form);
    }
}

// Reached by Tab, a toolbar's keys start at its first button a click would press, wherever a
// click or the arrows left them before the keys went elsewhere (a dialog, another control).
TEST_F(ControlsTest, TabIntoAToolbarStartsAtItsFirstButton) {
    auto form = std::make_shared<Form>("F");
    auto before = form->add<CommandButton>("cmdBefore");
    auto bar = form->add<Toolbar>("tbrButtons");
    bar->Move(0, 600, 4800, 420);
    for (const char* key : {"Abort", "Next", "Limits", "Start"}) {
        bar->Buttons().Add({}, key, key);
    }
    form->Show();
    // Leaves the toolbar's place at the third button. If Tab did not start afresh, the frame would
    // be there and Right would lead on to "Start" instead of "Next".
    bar->clickButton("Limits");
    before->SetFocus();
    before->pressKey(keyTab);
    ASSERT_EQ(form->ActiveControl(), bar.get());
    EXPECT_EQ(bar->framedButton(), 1) << "the frame starts at Abort";
    std::vector<std::string> pressed;
    bar->ButtonClick.connect([&](Button& b) { pressed.push_back(b.Key()); });
    bar->pressKey(keyRight);
    bar->pressKey(keySpace);
    EXPECT_EQ(pressed, std::vector<std::string>{"Next"}) << "the arrows go on from Abort";
    Unload(*form);
}

TEST_F(ControlsTest, KeyedItemCollectionsUseTheCommonControlErrors) {
    ImageList images;
    images.ListImages().Add({}, "CHK");
    images.ListImages().Add({}, "UNCHK");
    // Inserted at 1, it moves the two pictures before it on by one, so "CHK" is now 2. Indexes
    // count from 1, and an empty index adds at the end.
    images.ListImages().Add(1, "FIRST");
    EXPECT_EQ(images.ListImages().Item("CHK").Index(), 2);
    EXPECT_EQ(images.ListImages().Item(1).Key(), "FIRST");
    // A number looks up by place and a text by key, each with its own error: 35600 for a place out
    // of range, 35601 for an unknown key. A key already used is 35602, and the failed Add leaves
    // no second "CHK".
    EXPECT_EQ(errorNumber([&] { images.ListImages().Item(4); }), 35600);
    EXPECT_EQ(errorNumber([&] { images.ListImages().Item("none"); }), 35601);
    EXPECT_EQ(errorNumber([&] { images.ListImages().Add({}, "CHK"); }), 35602);
    EXPECT_EQ(errorNumber([&] { images.ListImages().Add(9, "late"); }), 35600);
}

TEST_F(ControlsTest, ToolbarButtonClickAndTabSelection) {
    Toolbar bar;
    bar.Buttons().Add({}, "Start", "Start");
    bar.Buttons().Add({}, "Sep", "", buttonSeparator);
    bar.Buttons().Add({}, "Grid", "Grid", buttonCheck);
    std::vector<std::string> clicked;
    bar.ButtonClick.connect([&](Button& b) { clicked.push_back(b.Key()); });
    bar.clickButton("Start");
    bar.clickButton("Sep");
    bar.Buttons().Item("Start").Enabled(false);
    bar.clickButton("Start");
    bar.clickButton(3);
    // Four clicks by name and one by place, two of them heard: the separator and the disabled
    // Start raise nothing. Grid is a check button, so its click also leaves it pressed.
    EXPECT_EQ(clicked, (std::vector<std::string>{"Start", "Grid"}));
    EXPECT_EQ(bar.Buttons().Item("Grid").Value(), buttonPressed);

    TabStrip tabs;
    tabs.Tabs().Add({}, "kv", "kV");
    tabs.Tabs().Add({}, "ma", "mA");
    int clicks = 0;
    tabs.Click.connect([&] { ++clicks; });
    EXPECT_EQ(tabs.SelectedItem()->Key(), "kv");
    tabs.clickTab("ma");
    // The tab is already selected by the click before, so this raises no second Click.
    tabs.SelectedItem(tabs.Tabs().Item("ma"));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(tabs.Tabs().Item(2).Selected());
}

// The keyboard's way to a toolbar's commands: the arrows choose among the buttons a click
// would press (not separators, disabled or hidden ones), Space and Enter press the chosen one.
TEST_F(ControlsTest, ArrowsChooseAToolbarsButtonAndSpaceOrEnterPressesIt) {
    Toolbar bar;
    for (const char* key : {"Abort", "Sep", "Next", "Start", "Stop", "NA"}) {
        bar.Buttons().Add({}, key, key, std::string(key) == "Sep" ? buttonSeparator : 0);
    }
    bar.Buttons().Item("Next").Enabled(false);
    bar.Buttons().Item("NA").Visible(false);
    std::vector<std::string> pressed;
    bar.ButtonClick.connect([&](Button& b) { pressed.push_back(b.Key()); });
    EXPECT_TRUE(bar.canTakeFocus());
    // Places count from 1 over the whole collection, separators and hidden buttons included: Abort
    // 1, Sep 2, Next 3, Start 4, Stop 5, NA 6. A hotButton of 0 means none.
    EXPECT_EQ(bar.hotButton(), 1);
    bar.pressKey(keyRight);  // over the separator and the disabled Next
    bar.pressKey(keySpace);
    bar.pressKey(keyRight);
    bar.pressKey(keyRight);  // Stop is the last a click reaches
    bar.pressKey(keyReturn);
    bar.pressKey(keyHome);
    bar.pressKey(keyLeft);  // stays on the first
    bar.pressKey(keySpace);
    bar.pressKey(keyEnd);
    bar.Buttons().Item("Stop").Enabled(false);  // the hot button goes: none, Space presses none
    EXPECT_EQ(bar.hotButton(), 0);
    // Two notions of place: hotButton is what Space would press and falls to 0 when that button is
    // disabled, while framedButton keeps the position, so that the arrows can go on from it.
    EXPECT_EQ(bar.framedButton(), bar.Buttons().Item("Stop").Index()) << "the keys' place unseen";
    bar.pressKey(keySpace);
    bar.pressKey(keyLeft);  // on from its place
    bar.pressKey(keySpace);
    // Right passes over Sep and Next to Start, then on to Stop, where the hidden NA stops it. Home
    // gives Abort. With Stop disabled Space presses nothing, and Left goes from Stop's place to
    // Start, the fourth entry.
    EXPECT_EQ(pressed, (std::vector<std::string>{"Start", "Stop", "Abort", "Start"}));
    // A click, or the program, chooses the button the keys press next.
    bar.Buttons().Item("Stop").Enabled(true);
    bar.clickButton("Start");
    EXPECT_EQ(bar.hotButton(), bar.Buttons().Item("Start").Index());
    bar.hotButton(bar.Buttons().Item("Stop").Index());
    bar.pressKey(keySpace);
    // Just the last entry is looked at, as clickButton("Start") above has added one of its own.
    EXPECT_EQ(pressed.back(), "Stop");
    EXPECT_EQ(errorNumber([&] { bar.hotButton(99); }), 9);
}

TEST_F(ControlsTest, WindowsAndUserControlsHaveTheButtonFaceColourAsTheirControls) {
    // Labels, buttons and frames are button face; a window or user control of another colour
    // would show them as grey patches.
    struct XUser : UserControl {
        XUser() : UserControl("XUser") {}
    };
    Form form("Colours");
    XUser user;
    Label label;
    EXPECT_EQ(form.BackColor(), sysButtonFace);
    EXPECT_EQ(user.BackColor(), sysButtonFace);
    EXPECT_EQ(label.BackColor(), form.BackColor());
}

TEST_F(ControlsTest, ToolbarButtonRectsFitCaptionsAndWrapAtTheWidth) {
    Toolbar bar;
    // The least width of a button: "A" takes 600, a longer caption widens its button beyond it,
    // and a width set on the button itself, 900, is kept.
    bar.ButtonWidth(600);
    bar.Buttons().Add({}, "a", "A");                       // the toolbar's width
    bar.Buttons().Add({}, "long", "A long caption here");  // its caption's
    bar.Buttons().Add({}, "hidden", "Hidden").Visible(false);
    bar.Buttons().Add({}, "own", "Own").Width(900);
    const double caption =
        pixelsToTwips(fontMetric().textWidthPixels(bar.Font(), "A long caption here"));

    auto rects = bar.buttonRects(100000);
    // Four buttons but three rectangles, as the hidden one gets none and leaves no gap. The index
    // in a rectangle is the button's place in the collection, so the third rectangle says 4.
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].width, 600);
    EXPECT_GT(rects[1].width, caption);
    EXPECT_EQ(rects[1].left, 600);
    EXPECT_EQ(rects[2].index, 4);
    EXPECT_EQ(rects[2].width, 900);
    EXPECT_EQ(rects[2].top, 0);

    // Narrower: the third button starts a second row; narrower than any button, one a row.
    rects = bar.buttonRects(600 + rects[1].width + 100);
    // Behind the first two buttons 100 twips are left, too few for the 900 of the third, so it
    // wraps to the left edge one button height down.
    EXPECT_EQ(rects[2].left, 0);
    EXPECT_EQ(rects[2].top, bar.ButtonHeight());
    rects = bar.buttonRects(10);
    EXPECT_EQ(rects[2].top, 2 * bar.ButtonHeight());
    // A button too wide for the bar still gets a row, and no empty row is put before the first.
    EXPECT_EQ(rects[0].top, 0);
}

TEST_F(ControlsTest, MenuArrayElementsAreLoadedLikeTheFirst) {
    auto form = std::make_shared<Form>("Wave");
    auto root = form->add<Menu>("mnuStdList");
    auto first = form->add<Menu>("mnuExpo", nullptr, 1);
    first->Caption("Exposure #1");
    first->ParentMenu(root.get());
    // The new element takes its caption and parent menu from the element already there. The
    // numbers need not follow on: 1 and 11 make an array of two.
    auto eleventh = form->loadElement<Menu>("mnuExpo", 11);
    EXPECT_EQ(eleventh->ParentMenu(), root.get());
    EXPECT_EQ(eleventh->Caption(), "Exposure #1");
    EXPECT_EQ(form->elements("mnuExpo").size(), 2u);
    EXPECT_EQ(&form->Controls().Item("mnuExpo", 11), eleventh.get());
    EXPECT_EQ(errorNumber([&] { form->loadElement<Menu>("mnuExpo", 11); }), 360);
    EXPECT_EQ(errorNumber([&] { form->loadElement<Menu>("mnuNone", 1); }), 340);
    form->unloadElement("mnuExpo", 11);
    // Unloading also takes the element out of its parent menu, not just out of the form's array. A
    // second unloading finds nothing and raises 340.
    EXPECT_EQ(root->Items().size(), 1u);
    EXPECT_EQ(errorNumber([&] { form->unloadElement("mnuExpo", 11); }), 340);
}

class XEditor : public UserControl {
  public:
    XEditor() : UserControl("XEditor") { txtEdit = add<TextBox>("txtEdit"); }
    std::shared_ptr<TextBox> txtEdit;
};

TEST_F(ControlsTest, FocusEntersAndLeavesUserControls) {
    auto form = std::make_shared<Form>("Page");
    auto outside = form->add<TextBox>("txtOutside");
    auto editor = std::make_shared<XEditor>();
    form->adopt(editor, "xEditor", -1, nullptr);
    form->Show();
    EXPECT_EQ(form->ActiveControl(), outside.get()) << "the first in tab order, on showing";
    // Connected after Show, so that the focus txtOutside got on showing is not in the log.
    std::vector<std::string> log;
    editor->EnterFocus.connect([&] { log.push_back("enter"); });
    editor->ExitFocus.connect([&] { log.push_back("exit"); });
    editor->txtEdit->LostFocus.connect([&] { log.push_back("lost inner"); });
    outside->GotFocus.connect([&] { log.push_back("got outside"); });
    editor->SetFocus();  // a user control passes it to its first control
    outside->SetFocus();
    // On leaving, the inner box loses the focus first, then the user control as a whole reports
    // its exit, and the new control gets the focus last.
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "lost inner", "exit", "got outside"}));
    EXPECT_EQ(form->ActiveControl(), outside.get());
}

// Refuses to be unloaded until refuse is cleared, and notes how often it was loaded and for what
// reason each unloading was asked.
class UnloadForm : public Form {
  public:
    UnloadForm() : Form("UnloadForm") {
        Load.connect([this] { ++loads; });
        QueryUnload.connect([this](std::int16_t& cancel, std::int16_t mode) {
            modes.push_back(mode);
            // A cancel other than 0 stops the unloading: Unload returns false and the form stays
            // loaded and visible.
            cancel = refuse ? 1 : 0;
        });
    }
    int loads = 0;
    bool refuse = true;
    std::vector<int> modes;
};

TEST_F(ControlsTest, FormLoadUnloadAndClientArea) {
    auto form = std::make_shared<UnloadForm>();
    int resizes = 0;
    form->Resize.connect([&] { ++resizes; });
    form->Show();
    // A form already loaded is not loaded again, so loads stays at 1 until it has really been
    // unloaded. The Show after that raises Load a second time.
    form->Show();
    EXPECT_EQ(form->loads, 1);
    EXPECT_FALSE(Unload(*form));
    EXPECT_TRUE(form->Visible());
    form->refuse = false;
    EXPECT_TRUE(Unload(*form, unloadFromControlMenu));
    EXPECT_FALSE(form->isLoaded());
    EXPECT_EQ(form->modes, (std::vector<int>{unloadFromCode, unloadFromControlMenu}));
    form->Show();
    EXPECT_EQ(form->loads, 2);

    form->Move(0, 0, 6000, 4000);
    form->Move(100, 100);
    EXPECT_EQ(resizes, 3);  // the first show after each load, and the new size
    // The inside is smaller than the window: 120 twips less each way and a further 285 in height,
    // so 6000 by 4000 leaves 5880 by 3595.
    EXPECT_DOUBLE_EQ(form->ScaleWidth(), 6000 - 120);
    EXPECT_DOUBLE_EQ(form->ScaleHeight(), 4000 - 120 - 285);
    EXPECT_NE(form->hWnd(), 0);
    EXPECT_EQ(errorNumber([&] { form->Move(0, 0, -1); }), 380);
}

// Aligned controls follow their window's edges when it is resized, before its own Resize
// handler runs; controls inside a container and unaligned ones keep their place.
TEST_F(ControlsTest, AlignedControlsKeepToTheirEdgesAsTheWindowIsResized) {
    auto form = std::make_shared<Form>("Docked");
    auto bar = form->add<PictureBox>("picBar");
    auto header = form->add<PictureBox>("picHeader");
    auto frame = form->add<Frame>("fraInside");
    auto inside = form->add<PictureBox>("picInside", frame.get());
    bar->Move(100, 200, 300, 600);
    header->Move(100, 200, 300, 400);
    inside->Move(50, 60, 70, 80);
    // Aligned like the bar, but inside a frame: its Top must still be 60 after the resize, since
    // the window's edges are not its own.
    inside->Align(alignBottom);
    bar->Align(alignBottom);
    header->Align(alignTop);
    EXPECT_DOUBLE_EQ(bar->Top(), form->ScaleHeight() - 600) << "aligned when set";

    double barTopSeen = 0;
    // Keeps what the window's own handler sees, so that the test can tell whether the bar had been
    // placed before the handler ran or after it.
    form->Resize.connect([&] { barTopSeen = bar->Top(); });
    form->Move(0, 0, 9000, 7000);
    EXPECT_DOUBLE_EQ(bar->Left(), 0);
    EXPECT_DOUBLE_EQ(bar->Top(), form->ScaleHeight() - 600);
    // An edge takes the control's left and width but leaves its height: the bar set at 100 and 300
    // wide now starts at 0 and spans the inside, still 600 high.
    EXPECT_DOUBLE_EQ(bar->Width(), form->ScaleWidth());
    EXPECT_DOUBLE_EQ(bar->Height(), 600);
    EXPECT_DOUBLE_EQ(barTopSeen, bar->Top()) << "placed before the window's handler";
    EXPECT_DOUBLE_EQ(header->Top(), 0);
    EXPECT_DOUBLE_EQ(header->Width(), form->ScaleWidth());
    EXPECT_DOUBLE_EQ(inside->Top(), 60);
    EXPECT_EQ(errorNumber([&] { bar->Align(3); }), 380);
}

TEST_F(ControlsTest, NamedPicturesLiveAsLongAsTheirLibraryEntersThem) {
    {
        // The pictures belong to this object: once the inner block ends and it is destroyed,
        // loading one by name raises 326, just as an unknown library does.
        NamedPictures library("LibA");
        library.add("Dot(2X1)", 2, 1, [](int w, int h) {
            return std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), 0x0000FFu);
        });
        // A drawing of the wrong size is cut or padded to the picture's size.
        library.add("Short", 2, 2, [](int, int) { return std::vector<std::uint32_t>{1}; });
        // Names differ by more than case or they are the same, so this one is refused with 457 and
        // the first drawing stays.
        EXPECT_EQ(errorNumber([&] { library.add("dot(2x1)", 1, 1, {}); }), 457);

        const auto picture = LoadResPicture("liba", "DOT(2x1)");
        ASSERT_NE(picture, nullptr);
        // Library and picture are found without regard to case, and the source keeps the spelling
        // of the request, not that of the entry.
        EXPECT_EQ(picture->source(), "res:liba/DOT(2x1)");
        EXPECT_EQ(picture->widthPixels(), 2);
        EXPECT_EQ(picture->pixels(), (std::vector<std::uint32_t>{0xFF, 0xFF}));
        // The drawing gave one pixel where 2 by 2 needs four, so the other three are filled with
        // 0.
        EXPECT_EQ(LoadResPicture("LibA", "Short")->pixels(),
                  (std::vector<std::uint32_t>{1, 0, 0, 0}));
        EXPECT_EQ(errorNumber([&] { LoadResPicture("LibB", "Dot(2X1)"); }), 326);
    }
    EXPECT_EQ(errorNumber([&] { LoadResPicture("LibA", "Dot(2X1)"); }), 326);
}

TEST_F(ControlsTest, PicturesSizeTheirHoldersAndContainersHideTheirControls) {
    auto form = std::make_shared<Form>("Pictures");
    auto picture = std::make_shared<Picture>("usb.bmp", 32, 16);
    auto image = form->add<Image>("Image1");
    image->Picture(picture);
    // 32 by 16 pixels at 15 twips each make 480 by 240. The image takes this size without being
    // told to, whereas the picture box below is given AutoSize first.
    EXPECT_DOUBLE_EQ(image->Width(), 480);
    EXPECT_DOUBLE_EQ(image->Height(), 240);

    auto box = form->add<PictureBox>("picTransparent");
    box->AutoSize(true);
    box->Picture(picture);
    // The picture has to fit the inside, so the box becomes 60 twips wider than the picture, and
    // ScaleWidth gives the 480 that remain.
    EXPECT_DOUBLE_EQ(box->Width(), 480 + 60);
    EXPECT_DOUBLE_EQ(box->ScaleWidth(), 480);

    auto inside = form->add<TextBox>("txtInside", box.get());
    form->Show();
    EXPECT_TRUE(inside->isShowing());
    inside->SetFocus();
    // Hiding the container is enough: the text box was not touched itself, yet it no longer shows
    // and has to give up the focus.
    box->Visible(false);
    EXPECT_FALSE(inside->isShowing());
    EXPECT_EQ(form->ActiveControl(), nullptr);  // nothing else can take the focus
}

}  // namespace
}  // namespace forms
