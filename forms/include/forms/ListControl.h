// What combo boxes and list boxes share: the list of texts with their ItemData, AddItem at
// an index, RemoveItem, Clear, and ListIndex, whose every change raises Click (from code as
// from the operator; writing the index it holds raises nothing). Bad positions raise errors
// by number, as the pages' handlers test them: 5 for AddItem and RemoveItem, 381 for List and
// ItemData, 380 for ListIndex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

class ListControl : public VisualControl, public KeyboardInput, public MouseInput {
  public:
    // Inserts at index (0 to ListCount), at the end, or in order when Sorted.
    void AddItem(const std::string& item, std::optional<std::int32_t> index = {});
    void RemoveItem(std::int32_t index);
    void Clear();

    // The text at index; beyond the end the empty text.
    std::string List(std::int32_t index) const;
    void List(std::int32_t index, const std::string& value);
    std::int32_t ListCount() const { return static_cast<std::int32_t>(items_.size()); }
    std::int32_t ListIndex() const { return listIndex_; }
    // -1 clears the selection; below -1 or from ListCount on raises 380.
    void ListIndex(std::int32_t value);
    std::int32_t ItemData(std::int32_t index) const;
    void ItemData(std::int32_t index, std::int32_t value);
    // Where the last AddItem put its item (-1 after RemoveItem and Clear).
    std::int32_t NewIndex() const { return newIndex_; }
    bool Sorted() const { return sorted_; }
    void Sorted(bool value) { sorted_ = value; }
    std::int32_t TopIndex() const { return topIndex_; }
    void TopIndex(std::int32_t value);

    bool canTakeFocus() const override { return true; }

    // The operator picks item index (as a click on it does).
    virtual void chooseItem(std::int32_t index) {
        focusByOperator();
        ListIndex(index);
    }

  protected:
    ListControl(std::string typeName, double width, double height)
        : VisualControl(std::move(typeName), width, height) {}

    struct Item {
        std::string text;
        std::int32_t data = 0;
        bool selected = false;  // list boxes: multi-selection or check mark
    };
    std::vector<Item>& items() { return items_; }
    const std::vector<Item>& items() const { return items_; }
    // Sets the index without raising anything.
    void setListIndexQuietly(std::int32_t value) { listIndex_ = value; }
    // ListIndex changed (before Click).
    virtual void onListIndexChanged() {}
    void requireItem(std::int32_t index) const;

  private:
    bool clickRaisesClick(float, float) const override { return false; }  // ListIndex raises it

    std::vector<Item> items_;
    std::int32_t listIndex_ = -1;
    std::int32_t newIndex_ = -1;
    std::int32_t topIndex_ = 0;
    bool sorted_ = false;
};

}  // namespace forms
