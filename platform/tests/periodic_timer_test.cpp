/*
 * Checks when a periodic timer ticks and what stopping it promises: once kill() has returned, no
 * callback is running and none follows. The fixture's tests install a virtual clock and move it
 * with advance(), so tick counts are exact and nothing sleeps. The remaining tests use the real
 * clock, with waits of at most five seconds. Where threads meet, events put them in order, not
 * delays.
 */
#include "platform/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/error.h"
#include "platform/sync.h"
#include "test_support.h"

namespace platform {
namespace {

class VirtualTimerTest : public ::testing::Test {
  protected:
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    // Declared after clock_, as members are initialised in that order and this one is built from
    // it.
    ScopedClock installed_{clock_};
};

TEST_F(VirtualTimerTest, NoTickAfterKill) {
    int ticks = 0;
    PeriodicTimer timer(50, [&] { ++ticks; });
    EXPECT_TRUE(timer.running());
    // Ticks fall due at 50 and 100; the third, at 150, is one millisecond away.
    clock_->advance(149);
    EXPECT_EQ(ticks, 2);
    timer.kill();
    timer.kill();  // idempotent
    EXPECT_FALSE(timer.running());
    clock_->advance(1000);
    EXPECT_EQ(ticks, 2);
}

TEST_F(VirtualTimerTest, KillFromInsideTheCallbackStopsLaterTicks) {
    int ticks = 0;
    std::unique_ptr<PeriodicTimer> timer;
    // The callback reaches the timer through the variable it is assigned to, which therefore has
    // to be declared first.
    timer = std::make_unique<PeriodicTimer>(50, [&] {
        if (++ticks == 3) {
            timer->kill();
        }
    });
    // Time for twenty ticks, of which the kill in the third leaves three.
    clock_->advance(1000);
    EXPECT_EQ(ticks, 3);
}

TEST_F(VirtualTimerTest, KillWaitsForATickInProgressOnAnotherThread) {
    Event entered(ResetMode::Manual);
    Event release(ResetMode::Manual);
    std::atomic<bool> callbackDone{false};
    PeriodicTimer timer(50, [&] {
        entered.set();
        release.wait();
        callbackDone = true;
    });
    std::thread advancer([&] { clock_->advance(50); });
    // Once this returns, the callback is under way and held at release, so the kill cannot come
    // before the tick.
    entered.wait();
    std::atomic<bool> doneWhenKillReturned{false};
    std::thread killer([&] {
        timer.kill();
        // Reads the flag right after kill() returned; had kill() not waited for the callback, it
        // could still be false.
        doneWhenKillReturned = callbackDone.load();
    });
    // Must come before the joins: the callback waits for this event, and kill() waits for the
    // callback.
    release.set();
    killer.join();
    advancer.join();
    EXPECT_TRUE(doneWhenKillReturned);
}

TEST_F(VirtualTimerTest, DestroyedTimerIsDroppedByTheClock) {
    int ticks = 0;
    {
        PeriodicTimer timer(10, [&] { ++ticks; });
        clock_->advance(10);
    }
    // A clock that still held the timer would tick ten more times here.
    clock_->advance(100);
    EXPECT_EQ(ticks, 1);
}

TEST(PeriodicTimerTest, RealTimerTicksAndStopsAtKill) {
    std::atomic<int> ticks{0};
    // Reset by each wait that succeeds, so one tick cannot serve two of the three waits below.
    Event ticked(ResetMode::Auto);
    int atKill = 0;
    {
        PeriodicTimer timer(2, [&] {
            ++ticks;
            ticked.set();
        });
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(ticked.wait(5000));
        }
        timer.kill();
        atKill = ticks.load();
    }  // the destructor joins the thread: a late tick would show now
    EXPECT_EQ(ticks.load(), atKill);
    // More than three is fine: ticks may come between the last wait and the kill.
    EXPECT_GE(atKill, 3);
}

TEST(PeriodicTimerTest, RealTimerCanBeDestroyedFromItsCallback) {
    Event done(ResetMode::Manual);
    std::unique_ptr<PeriodicTimer> timer;
    std::mutex m;
    // With a period of 1 ms the callback may run before make_unique's result is stored in timer.
    // Holding the mutex until then makes the callback wait, so it does not find the variable still
    // empty.
    std::unique_lock holdUntilMade(m);
    timer = std::make_unique<PeriodicTimer>(1, [&] {
        std::unique_ptr<PeriodicTimer> self;
        {
            std::lock_guard made(m);
            // Takes the timer out under the lock; a callback that finds nothing left does nothing.
            self = std::move(timer);
        }
        if (self) {
            self.reset();
            done.set();
        }
    });
    holdUntilMade.unlock();
    EXPECT_TRUE(done.wait(5000));
}

TEST(PeriodicTimerTest, ZeroPeriodIsRefused) {
    EXPECT_THROW(PeriodicTimer(0, [] {}), PlatformError);
}

}  // namespace
}  // namespace platform
