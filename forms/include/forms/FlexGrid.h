// The flex grid: a table of texts with fixed (header) rows and columns, a current cell and
// its formatting (the Cell... properties act on the current cell), column widths and row
// heights in twips, scrolling by TopRow and LeftCol, and merging of neighbouring cells of
// equal text in the rows and columns flagged with MergeRow / MergeCol.
//
// Events: the operator's clicks and keys move the current cell and raise LeaveCell,
// EnterCell, RowColChange and SelChange; Row and Col written from code move it without
// events. Scroll is raised whenever TopRow or LeftCol changes, from code as from the
// operator; OperatorScroll only for the operator's scroll bars, before the grid moves. The
// wheel only raises MouseWheel: the grid does not scroll by itself.
// Bad positions raise 30009 (row) or 30010 (column) for Row, Col, TopRow, LeftCol and the
// row and column counts, and 381 for indexed properties (TextMatrix, ColWidth, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/CellRect.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"
#include "forms/Picture.h"

namespace forms {

enum CellAlignmentKind : std::int16_t {
    cellLeftTop = 0,
    cellLeftCenter = 1,
    cellLeftBottom = 2,
    cellCenterTop = 3,
    cellCenterCenter = 4,
    cellCenterBottom = 5,
    cellRightTop = 6,
    cellRightCenter = 7,
    cellRightBottom = 8,
    cellGeneral = 9,
};
enum MergeMode : std::int16_t {
    mergeNever = 0,
    mergeFree = 1,
    mergeRestrictRows = 2,
    mergeRestrictColumns = 3,
    mergeRestrictAll = 4,
};
enum ResizeMode : std::int16_t {
    resizeNone = 0,
    resizeColumns = 1,
    resizeRows = 2,
    resizeBoth = 3,
};
enum GridLineStyle : std::int16_t {
    gridNone = 0,
    gridFlat = 1,
    gridInset = 2,
    gridRaised = 3,
};

// A rectangle of cells, inclusive.
// How one cell is drawn: its text and its format with the grid's defaults filled in.
struct CellFormat {
    std::string text;
    Color backColor = 0;
    Color foreColor = 0;
    bool bold = false;
    std::int16_t alignment = 9;
    PicturePtr picture;
    std::int16_t pictureAlignment = 0;
};

struct CellRange {
    std::int32_t row1 = 0;
    std::int32_t col1 = 0;
    std::int32_t row2 = 0;
    std::int32_t col2 = 0;
    bool operator==(const CellRange&) const = default;
};

class FlexGrid : public VisualControl, public KeyboardInput, public MouseInput {
  public:
    FlexGrid();

    std::int32_t Rows() const { return rows_; }
    void Rows(std::int32_t value);
    std::int32_t Cols() const { return cols_; }
    void Cols(std::int32_t value);
    std::int32_t FixedRows() const { return fixedRows_; }
    void FixedRows(std::int32_t value);
    std::int32_t FixedCols() const { return fixedCols_; }
    void FixedCols(std::int32_t value);

    std::string TextMatrix(std::int32_t row, std::int32_t col) const;
    void TextMatrix(std::int32_t row, std::int32_t col, const std::string& value);
    // The current cell's text.
    std::string Text() const { return TextMatrix(row_, col_); }
    void Text(const std::string& value) { TextMatrix(row_, col_, value); }
    // Cell index row * Cols + col.
    std::string TextArray(std::int32_t index) const;
    void TextArray(std::int32_t index, const std::string& value);

    // The current cell.
    std::int32_t Row() const { return row_; }
    void Row(std::int32_t value);
    std::int32_t Col() const { return col_; }
    void Col(std::int32_t value);
    std::int32_t RowSel() const { return rowSel_; }
    void RowSel(std::int32_t value);
    std::int32_t ColSel() const { return colSel_; }
    void ColSel(std::int32_t value);
    // The first scrollable row and column shown; any scrollable row or column may come
    // first (the grid does not stop at its last page).
    std::int32_t TopRow() const { return topRow_; }
    void TopRow(std::int32_t value);
    std::int32_t LeftCol() const { return leftCol_; }
    void LeftCol(std::int32_t value);
    // The scroll bars' positions, as they report them: scrollable rows (columns) scrolled
    // past, 0 at TopRow = FixedRows (LeftCol = FixedCols).
    std::int32_t verticalScrollPos() const { return topRow_ - fixedRows_; }
    std::int32_t horizontalScrollPos() const { return leftCol_ - fixedCols_; }
    // The cell under the mouse at its last event (Rows / Cols when beyond the last).
    std::int32_t MouseRow() const { return mouseRow_; }
    std::int32_t MouseCol() const { return mouseCol_; }

    double ColWidth(std::int32_t col) const;
    // -1 restores the default width.
    void ColWidth(std::int32_t col, double value);
    double RowHeight(std::int32_t row) const;
    void RowHeight(std::int32_t row, double value);
    std::int16_t ColAlignment(std::int32_t col) const;
    void ColAlignment(std::int32_t col, std::int16_t value);
    std::int32_t ColData(std::int32_t col) const;
    void ColData(std::int32_t col, std::int32_t value);
    std::int32_t RowData(std::int32_t row) const;
    void RowData(std::int32_t row, std::int32_t value);

    // The current cell's rectangle in the grid, in twips (after scrolling).
    double CellLeft() const;
    double CellTop() const;
    double CellWidth() const { return ColWidth(col_); }
    double CellHeight() const { return RowHeight(row_); }
    // The current cell's formatting; unset values read as the grid's.
    Color CellBackColor() const;
    void CellBackColor(Color value);
    Color CellForeColor() const;
    void CellForeColor(Color value);
    bool CellFontBold() const;
    void CellFontBold(bool value);
    std::int16_t CellAlignment() const;
    void CellAlignment(std::int16_t value);
    PicturePtr CellPicture() const;
    void CellPicture(PicturePtr value);
    std::int16_t CellPictureAlignment() const;
    void CellPictureAlignment(std::int16_t value);

    std::int16_t MergeCells() const { return mergeCells_; }
    void MergeCells(std::int16_t value);
    bool MergeRow(std::int32_t row) const;
    void MergeRow(std::int32_t row, bool value);
    bool MergeCol(std::int32_t col) const;
    void MergeCol(std::int32_t col, bool value);
    // The cells drawn as one with (row, col): the run of equal texts around it in a merged
    // row and in a merged column, as the merge mode allows.
    CellRange mergedRange(std::int32_t row, std::int32_t col) const;

    // Reads for a painter, without moving Row/Col: a cell's format (381 outside the grid),
    // its rectangle as it lies now (fixed lines stay, scrollable ones follow TopRow and
    // LeftCol; a cell scrolled out starts before the fixed lines or past the edge), and the
    // last row and column that show at least in part.
    CellFormat cellFormat(std::int32_t row, std::int32_t col) const;
    CellRect cellRect(std::int32_t row, std::int32_t col) const;
    std::int32_t lastVisibleRow() const;
    std::int32_t lastVisibleCol() const;

    bool Redraw() const { return redraw_; }
    void Redraw(bool value) { redraw_ = value; }
    bool ScrollTrack() const { return scrollTrack_; }
    void ScrollTrack(bool value) { scrollTrack_ = value; }
    std::int16_t FocusRect() const { return focusRect_; }
    void FocusRect(std::int16_t value);
    std::int16_t GridLines() const { return gridLines_; }
    void GridLines(std::int16_t value);
    std::int16_t AllowUserResizing() const { return allowUserResizing_; }
    void AllowUserResizing(std::int16_t value);
    std::int16_t ScrollBars() const { return scrollBars_; }
    void ScrollBars(std::int16_t value);
    std::int16_t HighLight() const { return highLight_; }
    void HighLight(std::int16_t value);
    Color BackColorSel() const { return backColorSel_; }
    void BackColorSel(Color value) { backColorSel_ = value; }
    Color ForeColorSel() const { return foreColorSel_; }
    void ForeColorSel(Color value) { foreColorSel_ = value; }
    Color BackColorFixed() const { return backColorFixed_; }
    void BackColorFixed(Color value) { backColorFixed_ = value; }
    Color BackColorBkg() const { return backColorBkg_; }
    void BackColorBkg(Color value) { backColorBkg_ = value; }
    bool WordWrap() const { return wordWrap_; }
    void WordWrap(bool value) { wordWrap_ = value; }

    // Adds a row (cells separated by tabs) at index or at the end.
    void AddItem(const std::string& item, std::optional<std::int32_t> index = {});
    // Removes a scrollable row; a fixed row or the last scrollable one raises 30015.
    void RemoveItem(std::int32_t index);
    // Empties every cell's text (formatting stays).
    void Clear();

    bool canTakeFocus() const override { return true; }

    // The operator drags the divider after a column (when AllowUserResizing allows).
    void dragColumnWidth(std::int32_t col, double width);
    // The operator scrolls with the scroll bars.
    void operatorScroll(std::int32_t rows, std::int32_t cols);

    automation::Event<> SelChange;
    automation::Event<> RowColChange;
    automation::Event<> EnterCell;
    automation::Event<> LeaveCell;
    automation::Event<> Scroll;
    automation::Event<> OperatorScroll;

  private:
    struct Cell {
        std::string text;
        std::optional<Color> backColor;
        std::optional<Color> foreColor;
        std::optional<bool> bold;
        std::optional<std::int16_t> alignment;
        PicturePtr picture;
        std::int16_t pictureAlignment = cellLeftTop;
    };
    struct Line {
        double size = -1;  // width or height; -1: default
        std::int32_t data = 0;
        bool merge = false;
        std::int16_t alignment = cellGeneral;
    };

    void onPointer(float x, float y) override;
    void onButtonDown(std::int16_t button, std::int16_t shift, float x, float y) override;
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;
    // The operator moves the current cell: events, and the cell scrolled into view.
    void moveCurrentByOperator(std::int32_t row, std::int32_t col);
    void showCell(std::int32_t row, std::int32_t col);
    void resize(std::int32_t rows, std::int32_t cols);
    void clampCurrent();
    void locate(float x, float y, std::int32_t& row, std::int32_t& col) const;
    // One direction of the grid: rows (heights, TopRow) or columns (widths, LeftCol).
    struct Axis {
        std::int32_t count;
        std::int32_t fixed;
        std::int32_t first;  // first scrollable line shown
        double extent;       // the grid's height or width
        std::function<double(std::int32_t)> size;

        double room() const;  // for the scrollable lines
        // The first line that shows index (unchanged when it is shown or fixed).
        std::int32_t firstShowing(std::int32_t index) const;
        // Where line index starts in the window.
        double start(std::int32_t index) const;
        // The line at a position in the window (count beyond the last).
        std::int32_t locate(double position) const;
    };
    Axis rowAxis() const;
    Axis colAxis() const;
    bool mergesAcross(std::int32_t row, std::int32_t col) const;  // (row,col-1) with (row,col)
    bool mergesDown(std::int32_t row, std::int32_t col) const;    // (row-1,col) with (row,col)
    Cell& cell(std::int32_t row, std::int32_t col);
    const Cell& cell(std::int32_t row, std::int32_t col) const;
    void requireCell(std::int32_t row, std::int32_t col) const;
    void requireRowIndex(std::int32_t row) const;
    void requireColIndex(std::int32_t col) const;
    double defaultRowHeight() const;

    std::int32_t rows_ = 2;
    std::int32_t cols_ = 2;
    std::int32_t fixedRows_ = 1;
    std::int32_t fixedCols_ = 1;
    std::vector<std::vector<Cell>> cells_;
    std::vector<Line> rowLines_;
    std::vector<Line> colLines_;
    std::int32_t row_ = 1;
    std::int32_t col_ = 1;
    std::int32_t rowSel_ = 1;
    std::int32_t colSel_ = 1;
    std::int32_t topRow_ = 1;
    std::int32_t leftCol_ = 1;
    std::int32_t mouseRow_ = 0;
    std::int32_t mouseCol_ = 0;
    std::int16_t mergeCells_ = mergeNever;
    bool redraw_ = true;
    bool scrollTrack_ = false;
    std::int16_t focusRect_ = 1;
    std::int16_t gridLines_ = gridFlat;
    std::int16_t allowUserResizing_ = resizeNone;
    std::int16_t scrollBars_ = 3;
    std::int16_t highLight_ = 1;
    Color backColorSel_ = sysHighlight;
    Color foreColorSel_ = sysHighlightText;
    Color backColorFixed_ = sysButtonFace;
    Color backColorBkg_ = sysApplicationWorkspace;
    bool wordWrap_ = false;
};

}  // namespace forms
