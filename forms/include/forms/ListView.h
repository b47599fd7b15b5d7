// A list view, modelled in report view: column headers, list items with their sub-items,
// check boxes, selection, and the scroll position in pixels. Geometry is in twips: a row is
// the font's line height plus 4 pixels, the header the line height plus 8 (none when
// hidden); ListItem.Top is relative to the list's client area, so it moves with scrolling.
//
// Events from the operator's input: a click raises MouseDown, then (on an item's check box)
// ItemCheck, then ItemClick (left button), MouseUp and Click. Checked and Selected written
// from code raise nothing. The notices a window's messages would bring are raised by the
// model itself: Scroll when the operator scrolls (not when code scrolls),
// MouseWheel before the wheel scrolls, HeaderMouseDown when a header is pressed (before
// ColumnClick), BeginColumnResize (cancellable) when the operator starts to drag a header
// divider.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "forms/CollectionItems.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

class ImageList;
class ListView;

enum ColumnAlignment : std::int16_t {
    columnLeft = 0,
    columnRight = 1,
    columnCenter = 2,
};
enum ListViewMode : std::int16_t { viewIcon = 0, viewSmallIcon = 1, viewList = 2, viewReport = 3 };
enum SortDirection : std::int16_t { sortAscending = 0, sortDescending = 1 };

class ColumnHeader : public CollectionItem {
  public:
    const std::string& Text() const { return text_; }
    void Text(std::string value) { text_ = std::move(value); }
    double Width() const { return width_; }
    // Negative raises 380.
    void Width(double value);
    // Left edge in the unscrolled list, in twips: the widths of the columns before it.
    double Left() const;
    std::int16_t Alignment() const { return alignment_; }
    // The first column is always left-aligned (380 for anything else).
    void Alignment(std::int16_t value);
    // The sub-item it shows (0: the item's own text).
    std::int32_t SubItemIndex() const { return Index() - 1; }

  private:
    friend class ColumnHeaders;
    std::string text_;
    double width_ = 1440;
    std::int16_t alignment_ = columnLeft;
    const class ColumnHeaders* headers_ = nullptr;
};

class ColumnHeaders : public CollectionItems<ColumnHeader> {
  public:
    ColumnHeader& Add(std::optional<std::int32_t> index = {}, const std::string& key = {},
                      const std::string& text = {}, std::optional<double> width = {},
                      std::int16_t alignment = columnLeft);
};

// What list items and their sub-items share: a text drawn bold or plain in a colour.
class ListText : public CollectionItem {
  public:
    const std::string& Text() const { return text_; }
    void Text(std::string value) { text_ = std::move(value); }
    bool Bold() const { return bold_; }
    void Bold(bool value) { bold_ = value; }
    Color ForeColor() const { return foreColor_; }
    void ForeColor(Color value) { foreColor_ = value; }
    const std::string& ToolTipText() const { return toolTipText_; }
    void ToolTipText(std::string value) { toolTipText_ = std::move(value); }

  private:
    std::string text_;
    bool bold_ = false;
    Color foreColor_ = sysWindowText;
    std::string toolTipText_;
};

class ListSubItem : public ListText {
  public:
    const automation::Variant& ReportIcon() const { return reportIcon_; }
    void ReportIcon(automation::Variant value) { reportIcon_ = std::move(value); }

  private:
    automation::Variant reportIcon_;
};

// Inserting at an index moves the sub-items from there on one place to the right.
class ListSubItems : public CollectionItems<ListSubItem> {
  public:
    ListSubItem& Add(std::optional<std::int32_t> index = {}, const std::string& key = {},
                     const std::string& text = {}, const automation::Variant& reportIcon = {},
                     const std::string& toolTipText = {});
};

class ListItem : public ListText {
  public:
    bool Checked() const { return checked_; }
    void Checked(bool value) { checked_ = value; }
    bool Selected() const { return selected_; }
    void Selected(bool value);
    bool Ghosted() const { return ghosted_; }
    void Ghosted(bool value) { ghosted_ = value; }
    const automation::Variant& SmallIcon() const { return smallIcon_; }
    void SmallIcon(automation::Variant value) { smallIcon_ = std::move(value); }

    forms::ListSubItems& ListSubItems() { return subItems_; }
    const forms::ListSubItems& ListSubItems() const { return subItems_; }
    // SubItems(i): the text of sub-item i (1 up to the columns less one, else 380); a
    // missing sub-item reads empty, and writing one adds the sub-items before it.
    std::string SubItems(std::int32_t index) const;
    void SubItems(std::int32_t index, const std::string& value);

    // Position in the list's client area, in twips.
    double Top() const;
    double Left() const;
    double Height() const;
    double Width() const;
    // Scrolls the list so that the item is in view.
    bool EnsureVisible();

  private:
    friend class ListItems;
    friend class ListView;
    bool checked_ = false;
    bool selected_ = false;
    bool ghosted_ = false;
    automation::Variant smallIcon_;
    forms::ListSubItems subItems_;
    ListView* list_ = nullptr;
};

class ListItems : public CollectionItems<ListItem> {
  public:
    explicit ListItems(ListView& list) : list_(list) {}
    ListItem& Add(std::optional<std::int32_t> index = {}, const std::string& key = {},
                  const std::string& text = {}, const automation::Variant& icon = {},
                  const automation::Variant& smallIcon = {});
    void Remove(const automation::Variant& indexOrKey);
    void Clear();

  private:
    ListView& list_;
};

class ListView : public VisualControl, public KeyboardInput, public MouseInput {
  public:
    ~ListView() override;
    ListView();

    forms::ColumnHeaders& ColumnHeaders() { return columns_; }
    const forms::ColumnHeaders& ColumnHeaders() const { return columns_; }
    forms::ListItems& ListItems() { return items_; }
    const forms::ListItems& ListItems() const { return items_; }

    std::int16_t View() const { return view_; }
    void View(std::int16_t value);
    bool Checkboxes() const { return checkboxes_; }
    void Checkboxes(bool value) { checkboxes_ = value; }
    bool FullRowSelect() const { return fullRowSelect_; }
    void FullRowSelect(bool value) { fullRowSelect_ = value; }
    bool GridLines() const { return gridLines_; }
    void GridLines(bool value) { gridLines_ = value; }
    bool HideColumnHeaders() const { return hideColumnHeaders_; }
    void HideColumnHeaders(bool value) { hideColumnHeaders_ = value; }
    bool HideSelection() const { return hideSelection_; }
    void HideSelection(bool value) { hideSelection_ = value; }
    bool MultiSelect() const { return multiSelect_; }
    void MultiSelect(bool value) { multiSelect_ = value; }
    std::int16_t LabelEdit() const { return labelEdit_; }
    void LabelEdit(std::int16_t value) { labelEdit_ = value; }
    forms::ImageList* SmallIcons() const { return smallIcons_; }
    void SmallIcons(forms::ImageList* value) { smallIcons_ = value; }

    bool Sorted() const { return sorted_; }
    // Sorting orders the items by the text of column SortKey + 1 (without regard to case).
    void Sorted(bool value);
    std::int16_t SortKey() const { return sortKey_; }
    void SortKey(std::int16_t value);
    std::int16_t SortOrder() const { return sortOrder_; }
    void SortOrder(std::int16_t value);

    // The selected item (nullptr: none); setting selects it (and only it, unless
    // MultiSelect).
    ListItem* SelectedItem() const;
    void SelectedItem(ListItem* item);
    // The row the keys work on, where the focus is drawn: the selected one, else the first
    // (nullptr: no rows). Space ticks its box; Tab into the list selects it (ItemClick, as the
    // arrows' selection raises).
    ListItem* focusedItem() const;
    // The item at a point of the client area (twips), nullptr when none.
    ListItem* HitTest(float x, float y) const;

    // Row and header heights in twips.
    double rowHeight() const;
    double headerHeight() const;

    // Scroll position in pixels, and scrolling by pixels (clamped to the range) as code
    // does it: no Scroll notice.
    std::int32_t horizontalScrollPos() const { return hScroll_; }
    std::int32_t verticalScrollPos() const { return vScroll_; }
    void scrollBy(std::int32_t dxPixels, std::int32_t dyPixels);
    // The furthest the list scrolls (pixels; vertical in whole rows' pixels).
    std::int32_t maxHorizontalScroll() const;
    std::int32_t maxVerticalScroll() const;
    // Width in twips of the check-box zone at the start of the first column (0 without
    // check boxes).
    double checkBoxZone() const;

    // The operator's input beyond clicks and keys.
    void operatorScroll(std::int32_t dxPixels, std::int32_t dyPixels);
    void clickColumnHeader(const automation::Variant& indexOrKey);
    // Drags the divider after a column to a new width; BeginColumnResize may refuse.
    void dragColumnWidth(const automation::Variant& indexOrKey, double width);
    // Clicks an item's check box (by index or key, as Item finds it) as a person does: the
    // item is scrolled into view and pressed at its box, so MouseDown, ItemCheck, ItemClick,
    // MouseUp and Click follow. Nothing happens on a list without check boxes or a disabled
    // list.
    void operatorCheck(const automation::Variant& indexOrKey);

    bool canTakeFocus() const override { return true; }

    // The handle of the header window (the list view's first child), made on first use;
    // controlFromHandle gives the list view for it.
    std::int32_t headerhWnd() const;

    automation::Event<ListItem&> ItemClick;
    automation::Event<ListItem&> ItemCheck;
    automation::Event<ColumnHeader&> ColumnClick;
    automation::Event<> Scroll;
    automation::Event<> HeaderMouseDown;
    automation::Event<ColumnHeader&, bool&> BeginColumnResize;  // column, Cancel

  private:
    friend class ListItem;
    friend class forms::ListItems;
    void onMousePress(std::int16_t button, std::int16_t shift, float x, float y) override;
    void onWheel(std::int32_t rotation) override;
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;
    void onFocusedByTab() override;
    void select(ListItem& item, bool only);
    void sortItems();
    std::int32_t rowPixels() const;

    forms::ColumnHeaders columns_;
    forms::ListItems items_;
    std::int16_t view_ = viewIcon;
    bool checkboxes_ = false;
    bool fullRowSelect_ = false;
    bool gridLines_ = false;
    bool hideColumnHeaders_ = false;
    bool hideSelection_ = true;
    bool multiSelect_ = false;
    std::int16_t labelEdit_ = 0;
    forms::ImageList* smallIcons_ = nullptr;
    bool sorted_ = false;
    std::int16_t sortKey_ = 0;
    std::int16_t sortOrder_ = sortAscending;
    std::int32_t hScroll_ = 0;
    std::int32_t vScroll_ = 0;
    mutable std::int32_t headerHwnd_ = 0;
};

}  // namespace forms
