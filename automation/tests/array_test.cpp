/*
 * Checks how Array guards its bounds, resizes with and without keeping values, and copies. Failing
 * calls go through errorOf, whose result is compared with the expected run-time error number.
 */
#include <automation/array.h>
#include <automation/error.h>
#include <gtest/gtest.h>

#include "test_support.h"

#include <functional>

namespace automation {
namespace {

using testing::errorOf;

TEST(Arrays, EveryIndexOutsideTheBoundsRaisesNine) {
    Array<int> oneBased(1, 3);
    Array<int> grid;
    grid.ReDim({{0, 1}, {1, 2}});
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. Taking
    // the lower bound 1 from it would overflow in 32 bits, so it tests the offset arithmetic as
    // well.
    const std::function<void()> calls[] = {
        [&] { oneBased(oneBased.UBound() + 1); },
        [&] { oneBased(0); },
        [&] { oneBased(-2147483647 - 1); },
        [&] { grid(2, 1); },
        [&] { grid(0, 0); },
        [&] { grid(0); },  // wrong number of indexes
        [&] { oneBased.UBound(2); },
        [&] { Array<int>().UBound(); },
        [&] { Array<int>().LBound(); },
        [&] { Array<int>()(0); },
        [&] { oneBased.ReDim(-1); },
        [&] {
            // An upper bound below the lower one is refused.
            oneBased.ReDim({{5, 4}});
        },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(errorOf(call), err::kSubscriptOutOfRange);
    }
    // Cut to 32 bits this index would become -1; it must be refused at its full width.
    EXPECT_EQ(errorOf([&] { oneBased(size_t{0xFFFFFFFFFFFFFFFF}); }), err::kSubscriptOutOfRange);
    // Each bound is valid, but 65536 times 65536 is 2^32 elements, a count that wraps to 0 in 32
    // bits. The error is therefore about memory and not about a subscript.
    EXPECT_EQ(errorOf([&] { grid.ReDim({{0, 65535}, {0, 65535}}); }), err::kOutOfMemory);
}

TEST(Arrays, BoundsAndTwoDimensions) {
    Array<int> grid;
    EXPECT_FALSE(grid.isDimensioned());
    grid.ReDim({{0, 1}, {1, 2}});
    EXPECT_EQ(grid.dimensions(), 2);
    EXPECT_EQ(grid.LBound(2), 1);
    EXPECT_EQ(grid.UBound(2), 2);
    grid(1, 2) = 12;
    grid(0, 1) = 1;
    EXPECT_EQ(grid(1, 2), 12);
    // An element never written holds the type's default value.
    EXPECT_EQ(grid(0, 2), 0);
    grid.Erase();
    EXPECT_FALSE(grid.isDimensioned());
}

TEST(Arrays, ReDimPreserveKeepsValuesAndOnlyGrowsTheLastDimension) {
    Array<std::string> list;
    list.ReDimPreserve(0);  // first ReDim Preserve dimensions it
    list(0) = "a";
    list.ReDimPreserve(2);
    list(2) = "c";
    EXPECT_EQ(list.values(), (std::vector<std::string>{"a", "", "c"}));
    // Shrinking drops the values past the new bound, and the plain ReDim after it clears the one
    // that was left.
    list.ReDimPreserve(0);
    EXPECT_EQ(list.values(), (std::vector<std::string>{"a"}));
    list.ReDim(1);
    EXPECT_EQ(list(0), "");

    Array<int> grid;
    grid.ReDim({{0, 1}, {0, 0}});
    grid(1, 0) = 5;
    // The last dimension grows from one column to four, so 2 elements become 8, and the value must
    // still be found under its old indexes.
    grid.ReDimPreserve({{0, 1}, {0, 3}});
    EXPECT_EQ(grid(1, 0), 5);
    // Refused in turn: a changed first dimension, a changed lower bound in the last one, and a
    // different number of dimensions.
    EXPECT_EQ(errorOf([&] { grid.ReDimPreserve({{0, 2}, {0, 3}}); }), err::kSubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { grid.ReDimPreserve({{0, 1}, {1, 3}}); }), err::kSubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { grid.ReDimPreserve(3); }), err::kSubscriptOutOfRange);
}

TEST(Arrays, AssignmentCopiesTheValues) {
    Array<int> a(1, 2);
    a(1) = 1;
    Array<int> b = a;
    b(1) = 2;
    EXPECT_EQ(a(1), 1);
    const Array<int> empty = Array<int>::fromVector({});
    EXPECT_TRUE(empty.isDimensioned());
    // An empty vector gives a dimensioned array with upper bound -1, a state that ReDim(-1)
    // refuses to create.
    EXPECT_EQ(empty.UBound(), -1);
    EXPECT_EQ(errorOf([&] { empty(0); }), err::kSubscriptOutOfRange);
}

}  // namespace
}  // namespace automation
