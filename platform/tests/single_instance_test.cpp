/*
 * Tests of a named lock that one owner at a time can hold, tried from a second object, from a
 * forked child and across separate runtime folders. Constructing the object tries to take the
 * lock, owned() or alreadyExists() tells the outcome, and destroying it lets go, which is why the
 * holders sit in a unique_ptr that is reset in mid-test. Each test makes its TempWorld first, so
 * that the locks land in a private folder.
 */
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
    // The refused second object is still alive here and must not keep the third out.
    SingleInstanceLock third("OVANTNRDLL");
    EXPECT_TRUE(third.owned());
}

TEST(SingleInstanceLockTest, SecondProcessIsRefusedUntilTheFirstLetsGo) {
    test::TempWorld world;
    auto held = std::make_unique<SingleInstanceLock>("OVANTNRDLL");
    const auto childSees = [] {
        // inChild returns after the child has ended, so a lock the child got is gone again before
        // the parent goes on.
        return test::inChild([] { return SingleInstanceLock("OVANTNRDLL").owned() ? 1 : 0; });
    };
    EXPECT_EQ(childSees(), 0);
    held.reset();
    EXPECT_EQ(childSees(), 1);
}

// A second program that finds the lock held can say who holds it; the holder itself is no
// other holder.
TEST(SingleInstanceLockTest, TheHolderInAnotherProcessIsNamed) {
    test::TempWorld world;
    EXPECT_EQ(SingleInstanceLock::holderElsewhere("OVANTNRDLL"), "");
    auto held = std::make_unique<SingleInstanceLock>("OVANTNRDLL");
    EXPECT_EQ(SingleInstanceLock::holderElsewhere("OVANTNRDLL"), "");
    // The kernel keeps at most 15 characters of a process's name, so the expected text is cut
    // alike. It is built in the parent, because getpid() in the child would give the child's id.
    const std::string parent = std::string(program_invocation_short_name).substr(0, 15) +
                               " (process " + std::to_string(::getpid()) + ")";
    const auto childSees = [&](const std::string& holder) {
        // An exit code cannot carry the text, so the child compares it and returns 1 for a match.
        return test::inChild(
            [&] { return SingleInstanceLock::holderElsewhere("OVANTNRDLL") == holder ? 1 : 0; });
    };
    EXPECT_EQ(childSees(parent), 1);
    held.reset();
    EXPECT_EQ(childSees(""), 1);
}

// Two programs with runtime folders of their own that share a device folder: the folder's own
// lock refuses the second, names the first, and leaves the second holding nothing.
TEST(SingleInstanceLockTest, ASharedFolderRefusesAcrossRuntimeFolders) {
    test::TempWorld world;
    const auto devices = world.root() / "usb";
    std::filesystem::create_directory(devices);
    std::filesystem::create_directory(world.root() / "run2");
    const std::string parent = std::string(program_invocation_short_name).substr(0, 15) +
                               " (process " + std::to_string(::getpid()) + ")";
    auto held = std::make_unique<SingleInstanceLock>("OVANTNRDLL", devices);
    ASSERT_TRUE(held->owned());
    EXPECT_TRUE(std::filesystem::is_empty(devices));
    const auto childSees = [&](const std::string& holder) {
        return test::inChild([&] {
            ::setenv("XDG_RUNTIME_DIR", (world.root() / "run2").c_str(), 1);
            const SingleInstanceLock lock("OVANTNRDLL", devices);
            // The last condition takes the plain lock in run2 while the refused object is still
            // alive: it succeeds only if that object kept no hold on the runtime folder's lock.
            const bool refused =
                !lock.owned() &&
                SingleInstanceLock::holderElsewhere("OVANTNRDLL", devices) == holder &&
                SingleInstanceLock("OVANTNRDLL").owned();
            // 1 means refused as expected, 2 means owned when no holder was expected, and 0 is
            // every other outcome.
            return refused ? 1 : lock.owned() && holder.empty() ? 2 : 0;
        });
    };
    EXPECT_EQ(childSees(parent), 1);
    held.reset();
    EXPECT_EQ(childSees(""), 2);
    // A folder not there yet is nothing to share: the runtime folder's lock alone stands.
    EXPECT_TRUE(SingleInstanceLock("OVANTNRDLL", world.root() / "none").owned());
}

TEST(SingleInstanceLockTest, NamesCannotLeaveTheRuntimeFolder) {
    test::TempWorld world;
    SingleInstanceLock lock("../../escape/..");
    EXPECT_TRUE(lock.owned());
    EXPECT_FALSE(std::filesystem::exists(world.root() / "escape"));
    // Each slash is written as %2f and dots stay, so the whole name becomes one file name behind
    // the prefix "lock." and no part of it acts as a folder.
    EXPECT_TRUE(
        std::filesystem::exists(world.root() / "run" / "ovant" / "lock...%2f..%2fescape%2f.."));
    // A lock already held is an ordinary outcome, but an unusable name throws.
    EXPECT_THROW(SingleInstanceLock(""), PlatformError);
    EXPECT_THROW(SingleInstanceLock(std::string(201, 'a')), PlatformError);
}

}  // namespace
}  // namespace platform
