/*
 * Shows a list of exposures, one row per exposure, and lets the user edit cells through a text box
 * and two combo boxes laid over the clicked cell. A mouse click is resolved to a row and column,
 * the column's caption decides which editor opens, and edits go straight into the list cell and
 * out to listeners as events. The editors share the current row, the current column and the cell's
 * former text, which Escape restores. GetItem and SetItem move whole columns in and out as
 * strings. They work on the exposure count, so pNoOfExposures has to be called before them.
 */
#include "testlib/XImportWaveform.h"

#include <algorithm>
#include <cmath>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <automation/variant.h>
#include <forms/FontMetric.h>
#include <forms/Operator.h>
#include <host/LanguageService.h>

#include "EditorText.h"
#include "testlib/DrawnPictures.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

using editors::isText;
using editors::kMaxExposures;
using editors::kNumberLength;

namespace {

// These measures are in twips, like the positions of the controls; pixel values such as the scroll
// position are converted before they are mixed with them.
constexpr double kColumnMargin = 240;
// Width left unused at the right when AutoSizeColumns shares out spare room.
constexpr double kFreeReserve = 360;
constexpr double kRightMargin = 192;
constexpr double kTextLeftInset = 20;
constexpr double kTextTopInset = 25;
constexpr double kComboTopInset = 10;

// The order is part of the data: a criterion is passed in and out as its position plus 1, and the
// combo box is filled in the same order so that its ListIndex plus 1 gives the same number. Moving
// an entry would change the meaning of values already stored.
const char* const kCriteria[] = {"22388::%kVp Avg. Error", "22529::Absolute kVp Avg. Error",
                                 "23014::% OR Absolute kVp Avg. Error",
                                 "23015::% AND Absolute kVp Avg. Error"};

// A choice cell's value as a number of the user's locale; no number is no choice.
double choiceNumber(const std::string& value) {
    // The -1 stays when the conversion raises an error. It matches neither 1 for Large nor a
    // criterion from 1 to 4, so writeCell falls back to its default choice.
    double number = -1;
    automation::skipOnError([&] { number = automation::CDbl(automation::Variant(value)); });
    return number;
}

}  // namespace

// The child controls are built first, then filled and given their starting state, and the control
// events are connected last. A Click raised while the combo boxes are filled therefore finds no
// handler and writes to no cell.
XImportWaveform::XImportWaveform() : UserControl("XImportWaveform", 1875, 2175) {
    ilistEnabled = add<forms::ImageList>("ilistEnabled");
    ilistEnabled->ListImages().Add({}, "pluss", addPicture());
    ilistEnabled->ListImages().Add({}, "del", removePicture());
    tbrShock = add<forms::Toolbar>("tbrShock");
    tbrShock->Move(0, 0, 375, 780);
    tbrShock->ButtonWidth(360);
    tbrShock->ButtonHeight(375);
    tbrShock->ImageList(ilistEnabled.get());
    // The last argument picks the picture by its place in ilistEnabled, so it depends on the order
    // of the two Add calls above. The keys are what updateButtons and ToolbarCommand look for.
    tbrShock->Buttons().Add({}, "pluss", "", forms::buttonDefault, automation::Variant(1));
    tbrShock->Buttons().Add({}, "del", "", forms::buttonDefault, automation::Variant(2));
    tbrShock->TabIndex(0);
    Frame1 = add<forms::Frame>("Frame1");
    Frame1->Move(375, 0, 1500, 2175);
    Frame1->BorderStyle(0);
    Frame1->Caption("");
    Frame1->TabIndex(1);
    lvwConfig = add<forms::ListView>("lvwConfig", Frame1.get());
    lvwConfig->Move(0, 0, 1500, 2175);
    lvwConfig->TabIndex(2);
    txtEdit = add<forms::TextBox>("txtEdit", Frame1.get());
    txtEdit->TabIndex(3);
    cboFSS = add<forms::ComboBox>("cboFSS", Frame1.get(), -1, forms::comboDropdownList);
    cboFSS->TabIndex(4);
    cboPFCriterion =
        add<forms::ComboBox>("cboPFCriterion", Frame1.get(), -1, forms::comboDropdownList);
    cboPFCriterion->TabIndex(5);

    // Each step passed to this object stands alone: an error ends that step only, and the control
    // still comes up with the rest of its setup.
    automation::ResumeNext next;
    mMammoFiltration = false;
    mHeaderClicked = false;
    next([&] {
        // The object is assigned before Init, so it exists even when Init fails. Its signals are
        // then still connected below, and hook() can try Init again on a later click.
        mlvListView = std::make_shared<CListView2>();
        mlvListView->Init(lvwConfig->hWnd(), false);
    });
    next([&] {
        // The header's handle is kept because the destructor has to release the same window it
        // hooked here.
        mHeaderHwnd = lvwConfig->headerhWnd();
        mlvListViewChild = std::make_shared<CListView2>();
        mlvListViewChild->InitChild(mHeaderHwnd);
    });
    if (mlvListView) {
        mlvListView->ListViewScrolled.connect([this] { closeEditors(); });
        // The wheel moves the rows from under an open editor too.
        mlvListView->MouseWheelEvent.connect([this](std::int32_t&) { closeEditors(); });
    }
    if (mlvListViewChild) {
        mlvListViewChild->ListViewHeaderClicked.connect([this] {
            // Hiding an editor can raise its LostFocus, which calls AutoSizeColumns. While this
            // flag is up that call returns at once, so the widths do not change under a header the
            // user is just clicking or dragging.
            mHeaderClicked = true;
            closeEditors();
            mHeaderClicked = false;
        });
    }
    mLocked = false;
    txtEdit->Text("");
    txtEdit->BorderStyle(0);
    txtEdit->Visible(false);
    mCurrentColumn = 0;
    next([&] {
        cboFSS->Clear();
        cboFSS->AddItem(HalvexText("23001::Large"));
        cboFSS->AddItem(HalvexText("23002::Small"));
        cboFSS->ListIndex(0);
    });
    cboFSS->Visible(false);
    next([&] {
        cboPFCriterion->Clear();
        for (const char* key : kCriteria) {
            cboPFCriterion->AddItem(HalvexText(key));
        }
        cboPFCriterion->ListIndex(0);
    });
    cboPFCriterion->Visible(false);
    lvwConfig->Visible(false);
    lvwConfig->View(forms::viewReport);
    lvwConfig->GridLines(false);
    lvwConfig->Checkboxes(true);
    lvwConfig->Visible(true);
    lvwConfig->FullRowSelect(true);
    next([&] {
        tbrShock->Buttons().Item(1).ToolTipText(HalvexText("23016::Add exposure to list"));
    });
    next([&] {
        tbrShock->Buttons().Item(2).ToolTipText(HalvexText("23017::Remove exposure from list"));
    });
    // Column 1 is known by its position and not by its caption: kindOf, readCell and writeCell
    // treat it as the check box.
    Add_Columns(1, "Import Waveform", HalvexText("22501::Import Waveform"), 1400);

    tbrShock->ButtonClick.connect([this](forms::Button& button) { toolbarClick(button); });
    lvwConfig->MouseUp.connect(
        [this](std::int16_t button, std::int16_t, float x, float y) { listMouseUp(button, x, y); });
    lvwConfig->ItemClick.connect([this](forms::ListItem& item) {
        if (!mLocked) {
            // The pointer is held weakly, so it does not keep a removed row alive; the editors
            // lock it before they write.
            automation::skipOnError(
                [&] { mCurrentItem = lvwConfig->ListItems().itemPtr(item.Index()); });
        }
    });
    lvwConfig->ItemCheck.connect([this](forms::ListItem& item) {
        automation::skipOnError([&] {
            lvwConfig->SelectedItem(&item);
            mCheckedItem = lvwConfig->ListItems().itemPtr(item.Index());
        });
        // Locked leaves the list itself enabled, so a toggle made while locked is undone here by
        // flipping the box back.
        if (mLocked) {
            item.Checked(!item.Checked());
        }
    });
    lvwConfig->KeyUp.connect([this](std::int16_t& keyCode, std::int16_t) {
        // Key 32 is the space bar, which toggles a row's check box. Toggles made with the mouse
        // are reported by listMouseUp instead.
        if (keyCode != 32) {
            return;
        }
        // The row toggled last, unless it has been removed since.
        const auto item = mCheckedItem.lock();
        // The index alone is not enough, since after a removal another row can stand at that
        // number. The row found there must be the very same object.
        if (item && item->Index() >= 1 && item->Index() <= lvwConfig->ListItems().Count() &&
            lvwConfig->ListItems().itemPtr(item->Index()) == item) {
            RaiseEvent(ItemClickEvent, "ItemClickEvent", static_cast<std::uint8_t>(item->Index()),
                       static_cast<std::uint8_t>(1));
        }
    });
    lvwConfig->Click.connect([this] { hook(); });
    lvwConfig->ColumnClick.connect([this](forms::ColumnHeader&) { closeEditors(); });
    // Enter commits the cell, not the window's Default button; Escape cancels the cell's edit,
    // not the window's edits.
    txtEdit->takesEnter(true);
    txtEdit->takesEscape(true);
    txtEdit->KeyDown.connect([this](std::int16_t& keyCode, std::int16_t) {
        if (keyCode == forms::keyEscape) {
            cancelText();
        }
    });
    txtEdit->KeyPress.connect([this](std::int16_t& key) { editKeyPress(key); });
    txtEdit->KeyUp.connect([this](std::int16_t&, std::int16_t) { editKeyUp(); });
    // The text is already in the cell by now, so closing only hides the box and fits the columns
    // to the new content.
    txtEdit->LostFocus.connect([this] {
        txtEdit->Visible(false);
        AutoSizeColumns();
    });
    cboFSS->Click.connect([this] { comboChosen(*cboFSS, true); });
    cboPFCriterion->Click.connect([this] { comboChosen(*cboPFCriterion, false); });
    for (auto* combo : {cboFSS.get(), cboPFCriterion.get()}) {
        combo->takesEscape(true);
        combo->KeyDown.connect([this, combo](std::int16_t& keyCode, std::int16_t) {
            if (keyCode == forms::keyEscape) {
                cancelCombo(*combo);
            }
        });
        combo->LostFocus.connect([this, combo] {
            combo->Visible(false);
            AutoSizeColumns();
        });
    }
    // Only the heights follow the control; the width is set through SetWidth. The editors close
    // because their place was worked out for the former layout.
    Resize.connect([this] {
        automation::ResumeNext step;
        step([&] { closeEditors(); });
        step([&] { Frame1->Height(ScaleHeight()); });
        step([&] { lvwConfig->Height(ScaleHeight()); });
    });
}

// The hooks are released while the list and its header still exist, the header first. The child
// controls are destroyed only after this body has run, so lvwConfig can still give its handle
// here.
XImportWaveform::~XImportWaveform() {
    automation::ResumeNext next;
    next([&] {
        if (mlvListViewChild) {
            mlvListViewChild->UnInitChild(mHeaderHwnd);
        }
    });
    mlvListViewChild.reset();
    next([&] {
        if (mlvListView) {
            mlvListView->UnInit(lvwConfig->hWnd(), false);
        }
    });
    mlvListView.reset();
}

// --- members ----------------------------------------------------------------------------

void XImportWaveform::pNoOfExposures(std::uint8_t n) {
    // Only the number changes here, not the rows. SetItem adds the missing rows when it is next
    // called.
    mNoOfExposures = n;
    updateButtons();
}

// Disabling the toolbar does not stop clicks and keys in the list, so the handlers that edit cells
// test mLocked themselves as well.
void XImportWaveform::Locked(bool value) {
    mLocked = value;
    tbrShock->Enabled(!value);
    for (const auto& button : tbrShock->Buttons()) {
        button->Enabled(!value);
    }
    if (value) {
        closeEditors();
    }
}

void XImportWaveform::Add_Columns(std::int16_t Index, const std::string& Key,
                                  const std::string& Caption, std::int16_t Width) {
    // The key, not the caption, switches on the mammography rule, under which the last exposure
    // must be at 0 mm Al as well as the first.
    if (sameText(Key, "Mammo mm Al")) {
        mMammoFiltration = true;
    }
    lvwConfig->Visible(false);
    // A key the list holds is refused: nothing is added.
    automation::skipOnError([&] {
        // A Width of 0 is passed on as no width at all. Either way AutoSizeColumns below works the
        // widths out again from the text.
        auto& header = lvwConfig->ColumnHeaders().Add(
            Index, Key, Caption,
            Width == 0 ? std::optional<double>{}
                       : std::optional<double>{static_cast<double>(Width)});
        if (header.Index() != 1) {
            header.Alignment(forms::columnCenter);
        }
    });
    lvwConfig->Visible(true);
    AutoSizeColumns();
}

void XImportWaveform::Remove_Column(std::int16_t Index) {
    lvwConfig->Visible(false);
    closeEditors();
    automation::skipOnError([&] { lvwConfig->ColumnHeaders().Remove(Index); });
    lvwConfig->Visible(true);
}

// With no exposures the caller's array is left as it was. Col counts from 1 and is ignored when
// ImportWaveform is set, which reads the check boxes of column 1.
void XImportWaveform::GetItem(std::uint8_t Col, automation::Array<std::string>& Values,
                              bool ImportWaveform) {
    if (mNoOfExposures == 0) {
        return;
    }
    // Sized to the exposures: callers pass the array on to the configuration as it is.
    Values.ReDim(mNoOfExposures - 1);
    // Array index k belongs to row k + 1, so three exposures fill 0 to 2 from rows 1 to 3. A row
    // that cannot be read is skipped and the loop goes on with the next.
    for (std::int32_t k = 0; k < mNoOfExposures; ++k) {
        automation::skipOnError([&] {
            Values(k) = readCell(k + 1, ImportWaveform ? 1 : static_cast<std::int32_t>(Col));
        });
    }
}

// The counterpart of GetItem: it takes the same strings and creates rows until the list covers the
// exposure count. Rows beyond that count are neither changed nor removed.
void XImportWaveform::SetItem(std::uint8_t Col, const automation::Array<std::string>& Values,
                              bool ImportWaveform) {
    auto& items = lvwConfig->ListItems();
    for (std::int32_t k = 0; k < mNoOfExposures; ++k) {
        while (items.Count() < k + 1) {
            // The new row is labelled with the number it is about to get, one more than the
            // present count. A row first made for another column starts without a label.
            items.Add({}, {}, ImportWaveform ? rowLabel(items.Count() + 1) : std::string());
        }
        automation::skipOnError([&] {
            writeCell(k + 1, ImportWaveform ? 1 : static_cast<std::int32_t>(Col), Values(k));
        });
    }
    AutoSizeColumns();
}

void XImportWaveform::SetWidth(std::int16_t Width) {
    automation::skipOnError([&] { lvwConfig->Width(Width); });
    automation::skipOnError([&] { Frame1->Width(Width); });
}

// A row outside the list is ignored without an error, and no row is created for it as SetItem
// would do.
void XImportWaveform::SetValue(std::uint8_t Row, std::uint8_t Col, const std::string& Value) {
    if (Row >= 1 && Row <= lvwConfig->ListItems().Count()) {
        automation::skipOnError([&] { writeCell(Row, Col, Value); });
    }
    AutoSizeColumns();
}

// A row past the end answers "0", while a cell whose reading raises an error answers an empty
// string.
std::string XImportWaveform::GetValue(std::uint8_t Row, std::uint8_t Col) {
    if (Row > lvwConfig->ListItems().Count()) {
        return "0";
    }
    std::string value;
    automation::skipOnError([&] { value = readCell(Row, Col); });
    return value;
}

void XImportWaveform::XImportLostFocus() {
    closeEditors();
}

// --- cells ------------------------------------------------------------------------------

XImportWaveform::Kind XImportWaveform::kindOf(std::int32_t column) const {
    // The kind is worked out from the caption each time and is not stored with the column, so a
    // column's caption decides how it is edited. A caption that matches none of the tests below is
    // treated as a number.
    if (column == 1) {
        return Kind::checkBox;
    }
    const std::string& caption = lvwConfig->ColumnHeaders().Item(column).Text();
    if (isText(caption, "22548::Added mm Al")) {
        return Kind::addedFiltration;
    }
    if (isText(caption, "22106::Focal Spot Size")) {
        return Kind::focalSpot;
    }
    if (isText(caption, "23007::Pass/Fail Criterion")) {
        return Kind::criterion;
    }
    if (isText(caption, "22386::Mode") || isText(caption, "22565::Phantom Thickness")) {
        return Kind::freeText;
    }
    return Kind::number;
}

// Gives the text as shown, for the editors, where readCell gives the value as stored: a focal spot
// cell is "Large" in the user's language here and "1" there. SubItems starts at the second column,
// hence the column minus 1.
std::string XImportWaveform::cellText(std::int32_t row, std::int32_t column) const {
    const auto& item = lvwConfig->ListItems().Item(row);
    return column == 1 ? item.Text() : item.SubItems(column - 1);
}

// Turns the shown text back into the stored value and must stay the inverse of writeCell. The
// comparison is made with the translated text, because that is what the cell holds.
std::string XImportWaveform::readCell(std::int32_t row, std::int32_t column) const {
    const auto& item = lvwConfig->ListItems().Item(row);
    if (column == 1) {
        return item.Checked() ? "1" : "0";
    }
    const std::string text = item.SubItems(column - 1);
    const std::string& caption = lvwConfig->ColumnHeaders().Item(column).Text();
    if (caption == HalvexText("22106::Focal Spot Size")) {
        return text == HalvexText("23001::Large") ? "1" : "0";
    }
    if (caption == HalvexText("23007::Pass/Fail Criterion")) {
        for (int i = 0; i < 4; ++i) {
            if (text == HalvexText(kCriteria[i])) {
                return std::to_string(i + 1);
            }
        }
        // A text that matches no criterion counts as the first one, the same default that
        // writeCell uses.
        return "1";
    }
    return text;
}

// Turns a stored value into the shown text. For a criterion of "3" the loop sets index to 2, the
// cell shows the third entry of kCriteria, and readCell gives "3" again.
void XImportWaveform::writeCell(std::int32_t row, std::int32_t column, const std::string& value) {
    auto& item = lvwConfig->ListItems().Item(row);
    if (column == 1) {
        item.Checked(editors::leadingNumber(value) == 1);
        return;
    }
    const std::string& caption = lvwConfig->ColumnHeaders().Item(column).Text();
    std::string text = value;
    if (caption == HalvexText("22106::Focal Spot Size")) {
        // Only the number 1 means Large; 0, other numbers and text that is no number all show as
        // Small.
        text = HalvexText(choiceNumber(value) == 1 ? "23001::Large" : "23002::Small");
    } else if (caption == HalvexText("23007::Pass/Fail Criterion")) {
        const double criterion = choiceNumber(value);
        // Index 0 remains when the value is no whole number from 1 to 4, so the cell then shows
        // the first criterion.
        int index = 0;
        for (int i = 1; i <= 4; ++i) {
            if (criterion == i) {
                index = i - 1;
            }
        }
        text = HalvexText(kCriteria[index]);
    }
    item.SubItems(column - 1, text);
}

std::string XImportWaveform::rowLabel(std::int32_t row) const {
    return HalvexText("23003::Exposure #") + std::to_string(row);
}

// Makes each column as wide as its widest text, caption included, plus a margin, then shares out
// what is left of the list's width. It is called after nearly any change to cells or columns, so
// it measures everything afresh and keeps no state.
void XImportWaveform::AutoSizeColumns() {
    auto& columns = lvwConfig->ColumnHeaders();
    if (columns.Count() == 0 || mHeaderClicked) {
        return;
    }
    // Hidden while the widths change, unless it has the focus: hiding it would send the
    // person's keys on to the next control.
    const bool hide = !lvwConfig->hasFocus();
    if (hide) {
        lvwConfig->Visible(false);
    }
    double total = 0;
    for (std::int32_t c = 1; c <= columns.Count(); ++c) {
        double widest = TextWidth(columns.Item(c).Text());
        for (const auto& item : lvwConfig->ListItems()) {
            // A row can hold fewer subitems than there are columns, for example just after a
            // column was added. The missing cells are measured as empty text instead of being
            // read.
            const std::string text =
                c == 1 ? item->Text()
                       : (c - 1 <= item->ListSubItems().Count() ? item->SubItems(c - 1)
                                                                : std::string());
            widest = std::max(widest, TextWidth(text));
        }
        columns.Item(c).Width(std::round(widest) + kColumnMargin);
        total += columns.Item(c).Width();
    }
    const double width = lvwConfig->Width();
    if (total < width) {
        if (columns.Count() >= 2) {
            // The spare width less the reserve is split evenly and rounded down. With a list of
            // 6000, columns totalling 3000 and two of them, each gains (6000 - 3000 - 360) / 2 =
            // 1320.
            const double extra = std::floor((width - total - kFreeReserve) / columns.Count());
            // When the spare width is smaller than the reserve the share is negative, and adding
            // it would cut columns below the width of their text.
            if (extra > 0) {
                for (std::int32_t c = 1; c <= columns.Count(); ++c) {
                    columns.Item(c).Width(columns.Item(c).Width() + extra);
                }
            }
        } else {
            // A single column takes the whole list except the reserve: 1140 in a list 1500 wide.
            columns.Item(1).Width(width - kFreeReserve);
        }
    }
    if (hide) {
        lvwConfig->Visible(true);
    }
}

// --- toolbar ----------------------------------------------------------------------------

void XImportWaveform::updateButtons() {
    // The buttons are derived from mNoOfExposures, so this has to run after the count has changed,
    // as in pNoOfExposures and toolbarClick.
    auto& buttons = tbrShock->Buttons();
    // A stored list can hold more than the editor adds up to: add nothing from there either.
    const bool atMost = mNoOfExposures >= kMaxExposures;
    const bool atMinimum = !atMost && mNoOfExposures == mMiniNoOfExposures;
    buttons.Item("pluss").Enabled(!atMost);
    buttons.Item("del").Enabled(!atMinimum);
}

// ButtonClickEvent comes after the AddRowEvent or DeleteRowEvent of the same click. It is raised
// even when the command changed nothing, for instance when no row was selected for removal.
void XImportWaveform::toolbarClick(forms::Button& button) {
    if (mLocked) {
        return;
    }
    const std::string key = button.Key();
    automation::skipOnError([&] { ToolbarCommand(key); });
    automation::skipOnError([&] { lvwConfig->Refresh(); });
    updateButtons();
    RaiseEvent(ButtonClickEvent, "ButtonClickEvent");
}

void XImportWaveform::ToolbarCommand(const std::string& key) {
    // An open editor belongs to a row number, and adding or removing rows can put a different row
    // under it.
    closeEditors();
    if (key == "pluss") {
        addRow();
    } else if (key == "del") {
        removeRow();
    }
}

void XImportWaveform::addRow() {
    if (mNoOfExposures >= kMaxExposures) {
        return;
    }
    // The count goes up before the row is labelled, so the label carries the new row's own number.
    ++mNoOfExposures;
    auto& items = lvwConfig->ListItems();
    auto& row = items.Add({}, {}, rowLabel(mNoOfExposures));
    const std::int32_t last = row.Index();
    const auto& columns = lvwConfig->ColumnHeaders();
    // Default values are written with the decimal sign of the user's locale, matching what the
    // text box lets the user type.
    const std::string point = LocaleUsesDecimalComma() ? "," : ".";
    for (std::int32_t j = 2; j <= columns.Count(); ++j) {
        const std::string& caption = columns.Item(j).Text();
        // Columns whose caption is not listed below start at 0.
        std::string value = "0";
        if (isText(caption, "22106::Focal Spot Size")) {
            value = HalvexText("23001::Large");
        } else if (isText(caption, "23007::Pass/Fail Criterion")) {
            value = HalvexText(kCriteria[0]);
        } else if (isText(caption, "22524::kVp")) {
            value = "80";
        } else if (isText(caption, "22110::mA")) {
            // The default for mA depends on the neighbouring columns: 100 when the third column is
            // the pass/fail criterion, otherwise 10.
            const bool criterionThird =
                columns.Count() >= 3 &&
                isText(columns.Item(3).Text(), "23007::Pass/Fail Criterion");
            value = criterionThird ? "100" : "10";
        } else if (isText(caption, "22103::mAs") || isText(caption, "22537::Set mA") ||
                   isText(caption, "22538::Set mAs") || isText(caption, "22131::SID(cm)")) {
            value = "10";
        } else if (isText(caption, "22142::mSec")) {
            value = "100";
        } else if (isText(caption, "22548::Added mm Al")) {
            if (mMammoFiltration) {
                // The last exposure stays at 0 mm Al.
                if (last > 1) {
                    items.Item(last - 1).SubItems(j - 1, "0" + point + "2");
                }
                value = "0";
            } else {
                value = "3" + point + "3";
            }
        } else if (isText(caption, "22565::Phantom Thickness")) {
            value = HalvexText("23123::5 cm");
        } else if (isText(caption, "22386::Mode")) {
            value = HalvexText("23122::Normal");
        }
        automation::skipOnError([&] { row.SubItems(j - 1, value); });
    }
    // Raised after the cells are filled, so a listener that reads the new row finds its defaults
    // in place.
    RaiseEvent(AddRowEvent, "AddRowEvent");
}

// Does nothing at or below the minimum count, or when no row is selected.
void XImportWaveform::removeRow() {
    if (mNoOfExposures <= mMiniNoOfExposures) {
        return;
    }
    const forms::ListItem* selected = lvwConfig->SelectedItem();
    if (!selected) {
        return;
    }
    // The number is taken before the removal, because afterwards the selected item is gone and its
    // pointer must not be used.
    const std::int32_t r = selected->Index();
    --mNoOfExposures;
    lvwConfig->ListItems().Remove(r);
    lvwConfig->Refresh();
    // The event carries the number the row had before it was removed. The rows below have already
    // moved up at this point, but their labels are only renewed afterwards.
    RaiseEvent(DeleteRowEvent, "DeleteRowEvent", static_cast<std::uint8_t>(r));
    auto& items = lvwConfig->ListItems();
    if (items.Count() == 0) {
        return;
    }
    // Labels hold the row number as text, so they must be written again: removing the second of
    // four leaves 1, 3 and 4, which become 1, 2 and 3.
    for (std::int32_t k = 1; k <= items.Count(); ++k) {
        items.Item(k).Text(rowLabel(k));
    }
    lvwConfig->Refresh();
    filtrationRuleAfterRemove();
}

// The first exposure (and in mammography mode the last) must be at 0 mm Al.
void XImportWaveform::filtrationRuleAfterRemove() {
    const auto& columns = lvwConfig->ColumnHeaders();
    // The rule is applied only to a list made of the check box column and the added filtration.
    // That is why the cells below can be addressed with the fixed column 2.
    if (columns.Count() != 2 || !isText(columns.Item(2).Text(), "22548::Added mm Al")) {
        return;
    }
    auto& items = lvwConfig->ListItems();
    const auto last = static_cast<std::uint8_t>(items.Count());
    const double first = ParseInvariantNumber(items.Item(1).SubItems(1));
    // With a single row left, the first and the last value come from the same cell.
    const double lastValue = ParseInvariantNumber(items.Item(last).SubItems(1));
    if (mMammoFiltration) {
        if (first != 0 || lastValue != 0) {
            showZeroMessage();
        }
        // Both cells are written even if they already count as zero, so that they show a plain
        // "0".
        SetValue(1, 2, "0");
        SetValue(last, 2, "0");
    } else {
        if (first != 0) {
            showZeroMessage();
        }
        SetValue(1, 2, "0");
    }
}

void XImportWaveform::showZeroMessage() {
    forms::MsgBox(HalvexText(mMammoFiltration ? "23156::First and last exposure must be 0 mm Al."
                                              : "22837::First exposure must be 0 mm Al."),
                  forms::okOnly | forms::iconCritical, HalvexText("22838::Zero mm Al."));
}

// --- cell editing -----------------------------------------------------------------------

void XImportWaveform::closeEditors() {
    // Hiding an editor loses no input, since the cell is written at each key release and at each
    // choice in a combo box.
    txtEdit->Visible(false);
    cboFSS->Visible(false);
    cboPFCriterion->Visible(false);
}

// The scroll position comes in pixels and is needed in twips. Column positions count from the
// start of the list's content: a mouse position needs this offset added, and an editor's position
// needs it taken off.
std::int32_t XImportWaveform::hOff() const {
    return static_cast<std::int32_t>(
        std::lround(forms::pixelsToTwips(lvwConfig->horizontalScrollPos())));
}

// Tries the hook again on a click if no list view is hooked at that moment. An existing
// mlvListView is used again, so its signals are not connected a second time.
void XImportWaveform::hook() {
    if (HookedListViewHwnd() != 0) {
        return;
    }
    automation::skipOnError([&] {
        if (!mlvListView) {
            mlvListView = std::make_shared<CListView2>();
            mlvListView->ListViewScrolled.connect([this] { closeEditors(); });
            mlvListView->MouseWheelEvent.connect([this](std::int32_t&) { closeEditors(); });
        }
        mlvListView->Init(lvwConfig->hWnd(), false);
    });
}

// Finds the cell under the mouse, scrolls its column into view and opens the editor that suits it.
// The row and column stored here are what the editors later write to.
void XImportWaveform::listMouseUp(std::int16_t button, float x, float y) {
    if (mLocked) {
        return;
    }
    // A click on no row opens nothing (the selection still names an earlier row).
    forms::ListItem* item = lvwConfig->HitTest(x, y);
    if (!item) {
        closeEditors();
        return;
    }
    mCurrentRow = static_cast<std::uint8_t>(item->Index());
    const double xAt = x + hOff();
    const auto& columns = lvwConfig->ColumnHeaders();
    std::int32_t hit = 0;
    // A column reaches to the start of the next one, and the last to its own right edge. With
    // columns starting at 0 and 1400, a click at 1500 fails the test for the first and hits the
    // second.
    for (std::int32_t c = 1; c <= columns.Count() && hit == 0; ++c) {
        const auto& header = columns.Item(c);
        if (c < columns.Count() ? xAt <= columns.Item(c + 1).Left()
                                : xAt <= header.Left() + header.Width()) {
            hit = c;
        }
    }
    if (hit == 0) {
        closeEditors();
        return;
    }
    mCurrentColumn = static_cast<std::uint8_t>(hit);
    // Scroll so that the column's right edge shows with its margin.
    const auto& header = columns.Item(hit);
    // With a column at 3000 that is 1000 wide, no scrolling and a list 3500 wide, 3000 + 1000 +
    // 192 - 3500 = 692 twips are out of view. The list scrolls by that much, rounded up to whole
    // pixels, before an editor is placed.
    const double beyond =
        header.Left() + header.Width() + kRightMargin - hOff() - lvwConfig->Width();
    if (beyond > 0) {
        lvwConfig->scrollBy(static_cast<std::int32_t>(std::ceil(forms::twipsToPixels(beyond))), 0);
    }
    // The check box column has no editor. The list toggles the box itself, so a click within the
    // box is only passed on to listeners.
    if (hit == 1) {
        closeEditors();
        if (xAt <= lvwConfig->checkBoxZone()) {
            RaiseEvent(ItemClickEvent, "ItemClickEvent", mCurrentRow, static_cast<std::uint8_t>(1));
        }
        return;
    }
    if (button != forms::leftButton) {
        closeEditors();
        return;
    }
    // Set here too, so that the row the editor writes to and the row checked by editKeyUp are the
    // same.
    mCurrentItem = lvwConfig->ListItems().itemPtr(mCurrentRow);
    switch (kindOf(hit)) {
        case Kind::addedFiltration:
            // A row bound to 0 mm Al is dealt with entirely inside filtrationRuleRow, which also
            // closes the editors.
            if (!filtrationRuleRow(mCurrentRow)) {
                openText(hit, false);
            }
            break;
        case Kind::focalSpot:
            openCombo(*cboFSS, *cboPFCriterion, hit);
            break;
        case Kind::criterion:
            openCombo(*cboPFCriterion, *cboFSS, hit);
            break;
        case Kind::freeText:
            openText(hit, true);
            break;
        default:
            openText(hit, false);
            break;
    }
}

// The first row (and in mammography mode the last) of the added filtration opens no editor:
// a value other than 0 is told and set back to 0.
bool XImportWaveform::filtrationRuleRow(std::int32_t row) {
    const bool ruleRow = row == 1 || (mMammoFiltration && row == lvwConfig->ListItems().Count());
    if (!ruleRow) {
        return false;
    }
    closeEditors();
    if (ParseInvariantNumber(lvwConfig->ListItems().Item(row).SubItems(1)) != 0) {
        showZeroMessage();
        SetValue(static_cast<std::uint8_t>(row), 2, "0");
    }
    return true;
}

void XImportWaveform::openCombo(forms::ComboBox& combo, forms::ComboBox& other,
                                std::int32_t column) {
    other.Visible(false);
    auto& item = lvwConfig->ListItems().Item(mCurrentRow);
    // Has to come before item.Top() is read, because bringing the row into view can move it.
    item.EnsureVisible();
    const auto& header = lvwConfig->ColumnHeaders().Item(column);
    combo.Move(lvwConfig->Left() + header.Left() - hOff(),
               lvwConfig->Top() + item.Top() + kComboTopInset, header.Width(), combo.Height());
    // The former text is kept for Escape; cancelCombo selects it again.
    editedFrom_ = cellText(mCurrentRow, column);
    // Setting the text selects an entry and can raise Click just as a user's choice does. The flag
    // makes comboChosen ignore that, so merely opening the box writes nothing and raises no event.
    opening_ = true;
    automation::skipOnError([&] { combo.Text(editedFrom_); });
    opening_ = false;
    combo.Visible(true);
    combo.ZOrder(0);
    automation::skipOnError([&] { combo.SetFocus(); });
}

void XImportWaveform::openText(std::int32_t column, bool freeText) {
    cboFSS->Visible(false);
    cboPFCriterion->Visible(false);
    // Tells editKeyPress whether to filter the keys. A MaxLength of 0 means no limit.
    mTextColumn = freeText;
    txtEdit->MaxLength(freeText ? 0 : kNumberLength);
    lvwConfig->ListItems().Item(mCurrentRow).EnsureVisible();
    mCurrentColumn = static_cast<std::uint8_t>(column);
    placeText();
}

// The text box over (mCurrentRow, mCurrentColumn), loaded with the cell, all selected.
void XImportWaveform::placeText() {
    const auto& item = lvwConfig->ListItems().Item(mCurrentRow);
    const auto& header = lvwConfig->ColumnHeaders().Item(mCurrentColumn);
    txtEdit->Move(lvwConfig->Left() + header.Left() - hOff() + kTextLeftInset,
                  lvwConfig->Top() + item.Top() + kTextTopInset, header.Width(), item.Height());
    // Renewed each time the box moves to another cell, so Escape after Enter restores only the
    // cell now under the box and not those left before.
    editedFrom_ = cellText(mCurrentRow, mCurrentColumn);
    txtEdit->Text(editedFrom_);
    txtEdit->Visible(true);
    txtEdit->ZOrder(0);
    // With the whole text selected, the first key typed replaces the old value.
    txtEdit->SelStart(0);
    txtEdit->SelLength(automation::Len(txtEdit->Text()));
    automation::skipOnError([&] { txtEdit->SetFocus(); });
}

// Setting key to 0 swallows the key. The comma is tested before anything else, so the locale's
// rule for it holds in free text columns as well.
void XImportWaveform::editKeyPress(std::int16_t& key) {
    if (key == ',') {
        if (!LocaleUsesDecimalComma()) {
            key = 0;
        }
        return;
    }
    // Enter (13) moves the editor down to the same column of the next row, or closes it on the
    // last exposure. Nothing is saved here, since editKeyUp has already written the text.
    if (key == 13) {
        automation::skipOnError([&] {
            if (mCurrentRow < mNoOfExposures) {
                AutoSizeColumns();
                ++mCurrentRow;
                auto& item = lvwConfig->ListItems().Item(mCurrentRow);
                mCurrentItem = lvwConfig->ListItems().itemPtr(mCurrentRow);
                item.EnsureVisible();
                lvwConfig->SelectedItem(&item);
                // In mammography mode the last exposure is bound to 0 mm Al, so the box closes
                // there instead of opening on that row.
                if (mMammoFiltration && mCurrentRow == lvwConfig->ListItems().Count()) {
                    txtEdit->Visible(false);
                    return;
                }
                placeText();
            } else {
                txtEdit->Visible(false);
            }
        });
        return;
    }
    // Number columns take digits, space, backspace (8) and the point; a comma was already decided
    // above.
    if (!mTextColumn && !((key >= '0' && key <= '9') || key == ' ' || key == 8 || key == '.')) {
        key = 0;
    }
}

void XImportWaveform::editKeyUp() {
    // A closed editor writes nothing.
    if (!txtEdit->Visible() || mLocked) {
        return;
    }
    automation::skipOnError([&] {
        // The lock fails once the row is gone, and then nothing is written under a row number that
        // may belong to another row.
        if (mCurrentItem.lock()) {
            if (mCurrentColumn >= 2 && mCurrentColumn <= lvwConfig->ColumnHeaders().Count()) {
                lvwConfig->ListItems()
                    .Item(mCurrentRow)
                    .SubItems(mCurrentColumn - 1, automation::Trim(txtEdit->Text()));
            }
            // Raised at each key release and not only when editing ends, so listeners also see
            // half-typed values.
            RaiseEvent(ItemClickEvent, "ItemClickEvent", mCurrentRow, mCurrentColumn);
        }
    });
    // Keeps the box as wide as its column in case the column's width has changed in the meantime.
    automation::skipOnError(
        [&] { txtEdit->Width(lvwConfig->ColumnHeaders().Item(mCurrentColumn).Width()); });
}

void XImportWaveform::cancelText() {
    if (!txtEdit->Visible() || mLocked) {
        return;
    }
    // The editor's LostFocus closes it.
    automation::skipOnError([&] { lvwConfig->SetFocus(); });
    // The box must be hidden before Escape is released: editKeyUp then finds a closed editor and
    // does not write the abandoned text back.
    txtEdit->Visible(false);
    automation::skipOnError([&] {
        // The cell is restored and listeners are told only if its text really differs from the
        // former one.
        if (mCurrentItem.lock() && mCurrentColumn >= 2 &&
            mCurrentColumn <= lvwConfig->ColumnHeaders().Count() &&
            cellText(mCurrentRow, mCurrentColumn) != editedFrom_) {
            lvwConfig->ListItems().Item(mCurrentRow).SubItems(mCurrentColumn - 1, editedFrom_);
            RaiseEvent(ItemClickEvent, "ItemClickEvent", mCurrentRow, mCurrentColumn);
        }
    });
}

void XImportWaveform::cancelCombo(forms::ComboBox& combo) {
    if (!combo.Visible() || mLocked) {
        return;
    }
    // Choosing the cell's former text again writes it back and tells the page.
    automation::skipOnError([&] { combo.Text(editedFrom_); });
    automation::skipOnError([&] { lvwConfig->SetFocus(); });
    combo.Visible(false);
}

void XImportWaveform::comboChosen(forms::ComboBox& combo, bool focalSpot) {
    // Skips the selection that openCombo makes itself.
    if (opening_ || mLocked) {
        return;
    }
    automation::skipOnError([&] {
        if (mCurrentRow != 0 && mCurrentColumn != 0) {
            // The cell gets the shown text, while the events below carry the number.
            lvwConfig->ListItems()
                .Item(mCurrentRow)
                .SubItems(mCurrentColumn - 1, automation::Trim(combo.Text()));
            if (focalSpot) {
                const bool large = isText(combo.Text(), "23001::Large");
                // Large is sent as 1 and Small as 0, the same values that readCell gives.
                RaiseEvent(FSSClick, "FSSClick", mCurrentRow, mCurrentColumn,
                           static_cast<std::uint8_t>(large ? 1 : 0));
            } else {
                RaiseEvent(PFCriterionClick, "PFCriterionClick", mCurrentRow,
                           static_cast<std::uint8_t>(mCurrentColumn + 1),
                           static_cast<std::uint8_t>(combo.ListIndex() + 1));
            }
        }
    });
    // The new text can change the column widths, so the combo box is placed again below, after the
    // columns have settled.
    AutoSizeColumns();
    automation::skipOnError([&] {
        const auto& columns = lvwConfig->ColumnHeaders();
        // The focal spot box is laid over column 2 and the criterion box over column 3. If the
        // list has fewer columns, the box stays where it is.
        const std::int32_t fixed = focalSpot ? 2 : 3;
        if (columns.Count() >= fixed) {
            const auto& header = columns.Item(fixed);
            combo.Left(lvwConfig->Left() + header.Left() - hOff());
            combo.Width(header.Width());
        }
    });
}

}  // namespace testlib
