/*
 * Tests of events, semaphores, a timed mutex and waits on several events, run on a virtual clock
 * so that bounds of seconds cost no real time. Where a wait has to block, the test starts a
 * thread, lets awaitWaiters see it blocked on the clock, and only then frees the object or
 * advances the time. That order matters: time advanced before the thread waits would not count
 * towards its bound. Results a thread writes are read only after join, so plain variables are
 * enough.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "test_support.h"

namespace platform {
namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A time-out of 0 makes poll look once and return; the result counts the descriptors with
    // something to report.
    return ::poll(&p, 1, 0) == 1;
}

// Every test runs on a virtual clock: time-outs end only by advance().
class SyncTest : public ::testing::Test {
  protected:
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    // Declared after clock_, from which it is built. Members are destroyed in reverse, so the
    // clock is uninstalled before the fixture gives up its share of it.
    ScopedClock installed_{clock_};
};

TEST_F(SyncTest, AutoResetLetsOneWaitThroughManualResetStaysSet) {
    struct Case {
        ResetMode mode;
        bool secondWait;
    };
    for (const Case c : {Case{ResetMode::Auto, false}, Case{ResetMode::Manual, true}}) {
        Event event(c.mode);
        EXPECT_FALSE(event.wait(0));
        event.set();
        EXPECT_TRUE(event.wait(0));
        // The first wait takes an auto event's signal with it; a manual event keeps it until
        // reset().
        EXPECT_EQ(event.wait(0), c.secondWait);
        event.reset();
        EXPECT_FALSE(event.isSet());
        EXPECT_FALSE(event.wait(0));
    }
    EXPECT_TRUE(Event(ResetMode::Manual, true).isSet());
}

TEST_F(SyncTest, PollFdIsReadableExactlyWhileSet) {
    Event event(ResetMode::Auto);
    EXPECT_FALSE(readable(event.pollFd()));
    event.set();
    event.set();  // a second set changes nothing
    EXPECT_TRUE(readable(event.pollFd()));
    // One consume must clear the descriptor although set() ran twice; a descriptor that counted
    // the calls would still be readable.
    EXPECT_TRUE(event.tryConsume());
    EXPECT_FALSE(readable(event.pollFd()));
    EXPECT_FALSE(event.tryConsume());

    Event manual(ResetMode::Manual, true);
    // On a manual event this reports the state and leaves it set, so the descriptor stays
    // readable.
    EXPECT_TRUE(manual.tryConsume());
    EXPECT_TRUE(readable(manual.pollFd()));
    manual.reset();
    EXPECT_FALSE(readable(manual.pollFd()));

    // Set before anyone asked for the descriptor: it is readable once asked for.
    Event early(ResetMode::Auto);
    early.set();
    EXPECT_TRUE(readable(early.pollFd()));
    // Consuming through wait() must clear the descriptor too, or a poll loop would keep waking for
    // nothing.
    EXPECT_TRUE(early.wait(0));
    EXPECT_FALSE(readable(early.pollFd()));
}

TEST_F(SyncTest, WaitAnyReturnsTheSetEventOrTimesOut) {
    Event first(ResetMode::Auto);
    Event second(ResetMode::Auto);
    Event* events[] = {&first, &second};

    second.set();
    EXPECT_EQ(waitAny(events, 0), 1);
    EXPECT_FALSE(second.isSet());

    // waitAny gives an index, or -1 for a time-out, so -2 shows that the thread never wrote its
    // result.
    int index = -2;
    std::thread waiter([&] { index = waitAny(events, 1000); });
    test::awaitWaiters(*clock_, 1);
    first.set();
    waiter.join();
    EXPECT_EQ(index, 0);

    std::thread timesOut([&] { index = waitAny(events, 300); });
    test::awaitWaiters(*clock_, 1);
    clock_->advance(300);
    timesOut.join();
    EXPECT_EQ(index, -1);
}

TEST_F(SyncTest, SemaphoreUsedAsLockIgnoresReleaseAtMaximum) {
    Semaphore lock(1, 1);
    // The count starts at its maximum of 1. Raising it to 2 would let two holders in at once.
    EXPECT_FALSE(lock.release());
    EXPECT_EQ(lock.count(), 1);
    EXPECT_TRUE(lock.acquire(0));
    EXPECT_FALSE(lock.acquire(0));
    EXPECT_TRUE(lock.release());
    EXPECT_EQ(lock.count(), 1);
}

TEST_F(SyncTest, SemaphoreRejectsImpossibleCounts) {
    EXPECT_THROW(Semaphore(2, 1), PlatformError);
    EXPECT_THROW(Semaphore(0, 0), PlatformError);
    EXPECT_THROW(Semaphore(-1, 1), PlatformError);
}

// Every kind of bounded wait, each on something that is not free yet, with the action that
// frees it.
struct BlockedWait {
    const char* name;
    // Takes the bound in milliseconds and returns true if the object was obtained, false if time
    // ran out.
    std::function<bool(std::uint32_t)> wait;
    std::function<void()> free;
};

class BoundedWaitTest : public SyncTest {
  protected:
    // Locked on the thread that also runs the test body, so the waiter thread finds it taken and
    // the owner does the unlocking. The other objects already start unset or at 0.
    BoundedWaitTest() { mutex_.lock(); }

    Event autoEvent_{ResetMode::Auto};
    Event manualEvent_{ResetMode::Manual};
    Event anyFirst_{ResetMode::Auto};
    Event anySecond_{ResetMode::Manual};
    Event* anyOf_[2] = {&anyFirst_, &anySecond_};
    Semaphore semaphore_{0, 1};
    TimedMutex mutex_;

    // The functions hold this, so the list must not outlive the fixture. The waitAny case frees
    // the second event and demands index 1, so a time-out (-1) and a wake for the wrong event (0)
    // both fail.
    std::vector<BlockedWait> cases() {
        return {
            {"auto event", [this](auto ms) { return autoEvent_.wait(ms); },
             [this] { autoEvent_.set(); }},
            {"manual event", [this](auto ms) { return manualEvent_.wait(ms); },
             [this] { manualEvent_.set(); }},
            {"waitAny", [this](auto ms) { return waitAny(anyOf_, ms) == 1; },
             [this] { anySecond_.set(); }},
            {"semaphore", [this](auto ms) { return semaphore_.acquire(ms); },
             [this] { semaphore_.release(); }},
            {"timed mutex", [this](auto ms) { return mutex_.lockFor(ms); },
             [this] { mutex_.unlock(); }},
        };
    }
};

TEST_F(BoundedWaitTest, WakesAtOnceWhenFreed) {
    for (auto& c : cases()) {
        SCOPED_TRACE(c.name);
        bool woke = false;
        std::thread waiter([&] { woke = c.wait(5000); });
        test::awaitWaiters(*clock_, 1);
        c.free();
        waiter.join();
        EXPECT_TRUE(woke);
        EXPECT_EQ(clock_->tickCount(), 0u);  // no time had to pass
    }
    EXPECT_FALSE(autoEvent_.isSet());  // its waiter consumed it
}

TEST_F(BoundedWaitTest, TimesOutAtItsBoundAndNotBefore) {
    for (auto& c : cases()) {
        SCOPED_TRACE(c.name);
        bool woke = true;
        std::thread waiter([&] { woke = c.wait(500); });
        test::awaitWaiters(*clock_, 1);
        // With a bound of 500 the thread must still wait at 499 and end one millisecond later. The
        // clock runs on between cases: the second wait starts at 500 and ends at 1000, so bounds
        // count from the start of the wait.
        clock_->advance(499);
        EXPECT_EQ(clock_->waiters(), 1);
        clock_->advance(1);
        waiter.join();
        EXPECT_FALSE(woke);
        EXPECT_EQ(clock_->waiters(), 0);
    }
}

TEST_F(SyncTest, TimedMutexWorksWithStandardLocks) {
    TimedMutex mutex;
    {
        std::unique_lock held(mutex);
        // The mutex is not recursive: even the thread that holds it is refused.
        EXPECT_FALSE(mutex.try_lock());
    }
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

}  // namespace
}  // namespace platform
