#include "forms/CheckBox.h"

namespace forms {

void CheckBox::Value(std::int16_t value) {
    requireValid(value >= checkUnchecked && value <= checkGrayed);
    if (value == value_) {
        return;
    }
    value_ = value;
    Click.raise();
}

void CheckBox::Alignment(std::int16_t value) {
    requireValid(value == alignLeft || value == alignRight);
    alignment_ = value;
}

void CheckBox::onMousePress(std::int16_t button, std::int16_t, float, float) {
    if (button == leftButton && Enabled()) {
        Value(value_ == checkUnchecked ? checkChecked : checkUnchecked);
    }
}

// Space toggles the box as a click does (after KeyDown, as a button takes space).
void CheckBox::onKeyDown(std::int16_t keyCode, std::int16_t shift) {
    if (keyCode == keySpace && shift == 0 && Enabled()) {
        Value(value_ == checkUnchecked ? checkChecked : checkUnchecked);
    }
}

}  // namespace forms
