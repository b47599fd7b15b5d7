// The locks shared by the user's processes (the registry's hives, the message bus's table)
// while another process holds them: every wait is bounded per process and told, a signal to
// end ends it at once, and the lock not taken is kept for the program to tell. On a virtual
// clock: ten seconds of waiting pass in no time.
#include "platform/lock_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lock_wait_hooks.h"
#include "platform/clock.h"
#include "platform/message_bus.h"
#include "platform/registry.h"
#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A lock and a change that must take it; take() is true when the change was made.
struct SharedLock {
    const char* name;
    std::function<fs::path()> path;  // made by a first change, which finds it free
    std::function<bool(int attempt)> take;
    std::string words;  // how the lock is named
};

const SharedLock kLocks[] = {
    {"the registry's hive", [] { return Registry::location() / "HKEY_CURRENT_USER.lock"; },
     [](int attempt) {
         try {
             Registry::setValue(Hive::CurrentUser, "Software\\Locks", "Attempt",
                                static_cast<std::uint32_t>(attempt));
             return true;
         } catch (const LockNotTaken&) {
             return false;
         }
     },
     "the registry's lock"},
    {"the message bus's table", [] { return fs::path(std::getenv("OVANT_BUS_DIR")) / "messages"; },
     [](int attempt) {
         return MessageBus::registerMessage("Lock Attempt " + std::to_string(attempt)) != 0;
     },
     "the message bus's lock"},
};

void PrintTo(const SharedLock& lock, std::ostream* out) {
    *out << lock.name;
}

class LockWaitTest : public ::testing::TestWithParam<SharedLock> {
  protected:
    LockWaitTest() { detail::resetLockWaits(); }
    ~LockWaitTest() override { detail::resetLockWaits(); }

    // Holds the lock as another process would (flock belongs to the open file).
    void hold() {
        ASSERT_TRUE(GetParam().take(0));
        held_ = ::open(GetParam().path().c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held_, LOCK_EX | LOCK_NB), 0);
    }
    void release() { ::close(std::exchange(held_, -1)); }

    // Runs the change on a thread while time runs, until it ends.
    bool takeWhileTimeRuns(int attempt) {
        std::atomic<bool> ended = false;
        bool taken = false;
        std::thread change([&] {
            taken = GetParam().take(attempt);
            ended = true;
        });
        test::advanceUntil(*clock_, ended, 20, "the lock's taker");
        change.join();
        return taken;
    }
    std::string lockNamed() const { return GetParam().words + " " + GetParam().path().string(); }
    std::string holder() const {
        return "another process (process " + std::to_string(::getpid()) + ")";
    }

    test::TempWorld world_;
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock installed_{clock_};
    int held_ = -1;
};

// The first wait lasts the bound, told once after a tenth of it; the process has then spent its
// wait for that lock, so a later change does not wait again (the ten preferences of a plug-in
// wait 10 s together, not 100 s). The lock not taken is told once.
TEST_P(LockWaitTest, AHeldLockIsWaitedForOnceABoundedTimeAndTold) {
    hold();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(takeWhileTimeRuns(1));
    EXPECT_FALSE(takeWhileTimeRuns(2));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, std::string(program_invocation_short_name) + ": " + holder() + " holds " +
                        lockNamed() + "; waiting\n");
    const auto notTaken = takeLocksNotTaken();
    ASSERT_EQ(notTaken.size(), 1u);
    EXPECT_THAT(notTaken[0], HasSubstr(holder() + " held " + lockNamed() + " for 10 s"));
    EXPECT_THAT(takeLocksNotTaken(), IsEmpty());
    release();
    EXPECT_TRUE(GetParam().take(3));
}

// Time spent on waits that ended with the lock counts against the bound as well.
TEST_P(LockWaitTest, WaitsThatEndedWithTheLockSpendTheBoundToo) {
    hold();
    std::atomic<bool> ended = false;
    bool taken = false;
    std::thread change([&] {
        taken = GetParam().take(1);
        ended = true;
    });
    for (int step = 0; step < 300; ++step) {  // 6 s
        test::awaitWaiters(*clock_, 1);
        clock_->advance(20);
    }
    release();
    test::advanceUntil(*clock_, ended, 20, "the lock's taker");
    change.join();
    EXPECT_TRUE(taken);
    hold();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(takeWhileTimeRuns(2));
    ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(takeLocksNotTaken(),
                ElementsAre(HasSubstr(holder() + " holds " + lockNamed() +
                                      ", and this program waited 10 s for it in all")));
    EXPECT_GE(clock_->tickCount(), 10'000u);
    release();
}

// A signal to end ends the wait in progress at its next look (before the second a wait is
// told after), and every later one at once.
TEST_P(LockWaitTest, ASignalToEndEndsTheWaitAtItsNextLook) {
    hold();
    ::testing::internal::CaptureStderr();
    std::atomic<bool> ended = false;
    bool taken = true;
    std::thread change([&] {
        taken = GetParam().take(1);
        ended = true;
    });
    test::awaitWaiters(*clock_, 1);
    endLockWaits(SIGTERM);
    endLockWaits(SIGHUP);  // the first is the one told
    test::advanceUntil(*clock_, ended, 20, "the lock's taker");
    change.join();
    EXPECT_FALSE(taken);
    EXPECT_FALSE(takeWhileTimeRuns(2));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_THAT(
        takeLocksNotTaken(),
        ElementsAre(
            "SIGTERM ended the wait for " + lockNamed() + ", which " + holder() + " holds" +
            (GetParam().words == "the registry's lock" ? ": the registry was not changed" : "")));
    EXPECT_FALSE(waitingForALock());
    release();
}

// Time that moves only by the waits of the thread that waits: each sleep passes at once, so
// a wait's looks fall every 20 ms exactly, whatever the machine's load.
class SteppingClock final : public Clock {
  public:
    std::uint32_t tickCount() override { return now_; }
    void sleep(std::uint32_t ms) override { now_ += ms; }
    bool waitFor(std::unique_lock<std::mutex>&, std::condition_variable&, std::uint32_t timeoutMs,
                 const std::function<bool()>& pred) override {
        if (pred()) {
            return true;
        }
        if (timeoutMs != kInfinite) {
            now_ += timeoutMs;
        }
        return pred();
    }

  private:
    std::uint32_t now_ = 5000;
};

// A program's windows are told of a wait as the standard error is, once it lasts a second:
// the text again at every later look while it lasts (so a window keeps drawing it), then the
// empty text when it ends, the lock taken (here: released as it is first told) or not.
TEST_P(LockWaitTest, AToldWaitIsToldToTheTellerUntilItEnds) {
    const auto stepping = std::make_shared<SteppingClock>();
    const ScopedClock installed(stepping);
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "taken" : "not taken");
        detail::resetLockWaits();
        hold();
        std::vector<std::pair<std::uint32_t, std::string>> calls;
        setLockWaitTeller([&](const std::string& told) {
            calls.emplace_back(stepping->tickCount(), told);
            if (released && held_ >= 0) {
                release();
            }
        });
        const std::uint32_t start = stepping->tickCount();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(GetParam().take(released ? 1 : 2), released);
        ::testing::internal::GetCapturedStderr();
        setLockWaitTeller({});
        takeLocksNotTaken();
        if (held_ >= 0) {
            release();
        }
        const std::string told = holder() + " holds " + lockNamed() + "; waiting up to 9 s";
        using Calls = std::vector<std::pair<std::uint32_t, std::string>>;
        if (released) {
            EXPECT_EQ(calls, (Calls{{start + 1000, told}, {start + 1020, ""}}));
            continue;
        }
        // Told at 1 s and at each look after it until the bound, 10 s; then the end.
        ASSERT_EQ(calls.size(), (10000u - 1000u) / 20u + 2u);
        for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
            ASSERT_EQ(calls[i], (Calls::value_type{start + 1000 + 20 * i, told})) << i;
        }
        EXPECT_EQ(calls.back(), (Calls::value_type{start + 10000, ""}));
    }
}

// A failure told where it happened (a save the person may try again tells it in its box) is
// not kept for the program; one that a signal ended is. The told time reads with a point in a
// comma locale of the C library, where the machine has one.
TEST_P(LockWaitTest, AFailureToldWhereItHappenedIsNotKeptForTheProgram) {
    const auto stepping = std::make_shared<SteppingClock>();
    const ScopedClock installed(stepping);
    const char* before = std::getenv("OVANT_LOCK_WAIT_MS");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("OVANT_LOCK_WAIT_MS", "2400", 1);
    const std::string cLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    hold();
    std::string told;
    setLockWaitTeller([&](const std::string& text) {
        if (told.empty()) {
            told = text;
        }
    });
    ::testing::internal::CaptureStderr();
    {
        const LocksNotTakenToldHere here;
        EXPECT_FALSE(GetParam().take(1));
    }
    ::testing::internal::GetCapturedStderr();
    setLockWaitTeller({});
    std::setlocale(LC_ALL, cLocale.c_str());
    EXPECT_THAT(takeLocksNotTaken(), IsEmpty());
    EXPECT_THAT(told, HasSubstr("; waiting up to 2.16 s"));
    endLockWaits(SIGTERM);
    {
        const LocksNotTakenToldHere here;
        EXPECT_FALSE(GetParam().take(2));
    }
    resumeLockWaits();
    EXPECT_THAT(takeLocksNotTaken(), ElementsAre(HasSubstr("SIGTERM ended the wait")));
    release();
    if (before != nullptr) {
        ::setenv("OVANT_LOCK_WAIT_MS", kept.c_str(), 1);
    } else {
        ::unsetenv("OVANT_LOCK_WAIT_MS");
    }
}

INSTANTIATE_TEST_SUITE_P(Locks, LockWaitTest, ::testing::ValuesIn(kLocks), [](const auto& info) {
    return info.index == 0 ? std::string("Registry") : std::string("MessageBus");
});

TEST(SignalName, NamesTheSignalsToEnd) {
    EXPECT_EQ(signalName(SIGTERM), "SIGTERM");
    EXPECT_EQ(signalName(SIGHUP), "SIGHUP");
    EXPECT_EQ(signalName(SIGINT), "SIGINT");
    EXPECT_EQ(signalName(0x7fff), "signal 32767");
}

}  // namespace
}  // namespace platform
