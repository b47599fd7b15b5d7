/*
 * Keeps the tabs of a strip and which of them is selected. The strip holds the selection weakly,
 * so the collection decides how long a tab lives. A selection through SelectedItem can be
 * cancelled in BeforeClick, whereas adding the first tab or removing the selected one sets it
 * without events.
 */
#include "forms/TabStrip.h"

namespace forms {

bool Tab::Selected() const {
    return strip_ && strip_->SelectedItem() == this;
}

Tab& Tabs::Add(std::optional<std::int32_t> index, const std::string& key,
               const std::string& caption, const automation::Variant& image) {
    auto tab = std::make_shared<Tab>();
    tab->Caption(caption);
    tab->image_ = image;
    tab->strip_ = &strip_;
    Tab& added = insert(index, key, tab);
    if (Count() == 1) {
        strip_.selected_ = tab;  // the first tab starts selected
    }
    return added;
}

void Tabs::Remove(const automation::Variant& indexOrKey) {
    // Asked before the removal, after which the tab may be gone and the weak selection empty.
    const bool wasSelected = &Item(indexOrKey) == strip_.SelectedItem();
    CollectionItems<Tab>::Remove(indexOrKey);
    if (wasSelected && Count() > 0) {
        strip_.selected_ = itemPtr(1);
    }
}

void Tabs::Clear() {
    CollectionItems<Tab>::Clear();
    strip_.selected_.reset();
}

Tab* TabStrip::SelectedItem() const {
    return selected_.lock().get();
}

void TabStrip::SelectedItem(Tab& tab) {
    if (&tab == SelectedItem()) {
        return;
    }
    std::int16_t cancel = 0;
    BeforeClick.raise(cancel);
    if (cancel != 0) {
        return;
    }
    selected_ = tabs_.itemPtr(tab.Index());
    Click.raise();
}

void TabStrip::clickTab(const automation::Variant& indexOrKey) {
    // A disabled strip ignores the click before the index or key is even looked up.
    if (Enabled()) {
        focusByOperator();
        SelectedItem(tabs_.Item(indexOrKey));
    }
}

}  // namespace forms
