// The survey grid: a grid of columns added by key (header text, header alignment and image,
// width in pixels) whose cells are written in one call with text, alignment flags, an
// image of the bound image list, colours, font and indent. Rows grow as cells are written
// below the last one. The operator's click selects the cell under the pointer before
// MouseDown is raised; the wheel and the scroll bars scroll by rows; dragging a column divider
// raises ColumnWidthChanged with the new width by reference (a handler may change it or cancel).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "forms/CellRect.h"
#include "forms/CollectionItems.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

class ImageList;

// Cell alignment flags (added together).
inline constexpr std::int32_t textLeft = 0x0;
inline constexpr std::int32_t textCenter = 0x1;
inline constexpr std::int32_t textRight = 0x2;
inline constexpr std::int32_t textVCenter = 0x4;
inline constexpr std::int32_t textSingleLine = 0x20;
inline constexpr std::int32_t textWordEllipsis = 0x40000;
// Header text alignment.
enum HeaderAlignment : std::int32_t {
    headerLeft = 0,
    headerRight = 1,
    headerCentre = 2,
};
// "The grid's colour" for a cell.
inline constexpr Color kGridColor = 0xFFFFFFFFu;

class SurveyColumn : public CollectionItem {
  public:
    const std::string& Header() const { return header_; }
    void Header(std::string value) { header_ = std::move(value); }
    std::int32_t HeaderAlignment() const { return headerAlignment_; }
    std::int32_t HeaderImage() const { return headerImage_; }
    std::int32_t Width() const { return width_; }
    bool Visible() const { return visible_; }
    void Visible(bool value) { visible_ = value; }

  private:
    friend class SurveyGrid;
    std::string header_;
    std::int32_t headerAlignment_ = headerLeft;
    std::int32_t headerImage_ = -1;
    std::int32_t width_ = 64;
    bool visible_ = true;
};

class SurveyGrid : public VisualControl, public KeyboardInput, public MouseInput {
  public:
    SurveyGrid() : VisualControl("SurveyGrid", 4800, 2400) {}

    // Appends a column; a key in use raises 35602. Width -1 takes the header's width.
    void AddColumn(const std::string& key, const std::string& header = {},
                   std::int32_t headerAlignment = headerLeft, std::int32_t headerImage = -1,
                   std::int32_t widthPixels = -1, bool visible = true);
    std::int32_t Columns() const { return columns_.Count(); }
    // By 1-based index or key.
    const SurveyColumn& Column(const automation::Variant& indexOrKey) const {
        return columns_.Item(indexOrKey);
    }
    std::int32_t ColumnWidth(const automation::Variant& indexOrKey) const;
    void ColumnWidth(const automation::Variant& indexOrKey, std::int32_t widthPixels);
    // Fits a column to its header and cells (text, image and indent).
    void AutoWidthColumn(const automation::Variant& indexOrKey);

    std::int32_t Rows() const { return static_cast<std::int32_t>(rows_.size()); }
    void Rows(std::int32_t value);
    std::int32_t RowHeight(std::int32_t row) const;
    void RowHeight(std::int32_t row, std::int32_t heightPixels);

    // Writes a cell (row and column from 1): text (nullopt keeps it), alignment flags,
    // image index (-1: none), colours (kGridColor: the grid's), font (nullptr: the grid's;
    // the cell keeps a copy) and indent in pixels. A column beyond Columns raises 35600.
    void CellDetails(std::int32_t row, std::int32_t col, std::optional<std::string> text,
                     std::int32_t alignFlags = textLeft | textSingleLine, std::int32_t image = -1,
                     Color backColor = kGridColor, Color foreColor = kGridColor,
                     const forms::Font* font = nullptr, std::int32_t indent = 0);
    std::string CellText(std::int32_t row, std::int32_t col) const;
    void CellText(std::int32_t row, std::int32_t col, const std::string& value);
    std::int32_t CellIcon(std::int32_t row, std::int32_t col) const;
    std::int32_t CellTextAlign(std::int32_t row, std::int32_t col) const;
    std::int32_t CellIndent(std::int32_t row, std::int32_t col) const;
    Color CellBackColor(std::int32_t row, std::int32_t col) const;
    Color CellForeColor(std::int32_t row, std::int32_t col) const;
    // The cell's own font, or the grid's.
    forms::Font CellFont(std::int32_t row, std::int32_t col) const;

    std::int32_t SelectedRow() const { return selectedRow_; }
    std::int32_t SelectedCol() const { return selectedCol_; }
    void SelectCell(std::int32_t row, std::int32_t col);

    bool Redraw() const { return redraw_; }
    void Redraw(bool value) { redraw_ = value; }
    forms::ImageList* ImageList() const { return imageList_; }
    void ImageList(forms::ImageList* value) { imageList_ = value; }
    std::int16_t BorderStyle() const { return borderStyle_; }
    void BorderStyle(std::int16_t value);
    Color HighlightBackColor() const { return highlightBackColor_; }
    void HighlightBackColor(Color value) { highlightBackColor_ = value; }
    Color NoFocusHighlightBackColor() const { return noFocusHighlightBackColor_; }
    void NoFocusHighlightBackColor(Color value) { noFocusHighlightBackColor_ = value; }
    bool GridLines() const { return gridLines_; }
    void GridLines(bool value) { gridLines_ = value; }
    bool RowMode() const { return rowMode_; }
    void RowMode(bool value) { rowMode_ = value; }
    bool HeaderButtons() const { return headerButtons_; }
    void HeaderButtons(bool value) { headerButtons_ = value; }
    bool DisableIcons() const { return disableIcons_; }
    void DisableIcons(bool value) { disableIcons_ = value; }

    bool canTakeFocus() const override { return true; }
    // The header's height in pixels (a painter's read; the rows start below it).
    std::int32_t headerHeight() const;

    // Scroll position: rows scrolled past and pixels across; the maxima leave the last row
    // and the right edge of the last column in view. A painter's reads.
    std::int32_t verticalScrollPos() const { return vScroll_; }
    std::int32_t horizontalScrollPos() const { return hScroll_; }
    std::int32_t maxVerticalScroll() const;
    std::int32_t maxHorizontalScroll() const;
    // A cell's rectangle (row and column from 1) as it lies now, scrolled; a hidden column's
    // is 0 wide. Outside the grid raises 381.
    CellRect cellRect(std::int32_t row, std::int32_t col) const;

    // The operator drags the divider after a column.
    void dragColumnWidth(const automation::Variant& indexOrKey, std::int32_t widthPixels);
    // The operator scrolls by rows and pixels across (clamped to the range).
    void operatorScroll(std::int32_t rows, std::int32_t pixelsAcross);

    // Column (1-based), new width in pixels, Cancel.
    automation::Event<std::int32_t, std::int32_t&, bool&> ColumnWidthChanged;
    automation::Event<> SelectionChange;

  private:
    struct Cell {
        std::string text;
        std::int32_t alignFlags = textLeft | textSingleLine;
        std::int32_t image = -1;
        Color backColor = kGridColor;
        Color foreColor = kGridColor;
        std::optional<forms::Font> font;
        std::int32_t indent = 0;
    };
    struct Row {
        std::vector<Cell> cells;
        std::int32_t height = -1;
    };

    class ColumnList : public CollectionItems<SurveyColumn> {
      public:
        SurveyColumn& add(const std::string& key, std::shared_ptr<SurveyColumn> column) {
            return insert({}, key, std::move(column));
        }
    };

    void onPointer(float x, float y) override;
    void onWheel(std::int32_t rotation) override;
    const Cell& cell(std::int32_t row, std::int32_t col) const;
    Cell& writableCell(std::int32_t row, std::int32_t col);
    std::int32_t defaultRowHeight() const;

    ColumnList columns_;
    std::vector<Row> rows_;
    std::int32_t selectedRow_ = 0;
    std::int32_t selectedCol_ = 0;
    std::int32_t vScroll_ = 0;
    std::int32_t hScroll_ = 0;
    bool redraw_ = true;
    forms::ImageList* imageList_ = nullptr;
    std::int16_t borderStyle_ = 1;
    Color highlightBackColor_ = sysHighlight;
    Color noFocusHighlightBackColor_ = sysButtonFace;
    bool gridLines_ = false;
    bool rowMode_ = false;
    bool headerButtons_ = true;
    bool disableIcons_ = false;
};

}  // namespace forms
