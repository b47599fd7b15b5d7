/*
 * Keeps the columns, rows and cells of a grid, with its selection, scrolling and hit testing. Rows
 * and columns count from 1 for callers, and each row holds one cell per column, which both adding
 * columns and changing the row count maintain. Writing to a cell below the last row extends the
 * grid, while reading there is an error. Row heights feed the scroll limit, the cell rectangles
 * and the pointer test, so these agree on where a row lies.
 */
#include "forms/SurveyGrid.h"

#include <algorithm>

#include "forms/ImageList.h"

namespace forms {
namespace {
constexpr std::int32_t kImageGapPixels = 2;
constexpr std::int32_t kTextPaddingPixels = 8;
constexpr std::int32_t kWheelRows = 3;
}  // namespace

void SurveyGrid::AddColumn(const std::string& key, const std::string& header,
                           std::int32_t headerAlignment, std::int32_t headerImage,
                           std::int32_t widthPixels, bool visible) {
    requireValid(headerAlignment >= headerLeft && headerAlignment <= headerCentre);
    auto column = std::make_shared<SurveyColumn>();
    column->header_ = header;
    column->headerAlignment_ = headerAlignment;
    column->headerImage_ = headerImage;
    // A negative width asks for a fit to the header: a text of 40 pixels gives a column of 48.
    column->width_ = widthPixels >= 0
                         ? widthPixels
                         : fontMetric().textWidthPixels(Font(), header) + kTextPaddingPixels;
    column->visible_ = visible;
    columns_.add(key, column);
    // Rows that already exist need a cell for the new column, since cell access checks the column
    // against the column count and not against the row's own cells.
    for (Row& row : rows_) {
        row.cells.resize(static_cast<std::size_t>(columns_.Count()));
    }
}

std::int32_t SurveyGrid::ColumnWidth(const automation::Variant& indexOrKey) const {
    return columns_.Item(indexOrKey).width_;
}

void SurveyGrid::ColumnWidth(const automation::Variant& indexOrKey, std::int32_t widthPixels) {
    requireValid(widthPixels >= 0);
    columns_.Item(indexOrKey).width_ = widthPixels;
}

// Takes the widest of the header and the cells, each cell measured in its own font if it has one.
// An indent of 4, a text of 50 and an icon of 16 with its gap of 2 make 72, and the padding brings
// the column to 80.
void SurveyGrid::AutoWidthColumn(const automation::Variant& indexOrKey) {
    SurveyColumn& column = columns_.Item(indexOrKey);
    const auto col = static_cast<std::size_t>(column.Index() - 1);
    std::int32_t widest = fontMetric().textWidthPixels(Font(), column.header_);
    for (const Row& row : rows_) {
        const Cell& c = row.cells[col];
        std::int32_t width =
            c.indent + fontMetric().textWidthPixels(c.font ? *c.font : Font(), c.text);
        if (c.image >= 0 && imageList_ && !disableIcons_) {
            width += imageList_->ImageWidth() + kImageGapPixels;
        }
        widest = std::max(widest, width);
    }
    column.width_ = widest + kTextPaddingPixels;
}

// Rows cut off lose their cells, and new ones start with a blank cell per column. The selected row
// and the scroll position are pulled back into range without a SelectionChange; the scroll limit
// is worked out last because it reads the new rows.
void SurveyGrid::Rows(std::int32_t value) {
    requireValid(value >= 0);
    rows_.resize(static_cast<std::size_t>(value));
    for (Row& row : rows_) {
        row.cells.resize(static_cast<std::size_t>(columns_.Count()));
    }
    selectedRow_ = std::min(selectedRow_, value);
    vScroll_ = std::min(vScroll_, maxVerticalScroll());
}

std::int32_t SurveyGrid::defaultRowHeight() const {
    return fontMetric().lineHeightPixels(Font()) + 4;
}

std::int32_t SurveyGrid::headerHeight() const {
    return fontMetric().lineHeightPixels(Font()) + 8;
}

std::int32_t SurveyGrid::RowHeight(std::int32_t row) const {
    requireIndex(row >= 1 && row <= Rows());
    const Row& r = rows_[static_cast<std::size_t>(row - 1)];
    // A height set by the caller wins over the fonts, zero included; a negative one means the row
    // is measured.
    if (r.height >= 0) {
        return r.height;
    }
    // A row is as high as its largest cell font.
    std::int32_t height = defaultRowHeight();
    for (const Cell& c : r.cells) {
        if (c.font) {
            height = std::max(height, fontMetric().lineHeightPixels(*c.font) + 4);
        }
    }
    return height;
}

void SurveyGrid::RowHeight(std::int32_t row, std::int32_t heightPixels) {
    requireIndex(row >= 1 && row <= Rows());
    requireValid(heightPixels >= 0);
    rows_[static_cast<std::size_t>(row - 1)].height = heightPixels;
}

const SurveyGrid::Cell& SurveyGrid::cell(std::int32_t row, std::int32_t col) const {
    requireIndex(row >= 1 && row <= Rows());
    if (col < 1 || col > columns_.Count()) {
        automation::raise(ccerr::kIndexOutOfBounds);
    }
    return rows_[static_cast<std::size_t>(row - 1)].cells[static_cast<std::size_t>(col - 1)];
}

// Gives a cell to write to, adding rows as needed: writing to row 5 of a three-row grid leaves it
// with five. The column is checked first, so a bad one adds no rows. Adding rows later may move
// the cells, so the reference must not be kept.
SurveyGrid::Cell& SurveyGrid::writableCell(std::int32_t row, std::int32_t col) {
    requireIndex(row >= 1);
    if (col < 1 || col > columns_.Count()) {
        automation::raise(ccerr::kIndexOutOfBounds);
    }
    if (row > Rows()) {
        Rows(row);
    }
    return rows_[static_cast<std::size_t>(row - 1)].cells[static_cast<std::size_t>(col - 1)];
}

// Without a text the cell keeps the one it has, but the other details are all overwritten. A null
// font returns the cell to the grid's font.
void SurveyGrid::CellDetails(std::int32_t row, std::int32_t col, std::optional<std::string> text,
                             std::int32_t alignFlags, std::int32_t image, Color backColor,
                             Color foreColor, const forms::Font* font, std::int32_t indent) {
    requireValid(image >= -1 && indent >= 0);
    Cell& c = writableCell(row, col);
    if (text) {
        c.text = std::move(*text);
    }
    c.alignFlags = alignFlags;
    c.image = image;
    c.backColor = backColor;
    c.foreColor = foreColor;
    c.font = font ? std::optional<forms::Font>(*font) : std::nullopt;
    c.indent = indent;
}

std::string SurveyGrid::CellText(std::int32_t row, std::int32_t col) const {
    return cell(row, col).text;
}
void SurveyGrid::CellText(std::int32_t row, std::int32_t col, const std::string& value) {
    writableCell(row, col).text = value;
}
std::int32_t SurveyGrid::CellIcon(std::int32_t row, std::int32_t col) const {
    return cell(row, col).image;
}
std::int32_t SurveyGrid::CellTextAlign(std::int32_t row, std::int32_t col) const {
    return cell(row, col).alignFlags;
}
std::int32_t SurveyGrid::CellIndent(std::int32_t row, std::int32_t col) const {
    return cell(row, col).indent;
}
Color SurveyGrid::CellBackColor(std::int32_t row, std::int32_t col) const {
    const Color color = cell(row, col).backColor;
    // kGridColor marks a cell without a colour of its own; it follows the grid's colour even when
    // that changes later.
    return color == kGridColor ? BackColor() : color;
}
Color SurveyGrid::CellForeColor(std::int32_t row, std::int32_t col) const {
    const Color color = cell(row, col).foreColor;
    return color == kGridColor ? ForeColor() : color;
}
forms::Font SurveyGrid::CellFont(std::int32_t row, std::int32_t col) const {
    const Cell& c = cell(row, col);
    return c.font ? *c.font : Font();
}

void SurveyGrid::SelectCell(std::int32_t row, std::int32_t col) {
    // Zero is accepted for row and column, although cells count from 1.
    requireIndex(row >= 0 && row <= Rows() && col >= 0 && col <= Columns());
    if (row == selectedRow_ && col == selectedCol_) {
        return;
    }
    selectedRow_ = row;
    selectedCol_ = col;
    SelectionChange.raise();
}

void SurveyGrid::BorderStyle(std::int16_t value) {
    requireValid(value >= 0 && value <= 2);
    borderStyle_ = value;
}

// Applies a width dragged by the operator unless a handler of ColumnWidthChanged cancels it. The
// width is held at zero or more both before the event and after it, in case the handler altered
// it.
void SurveyGrid::dragColumnWidth(const automation::Variant& indexOrKey, std::int32_t widthPixels) {
    SurveyColumn& column = columns_.Item(indexOrKey);
    std::int32_t width = std::max(0, widthPixels);
    bool cancel = false;
    ColumnWidthChanged.raise(column.Index(), width, cancel);
    if (!cancel) {
        column.width_ = std::max(0, width);
    }
}

// Gives the largest number of rows that may be scrolled past, found by filling the room from the
// last row upwards. With room for 50 pixels and ten rows of 20, rows 10 and 9 fit and row 8 does
// not, so the result is 8.
std::int32_t SurveyGrid::maxVerticalScroll() const {
    // Scrolled past as few rows as let the rest fit below the header.
    std::int32_t room = static_cast<std::int32_t>(twipsToPixels(Height())) - headerHeight();
    std::int32_t shown = 0;
    for (std::int32_t r = Rows(); r >= 1; --r) {
        room -= RowHeight(r);
        // The last row is counted even when it is higher than the room, so that it can still be
        // scrolled to.
        if (room < 0 && shown > 0) {
            return r;
        }
        ++shown;
    }
    return 0;
}

std::int32_t SurveyGrid::maxHorizontalScroll() const {
    std::int32_t total = 0;
    for (const auto& column : columns_) {
        total += column->Visible() ? column->Width() : 0;
    }
    return std::max(0, total - static_cast<std::int32_t>(twipsToPixels(Width())));
}

void SurveyGrid::operatorScroll(std::int32_t rows, std::int32_t pixelsAcross) {
    vScroll_ = std::clamp(vScroll_ + rows, 0, maxVerticalScroll());
    hScroll_ = std::clamp(hScroll_ + pixelsAcross, 0, maxHorizontalScroll());
}

// Multiplying before dividing lets part of a notch count: a rotation of 40 gives one row, while 30
// rounds to none.
void SurveyGrid::onWheel(std::int32_t rotation) {
    // A notch (120) away from the operator scrolls up by three rows.
    operatorScroll(-rotation * kWheelRows / 120, 0);
}

CellRect SurveyGrid::cellRect(std::int32_t row, std::int32_t col) const {
    requireIndex(row >= 1 && row <= Rows() && col >= 1 && col <= Columns());
    std::int32_t top = headerHeight();
    // One of these two loops runs at most. Rows between the scroll position and the cell push it
    // down; for a cell scrolled out of view, its own row and those after it, up to the scroll
    // position, put it above the header's lower edge.
    for (std::int32_t r = vScroll_ + 1; r < row; ++r) {
        top += RowHeight(r);
    }
    for (std::int32_t r = row; r <= vScroll_; ++r) {
        top -= RowHeight(r);
    }
    std::int32_t left = -hScroll_;
    std::int32_t width = 0;
    for (const auto& column : columns_) {
        const std::int32_t shown = column->Visible() ? column->Width() : 0;
        if (column->Index() == col) {
            width = shown;
            break;
        }
        left += shown;
    }
    return {pixelsToTwips(left), pixelsToTwips(top), pixelsToTwips(width),
            pixelsToTwips(RowHeight(row))};
}

void SurveyGrid::onPointer(float x, float y) {
    // Rows and columns under the pointer (pixels below the header, scrolled); outside: no
    // change.
    auto px = static_cast<std::int32_t>(twipsToPixels(x));
    std::int32_t py = static_cast<std::int32_t>(twipsToPixels(y)) - headerHeight();
    if (py < 0 || px < 0) {
        return;
    }
    px += hScroll_;
    std::int32_t row = 0;
    // Each row's height is taken off until the offset turns negative. With rows of 18, an offset
    // of 25 becomes 7 and then -11, so row 2 is hit. A row of height zero cannot be hit, as it
    // takes nothing off.
    for (std::int32_t r = vScroll_ + 1; r <= Rows() && row == 0; ++r) {
        py -= RowHeight(r);
        if (py < 0) {
            row = r;
        }
    }
    std::int32_t col = 0;
    std::int32_t edge = 0;
    for (const auto& column : columns_) {
        if (!column->Visible()) {
            continue;
        }
        edge += column->Width();
        if (px < edge) {
            col = column->Index();
            break;
        }
    }
    // A pointer below the last row or right of the last column leaves the selection as it was.
    if (row > 0 && col > 0) {
        SelectCell(row, col);
    }
}

}  // namespace forms
