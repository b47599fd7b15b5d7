// A hidden form with a window timer (FireTimer on every tick) and a date picker that turns a
// day, a month and a year into a date text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/event.h>
#include <forms/DTPicker.h>
#include <forms/Form.h>
#include <forms/Timer.h>

namespace testlib {

class FrmTimer : public forms::Form {
  public:
    FrmTimer();

    // The tick period; 0 stops the ticks. The timer starts enabled, so a first interval
    // starts the ticks without StartTimer.
    void Interval(std::int32_t milliseconds);
    void StartTimer();
    void StopTimer();
    automation::Event<> FireTimer;

    // Sets the picker to the date of the three texts; an empty (or blank) part is today's.
    // A valid date is set whole; otherwise each part is set on its own and a part the picker
    // refuses is skipped.
    void SetDTPicketDate(const std::string& day, const std::string& month, const std::string& year);
    // The picker's date in the user's short date form, which CDate reads back.
    std::string GetDTPicketDate() const;

    std::shared_ptr<forms::Timer> FTimer;
    std::shared_ptr<forms::DTPicker> DTPicker1;
};

}  // namespace testlib
