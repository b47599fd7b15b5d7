/*
 * Pins the conversions between numbers and text, and the rounding and integer operations, to
 * tables of exact results. Cases on the UnderLocale fixture run once for each locale and choose
 * their expectation with comma() or local(). errorOf turns a raised error into its number, with 0
 * when nothing was raised, so one table can hold values and errors side by side. The later cases
 * feed random input from fixed seeds to the quick writer and readers and demand the same result as
 * to_chars, from_chars or Val.
 */
#include <automation/error.h>
#include <automation/numbers.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace automation {
namespace {

using testing::errorOf;
using testing::UnderLocale;

class NumberText : public UnderLocale {};

TEST_P(NumberText, CStrWritesTheGeneralForm) {
    struct Case {
        Variant value;
        const char* expected;  // "." stands for the locale's separator
    };
    // Doubles are written with up to 15 significant digits and singles with up to 7, so 0.1f gives
    // "0.1" and not the digits of its binary value. The exponent form begins where the whole part
    // needs more digits than that (1e15 has 16, 1e7f has 8) and below 0.0001. The sign of a
    // negative zero is dropped.
    const Case cases[] = {
        {0.1f, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {12.5, "12.5"},
        {-2.5, "-2.5"},
        {100.0, "100"},
        {-0.0, "0"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1.5e-7, "1.5E-07"},
        {1234567.0f, "1234567"},
        {1e7f, "1E+07"},
        {3.14159274f, "3.141593"},
        {std::int16_t{-5}, "-5"},
        {std::uint8_t{200}, "200"},
        {true, "True"},
        {Variant(), ""},
        {"as is", "as is"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStr(c.value), local(c.expected)) << c.expected;
    }
}

TEST_P(NumberText, StrUsesAPointAndALeadingBlank) {
    // The blank stands where a minus sign would go, so a number that is not negative has it and
    // -2.5 does not.
    EXPECT_EQ(Str(5), " 5");
    EXPECT_EQ(Str(-2.5), "-2.5");
    EXPECT_EQ(Str(0.5), " 0.5");
    EXPECT_EQ(Str(0.1f), " 0.1");
    EXPECT_EQ(Str(true), "-1");
}

TEST_P(NumberText, TextsConvertInTheUserLocale) {
    struct Case {
        const char* text;
        double point;  // under the "." locale
        double comma;  // under the "," locale
    };
    // The separator that is not the decimal one is skipped as a thousands separator without
    // checking the group size, so "1,5" is 15 under ".". Hexadecimal texts of up to four digits
    // are read as signed 16-bit values: &HFFFF is -1, while &H10000 no longer fits and stays
    // 65536.
    const Case cases[] = {
        {"1.5", 1.5, 15},   {"1,5", 15, 1.5},          {" 2.5 ", 2.5, 25}, {"-3", -3, -3},
        {"+7", 7, 7},       {"1e3", 1000, 1000},       {"2D2", 200, 200},  {"&HFF", 255, 255},
        {"&HFFFF", -1, -1}, {"&H10000", 65536, 65536}, {"&O17", 15, 15},   {"1,234", 1234, 1.234},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CDbl(c.text), comma() ? c.comma : c.point) << c.text;
    }
    // CDbl must consume the whole text. Val, by contrast, takes the leading number of "1e" or
    // "12abc" and ignores what follows.
    for (const char* bad : {"", " ", "abc", "1.2.3x", "1e", "--1", "&H", "&HG", "12abc"}) {
        EXPECT_EQ(errorOf([&] { CDbl(bad); }), err::kTypeMismatch) << bad;
    }
    EXPECT_EQ(errorOf([] { CDbl("1e400"); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { CDbl("&H100000000"); }), err::kOverflow);
    // A number too small for a double becomes zero, while one too large raises an overflow.
    EXPECT_EQ(CDbl("1e-400"), 0.0);
}

// A text is kept as the general text of its number only when CStr writes it so.
TEST_P(NumberText, GeneralTextsAreKnownWithoutReadingThem) {
    const struct {
        const char* text;
        bool general;  // under the "." locale; under "," only texts without a point are
    } cases[] = {
        {"0", true},
        {"60", true},
        {"60.5", true},
        {"-60.5", true},
        {"0.5", true},
        {"-0.5", true},
        {"0.0001", true},
        {"0.0001234", true},
        {"123456789012345", true},
        {"12345678.1234567", true},
        {"0.00001", false},
        {"1234567890123456", false},
        {"1.1234567890123456", false},
        {"-0", false},
        {"00", false},
        {"060", false},
        {"60.50", false},
        {"60.", false},
        {".5", false},
        {"+5", false},
        {"1e3", false},
        {"60,5", false},
        {"", false},
        {"-", false},
        {" 5", false},
        {"0.0", false},
        {"5.5.5", false},
    };
    for (const auto& c : cases) {
        // Under "," CStr never writes a point, so a text containing one cannot be what it would
        // produce.
        const bool expected =
            c.general && (!comma() || std::string_view(c.text).find('.') == std::string_view::npos);
        EXPECT_EQ(isGeneralText(c.text), expected) << c.text;
        if (expected) {
            // Accepting a text is a promise that it can be kept in place of its number, so it must
            // survive the round trip. Val serves as the reader because it does not depend on the
            // locale.
            EXPECT_EQ(CStr(Val(c.text)), c.text);
        }
    }
    // An empty text is no number, a view of no bytes too.
    EXPECT_FALSE(isGeneralText(std::string_view()));
    EXPECT_FALSE(readPlainDecimal(std::string_view()));
    // Short decimals of every size: what is kept is what CStr writes.
    std::mt19937_64 random(1215);
    std::uniform_int_distribution<std::uint64_t> digits(0, 999999999999999999ULL);
    for (int i = 0; i < 20000; ++i) {
        // The shift shrinks numbers of up to 18 digits so that the lengths vary, down to a single
        // 0.
        std::string text = std::to_string(digits(random) >> (i % 60));
        // Puts the point up to 18 places from the end, but never before the start. "1234" with 2
        // places becomes "12.34"; with 6 it becomes ".1234", which then gets its leading zero
        // below.
        text.insert(text.size() - std::min<std::size_t>(text.size(), i % 19), ".");
        if (text.front() == '.') {
            text.insert(0, "0");
        }
        // Only accepted texts are tested here. Rejecting one that CStr would write goes unnoticed
        // in this loop, so the table above has to guard that side.
        if (isGeneralText(text)) {
            ASSERT_EQ(CStr(Val(text)), text);
        }
    }
}

TEST_P(NumberText, IsNumericFollowsTheLocale) {
    EXPECT_TRUE(IsNumeric("12.5"));
    EXPECT_TRUE(IsNumeric(" 12,5 "));        // a decimal or a thousands separator in either locale
    EXPECT_EQ(IsNumeric("1.2.3"), comma());  // thousands separators under ","
    EXPECT_EQ(IsNumeric("1,2,3"), !comma());
    EXPECT_TRUE(IsNumeric(Variant()));
    EXPECT_TRUE(IsNumeric(true));
    // The form of the text decides, not its range: converting a number this large would raise an
    // overflow.
    EXPECT_TRUE(IsNumeric("1e999"));
    EXPECT_FALSE(IsNumeric(""));
    EXPECT_FALSE(IsNumeric("OL"));
    EXPECT_FALSE(IsNumeric(Variant::null()));
    EXPECT_FALSE(IsNumeric(DateSerial(2011, 3, 5)));
}

// Val reads "." whatever the locale, so its table holds under both.
TEST_P(NumberText, ValReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double expected;
    };
    // Blanks, tabs and line breaks are skipped even between digits, so " 12 3x" gives 123 and "  -
    // 4 2" gives -42. An exponent without digits is dropped and the number before it kept: "1e+"
    // is 1. Hexadecimal values take their sign from the width that holds them, so &H8000 is -32768
    // as 16 bits and &HFFFFFFFF is -1 as 32 bits.
    const Case cases[] = {
        {"1,5", 1},         {" 12 3x", 123},    {"1.5", 1.5},       {"", 0},        {"abc", 0},
        {"-.5", -0.5},      {"-,5", 0},         {"1.2.3", 1.2},     {"1e3", 1000},  {"1D2", 100},
        {"2E-1x", 0.2},     {"1e", 1},          {"1e+", 1},         {"&HFF", 255},  {"&hffff", -1},
        {"&H8000", -32768}, {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&O777", 511}, {"&H", 0},
        {"12\t3\n4", 1234}, {"85%", 85},        {"  - 4 2", -42},   {"1e-400", 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Val(c.text), c.expected) << c.text;
    }
    // Val forgives text it cannot read but not a number out of range, whether the size comes from
    // an exponent or from 400 plain digits.
    EXPECT_EQ(errorOf([] { Val("1e400"); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Val("&H100000000"); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Val(std::string(400, '9')); }), err::kOverflow);
    // Without an exponent the digits are read as they stand; the range checks still hold.
    const std::pair<std::string, double> plain[] = {
        {"5.", 5},
        {".5", 0.5},
        {"1E308", 1e308},
        {"1.7976931348623157E308", 1.7976931348623157e308},
        {"000.250", 0.25},
        {"-0", 0},
        {"0." + std::string(400, '0') + "1", 0},
        {"0." + std::string(400, '9'), 1},
    };
    for (const auto& [text, expected] : plain) {
        EXPECT_DOUBLE_EQ(Val(text), expected) << text;
    }
    // Needs its own check, because -0.0 and 0.0 compare equal in the table above.
    EXPECT_FALSE(std::signbit(Val("-0")));
    EXPECT_EQ(errorOf([] { Val("1E309"); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Val("1" + std::string(309, '0')); }), err::kOverflow);
}

AUTOMATION_UNDER_BOTH_LOCALES(NumberText);

TEST(WholeNumberConversion, RoundsHalfToEvenAndChecksTheRange) {
    struct Case {
        const char* name;
        // Returning double lets one table hold conversions with different result types; each byte,
        // integer, long and single has an exact double.
        std::function<double()> convert;
        double expected;  // ignored when error is set
        int error;
    };
    // The range is checked after rounding to the even neighbour. 2147483647.5 becomes 2147483648
    // and overflows, while -2147483648.5 becomes -2147483648 and still fits. In the same way
    // CByte(-0.5) is 0, but CByte(255.5) is 256 and fails. NaN counts as an overflow.
    const Case cases[] = {
        {"CLng(2.5)", [] { return CLng(2.5); }, 2, 0},
        {"CLng(3.5)", [] { return CLng(3.5); }, 4, 0},
        {"CLng(-2.5)", [] { return CLng(-2.5); }, -2, 0},
        {"CLng(-3.5)", [] { return CLng(-3.5); }, -4, 0},
        {"CLng(2.5000001)", [] { return CLng(2.5000001); }, 3, 0},
        {"CLng(2147483647.4)", [] { return CLng(2147483647.4); }, 2147483647, 0},
        {"CLng(2147483647.5)", [] { return CLng(2147483647.5); }, 0, err::kOverflow},
        {"CLng(-2147483648.5)", [] { return CLng(-2147483648.5); }, -2147483648.0, 0},
        {"CLng(True)", [] { return CLng(true); }, -1, 0},
        {"CLng(Empty)", [] { return CLng(Variant()); }, 0, 0},
        {"CLng(\"1e3\")", [] { return CLng("1e3"); }, 1000, 0},
        {"CLng(\"x\")", [] { return CLng("x"); }, 0, err::kTypeMismatch},
        {"CLng(Null)", [] { return CLng(Variant::null()); }, 0, err::kInvalidUseOfNull},
        {"CInt(32767.5)", [] { return CInt(32767.5); }, 0, err::kOverflow},
        {"CInt(-32768.5)", [] { return CInt(-32768.5); }, -32768, 0},
        {"CInt(0.5)", [] { return CInt(0.5); }, 0, 0},
        {"CInt(1.5)", [] { return CInt(1.5); }, 2, 0},
        {"CByte(256)", [] { return CByte(256); }, 0, err::kOverflow},
        {"CByte(255.5)", [] { return CByte(255.5); }, 0, err::kOverflow},
        {"CByte(255.4)", [] { return CByte(255.4); }, 255, 0},
        {"CByte(-0.5)", [] { return CByte(-0.5); }, 0, 0},
        {"CByte(-1)", [] { return CByte(-1); }, 0, err::kOverflow},
        {"CSng(1e39)", [] { return CSng(1e39); }, 0, err::kOverflow},
        {"CSng(0.1)", [] { return CSng(0.1); }, static_cast<double>(0.1f), 0},
        {"CLng(NaN)", [] { return CLng(std::nan("")); }, 0, err::kOverflow},
        {"CLng(object)", [] { return CLng(std::make_shared<Object>()); }, 0, err::kTypeMismatch},
    };
    for (const Case& c : cases) {
        double result = 0;
        EXPECT_EQ(errorOf([&] { result = c.convert(); }), c.error) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(result, c.expected) << c.name;
        }
    }
}

TEST(BooleanConversion, ReadsWordsAndNumbers) {
    EXPECT_TRUE(CBool(" true "));
    EXPECT_FALSE(CBool("FALSE"));
    EXPECT_TRUE(CBool("-1"));
    EXPECT_FALSE(CBool("0"));
    // Anything but zero is true, and the fraction is not rounded first: 0.5 rounded to even would
    // be 0 and so false.
    EXPECT_TRUE(CBool(0.5));
    EXPECT_EQ(errorOf([] { CBool("yes"); }), err::kTypeMismatch);
}

TEST(Rounding, FixIntAndRound) {
    EXPECT_EQ(Fix(-2.5), -2);
    // Int goes down to the next lower whole number while Fix cuts toward zero, so they differ only
    // for negative fractions.
    EXPECT_EQ(Int(-2.5), -3);
    EXPECT_EQ(Fix(2.9), 2);
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(3.5), 4);
    EXPECT_EQ(Round(-2.5), -2);
    // 0.125 and 0.375 are exact in binary, so these are real ties, and each goes to the even last
    // digit: 0.12 and 0.38. Format rounds the same 0.125 away from zero, to 0.13.
    EXPECT_EQ(Round(0.125, 2), 0.12);
    EXPECT_EQ(Round(0.375, 2), 0.38);
    EXPECT_EQ(Round(12.3456, 2), 12.35);
    // A number this large has no fraction left to round and must come back unchanged.
    EXPECT_EQ(Round(1e300, 2), 1e300);
    EXPECT_EQ(errorOf([] { Round(1.0, -1); }), err::kInvalidProcedureCall);
}

TEST(IntegerDivision, RoundsOperandsAndChecksTheDivisor) {
    EXPECT_EQ(IntDiv(7, 2), 3);
    EXPECT_EQ(IntDiv(-7, 2), -3);
    EXPECT_EQ(IntDiv(7.5, 2), 4);  // 8 \ 2
    // The remainder takes the sign of the left operand: -7 is -3 * 2 - 1, and 7 is -3 * -2 + 1.
    EXPECT_EQ(Mod(-7, 2), -1);
    EXPECT_EQ(Mod(7, -2), 1);
    EXPECT_EQ(Mod(7.5, 2), 0);
    EXPECT_EQ(errorOf([] { IntDiv(1, 0); }), err::kDivisionByZero);
    // The divisor is rounded before it is checked, so 0.4 counts as zero.
    EXPECT_EQ(errorOf([] { Mod(1, 0.4); }), err::kDivisionByZero);
    // The quotient would be 2147483648, one more than a 32-bit integer holds. The operand is
    // written as a subtraction because 2147483648 is no int literal.
    EXPECT_EQ(errorOf([] { IntDiv(-2147483647 - 1, -1); }), err::kOverflow);
}

}  // namespace
}  // namespace automation

// The quick writer and reader must give the standard library's bytes and values exactly:
// edge cases (ties rounded to even, carries into a new digit, the edges of the fixed form),
// then a wide spread of singles and doubles.
namespace automation {
namespace {

std::string standardGeneral(double value, int precision) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string is built from the start of the buffer and
    // the returned end. With at most 17 digits, a sign, a point and an exponent, 64 bytes are
    // ample.
    return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                  precision)
                        .ptr};
}

std::string quickGeneral(double value, int precision) {
    char buffer[64];
    return {buffer, writeGeneral(buffer, value, precision)};
}

double standardRead(const std::string& text) {
    double value = 0;
    // from_chars leaves the value untouched when it fails, so a text it cannot read, or one out of
    // range, comes back as 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

TEST(GeneralText, WritesAsTheStandardLibrary) {
    struct Case {
        double value;
        int precision;
        const char* text;
    };
    for (const Case& c : std::initializer_list<Case>{
             {8388608.5, 7, "8388608"},  // a tie goes to the even neighbour
             {8388609.5, 7, "8388610"},
             {9999999.5, 7, "1e+07"},  // rounds into the exponent form
             {999999.95, 7, "999999.9"},
             {0.0001, 7, "0.0001"},
             {0.00009999999, 7, "9.999999e-05"},
             {0.000099999999, 7, "0.0001"},
             {80.25, 7, "80.25"},
             {-0.1F, 7, "-0.1"},
             {0.1F, 15, "0.100000001490116"},
             {123456789012345.0, 15, "123456789012345"},
             {1234567890123456.0, 15, "1.23456789012346e+15"},
             {1e22, 17, "1e+22"},
             {-2.5, 1, "-2"},
             {3.5, 1, "4"},
             {0.0, 7, "0"},
             // Singles at 7 digits, on the edges of the fixed form.
             {9999999.0F, 7, "9999999"},
             {1e7F, 7, "1e+07"},
             {0.0001F, 7, "0.0001"},
             {0.000099999996F, 7, "0.0001"},
             {0.00009999F, 7, "9.999e-05"},
             {-123.456F, 7, "-123.456"},
             {1048576.1F, 7, "1048576"},
             {0.5F, 7, "0.5"},
         }) {
        EXPECT_EQ(quickGeneral(c.value, c.precision), c.text) << c.value;
        // The literal text shows what is expected, and the library's result confirms that the
        // table itself is right.
        EXPECT_EQ(quickGeneral(c.value, c.precision), standardGeneral(c.value, c.precision));
    }

    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<std::uint32_t> singleBits;
    std::uniform_int_distribution<std::uint64_t> doubleBits;
    // Powers from 1e-6 to 1e18 cross both edges of the fixed form, 0.0001 below and 1e7, 1e15 or
    // 1e17 above, at the three precisions tried.
    std::uniform_real_distribution<double> decade(-6.0, 18.0);
    for (int i = 0; i < 100000; ++i) {
        // Random bits, unlike random values, also produce subnormals, infinities and NaN.
        const float single = std::bit_cast<float>(singleBits(random));
        const double near = std::pow(10.0, decade(random)) * (i % 2 ? -1 : 1);
        const double rounded = std::round(near * 1000) / 1000;  // short decimals, many ties
        for (const double value : {double{single}, near, rounded, double{static_cast<float>(near)},
                                   std::bit_cast<double>(doubleBits(random))}) {
            for (const int precision : {7, 15, 17}) {
                ASSERT_EQ(quickGeneral(value, precision), standardGeneral(value, precision))
                    << std::hexfloat << value << " at " << precision;
            }
        }
    }
}

TEST(GeneralText, ValReadsAsTheStandardLibrary) {
    std::mt19937_64 random(1214);
    std::uniform_int_distribution<std::uint64_t> wholeDigits(0, 99999999999999999ULL);
    std::uniform_int_distribution<int> places(0, 25);
    std::uniform_int_distribution<int> exponents(-30, 30);
    // 9007199254740993 is 2^53 + 1 and lies halfway between two doubles, so it must go to the even
    // one. 1e22 is the largest power of ten a double holds exactly, which makes 1e23 the first
    // that needs real rounding.
    for (const std::string text :
         {"0", "000.000", "9007199254740993", "9007199254740992.5", "1e22", "1e23",
          "123456789012345678901234567890", "0.000000000000000000000001234", "5.", ".5", "4.35",
          "80.25", "1e-22", "9007199254740991e-22"}) {
        EXPECT_EQ(Val(text), standardRead(text)) << text;
    }
    for (int i = 0; i < 300000; ++i) {
        std::string digits = std::to_string(wholeDigits(random) >> (i % 40));
        const int point = places(random);
        // A draw of places at or beyond the length leaves the number whole, so a digit always
        // precedes the point: "12345" with 2 places becomes "123.45", and with 0 it becomes
        // "12345.".
        if (point < static_cast<int>(digits.size())) {
            digits.insert(digits.size() - static_cast<std::size_t>(point), ".");
        }
        if (i % 3 == 0) {
            digits += "e" + std::to_string(exponents(random));
        }
        // Compares exactly. EXPECT_DOUBLE_EQ would let the last few bits differ.
        ASSERT_EQ(Val(digits), standardRead(digits)) << digits;
    }
}

// A list item is read in the pass that finds its end: eight bytes at a time when the text goes
// on past them, byte by byte near the end. Both read an item alike, plain or not.
TEST(GeneralText, ListItemsReadAlikeWhereverTheyStand) {
    // The values read, or nothing when the reader stopped at the first item.
    const auto read = [](const std::string& text) -> std::optional<std::vector<float>> {
        std::vector<float> values;
        const char* const end = text.data() + text.size();
        // A null result means the whole text was read; otherwise it points to where reading
        // stopped. In these lists only the first item can be refused, so a stop must be at the
        // start of the text with no value stored.
        if (const char* stop = readPlainSingleItems(text.data(), end, ',', values)) {
            EXPECT_EQ(stop, text.data()) << text;
            EXPECT_TRUE(values.empty()) << text;
            return std::nullopt;
        }
        return values;
    };
    std::vector<std::string> items = {"80.25",     "5.",       ".5",      "-0",       "+1",
                                      "-.5",       "0",        "1234567", "123456.7", "12345678",
                                      "1234567.8", "0.000001", "1.2.3",   "1e5",      "",
                                      "-",         ".",        "+",       "-+1",      "8 ",
                                      " 8",        "\xC3\xA9", "9999999", "-9999.99", "00000.10"};
    std::mt19937 random(1215);
    std::uniform_int_distribution<int> length(0, 9);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 20000; ++i) {
        std::string item = i % 3 == 0 ? "-" : "";
        for (int n = length(random); n > 0; --n) {
            item += static_cast<char>('0' + digit(random));
        }
        if (i % 2 == 0) {
            // The count is limited by the length including the sign, so "-1" with 3 places becomes
            // ".-1". Such malformed items are wanted, as both ways of reading must refuse them
            // alike.
            item.insert(item.size() - std::min<std::size_t>(item.size(), length(random) % 4), ".");
        }
        items.push_back(item);
    }
    for (const std::string& item : items) {
        const auto alone = read(item);
        // Eleven bytes follow the item here, so even an empty one has eight bytes to load at once;
        // read alone, a short item must go byte by byte.
        const auto inList = read(item + ",12345678,9");
        ASSERT_EQ(inList.has_value(), alone.has_value()) << item;
        if (alone) {
            ASSERT_EQ(alone->size(), 1U) << item;
            // The neighbours must come out right too, which shows that the reader found the item's
            // end and went on just after the comma.
            ASSERT_EQ(*inList, (std::vector<float>{alone->front(), 12345678.0F, 9.0F})) << item;
            // The single must equal Val's double narrowed to float, bit for bit in rounding, so a
            // list and a separate conversion cannot disagree.
            ASSERT_EQ(alone->front(), static_cast<float>(Val(item))) << item;
        }
    }
}

}  // namespace
}  // namespace automation
