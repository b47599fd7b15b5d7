/*
 * Exercises virtual time, which moves only when a test advances it, and then a real clock with
 * short waits. Tests with a single waiting thread first let the clock count that waiter and only
 * then advance or notify, so the thread cannot start its wait too late. ScopedClock makes a clock
 * the one that sleepMs and tickCount use, and puts the former one back when its scope ends. Timers
 * created under it have fired for every period passed by the time advance returns.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/periodic_timer.h"
#include "test_support.h"

namespace platform {
namespace {

TEST(VirtualClockTest, TickCountMovesOnlyWithAdvanceAndWrapsAt32Bits) {
    VirtualClock clock(0xFFFFFFF0u);
    EXPECT_EQ(clock.tickCount(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010; the low 32 bits, 0x10, remain.
    clock.advance(0x20);
    EXPECT_EQ(clock.tickCount(), 0x10u);
}

TEST(VirtualClockTest, SleepReturnsOnlyOnceTimeHasPassedIt) {
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock installed(clock);
    std::thread sleeper([] { sleepMs(100); });
    // Without this, the advance could come before the sleep begins, and the deadline would then
    // lie 100 ms after the 99.
    test::awaitWaiters(*clock, 1);
    clock->advance(99);
    EXPECT_EQ(clock->waiters(), 1);  // still asleep at 99 ms
    clock->advance(1);
    sleeper.join();
    EXPECT_EQ(clock->waiters(), 0);
}

TEST(VirtualClockTest, WaitEndsWhenPredicateBecomesTrueWithoutTimePassing) {
    VirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    bool result = false;
    std::thread waiter([&] {
        std::unique_lock lock(m);
        result = clock.waitFor(lock, cv, 1000, [&] { return ready; });
    });
    test::awaitWaiters(clock, 1);
    {
        // The flag changes under the waiter's mutex; otherwise the notify could fall between its
        // predicate check and its wait, and be lost.
        std::lock_guard guard(m);
        ready = true;
    }
    cv.notify_all();
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(clock.tickCount(), 0u);
}

TEST(VirtualClockTest, ZeroTimeoutChecksOnce) {
    VirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    EXPECT_FALSE(clock.waitFor(lock, cv, 0, [] { return false; }));
    EXPECT_TRUE(clock.waitFor(lock, cv, 0, [] { return true; }));
}

TEST(VirtualClockTest, TenSecondsOfFiftyMsTicksRunInstantlyAndInTimeOrder) {
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock installed(clock);
    std::vector<std::pair<char, std::uint32_t>> fired;
    PeriodicTimer fast(50, [&] { fired.emplace_back('f', tickCount()); });
    PeriodicTimer slow(120, [&] { fired.emplace_back('s', tickCount()); });
    // 10000 / 50 gives 200 fast ticks and 10000 / 120 gives 83 slow ones, the last at 9960. At
    // shared times such as 600 either timer may come first, since the sort check compares times
    // only.
    clock->advance(10000);
    EXPECT_EQ(std::count_if(fired.begin(), fired.end(), [](auto& f) { return f.first == 'f'; }),
              200);
    EXPECT_EQ(std::count_if(fired.begin(), fired.end(), [](auto& f) { return f.first == 's'; }),
              83);
    EXPECT_TRUE(std::is_sorted(fired.begin(), fired.end(),
                               [](auto& a, auto& b) { return a.second < b.second; }));
    EXPECT_EQ(fired.front(), std::make_pair('f', 50u));
    // The ticks before it are the fast ones at 50 and 100.
    EXPECT_EQ(fired[2], std::make_pair('s', 120u));
}

TEST(VirtualClockTest, ManyWaitersAllWakeAtTheirDeadlines) {
    // Catches a lost wake-up between a waiter's time check and its wait.
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock installed(clock);
    constexpr int kThreads = 8;
    std::vector<std::thread> sleepers;
    for (int i = 0; i < kThreads; ++i) {
        sleepers.emplace_back([i] {
            for (int round = 0; round < 50; ++round) {
                sleepMs(static_cast<std::uint32_t>(1 + i % 3));
            }
        });
    }
    // Keep time moving until every sleeper has finished its rounds.
    std::atomic<bool> done{false};
    std::thread driver([&] {
        while (!done) {
            clock->advance(1);
            std::this_thread::yield();
        }
    });
    for (auto& t : sleepers) {
        t.join();
    }
    // Set only after the joins: a driver that stopped earlier would leave sleepers waiting for
    // time that no longer moves.
    done = true;
    driver.join();
    EXPECT_EQ(clock->waiters(), 0);
}

TEST(ClockTest, ScopedClockInstallsAndRestores) {
    auto before = currentClock();
    {
        auto clock = std::make_shared<VirtualClock>(1234);
        ScopedClock installed(clock);
        EXPECT_EQ(tickCount(), 1234u);
        EXPECT_EQ(currentClock(), clock);
    }
    EXPECT_EQ(currentClock(), before);
    EXPECT_NE(dynamic_cast<RealClock*>(currentClock().get()), nullptr);
}

TEST(ClockTest, RealWaitReturnsAtOnceWhenReadyAndTimesOutWithinItsBound) {
    RealClock clock;
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    EXPECT_TRUE(clock.waitFor(lock, cv, kInfinite, [] { return true; }));
    const auto start = clock.tickCount();
    EXPECT_FALSE(clock.waitFor(lock, cv, 20, [] { return false; }));
    // Unsigned subtraction gives the right span even if the tick count wraps between the two
    // readings.
    const auto elapsed = clock.tickCount() - start;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);
}

}  // namespace
}  // namespace platform
