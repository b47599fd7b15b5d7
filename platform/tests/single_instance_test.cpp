#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "test_support.h"

namespace platform {
namespace {

TEST(SingleInstanceLockTest, SecondOpenInSameProcessSeesAlreadyExists) {
    test::TempWorld world;
    auto first = std::make_unique<SingleInstanceLock>("OVANTNRDLL");
    EXPECT_TRUE(first->owned());
    SingleInstanceLock second("OVANTNRDLL");
    EXPECT_TRUE(second.alreadyExists());
    first.reset();
    SingleInstanceLock third("OVANTNRDLL");
    EXPECT_TRUE(third.owned());
}

TEST(SingleInstanceLockTest, SecondProcessIsRefusedUntilTheFirstLetsGo) {
    test::TempWorld world;
    auto held = std::make_unique<SingleInstanceLock>("OVANTNRDLL");
    const auto childSees = [] {
        return test::inChild([] { return SingleInstanceLock("OVANTNRDLL").owned() ? 1 : 0; });
    };
    EXPECT_EQ(childSees(), 0);
    held.reset();
    EXPECT_EQ(childSees(), 1);
}

TEST(SingleInstanceLockTest, NamesCannotLeaveTheRuntimeFolder) {
    test::TempWorld world;
    SingleInstanceLock lock("../../escape/..");
    EXPECT_TRUE(lock.owned());
    EXPECT_FALSE(std::filesystem::exists(world.root() / "escape"));
    EXPECT_TRUE(
        std::filesystem::exists(world.root() / "run" / "ovant" / "lock...%2f..%2fescape%2f.."));
    EXPECT_THROW(SingleInstanceLock(""), PlatformError);
    EXPECT_THROW(SingleInstanceLock(std::string(201, 'a')), PlatformError);
}

}  // namespace
}  // namespace platform
