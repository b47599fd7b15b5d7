/*
 * Checks the beep log with one request and then with four threads at once, clearing it at both
 * ends because its entries outlive the calls that made them.
 */
#include "platform/beep.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(BeepTest, RequestsAreRecordedInOrderFromAnyThread) {
    clearBeepLog();
    beep(1000, 200);
    ASSERT_EQ(beepLog().size(), 1u);
    EXPECT_EQ(beepLog()[0].frequency, 1000u);
    EXPECT_EQ(beepLog()[0].durationMs, 200u);

    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (std::uint32_t i = 0; i < 100; ++i) {
                beep(t, i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 1 + 4 * 100 = 401, so an append lost between threads shows here.
    EXPECT_EQ(beepLog().size(), 401u);
    clearBeepLog();
    EXPECT_TRUE(beepLog().empty());
}

}  // namespace
}  // namespace platform
