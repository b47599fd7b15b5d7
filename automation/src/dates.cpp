/*
 * Turns date values into calendar and clock parts and back, and builds date arithmetic, the
 * current time and date text on that pair of conversions. A value counts days from 30 December
 * 1899 with the time as a fraction, and makeDate and splitDate are where that form is built and
 * taken apart. DateAdd and readDate work on parts and day numbers and finish through makeDate,
 * which checks the range. Now reads a replaceable clock shared by the whole process behind a
 * mutex; Today and texts without a year depend on it. Writing and reading text both follow the
 * user's short date picture.
 */
#include <automation/dates.h>

#include <automation/error.h>
#include <automation/locale.h>
#include <automation/strings.h>

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <vector>

#include "date_parts.h"

namespace automation {

namespace detail {

namespace {

// Looked up by month - 1 when a date is written and searched by prefix when one is read, so the
// calendar order matters to both.
constexpr std::array<const char*, 12> kMonths{"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
// Sunday comes first because weekday numbers start with 1 for Sunday.
constexpr std::array<const char*, 7> kWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};

// Days since 1 January 1970 of a proleptic Gregorian date (month 1 to 12).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end, where it shifts no other month.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is moved down by 399 first to get the
    // floor; yoe then stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Gives the day within the March-based year: March starts at 0, April at 31, and 1 January is
    // (153 * 10 + 2) / 5 = 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days. For 1 January 1970, era 4 and doe 135080 give 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, using the same March-based year. For -25569, z becomes 693899, era
// 4, yoe 299, doy 304 and mp 9, which is 30 December 1899.
void civilFromDays(std::int64_t z, std::int32_t& y, std::int32_t& m, std::int32_t& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365; without these corrections,
    // days near the end of a year would land in the next one.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<std::int32_t>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<std::int32_t>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<std::int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

constexpr std::int64_t kEpochOffset = 25569;  // 30 December 1899 to 1 January 1970

}  // namespace

std::int64_t dayNumber(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Carry months into years first, then days simply add.
    const std::int64_t monthIndex = year * 12 + (month - 1);
    // Rounds down for negative indexes too, so m lies within 1 to 12 as daysFromCivil requires.
    // Year 2024 with month 14 gives index 24301, which is February 2025.
    const std::int64_t y = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    const std::int64_t m = monthIndex - y * 12 + 1;
    return daysFromCivil(y, m, 1) + (day - 1) + kEpochOffset;
}

// The sign of the day decides which way the time is added: 6:00 on day 2 is 2.25, and 6:00 on day
// -2 is -2.25. The caller picks the error number because date functions and text conversion report
// a bad range differently.
Date makeDate(std::int64_t days, double secondsOfDay, std::int32_t errorCode) {
    const double fraction = secondsOfDay / 86400.0;
    const double serial =
        days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
    if (!isDateSerialInRange(serial)) {
        raise(errorCode);
    }
    return Date(serial);
}

DateParts splitDate(Date date) {
    const double serial = date.serial();
    if (!isDateSerialInRange(serial)) {
        raise(err::kOverflow);
    }
    std::int64_t days = static_cast<std::int64_t>(std::trunc(serial));
    // The time is the distance from the whole day whatever the sign, so -1.25 is day -1 with 21600
    // seconds, 6:00. Rounding absorbs the small errors of a binary fraction, which truncation
    // would turn into a second too few.
    auto seconds =
        static_cast<std::int64_t>(std::llround(std::fabs(serial - std::trunc(serial)) * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        days += serial < 0 ? -1 : 1;
    }
    DateParts parts;
    civilFromDays(days - kEpochOffset, parts.year, parts.month, parts.day);
    parts.hour = static_cast<std::int32_t>(seconds / 3600);
    parts.minute = static_cast<std::int32_t>(seconds / 60 % 60);
    parts.second = static_cast<std::int32_t>(seconds % 60);
    // 30 December 1899 was a Saturday.
    parts.weekday = static_cast<std::int32_t>(((days % 7) + 7 + 6) % 7 + 1);
    parts.dayOfYear = static_cast<std::int32_t>(days - dayNumber(parts.year, 1, 1) + 1);
    return parts;
}

// A number outside 1 to 12 gives an empty text and raises nothing; weekdayName does the same
// outside 1 to 7.
const char* monthName(std::int32_t month) {
    return month >= 1 && month <= 12 ? kMonths[static_cast<std::size_t>(month - 1)] : "";
}

const char* weekdayName(std::int32_t weekday) {
    return weekday >= 1 && weekday <= 7 ? kWeekdays[static_cast<std::size_t>(weekday - 1)] : "";
}

}  // namespace detail

namespace {

// Two-digit years fall in 1930 to 2029: 29 becomes 2029 and 30 becomes 1930. Other years, negative
// ones included, pass unchanged.
std::int32_t fullYear(std::int32_t year) {
    if (year >= 0 && year <= 29) {
        return year + 2000;
    }
    if (year >= 30 && year <= 99) {
        return year + 1900;
    }
    return year;
}

}  // namespace

// Month and day may lie outside their usual ranges, since dayNumber carries them: 2024, 3, 0 is 29
// February 2024.
Date DateSerial(std::int32_t year, std::int32_t month, std::int32_t day) {
    return detail::makeDate(detail::dayNumber(fullYear(year), month, day), 0.0,
                            err::kInvalidProcedureCall);
}

// This getter and those below split the whole value again, so each sees the time rounded to the
// second and raises overflow outside the date range.
std::int32_t Year(Date date) {
    return detail::splitDate(date).year;
}
std::int32_t Month(Date date) {
    return detail::splitDate(date).month;
}
std::int32_t Day(Date date) {
    return detail::splitDate(date).day;
}
std::int32_t Hour(Date date) {
    return detail::splitDate(date).hour;
}
std::int32_t Minute(Date date) {
    return detail::splitDate(date).minute;
}
std::int32_t Second(Date date) {
    return detail::splitDate(date).second;
}
std::int32_t Weekday(Date date) {
    return detail::splitDate(date).weekday;
}

// Splits the date once, then moves it by months, by days or by seconds, depending on the unit. The
// unit is compared in lower case, and the fraction of number is dropped, so 1.9 months add one.
Date DateAdd(std::string_view interval, double number, Date date) {
    const std::string unit = LCase(interval);
    const detail::DateParts p = detail::splitDate(date);
    const double timeSeconds = p.hour * 3600.0 + p.minute * 60.0 + p.second;
    const auto n = static_cast<std::int64_t>(std::trunc(number));
    if (std::fabs(number) > 1e9) {
        raise(err::kInvalidProcedureCall);
    }
    auto addMonths = [&](std::int64_t months) {
        // Counts months from year 0 so that the year change comes out of one division. 31 January
        // 2024 plus one month is index 24289, February 2024, where the day is held at 29.
        const std::int64_t index = static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + months;
        const std::int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
        const std::int64_t month = index - year * 12 + 1;
        // Hold the day at the last day of a shorter month.
        const std::int64_t lastDay =
            detail::dayNumber(year, month + 1, 1) - detail::dayNumber(year, month, 1);
        const std::int64_t day = std::min<std::int64_t>(p.day, lastDay);
        return detail::makeDate(detail::dayNumber(year, month, day), timeSeconds,
                                err::kInvalidProcedureCall);
    };
    const std::int64_t days = detail::dayNumber(p.year, p.month, p.day);
    // Adds on an even scale of seconds, because the stored value runs backwards within a day
    // before 30 December 1899. Day -1 at 18:00 plus 12 hours is -86400 + 64800 + 43200 = 21600,
    // which is day 0 at 6:00.
    auto addSeconds = [&](double seconds) {
        const double total = static_cast<double>(days) * 86400.0 + timeSeconds + seconds;
        // Rounding down keeps the remaining seconds at zero or more, as makeDate expects for days
        // on either side of zero.
        const double newDays = std::floor(total / 86400.0);
        return detail::makeDate(static_cast<std::int64_t>(newDays), total - newDays * 86400.0,
                                err::kInvalidProcedureCall);
    };
    if (unit == "yyyy") {
        return addMonths(n * 12);
    }
    if (unit == "q") {
        return addMonths(n * 3);
    }
    if (unit == "m") {
        return addMonths(n);
    }
    // All three units add plain days; a year is "yyyy", not "y".
    if (unit == "d" || unit == "y" || unit == "w") {
        return detail::makeDate(days + n, timeSeconds, err::kInvalidProcedureCall);
    }
    if (unit == "ww") {
        return detail::makeDate(days + n * 7, timeSeconds, err::kInvalidProcedureCall);
    }
    if (unit == "h") {
        return addSeconds(static_cast<double>(n) * 3600.0);
    }
    // Minutes are "n" because "m" means months.
    if (unit == "n") {
        return addSeconds(static_cast<double>(n) * 60.0);
    }
    if (unit == "s") {
        return addSeconds(static_cast<double>(n));
    }
    raise(err::kInvalidProcedureCall);
}

namespace {

// Gives local time in whole seconds. localtime_r fills the caller's own structure, so threads do
// not share a result buffer.
Date systemNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    return detail::makeDate(
        detail::dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec, err::kOverflow);
}

// The mutex guards clock, which any thread may read through Now while another replaces it.
struct WallClockHolder {
    std::mutex mutex;
    WallClock clock = systemNow;
};

WallClockHolder& wallClock() {
    static WallClockHolder holder;
    return holder;
}

// Swaps the new clock in and returns the old one, so that the caller can put it back later.
WallClock installWallClock(WallClock clock) {
    WallClockHolder& holder = wallClock();
    std::lock_guard lock(holder.mutex);
    std::swap(holder.clock, clock);
    return clock;
}

}  // namespace

Date Now() {
    WallClock clock;
    {
        WallClockHolder& holder = wallClock();
        std::lock_guard lock(holder.mutex);
        // The clock is copied under the lock and called after its release. A clock that itself
        // calls Now or installs another would otherwise block on this mutex.
        clock = holder.clock;
    }
    return clock();
}

Date Today() {
    const double serial = Now().serial();
    // Drops the time by moving toward zero: -1.75 is 29 December 1899 at 18:00 and must become -1,
    // while rounding down would give the day before.
    return Date(serial < 0 ? std::ceil(serial) : std::floor(serial));
}

// The replacement holds for every thread, not just the one that made it. Nested scopes must end in
// reverse order, since each puts back the clock it found.
ScopedWallClock::ScopedWallClock(WallClock clock) : previous_(installWallClock(std::move(clock))) {}

// The clock stands still: each call of Now gives the same value while this object lives.
ScopedWallClock::ScopedWallClock(Date fixedLocalTime)
    : ScopedWallClock([fixedLocalTime] { return fixedLocalTime; }) {}

ScopedWallClock::~ScopedWallClock() {
    installWallClock(std::move(previous_));
}

namespace {

// Writes a date with a picture of the desktop settings (d dd M MM yy yyyy; h H hh HH mm ss tt).
std::string pictureText(const detail::DateParts& p, std::string_view picture) {
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) {
            ++run;
        }
        // Pads with zeros up to the width but never cuts: 5 at width 2 is "05", and 12 at width 1
        // is still "12".
        auto number = [&](std::int32_t value, std::size_t width) {
            std::string digits = std::to_string(value);
            if (digits.size() < width) {
                digits.insert(0, width - digits.size(), '0');
            }
            out += digits;
        };
        switch (c) {
            case 'd':
                if (run >= 4) {
                    out += detail::weekdayName(p.weekday);
                } else if (run == 3) {
                    out += std::string_view(detail::weekdayName(p.weekday)).substr(0, 3);
                } else {
                    number(p.day, run);
                }
                break;
            case 'M':
                if (run >= 4) {
                    out += detail::monthName(p.month);
                } else if (run == 3) {
                    out += std::string_view(detail::monthName(p.month)).substr(0, 3);
                } else {
                    number(p.month, run);
                }
                break;
            case 'y':
                // One or two letters give the year within its century, so 2005 is "5" or "05";
                // three or more give four digits.
                if (run <= 2) {
                    number(p.year % 100, run);
                } else {
                    number(p.year, 4);
                }
                break;
            case 'h':
                // On the 12-hour clock both midnight and noon show as 12, and 13 shows as 1.
                number(p.hour % 12 == 0 ? 12 : p.hour % 12, std::min<std::size_t>(run, 2));
                break;
            case 'H':
                number(p.hour, std::min<std::size_t>(run, 2));
                break;
            case 'm':
                number(p.minute, std::min<std::size_t>(run, 2));
                break;
            case 's':
                number(p.second, std::min<std::size_t>(run, 2));
                break;
            case 't':
                out += p.hour < 12 ? (run == 1 ? "A" : "AM") : (run == 1 ? "P" : "PM");
                break;
            default:
                // Anything else, separators included, is copied as often as it stands in the
                // picture.
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

}  // namespace

// Leaves the time out even when the date has one; dateText shows it.
std::string shortDateText(Date date) {
    return pictureText(detail::splitDate(date), userLocale().shortDateFormat);
}

std::string dateText(Date date) {
    const detail::DateParts p = detail::splitDate(date);
    const LocaleSettings locale = userLocale();
    const bool hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    const bool hasDate = !(p.year == 1899 && p.month == 12 && p.day == 30);
    // This test comes first so that the value 0, midnight on 30 December 1899, is written as a
    // date and not as an empty text or a bare time.
    if (!hasTime) {
        return pictureText(p, locale.shortDateFormat);
    }
    if (!hasDate) {
        return pictureText(p, locale.longTimeFormat);
    }
    return pictureText(p, locale.shortDateFormat) + " " + pictureText(p, locale.longTimeFormat);
}

// Takes the order of day, month and year from the first letter of each run in the picture:
// "dd.MM.yyyy" gives Day, Month, Year.
std::array<DatePart, 3> shortDateOrder() {
    using enum DatePart;
    std::array<DatePart, 3> order{Month, Day, Year};
    std::size_t n = 0;
    const std::string picture = userLocale().shortDateFormat;
    char last = 0;
    for (char c : picture) {
        DatePart f;
        if (c == 'd') {
            f = Day;
        } else if (c == 'M') {
            f = Month;
        } else if (c == 'y') {
            f = Year;
        } else {
            last = 0;
            continue;
        }
        if (c != last && n < 3) {
            order[n++] = f;
        }
        last = c;
    }
    // With fewer than three fields found, order may already be partly overwritten, so the default
    // is built afresh.
    return n == 3 ? order : std::array<DatePart, 3>{Month, Day, Year};
}

namespace {

using Field = DatePart;

std::array<Field, 3> dateOrder() {
    return shortDateOrder();
}

struct Token {
    enum Kind { Number, Name, TimeMark } kind;
    std::int64_t value;  // number, month 1-12, or 0 AM / 1 PM
    // Counts leading zeros too, which is how "0024" is known as a year although its value is 24.
    std::size_t digits;
};

// Reads the text in one pass into date tokens and time numbers, then gives the date numbers their
// fields, and last checks the time. Text that is no date gives nullopt, while a result outside the
// date range raises overflow from makeDate.
std::optional<Date> readDate(std::string_view text) {
    // Split at the time: the first number followed by ":".
    std::vector<Token> dateTokens;
    std::vector<std::int64_t> timeNumbers;
    // Unset without a mark, false for AM, true for PM.
    std::optional<bool> pm;
    std::size_t i = 0;
    // Never goes back to false, so every number after the first colon belongs to the time and a
    // date has to come before it.
    bool inTime = false;
    while (i < text.size()) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            std::int64_t value = 0;
            std::size_t digits = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                // Nine digits at most keep the value far from overflow.
                if (++digits > 9) {
                    return std::nullopt;
                }
                value = value * 10 + (text[i] - '0');
                ++i;
            }
            if (i < text.size() && text[i] == ':') {
                inTime = true;
            }
            if (inTime) {
                timeNumbers.push_back(value);
                // The colon is consumed only right after a number; one found elsewhere, as in
                // "14::30", reaches the last branch and the text is refused.
                if (i < text.size() && text[i] == ':') {
                    ++i;
                }
            } else {
                dateTokens.push_back(Token{Token::Number, value, digits});
            }
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            std::size_t start = i;
            while (i < text.size() &&
                   ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
                ++i;
            }
            const std::string word = LCase(text.substr(start, i - start));
            if (word == "am" || word == "a" || word == "pm" || word == "p") {
                pm = word[0] == 'p';
                continue;
            }
            bool found = false;
            for (std::int32_t m = 1; m <= 12 && !found; ++m) {
                const std::string name = LCase(detail::monthName(m));
                // Three letters are enough to tell the months apart, and longer beginnings such as
                // "sept" match too; "ma" is refused.
                if (word.size() >= 3 && name.compare(0, word.size(), word) == 0) {
                    dateTokens.push_back(Token{Token::Name, m, 0});
                    found = true;
                }
            }
            if (!found) {
                // A weekday name is accepted and dropped; it is not compared with the date.
                bool weekday = false;
                for (std::int32_t d = 1; d <= 7; ++d) {
                    const std::string name = LCase(detail::weekdayName(d));
                    if (word.size() >= 3 && name.compare(0, word.size(), word) == 0) {
                        weekday = true;
                    }
                }
                if (!weekday) {
                    return std::nullopt;
                }
            }
        } else if (c == '/' || c == '-' || c == '.' || c == ' ' || c == ',' || c == '\t') {
            // Once the time has begun only blanks may separate, so "14:30.5" is refused.
            if (inTime && c != ' ' && c != '\t') {
                return std::nullopt;
            }
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (dateTokens.empty() && timeNumbers.empty()) {
        return std::nullopt;
    }

    // These defaults are day 0, so a time alone gives just its fraction: "6:00" is 0.25.
    std::int64_t year = 1899;
    std::int64_t month = 12;
    std::int64_t day = 30;
    bool hasDate = !dateTokens.empty();
    if (hasDate) {
        std::int64_t y = -1;
        std::int64_t m = -1;
        std::int64_t d = -1;
        std::vector<Token> numbers;
        for (const Token& t : dateTokens) {
            if (t.kind == Token::Name) {
                if (m >= 0) {
                    return std::nullopt;
                }
                m = t.value;
            } else {
                numbers.push_back(t);
            }
        }
        const auto order = dateOrder();
        if (m >= 0) {
            // A month name with day and year numbers (or a day alone: this year).
            if (numbers.size() == 2) {
                // The first number is the year if it has three digits or cannot be a day: "45
                // March 5" is 5 March 1945, while "5 March 24" is 5 March 2024.
                const bool yearFirst = numbers[0].digits >= 3 || numbers[0].value > 31;
                y = yearFirst ? numbers[0].value : numbers[1].value;
                d = yearFirst ? numbers[1].value : numbers[0].value;
            } else if (numbers.size() == 1) {
                // A single number beside a month name is taken as the day, so "March 2024" fails
                // the check against the month's length below.
                d = numbers[0].value;
                y = Year(Today());
            } else {
                return std::nullopt;
            }
        } else if (numbers.size() == 3) {
            // A leading year fixes the order as year, month, day, whatever the user's settings
            // say.
            if (numbers[0].digits >= 3) {
                y = numbers[0].value;
                m = numbers[1].value;
                d = numbers[2].value;
            } else {
                // The user's order decides: "3/5/24" is 5 March where the month comes first and 3
                // May where the day does.
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::int64_t v = numbers[k].value;
                    (order[k] == Field::Day ? d : order[k] == Field::Month ? m : y) = v;
                }
            }
        } else if (numbers.size() == 2) {
            // Day and month in the locale's order, this year.
            std::size_t k = 0;
            for (Field f : order) {
                if (f == Field::Year) {
                    continue;
                }
                (f == Field::Day ? d : m) = numbers[k++].value;
            }
            y = Year(Today());
        } else {
            return std::nullopt;
        }
        if (y < 100) {
            y = fullYear(static_cast<std::int32_t>(y));
        }
        // The month must be checked before dayNumber is used, which would carry month 13 into the
        // next year without complaint.
        if (m < 1 || m > 12 || d < 1 || y < 100 || y > 9999) {
            return std::nullopt;
        }
        const std::int64_t lastDay = detail::dayNumber(y, m + 1, 1) - detail::dayNumber(y, m, 1);
        // Unlike DateSerial, text may not carry over: 29 February 2023 is refused, not read as 1
        // March.
        if (d > lastDay) {
            return std::nullopt;
        }
        year = y;
        month = m;
        day = d;
    }
    double seconds = 0.0;
    if (!timeNumbers.empty()) {
        if (timeNumbers.size() > 3) {
            return std::nullopt;
        }
        std::int64_t h = timeNumbers[0];
        const std::int64_t mi = timeNumbers.size() > 1 ? timeNumbers[1] : 0;
        const std::int64_t s = timeNumbers.size() > 2 ? timeNumbers[2] : 0;
        if (pm) {
            if (h < 1 || h > 12) {
                return std::nullopt;
            }
            // Maps 12 AM to 0, 12 PM to 12 and 3 PM to 15.
            h = h % 12 + (*pm ? 12 : 0);
        }
        if (h > 23 || mi > 59 || s > 59) {
            return std::nullopt;
        }
        seconds = static_cast<double>(h * 3600 + mi * 60 + s);
    } else if (pm) {
        // A mark needs a time written with a colon, so "5 March 2024 PM" is refused.
        return std::nullopt;
    }
    return detail::makeDate(detail::dayNumber(year, month, day), seconds, err::kOverflow);
}

}  // namespace

// Unreadable text raises type mismatch, whereas a readable date outside the range keeps the
// overflow raised by readDate.
Date parseDate(std::string_view text) {
    const auto date = readDate(text);
    if (!date) {
        raise(err::kTypeMismatch);
    }
    return *date;
}

// Runs the full reading, so a date that parseDate would refuse for its range is false here as
// well.
bool isDateText(std::string_view text) {
    try {
        return readDate(text).has_value();
    } catch (const Error&) {
        return false;
    }
}

}  // namespace automation
