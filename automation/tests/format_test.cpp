/*
 * Formats tables of values and compares the text, running each case under a "." and a "," locale.
 * The fixture's comma() tells a case which locale is active, and the case picks the expected text
 * or date separator by it. Numbers and dates that Format supports are checked for exact text, and
 * patterns it refuses are checked for the error number and for a message that quotes the pattern.
 */
#include <automation/dates.h>
#include <automation/numbers.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace automation {
namespace {

// A fixture type of its own lets the macro at the end instantiate these cases separately from
// other suites built on UnderLocale.
class FormatNumber : public testing::UnderLocale {};

TEST_P(FormatNumber, PatternsRoundHalvesAwayFromZero) {
    struct Case {
        Variant value;
        const char* pattern;
        const char* point;  // under "."
        const char* comma;  // under ","
    };
    // Semicolons split a pattern into sections for positive, negative and zero values: -5 with
    // "0;(0)" takes the second and gives "(5)", with no minus sign added. The double nearest 2.675
    // lies just below it, yet 2.68 is expected, so rounding must work on the decimal digits. Under
    // "," the point in the text "12.5" groups thousands, so it is read as 125 and written "125,0".
    const Case cases[] = {
        {2.5, "0", "3", "3"},
        {3.5, "0", "4", "4"},
        {-2.5, "0", "-3", "-3"},
        {0.125, "0.0#", "0.13", "0,13"},
        {0, "0.0#", "0.0", "0,0"},
        {12, "0.0#", "12.0", "12,0"},
        {12.346, "0.0#", "12.35", "12,35"},
        {0.1, "0.0#", "0.1", "0,1"},
        {2.675, "0.00", "2.68", "2,68"},  // decimal halves, not the binary value
        {1.005, "0.00", "1.01", "1,01"},
        {0.05, "0.0", "0.1", "0,1"},
        {9.96, "0.0", "10.0", "10,0"},
        {0.1234, "0.000", "0.123", "0,123"},
        {1.23456789, "0.0####", "1.23457", "1,23457"},
        {0.5, "0.0##", "0.5", "0,5"},
        {7, "00", "07", "07"},
        {123, "00", "123", "123"},
        {0.5, "#", "1", "1"},
        {0, "#", "", ""},
        {42, "#", "42", "42"},
        {0.1f, "0.000000000", "0.100000000", "0,100000000"},
        {1234567.891, "#,##0.00", "1,234,567.89", "1.234.567,89"},
        {0.256, "0%", "26%", "26%"},
        {-5, "0;(0)", "(5)", "(5)"},
        {0, "0;-0;\"none\"", "none", "none"},
        {true, "0", "-1", "-1"},
        {1.5, "", "1.5", "1,5"},
        {"12.5", "0.0", "12.5", "125,0"},  // a text is read in the locale first
        {"OL", "0.0", "OL", "OL"},
        {Variant(), "0", "", ""},
        {Variant::null(), "0", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.value, c.pattern), comma() ? c.comma : c.point)
            << CStr(TypeName(c.value)) << " " << c.pattern << " " << c.point;
    }
}

TEST_P(FormatNumber, DatePatterns) {
    // The time is a fraction of a day: 50400 + 420 + 9 = 50829 seconds out of 86400, which is
    // 14:07:09.
    const Date date(DateSerial(2011, 3, 5).serial() + (14 * 3600 + 7 * 60 + 9) / 86400.0);
    const char* separator = comma() ? "." : "/";  // the short date's separator
    struct Case {
        const char* pattern;
        std::string expected;
    };
    // The same letters change meaning by position: mm is the month in "dd-mm-yy" but the minutes
    // in "hh:mm:ss", while nn gives minutes directly. A "/" becomes the locale's separator,
    // whereas "-" stays as written.
    const Case cases[] = {
        {"d/M/yyyy", std::string("5") + separator + "3" + separator + "2011"},
        {"dd-mm-yy", "05-03-11"},
        {"mmm d, yyyy", "Mar 5, 2011"},
        {"dddd, mmmm d", "Saturday, March 5"},
        {"hh:mm:ss", "14:07:09"},
        {"h:nn AM/PM", "2:07 PM"},
        {"yyyy\\y", "2011y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(date, c.pattern), c.expected) << c.pattern;
    }
}

// Patterns Format does not implement raise 5 naming the pattern instead of giving text
// that looks right and is not; the ones it implements still format.
TEST_P(FormatNumber, UnsupportedPatternsRaiseFive) {
    const Variant number(12345.678);
    const Variant date(Date(DateSerial(2011, 3, 5)));
    struct Case {
        Variant value;
        const char* pattern;
    };
    const Case cases[] = {
        {number, "0.00E+00"},
        {number, "#.##e-0"},
        {number, "Fixed"},
        {number, "standard"},
        {number, "Percent"},
        {number, "General Number"},
        {number, "Currency"},
        {number, "Scientific"},
        {number, "Yes/No"},
        {date, "Short Date"},
        {date, "Long Time"},
        {date, "q"},
        {date, "yyyy-q"},
        {date, "w"},
        {date, "ww"},
        {date, "c"},
        {date, "ttttt"},
        {date, "dddddd"},
        {Variant("12.5"), "Fixed"},
    };
    for (const Case& c : cases) {
        try {
            Format(c.value, c.pattern);
            ADD_FAILURE() << c.pattern << " gave text";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), err::kInvalidProcedureCall) << c.pattern;
            // Searching for the pattern with its quotes around it keeps a one-letter pattern such
            // as "q" from matching a stray letter of the message.
            EXPECT_NE(e.description().find(std::string("\"") + c.pattern + "\""), std::string::npos)
                << e.description();
        }
    }
    // Letters inside quotes or after "\\" are text, and an E without a sign is no exponent.
    EXPECT_EQ(Format(date, "yyyy \"qwc\" \\q"), "2011 qwc q");
    EXPECT_EQ(Format(7, "0 \"E+\""), "7 E+");
    // Five d's mean the short date in the user's locale; six are among the refused patterns above.
    EXPECT_EQ(Format(date, "ddddd"), shortDateText(Date(DateSerial(2011, 3, 5))));
}

AUTOMATION_UNDER_BOTH_LOCALES(FormatNumber);

}  // namespace
}  // namespace automation
