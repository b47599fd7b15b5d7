// A date picker that always holds a whole date. Day, Month and Year are set one at a time;
// a part that would make an invalid date with the parts it keeps (31 in a month of 30
// days, February 29 in a common year) is refused with 380 and the date stays. Every change
// of the date raises Change, from code as from the operator; writing the date it holds
// raises nothing.
#pragma once

#include <string>

#include <automation/dates.h>

#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

enum DateFormat : std::int16_t {
    formatLongDate = 0,
    formatShortDate = 1,
    formatTime = 2,
    formatCustom = 3,
};

class DTPicker : public VisualControl, public KeyboardInput, public MouseInput {
  public:
    DTPicker();

    automation::Date Value() const { return value_; }
    // Outside MinDate to MaxDate raises 380.
    void Value(automation::Date value);
    std::int32_t Day() const { return automation::Day(value_); }
    void Day(std::int32_t value);
    std::int32_t Month() const { return automation::Month(value_); }
    void Month(std::int32_t value);
    std::int32_t Year() const { return automation::Year(value_); }
    void Year(std::int32_t value);
    automation::Date MinDate() const { return minDate_; }
    void MinDate(automation::Date value);
    automation::Date MaxDate() const { return maxDate_; }
    void MaxDate(automation::Date value);
    std::int16_t Format() const { return format_; }
    void Format(std::int16_t value);
    // Custom format: d dd M MM MMM MMMM yy yyyy H HH h hh m mm s ss tt.
    const std::string& CustomFormat() const { return customFormat_; }
    void CustomFormat(std::string value) { customFormat_ = std::move(value); }

    // The date as the control shows it.
    std::string text() const;

    bool canTakeFocus() const override { return true; }
    // The operator picks a date in the drop-down calendar: the date (Change), then CloseUp.
    void pickDate(automation::Date value);
    // From the keys, as the system's picker: Left and Right choose a part (day, month or year,
    // in the order the short date shows them), Up and Down step it, digits type it; a part
    // typed whole moves on to the next. The chosen part's place in that order (0 to 2):
    std::int32_t keyedPart() const { return keyedPart_; }

    automation::Event<> Change;
    automation::Event<> CloseUp;

  private:
    void setParts(std::int32_t year, std::int32_t month, std::int32_t day);
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;
    void onCharacter(std::int32_t character) override;
    // The date with the keyed part set to value (a day past the month's end kept to it, as
    // stepping a month or year does); false where that date is out of range.
    bool setKeyedPart(std::int32_t value);

    automation::Date value_;
    automation::Date minDate_;
    automation::Date maxDate_;
    std::int16_t format_ = formatShortDate;
    std::string customFormat_;
    std::int32_t keyedPart_ = 0;
    std::int32_t typedDigits_ = 0;  // digits typed into the keyed part so far
    std::int32_t typedValue_ = 0;
};

}  // namespace forms
