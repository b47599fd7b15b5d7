// The survey view's in-place editor (a text box over the current cell, the date picker over
// the two Image Quality date cells), the Enter walk between input cells, column sizing and
// the mouse wheel.
#include "testlib/XResultMQSA.h"

#include "XResultMQSAShared.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <automation/dates.h>
#include <automation/strings.h>

#include "testlib/CResultMQSA.h"

namespace testlib {

using namespace mqsa_view;

namespace {

constexpr double kRightAllowance = 280;
// An editor narrower than this would hide what is typed: its column is scrolled into sight.
constexpr double kLeastEditorWidth = 300;

double whole(double value) {
    return std::nearbyint(value);
}

// The picker's date as date 1 or 2 of Image Quality: day, month, year and the date text.
void storePickerDate(CResultMQSA& r, const forms::DTPicker& p, bool first) {
    const std::string d = std::to_string(p.Day());
    const std::string m = std::to_string(p.Month());
    const std::string y = std::to_string(p.Year());
    const std::string text = automation::shortDateText(p.Value());
    if (first) {
        r.IQDay1(d);
        r.IQMonth1(m);
        r.IQYear1(y);
        r.IQDate1(text);
    } else {
        r.IQDay2(d);
        r.IQMonth2(m);
        r.IQYear2(y);
        r.IQDate2(text);
    }
}

}  // namespace

bool mqsa_view::setPickerDate(forms::DTPicker& picker, const std::string& day,
                              const std::string& month, const std::string& year) {
    std::int32_t d = 0;
    std::int32_t m = 0;
    std::int32_t y = 0;
    const bool read = automation::skipOnError([&] {
        d = automation::CInt(automation::Variant(day));
        m = automation::CInt(automation::Variant(month));
        y = automation::CInt(automation::Variant(year));
    });
    if (!read || m < 1 || m > 12 || d < 1 || y < 100 || y > 9999) {
        return false;
    }
    const automation::Date date = automation::DateSerial(y, m, d);
    if (automation::Day(date) != d || automation::Month(date) != m) {
        return false;  // 31 April, 29 February of a common year: no date
    }
    return automation::skipOnError([&] { picker.Value(date); });
}

// --- the editor

void XResultMQSA::FocusCurrentGrid() {
    if (mCurrentGrid) {
        skip([&] { mCurrentGrid->SetFocus(); });
    }
}

void XResultMQSA::ShowCellEditor() {
    skip([&] { DTPickerImageQuality->Visible(false); });
    if (!mCurrentGrid) {
        return;
    }
    auto& g = *mCurrentGrid;
    forms::Color colour = 0;
    skip([&] { colour = g.CellBackColor(); });
    if (!inputColour(colour)) {
        skip([&] { txtEdit->Visible(false); });
        FocusCurrentGrid();
        return;
    }
    skip([&] { g.ScrollTrack(true); });
    if (mCurrentGridID == 12 && g.Row() == 1 && (g.Col() == 1 || g.Col() == 2)) {
        showDateEditor();
        return;
    }
    skip([&] { placeTextEditor(); });
    mEditedCell = {mCurrentGrid, mCurrentGridID, g.Row(), g.Col(), g.Text()};
    // Tab leaves the editor as it leaves its grid.
    txtEdit->tabsAfter(mCurrentGrid);
    skip([&] {
        const std::string text = automation::Trim(g.Text());
        txtEdit->Text(text);
        txtEdit->SelStart(0);
        txtEdit->SelLength(automation::Len(text));
    });
    skip([&] { txtEdit->BackColor(colour); });
    const forms::Color back = txtEdit->BackColor();
    mCellInputKind = back == kUnsigned ? 2 : back == kSigned ? 3 : 1;
    skip([&] { txtEdit->FontBold(g.CellFontBold()); });
    skip([&] {
        ensureWheelObject();
        mMouseWheelScroll->InitMQSATB(txtEdit->hWnd(), true);
    });
    skip([&] { txtEdit->Visible(true); });
    skip([&] { txtEdit->SetFocus(); });
}

void XResultMQSA::placeTextEditor() {
    auto& g = *mCurrentGrid;
    const double FL = mCurrentFrame ? mCurrentFrame->Left() : 0;
    const double FT = mCurrentFrame ? mCurrentFrame->Top() : 0;
    const double PL = Picture1->Left();
    const double PT = Picture1->Top();
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    // Measured again after the grid scrolled: the editor lies on its cell's part in sight,
    // never wider, so a click on a cell beside it reaches that cell.
    for (int pass = 0; pass < 3; ++pass) {
        const double L = g.Left();
        const double T = g.Top();
        const double cl = g.CellLeft();
        const double ct = g.CellTop();
        const double cw = g.CellWidth();
        const double ch = g.CellHeight();
        const double R = whole(L + (cl + cw));
        const double GR = whole(L + g.Width());
        const double B = whole(T + (ct + ch));
        const double GB = whole(T + g.Height());
        left = whole(L + cl + FL + PL);
        top = whole(T + ct + FT + PT);
        width = cw;
        height = ch;
        if (R < GR && B < GB) {
            // whole cell in view
        } else if (R >= GR && B <= GB) {
            const double visible = cw - (R - GR);
            if (visible < kRightAllowance + kLeastEditorWidth && pass == 0 &&
                g.LeftCol() != g.Col()) {
                g.LeftCol(g.Col());
                continue;
            }
            // Past the allowance; a cell wider than the grid shows what it can.
            width = visible > kRightAllowance ? visible - kRightAllowance : visible;
        } else if (R < GR && B >= GB) {
            height = ch - (B - GB);
        } else {
            width = cw - (R - GR);
            height = ch - (B - GB);
        }
        if ((width > 0 && height > 0) || pass > 0) {
            break;
        }
        // Out of sight: the grid shows the cell first, or the keys would type into a cell
        // the person cannot see.
        bringCurrentCellIntoView();
    }
    txtEdit->Move(left, top, std::max(width, kLeastEditorWidth), std::max(height, 15.0));
}

void XResultMQSA::showDateEditor() {
    auto& g = *mCurrentGrid;
    DTPickerImageQuality->tabsAfter(mCurrentGrid);
    skip([&] { txtEdit->Visible(false); });
    FocusCurrentGrid();
    skip([&] {
        // The picker lies in the grid's frame: the cell's place there (as designed, the view's
        // place less the frame's and the page container's lefts, 1680).
        DTPickerImageQuality->Left(whole(g.Left() + g.CellLeft()));
        DTPickerImageQuality->Width(g.CellWidth());
        DTPickerImageQuality->Top(whole(g.Top() + g.CellTop()));
        DTPickerImageQuality->Height(g.CellHeight());
    });
    if (mResultMQSA) {
        auto& r = *mResultMQSA;
        const bool first = g.Col() == 1;
        const std::string day = first ? r.IQDay1() : r.IQDay2();
        if (!day.empty()) {
            // One write of the three parts; parts that form no date leave the record alone.
            if (setPickerDate(*DTPickerImageQuality, day, first ? r.IQMonth1() : r.IQMonth2(),
                              first ? r.IQYear1() : r.IQYear2())) {
                const std::string text = automation::shortDateText(DTPickerImageQuality->Value());
                first ? r.IQDate1(text) : r.IQDate2(text);
            }
        } else {
            storePickerDate(r, *DTPickerImageQuality, first);
        }
        skip([&] { g.Text(first ? r.IQDate1() : r.IQDate2()); });
    }
    skip([&] { DTPickerImageQuality->Visible(true); });
}

void XResultMQSA::DTPickerImageQuality_Change() {
    if (!mCurrentGrid) {
        return;
    }
    auto& g = *mCurrentGrid;
    const auto& p = *DTPickerImageQuality;
    const std::string text = automation::shortDateText(p.Value());
    skip([&] { g.Text(text); });
    if (!mResultMQSA) {
        return;
    }
    storePickerDate(*mResultMQSA, p, g.Col() == 1);
}

void XResultMQSA::txtEdit_KeyPress(std::int16_t& keyAscii) {
    if (keyAscii == forms::keyEscape) {
        keyAscii = 0;  // the edit was cancelled on its key down
        return;
    }
    if (keyAscii == 13) {
        mEnterKeyBusy = true;
        keyAscii = 0;
        if (mCurrentGrid) {
            skip([&] { AutoSizeGridColumns(*mCurrentGrid); });
        }
        mMoveNextPending = true;
        bool found = false;
        skip([&] { found = MoveToNextInputCell(); });
        if (found) {
            skip([&] { ShowCellEditor(); });
        }
        mEnterKeyBusy = false;
        return;
    }
    if (mCellInputKind == 3 && (keyAscii == 43 || keyAscii == 45)) {
        return;
    }
    if ((mCellInputKind == 2 || mCellInputKind == 3) && !IsAllowedNumericKey(keyAscii)) {
        keyAscii = 0;
    }
}

void XResultMQSA::gridKeyDown(std::int32_t id, std::int16_t& keyCode, std::int16_t shift) {
    if (forms::editOfKey(keyCode, shift) == forms::EditCommand::paste) {
        if (openEditorToPaste(id)) {
            skip([&] { txtEdit->pressKey(keyCode, shift); });
            keyCode = 0;
        }
        return;
    }
    if (shift != 0 ||
        (keyCode != forms::keySpace && keyCode != forms::keyReturn && keyCode != forms::keyF2)) {
        return;
    }
    const auto grid = gridOf(id);
    const bool checkCell =
        id == 11 && grid->Col() >= 1 && (grid->Row() == 5 || grid->Row() == 8 || grid->Row() == 11);
    // A check cell is ticked by Space alone, as a check box is.
    if (!checkCell || keyCode == forms::keySpace) {
        gridClick(id);
    }
    // The date editor opened by the keys takes them, or they could not change its date.
    if (DTPickerImageQuality->Visible()) {
        skip([&] { DTPickerImageQuality->SetFocus(); });
    }
    keyCode = 0;
}

void XResultMQSA::gridKeyPress(std::int32_t id, std::int16_t& keyAscii) {
    // Space and Enter acted on their key down.
    const auto typed = forms::typedCharacter(keyAscii);
    if (!typed) {
        return;
    }
    keyAscii = 0;
    const auto grid = gridOf(id);
    forms::Color colour = 0;
    skip([&] { colour = grid->CellBackColor(); });
    if (id == 12 && grid->Row() == 1 && grid->Col() <= 2) {
        // A date cell: its picker opens and takes the digit.
        gridClick(id);
        if (DTPickerImageQuality->Visible()) {
            skip([&] { DTPickerImageQuality->SetFocus(); });
            skip([&] { DTPickerImageQuality->typeCharacter(*typed); });
        }
        return;
    }
    if (!inputColour(colour)) {
        return;  // no cell to type into
    }
    gridClick(id);
    if (txtEdit->Visible() && txtEdit->hasFocus()) {
        // The whole text is selected: what is typed replaces it, through the editor's filter.
        skip([&] { txtEdit->typeCharacter(*typed); });
    }
}

bool XResultMQSA::openEditorToPaste(std::int32_t id) {
    const auto grid = gridOf(id);
    forms::Color colour = 0;
    skip([&] { colour = grid->CellBackColor(); });
    const bool dateCell = id == 12 && grid->Row() == 1 && grid->Col() <= 2;
    const bool checkCell =
        id == 11 && grid->Col() >= 1 && (grid->Row() == 5 || grid->Row() == 8 || grid->Row() == 11);
    if (!inputColour(colour) || dateCell || checkCell) {
        return false;
    }
    gridClick(id);
    // The whole text is selected: the paste replaces it, as a typed character does.
    return txtEdit->Visible() && txtEdit->hasFocus();
}

void XResultMQSA::gridMouseDown(std::int32_t id, std::int16_t button) {
    if (button != forms::middleButton) {
        return;
    }
    const auto grid = gridOf(id);
    const std::int32_t row = grid->MouseRow();
    const std::int32_t col = grid->MouseCol();
    if (row < 0 || row >= grid->Rows() || col < 0 || col >= grid->Cols()) {
        return;
    }
    skip([&] {
        grid->Row(row);
        grid->Col(col);
    });
    if (openEditorToPaste(id)) {
        skip([&] { txtEdit->operatorPaste(forms::Board::selection); });
    }
}

void XResultMQSA::cancelCellEdit() {
    const EditedCell cell = mEditedCell;
    if (cell.grid && cell.grid == mCurrentGrid) {
        skip([&] {
            cell.grid->Row(cell.row);
            cell.grid->Col(cell.col);
            cell.grid->Text(cell.text);
        });
        mCurrentGridID = cell.id;
        skip([&] { PrepareMQSAGridMerge(); });
        skip([&] { CalculateMQSAGrid(); });
    }
    skip([&] { txtEdit->Visible(false); });
    FocusCurrentGrid();
}

void XResultMQSA::txtEdit_KeyUp() {
    // Into the cell the editor lies over, which it was opened on.
    const EditedCell& cell = mEditedCell;
    if (cell.grid && cell.grid == mCurrentGrid) {
        skip([&] { cell.grid->TextMatrix(cell.row, cell.col, txtEdit->Text()); });
    }
    skip([&] { PrepareMQSAGridMerge(); });
    skip([&] { CalculateMQSAGrid(); });
}

void XResultMQSA::txtEdit_LostFocus() {
    if (txtEdit->Visible()) {
        skip([&] { txtEdit->Visible(false); });
    }
    if (mMouseWheelScroll) {
        skip([&] { mMouseWheelScroll->UnInitMQSATB(txtEdit->hWnd(), true); });
    }
    if (mCurrentGrid) {
        skip([&] { AutoSizeGridColumns(*mCurrentGrid); });
    }
}

void XResultMQSA::cassetteSize_KeyPress(std::int16_t& keyAscii) {
    const std::int16_t k = keyAscii;
    const bool allowed = (k >= 48 && k <= 57) || k == 46 || k == 120 || k == 88 || k == 42 ||
                         k == 32 || k == 8 || (k == 44 && LocaleUsesDecimalComma());
    if (!allowed) {
        keyAscii = 0;
    }
}

bool XResultMQSA::MoveToNextInputCell() {
    auto& g = *mCurrentGrid;
    const std::int32_t rows = g.Rows();
    const std::int32_t cols = g.Cols();
    const std::int32_t fromRow = g.Row();
    const std::int32_t fromCol = g.Col();
    // Down to the grid's end at most: past its last input cell the walk ends where it was and
    // the editor closes (wrapping to the first cell, whose text the editor selects, had the
    // next keys typed replace what was entered there).
    std::int32_t moves = rows * cols + 1;
    bool pastTheEnd = false;
    while (mMoveNextPending && moves-- > 0) {
        std::int32_t row = g.Row();
        std::int32_t col = g.Col();
        const std::int32_t id = mCurrentGridID;
        bool jumped = true;
        if (id == 6 && row == 2 && col >= 1) {
            row = 4, col = 1;
        } else if (id == 7 && row < 2 && col >= 1) {
            row = row + 1, col = 1;
        } else if (id == 8 && row <= 2) {
            if (col == 1 || col == 2) {
                col = 4;
            } else {
                row = row + 1, col = 1;
            }
        } else if ((id == 9 || id == 10) && (row == 1 || row == 7) && col >= 1) {
            row = row + 1, col = 0;
        } else if (id == 11 && (row == 5 || row == 8 || row == 11)) {
            row = row + 1, col = 1;
        } else if (id == 12 && col == 2 &&
                   (row == 4 || row == 7 || row == 10 || row == 14 || row == 17 || row == 20)) {
            col = 3;
        } else {
            jumped = false;
        }
        if (!jumped) {
            const std::int32_t lastCol = id == 12 ? cols - 2 : cols - 1;
            if (col >= lastCol) {
                col = 0;
                ++row;
            } else {
                ++col;
            }
        }
        if (row >= rows) {
            pastTheEnd = true;
            break;
        }
        row = std::clamp(row, 0, rows - 1);
        col = std::clamp(col, 0, cols - 1);
        g.Row(row);
        g.Col(col);
        if (inputColour(g.CellBackColor())) {
            mMoveNextPending = false;
        }
    }
    const bool found = !mMoveNextPending;
    if (!found) {
        mMoveNextPending = false;
        if (pastTheEnd) {
            g.Row(fromRow);
            g.Col(fromCol);
        }
        // The grid takes the keys before the editor goes, or they would go to the next control.
        FocusCurrentGrid();
        skip([&] { txtEdit->Visible(false); });
    }
    skip([&] { bringCurrentCellIntoView(); });
    skip([&] { g.FocusRect(2); });
    return found;
}

void XResultMQSA::bringCurrentCellIntoView() {
    // A cell out of sight would leave the editor over the last one while typing goes to an
    // unseen cell: the grid is scrolled to show it (the scroll handler holds off while the
    // Enter key's move runs).
    auto& g = *mCurrentGrid;
    if (g.Row() < g.TopRow() || g.CellTop() + g.CellHeight() > g.Height()) {
        g.TopRow(g.Row());
    }
    if (g.Col() < g.LeftCol()) {
        g.LeftCol(g.Col());
    }
}

// --- column sizing

void XResultMQSA::AutoSizeGridColumns(forms::FlexGrid& grid) {
    const std::int32_t rows = grid.Rows();
    const std::int32_t cols = grid.Cols();
    std::vector<bool> skipRow(static_cast<std::size_t>(std::max(rows, 0)), false);
    std::vector<bool> skipCol(static_cast<std::size_t>(std::max(cols, 0)), false);
    if (mPageIndex == 0 || mPageIndex == 2) {
        return;
    }
    auto markRows = [&](std::initializer_list<std::int32_t> marks) {
        for (const auto r : marks) {
            if (r >= 0 && r < rows) {
                skipRow[static_cast<std::size_t>(r)] = true;
            }
        }
    };
    auto markCols = [&](std::initializer_list<std::int32_t> marks) {
        for (const auto c : marks) {
            if (c >= 0 && c < cols) {
                skipCol[static_cast<std::size_t>(c)] = true;
            }
        }
    };
    switch (mPageIndex) {
        case 1:
            markRows({0});
            break;
        case 4:
            markCols({0, 1});
            break;
        case 5:
            if (rows == 10) {
                markRows({0, 1, 2, 8, 9});
            } else if (rows == 7) {
                markRows({0, 1, 2});
            } else if (rows == 2) {
                markRows({0});
            } else if (rows == 13) {
                markRows({0, 1, 2, 3});
            }
            break;
        case 6:
            markRows({1, 5, 6, 7, 31, 32, 33, 34});
            break;
        case 8:
            markRows({5, 6, 8, 12, 15, 18, 21});
            markCols({3});
            break;
        case 9:
            markRows({0});
            break;
        default:
            break;
    }
    grid.Redraw(false);
    const double GW = whole(grid.Width());
    double S = 0;
    const double minimum = mPageIndex == 5 && (rows == 10 || rows == 7) ? 400 : 600;
    for (std::int32_t c = 0; c < cols; ++c) {
        if (skipCol[static_cast<std::size_t>(c)]) {
            S += grid.ColWidth(c);
            continue;
        }
        double M = 0;
        bool measured = false;
        for (std::int32_t r = 0; r < rows; ++r) {
            if (skipRow[static_cast<std::size_t>(r)]) {
                continue;
            }
            measured = true;
            double w = TextWidth(grid.TextMatrix(r, c));
            if (mPageIndex == 9 && r == 1 && c == cols - 1) {
                w *= 1.2;
            }
            M = std::max(M, std::max(w, minimum));
        }
        if (!measured) {
            grid.ColWidth(c, 240);
            S += grid.ColWidth(c);
            continue;
        }
        if (mPageIndex == 6 && c == 0) {
            M = std::max(M, 1100.0);
        }
        skip([&] { grid.ColWidth(c, whole(M + 240)); });
        S += grid.ColWidth(c);
    }
    if (S < GW && cols >= 1) {
        const auto spare = static_cast<std::int32_t>(GW - S);
        std::int32_t E = 0;
        switch (mPageIndex) {
            case 4:
                E = (cols >= 3 ? spare / (cols - 2) - cols - 20 : 0) - 70;
                break;
            case 8:
                E = (cols >= 2 ? spare / (cols - 1) - cols - 25 : 0) - 100;
                break;
            case 1:
                E = spare / cols - cols - 21;
                break;
            case 3:
            case 7:
            case 5:
                E = spare / cols - cols - 21 - 35;
                break;
            case 6:
                E = spare / cols - cols - 21 - 70;
                break;
            case 9:
                E = spare / cols - cols - 21 - 50;
                break;
            default:
                break;
        }
        if (E >= 1) {
            for (std::int32_t c = 0; c < cols; ++c) {
                if (!skipCol[static_cast<std::size_t>(c)]) {
                    skip([&] { grid.ColWidth(c, grid.ColWidth(c) + E); });
                }
            }
        }
    }
    grid.Redraw(true);
}

// --- the mouse wheel

void XResultMQSA::ensureWheelObject() {
    if (mMouseWheelScroll) {
        return;
    }
    mMouseWheelScroll = std::make_shared<CListView2>();
    // The hook registry keeps the object while a window is hooked: the handlers reach the
    // view only while it lives.
    std::weak_ptr<forms::Control> self = weak_from_this();
    mMouseWheelScroll->MouseWheelEventMQSA.connect([this, self](std::int32_t& rotation) {
        if (self.lock()) {
            mMouseWheelScroll_MouseWheelEventMQSA(rotation);
        }
    });
    mMouseWheelScroll->MouseWheelEventMQSATB.connect([this, self] {
        if (self.lock()) {
            mMouseWheelScroll_MouseWheelEventMQSATB();
        }
    });
}

void XResultMQSA::HookGridMouseWheel(std::int32_t hwnd) {
    if (hwnd == mHookedGridHwnd) {
        return;
    }
    ensureWheelObject();
    if (mHookedGridHwnd != 0) {
        skip([&] { mMouseWheelScroll->UnInitMQSA(mHookedGridHwnd, true); });
        mHookedGridHwnd = 0;
    }
    skip([&] { mMouseWheelScroll->InitMQSA(hwnd, true); });
    mHookedGridHwnd = hwnd;
}

void XResultMQSA::UnhookGridMouseWheel() {
    if (mMouseWheelScroll) {
        skip([&] { mMouseWheelScroll->UnInitMQSA(mHookedGridHwnd, true); });
        mHookedGridHwnd = 0;
        mMouseWheelScroll.reset();
    }
}

void XResultMQSA::mMouseWheelScroll_MouseWheelEventMQSA(std::int32_t& rotation) {
    if (!mCurrentGrid) {
        return;
    }
    auto& g = *mCurrentGrid;
    skip([&] {
        const double rowHeight = g.RowHeight(0);
        if (rowHeight <= 0) {
            return;  // no row to measure the page by
        }
        const auto V = static_cast<std::int32_t>(g.Height() / rowHeight);
        const std::int32_t count = g.Rows();
        if (V > count) {
            return;
        }
        std::int32_t top = 0;
        if (rotation > 0) {
            top = std::max(0, g.TopRow() - V);
        } else {
            top = std::min(g.TopRow() + V, count - 1);
            if (V == count && top == count - 1) {
                top = 1;
            }
        }
        g.TopRow(top);
    });
}

void XResultMQSA::mMouseWheelScroll_MouseWheelEventMQSATB() {
    skip([&] { txtEdit->Visible(false); });
    FocusCurrentGrid();
}

}  // namespace testlib
