#include "forms/OptionButton.h"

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
    Click.raise();
}

void OptionButton::onMousePress(std::int16_t button, std::int16_t, float, float) {
    if (button == leftButton && Enabled()) {
        Value(true);
    }
}

}  // namespace forms
