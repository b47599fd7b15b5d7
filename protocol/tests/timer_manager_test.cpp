/*
 * Checks one-shot and periodic timeouts of the shared timer manager on a virtual clock. The
 * manager counts in ticks of 50, so a timeout expires on a tick and not at its exact age. Each
 * test starts with a new manager, because the fixture destroys the shared one at the end.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "protocol/engine/TimerManager.h"

namespace protocol {
namespace {

class TimerManagerTest : public ::testing::Test {
  protected:
    // Runs before the members are destroyed, as armed timeouts still point to fired.
    ~TimerManagerTest() override {
        timers.reset();
        TimerManager::DestroyTimerManager();
    }

    static void count(void* owner, std::uint16_t) { ++*static_cast<std::atomic<int>*>(owner); }

    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
    // Declared before timers, so the virtual clock is in place when the manager is created.
    platform::ScopedClock scoped{clock};
    std::shared_ptr<TimerManager> timers = TimerManager::GetTimerManager();
    std::atomic<int> fired{0};
};

TEST_F(TimerManagerTest, ExpiresOnTheTickThatReachesItsLimit) {
    timers->AddTimeout(count, 1000, &fired, 0);  // armed right after a tick
    clock->advance(999);
    EXPECT_EQ(fired, 0);
    clock->advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timers->armedCount(), 0u);

    clock->advance(49);  // right before the next tick
    // Armed at 1049, the timeout counts the tick at 1050 as a full 50 and expires at 2000, after
    // only 951.
    timers->AddTimeout(count, 1000, &fired, 0);
    clock->advance(950);
    EXPECT_EQ(fired, 1);
    clock->advance(1);
    EXPECT_EQ(fired, 2);
}

TEST_F(TimerManagerTest, BelowOneTickExpiresOnTheFirstTick) {
    timers->AddTimeout(count, 20, &fired, 0);
    clock->advance(50);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerManagerTest, RemovedTimeoutNeverFires) {
    const std::uint16_t id = timers->AddTimeout(count, 500, &fired, 0);
    timers->RemoveTimeout(id);
    timers->RemoveTimeout(id);
    // Removing an id twice, or one not handed out, has no effect.
    timers->RemoveTimeout(4711);
    clock->advance(2000);
    EXPECT_EQ(fired, 0);
}

TEST_F(TimerManagerTest, PeriodicTimeoutFiresEveryLimitTicks) {
    const std::uint16_t id = timers->AddTimeout(count, 100, &fired, 1);
    clock->advance(500);
    EXPECT_EQ(fired, 5);
    timers->RemoveTimeout(id);
    clock->advance(500);
    EXPECT_EQ(fired, 5);
}

// Id 0 is skipped on wrapping: 65535 is followed by 1.
TEST_F(TimerManagerTest, IdsRunFromOneTo65535AndWrap) {
    std::uint16_t id = 0;
    for (int i = 0; i < 65535; ++i) {
        id = timers->AddTimeout(count, 500, &fired, 0);
        timers->RemoveTimeout(id);
    }
    EXPECT_EQ(id, 65535);
    EXPECT_EQ(timers->AddTimeout(count, 500, &fired, 0), 1);
}

TEST_F(TimerManagerTest, DestroyedManagerRunsNoMoreCallbacks) {
    timers->AddTimeout(count, 100, &fired, 1);
    // The test gives up its own reference first, so that it does not keep the manager alive.
    timers.reset();
    TimerManager::DestroyTimerManager();
    clock->advance(1000);
    EXPECT_EQ(fired, 0);
    EXPECT_NE(TimerManager::GetTimerManager(), nullptr);  // a new one on demand
}

}  // namespace
}  // namespace protocol
