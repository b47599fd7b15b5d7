// A list box, plain or with check boxes (Style 1). With check boxes Selected is an item's
// check mark: every change of it, from code or by the operator, raises ItemCheck(item).
// Plain lists select by ListIndex (MultiSelect 0) or by Selected (MultiSelect 1 and 2).
#pragma once

#include <cstdint>

#include "forms/ListControl.h"

namespace forms {

enum ListBoxStyle : std::int16_t { listStandard = 0, listCheckbox = 1 };

class ListBox : public ListControl {
  public:
    explicit ListBox(std::int16_t style = listStandard)
        : ListControl("ListBox", 1215, 1035), style_(style) {}

    std::int16_t Style() const { return style_; }
    std::int16_t MultiSelect() const { return multiSelect_; }
    void MultiSelect(std::int16_t value);
    bool Selected(std::int32_t index) const;
    void Selected(std::int32_t index, bool value);
    // Items selected (checked, with check boxes).
    std::int32_t SelCount() const;
    std::string Text() const { return List(ListIndex()); }

    // The operator clicks item index (MouseDown, Click where the choice changes, MouseUp):
    // with check boxes its mark toggles too.
    void chooseItem(std::int32_t index) override;

    automation::Event<std::int16_t&> ItemCheck;  // Item

  private:
    // Up and Down move the selection by one item (Click, as a pick does); Space toggles the
    // check box of the selected item of a check-box list (ItemCheck).
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;
    std::int16_t style_;
    std::int16_t multiSelect_ = 0;
};

}  // namespace forms
