/*
 * Keeps option buttons exclusive within their container and lets the operator choose by mouse,
 * Space or arrow keys. Each input ends in the Value setter, which clears the siblings' fields
 * directly and then raises Click on the chosen button. The group of reachable buttons, in TabIndex
 * order, settles both where an arrow leads and which button is the group's tab stop.
 */
#include "forms/OptionButton.h"

#include <algorithm>

#include "forms/ControlHost.h"

namespace forms {

void OptionButton::Value(bool value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    if (!value) {
        return;
    }
    if (Host()) {
        for (const auto& control : Host()->Controls()) {
            auto* sibling = dynamic_cast<OptionButton*>(control.get());
            if (sibling && sibling != this && sibling->Container() == Container()) {
                sibling->value_ = false;
            }
        }
    }
    // Raised after the siblings are cleared, so that a handler finds the group already settled.
    Click.raise();
}

std::vector<OptionButton*> OptionButton::reachableGroup() const {
    std::vector<OptionButton*> group;
    if (!Host()) {
        return group;
    }
    for (const auto& control : Host()->Controls()) {
        auto* sibling = dynamic_cast<OptionButton*>(control.get());
        if (sibling && sibling->Container() == Container() && sibling->TabStop() &&
            sibling->Enabled() && sibling->isShowing()) {
            group.push_back(sibling);
        }
    }
    // The stable sort leaves buttons with equal TabIndex in the order the host lists them.
    std::stable_sort(group.begin(), group.end(), [](const OptionButton* a, const OptionButton* b) {
        return a->TabIndex() < b->TabIndex();
    });
    return group;
}

bool OptionButton::isGroupTabStop() const {
    const std::vector<OptionButton*> group = reachableGroup();
    const auto chosen =
        std::find_if(group.begin(), group.end(), [](const OptionButton* b) { return b->Value(); });
    if (chosen != group.end()) {
        return *chosen == this;
    }
    // With none chosen, the first reachable button takes the tab stop.
    return group.empty() || group.front() == this;
}

void OptionButton::onKeyDown(std::int16_t keyCode, std::int16_t shift) {
    if (!Enabled() || (shift & (ctrlMask | altMask)) != 0) {
        return;
    }
    if (keyCode == keySpace) {
        Value(true);
        return;
    }
    const bool back = keyCode == keyUp || keyCode == keyLeft;
    if (!back && keyCode != keyDown && keyCode != keyRight) {
        return;
    }
    // The next button of the group round its end, focused and chosen.
    const std::vector<OptionButton*> group = reachableGroup();
    const auto at = std::find(group.begin(), group.end(), this);
    if (at == group.end() || group.size() < 2) {
        return;
    }
    const auto index = static_cast<std::size_t>(at - group.begin());
    // The size is added before stepping back because the index is unsigned: in a group of three,
    // back from 0 gives (0 + 3 - 1) % 3 = 2.
    OptionButton* next = group[(back ? index + group.size() - 1 : index + 1) % group.size()];
    next->focusByOperator();
    next->Value(true);
}

void OptionButton::onMousePress(std::int16_t button, std::int16_t, float, float) {
    if (button == leftButton && Enabled()) {
        Value(true);
    }
}

}  // namespace forms
