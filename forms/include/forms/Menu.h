// A menu item of a form; items of a menu hang under it (ParentMenu). Menus in a control
// array share a name and differ by Index. A menu tree is opened as a pop-up with
// Form::PopupMenu.
#pragma once

#include <string>
#include <vector>

#include "forms/Captioned.h"
#include "forms/Control.h"

namespace forms {

class Menu : public Control, public Captioned {
  public:
    Menu() : Control("Menu") {}
    ~Menu() override;

    bool Checked() const { return checked_; }
    void Checked(bool value) { checked_ = value; }
    bool Visible() const { return visible_; }
    void Visible(bool value) { visible_ = value; }

    // The menu this item belongs to (nullptr: a top-level menu).
    Menu* ParentMenu() const { return parent_; }
    void ParentMenu(Menu* parent);
    // Its items, in the order they were attached.
    const std::vector<Menu*>& Items() const { return items_; }

    // A separator is an item captioned "-".
    bool isSeparator() const { return Caption() == "-"; }

    void takeDesignFrom(const Control& first) override;

    automation::Event<> Click;

  private:
    void onRemoved() override { ParentMenu(nullptr); }

    bool checked_ = false;
    bool visible_ = true;
    Menu* parent_ = nullptr;
    std::vector<Menu*> items_;
};

}  // namespace forms
