/*
 * Checks the date functions on serial numbers, where the whole part counts days from 30 December
 * 1899 and the fraction is the time of day. The first tests cover building, splitting and adding;
 * the last ones cover text, run under both locales. Where a result depends on today's date, a
 * ScopedWallClock fixes it.
 */
#include <automation/dates.h>
#include <automation/error.h>
#include <automation/numbers.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace automation {
namespace {

struct Ymd {
    int year, month, day;
};

Ymd partsOf(Date d) {
    return {Year(d), Month(d), Day(d)};
}

// Compares part by part, so a failure names the part that differs. The reported line is in here
// and not in the calling test.
void expectDate(Date d, Ymd expected) {
    EXPECT_EQ(Year(d), expected.year);
    EXPECT_EQ(Month(d), expected.month);
    EXPECT_EQ(Day(d), expected.day);
}

TEST(Dates, DateSerialCarriesOverAndReadsTwoDigitYears) {
    EXPECT_EQ(DateSerial(2011, 3, 5).serial(), 40607);
    EXPECT_EQ(DateSerial(1899, 12, 30).serial(), 0);
    // Month 13 of 2011 is January 2012, and its day 0 is the day before the 1st, so 31 December
    // 2011.
    expectDate(DateSerial(2011, 13, 0), {2011, 12, 31});
    expectDate(DateSerial(2011, 3, 0), {2011, 2, 28});
    expectDate(DateSerial(2012, 0, 1), {2011, 12, 1});
    // Two-digit years split between 29 and 30; from 100 on a year is taken as it stands.
    expectDate(DateSerial(29, 1, 1), {2029, 1, 1});
    expectDate(DateSerial(30, 1, 1), {1930, 1, 1});
    expectDate(DateSerial(100, 1, 1), {100, 1, 1});
    // A year above 9999, the day before 1 January 100, and a month count far out of range.
    for (auto bad : {Ymd{10000, 1, 1}, Ymd{100, 1, 0}, Ymd{2000, 2147483647, 1}}) {
        EXPECT_THROW(DateSerial(bad.year, bad.month, bad.day), Error);
    }
}

TEST(Dates, BeforeTheEpochTheTimeCountsAwayFromZero) {
    // The whole part -1 gives the day and .25 the time, whatever the sign. Rounding down to -2
    // would give 18:00 on the 28th.
    const Date d(-1.25);  // 29 December 1899, 06:00
    expectDate(d, {1899, 12, 29});
    EXPECT_EQ(Hour(d), 6);
    EXPECT_EQ(Weekday(d), 6);  // a Friday
}

TEST(Dates, DateAddOfYearsMonthsAndDays) {
    // A day the target month lacks becomes that month's last day.
    expectDate(DateAdd("yyyy", 1, DateSerial(2012, 2, 29)), {2013, 2, 28});
    expectDate(DateAdd("YYYY", -2, DateSerial(2011, 3, 5)), {2009, 3, 5});
    expectDate(DateAdd("m", 1, DateSerial(2011, 1, 31)), {2011, 2, 28});
    expectDate(DateAdd("d", -1, DateSerial(2011, 3, 1)), {2011, 2, 28});
    // 366 days make exactly a year here because 29 February 2012 lies between.
    expectDate(DateAdd("d", 366, DateSerial(2011, 3, 5)), {2012, 3, 5});
    const Date withTime(DateSerial(2011, 3, 5).serial() + 0.75);
    EXPECT_EQ(DateAdd("d", 1, withTime).serial(), withTime.serial() + 1);
    // 18:00 plus 6 hours is midnight, so the date must move on by one day.
    EXPECT_EQ(DateAdd("h", 6, withTime).serial(), DateSerial(2011, 3, 6).serial());
    try {
        DateAdd("fortnight", 1, withTime);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::kInvalidProcedureCall);
    }
    EXPECT_THROW(DateAdd("yyyy", 8000, withTime), Error);
}

TEST(Dates, TodayComesFromTheInstalledWallClock) {
    const Date fixed(DateSerial(2011, 3, 5).serial() + 0.5);
    {
        ScopedWallClock clock(fixed);
        EXPECT_EQ(Now(), fixed);
        EXPECT_EQ(Today(), DateSerial(2011, 3, 5));
    }
    // The fixed clock ended with its scope; a year after 2020 shows that the real one is back.
    EXPECT_GT(Year(Today()), 2020);
}

class DateText : public testing::UnderLocale {};

TEST_P(DateText, ShortDateFormOfTheUser) {
    const Date day = DateSerial(2011, 3, 5);
    const Date withTime(day.serial() + (14 * 3600 + 7 * 60 + 9) / 86400.0);
    // With a whole part of 0 the text shows the time alone, without a date.
    const Date timeOnly((9 * 3600 + 30 * 60) / 86400.0);
    EXPECT_EQ(shortDateText(day), comma() ? "05.03.2011" : "3/5/2011");
    EXPECT_EQ(CStr(day), comma() ? "05.03.2011" : "3/5/2011");
    EXPECT_EQ(CStr(withTime), comma() ? "05.03.2011 14:07:09" : "3/5/2011 2:07:09 PM");
    EXPECT_EQ(CStr(timeOnly), comma() ? "09:30:00" : "9:30:00 AM");
}

TEST_P(DateText, ReadsDatesInTheOrderOfTheShortDateForm) {
    // The short forms without a year, "5.3." and "3/5", take it from the clock.
    ScopedWallClock clock(DateSerial(2011, 1, 1));
    EXPECT_EQ(partsOf(parseDate("5/3/2011")).month, comma() ? 3 : 5);
    EXPECT_EQ(partsOf(parseDate("5.3.2011")).day, comma() ? 5 : 3);
    expectDate(parseDate("2011-03-05"), {2011, 3, 5});
    expectDate(parseDate("March 5, 2011"), {2011, 3, 5});
    expectDate(parseDate("5 mar 11"), {2011, 3, 5});
    expectDate(parseDate(comma() ? "5.3." : "3/5"), {2011, 3, 5});
    const Date t = parseDate(comma() ? "05.03.2011 14:07" : "3/5/2011 2:07 PM");
    EXPECT_EQ(Hour(t), 14);
    EXPECT_EQ(Minute(t), 7);
    // Text and back must give the very same serial, time included.
    EXPECT_EQ(CDate(CStr(t)), t);
    // Unlike DateSerial, text does not carry over: 30 February is refused and not read as 2 March.
    for (const char* bad : {"", "abc", "31/31/2011", "2011-02-30", "5/3/2011 25:00", "1:2:3:4",
                            "12345678901/1/1", "5/3/2011 13:00 PM"}) {
        EXPECT_FALSE(isDateText(bad)) << bad;
        EXPECT_THROW(parseDate(bad), Error) << bad;
    }
}

// Supplies the parameters; the TEST_P cases above do not run without it.
AUTOMATION_UNDER_BOTH_LOCALES(DateText);

}  // namespace
}  // namespace automation
