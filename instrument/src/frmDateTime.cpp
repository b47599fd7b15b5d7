/*
 * Turns a day, month and year given as text into the picker's date and reads that date back as
 * short date text. Setting tries the three parts as one whole date first, then falls back to one
 * part at a time. formatCalDate runs both steps on a window of its own that it does not show.
 */
#include "instrument/frmDateTime.h"

#include <optional>

#include <automation/dates.h>
#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>

namespace instrument {

namespace {
// The number the picker would read from the text; empty when it reads none.
std::optional<std::int32_t> partValue(const std::string& text, std::int32_t today) {
    // Blank text means today's part, so an empty month in May gives 5.
    if (automation::Trim(text).empty()) {
        return today;
    }
    try {
        return automation::CLng(automation::Variant(text));
    } catch (...) {
        automation::recordIfFault();
        return std::nullopt;
    }
}

template <typename Setter>
void trySet(std::optional<std::int32_t> value, Setter set) {
    if (!value) {
        return;
    }
    try {
        set(*value);
    } catch (...) {
        automation::recordIfFault();
        // A part the picker refuses keeps the picker's own.
    }
}
}  // namespace

frmDateTime::frmDateTime() : Form("frmDateTime") {
    DTPicker1 = add<forms::DTPicker>("DTPicker1");
}

void frmDateTime::SetDTPicketDate(const std::string& sDay, const std::string& sMonth,
                                  const std::string& sYear) {
    // Read once, so parts filled in from today belong to the same day.
    const automation::Date today = automation::Today();
    const auto day = partValue(sDay, automation::Day(today));
    const auto month = partValue(sMonth, automation::Month(today));
    const auto year = partValue(sYear, automation::Year(today));
    if (day && month && year && *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31 &&
        *year >= 100 && *year <= 9999) {
        try {
            const automation::Date whole = automation::DateSerial(*year, *month, *day);
            // If 31 April came back as 1 May, day and month would differ from what was asked, and
            // the parts are then set singly.
            if (automation::Day(whole) == *day && automation::Month(whole) == *month) {
                DTPicker1->Value(whole);
                return;
            }
        } catch (...) {
            automation::recordIfFault();
            // Not a date the picker holds: part by part below.
        }
    }
    // Each part has its own error guard, so one refusal does not stop the others.
    trySet(day, [&](std::int32_t v) { DTPicker1->Day(v); });
    trySet(month, [&](std::int32_t v) { DTPicker1->Month(v); });
    trySet(year, [&](std::int32_t v) { DTPicker1->Year(v); });
}

std::string frmDateTime::GetDTPicketDate() const {
    try {
        return automation::shortDateText(DTPicker1->Value());
    } catch (...) {
        // A date that cannot be read gives empty text.
        automation::recordIfFault();
        return {};
    }
}

std::string formatCalDate(std::int32_t day, std::int32_t month, std::int32_t year) {
    auto window = std::make_shared<frmDateTime>();
    window->SetDTPicketDate(std::to_string(day), std::to_string(month), std::to_string(year));
    return window->GetDTPicketDate();
}

}  // namespace instrument
