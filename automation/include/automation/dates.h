// Date values: days since 30 December 1899 with the time of day as the fraction, the
// run-time's date functions, today's date and the short date text of the user's locale.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace automation {

class Date {
  public:
    constexpr Date() = default;  // 30 December 1899, midnight
    constexpr explicit Date(double serial) : serial_(serial) {}

    constexpr double serial() const { return serial_; }
    auto operator<=>(const Date&) const = default;

  private:
    double serial_ = 0.0;
};

// The days a date may fall on: 1 January 100 to 31 December 9999 (times of day included).
inline constexpr double kMinDateSerial = -657434.0;
inline constexpr double kMaxDateSerial = 2958465.0;
inline constexpr bool isDateSerialInRange(double serial) {
    return serial > kMinDateSerial - 1.0 && serial < kMaxDateSerial + 1.0;
}

// A date from year, month and day; months and days outside their range carry over
// (DateSerial(2011, 13, 0) is 31 December 2011); years 0 to 29 mean 2000 to 2029 and 30 to
// 99 mean 1930 to 1999. A result outside the date range raises 5.
Date DateSerial(std::int32_t year, std::int32_t month, std::int32_t day);

std::int32_t Year(Date date);
std::int32_t Month(Date date);
std::int32_t Day(Date date);
std::int32_t Hour(Date date);
std::int32_t Minute(Date date);
std::int32_t Second(Date date);
// 1 = Sunday ... 7 = Saturday.
std::int32_t Weekday(Date date);

// Adds number intervals: "yyyy" years, "q" quarters, "m" months (the day is held at the last
// day of a shorter month), "d", "y" or "w" days, "ww" weeks, "h" hours, "n" minutes, "s"
// seconds (the interval compared without regard to case). An unknown interval or a result
// outside the date range raises 5.
Date DateAdd(std::string_view interval, double number, Date date);

// The current local date and time, and today's date at midnight.
Date Now();
Date Today();

// Where Now() takes the local date and time from (std::chrono::system_clock in the local
// time zone unless replaced).
using WallClock = std::function<Date()>;
// Installs a wall clock for the scope of the object (tests fix "today" with it).
class ScopedWallClock {
  public:
    explicit ScopedWallClock(WallClock clock);
    // A clock standing still at the given local date and time.
    explicit ScopedWallClock(Date fixedLocalTime);
    ~ScopedWallClock();
    ScopedWallClock(const ScopedWallClock&) = delete;
    ScopedWallClock& operator=(const ScopedWallClock&) = delete;

  private:
    WallClock previous_;
};

// The date's text in the user's short date form, followed by a blank and the long time when
// it has a time of day; a date of 0 with a time gives the time alone (as CStr does).
std::string dateText(Date date);
// The date in the user's short date form only.
std::string shortDateText(Date date);
enum class DatePart { Day, Month, Year };
// The order of day, month and year in the user's short date form.
std::array<DatePart, 3> shortDateOrder();

// Reads a date (and optional time) written as text: numbers separated by "/", "-", "." or
// blanks in the order of the user's short date form (a four-digit first number is the
// year), month names in English, and a time h:mm[:ss] with optional AM/PM. Raises 13 when
// the text is not a date, 6 when it is outside the date range.
Date parseDate(std::string_view text);
bool isDateText(std::string_view text);

}  // namespace automation
