/*
 * Holds one date with its time of day and changes it through properties, a picked date, arrow keys
 * or typed digits. These routes all end in Value(date), which checks the limits and raises Change
 * only when the value differs. Key handling works on keyedPart_, a position from 0 to 2 in
 * automation::shortDateOrder() rather than a day, month or year itself. typedValue_ and
 * typedDigits_ gather digits until that part is whole, and text() renders the value in the chosen
 * format.
 */
#include "forms/DTPicker.h"

#include <algorithm>
#include <cmath>

#include <automation/numbers.h>

namespace forms {
namespace {

// 2024 and 2000 are leap years; 1900 is not.
bool isLeap(std::int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since month - 1 indexes the table; callers given a new month check it
// first.
std::int32_t daysInMonth(std::int32_t year, std::int32_t month) {
    static constexpr std::int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// The picker's custom format in the run-time's Format notation (M month, m minute there
// are m and n).
std::string toFormatPattern(const std::string& custom) {
    // For example d 'Mm' MMM becomes d "Mm" mmm: letters between quotes are copied untouched,
    // those outside are translated.
    std::string pattern;
    bool quoted = false;
    for (char c : custom) {
        if (c == '\'') {  // the picker's literal text, in Format's quotes
            quoted = !quoted;
            pattern.push_back('"');
        } else if (quoted) {
            pattern.push_back(c);
        } else if (c == 'M') {
            pattern.push_back('m');
        } else if (c == 'm') {
            pattern.push_back('n');
        } else if (c == 'H') {
            pattern.push_back('h');
        } else if (c == 't') {
            if (!pattern.ends_with("AM/PM")) {  // tt is one marker
                pattern += "AM/PM";
            }
            continue;
        } else {
            pattern.push_back(c);
        }
    }
    return pattern;
}

}  // namespace

DTPicker::DTPicker()
    : VisualControl("DTPicker", 1935, 285),
      value_(automation::Today()),
      minDate_(automation::DateSerial(1601, 1, 1)),
      maxDate_(automation::DateSerial(9999, 12, 31)) {}

void DTPicker::Value(automation::Date value) {
    // The lower limit is cut to midnight, so with a minimum of serial 45000.5 the value 45000.25,
    // earlier on the same day, is still accepted.
    requireValid(value >= automation::Date(std::floor(minDate_.serial())) && value <= maxDate_);
    if (value == value_) {
        return;
    }
    value_ = value;
    Change.raise();
}

// The parts must form a real date as they stand: setting Month to 4 while the day is 31 is
// rejected, not shortened to 30. The month test comes before daysInMonth, which relies on it.
void DTPicker::setParts(std::int32_t year, std::int32_t month, std::int32_t day) {
    requireValid(year >= 1601 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                 day <= daysInMonth(year, month));
    // The fraction of the serial is the time of day; it is added back so that changing the date
    // keeps the time.
    const double time = value_.serial() - std::floor(value_.serial());
    Value(automation::Date(automation::DateSerial(year, month, day).serial() + time));
}

void DTPicker::Day(std::int32_t value) {
    setParts(Year(), Month(), value);
}
void DTPicker::Month(std::int32_t value) {
    setParts(Year(), value, Day());
}
void DTPicker::Year(std::int32_t value) {
    setParts(value, Month(), Day());
}

// CloseUp follows Change, and it is raised even when the picked date equals the current one and
// Change is not.
void DTPicker::pickDate(automation::Date value) {
    if (Enabled()) {
        Value(value);
        CloseUp.raise();
    }
}

// Puts a value into the part under the keyboard and returns false, with nothing changed, if it is
// out of range. Half-typed numbers can therefore be tried here without raising an error.
bool DTPicker::setKeyedPart(std::int32_t value) {
    std::int32_t year = Year(), month = Month(), day = Day();
    switch (automation::shortDateOrder()[static_cast<std::size_t>(keyedPart_)]) {
        case automation::DatePart::Day:
            if (value < 1 || value > daysInMonth(year, month)) {
                return false;
            }
            day = value;
            break;
        case automation::DatePart::Month:
            if (value < 1 || value > 12) {
                return false;
            }
            month = value;
            break;
        case automation::DatePart::Year:
            if (value < 1601 || value > 9999) {
                return false;
            }
            year = value;
            break;
    }
    // Unlike setParts, a day too large for the new month is shortened: 31 January with month 2
    // keyed gives 28 or 29 February.
    day = std::min(day, daysInMonth(year, month));
    const double time = value_.serial() - std::floor(value_.serial());
    const automation::Date date(automation::DateSerial(year, month, day).serial() + time);
    // The same limits as in Value, tested beforehand so that a key leading outside them is
    // ignored.
    if (date < automation::Date(std::floor(minDate_.serial())) || date > maxDate_) {
        return false;
    }
    Value(date);
    return true;
}

void DTPicker::onKeyDown(std::int16_t keyCode, std::int16_t shift) {
    if (shift != 0 || !Enabled()) {
        return;
    }
    if (keyCode == keyLeft || keyCode == keyRight) {
        // The position stops at both ends, and half-typed digits are dropped because they belonged
        // to the part just left.
        keyedPart_ = std::clamp(keyedPart_ + (keyCode == keyLeft ? -1 : 1), 0, 2);
        typedDigits_ = 0;
    } else if (keyCode == keyUp || keyCode == keyDown) {
        const automation::DatePart part =
            automation::shortDateOrder()[static_cast<std::size_t>(keyedPart_)];
        // Adding the cycle length before % keeps a step down from going negative. In a 31-day
        // month, day 1 down gives (0 - 1 + 31) % 31 + 1 = 31, and day 31 up gives 62 % 31 + 1 = 1.
        const std::int32_t step = keyCode == keyUp ? 1 : -1;
        // Day and month go round; the year stops at its ends.
        const std::int32_t value =
            part == automation::DatePart::Day
                ? (Day() - 1 + step + daysInMonth(Year(), Month())) % daysInMonth(Year(), Month()) +
                      1
            : part == automation::DatePart::Month ? (Month() - 1 + step + 12) % 12 + 1
                                                  : Year() + step;
        setKeyedPart(value);
        typedDigits_ = 0;
    }
}

void DTPicker::onCharacter(std::int32_t character) {
    if (character < '0' || character > '9' || !Enabled()) {
        return;
    }
    const automation::DatePart part =
        automation::shortDateOrder()[static_cast<std::size_t>(keyedPart_)];
    const bool year = part == automation::DatePart::Year;
    // The first digit starts a new number; later ones shift it left, so 1 then 2 gives 1 and then
    // 12.
    typedValue_ = (typedDigits_ == 0 ? 0 : typedValue_ * 10) + (character - '0');
    ++typedDigits_;
    // A day or month shows as it is typed; a year once its four digits are in.
    if (!year || typedDigits_ == 4) {
        setKeyedPart(typedValue_);
    }
    // Whole at its last digit, or where no digit more could follow (4 for a day, 2 for a month).
    const std::int32_t most = part == automation::DatePart::Day ? 31 : 12;
    // A first digit of 4 is whole for a day (40 > 31), while 3 waits for a second. A leading 0
    // also waits, so 05 works although the 0 alone was refused. The part moves on even if the
    // finished number was refused.
    const bool whole = year ? typedDigits_ == 4 : typedDigits_ == 2 || typedValue_ * 10 > most;
    if (whole) {
        typedDigits_ = 0;
        keyedPart_ = std::min(keyedPart_ + 1, 2);
    }
}

void DTPicker::MinDate(automation::Date value) {
    // The two limits may be equal but cannot cross; MaxDate checks the other side.
    requireValid(value <= maxDate_);
    minDate_ = value;
}

void DTPicker::MaxDate(automation::Date value) {
    requireValid(value >= minDate_);
    maxDate_ = value;
}

void DTPicker::Format(std::int16_t value) {
    requireValid(value >= formatLongDate && value <= formatCustom);
    format_ = value;
}

std::string DTPicker::text() const {
    switch (format_) {
        case formatLongDate:
            return automation::Format(automation::Variant(value_), "dddd, mmmm d, yyyy");
        case formatTime:
            return automation::Format(automation::Variant(value_), "h:nn:ss AM/PM");
        case formatCustom:
            return automation::Format(automation::Variant(value_), toFormatPattern(customFormat_));
        default:
            return automation::shortDateText(value_);
    }
}

}  // namespace forms
