/*
 * Checks how Variant values compare, which type they report, how they copy and how they convert.
 * The plain tests set no locale; the conversion test at the end runs once under a point locale and
 * once under a comma locale, since number and date texts depend on it. Refused operations are
 * expected to throw Error.
 */
#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/variant.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace automation {
namespace {

TEST(Variants, EmptyEqualsTheEmptyTextAndZero) {
    const Variant empty;
    EXPECT_TRUE(empty == Variant(""));
    EXPECT_TRUE(empty == Variant(0));
    EXPECT_TRUE(empty == Variant(0.0));
    EXPECT_TRUE(empty == Variant(false));
    // Against a text, the empty value counts as a text without characters, so it differs from "0"
    // although it equals the number 0.
    EXPECT_FALSE(empty == Variant("0"));
    EXPECT_FALSE(empty == Variant(1));
    EXPECT_EQ(CStr(empty), "");
    EXPECT_EQ(CLng(empty), 0);
}

TEST(Variants, ComparisonRules) {
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    EXPECT_TRUE(Variant(true) == Variant(-1));
    EXPECT_TRUE(Variant(std::uint8_t{200}) == Variant(200.0f));
    EXPECT_FALSE(Variant("1") == Variant(1));  // a number is less than a text
    EXPECT_EQ(compareVariants(1, "1"), -1);
    EXPECT_EQ(compareVariants("a", "A"), 1);
    EXPECT_EQ(compareVariants("a", "A", CompareMode::Text), 0);
    // Null equals nothing, not even another null, so == cannot be used to find one.
    EXPECT_FALSE(Variant::null() == Variant::null());
    EXPECT_FALSE(Variant::null() == Variant());
    EXPECT_THROW(compareVariants(VariantArray(0, 1), 1), Error);
}

TEST(Variants, TypesAndNames) {
    struct Case {
        Variant value;
        VarType type;
        const char* name;
    };
    const Case cases[] = {
        {Variant(), VarType::Empty, "Empty"},
        {Variant::null(), VarType::Null, "Null"},
        {true, VarType::Boolean, "Boolean"},
        {std::uint8_t{1}, VarType::Byte, "Byte"},
        {std::int16_t{1}, VarType::Integer, "Integer"},
        {1, VarType::Long, "Long"},
        {1.0f, VarType::Single, "Single"},
        {1.0, VarType::Double, "Double"},
        {Date(1.0), VarType::Date, "Date"},
        {"x", VarType::String, "String"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.type(), c.type) << c.name;
        EXPECT_EQ(TypeName(c.value), c.name);
    }
    EXPECT_EQ(static_cast<int>(Variant(VariantArray(0, 1)).type()), 8204);
    // Other whole-number types are held as Long while they fit.
    EXPECT_EQ(Variant(std::size_t{7}).type(), VarType::Long);
    // The smallest Long is written as a subtraction because 2147483648 does not fit an int. The
    // two checks below go one step past either end and must raise an error, not wrap.
    EXPECT_EQ(CLng(std::int64_t{-2147483647 - 1}), -2147483647 - 1);
    EXPECT_THROW(Variant(std::size_t{1} << 31), Error);
    EXPECT_THROW(CLng(std::int64_t{-2147483649}), Error);
}

TEST(Variants, ArraysAreCopiedWithTheVariant) {
    Array<std::string> parts = Array<std::string>::fromVector({"a", "b"});
    Variant held = parts;
    Variant copy = held;
    // Writing through the copy must leave held at "a", which fails if both share one array.
    copy.array()(0) = "changed";
    EXPECT_EQ(held.array()(0).toString(), "a");
    EXPECT_EQ(copy.array()(0).toString(), "changed");
    EXPECT_EQ(held.array().UBound(), 1);
    EXPECT_THROW(Variant(1).array(), Error);
    EXPECT_THROW(CStr(held), Error);
    EXPECT_FALSE(Variant().toObject());
    EXPECT_THROW(Variant(1).toObject(), Error);
}

class VariantConversion : public testing::UnderLocale {};

TEST_P(VariantConversion, NumbersAndTextsConvertBothWays) {
    const Variant reading = 12.5;
    EXPECT_EQ(reading.toString(), local("12.5"));
    EXPECT_DOUBLE_EQ(Variant(reading.toString()).toDouble(), 12.5);
    EXPECT_EQ(Variant(local("2.5")).toLong(), 2);
    EXPECT_EQ(CDate(40607.5), Date(40607.5));
    EXPECT_THROW(CDate(1e10), Error);
    // Writing and reading use the same locale, so day and month keep their places and 5 March does
    // not come back as 3 May.
    EXPECT_EQ(CDate(CStr(DateSerial(2011, 3, 5))), DateSerial(2011, 3, 5));
    EXPECT_TRUE(IsDate(CStr(DateSerial(2011, 3, 5))));
    EXPECT_FALSE(IsDate("12.5x"));
}

// Supplies the two locales; without it the TEST_P above would have no parameters to run with.
AUTOMATION_UNDER_BOTH_LOCALES(VariantConversion);

}  // namespace
}  // namespace automation
