/*
 * Stores the items of a list together with three positions into it: the chosen item, the newest
 * item and the first one shown. Adding and removing items shift the chosen position so that it
 * stays on the same item. A change of the choice or of its text is passed on through
 * onListIndexChanged, and Click is raised only when ListIndex is set to a new value.
 */
#include "forms/ListControl.h"

#include <algorithm>

#include <automation/error.h>
#include <automation/strings.h>

namespace forms {
namespace {
constexpr std::int32_t kInvalidPropertyArrayIndex = 381;
}

void ListControl::requireItem(std::int32_t index) const {
    if (index < 0 || index >= ListCount()) {
        automation::raise(kInvalidPropertyArrayIndex);
    }
}

// An explicit index wins over sorting, and an index equal to ListCount appends. In a sorted list
// the item goes before the first greater text, ignoring case, so equal texts keep the order they
// were added in.
void ListControl::AddItem(const std::string& item, std::optional<std::int32_t> index) {
    std::int32_t at = ListCount();
    if (index) {
        if (*index < 0 || *index > ListCount()) {
            automation::raise(automation::err::kInvalidProcedureCall);
        }
        at = *index;
    } else if (sorted_) {
        const auto place = std::find_if(items_.begin(), items_.end(), [&](const Item& existing) {
            return automation::StrComp(existing.text, item, automation::CompareMode::Text) > 0;
        });
        at = static_cast<std::int32_t>(place - items_.begin());
    }
    items_.insert(items_.begin() + at, Item{item});
    // The chosen item has moved down one place; its index follows without an event because the
    // choice is the same.
    if (listIndex_ >= at) {
        ++listIndex_;
    }
    newIndex_ = at;
}

void ListControl::RemoveItem(std::int32_t index) {
    if (index < 0 || index >= ListCount()) {
        automation::raise(automation::err::kInvalidProcedureCall);
    }
    items_.erase(items_.begin() + index);
    newIndex_ = -1;
    if (listIndex_ == index) {
        listIndex_ = -1;
        onListIndexChanged();
    } else if (listIndex_ > index) {
        --listIndex_;
    }
}

void ListControl::Clear() {
    items_.clear();
    newIndex_ = -1;
    topIndex_ = 0;
    if (listIndex_ != -1) {
        listIndex_ = -1;
        onListIndexChanged();
    }
}

// Reading is more lenient than writing: -1 and indexes past the end give an empty text, and only
// those below -1 raise an error.
std::string ListControl::List(std::int32_t index) const {
    if (index < -1) {
        automation::raise(kInvalidPropertyArrayIndex);
    }
    if (index == -1 || index >= ListCount()) {
        return {};
    }
    return items_[static_cast<std::size_t>(index)].text;
}

void ListControl::List(std::int32_t index, const std::string& value) {
    requireItem(index);
    items_[static_cast<std::size_t>(index)].text = value;
    if (index == listIndex_) {
        onListIndexChanged();
    }
}

void ListControl::ListIndex(std::int32_t value) {
    requireValid(value >= -1 && value < ListCount());
    if (value == listIndex_) {
        return;
    }
    listIndex_ = value;
    onListIndexChanged();
    Click.raise();
}

std::int32_t ListControl::ItemData(std::int32_t index) const {
    requireItem(index);
    return items_[static_cast<std::size_t>(index)].data;
}

void ListControl::ItemData(std::int32_t index, std::int32_t value) {
    requireItem(index);
    items_[static_cast<std::size_t>(index)].data = value;
}

void ListControl::TopIndex(std::int32_t value) {
    requireValid(value >= 0 && (value < ListCount() || ListCount() == 0));
    topIndex_ = value;
}

}  // namespace forms
