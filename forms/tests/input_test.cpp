// What a person's input raises, as event logs: focus on click, the window's keys (Tab,
// Enter and Escape with Default and Cancel buttons), space on a check box, a group of option
// buttons as one Tab stop with the arrows within it, a form's first show, the key codes of
// typed characters, and what Tab leaves ready for the keys that follow (a text box's text
// selected, a list's row).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/CheckBox.h"
#include "forms/CommandButton.h"
#include "forms/Form.h"
#include "forms/Frame.h"
#include "forms/Label.h"
#include "forms/ListView.h"
#include "forms/OptionButton.h"
#include "forms/TextBox.h"
#include "forms/UserControl.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using Log = std::vector<std::string>;

// Logs the keyboard and mouse events of a control under its name.
template <typename C>
void logInput(C& control, Log& log) {
    const std::string name = control.Name();
    control.KeyDown.connect([&log, name](std::int16_t& code, std::int16_t shift) {
        log.push_back(name + ".KeyDown " + std::to_string(code) + " " + std::to_string(shift));
    });
    control.KeyPress.connect([&log, name](std::int16_t& ascii) {
        log.push_back(name + ".KeyPress " + std::to_string(ascii));
    });
    control.KeyUp.connect([&log, name](std::int16_t& code, std::int16_t shift) {
        log.push_back(name + ".KeyUp " + std::to_string(code) + " " + std::to_string(shift));
    });
}

template <typename C>
void logMouseAndFocus(C& control, Log& log) {
    const std::string name = control.Name();
    control.GotFocus.connect([&log, name] { log.push_back(name + ".GotFocus"); });
    control.LostFocus.connect([&log, name] { log.push_back(name + ".LostFocus"); });
    control.MouseDown.connect([&log, name](std::int16_t, std::int16_t, float, float) {
        log.push_back(name + ".MouseDown");
    });
    control.MouseUp.connect([&log, name](std::int16_t, std::int16_t, float, float) {
        log.push_back(name + ".MouseUp");
    });
    control.Click.connect([&log, name] { log.push_back(name + ".Click"); });
}

// A dialog with an in-place editor that commits its text when it loses the focus, a note,
// a check box and OK (Default) and Cancel (Cancel) buttons; the tab order differs from the
// order the controls were made in.
class FEdit : public Form {
  public:
    FEdit() : Form("FEdit") {
        txtValue = add<TextBox>("txtValue");
        txtNote = add<TextBox>("txtNote");
        txtNote->MultiLine(true);
        chkKeep = add<CheckBox>("chkKeep");
        lblInfo = add<Label>("lblInfo");
        cmdOK = add<CommandButton>("cmdOK");
        cmdOK->Default(true);
        cmdCancel = add<CommandButton>("cmdCancel");
        cmdCancel->Cancel(true);
        txtValue->TabIndex(0);
        chkKeep->TabIndex(1);
        txtNote->TabIndex(2);
        cmdOK->TabIndex(3);
        cmdCancel->TabIndex(4);
        lblInfo->TabIndex(5);

        Load.connect([this] { log.push_back("Load"); });
        Resize.connect([this] { log.push_back("Resize"); });
        Activate.connect([this] { log.push_back("Activate"); });
        txtValue->LostFocus.connect([this] { committed = txtValue->Text(); });
        txtNote->Change.connect([this] { log.push_back("txtNote.Change"); });
        logInput(*txtValue, log);
        logInput(*txtNote, log);
        logInput(*chkKeep, log);
        logInput(*cmdOK, log);
        logInput(*cmdCancel, log);
        logMouseAndFocus(*txtValue, log);
        logMouseAndFocus(*txtNote, log);
        logMouseAndFocus(*chkKeep, log);
        logMouseAndFocus(*lblInfo, log);
        logMouseAndFocus(*cmdOK, log);
        logMouseAndFocus(*cmdCancel, log);
    }

    std::shared_ptr<TextBox> txtValue;
    std::shared_ptr<TextBox> txtNote;
    std::shared_ptr<CheckBox> chkKeep;
    std::shared_ptr<Label> lblInfo;
    std::shared_ptr<CommandButton> cmdOK;
    std::shared_ptr<CommandButton> cmdCancel;
    Log log;
    std::string committed;
};

class InputTest : public testing::FormsTest {};

TEST_F(InputTest, WindowEventsFollowTheClassicControls) {
    struct Case {
        const char* what;
        std::function<void(FEdit&)> before;  // not logged
        std::function<void(FEdit&)> input;
        Log expected;
    };
    const auto focusOn = [](auto member) {
        return [member](FEdit& f) {
            f.Show();
            ((f).*member)->SetFocus();
        };
    };
    const Case cases[] = {
        {"first show: Load, Resize, Activate, the first control in tab order gets the focus",
         [](FEdit&) {},
         [](FEdit& f) { f.Show(); },
         {"Load", "Resize", "Activate", "txtValue.GotFocus"}},
        {"the focus an Activate handler gives stays",
         [](FEdit& f) { f.Activate.connect([&f] { f.chkKeep->SetFocus(); }); },
         [](FEdit& f) { f.Show(); },
         {"Load", "Resize", "Activate", "chkKeep.GotFocus"}},
        {"a click elsewhere moves the focus first, committing the editor",
         [](FEdit& f) {
             f.Show();
             f.txtValue->SetFocus();
             f.txtValue->typeText("80.5");
         },
         [](FEdit& f) { f.cmdOK->click(); },
         {"txtValue.LostFocus", "cmdOK.GotFocus", "cmdOK.MouseDown", "cmdOK.MouseUp",
          "cmdOK.Click"}},
        {"a click on a label leaves the focus",
         focusOn(&FEdit::txtValue),
         [](FEdit& f) { f.lblInfo->click(); },
         {"lblInfo.MouseDown", "lblInfo.MouseUp", "lblInfo.Click"}},
        {"Enter presses the Default button",
         focusOn(&FEdit::txtValue),
         [](FEdit& f) { f.txtValue->pressKey(keyReturn); },
         {"cmdOK.Click"}},
        {"Escape presses the Cancel button",
         focusOn(&FEdit::txtValue),
         [](FEdit& f) { f.txtValue->pressKey(keyEscape); },
         {"cmdCancel.Click"}},
        {"Escape on a focused button still presses Cancel",
         focusOn(&FEdit::cmdOK),
         [](FEdit& f) { f.cmdOK->pressKey(keyEscape); },
         {"cmdCancel.Click"}},
        {"a multi-line text box takes Enter",
         focusOn(&FEdit::txtNote),
         [](FEdit& f) { f.txtNote->pressKey(keyReturn); },
         {"txtNote.KeyDown 13 0", "txtNote.KeyPress 13", "txtNote.Change", "txtNote.KeyUp 13 0"}},
        {"Enter on a focused button presses that button",
         focusOn(&FEdit::cmdCancel),
         [](FEdit& f) { f.cmdCancel->pressKey(keyReturn); },
         {"cmdCancel.KeyDown 13 0", "cmdCancel.Click", "cmdCancel.KeyPress 13",
          "cmdCancel.KeyUp 13 0"}},
        {"a disabled Default button takes Enter and does nothing",
         [](FEdit& f) {
             f.Show();
             f.txtValue->SetFocus();
             f.cmdOK->Enabled(false);
         },
         [](FEdit& f) { f.txtValue->pressKey(keyReturn); },
         {}},
        {"Tab moves in TabIndex order",
         focusOn(&FEdit::txtValue),
         [](FEdit& f) { f.txtValue->pressKey(keyTab); },
         {"txtValue.LostFocus", "chkKeep.GotFocus"}},
        {"Shift+Tab moves back, round to the last",
         focusOn(&FEdit::txtValue),
         [](FEdit& f) { f.txtValue->pressKey(keyTab, shiftMask); },
         {"txtValue.LostFocus", "cmdCancel.GotFocus"}},
        {"Tab passes over controls without TabStop",
         [](FEdit& f) {
             f.Show();
             f.txtValue->SetFocus();
             f.chkKeep->TabStop(false);
         },
         [](FEdit& f) { f.txtValue->typeText("\t"); },
         {"txtValue.LostFocus", "txtNote.GotFocus"}},
        {"space toggles a focused check box",
         focusOn(&FEdit::chkKeep),
         [](FEdit& f) { f.chkKeep->pressKey(keySpace); },
         {"chkKeep.KeyDown 32 0", "chkKeep.Click", "chkKeep.KeyPress 32", "chkKeep.KeyUp 32 0"}},
        {"typed shifted punctuation carries Shift",
         focusOn(&FEdit::txtNote),
         [](FEdit& f) { f.txtNote->typeText("(%"); },
         {"txtNote.KeyDown 57 1", "txtNote.KeyPress 40", "txtNote.Change", "txtNote.KeyUp 57 1",
          "txtNote.KeyDown 53 1", "txtNote.KeyPress 37", "txtNote.Change", "txtNote.KeyUp 53 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto form = std::make_shared<FEdit>();
        c.before(*form);
        form->log.clear();
        c.input(*form);
        EXPECT_EQ(form->log, c.expected);
    }
}

TEST_F(InputTest, ClickElsewhereCommitsTheEditorAndSpaceChecks) {
    const auto form = std::make_shared<FEdit>();
    form->Show();
    form->txtValue->SetFocus();
    form->txtValue->typeText("80.5");
    EXPECT_EQ(form->txtValue->Text(), "80.5");  // '.' is no Delete key
    form->chkKeep->click();
    EXPECT_EQ(form->committed, "80.5");
    EXPECT_TRUE(form->chkKeep->hasFocus());
    EXPECT_EQ(form->chkKeep->Value(), checkChecked);
    form->chkKeep->pressKey(keySpace);
    EXPECT_EQ(form->chkKeep->Value(), checkUnchecked);
}

// A text box holding a value and a list of marks, as a configuration page has them.
class FMarks : public Form {
  public:
    FMarks() : Form("FMarks") {
        txtmAs = add<TextBox>("txtmAs");
        lvwMarks = add<ListView>("lvwMarks");
        cmdOK = add<CommandButton>("cmdOK");
        txtmAs->Move(120, 120, 1215, 285);
        lvwMarks->Move(120, 600, 3000, 1500);
        lvwMarks->Checkboxes(true);
        lvwMarks->ColumnHeaders().Add({}, "Import Waveform", "Import Waveform", 1650);
        for (const char* row : {"Exposure #1", "Exposure #2", "Exposure #3"}) {
            lvwMarks->ListItems().Add({}, {}, row);
        }
        txtmAs->Text("10");
        lvwMarks->ItemClick.connect(
            [this](ListItem& item) { log.push_back("click " + item.Text()); });
        lvwMarks->ItemCheck.connect(
            [this](ListItem& item) { log.push_back("check " + item.Text()); });
    }
    std::shared_ptr<TextBox> txtmAs;
    std::shared_ptr<ListView> lvwMarks;
    std::shared_ptr<CommandButton> cmdOK;
    Log log;
};

// Tab, either way, leaves a text box's text selected, so that typing replaces it; a click or
// the program's SetFocus leaves the caret where it was put. Tab into a list of marks selects
// the row the focus shows on (as the arrows' selection does, with ItemClick) unless one is
// selected; Space ticks the row the focus is on, the first when none is selected.
TEST_F(InputTest, TabLeavesTheControlReadyForTheKeysThatFollow) {
    struct Case {
        const char* what;
        std::function<void(FMarks&)> input;
        std::string text;  // the mAs box's text after 5 is typed into it
        Log log;           // the list's events
        std::vector<bool> selected;
        std::vector<bool> checked;
    };
    const std::vector<bool> none{false, false, false};
    const std::vector<bool> first{true, false, false};
    const std::vector<bool> second{false, true, false};
    const Case cases[] = {
        {"Tab into the text box",
         [](FMarks& f) { f.cmdOK->pressKey(keyTab); },
         "5",
         {},
         none,
         none},
        {"Shift+Tab back into the text box",
         [](FMarks& f) {
             f.lvwMarks->SetFocus();
             f.lvwMarks->pressKey(keyTab, shiftMask);
         },
         "5",
         {},
         none,
         none},
        {"a click in the text box",
         [](FMarks& f) { f.txtmAs->click(leftButton, 0, 1000, 100); },
         "510",
         {},
         none,
         none},
        {"the program's SetFocus",
         [](FMarks& f) {
             f.txtmAs->SelStart(2);
             f.txtmAs->SetFocus();
         },
         "105",
         {},
         none,
         none},
        {"Tab into the list selects the first row, and Space ticks it",
         [](FMarks& f) {
             f.txtmAs->pressKey(keyTab);
             f.lvwMarks->pressKey(keySpace);
         },
         "510",
         {"click Exposure #1", "check Exposure #1"},
         first,
         first},
        {"Tab into the list keeps the row selected there",
         [](FMarks& f) {
             f.lvwMarks->ListItems().Item(2).Selected(true);
             f.txtmAs->pressKey(keyTab);
             f.lvwMarks->pressKey(keySpace);
         },
         "510",
         {"check Exposure #2"},
         second,
         second},
        {"Space on the list the program focused ticks the first row",
         [](FMarks& f) {
             f.lvwMarks->SetFocus();
             f.lvwMarks->pressKey(keySpace);
         },
         "510",
         {"check Exposure #1"},
         none,
         first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto form = std::make_shared<FMarks>();
        form->Show();
        form->cmdOK->SetFocus();
        c.input(*form);
        std::vector<bool> selected;
        std::vector<bool> checked;
        for (const auto& item : form->lvwMarks->ListItems()) {
            selected.push_back(item->Selected());
            checked.push_back(item->Checked());
        }
        EXPECT_EQ(form->log, c.log);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(form->lvwMarks->focusedItem(),
                  &form->lvwMarks->ListItems().Item(c.selected == second ? 2 : 1));
        form->txtmAs->SetFocus();
        form->txtmAs->typeText("5");
        EXPECT_EQ(form->txtmAs->Text(), c.text);
    }
}

// A list with no rows takes Tab and Space without anything to act on.
TEST_F(InputTest, AnEmptyListTakesTabAndSpace) {
    const auto form = std::make_shared<FMarks>();
    form->lvwMarks->ListItems().Clear();
    form->Show();
    form->txtmAs->pressKey(keyTab);
    ASSERT_TRUE(form->lvwMarks->hasFocus());
    form->lvwMarks->pressKey(keySpace);
    EXPECT_EQ(form->lvwMarks->focusedItem(), nullptr);
    EXPECT_TRUE(form->log.empty());
}

// Two groups of option buttons between two text boxes, as the preferences lay out units: the
// unit group on the form, the size group in a frame (a container of its own).
class FUnits : public Form {
  public:
    FUnits() : Form("FUnits") {
        txtFirst = add<TextBox>("txtFirst");
        optInches = add<OptionButton>("optInches");
        optCentimeters = add<OptionButton>("optCentimeters");
        optMillimeters = add<OptionButton>("optMillimeters");
        fraSize = add<Frame>("fraSize");
        optSmall = add<OptionButton>("optSmall");
        optLarge = add<OptionButton>("optLarge");
        optSmall->Container(fraSize.get());
        optLarge->Container(fraSize.get());
        txtLast = add<TextBox>("txtLast");
        std::int32_t index = 0;
        for (VisualControl* c : std::initializer_list<VisualControl*>{
                 txtFirst.get(), optInches.get(), optCentimeters.get(), optMillimeters.get(),
                 fraSize.get(), optSmall.get(), optLarge.get(), txtLast.get()}) {
            c->TabIndex(index++);
        }
    }
    std::string focused() const { return ActiveControl() ? ActiveControl()->Name() : ""; }
    std::string chosen() const {
        std::string names;
        for (const auto* b : {optInches.get(), optCentimeters.get(), optMillimeters.get(),
                              optSmall.get(), optLarge.get()}) {
            names += b->Value() ? (names.empty() ? "" : " ") + b->Name() : "";
        }
        return names;
    }

    std::shared_ptr<TextBox> txtFirst;
    std::shared_ptr<OptionButton> optInches;
    std::shared_ptr<OptionButton> optCentimeters;
    std::shared_ptr<OptionButton> optMillimeters;
    std::shared_ptr<Frame> fraSize;
    std::shared_ptr<OptionButton> optSmall;
    std::shared_ptr<OptionButton> optLarge;
    std::shared_ptr<TextBox> txtLast;
};

// A group of option buttons is one Tab stop, the chosen button (the first when none is
// chosen); the arrows move the focus round the group and choose the button they reach, Space
// chooses the focused one; a disabled or hidden button is passed over.
TEST_F(InputTest, AGroupOfOptionButtonsIsOneTabStopWithTheArrowsWithinIt) {
    struct Key {
        std::int16_t code;
        std::int16_t shift = 0;
    };
    struct Case {
        const char* what;
        std::function<void(FUnits&)> before;
        const char* start;      // the control focused first
        std::vector<Key> keys;  // each to the control that has the focus
        std::string focused;
        std::string chosen;
    };
    const auto choose = [](auto member) {
        return [member](FUnits& f) { ((f).*member)->Value(true); };
    };
    const auto none = [](FUnits&) {};
    const Case cases[] = {
        {"Tab reaches the chosen button of a group",
         choose(&FUnits::optCentimeters),
         "txtFirst",
         {{keyTab}},
         "optCentimeters",
         "optCentimeters"},
        {"Tab reaches the first button of a group none is chosen in",
         none,
         "txtFirst",
         {{keyTab}},
         "optInches",
         ""},
        {"Tab leaves the group for the next group",
         choose(&FUnits::optInches),
         "txtFirst",
         {{keyTab}, {keyTab}},
         "optSmall",
         "optInches"},
        {"Shift+Tab comes back to the chosen button",
         choose(&FUnits::optLarge),
         "txtLast",
         {{keyTab, shiftMask}},
         "optLarge",
         "optLarge"},
        {"Down moves to the next button and chooses it",
         choose(&FUnits::optInches),
         "optInches",
         {{keyDown}},
         "optCentimeters",
         "optCentimeters"},
        {"Right from the last goes round to the first",
         choose(&FUnits::optMillimeters),
         "optMillimeters",
         {{keyRight}},
         "optInches",
         "optInches"},
        {"Up and Left go back, round to the last",
         choose(&FUnits::optInches),
         "optInches",
         {{keyUp}, {keyLeft}},
         "optCentimeters",
         "optCentimeters"},
        {"the arrows pass over a disabled button",
         [](FUnits& f) {
             f.optInches->Value(true);
             f.optCentimeters->Enabled(false);
         },
         "optInches",
         {{keyDown}},
         "optMillimeters",
         "optMillimeters"},
        {"the arrows stay in the frame's group",
         choose(&FUnits::optLarge),
         "optLarge",
         {{keyDown}},
         "optSmall",
         "optSmall"},
        {"Space chooses the focused button",
         none,
         "txtFirst",
         {{keyTab}, {keySpace}},
         "optInches",
         "optInches"},
        {"a disabled chosen button leaves the stop to the first",
         [](FUnits& f) {
             f.optMillimeters->Value(true);
             f.optMillimeters->Enabled(false);
         },
         "txtFirst",
         {{keyTab}},
         "optInches",
         "optMillimeters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto form = std::make_shared<FUnits>();
        form->Show();
        c.before(*form);
        dynamic_cast<VisualControl&>(*form->Controls().find(c.start)).SetFocus();
        for (const Key& key : c.keys) {
            dynamic_cast<KeyboardInput&>(*form->ActiveControl()).pressKey(key.code, key.shift);
        }
        EXPECT_EQ(form->focused(), c.focused);
        EXPECT_EQ(form->chosen(), c.chosen);
    }
}

// A control whose own key handlers hid it or moved the focus away gets no KeyUp.
TEST_F(InputTest, NoKeyUpAfterTheHandlersHidOrMovedTheFocus) {
    const auto form = std::make_shared<FEdit>();
    form->Show();
    Log log;
    logInput(*form->txtValue, log);
    logInput(*form->txtNote, log);
    form->txtValue->SetFocus();
    form->txtValue->KeyPress.connect([&](std::int16_t& ascii) {
        if (ascii == 'h') {
            form->txtValue->Visible(false);
        } else if (ascii == 'm') {
            form->txtNote->SetFocus();
        }
    });
    form->txtValue->typeText("m");
    form->txtValue->SetFocus();
    form->txtValue->typeText("x");
    form->txtValue->typeText("h");
    EXPECT_EQ(log, (Log{"txtValue.KeyDown 77 0", "txtValue.KeyPress 109", "txtValue.KeyDown 88 0",
                        "txtValue.KeyPress 120", "txtValue.KeyUp 88 0", "txtValue.KeyDown 72 0",
                        "txtValue.KeyPress 104"}));
}

// Each typed character arrives with the key code of its key on a US layout and the Shift
// flag that key needs; characters without a key come with code 0 and reach the text whole.
TEST_F(InputTest, TypedCharactersCarryTheirKeysCodes) {
    struct Case {
        const char* typed;
        Log expected;  // KeyDown code and shift, KeyPress values
    };
    const Case cases[] = {
        {"a", {"D 65 0", "P 97"}},
        {"A", {"D 65 1", "P 65"}},
        {"7", {"D 55 0", "P 55"}},
        {".", {"D 190 0", "P 46"}},
        {",", {"D 188 0", "P 44"}},
        {"-", {"D 189 0", "P 45"}},
        {"/", {"D 191 0", "P 47"}},
        {" ", {"D 32 0", "P 32"}},
        {"%", {"D 53 1", "P 37"}},
        {"(", {"D 57 1", "P 40"}},
        {")", {"D 48 1", "P 41"}},
        {"&", {"D 55 1", "P 38"}},
        {"\"", {"D 222 1", "P 34"}},
        {"_", {"D 189 1", "P 95"}},
        {"\xC3\xA9", {"D 0 0", "P 233"}},                        // é
        {"\xE8\xAA\x9E", {"D 0 0", "P -30050"}},                 // U+8A9E, beyond 16-bit signed
        {"\xF0\x9F\x98\x80", {"D 0 0", "P -10179", "P -8704"}},  // U+1F600 in two halves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TextBox box;
        Log log;
        box.KeyDown.connect([&](std::int16_t& code, std::int16_t shift) {
            log.push_back("D " + std::to_string(code) + " " + std::to_string(shift));
        });
        box.KeyPress.connect(
            [&](std::int16_t& ascii) { log.push_back("P " + std::to_string(ascii)); });
        box.typeText(c.typed);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(box.Text(), c.typed);
    }
    // The same keys pressed give the same characters.
    TextBox box;
    box.pressKey(190);
    box.pressKey(57, shiftMask);
    box.pressKey(222, shiftMask);
    box.pressKey('5', shiftMask);
    EXPECT_EQ(box.Text(), ".(\"%");
}

// A page of another form docked into a window (its container moved there by handle, as a
// dialog host docks its page) is worked from that window's keyboard: the window keeps the
// focus, Tab walks into the page first and out to the window's buttons, Enter and Escape
// reach the window's OK and Cancel, but an in-place editor marked to take Enter keeps it.
class XPage : public UserControl {
  public:
    XPage() : UserControl("XPage") {
        txtSDD = add<TextBox>("txtSDD");
        txtSDD->KeyPress.connect([](std::int16_t& ascii) {  // digits and control keys only
            if (ascii >= ' ' && (ascii < '0' || ascii > '9')) {
                ascii = 0;
            }
        });
        txtEdit = add<TextBox>("txtEdit");
        txtEdit->takesEnter(true);
        txtEdit->KeyPress.connect([this](std::int16_t& ascii) {
            if (ascii == keyReturn) {
                committed = txtEdit->Text();
            }
        });
        chkOverride = add<CheckBox>("chkOverride");
    }
    std::shared_ptr<TextBox> txtSDD;
    std::shared_ptr<TextBox> txtEdit;
    std::shared_ptr<CheckBox> chkOverride;
    std::string committed;
};

class FDialogHost : public Form {
  public:
    FDialogHost() : Form("FDialogHost") {
        cmdOK = add<CommandButton>("cmdOK");
        cmdOK->Default(true);
        cmdOK->Click.connect([this] { pressed += "OK"; });
        cmdCancel = add<CommandButton>("cmdCancel");
        cmdCancel->Cancel(true);
        cmdCancel->Click.connect([this] { pressed += "Cancel"; });
    }
    std::shared_ptr<CommandButton> cmdOK;
    std::shared_ptr<CommandButton> cmdCancel;
    std::string pressed;
};

TEST_F(InputTest, ADockedPageIsWorkedFromTheWindowsKeyboard) {
    const auto wrapper = std::make_shared<Form>("FWrapper");
    Load(*wrapper);
    const auto page = std::make_shared<XPage>();
    wrapper->adopt(page, "isc", -1, nullptr);
    const auto window = std::make_shared<FDialogHost>();
    page->Container(window.get());
    window->Show();
    EXPECT_EQ(window->ActiveControl(), page->txtSDD.get()) << "the page first, on showing";
    EXPECT_TRUE(page->txtSDD->hasFocus());

    std::vector<std::string> walk;
    for (int i = 0; i < 5; ++i) {
        auto* focused = dynamic_cast<KeyboardInput*>(window->ActiveControl());
        ASSERT_NE(focused, nullptr);
        focused->pressKey(keyTab);
        walk.push_back(window->ActiveControl()->Name());
    }
    EXPECT_EQ(walk, (Log{"txtEdit", "chkOverride", "cmdOK", "cmdCancel", "txtSDD"}));
    page->txtSDD->pressKey(keyTab, shiftMask);
    EXPECT_EQ(window->ActiveControl(), window->cmdCancel.get());
    EXPECT_EQ(page->txtSDD->Text(), "") << "Tab moves, it types nothing";

    page->txtEdit->SetFocus();
    page->txtEdit->typeText("95\r");
    EXPECT_EQ(page->committed, "95");
    EXPECT_EQ(window->pressed, "") << "the editor keeps Enter";
    page->txtEdit->pressKey(keyEscape);
    page->txtSDD->SetFocus();
    page->txtSDD->pressKey(keyReturn);
    EXPECT_EQ(window->pressed, "CancelOK");
    // An editor that takes Escape itself (to cancel its cell's edit) gets it; the window's
    // Cancel does not.
    std::vector<int> escapes;
    page->txtEdit->KeyDown.connect(
        [&](std::int16_t& code, std::int16_t) { escapes.push_back(code); });
    page->txtEdit->takesEscape(true);
    page->txtEdit->SetFocus();
    page->txtEdit->pressKey(keyEscape);
    EXPECT_EQ(window->pressed, "CancelOK");
    EXPECT_EQ(escapes, std::vector<int>{keyEscape});
    // Taken out of the window, the page leaves its focus behind.
    page->Container(nullptr);
    EXPECT_EQ(window->ActiveControl(), window->cmdOK.get());
    Unload(*window);
    Unload(*wrapper);
}

// A window that goes while a page is docked into it leaves the page in its own form: docked
// again into a new window, it is worked there.
TEST_F(InputTest, APageDockedIntoAWindowThatGoesIsBackInItsOwnForm) {
    const auto wrapper = std::make_shared<Form>("FWrapper");
    Load(*wrapper);
    const auto page = std::make_shared<XPage>();
    wrapper->adopt(page, "isc", -1, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto window = std::make_shared<FDialogHost>();
        page->Container(window.get());
        window->Show();
        EXPECT_TRUE(page->txtSDD->hasFocus());
        Unload(*window);
        window.reset();
        EXPECT_EQ(page->Container(), nullptr);
        EXPECT_FALSE(page->txtSDD->hasFocus());
    }
    Unload(*wrapper);
}

}  // namespace
}  // namespace forms
