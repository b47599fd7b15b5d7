/*
 * Runs an editable grid of exposures, one row each below a header row, with a toolbar that adds
 * and removes rows. Import marks, adjacent marks and focal spot codes live in three arrays indexed
 * from 0, while the value in the last column is held by its cell alone; row r belongs to array
 * entry r - 1. The caller sets the count with pNoOfExposures, then fills columns through SetItem,
 * which sizes the rows and arrays from that count. Mouse and key handlers open a text box or combo
 * box over the current cell, write what is entered back to the grid, and raise events with columns
 * counted from 1. A click on a check box only raises an event; the picture changes when SetValue
 * or SetItem is called.
 */
#include "testlib/XFlexGrid.h"

#include <algorithm>
#include <cmath>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <automation/variant.h>
#include <forms/FontMetric.h>
#include <forms/SystemColors.h>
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

// Height given to exposure rows; gridMouseDown also uses it as the depth from which a press may
// count as below the header.
constexpr double kRowHeight = 250;
constexpr forms::Color kWhite = 0xFFFFFF;
constexpr forms::Color kBlack = 0;

// An error ends the body where it occurs and is dropped, so earlier statements in the body stay in
// effect and the code after the step still runs. A return inside a body leaves the body only, not
// the method around it.
void step(const std::function<void()>& body) {
    automation::skipOnError(body);
}

}  // namespace

// Builds the controls first, then sets their starting state, and connects the handlers last, so
// the setup of text, list and grid does not run them.
XFlexGrid::XFlexGrid() : UserControl("XFlexGrid", 3550, 2175) {
    ilistEnabled = add<forms::ImageList>("ilistEnabled");
    // The keys "pluss" and "del" are used again for the toolbar buttons, and updateButtons and
    // ToolbarCommand depend on them.
    ilistEnabled->ListImages().Add({}, "pluss", addPicture());
    ilistEnabled->ListImages().Add({}, "del", removePicture());
    ImageList1 = add<forms::ImageList>("ImageList1");
    ImageList1->ImageWidth(17);
    ImageList1->ImageHeight(17);
    ImageList1->ListImages().Add({}, "ticked", checkBoxPicture(true));
    ImageList1->ListImages().Add({}, "empty", checkBoxPicture(false));
    tbrShock = add<forms::Toolbar>("tbrShock");
    tbrShock->Move(0, 0, 375, 780);
    tbrShock->ButtonWidth(360);
    tbrShock->ButtonHeight(375);
    tbrShock->ImageList(ilistEnabled.get());
    // The last argument selects a picture by its place in ilistEnabled, counted from 1, so it
    // depends on the order in which the pictures were added.
    tbrShock->Buttons().Add({}, "pluss", "", forms::buttonDefault, automation::Variant(1));
    tbrShock->Buttons().Add({}, "del", "", forms::buttonDefault, automation::Variant(2));
    tbrShock->TabIndex(0);
    // Beside the toolbar, not under it.
    MSFlexGrid1 = add<forms::FlexGrid>("MSFlexGrid1");
    MSFlexGrid1->Move(375, 0, 3100, 2175);
    MSFlexGrid1->TabIndex(1);
    txtEdit = add<forms::TextBox>("txtEdit");
    txtEdit->TabIndex(2);
    cboFSS = add<forms::ComboBox>("cboFSS", nullptr, -1, forms::comboDropdownList);
    cboFSS->TabIndex(3);

    auto& grid = *MSFlexGrid1;
    step([&] {
        mlvFlexView = std::make_shared<CListView2>();
        mlvFlexView->Init(grid.hWnd(), false);
        mlvFlexView->MouseWheelEvent.connect([this](std::int32_t& rotation) { wheel(rotation); });
    });
    mLocked = false;
    txtEdit->Text("");
    txtEdit->BorderStyle(0);
    txtEdit->Visible(false);
    // Preselecting the first entry here cannot reach focalSpotChosen, because Click is connected
    // further down.
    step([&] {
        cboFSS->Clear();
        cboFSS->AddItem(HalvexText("23001::Large"));
        cboFSS->AddItem(HalvexText("23002::Small"));
        cboFSS->ListIndex(0);
    });
    cboFSS->Visible(false);
    step([&] {
        tbrShock->Buttons().Item(1).ToolTipText(HalvexText("23016::Add exposure to list"));
    });
    step([&] {
        tbrShock->Buttons().Item(2).ToolTipText(HalvexText("23017::Remove exposure from list"));
    });
    // Grid columns 0 to 3 hold import mark, adjacent mark, focal spot and value. GetItem, SetItem,
    // GetValue, SetValue and the events call the same columns 1 to 4.
    step([&] {
        grid.Cols(4);
        grid.FixedCols(0);
        grid.LeftCol(0);  // column 0 is no longer fixed: it shows first
        grid.FixedRows(1);
        grid.Rows(1);
    });
    mCurrentColumn = 0;
    mCurrentRow = 0;
    grid.ScrollTrack(true);
    grid.BackColorBkg(kWhite);
    step([&] { grid.GridLines(forms::gridNone); });
    step([&] { grid.ScrollBars(3); });
    grid.Width(3100);
    step([&] { grid.AllowUserResizing(forms::resizeColumns); });

    tbrShock->ButtonClick.connect([this](forms::Button& button) { toolbarClick(button); });
    grid.MouseDown.connect(
        [this](std::int16_t button, std::int16_t, float, float y) { gridMouseDown(button, y); });
    grid.MouseUp.connect(
        [this](std::int16_t button, std::int16_t, float x, float y) { gridMouseUp(button, x, y); });
    // Recolouring works by moving the current cell, so the selected row and column are read first
    // and set again at the end.
    grid.SelChange.connect([this] {
        step([&] {
            auto& g = *MSFlexGrid1;
            const std::int32_t row = g.Row(), col = g.Col();
            colourAllRows(Colours::plain);
            colourRow(row, Colours::highlighted);
            g.Row(row);
            g.Col(col);
        });
    });
    // With the header row current, focus moves to the first exposure, if there is one, so that the
    // keys act on an exposure.
    grid.GotFocus.connect([this] {
        step([&] {
            auto& g = *MSFlexGrid1;
            if (g.Row() == 0 && g.Rows() > 1) {
                g.Row(1);
            }
            colourRow(g.Row(), Colours::highlighted);
        });
    });
    // Space asks for a change of the row's import mark whichever column is current; the listener
    // has to set the new mark.
    grid.KeyUp.connect([this](std::int16_t& keyCode, std::int16_t) {
        if (keyCode == 32 && !mLocked && MSFlexGrid1->Row() >= 1) {
            RaiseEvent(ItemClickEvent, "ItemClickEvent",
                       static_cast<std::uint8_t>(MSFlexGrid1->Row()), static_cast<std::uint8_t>(1));
        }
    });
    // Enter and F2 are the grid's, not the window's Default button.
    grid.takesEnter(true);
    grid.KeyDown.connect(
        [this](std::int16_t& keyCode, std::int16_t shift) { gridKeyDown(keyCode, shift); });
    // The editors are placed over a cell once, when opened, and do not follow it, so scrolling
    // would leave them above a different cell.
    grid.Scroll.connect([this] { hideEditors(); });
    grid.Click.connect([this] { hook(); });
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
    // Leaving the text box has nothing to store, since editKeyUp has already written the text
    // after each key; only the column widths need to catch up.
    txtEdit->LostFocus.connect([this] { AutoSizeColumns(); });
    cboFSS->Click.connect([this] { focalSpotChosen(); });
    cboFSS->takesEscape(true);
    cboFSS->KeyDown.connect([this](std::int16_t& keyCode, std::int16_t) {
        if (keyCode == forms::keyEscape) {
            cancelFocalSpot();
        }
    });
    // The grid takes the control's width less 450, never below 0: a width of 3550 gives 3100, the
    // starting width of the grid.
    Resize.connect([this] {
        hideEditors();
        step([&] {
            MSFlexGrid1->Move(MSFlexGrid1->Left(), MSFlexGrid1->Top(), std::max(0.0, Width() - 450),
                              Height());
        });
    });
}

// The wheel hook is released while the grid and its window handle still exist, as the members are
// destroyed only after this body.
XFlexGrid::~XFlexGrid() {
    step([&] {
        if (mlvFlexView) {
            mlvFlexView->UnInit(MSFlexGrid1->hWnd(), false);
        }
    });
    mlvFlexView.reset();
}

// --- members ----------------------------------------------------------------------------

void XFlexGrid::pNoOfExposures(std::uint8_t bNoOfExp) {
    // Changes the count and the buttons only. Rows and arrays keep their size until SetItem is
    // called, so the count has to be set before the data.
    mNoOfExposures = bNoOfExp;
    updateButtons();
}

void XFlexGrid::Initialize() {
    Add_Columns(1, "Import Waveform", HalvexText("22501::Import Waveform"), 100);
}

// Removes nothing: the page recaptions column 4 afterwards.
void XFlexGrid::Remove_Column(std::int16_t) {
    hideEditors();
}

// The key alone decides which grid column gets the caption; the two numbers are ignored. A key
// that matches none of the named ones captions column 0, which is how Initialize sets up the
// import column.
void XFlexGrid::Add_Columns(std::int16_t, const std::string& sKey, const std::string& sName,
                            std::int16_t) {
    auto& grid = *MSFlexGrid1;
    step([&] {
        if (sKey == "Set mA" || sKey == "Set mAs") {
            // AppendExposureRow compares this caption to choose the value of a new exposure, so
            // both places must use the same text key. The name passed in is not used for these two
            // keys.
            grid.TextMatrix(0, 3,
                            HalvexText(sKey == "Set mA" ? "22537::Set mA" : "22538::Set mAs"));
            grid.ColWidth(3, 900);
            grid.ColAlignment(3, forms::cellCenterCenter);
            AutoSizeColumns();
        } else if (sKey == "Adjacent") {
            grid.TextMatrix(0, 1, sName);
            grid.ColWidth(1, 900);
            grid.ColAlignment(1, forms::cellCenterCenter);
        } else if (sKey == "Focal Spot Size") {
            grid.TextMatrix(0, 2, sName);
            grid.ColWidth(2, 1200);
            grid.ColAlignment(2, forms::cellCenterCenter);
        } else {
            grid.TextMatrix(0, 0, sName);
            grid.ColWidth(0, 1500);
            grid.ColAlignment(0, forms::cellLeftCenter);
        }
    });
}

// Takes away the grid row only. The count, the arrays and the numbers in the row captions are left
// to removeExposure.
void XFlexGrid::Remove_Row(std::int16_t iItem) {
    auto& grid = *MSFlexGrid1;
    step([&] {
        if (iItem >= 1 && iItem < grid.Rows() && grid.Rows() == 2) {
            grid.Rows(1);  // the last exposure: only the header stays
        } else {
            grid.RemoveItem(iItem);
        }
    });
}

// The grid itself stays enabled, so rows can still be selected and scrolled; the mouse and key
// handlers check mLocked before they edit. SetItem and SetValue work while locked, so the caller
// can go on showing data.
void XFlexGrid::Locked(bool fLock) {
    mLocked = fLock;
    tbrShock->Enabled(!fLock);
    for (const auto& button : tbrShock->Buttons()) {
        button->Enabled(!fLock);
    }
    if (fLock) {
        hideEditors();
    }
}

// Fills elements 0 to n - 1 for n exposures, or leaves the caller's array untouched when there are
// none. Each element is read in its own step, so one failing read does not stop the rest.
void XFlexGrid::GetItem(std::uint8_t bColumnIndex, automation::Array<std::string>& sData) {
    const std::int32_t n = mNoOfExposures;
    if (n == 0) {
        return;
    }
    sData.ReDim(n - 1);
    for (std::int32_t i = 0; i < n; ++i) {
        step([&] {
            const auto at = static_cast<std::size_t>(i);
            switch (bColumnIndex) {
                case 1:
                    sData(i) = mImportWaveform.at(at);
                    break;
                case 2:
                    sData(i) = mAdjacent.at(at);
                    break;
                case 3:
                    sData(i) = mFocalSpot.at(at);
                    break;
                case 4:
                    // No array backs this column, so the cell is read directly; element 0 comes
                    // from row 1 because row 0 is the header.
                    sData(i) = MSFlexGrid1->TextMatrix(i + 1, 3);
                    break;
                default:
                    break;
            }
        });
    }
}

// Shows one column for all exposures, with the row count taken from mNoOfExposures and not from
// the length of sData. With fCheckBox, 1 is the import mark and 2 the adjacent mark; without it, 3
// is the focal spot and other numbers write the value column.
void XFlexGrid::SetItem(std::uint8_t mbSelColIndex, const automation::Array<std::string>& sData,
                        bool fCheckBox) {
    auto& grid = *MSFlexGrid1;
    const std::int32_t n = mNoOfExposures;
    step([&] { grid.Rows(n + 1); });
    // The loop below indexes the arrays without a range check, so they must have n entries before
    // it starts.
    if (n > 0) {
        resizeArrays(static_cast<std::size_t>(n));
    }
    for (std::int32_t i = 0; i < n; ++i) {
        step([&] {
            grid.Row(i + 1);
            grid.RowHeight(i + 1, kRowHeight);
            // If sData has no such element, the error ends this row's step before its mark or text
            // is changed, and the loop goes on with the next row.
            const std::string value = sData(i);
            // The picture or caption depends on the leading number, so "1" and "1.0" both count as
            // one and an empty text as zero. The arrays keep the text as passed, whereas SetValue
            // stores "1" or "0".
            const bool one = editors::leadingNumber(value) == 1;
            const auto at = static_cast<std::size_t>(i);
            if (!fCheckBox && mbSelColIndex == 3) {
                mFocalSpot[at] = value;
                grid.TextMatrix(i + 1, 2, HalvexText(one ? "23001::Large" : "23002::Small"));
            } else if (!fCheckBox) {
                grid.TextMatrix(i + 1, 3, value);
            } else if (mbSelColIndex == 1) {
                mImportWaveform[at] = value;
                grid.Col(0);
                grid.CellPicture(box(one));
                grid.TextMatrix(i + 1, 0, label(i + 1));
            } else if (mbSelColIndex == 2) {
                if (i == 0) {
                    // The first exposure has nothing before it to be adjacent to: its mark is
                    // stored as "0" whatever was passed, and no box is drawn.
                    mAdjacent[0] = "0";
                } else {
                    mAdjacent[at] = value;
                    grid.Col(1);
                    grid.CellPicture(box(one));
                    grid.CellPictureAlignment(forms::cellCenterBottom);
                }
            }
        });
    }
    AutoSizeColumns();
}

// This width lasts until the next Resize, which computes the grid's width again from the
// control's.
void XFlexGrid::SetWidth(std::int16_t iwidth) {
    step([&] { MSFlexGrid1->Width(iwidth); });
}

// Sets one cell and its array entry without raising an event, so a listener can call it from an
// ItemClickEvent. Rows outside the exposures or the grid are ignored.
void XFlexGrid::SetValue(std::uint8_t bRowNumber, std::uint8_t bColumnNumber,
                         const std::string& sValue, bool fCheckBox) {
    auto& grid = *MSFlexGrid1;
    step([&] {
        if (bRowNumber < 1 || bRowNumber > mNoOfExposures || bRowNumber >= grid.Rows()) {
            return;
        }
        const auto at = static_cast<std::size_t>(bRowNumber - 1);
        const bool one = editors::leadingNumber(sValue) == 1;
        // The returns in this step skip only the check box part below; the columns are still sized
        // afterwards.
        if (bColumnNumber == 3 && !fCheckBox) {
            // What GetValue and GetItem read: the focal spot code and its text.
            mFocalSpot.at(at) = one ? "1" : "0";
            grid.TextMatrix(bRowNumber, 2, HalvexText(one ? "23001::Large" : "23002::Small"));
            return;
        }
        if (bColumnNumber == 4 && !fCheckBox) {
            grid.TextMatrix(bRowNumber, 3, sValue);
            return;
        }
        grid.Row(bRowNumber);
        if (bColumnNumber == 1) {
            mImportWaveform.at(at) = one ? "1" : "0";
            grid.Col(0);
            grid.CellPicture(box(one));
            grid.TextMatrix(bRowNumber, 0, label(bRowNumber));
        } else if (bRowNumber >= 2) {
            // The first exposure has no adjacent box.
            mAdjacent.at(at) = one ? "1" : "0";
            grid.Col(1);
            grid.CellPicture(box(one));
            grid.CellPictureAlignment(forms::cellCenterCenter);
        }
    });
    AutoSizeColumns();
}

// Rows count from 1, and a row outside the exposures or a failed read gives an empty text. Column
// 4 falls to the default case and is read from grid column 3.
std::string XFlexGrid::GetValue(std::uint8_t bRowNumber, std::uint8_t bColumnNumber) {
    std::string value;
    step([&] {
        if (bRowNumber < 1 || bRowNumber > mNoOfExposures) {
            return;
        }
        const auto at = static_cast<std::size_t>(bRowNumber - 1);
        switch (bColumnNumber) {
            case 1:
                value = mImportWaveform.at(at);
                break;
            case 2:
                value = mAdjacent.at(at);
                break;
            case 3:
                value = mFocalSpot.at(at);
                break;
            default:
                value = MSFlexGrid1->TextMatrix(bRowNumber, bColumnNumber - 1);
                break;
        }
    });
    return value;
}

void XFlexGrid::XImportLostFocus() {
    hideEditors();
}

// --- helpers ----------------------------------------------------------------------------

std::string XFlexGrid::label(std::int32_t exposure) const {
    // Six spaces keep room for the box drawn at the cell's left.
    return "      " + HalvexText("23003::Exposure #") + std::to_string(exposure);
}

forms::PicturePtr XFlexGrid::box(bool ticked) const {
    return ImageList1->ListImages().Item(ticked ? "ticked" : "empty").Picture();
}

// Entries added by growing are empty texts, so callers fill them in afterwards.
void XFlexGrid::resizeArrays(std::size_t count) {
    mImportWaveform.resize(count);
    mAdjacent.resize(count);
    mFocalSpot.resize(count);
}

// Sets each column to its widest text, header included, plus 120, then shares out spare room
// equally. This replaces the widths that Add_Columns set.
void XFlexGrid::AutoSizeColumns() {
    step([&] {
        auto& grid = *MSFlexGrid1;
        const double width = std::round(grid.Width());
        double total = 0;
        for (std::int32_t c = 0; c < grid.Cols(); ++c) {
            double widest = 0;
            for (std::int32_t r = 0; r < grid.Rows(); ++r) {
                widest = std::max(widest, TextWidth(grid.TextMatrix(r, c)));
            }
            grid.ColWidth(c, std::round(widest + 120));
            total += grid.ColWidth(c);
        }
        if (total < width && grid.Cols() >= 1) {
            // With a grid 3100 wide and four columns totalling 2300, (3100 - 2300 - 360) / 4 is
            // 110, less 5 gives 105 for each column and a new total of 2720. When the result is
            // not positive, the columns keep their text widths.
            const double extra = std::floor((width - total - 360) / grid.Cols()) - 5;
            if (extra > 0) {
                for (std::int32_t c = 0; c < grid.Cols(); ++c) {
                    grid.ColWidth(c, grid.ColWidth(c) + extra);
                }
            }
        }
    });
}

void XFlexGrid::updateButtons() {
    auto& buttons = tbrShock->Buttons();
    // A stored list can hold more than the editor adds up to: add nothing from there either.
    const bool atMost = mNoOfExposures >= kMaxExposures;
    // The upper limit takes precedence: at 30 exposures or more, removing stays enabled even if
    // the minimum is the same number.
    const bool atMinimum = !atMost && mNoOfExposures == mMiniNoOfExposures;
    buttons.Item("pluss").Enabled(!atMost);
    buttons.Item("del").Enabled(!atMinimum);
}

void XFlexGrid::hideEditors() {
    txtEdit->Visible(false);
    cboFSS->Visible(false);
}

// The buttons are refreshed and ButtonClickEvent is raised even if the command changed nothing;
// AddRow and DeleteRow are the events that report a real change.
void XFlexGrid::toolbarClick(forms::Button& button) {
    if (mLocked) {
        return;
    }
    const std::string key = button.Key();
    step([&] { ToolbarCommand(key); });
    updateButtons();
    RaiseEvent(ButtonClickEvent, "ButtonClickEvent");
}

void XFlexGrid::ToolbarCommand(const std::string& key) {
    hideEditors();
    if (key == "pluss") {
        if (mNoOfExposures >= kMaxExposures) {
            return;
        }
        // The count goes up first because AppendExposureRow takes it as the number of the new row.
        // AddRow follows once the row is complete, so a listener can read it.
        ++mNoOfExposures;
        AppendExposureRow();
        RaiseEvent(AddRow, "AddRow");
    } else if (key == "del") {
        removeExposure();
    }
}

// Expects mNoOfExposures to include the new exposure already. For a count of 3, the arrays grow to
// 3 entries, entry 2 is filled, and the grid gets 4 rows with the exposure in row 3.
void XFlexGrid::AppendExposureRow() {
    auto& grid = *MSFlexGrid1;
    const std::int32_t n = mNoOfExposures;
    resizeArrays(static_cast<std::size_t>(n));
    const auto last = static_cast<std::size_t>(n - 1);
    mImportWaveform[last] = "0";
    mAdjacent[last] = "0";
    mFocalSpot[last] = "1";
    grid.Rows(n + 1);
    grid.Row(n);
    grid.RowHeight(n, kRowHeight);
    grid.Col(0);
    grid.TextMatrix(n, 0, label(n));
    grid.CellPicture(box(false));
    if (n >= 2) {
        grid.Col(1);
        grid.CellPicture(box(false));
        grid.CellPictureAlignment(forms::cellCenterBottom);
    }
    grid.TextMatrix(n, 2, HalvexText("23001::Large"));
    // Cell 3 of TextArray is the header of the last column, as cells are counted along row 0
    // first. A "Set mA" caption starts the exposure at 100, any other at 10.
    grid.TextMatrix(n, 3, grid.TextArray(3) == HalvexText("22537::Set mA") ? "100" : "10");
    grid.Col(3);
}

// Removes the current row's exposure and keeps grid, arrays and count in step. Nothing happens
// once the count is down to the minimum.
void XFlexGrid::removeExposure() {
    if (mNoOfExposures <= mMiniNoOfExposures) {
        return;
    }
    auto& grid = *MSFlexGrid1;
    const std::int32_t before = mNoOfExposures;
    std::int32_t r = grid.Row();
    if (r == 0 || r > before) {
        r = before;  // the header row current: the last exposure
    }
    --mNoOfExposures;
    const std::int32_t count = mNoOfExposures;
    Remove_Row(static_cast<std::int16_t>(r));
    // The former second exposure is now first and may have brought its adjacent box along, so the
    // picture is cleared; its stored mark is reset below.
    if (r == 1 && count >= 1) {
        step([&] {
            grid.Row(1);
            grid.Col(1);
            grid.CellPicture(nullptr);
        });
    }
    // Ensures that the highest entry read by the shift exists, even if the arrays were shorter
    // than the count.
    resizeArrays(static_cast<std::size_t>(before));
    // Closes the gap in the arrays. Removing row 2 of 4 copies entry 2 to 1 and entry 3 to 2, and
    // the resize below drops the leftover fourth entry.
    for (std::int32_t i = r; i < before; ++i) {
        const auto to = static_cast<std::size_t>(i - 1), from = static_cast<std::size_t>(i);
        mImportWaveform[to] = mImportWaveform[from];
        mAdjacent[to] = mAdjacent[from];
        mFocalSpot[to] = mFocalSpot[from];
    }
    mAdjacent[0] = "0";
    resizeArrays(static_cast<std::size_t>(std::max(count, 1)));
    for (std::int32_t row = 1; row <= count; ++row) {
        step([&] { grid.TextMatrix(row, 0, label(row)); });
    }
    // The event carries the row number from before the removal, while the count and the remaining
    // rows are already updated.
    RaiseEvent(DeleteRow, "DeleteRow", static_cast<std::uint8_t>(r));
}

// Cell colours apply to the current cell, so the method walks across the row and then restores the
// row and column it found. The header and rows beyond the grid are ignored; exceptCol keeps its
// colours, which sets the edited cell apart.
void XFlexGrid::colourRow(std::int32_t row, Colours colours, std::int32_t exceptCol) {
    auto& grid = *MSFlexGrid1;
    if (row < 1 || row >= grid.Rows()) {
        return;
    }
    const std::int32_t savedRow = grid.Row(), savedCol = grid.Col();
    grid.Row(row);
    for (std::int32_t c = 0; c < grid.Cols(); ++c) {
        if (c == exceptCol) {
            continue;
        }
        grid.Col(c);
        switch (colours) {
            case Colours::plain:
                grid.CellBackColor(kWhite);
                grid.CellForeColor(kBlack);
                break;
            case Colours::highlighted:
                grid.CellBackColor(forms::sysHighlight);
                grid.CellForeColor(kWhite);
                break;
            case Colours::edit:
                grid.CellBackColor(forms::sysButtonFace);
                grid.CellForeColor(kBlack);
                break;
        }
    }
    grid.Row(savedRow);
    grid.Col(savedCol);
}

void XFlexGrid::colourAllRows(Colours colours) {
    for (std::int32_t r = 1; r < MSFlexGrid1->Rows(); ++r) {
        colourRow(r, colours);
    }
}

// --- mouse and keys ---------------------------------------------------------------------

void XFlexGrid::gridMouseDown(std::int16_t button, float y) {
    step([&] {
        auto& grid = *MSFlexGrid1;
        // A right press sets the current cell from the mouse position here; outside the cells it
        // falls back to the row pressed last and to column 0.
        if (button == forms::rightButton) {
            grid.Row(grid.MouseRow() < grid.Rows() ? grid.MouseRow() : mLastRow);
            grid.Col(grid.MouseCol() < grid.Cols() ? grid.MouseCol() : 0);
        }
        // Below the last drawn row: the row pressed before.
        if (y >= kRowHeight && grid.MouseRow() >= grid.Rows()) {
            grid.Row(mLastRow);
        }
        // Clears the old highlight and makes the selection colours plain; gridMouseUp applies the
        // new highlight when the button is released. Redraw is off meanwhile so the rows change in
        // one go.
        if (grid.Row() != 0) {
            grid.Redraw(false);
            colourAllRows(Colours::plain);
            grid.BackColorSel(kWhite);
            grid.ForeColorSel(kBlack);
            mLastRow = grid.Row();
            grid.Redraw(true);
        } else {
            grid.CellForeColor(kBlack);
            grid.CellBackColor(forms::sysButtonFace);
            grid.ForeColorSel(kBlack);
            grid.BackColorSel(forms::sysButtonFace);
            grid.Redraw(true);
            mLastRow = 0;
        }
    });
}

// Where a click lands decides what opens; the zones follow the cells as drawn.
void XFlexGrid::gridMouseUp(std::int16_t button, float x, float y) {
    auto& grid = *MSFlexGrid1;
    // Forgets the cell of the former edit. While both are 0, editKeyUp and focalSpotChosen write
    // nothing; openText and openFocalSpot set them again.
    mCurrentColumn = 0;
    mCurrentRow = 0;
    const std::int32_t row = grid.Row(), col = grid.Col();
    if (row == 0) {
        hideEditors();
        return;
    }
    if (mLocked) {
        step([&] { colourRow(row, Colours::highlighted); });
        return;
    }
    // A release over the header or below the last row only highlights the current row and opens
    // nothing.
    if (y < grid.RowHeight(0) || grid.MouseRow() >= grid.Rows()) {
        hideEditors();
        grid.ForeColorSel(kWhite);
        grid.BackColorSel(forms::sysHighlight);
        step([&] { colourRow(row, Colours::highlighted); });
        return;
    }
    if (row == 1 && col == 1) {
        hideEditors();
        return;
    }
    step([&] {
        if (col == 3 && button == forms::leftButton) {
            openText();
        } else if (col == 2 && button == forms::leftButton) {
            openFocalSpot();
        } else if (col == 0 && x - grid.cellRect(row, 0).left <= 225) {
            hideEditors();
            // Measured from the cell's left edge, 45 to 225 counts as the check box; below 45 the
            // click only closes an open editor.
            if (x - grid.cellRect(row, 0).left >= 45) {
                RaiseEvent(ItemClickEvent, "ItemClickEvent", static_cast<std::uint8_t>(row),
                           static_cast<std::uint8_t>(1));
            }
        } else if (col == 1) {
            const forms::CellRect cell = grid.cellRect(row, 1);
            // The adjacent box sits in the middle of its cell, with a zone of 90 to each side. For
            // a cell at 1500 that is 900 wide, the middle is 1950 and clicks from 1860 to 2040
            // count.
            const double middle = cell.left + std::floor(cell.width / 2);
            hideEditors();
            if (x >= middle - 90 && x <= middle + 90) {
                RaiseEvent(ItemClickEvent, "ItemClickEvent", static_cast<std::uint8_t>(row),
                           static_cast<std::uint8_t>(2));
            }
        } else {
            hideEditors();
        }
    });
    // A step of its own, so the row is coloured even if opening an editor or a listener failed
    // above.
    step([&] {
        if (col == 2 || col == 3) {
            colourRow(row, Colours::edit, col);
        } else {
            colourRow(row, Colours::highlighted);
        }
    });
}

// From the keys: Enter or F2 opens the current cell's editor as a click does; on a cell
// without one, Enter moves down a row. (Space ticks the row's import mark on its release.)
void XFlexGrid::gridKeyDown(std::int16_t& keyCode, std::int16_t shift) {
    if (shift != 0 || (keyCode != forms::keyReturn && keyCode != forms::keyF2)) {
        return;
    }
    const bool enter = keyCode == forms::keyReturn;
    // Clearing the code uses up the key, also in a locked grid or on the header row, so it must be
    // read into enter beforehand.
    keyCode = 0;
    auto& grid = *MSFlexGrid1;
    const std::int32_t row = grid.Row(), col = grid.Col();
    if (row < 1 || mLocked) {
        return;
    }
    step([&] {
        if (col == 2 || col == 3) {
            colourRow(row, Colours::edit, col);
            col == 3 ? openText() : openFocalSpot();
        } else if (enter && row + 1 < grid.Rows()) {
            colourRow(row, Colours::plain);
            grid.Row(row + 1);
            colourRow(row + 1, Colours::highlighted);
        }
    });
}

// Remembers the cell being edited, so that later writes go to it and do not depend on the grid's
// current cell.
void XFlexGrid::openText() {
    auto& grid = *MSFlexGrid1;
    cboFSS->Visible(false);
    mCurrentColumn = static_cast<std::uint8_t>(grid.Col());
    mCurrentRow = static_cast<std::uint8_t>(grid.Row());
    txtEdit->MaxLength(kNumberLength);
    placeText();
}

// Lays the text box over the grid's current cell, so Row and Col must be set before the call. Both
// openText and the Enter key in editKeyPress use it.
void XFlexGrid::placeText() {
    auto& grid = *MSFlexGrid1;
    txtEdit->Move(grid.Left() + grid.CellLeft() + 20, grid.Top() + grid.CellTop() + 25,
                  grid.CellWidth(), grid.CellHeight());
    // Kept for cancelText, and taken anew for each cell, so Escape restores only the cell being
    // edited and not those passed with Enter.
    editedFrom_ = grid.Text();
    txtEdit->Text(editedFrom_);
    txtEdit->Visible(true);
    txtEdit->ZOrder(0);
    txtEdit->SelStart(0);
    txtEdit->SelLength(automation::Len(txtEdit->Text()));
    step([&] { txtEdit->SetFocus(); });
}

void XFlexGrid::openFocalSpot() {
    auto& grid = *MSFlexGrid1;
    txtEdit->Visible(false);
    mCurrentColumn = static_cast<std::uint8_t>(grid.Col());
    mCurrentRow = static_cast<std::uint8_t>(grid.Row());
    cboFSS->Move(grid.Left() + grid.CellLeft() + 100, grid.Top() + grid.CellTop(),
                 std::max(0.0, grid.CellWidth() - 120), cboFSS->Height());
    // Showing the cell's choice is no pick.
    editedFrom_ = grid.Text();
    // Setting the text can run focalSpotChosen, which returns at once while this flag is set. The
    // step around the text makes sure the flag is cleared even if the text is not in the list.
    opening_ = true;
    step([&] { cboFSS->Text(editedFrom_); });
    opening_ = false;
    cboFSS->Visible(true);
    cboFSS->ZOrder(0);
    step([&] { cboFSS->SetFocus(); });
}

// Filters characters before they reach the text box; setting the key to 0 drops it. Digits, the
// point and backspace (8) pass, and a comma only where the locale uses it as the decimal sign.
void XFlexGrid::editKeyPress(std::int16_t& key) {
    if (key == ',') {
        if (!LocaleUsesDecimalComma()) {
            key = 0;
        }
        return;
    }
    if (key == 13) {
        step([&] {
            auto& grid = *MSFlexGrid1;
            // Enter moves the editor to the same column of the next exposure and closes it on the
            // last one. The columns are sized before placeText, which takes its position and width
            // from the cell.
            if (mCurrentRow < mNoOfExposures) {
                AutoSizeColumns();
                colourRow(mCurrentRow, Colours::plain);
                ++mCurrentRow;
                grid.Row(mCurrentRow);
                colourRow(mCurrentRow, Colours::edit);
                grid.Col(mCurrentColumn);
                placeText();
            } else {
                // The grid takes the keys before the editor goes, or they would leave it.
                grid.SetFocus();
                txtEdit->Visible(false);
                colourRow(grid.Row(), Colours::highlighted);
            }
        });
        return;
    }
    if (!((key >= '0' && key <= '9') || key == 8 || key == '.')) {
        key = 0;
    }
}

// Writes the text to the cell after each key and reports it, so listeners see every intermediate
// value. After Enter has moved the editor on, the release of that key writes the next cell's own
// text back to it.
void XFlexGrid::editKeyUp() {
    // A closed editor writes nothing.
    if (!txtEdit->Visible() || mLocked) {
        return;
    }
    step([&] {
        if (mCurrentRow != 0 && mCurrentColumn != 0) {
            MSFlexGrid1->TextMatrix(mCurrentRow, mCurrentColumn, automation::Trim(txtEdit->Text()));
            RaiseEvent(ItemClickEvent, "ItemClickEvent", mCurrentRow,
                       static_cast<std::uint8_t>(mCurrentColumn + 1));
        }
    });
    step([&] { txtEdit->Width(MSFlexGrid1->CellWidth()); });
}

// Closes the editor and puts back the text the cell had when it was opened. If 100 was changed to
// 125, the cell returns to 100 and listeners get an event to read it again; an unchanged cell
// raises none.
void XFlexGrid::cancelText() {
    if (!txtEdit->Visible() || mLocked) {
        return;
    }
    step([&] { MSFlexGrid1->SetFocus(); });
    txtEdit->Visible(false);
    step([&] {
        if (mCurrentRow != 0 && mCurrentColumn != 0 &&
            MSFlexGrid1->TextMatrix(mCurrentRow, mCurrentColumn) != editedFrom_) {
            MSFlexGrid1->TextMatrix(mCurrentRow, mCurrentColumn, editedFrom_);
            RaiseEvent(ItemClickEvent, "ItemClickEvent", mCurrentRow,
                       static_cast<std::uint8_t>(mCurrentColumn + 1));
        }
    });
    step([&] { colourRow(MSFlexGrid1->Row(), Colours::highlighted); });
}

void XFlexGrid::cancelFocalSpot() {
    if (!cboFSS->Visible() || mLocked) {
        return;
    }
    // Choosing the cell's former text again writes it back and tells the page.
    step([&] { cboFSS->Text(editedFrom_); });
    step([&] { MSFlexGrid1->SetFocus(); });
    cboFSS->Visible(false);
    step([&] { colourRow(MSFlexGrid1->Row(), Colours::highlighted); });
}

// Stores the choice as the cell's text and as a code, "1" for Large and "0" for any other text.
// Choosing Large in row 2 raises FSSClick with 2, 3 and 1.
void XFlexGrid::focalSpotChosen() {
    if (opening_ || mLocked) {
        return;
    }
    step([&] {
        if (mCurrentRow != 0 && mCurrentColumn != 0) {
            MSFlexGrid1->TextMatrix(mCurrentRow, mCurrentColumn, automation::Trim(cboFSS->Text()));
            const bool large = isText(cboFSS->Text(), "23001::Large");
            mFocalSpot.at(static_cast<std::size_t>(mCurrentRow - 1)) = large ? "1" : "0";
            RaiseEvent(FSSClick, "FSSClick", mCurrentRow,
                       static_cast<std::uint8_t>(mCurrentColumn + 1),
                       static_cast<std::uint8_t>(large ? 1 : 0));
        }
    });
    AutoSizeColumns();
    // Sizing the columns can move and widen the cell, so the combo box is placed over it again.
    step([&] {
        cboFSS->Left(MSFlexGrid1->Left() + MSFlexGrid1->CellLeft() + 100);
        cboFSS->Width(MSFlexGrid1->CellWidth());
    });
}

// Scrolls by a page, the number of header-height rows that fit in the grid, and does nothing when
// a page exceeds the row count. With a page of 8 and 31 rows, scrolling down from row 10 goes to
// 18, 26 and then 30, the last row; scrolling up stops at row 1.
void XFlexGrid::wheel(std::int32_t rotation) {
    step([&] {
        auto& grid = *MSFlexGrid1;
        const auto page = static_cast<std::int32_t>(std::floor(grid.Height() / grid.RowHeight(0)));
        if (page > grid.Rows()) {
            return;
        }
        if (rotation > 0) {
            grid.TopRow(std::max(1, grid.TopRow() - page));
        } else {
            grid.TopRow(std::min(grid.Rows() - 1, grid.TopRow() + page));
        }
    });
}

// Runs on each click in the grid and takes the wheel hook only when no window holds it, so a hook
// in use is left alone. A missing view is created and connected first.
void XFlexGrid::hook() {
    if (HookedListViewHwnd() != 0) {
        return;
    }
    step([&] {
        if (!mlvFlexView) {
            mlvFlexView = std::make_shared<CListView2>();
            mlvFlexView->MouseWheelEvent.connect(
                [this](std::int32_t& rotation) { wheel(rotation); });
        }
        mlvFlexView->Init(MSFlexGrid1->hWnd(), false);
    });
}

}  // namespace testlib
