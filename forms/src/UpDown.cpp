/*
 * Holds an integer between two limits, steps it by clicks or arrow keys, and mirrors it as text in
 * a buddy text box or label. Min may exceed Max, so range checks order the two first. Steps go
 * through Value, which updates the buddy before raising Change.
 */
#include "forms/UpDown.h"

#include <algorithm>
#include <string>

#include "forms/Label.h"
#include "forms/TextBox.h"

namespace forms {

bool UpDown::inRange(std::int32_t value) const {
    return value >= std::min(min_, max_) && value <= std::max(min_, max_);
}

void UpDown::Value(std::int32_t value) {
    requireValid(inRange(value));
    if (value == value_) {
        return;
    }
    value_ = value;
    syncBuddyText();
    Change.raise();
}

void UpDown::Min(std::int32_t value) {
    min_ = value;
    value_ = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
}

void UpDown::Max(std::int32_t value) {
    max_ = value;
    value_ = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
}

void UpDown::Increment(std::int32_t value) {
    requireValid(value >= 0);
    increment_ = value;
}

void UpDown::BuddyControl(VisualControl* value) {
    buddy_ = value;
    syncBuddyText();
}

void UpDown::syncBuddyText() {
    if (!syncBuddy_ || !buddy_) {
        return;
    }
    const std::string text = std::to_string(value_);
    if (auto* box = dynamic_cast<TextBox*>(buddy_)) {
        box->Text(text);
    } else if (auto* label = dynamic_cast<Label*>(buddy_)) {
        label->Caption(text);
    }
}

// The sum is taken in 64 bits so a step near the 32-bit limits can't overflow. With Min 0, Max 10,
// value 9 and increment 5, up reaches 14 and gives 0 when wrapping, otherwise 10. With Min 10 and
// Max 0, up subtracts.
void UpDown::step(int direction) {
    // Up moves from Min towards Max.
    const int sign = max_ >= min_ ? 1 : -1;
    const std::int64_t target =
        static_cast<std::int64_t>(value_) + std::int64_t{direction} * sign * increment_;
    const std::int32_t low = std::min(min_, max_);
    const std::int32_t high = std::max(min_, max_);
    std::int64_t next = target;
    if (target > high) {
        next = wrap_ ? low : high;
    } else if (target < low) {
        next = wrap_ ? high : low;
    }
    Value(static_cast<std::int32_t>(next));
}

void UpDown::up() {
    if (Enabled()) {
        step(1);
        // Raised even when the value was already at its limit and Change stayed silent.
        UpClick.raise();
    }
}

void UpDown::down() {
    if (Enabled()) {
        step(-1);
        DownClick.raise();
    }
}

void UpDown::onKeyDown(std::int16_t keyCode, std::int16_t) {
    if (keyCode == keyUp) {
        up();
    } else if (keyCode == keyDown) {
        down();
    }
}

}  // namespace forms
