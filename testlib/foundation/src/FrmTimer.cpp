#include "testlib/FrmTimer.h"

#include <optional>

#include <automation/dates.h>
#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>

namespace testlib {

namespace {

// A part of the date: the text as a whole number, today's part when it is blank, nothing
// when it is no number.
std::optional<std::int32_t> datePart(const std::string& text, std::int32_t today) {
    if (automation::Trim(text).empty()) {
        return today;
    }
    std::optional<std::int32_t> part;
    automation::skipOnError([&] { part = automation::CLng(text); });
    return part;
}

bool isWholeDate(std::int32_t day, std::int32_t month, std::int32_t year) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    const automation::Date date = automation::DateSerial(year, month, day);
    return automation::Day(date) == day && automation::Month(date) == month;
}

}  // namespace

FrmTimer::FrmTimer() : Form("FrmTimer") {
    Caption("Form1");
    FTimer = add<forms::Timer>("FTimer");
    DTPicker1 = add<forms::DTPicker>("DTPicker1");
    FTimer->Enabled(true);
    FTimer->Interval(0);
    FTimer->TimerEvent.connect([this] { FireTimer.raise(); });
}

void FrmTimer::Interval(std::int32_t milliseconds) {
    automation::skipOnError([&] { FTimer->Interval(milliseconds); });
}

void FrmTimer::StartTimer() {
    FTimer->Enabled(true);
}

void FrmTimer::StopTimer() {
    FTimer->Enabled(false);
}

void FrmTimer::SetDTPicketDate(const std::string& day, const std::string& month,
                               const std::string& year) {
    const automation::Date today = automation::Today();
    const auto d = datePart(day, automation::Day(today));
    const auto m = datePart(month, automation::Month(today));
    const auto y = datePart(year, automation::Year(today));
    if (d && m && y && isWholeDate(*d, *m, *y)) {
        automation::skipOnError([&] { DTPicker1->Value(automation::DateSerial(*y, *m, *d)); });
        return;
    }
    // Part by part, as the picker takes them: a part that does not fit is refused, one that
    // is no number skipped.
    if (d) {
        automation::skipOnError([&] { DTPicker1->Day(*d); });
    }
    if (m) {
        automation::skipOnError([&] { DTPicker1->Month(*m); });
    }
    if (y) {
        automation::skipOnError([&] { DTPicker1->Year(*y); });
    }
}

std::string FrmTimer::GetDTPicketDate() const {
    return automation::shortDateText(DTPicker1->Value());
}

}  // namespace testlib
