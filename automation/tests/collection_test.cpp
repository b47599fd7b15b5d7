/*
 * Checks the keyed collection: lookup by 1-based position or by key in any case, placing,
 * removing, and the error number for each kind of bad index. Most cases start from the fixture's
 * three rows and compare order through texts(). The last test uses the typed form, which holds
 * shared objects in place of Variants.
 */
#include <automation/collection.h>
#include <automation/error.h>
#include <gtest/gtest.h>

#include "test_support.h"

#include <functional>

namespace automation {
namespace {

using testing::errorOf;

// Lists the items in iteration order, so one comparison covers both order and content. Items must
// convert to text; an object would raise in toString().
std::vector<std::string> texts(const Collection& c) {
    std::vector<std::string> out;
    for (const Variant& v : c) {
        out.push_back(v.toString());
    }
    return out;
}

// SetUp runs anew for each test, so additions and removals do not carry over. Positions are 1 for
// "kVp", 2 for "dose" and 3 for "unkeyed", which has no key and is reached by position alone.
class CollectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rows.Add("kVp", std::string("kVp Avg"));
        rows.Add("dose", std::string("Exposure"));
        rows.Add("unkeyed");
    }
    Collection rows;
};

TEST_F(CollectionTest, ItemsByPositionAndByKeyInAnyCase) {
    EXPECT_EQ(rows.Count(), 3);
    EXPECT_EQ(rows.Item(1).toString(), "kVp");
    EXPECT_EQ(rows.Item(3).toString(), "unkeyed");
    EXPECT_EQ(rows.Item("KVP AVG").toString(), "kVp");
    EXPECT_EQ(rows("exposure").toString(), "dose");
    EXPECT_TRUE(rows.Exists("EXPOSURE"));
    EXPECT_FALSE(rows.Exists("HVL"));
}

TEST_F(CollectionTest, DuplicateKeyInAnotherCaseIsRefused) {
    EXPECT_EQ(errorOf([&] { rows.Add("again", std::string("KVP avg")); }), err::kDuplicateKey);
    // The refused Add must leave no item behind.
    EXPECT_EQ(rows.Count(), 3);
}

// A missing key is an invalid argument (5); a position outside 1 to Count is out of range
// (9), for reading, removing and placing alike; anything else as index is 13.
TEST_F(CollectionTest, BadKeyOrPositionRaisesTheRunTimesNumber) {
    struct Case {
        Variant index;
        std::int32_t error;
    };
    const Case cases[] = {
        {Variant("HVL"), err::kInvalidProcedureCall},
        {Variant(""), err::kInvalidProcedureCall},
        {Variant(0), err::kSubscriptOutOfRange},
        {Variant(4), err::kSubscriptOutOfRange},
        {Variant(-1), err::kSubscriptOutOfRange},
        {Variant(2147483647), err::kSubscriptOutOfRange},
        {Variant(std::make_shared<Object>()), err::kTypeMismatch},
    };
    // Each bad index goes through all four uses: reading, removing, placing before and placing
    // after. The count checked after the loop shows that no failed call changed the collection.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(errorOf([&] { rows.Item(c.index); }), c.error);
        EXPECT_EQ(errorOf([&] { rows.Remove(c.index); }), c.error);
        EXPECT_EQ(errorOf([&] { rows.Add("y", std::nullopt, c.index); }), c.error);
        EXPECT_EQ(errorOf([&] { rows.Add("y", std::nullopt, Variant(), c.index); }), c.error);
    }
    EXPECT_EQ(rows.Count(), 3);
}

TEST_F(CollectionTest, AddBeforeOrAfterAndRemoveKeepOrderAndKeys) {
    rows.Add("first", std::nullopt, 1);
    // The empty Variant stands for a "before" that is not given, so the key that follows it is the
    // "after" place.
    rows.Add("afterDose", std::string("x"), Variant(), "Exposure");
    EXPECT_EQ(texts(rows),
              (std::vector<std::string>{"first", "kVp", "dose", "afterDose", "unkeyed"}));
    // By key this removes "kVp", now in second place; position 1 is then "first". The key "x" must
    // still find its item although the item has moved from place 4 to 2.
    rows.Remove("kvp avg");
    rows.Remove(1);
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"dose", "afterDose", "unkeyed"}));
    EXPECT_EQ(rows.Item("X").toString(), "afterDose");
    rows.Add("kVp again", std::string("kVp Avg"));  // a removed key is free again
    EXPECT_EQ(rows.Item(4).toString(), "kVp again");
    // Before and after exclude each other, even when both positions exist.
    EXPECT_EQ(errorOf([&] { rows.Add("y", std::nullopt, 1, 2); }), err::kInvalidProcedureCall);
}

TEST(TypedCollection, HoldsObjects) {
    struct Row : Object {
        int value = 0;
    };
    KeyedCollection<std::shared_ptr<Row>> rows;
    rows.Add(std::make_shared<Row>(), std::string("a"));
    // The change goes to the shared object itself, so the lookup by position in the next line sees
    // it.
    rows.Item("A")->value = 7;
    EXPECT_EQ(rows.Item(1)->value, 7);
    // Find looks a key up as Item does, without raising for a missing one.
    ASSERT_NE(rows.Find("A"), nullptr);
    // Find returns a pointer to the stored item, here itself a shared_ptr, hence the extra
    // dereference.
    EXPECT_EQ((*rows.Find("a"))->value, 7);
    EXPECT_EQ(rows.Find("b"), nullptr);
}

}  // namespace
}  // namespace automation
