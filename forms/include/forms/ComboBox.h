// A combo box. Style 2 (drop-down list) shows only items: Text is the chosen item's text,
// ListIndex -1 clears it, and writing a Text that is no item raises 383. Styles 0 and 1 have
// an edit part: writing or typing its text raises Change, and ListIndex follows an item
// that matches exactly (without Click). Up and Down choose the item before or after the
// chosen one (Home and End the first and last of a drop-down list), as a pick does: Click.
#pragma once

#include <string>

#include "forms/ListControl.h"

namespace forms {

enum ComboBoxStyle : std::int16_t {
    comboDropdown = 0,
    comboSimple = 1,
    comboDropdownList = 2,
};

class ComboBox : public ListControl {
  public:
    explicit ComboBox(std::int16_t style = comboDropdown)
        : ListControl("ComboBox", 1215, 315), style_(style) {}

    std::int16_t Style() const { return style_; }
    const std::string& Text() const { return text_; }
    void Text(const std::string& value);
    bool Locked() const { return locked_; }
    void Locked(bool value) { locked_ = value; }

    void chooseItem(std::int32_t index) override;

    automation::Event<> Change;
    automation::Event<> DropDown;

  private:
    void onListIndexChanged() override;
    void onCharacter(std::int32_t character) override;
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;
    void setEditText(const std::string& value);

    std::int16_t style_;
    std::string text_;
    bool locked_ = false;
};

}  // namespace forms
