/*
 * Links menus into a tree in which each parent lists its items and each item points to its parent;
 * ParentMenu keeps both sides in step.
 */
#include "forms/Menu.h"

#include <algorithm>

namespace forms {

Menu::~Menu() {
    ParentMenu(nullptr);
    // Items are not owned, so they outlive their parent and merely lose it.
    for (Menu* item : items_) {
        item->parent_ = nullptr;
    }
}

void Menu::ParentMenu(Menu* parent) {
    if (parent_) {
        auto& siblings = parent_->items_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = parent;
    if (parent_) {
        parent_->items_.push_back(this);
    }
}

void Menu::takeDesignFrom(const Control& first) {
    Control::takeDesignFrom(first);
    if (const auto* menu = dynamic_cast<const Menu*>(&first)) {
        Caption(menu->Caption());
        checked_ = menu->checked_;
        visible_ = menu->visible_;
        ParentMenu(menu->parent_);
    }
}

}  // namespace forms
