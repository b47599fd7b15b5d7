/*
 * Runs two tables of texts through readDecimal and readWholeNumber and compares each result with
 * the value expected, or with none where the text must be refused. Both tests share
 * checkEveryCase, once under the locale the process already has and once under one that writes a
 * decimal comma, so a reader that depended on the locale would fail the second. A new case needs
 * only a table row.
 */
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "platform/testing/ScopedCLocale.h"

namespace platform {
namespace {

struct DecimalCase {
    const char* text;
    PlusSign plus;
    // Empty when the text must be refused as a whole; a number read from its beginning, as 12 from
    // "12abc", does not count.
    std::optional<double> value;
};

constexpr auto kRefused = PlusSign::refused;
constexpr auto kTaken = PlusSign::taken;

const DecimalCase kDecimals[] = {
    // plain
    {"1.25", kRefused, 1.25},
    {"80", kRefused, 80},
    {"0", kRefused, 0},
    {".5", kRefused, 0.5},
    {"5.", kRefused, 5},
    {"00012", kRefused, 12},
    // signs: "-" always, "+" where the caller takes it, one sign at most
    {"-1.5", kRefused, -1.5},
    {"+1.5", kRefused, std::nullopt},
    {"+1.5", kTaken, 1.5},
    {"-.5", kTaken, -0.5},
    {"--1", kRefused, std::nullopt},
    {"+-1", kTaken, std::nullopt},
    {"-+1", kTaken, std::nullopt},
    {"-", kRefused, std::nullopt},
    {"+", kTaken, std::nullopt},
    // exponent
    {"1.5e-12", kRefused, 1.5e-12},  // a leakage current
    {"1.5E3", kRefused, 1500},
    {"2e+2", kRefused, 200},
    {"5.e3", kTaken, 5000},
    {"1e", kRefused, std::nullopt},
    {"1e+", kRefused, std::nullopt},
    {"e3", kRefused, std::nullopt},
    {".e3", kRefused, std::nullopt},
    {"1e3.5", kRefused, std::nullopt},
    // beyond a double's range, either way
    {"1e400", kRefused, std::nullopt},
    {"-1e400", kRefused, std::nullopt},
    {"1e-400", kRefused, std::nullopt},
    {"1.7976931348623157e308", kRefused, std::numeric_limits<double>::max()},
    // nothing but the number
    {"", kTaken, std::nullopt},
    {".", kRefused, std::nullopt},
    {" 1", kTaken, std::nullopt},
    {"1 ", kTaken, std::nullopt},
    {"1,25", kTaken, std::nullopt},
    {"1.2.3", kRefused, std::nullopt},
    {"12abc", kRefused, std::nullopt},
    {"1_000", kRefused, std::nullopt},
    {"0x10", kTaken, std::nullopt},
    {"inf", kTaken, std::nullopt},
    {"-inf", kRefused, std::nullopt},
    {"+infinity", kTaken, std::nullopt},
    {"nan", kTaken, std::nullopt},
};

struct WholeCase {
    const char* text;
    // The largest value accepted, itself included: with 42, "42" is read and "43" is refused.
    std::uint32_t most;
    std::optional<std::uint32_t> value;
};

constexpr std::uint32_t kAll = std::numeric_limits<std::uint32_t>::max();

const WholeCase kWholes[] = {
    {"42", 42, 42},
    {"43", 42, std::nullopt},
    {"0", 5, 0},
    {"007", 10, 7},
    {"4294967295", kAll, kAll},
    {"4294967296", kAll, std::nullopt},  // past 32 bits
    {"99999999999", 86400, std::nullopt},
    {"", kAll, std::nullopt},
    {"-1", kAll, std::nullopt},
    {"+1", kAll, std::nullopt},
    {" 1", kAll, std::nullopt},
    {"1 ", kAll, std::nullopt},
    {"1.0", kAll, std::nullopt},
    {"1,5", kAll, std::nullopt},
    {"1e3", kAll, std::nullopt},
    {"0x10", kAll, std::nullopt},
};

void checkEveryCase() {
    for (const DecimalCase& c : kDecimals) {
        // Names the failing row, since the assertions below are the same for each.
        SCOPED_TRACE(std::string("\"") + c.text + "\"" + (c.plus == kTaken ? " with +" : ""));
        const std::optional<double> read = readDecimal(c.text, c.plus);
        // A mismatch leaves the function here, so the dereferences below happen only when both
        // sides hold a value.
        ASSERT_EQ(read.has_value(), c.value.has_value());
        if (read) {
            // Compared exactly, without a tolerance: the reader must give the same double as the
            // compiler does for the literal.
            EXPECT_EQ(*read, *c.value);
        }
    }
    // -0.0 == 0.0 holds, so a table row could not tell a lost sign; the sign bit can.
    EXPECT_TRUE(std::signbit(*readDecimal("-0")));
    for (const WholeCase& c : kWholes) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" up to " + std::to_string(c.most));
        EXPECT_EQ(readWholeNumber(c.text, c.most), c.value);
    }
}

TEST(Decimal, ReadsTheWholeTextAsProgramsWriteNumbers) {
    checkEveryCase();
}

// A session whose locale writes 1,5 (Qt sets the C library's from LANG) reads alike.
TEST(Decimal, ACommaLocaleChangesNothing) {
    const testing::ScopedCLocale comma("de_DE.UTF-8");
    if (!comma.available()) {
        GTEST_SKIP() << "this machine has no de_DE.UTF-8 locale";
    }
    // Proves the locale is in force: with a decimal point locale strtod would stop at the comma
    // and return 1, and the run below would prove nothing new.
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "the C library reads a comma now";
    checkEveryCase();
}

}  // namespace
}  // namespace platform
