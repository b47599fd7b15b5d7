/*
 * Turns a true Value, Space or Enter into a Click while the button is enabled; assigning false
 * does nothing.
 */
#include "forms/CommandButton.h"

namespace forms {

void CommandButton::Value(bool value) {
    if (value && Enabled()) {
        Click.raise();
    }
}

void CommandButton::Style(std::int16_t value) {
    requireValid(value == 0 || value == 1);
    style_ = value;
}

void CommandButton::onKeyDown(std::int16_t keyCode, std::int16_t) {
    if (keyCode == keySpace || keyCode == keyReturn) {
        Value(true);
    }
}

}  // namespace forms
