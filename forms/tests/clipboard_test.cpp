// The clipboard, the selection and undo in a text box, as a person works them: the keys, the
// box's menu on the right button and the middle button's paste; pasted text passing the box's
// key filter and its length, told by the bell where it does not fit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Desktop.h"
#include "forms/Form.h"
#include "forms/TextBox.h"
#include "forms/WindowPlacement.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using Log = std::vector<std::string>;

// A window with two boxes, whose key releases are logged (what writes a cell's editor through).
class FBoxes : public Form {
  public:
    FBoxes() : Form("FBoxes") {
        txtFirst = add<TextBox>("txtFirst");
        txtFirst->Move(120, 120, 1500, 285);
        txtSecond = add<TextBox>("txtSecond");
        txtSecond->Move(120, 600, 1500, 285);
        for (const auto& box : {txtFirst, txtSecond}) {
            box->KeyUp.connect([this, name = box->Name()](std::int16_t& code, std::int16_t) {
                keyUps.push_back(name + " " + std::to_string(code));
            });
        }
    }
    std::shared_ptr<TextBox> txtFirst;
    std::shared_ptr<TextBox> txtSecond;
    Log keyUps;
};

class ClipboardTest : public testing::FormsTest {
  protected:
    void SetUp() override {
        desktop().setText(Board::clipboard, "");
        desktop().setText(Board::selection, "");
        form = std::make_shared<FBoxes>();
        forms::Load(*form);
        form->Show();
    }
    void TearDown() override {
        forms::Unload(*form);
        FormsTest::TearDown();
    }
    // The box's text with the selection in brackets and the caret as "|" (ASCII texts).
    static std::string shown(const TextBox& box) {
        std::string text = box.Text();
        const auto at = [](std::int32_t position) { return static_cast<std::size_t>(position); };
        if (box.SelLength() == 0) {
            return text.insert(at(box.caret()), "|");
        }
        text.insert(at(box.SelStart() + box.SelLength()), "]");
        return text.insert(at(box.SelStart()), "[");
    }

    std::shared_ptr<FBoxes> form;
};

// Ctrl+C and Ctrl+Insert copy, Ctrl+X and Shift+Delete cut, Ctrl+V and Shift+Insert paste;
// a hidden text (a password) is neither copied nor cut; a locked box copies but refuses a cut
// or a paste with the bell.
TEST_F(ClipboardTest, TheKeysCopyCutAndPasteAsInAnyTextBox) {
    struct Key {
        const char* what;
        std::int16_t code;
        std::int16_t shift;
    };
    TextBox& box = *form->txtFirst;
    for (const Key copy : {Key{"Ctrl+C", 'C', ctrlMask}, Key{"Ctrl+Insert", keyInsert, ctrlMask}}) {
        SCOPED_TRACE(copy.what);
        box.Text("80 kV");
        box.operatorSelect(0, 2);
        desktop().setText(Board::clipboard, "");
        box.pressKey(copy.code, copy.shift);
        EXPECT_EQ(desktop().text(Board::clipboard), "80");
        EXPECT_EQ(box.Text(), "80 kV");
    }
    for (const Key cut :
         {Key{"Ctrl+X", 'X', ctrlMask}, Key{"Shift+Delete", keyDelete, shiftMask}}) {
        SCOPED_TRACE(cut.what);
        box.Text("80 kV");
        box.operatorSelect(2, 5);
        box.pressKey(cut.code, cut.shift);
        EXPECT_EQ(desktop().text(Board::clipboard), " kV");
        EXPECT_EQ(shown(box), "80|");
    }
    for (const Key paste :
         {Key{"Ctrl+V", 'V', ctrlMask}, Key{"Shift+Insert", keyInsert, shiftMask}}) {
        SCOPED_TRACE(paste.what);
        box.Text("80 kV");
        box.operatorSelect(0, 2);
        desktop().setText(Board::clipboard, "125");
        box.pressKey(paste.code, paste.shift);
        EXPECT_EQ(shown(box), "125| kV") << "the selection replaced";
    }

    box.Text("secret");
    box.PasswordChar("*");
    desktop().setText(Board::selection, "");
    box.operatorSelect(0, 6);
    desktop().setText(Board::clipboard, "kept");
    box.pressKey('C', ctrlMask);
    box.pressKey('X', ctrlMask);
    EXPECT_EQ(desktop().text(Board::clipboard), "kept");
    EXPECT_EQ(box.Text(), "secret");
    EXPECT_EQ(desktop().text(Board::selection), "") << "nor handed on as the selection";
    box.PasswordChar("");

    box.Locked(true);
    box.Text("RC 7");
    box.operatorSelect(0, 2);
    const auto bells = bellsRung();
    box.pressKey('C', ctrlMask);
    EXPECT_EQ(desktop().text(Board::clipboard), "RC");
    box.pressKey('X', ctrlMask);
    box.pressKey('V', ctrlMask);
    EXPECT_EQ(box.Text(), "RC 7");
    EXPECT_EQ(bellsRung(), bells + 2);
}

// A paste goes in as the person could type it: each character through the box's KeyPress
// filter, with the selection as typing would leave it (a sign only first), within MaxLength. A
// paste the filter or the length would change is another value ("1.5" a 15): it is refused
// whole, the box as it was, told by the bell; one that fits is one Change. A single-line box
// takes the text up to its first line break, a multi-line one keeps its lines; other control
// characters are passed over. The whole paste is one change to undo.
TEST_F(ClipboardTest, APasteTheFilterOrTheLengthWouldChangeIsRefusedWhole) {
    TextBox& box = *form->txtFirst;
    using Filter = std::function<bool(std::int16_t)>;
    const auto digit = [](std::int16_t key) { return key >= '0' && key <= '9'; };
    // The boxes' filters: digits alone (the delay), a sign first then digits (the chamber's
    // exponent), and a number with the person's decimal separator (a point, or a comma where
    // that is the locale's), as the configuration's number boxes take them.
    const Filter digits = digit;
    const Filter signed_ = [&](std::int16_t key) {
        return digit(key) ||
               ((key == '-' || key == '+') && box.caret() == 0 && box.SelLength() == 0);
    };
    const Filter pointNumber = [&](std::int16_t key) { return digit(key) || key == '.'; };
    const Filter commaNumber = [&](std::int16_t key) {
        return digit(key) || key == '.' || key == ',';
    };
    const Filter* filter = &digits;
    box.KeyPress.connect([&](std::int16_t& key) {
        if (!(*filter)(key)) {
            key = 0;
        }
    });
    box.MaxLength(4);
    int changes = 0;
    box.Change.connect([&] { ++changes; });
    struct Case {
        const char* kind;
        const Filter* filter;
        const char* start;  // the box's text, the caret at its end
        const char* pasted;
        const char* kept;
    };
    const Case cases[] = {
        {"digits", &digits, "9", "42", "942"},
        {"digits", &digits, "9", "1.5", "9"},
        {"digits", &digits, "9", "7a-8,5e9", "9"},
        {"digits", &digits, "9", "1234", "9"},  // one too many
        {"digits", &digits, "9", "7\r\n8", "97"},
        {"digits", &digits, "9",
         "\t4\x01"
         "2",
         "942"},
        {"a sign first", &signed_, "", "-12", "-12"},
        {"a sign first", &signed_, "", "1-2", ""},
        {"a point number", &pointNumber, "9", "1.5", "91.5"},
        {"a point number", &pointNumber, "9", "2,5", "9"},
        {"a comma number", &commaNumber, "9", "2,5", "92,5"},
        {"a comma number", &commaNumber, "9", "1.5e3", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ": " + c.pasted);
        filter = c.filter;
        box.Text(c.start);
        box.pressKey(keyEnd);
        desktop().setText(Board::clipboard, c.pasted);
        const auto bells = bellsRung();
        changes = 0;
        box.pressKey('V', ctrlMask);
        EXPECT_EQ(box.Text(), c.kept);
        const bool taken = box.Text() != c.start;
        EXPECT_EQ(bellsRung(), bells + (taken ? 0 : 1)) << "a refused paste is told";
        EXPECT_EQ(changes, taken ? 1 : 0);
        if (!taken) {
            EXPECT_EQ(shown(box), std::string(c.start) + "|") << "the caret where it was";
            EXPECT_FALSE(box.canUndo()) << "nothing to undo";
        }
    }
    filter = &digits;
    box.Text("");
    box.pressKey('Z', ctrlMask);
    EXPECT_EQ(box.Text(), "") << "written by code: nothing to undo";

    TextBox& note = *form->txtSecond;
    note.MultiLine(true);
    note.Text("Dust");
    note.pressKey(keyEnd);
    desktop().setText(Board::clipboard, " on\ncassette 1\r\nand 2");
    note.pressKey(keyInsert, shiftMask);
    EXPECT_EQ(note.Text(), "Dust on\r\ncassette 1\r\nand 2");
    note.pressKey('Z', ctrlMask);
    EXPECT_EQ(shown(note), "Dust|") << "the paste is one step";
}

// Ctrl+Z undoes the person's edits one at a time, a run of typing as one, and brings the
// selection back; Ctrl+Y and Ctrl+Shift+Z redo; a new edit drops what was undone; text
// written by code starts anew (an editor opened on another cell undoes nothing of the last).
TEST_F(ClipboardTest, UndoTakesBackThePersonsEditsAndRedoMakesThemAgain) {
    TextBox& box = *form->txtFirst;
    std::vector<std::string> changes;
    box.Change.connect([&] { changes.push_back(box.Text()); });
    box.Text("28");
    box.pressKey(keyEnd);
    box.typeText(" kV");
    box.pressKey(keyHome, shiftMask);
    desktop().setText(Board::clipboard, "30");
    box.pressKey('V', ctrlMask);
    box.typeText("5");
    EXPECT_EQ(box.Text(), "305");
    box.pressKey('Z', ctrlMask);
    EXPECT_EQ(shown(box), "30|");
    box.pressKey('Z', ctrlMask);
    EXPECT_EQ(shown(box), "[28 kV]") << "the paste undone, with what it replaced selected";
    box.pressKey('Z', ctrlMask);
    EXPECT_EQ(shown(box), "28|") << "the typing run undone at once";
    EXPECT_FALSE(box.canUndo());
    box.pressKey('Z', ctrlMask);
    EXPECT_EQ(box.Text(), "28");
    box.pressKey('Y', ctrlMask);
    EXPECT_EQ(box.Text(), "28 kV");
    box.pressKey('Z', ctrlMask | shiftMask);
    EXPECT_EQ(box.Text(), "30");
    EXPECT_TRUE(box.canRedo());
    box.typeText("0");
    EXPECT_FALSE(box.canRedo()) << "a new edit drops what was undone";
    EXPECT_EQ(changes, (Log{"28", "28 ", "28 k", "28 kV", "30", "305", "30", "28 kV", "28", "28 kV",
                            "30", "300"}));

    box.Text("Mo");
    EXPECT_FALSE(box.canUndo());
    box.pressKey('Z', ctrlMask);
    EXPECT_EQ(box.Text(), "Mo");
}

// The right button opens the box's menu where it was pressed, its entries enabled as they
// apply; the edit chosen ends with a KeyUp of no key, so that what writes the box through at
// each key release keeps it. The menu key and Shift+F10 open it from the keyboard.
TEST_F(ClipboardTest, TheRightButtonsMenuOffersTheEditsThatApply) {
    TextBox& box = *form->txtFirst;
    box.Text("1,5");
    box.SetFocus();
    box.operatorSelect(0, 1);
    desktop().setText(Board::clipboard, "2");
    op->choosePopupCommand(static_cast<std::int32_t>(EditCommand::paste));
    box.click(rightButton, 0, 300, 150);
    ASSERT_EQ(op->popupMenus().size(), 1u);
    const PopupMenuRequest& menu = op->popupMenus().back();
    Log entries;
    for (const PopupEntry& entry : menu.entries) {
        entries.push_back(entry.separator ? "-" : entry.caption + (entry.enabled ? "" : " (off)"));
    }
    EXPECT_EQ(entries, (Log{"&Undo\tCtrl+Z (off)", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C",
                            "&Paste\tCtrl+V", "&Delete\tDel", "-", "Select &All\tCtrl+A"}));
    const ScreenRect at = screenRect(box);
    EXPECT_EQ(menu.screenX, at.left + 20);
    EXPECT_EQ(menu.screenY, at.top + 10);
    EXPECT_EQ(box.Text(), "2,5");
    EXPECT_EQ(form->keyUps, (Log{"txtFirst 0"}));

    op->choosePopupCommand(static_cast<std::int32_t>(EditCommand::undo));
    box.pressKey(keyApps);
    EXPECT_EQ(box.Text(), "1,5");
    op->choosePopupCommand(static_cast<std::int32_t>(EditCommand::selectAll));
    box.pressKey(keyF10, shiftMask);
    EXPECT_EQ(box.SelLength(), 3);
    ASSERT_EQ(op->popupMenus().size(), 3u);
    EXPECT_TRUE(op->popupMenus()[1].entries[0].enabled);
    EXPECT_FALSE(op->popupMenus()[2].entries[0].enabled) << "nothing left to undo";
    EXPECT_GE(op->popupMenus()[2].screenY.value_or(0), at.bottom) << "below the box";
}

// What a person selects by the keys or the mouse becomes the desktop's selection, which the
// middle button pastes where it is pressed (nothing selected there), ending with a KeyUp of no
// key; the selection Tab makes to type over is not the person's and is not handed on.
TEST_F(ClipboardTest, TheMiddleButtonPastesWhatWasSelectedLast) {
    TextBox& from = *form->txtFirst;
    TextBox& into = *form->txtSecond;
    from.Text("Agfa CP-G");
    from.SetFocus();
    from.pressKey(keyHome);
    from.pressKey(keyRight, shiftMask | ctrlMask);
    EXPECT_EQ(desktop().text(Board::selection), "Agfa ");
    from.operatorSelect(5, 9);
    EXPECT_EQ(desktop().text(Board::selection), "CP-G");
    into.Text("Film ");
    from.pressKey(keyTab);
    ASSERT_TRUE(into.hasFocus());
    EXPECT_EQ(into.SelLength(), 5);
    EXPECT_EQ(desktop().text(Board::selection), "CP-G");
    into.operatorSelect(5, 5);
    form->keyUps.clear();
    into.click(middleButton);
    EXPECT_EQ(shown(into), "Film CP-G|");
    EXPECT_EQ(form->keyUps, (Log{"txtSecond 0"}));
}

}  // namespace
}  // namespace forms
