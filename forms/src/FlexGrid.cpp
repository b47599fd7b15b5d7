/*
 * Keeps a table of cells with text and optional formatting, in which the leading fixed rows and
 * columns stay in place while the rest scroll. cells_, rowLines_ and colLines_ must match rows_
 * and cols_ in size, so a change of shape updates them together. Positions on screen are worked
 * out by Axis, one calculation used for both rows and columns. Pointer and key input finds a
 * target cell and passes it to moveCurrentByOperator, which scrolls it into view and raises the
 * events; the Row and Col properties move the current cell without events.
 */
#include "forms/FlexGrid.h"

#include <algorithm>

#include <automation/error.h>

namespace forms {
namespace {
// Setting a row or column property such as Rows, Row or TopRow out of range raises one of the
// first two; reading or writing a cell or a line's data by a bad index raises
// kSubscriptOutOfRange. The code after each check relies on automation::raise not returning.
constexpr std::int32_t kInvalidRow = 30009;
constexpr std::int32_t kInvalidCol = 30010;
constexpr std::int32_t kCannotRemoveRow = 30015;
constexpr std::int32_t kSubscriptOutOfRange = 381;
constexpr double kDefaultColWidth = 960;
}  // namespace

FlexGrid::FlexGrid() : VisualControl("FlexGrid", 4800, 2400) {
    BackColor(sysWindowBackground);
    ForeColor(sysWindowText);
    resize(rows_, cols_);
}

// --- shape --------------------------------------------------------------------------

void FlexGrid::resize(std::int32_t rows, std::int32_t cols) {
    // Cells and lines that survive keep their contents and settings; new ones are default-made.
    // The indices are clamped last, once the new counts are in place.
    rows_ = rows;
    cols_ = cols;
    cells_.resize(static_cast<std::size_t>(rows));
    for (auto& line : cells_) {
        line.resize(static_cast<std::size_t>(cols));
    }
    rowLines_.resize(static_cast<std::size_t>(rows));
    colLines_.resize(static_cast<std::size_t>(cols));
    clampCurrent();
}

void FlexGrid::clampCurrent() {
    const auto clampTo = [](std::int32_t value, std::int32_t low, std::int32_t high) {
        // std::clamp is undefined when high is below low, which happens with no rows (high is -1);
        // the low bound is taken then.
        return high < low ? low : std::clamp(value, low, high);
    };
    // The current cell is pushed out of the fixed area if a scrollable row exists: with 2 fixed
    // rows of 5, row 1 becomes 2 and row 7 becomes 4. The selection ends need only lie inside the
    // grid.
    row_ = clampTo(row_, fixedRows_ < rows_ ? fixedRows_ : 0, rows_ - 1);
    col_ = clampTo(col_, fixedCols_ < cols_ ? fixedCols_ : 0, cols_ - 1);
    rowSel_ = clampTo(rowSel_, 0, rows_ - 1);
    colSel_ = clampTo(colSel_, 0, cols_ - 1);
    // topRow_ is at least fixedRows_. If every row is fixed it equals rows_, one past the last
    // row, and loops that start from it do nothing.
    topRow_ = clampTo(topRow_, fixedRows_, std::max(fixedRows_, rows_ - 1));
    leftCol_ = clampTo(leftCol_, fixedCols_, std::max(fixedCols_, cols_ - 1));
}

void FlexGrid::Rows(std::int32_t value) {
    // The count may shrink to the fixed rows but not below them.
    if (value < 0 || value < fixedRows_) {
        automation::raise(kInvalidRow);
    }
    resize(value, cols_);
}

void FlexGrid::Cols(std::int32_t value) {
    if (value < 0 || value < fixedCols_) {
        automation::raise(kInvalidCol);
    }
    resize(rows_, value);
}

void FlexGrid::FixedRows(std::int32_t value) {
    // At least one scrollable row stays.
    if (value < 0 || value >= rows_) {
        automation::raise(kInvalidRow);
    }
    fixedRows_ = value;
    clampCurrent();
}

void FlexGrid::FixedCols(std::int32_t value) {
    if (value < 0 || value >= cols_) {
        automation::raise(kInvalidCol);
    }
    fixedCols_ = value;
    clampCurrent();
}

void FlexGrid::requireCell(std::int32_t row, std::int32_t col) const {
    requireRowIndex(row);
    requireColIndex(col);
}

void FlexGrid::requireRowIndex(std::int32_t row) const {
    if (row < 0 || row >= rows_) {
        automation::raise(kSubscriptOutOfRange);
    }
}

void FlexGrid::requireColIndex(std::int32_t col) const {
    if (col < 0 || col >= cols_) {
        automation::raise(kSubscriptOutOfRange);
    }
}

FlexGrid::Cell& FlexGrid::cell(std::int32_t row, std::int32_t col) {
    requireCell(row, col);
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

const FlexGrid::Cell& FlexGrid::cell(std::int32_t row, std::int32_t col) const {
    requireCell(row, col);
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

// --- texts ----------------------------------------------------------------------------

std::string FlexGrid::TextMatrix(std::int32_t row, std::int32_t col) const {
    return cell(row, col).text;
}

void FlexGrid::TextMatrix(std::int32_t row, std::int32_t col, const std::string& value) {
    cell(row, col).text = value;
}

std::string FlexGrid::TextArray(std::int32_t index) const {
    // Cells are numbered row by row: with 4 columns, index 9 is row 2, column 1. The test for no
    // columns must come first in effect, as the division below would be by zero.
    if (cols_ == 0 || index < 0 || index >= rows_ * cols_) {
        automation::raise(kSubscriptOutOfRange);
    }
    return TextMatrix(index / cols_, index % cols_);
}

void FlexGrid::TextArray(std::int32_t index, const std::string& value) {
    if (cols_ == 0 || index < 0 || index >= rows_ * cols_) {
        automation::raise(kSubscriptOutOfRange);
    }
    TextMatrix(index / cols_, index % cols_, value);
}

// Tabs split the item into cells from column 0. With 3 columns, two texts leave the last cell
// empty, and a fourth text is dropped. Without an index the row goes at the end.
void FlexGrid::AddItem(const std::string& item, std::optional<std::int32_t> index) {
    const std::int32_t at = index.value_or(rows_);
    if (at < 0 || at > rows_) {
        automation::raise(kSubscriptOutOfRange);
    }
    std::vector<Cell> line(static_cast<std::size_t>(cols_));
    std::size_t start = 0;
    for (std::int32_t c = 0; c < cols_ && start <= item.size(); ++c) {
        const std::size_t tab = item.find('\t', start);
        line[static_cast<std::size_t>(c)].text =
            item.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    // The line settings are inserted at the same place, so heights, data and merge flags of later
    // rows move down with their cells. The current row keeps its number and may thus stand on
    // another row's contents; it needs no clamping, since the grid only grew.
    cells_.insert(cells_.begin() + at, std::move(line));
    rowLines_.insert(rowLines_.begin() + at, Line{});
    ++rows_;
}

void FlexGrid::RemoveItem(std::int32_t index) {
    requireRowIndex(index);
    // Fixed rows cannot be removed, nor can the last scrollable one.
    if (index < fixedRows_ || rows_ - fixedRows_ <= 1) {
        automation::raise(kCannotRemoveRow);
    }
    cells_.erase(cells_.begin() + index);
    rowLines_.erase(rowLines_.begin() + index);
    --rows_;
    clampCurrent();
}

// Only texts go; the shape, colours, pictures and row and column data stay.
void FlexGrid::Clear() {
    for (auto& line : cells_) {
        for (Cell& c : line) {
            c.text.clear();
        }
    }
}

// --- current cell and scrolling -------------------------------------------------------

void FlexGrid::Row(std::int32_t value) {
    if (value < 0 || value >= rows_) {
        automation::raise(kInvalidRow);
    }
    row_ = value;
    // Moving the current row also collapses the selection to it, so RowSel has to be set after Row
    // to span several rows.
    rowSel_ = value;
}

void FlexGrid::Col(std::int32_t value) {
    if (value < 0 || value >= cols_) {
        automation::raise(kInvalidCol);
    }
    col_ = value;
    colSel_ = value;
}

void FlexGrid::RowSel(std::int32_t value) {
    if (value < 0 || value >= rows_) {
        automation::raise(kInvalidRow);
    }
    rowSel_ = value;
}

void FlexGrid::ColSel(std::int32_t value) {
    if (value < 0 || value >= cols_) {
        automation::raise(kInvalidCol);
    }
    colSel_ = value;
}

// A snapshot for one calculation: the count, fixed count and scroll position are copied, while
// sizes are read from the grid through the lambda. It must be built anew after the grid scrolls or
// changes.
FlexGrid::Axis FlexGrid::rowAxis() const {
    return Axis{rows_, fixedRows_, topRow_, Height(),
                [this](std::int32_t r) { return RowHeight(r); }};
}

FlexGrid::Axis FlexGrid::colAxis() const {
    return Axis{cols_, fixedCols_, leftCol_, Width(),
                [this](std::int32_t c) { return ColWidth(c); }};
}

// The space left for scrollable lines. It turns negative when the fixed lines alone are larger
// than the control.
double FlexGrid::Axis::room() const {
    double room = extent;
    for (std::int32_t i = 0; i < fixed; ++i) {
        room -= size(i);
    }
    return room;
}

// Finds the first scrollable line needed to show the given one, moving as little as possible.
// Fixed lines always show, so they change nothing, and a line before the first becomes the first
// itself.
std::int32_t FlexGrid::Axis::firstShowing(std::int32_t index) const {
    if (index < fixed) {
        return first;
    }
    if (index < first) {
        return index;
    }
    const double space = room();
    std::int32_t top = first;
    double used = 0;
    for (std::int32_t i = top; i <= index; ++i) {
        used += size(i);
    }
    // Leading lines are dropped until the target fits whole. With room 600, lines of 200, first 1
    // and target 5, the sum 1000 falls to 600 and the result is 3. A target larger than the room
    // ends up first.
    while (used > space && top < index) {
        used -= size(top);
        ++top;
    }
    return top;
}

double FlexGrid::Axis::start(std::int32_t index) const {
    double start = 0;
    for (std::int32_t i = 0; i < std::min(index, fixed); ++i) {
        start += size(i);
    }
    if (index >= fixed) {
        for (std::int32_t i = first; i < index; ++i) {
            start += size(i);
        }
        for (std::int32_t i = index; i < first; ++i) {
            start -= size(i);
        }
    }
    return start;
}

std::int32_t FlexGrid::Axis::locate(double position) const {
    double edge = 0;
    for (std::int32_t i = 0; i < fixed; ++i) {
        edge += size(i);
        if (position < edge) {
            return i;
        }
    }
    for (std::int32_t i = first; i < count; ++i) {
        edge += size(i);
        if (position < edge) {
            return i;
        }
    }
    return count;
}

void FlexGrid::TopRow(std::int32_t value) {
    if (value < 0 || value >= rows_) {
        automation::raise(kInvalidRow);
    }
    // Any scrollable row may come first, the last one too.
    const std::int32_t top = std::max(value, fixedRows_);
    if (top != topRow_) {
        topRow_ = top;
        Scroll.raise();
    }
}

void FlexGrid::LeftCol(std::int32_t value) {
    if (value < 0 || value >= cols_) {
        automation::raise(kInvalidCol);
    }
    const std::int32_t left = std::max(value, fixedCols_);
    if (left != leftCol_) {
        leftCol_ = left;
        Scroll.raise();
    }
}

void FlexGrid::showCell(std::int32_t row, std::int32_t col) {
    // Each direction scrolls on its own, so one move can raise Scroll twice.
    TopRow(rowAxis().firstShowing(row));
    LeftCol(colAxis().firstShowing(col));
}

void FlexGrid::moveCurrentByOperator(std::int32_t row, std::int32_t col) {
    if (row == row_ && col == col_) {
        return;
    }
    // LeaveCell comes before the change, so its handlers still see the old cell as current.
    // EnterCell and the two change events come after the cell has moved and been scrolled into
    // view.
    LeaveCell.raise();
    row_ = row;
    col_ = col;
    rowSel_ = row;
    colSel_ = col;
    showCell(row, col);
    EnterCell.raise();
    RowColChange.raise();
    SelChange.raise();
}

void FlexGrid::operatorScroll(std::int32_t rows, std::int32_t cols) {
    // Raised before the move, and also when the grid is already at its end and no Scroll follows.
    OperatorScroll.raise();
    if (rows != 0) {
        TopRow(std::clamp(topRow_ + rows, 0, rows_ - 1));
    }
    if (cols != 0) {
        LeftCol(std::clamp(leftCol_ + cols, 0, cols_ - 1));
    }
}

// --- geometry -------------------------------------------------------------------------

double FlexGrid::defaultRowHeight() const {
    return pixelsToTwips(fontMetric().lineHeightPixels(Font()) + 3);
}

double FlexGrid::ColWidth(std::int32_t col) const {
    requireColIndex(col);
    const double size = colLines_[static_cast<std::size_t>(col)].size;
    // A negative size stands for the default, while 0 is a real width that hides the column.
    return size < 0 ? kDefaultColWidth : size;
}

void FlexGrid::ColWidth(std::int32_t col, double value) {
    requireColIndex(col);
    // -1 returns the column to the default width.
    requireValid(value >= -1);
    colLines_[static_cast<std::size_t>(col)].size = value;
}

double FlexGrid::RowHeight(std::int32_t row) const {
    requireRowIndex(row);
    const double size = rowLines_[static_cast<std::size_t>(row)].size;
    // As with columns, negative means default, but here the default depends on the font.
    return size < 0 ? defaultRowHeight() : size;
}

void FlexGrid::RowHeight(std::int32_t row, double value) {
    requireRowIndex(row);
    requireValid(value >= -1);
    rowLines_[static_cast<std::size_t>(row)].size = value;
}

std::int16_t FlexGrid::ColAlignment(std::int32_t col) const {
    requireColIndex(col);
    return colLines_[static_cast<std::size_t>(col)].alignment;
}

void FlexGrid::ColAlignment(std::int32_t col, std::int16_t value) {
    requireColIndex(col);
    requireValid(value >= cellLeftTop && value <= cellGeneral);
    colLines_[static_cast<std::size_t>(col)].alignment = value;
}

std::int32_t FlexGrid::ColData(std::int32_t col) const {
    requireColIndex(col);
    return colLines_[static_cast<std::size_t>(col)].data;
}

void FlexGrid::ColData(std::int32_t col, std::int32_t value) {
    requireColIndex(col);
    colLines_[static_cast<std::size_t>(col)].data = value;
}

std::int32_t FlexGrid::RowData(std::int32_t row) const {
    requireRowIndex(row);
    return rowLines_[static_cast<std::size_t>(row)].data;
}

void FlexGrid::RowData(std::int32_t row, std::int32_t value) {
    requireRowIndex(row);
    rowLines_[static_cast<std::size_t>(row)].data = value;
}

double FlexGrid::CellLeft() const {
    return colAxis().start(col_);
}

double FlexGrid::CellTop() const {
    return rowAxis().start(row_);
}

CellFormat FlexGrid::cellFormat(std::int32_t row, std::int32_t col) const {
    requireCell(row, col);
    const Cell& c = cell(row, col);
    // A cell is fixed if either its row or its column is. That affects only the background
    // fallback; a colour set on the cell itself wins even there.
    const bool fixed = row < fixedRows_ || col < fixedCols_;
    return CellFormat{c.text,
                      c.backColor.value_or(fixed ? backColorFixed_ : BackColor()),
                      c.foreColor.value_or(ForeColor()),
                      c.bold.value_or(Font().Bold),
                      c.alignment.value_or(ColAlignment(col)),
                      c.picture,
                      c.pictureAlignment};
}

// The rectangle covers this cell alone, not the cells merged with it, and is not clipped: its left
// or top can be negative when the cell is scrolled off.
CellRect FlexGrid::cellRect(std::int32_t row, std::int32_t col) const {
    requireCell(row, col);
    return CellRect{colAxis().start(col), rowAxis().start(row), ColWidth(col), RowHeight(row)};
}

std::int32_t FlexGrid::lastVisibleRow() const {
    // Looks up the last twip inside the control, so a partly shown row counts. When the rows end
    // above it, locate returns rows_ and the minimum brings that back to the last row.
    return std::min(rows_ - 1, rowAxis().locate(std::max(0.0, Height() - 1)));
}

std::int32_t FlexGrid::lastVisibleCol() const {
    return std::min(cols_ - 1, colAxis().locate(std::max(0.0, Width() - 1)));
}

// A point beyond the cells gives rows_ or cols_, so the results need a range check before use as
// indices.
void FlexGrid::locate(float x, float y, std::int32_t& row, std::int32_t& col) const {
    row = rowAxis().locate(y);
    col = colAxis().locate(x);
}

// --- cell formatting ------------------------------------------------------------------

Color FlexGrid::CellBackColor() const {
    // The same fallback as in cellFormat; the two must agree, or the property would report a
    // colour other than the one given for drawing.
    return cell(row_, col_)
        .backColor.value_or(row_ < fixedRows_ || col_ < fixedCols_ ? backColorFixed_ : BackColor());
}
void FlexGrid::CellBackColor(Color value) {
    // Affects the current cell only, whatever the selection. Once set, the cell no longer follows
    // BackColor or the fixed colour.
    cell(row_, col_).backColor = value;
}
Color FlexGrid::CellForeColor() const {
    return cell(row_, col_).foreColor.value_or(ForeColor());
}
void FlexGrid::CellForeColor(Color value) {
    cell(row_, col_).foreColor = value;
}
bool FlexGrid::CellFontBold() const {
    return cell(row_, col_).bold.value_or(Font().Bold);
}
void FlexGrid::CellFontBold(bool value) {
    cell(row_, col_).bold = value;
}
std::int16_t FlexGrid::CellAlignment() const {
    return cell(row_, col_).alignment.value_or(ColAlignment(col_));
}
void FlexGrid::CellAlignment(std::int16_t value) {
    requireValid(value >= cellLeftTop && value <= cellGeneral);
    cell(row_, col_).alignment = value;
}
PicturePtr FlexGrid::CellPicture() const {
    return cell(row_, col_).picture;
}
void FlexGrid::CellPicture(PicturePtr value) {
    cell(row_, col_).picture = std::move(value);
}
std::int16_t FlexGrid::CellPictureAlignment() const {
    return cell(row_, col_).pictureAlignment;
}
void FlexGrid::CellPictureAlignment(std::int16_t value) {
    requireValid(value >= cellLeftTop && value <= cellGeneral);
    cell(row_, col_).pictureAlignment = value;
}

// --- merging --------------------------------------------------------------------------

void FlexGrid::MergeCells(std::int16_t value) {
    requireValid(value >= mergeNever && value <= mergeRestrictAll);
    mergeCells_ = value;
}

bool FlexGrid::MergeRow(std::int32_t row) const {
    requireRowIndex(row);
    return rowLines_[static_cast<std::size_t>(row)].merge;
}

void FlexGrid::MergeRow(std::int32_t row, bool value) {
    requireRowIndex(row);
    rowLines_[static_cast<std::size_t>(row)].merge = value;
}

bool FlexGrid::MergeCol(std::int32_t col) const {
    requireColIndex(col);
    return colLines_[static_cast<std::size_t>(col)].merge;
}

void FlexGrid::MergeCol(std::int32_t col, bool value) {
    requireColIndex(col);
    colLines_[static_cast<std::size_t>(col)].merge = value;
}

// Restricted merging: across columns (modes 3 and 4) only where the cells above merge
// across as well; down rows (modes 2 and 4) only where the cells to the left merge down
// as well. Fixed and scrollable cells never merge with each other.
bool FlexGrid::mergesAcross(std::int32_t row, std::int32_t col) const {
    if (mergeCells_ == mergeNever || col < 1 || !MergeRow(row) ||
        (col - 1 < fixedCols_) != (col < fixedCols_) ||
        cell(row, col - 1).text != cell(row, col).text) {
        return false;
    }
    const bool restricted = mergeCells_ == mergeRestrictColumns || mergeCells_ == mergeRestrictAll;
    // The recursion climbs to row 0, so in a restricted mode row 2 merges here only if rows 1 and
    // 0 do as well, each with its own MergeRow flag set.
    return !restricted || row == 0 || mergesAcross(row - 1, col);
}

// The counterpart of mergesAcross with the roles of row and column swapped: it tells whether the
// cell joins the one above, and its recursion runs left to column 0.
bool FlexGrid::mergesDown(std::int32_t row, std::int32_t col) const {
    if (mergeCells_ == mergeNever || row < 1 || !MergeCol(col) ||
        (row - 1 < fixedRows_) != (row < fixedRows_) ||
        cell(row - 1, col).text != cell(row, col).text) {
        return false;
    }
    const bool restricted = mergeCells_ == mergeRestrictRows || mergeCells_ == mergeRestrictAll;
    return !restricted || col == 0 || mergesDown(row, col - 1);
}

CellRange FlexGrid::mergedRange(std::int32_t row, std::int32_t col) const {
    requireCell(row, col);
    // Starts as the single cell and grows while the next border is merged away. For the texts A B
    // B C in a merging row, column 1 yields columns 1 to 2. Growth across tests only this row, and
    // growth down only this column.
    CellRange range{row, col, row, col};
    while (range.col1 > 0 && mergesAcross(row, range.col1)) {
        --range.col1;
    }
    while (range.col2 + 1 < cols_ && mergesAcross(row, range.col2 + 1)) {
        ++range.col2;
    }
    while (range.row1 > 0 && mergesDown(range.row1, col)) {
        --range.row1;
    }
    while (range.row2 + 1 < rows_ && mergesDown(range.row2 + 1, col)) {
        ++range.row2;
    }
    return range;
}

// --- settings -------------------------------------------------------------------------

void FlexGrid::FocusRect(std::int16_t value) {
    requireValid(value >= 0 && value <= 2);
    focusRect_ = value;
}

void FlexGrid::GridLines(std::int16_t value) {
    requireValid(value >= gridNone && value <= gridRaised);
    gridLines_ = value;
}

void FlexGrid::AllowUserResizing(std::int16_t value) {
    requireValid(value >= resizeNone && value <= resizeBoth);
    allowUserResizing_ = value;
}

void FlexGrid::ScrollBars(std::int16_t value) {
    requireValid(value >= 0 && value <= 3);
    scrollBars_ = value;
}

void FlexGrid::HighLight(std::int16_t value) {
    requireValid(value >= 0 && value <= 2);
    highLight_ = value;
}

// --- operator input -------------------------------------------------------------------

void FlexGrid::dragColumnWidth(std::int32_t col, double width) {
    requireColIndex(col);
    // User resizing has to be allowed for columns; ColWidth set by the program is not bound by
    // this.
    if (allowUserResizing_ == resizeColumns || allowUserResizing_ == resizeBoth) {
        // A drag past the left edge gives 0 and hides the column; a negative width passed on could
        // be taken as the default or rejected.
        ColWidth(col, std::max(0.0, width));
    }
}

void FlexGrid::onPointer(float x, float y) {
    // Remembers the cell under the pointer for onButtonDown, which ignores its own coordinates.
    // The pointer position must therefore be reported before the press.
    locate(x, y, mouseRow_, mouseCol_);
}

// The left button makes the pressed cell current before MouseDown is raised.
void FlexGrid::onButtonDown(std::int16_t button, std::int16_t, float, float) {
    // The upper bounds matter because a pointer beyond the cells leaves rows_ or cols_ here.
    // Pressing a fixed cell does not move the current one.
    if (button == leftButton && Enabled() && mouseRow_ >= fixedRows_ && mouseRow_ < rows_ &&
        mouseCol_ >= fixedCols_ && mouseCol_ < cols_) {
        moveCurrentByOperator(mouseRow_, mouseCol_);
    }
}

// The arrows move to the next cell a person sees: the cells drawn as one with the current cell
// and hidden ones (no width or height) are passed over, or the keys would rest where nothing
// shows them; Home and End go to the row's first and last cell shown.
void FlexGrid::onKeyDown(std::int16_t keyCode, std::int16_t) {
    if (row_ < fixedRows_ || col_ < fixedCols_ || row_ >= rows_ || col_ >= cols_) {
        return;
    }
    std::int32_t dRow = 0;
    std::int32_t dCol = 0;
    // Taken once from the starting cell, so only its own merged block is passed over; another
    // block is entered at the first shown cell reached.
    CellRange passed = mergedRange(row_, col_);
    std::int32_t row = row_;
    std::int32_t col = col_;
    switch (keyCode) {
        case keyUp:
            dRow = -1;
            break;
        case keyDown:
            dRow = 1;
            break;
        case keyLeft:
            dCol = -1;
            break;
        case keyRight:
            dCol = 1;
            break;
        case keyHome:
            dCol = 1;
            // One before the first scrollable column, because the loop steps before it tests; End
            // likewise starts one past the last.
            col = fixedCols_ - 1;
            // The end lies before the start, so within is false for every cell and the current
            // cell itself can be the target.
            passed = {0, 0, -1, -1};  // none
            break;
        case keyEnd:
            dCol = -1;
            col = cols_;
            passed = {0, 0, -1, -1};  // none
            break;
        default:
            return;
    }
    const auto within = [&](std::int32_t r, std::int32_t c) {
        return r >= passed.row1 && r <= passed.row2 && c >= passed.col1 && c <= passed.col2;
    };
    // With column 2 current and merged with 3, and column 4 of width 0, Right arrives at 5. If the
    // edge is reached first, nothing moves and no event is raised.
    for (row += dRow, col += dCol;
         row >= fixedRows_ && row < rows_ && col >= fixedCols_ && col < cols_;
         row += dRow, col += dCol) {
        if (!within(row, col) && ColWidth(col) > 0 && RowHeight(row) > 0) {
            moveCurrentByOperator(row, col);
            return;
        }
    }
}

}  // namespace forms
