/*
 * Keeps a list box's selection in one of two places and raises events as it changes. In a standard
 * list with MultiSelect 0 the choice is ListIndex itself, and Selected and SelCount are worked out
 * from it. In the other modes a flag in each item holds the selection, apart from ListIndex. Mouse
 * choices and keys go through the same setters as program code, so they raise the same events.
 */
#include "forms/ListBox.h"

#include <algorithm>

#include "forms/FontMetric.h"

namespace forms {

void ListBox::MultiSelect(std::int16_t value) {
    requireValid(value >= 0 && value <= 2);
    multiSelect_ = value;
}

bool ListBox::Selected(std::int32_t index) const {
    requireItem(index);
    if (style_ == listStandard && multiSelect_ == 0) {
        return index == ListIndex();
    }
    return items()[static_cast<std::size_t>(index)].selected;
}

void ListBox::Selected(std::int32_t index, bool value) {
    requireItem(index);
    if (style_ == listStandard && multiSelect_ == 0) {
        // Clearing an item that is not the chosen one does nothing; clearing the chosen one leaves
        // no choice (-1).
        if (value) {
            ListIndex(index);
        } else if (index == ListIndex()) {
            ListIndex(-1);
        }
        return;
    }
    auto& item = items()[static_cast<std::size_t>(index)];
    if (item.selected == value) {
        return;
    }
    item.selected = value;
    if (style_ == listCheckbox) {
        auto which = static_cast<std::int16_t>(index);
        ItemCheck.raise(which);
    } else {
        Click.raise();
    }
}

std::int32_t ListBox::SelCount() const {
    if (style_ == listStandard && multiSelect_ == 0) {
        return ListIndex() >= 0 ? 1 : 0;
    }
    return static_cast<std::int32_t>(
        std::count_if(items().begin(), items().end(), [](const Item& i) { return i.selected; }));
}

void ListBox::chooseItem(std::int32_t index) {
    requireItem(index);
    // A click on the item: MouseDown, Click where the choice changes, MouseUp; a click on
    // the item already chosen is told by MouseDown and MouseUp alone.
    const double row = pixelsToTwips(fontMetric().lineHeightPixels(Font()));
    const auto x = static_cast<float>(Width() / 2);
    // The middle of the item's row, counted from the first row shown: index 5 with TopIndex 3 is
    // 2.5 rows down.
    const auto y = static_cast<float>((index - TopIndex() + 0.5) * row);
    pressMouse(leftButton, 0, x, y);
    if (style_ == listCheckbox) {
        Selected(index, !items()[static_cast<std::size_t>(index)].selected);
    } else if (multiSelect_ != 0) {
        Selected(index, !items()[static_cast<std::size_t>(index)].selected);
    }
    ListIndex(index);
    releaseMouse(leftButton, 0, x, y);
}

void ListBox::onKeyDown(std::int16_t keyCode, std::int16_t) {
    if (ListCount() == 0) {
        return;
    }
    if (keyCode == keySpace && style_ == listCheckbox) {
        // The item with the focus, the first before any is chosen.
        if (ListIndex() < 0) {
            ListIndex(0);
        }
        Selected(ListIndex(), !Selected(ListIndex()));
        return;
    }
    if (keyCode != keyUp && keyCode != keyDown) {
        return;
    }
    const std::int32_t step = keyCode == keyUp ? -1 : 1;
    // With no choice (-1), Up gives -2 and Down gives 0, and both clamp to the first item.
    const std::int32_t next = std::clamp(ListIndex() + step, 0, ListCount() - 1);
    if (next != ListIndex()) {
        ListIndex(next);
    }
}

}  // namespace forms
