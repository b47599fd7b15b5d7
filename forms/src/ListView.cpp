/*
 * Models a list view's columns, rows, sorting, selection and scrolling, and turns mouse and key
 * input into events. Scroll offsets are kept in pixels while positions and sizes are in twips, so
 * the geometry methods convert between them. Each item points back to its list to work out its
 * place, and that pointer is cleared when the item is removed. Input handlers find the row with
 * HitTest or Index, change the state through select and then raise the event.
 */
#include "forms/ListView.h"

#include <algorithm>
#include <cmath>

#include <automation/strings.h>

namespace forms {
namespace {
// The check box at the start of the first column.
constexpr double kCheckBoxTwips = 16 * kTwipsPerPixel;
// Rows scrolled per notch of the wheel.
constexpr std::int32_t kWheelRows = 3;
}  // namespace

// --- ColumnHeader ---------------------------------------------------------------------

void ColumnHeader::Width(double value) {
    requireValid(value >= 0);
    width_ = value;
}

// Adds up the widths of the columns before this one; indexes count from 1, so the first column is
// at 0. A header outside a collection also reports 0.
double ColumnHeader::Left() const {
    double left = 0;
    if (headers_) {
        for (std::int32_t i = 1; i < Index(); ++i) {
            left += headers_->Item(i).Width();
        }
    }
    return left;
}

void ColumnHeader::Alignment(std::int16_t value) {
    requireValid(value >= columnLeft && value <= columnCenter);
    // The first column accepts left alignment only.
    requireValid(Index() != 1 || value == columnLeft);
    alignment_ = value;
}

ColumnHeader& ColumnHeaders::Add(std::optional<std::int32_t> index, const std::string& key,
                                 const std::string& text, std::optional<double> width,
                                 std::int16_t alignment) {
    requireValid(!width || *width >= 0);
    requireValid(alignment >= columnLeft && alignment <= columnCenter);
    auto column = std::make_shared<ColumnHeader>();
    column->text_ = text;
    column->width_ = width.value_or(1440);
    column->headers_ = this;
    ColumnHeader& added = insert(index, key, column);
    // The alignment can be settled only after insert, when the column's place is known; a column
    // that lands first becomes left-aligned whatever was asked for.
    added.alignment_ = added.Index() == 1 ? std::int16_t{columnLeft} : alignment;
    return added;
}

// --- ListSubItems -----------------------------------------------------------------------

ListSubItem& ListSubItems::Add(std::optional<std::int32_t> index, const std::string& key,
                               const std::string& text, const automation::Variant& reportIcon,
                               const std::string& toolTipText) {
    auto sub = std::make_shared<ListSubItem>();
    sub->Text(text);
    sub->ReportIcon(reportIcon);
    sub->ToolTipText(toolTipText);
    return insert(index, key, sub);
}

// --- ListItem ---------------------------------------------------------------------------

void ListItem::Selected(bool value) {
    // Selecting goes through the list so that the other items are cleared when it is not
    // multi-select. Deselecting, or an item in no list, touches only its own flag.
    if (value && list_) {
        list_->select(*this, !list_->multiSelect_);
    } else {
        selected_ = value;
    }
}

std::string ListItem::SubItems(std::int32_t index) const {
    // Column 1 shows the item's own text, so with four columns the valid sub-item indexes are 1 to
    // 3. An item in no list has no upper limit.
    requireValid(index >= 1 && (!list_ || index < list_->columns_.Count()));
    return index <= subItems_.Count() ? subItems_.Item(index).Text() : std::string();
}

void ListItem::SubItems(std::int32_t index, const std::string& value) {
    requireValid(index >= 1 && (!list_ || index < list_->columns_.Count()));
    // Fills the gap with blank sub-items: with one present, writing index 3 adds two and sets the
    // second of them.
    while (subItems_.Count() < index) {
        subItems_.Add();
    }
    subItems_.Item(index).Text(value);
}

double ListItem::Top() const {
    if (!list_) {
        return 0;
    }
    return list_->headerHeight() + (Index() - 1) * list_->rowHeight() -
           pixelsToTwips(list_->vScroll_);
}

double ListItem::Left() const {
    return list_ ? -pixelsToTwips(list_->hScroll_) : 0;
}

double ListItem::Height() const {
    return list_ ? list_->rowHeight() : 0;
}

double ListItem::Width() const {
    if (!list_ || list_->columns_.Count() == 0) {
        return 0;
    }
    return list_->fullRowSelect_ ? list_->columns_.Item(list_->columns_.Count()).Left() +
                                       list_->columns_.Item(list_->columns_.Count()).Width()
                                 : list_->columns_.Item(1).Width();
}

// Scrolls only as far as needed and returns false only for an item in no list. An item above the
// view becomes the first row shown. With 20-pixel rows and 110 visible pixels, five whole rows
// fit, so item 8 at scroll 0 moves the list to (8 - 5) * 20 = 60.
bool ListItem::EnsureVisible() {
    if (!list_) {
        return false;
    }
    const std::int32_t row = list_->rowPixels();
    const std::int32_t top = (Index() - 1) * row;
    const auto visible = static_cast<std::int32_t>(
        std::max(0.0, twipsToPixels(list_->Height() - list_->headerHeight())));
    std::int32_t scroll = list_->vScroll_;
    if (top < scroll) {
        scroll = top;
    } else if (top + row > scroll + visible) {
        // Whole rows: the item becomes the last one shown.
        const std::int32_t rowsShown = std::max(1, visible / row);
        scroll = (Index() - rowsShown) * row;
    }
    list_->vScroll_ = std::clamp(scroll, 0, list_->maxVerticalScroll());
    return true;
}

ListItem& ListItems::Add(std::optional<std::int32_t> index, const std::string& key,
                         const std::string& text, const automation::Variant&,
                         const automation::Variant& smallIcon) {
    auto item = std::make_shared<ListItem>();
    item->Text(text);
    item->smallIcon_ = smallIcon;
    item->list_ = &list_;
    ListItem& added = insert(index, key, item);
    // Sorting overrides the index asked for. The new item has no sub-items yet, so with a SortKey
    // above 0 it is placed as if its text were empty.
    if (list_.sorted_) {
        list_.sortItems();
    }
    return added;
}

void ListItems::Remove(const automation::Variant& indexOrKey) {
    // The item is shared and may outlive its place in the list, so its pointer back is cleared
    // while it can still be looked up.
    Item(indexOrKey).list_ = nullptr;
    CollectionItems<ListItem>::Remove(indexOrKey);
    // Fewer rows allow less scrolling; without this the view could stay beyond the last item.
    list_.vScroll_ = std::min(list_.vScroll_, list_.maxVerticalScroll());
}

void ListItems::Clear() {
    for (const auto& item : *this) {
        item->list_ = nullptr;
    }
    CollectionItems<ListItem>::Clear();
    list_.vScroll_ = 0;
}

// --- ListView ---------------------------------------------------------------------------

ListView::ListView() : VisualControl("ListView", 3600, 2400), items_(*this) {}

void ListView::View(std::int16_t value) {
    requireValid(value >= viewIcon && value <= viewReport);
    view_ = value;
}

// Turning sorting on orders the items at once; turning it off leaves them in their present order.
void ListView::Sorted(bool value) {
    sorted_ = value;
    if (sorted_) {
        sortItems();
    }
}

void ListView::SortKey(std::int16_t value) {
    requireValid(value >= 0);
    sortKey_ = value;
    if (sorted_) {
        sortItems();
    }
}

void ListView::SortOrder(std::int16_t value) {
    requireValid(value == sortAscending || value == sortDescending);
    sortOrder_ = value;
    if (sorted_) {
        sortItems();
    }
}

// Key 0 compares the item's text and key n its sub-item n. Items lacking that sub-item count as
// empty, so they come first in ascending order.
void ListView::sortItems() {
    const auto textOf = [this](const ListItem& item) {
        if (sortKey_ == 0) {
            return item.Text();
        }
        return sortKey_ <= item.ListSubItems().Count() ? item.ListSubItems().Item(sortKey_).Text()
                                                       : std::string();
    };
    const bool descending = sortOrder_ == sortDescending;
    items_.reorder([&](const ListItem& a, const ListItem& b) {
        const int order = automation::StrComp(textOf(a), textOf(b), automation::CompareMode::Text);
        // Equal texts give false in both directions, as a sort comparison must; reversing the
        // result with a plain "not" would break that.
        return descending ? order > 0 : order < 0;
    });
}

// With several items selected, the first in list order is returned.
ListItem* ListView::SelectedItem() const {
    for (const auto& item : items_) {
        if (item->selected_) {
            return item.get();
        }
    }
    return nullptr;
}

// The selected item, or else the first one; null only when the list is empty.
ListItem* ListView::focusedItem() const {
    ListItem* selected = SelectedItem();
    return selected != nullptr || items_.Count() == 0 ? selected : &items_.Item(1);
}

void ListView::SelectedItem(ListItem* item) {
    if (!item) {
        for (const auto& each : items_) {
            each->selected_ = false;
        }
        return;
    }
    select(*item, !multiSelect_);
}

// Changes flags only and raises nothing, so the input handlers raise ItemClick themselves.
void ListView::select(ListItem& item, bool only) {
    if (only) {
        for (const auto& each : items_) {
            each->selected_ = false;
        }
    }
    item.selected_ = true;
}

std::int32_t ListView::rowPixels() const {
    return fontMetric().lineHeightPixels(Font()) + 4;
}

double ListView::rowHeight() const {
    return pixelsToTwips(rowPixels());
}

double ListView::headerHeight() const {
    return hideColumnHeaders_ ? 0.0 : pixelsToTwips(fontMetric().lineHeightPixels(Font()) + 8);
}

// Measures y from the top of the first item, scrolled or not, and divides by the row height. In
// pixels, with a header of 24, rows of 20 and a scroll of 40, y = 30 gives 46, which is in the
// third row. The header, the empty space below the last item and points beside the control give
// null.
ListItem* ListView::HitTest(float x, float y) const {
    const double rowTop = y - headerHeight() + pixelsToTwips(vScroll_);
    if (y < headerHeight() || rowTop < 0 || x < 0 || x > Width()) {
        return nullptr;
    }
    const auto index = static_cast<std::int32_t>(std::floor(rowTop / rowHeight())) + 1;
    return index <= items_.Count() ? &items_.Item(index) : nullptr;
}

std::int32_t ListView::maxHorizontalScroll() const {
    double total = 0;
    for (const auto& column : columns_) {
        total += column->Width();
    }
    return std::max(0, static_cast<std::int32_t>(twipsToPixels(total - Width())));
}

std::int32_t ListView::maxVerticalScroll() const {
    // Whole rows, so that the last item can be shown complete.
    const std::int32_t row = rowPixels();
    const auto visible =
        static_cast<std::int32_t>(std::max(0.0, twipsToPixels(Height() - headerHeight())));
    const std::int32_t hidden = items_.Count() * row - visible;
    // Rounds the hidden part up to whole rows: ten rows of 20 in 110 visible pixels hide 90, so
    // the limit is 100.
    return hidden <= 0 ? 0 : (hidden + row - 1) / row * row;
}

void ListView::scrollBy(std::int32_t dxPixels, std::int32_t dyPixels) {
    hScroll_ = std::clamp(hScroll_ + dxPixels, 0, maxHorizontalScroll());
    // Vertical scrolling moves by whole rows.
    const std::int32_t row = rowPixels();
    // Rounds away from zero, so that even a small movement scrolls a row: with 20-pixel rows, 5
    // becomes one row down and -25 two rows up.
    const std::int32_t rows =
        dyPixels >= 0 ? (dyPixels + row - 1) / row : -((-dyPixels + row - 1) / row);
    vScroll_ = std::clamp(vScroll_ + rows * row, 0, maxVerticalScroll());
}

ListView::~ListView() {
    if (headerHwnd_ != 0) {
        childWindowGone(headerHwnd_);
    }
}

// The handle is made on first request and kept, with 0 meaning none yet; the destructor reports it
// gone only if it was made.
std::int32_t ListView::headerhWnd() const {
    if (headerHwnd_ == 0) {
        headerHwnd_ = newChildWindowHandle();
    }
    return headerHwnd_;
}

void ListView::operatorScroll(std::int32_t dxPixels, std::int32_t dyPixels) {
    Scroll.raise();
    scrollBy(dxPixels, dyPixels);
}

void ListView::onWheel(std::int32_t rotation) {
    // A notch (120) away from the operator scrolls up by three rows.
    scrollBy(0, -rotation * kWheelRows * rowPixels() / 120);
}

void ListView::clickColumnHeader(const automation::Variant& indexOrKey) {
    ColumnHeader& column = columns_.Item(indexOrKey);
    if (hideColumnHeaders_ || !Enabled()) {
        return;
    }
    HeaderMouseDown.raise();
    ColumnClick.raise(column);
}

void ListView::dragColumnWidth(const automation::Variant& indexOrKey, double width) {
    ColumnHeader& column = columns_.Item(indexOrKey);
    if (hideColumnHeaders_ || !Enabled()) {
        return;
    }
    HeaderMouseDown.raise();
    bool cancel = false;
    BeginColumnResize.raise(column, cancel);
    if (!cancel) {
        // Dragging past the column's left edge gives a negative width, which Width would reject,
        // so it stops at 0.
        column.Width(std::max(0.0, width));
    }
}

void ListView::onMousePress(std::int16_t button, std::int16_t, float x, float y) {
    if (!Enabled()) {
        return;
    }
    ListItem* item = HitTest(x, y);
    if (!item) {
        return;
    }
    // The box scrolls with the first column, so the click is compared in unscrolled coordinates:
    // with a scroll of 10 pixels, a click at 5 is 15 into the 16-pixel box.
    const double unscrolledX = x + pixelsToTwips(hScroll_);
    if (checkboxes_ && button == leftButton && unscrolledX <= checkBoxZone()) {
        item->checked_ = !item->checked_;
        ItemCheck.raise(*item);
    }
    // A click on the box also selects the row, so ItemCheck comes before ItemClick.
    select(*item, true);
    if (button == leftButton) {
        ItemClick.raise(*item);
    }
}

void ListView::operatorCheck(const automation::Variant& indexOrKey) {
    ListItem& item = items_.Item(indexOrKey);
    if (!Enabled() || !checkboxes_) {
        return;
    }
    // A person's whole click at the middle of the item's box: MouseDown, the tick with
    // ItemCheck and ItemClick, MouseUp, Click.
    item.EnsureVisible();
    // Only when the box is wholly out of sight is the list scrolled back to its left edge.
    if (pixelsToTwips(hScroll_) >= checkBoxZone()) {
        scrollBy(-hScroll_, 0);
    }
    // The middle of the part still showing: with 6 of 16 pixels scrolled away, x is 5, which
    // onMousePress reads as 11, inside the box.
    const auto x = static_cast<float>((checkBoxZone() - pixelsToTwips(hScroll_)) / 2);
    const auto y = static_cast<float>(item.Top() + item.Height() / 2);
    click(leftButton, 0, x, y);
}

void ListView::onKeyDown(std::int16_t keyCode, std::int16_t) {
    if (items_.Count() == 0) {
        return;
    }
    ListItem* current = SelectedItem();
    // With nothing selected the index starts at 0, so both Up and Down lead to the first item.
    std::int32_t index = current ? current->Index() : 0;
    if (keyCode == keyDown) {
        index = std::min(items_.Count(), index + 1);
    } else if (keyCode == keyUp) {
        index = std::max(1, index - 1);
    } else if (keyCode == keySpace && checkboxes_) {
        // Space ticks the focused item without selecting it; the list is not empty here, so there
        // is one.
        ListItem& focused = *focusedItem();
        focused.checked_ = !focused.checked_;
        ItemCheck.raise(focused);
        return;
    } else {
        return;
    }
    ListItem& next = items_.Item(index);
    // At either end of the list the item stays the same, and no event is raised.
    if (&next != current) {
        select(next, true);
        next.EnsureVisible();
        ItemClick.raise(next);
    }
}

void ListView::onFocusedByTab() {
    // The focus shows on a selected row, the one Space and the arrows work from.
    if (items_.Count() == 0 || SelectedItem() != nullptr) {
        return;
    }
    ListItem& first = items_.Item(1);
    select(first, true);
    first.EnsureVisible();
    ItemClick.raise(first);
}

double ListView::checkBoxZone() const {
    return checkboxes_ ? kCheckBoxTwips : 0;
}

}  // namespace forms
