// A date value split into its calendar and clock parts, and back.
#pragma once

#include <cstdint>

#include <automation/dates.h>

namespace automation::detail {

struct DateParts {
    std::int32_t year = 1899;
    std::int32_t month = 12;
    std::int32_t day = 30;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t weekday = 7;  // 1 Sunday ... 7 Saturday
    std::int32_t dayOfYear = 364;
};

// The parts of a date (the time rounded to the second); dates outside the date range raise 6.
DateParts splitDate(Date date);

// Day number (days since 30 December 1899) of a proleptic Gregorian date; any month and
// day carry over.
std::int64_t dayNumber(std::int64_t year, std::int64_t month, std::int64_t day);

// The date of a day number and seconds since midnight, as the run-time stores it (before
// 30 December 1899 the time is added away from zero); raises code outside the date range.
Date makeDate(std::int64_t dayNumber, double secondsOfDay, std::int32_t errorCode);

// English month and weekday names ("January", "Sunday" ...).
const char* monthName(std::int32_t month);
const char* weekdayName(std::int32_t weekday);

}  // namespace automation::detail
