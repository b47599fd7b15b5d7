// Tests run on a virtual clock with a scripted operator; the operator's script must be used
// up and nothing unexpected shown.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <automation/error.h>
#include <platform/clock.h>

#include "forms/ScriptedOperator.h"

namespace forms::testing {

// The run-time error number that action raises; 0 when it raises none.
inline std::int32_t errorNumber(const std::function<void()>& action) {
    try {
        action();
    } catch (const automation::Error& error) {
        return error.number();
    }
    return 0;
}

class FormsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_TRUE(op->failures().empty()) << op->failures().front();
        EXPECT_EQ(op->pendingAnswers(), 0u);
    }

    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(1000);
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<ScriptedOperator> op = std::make_shared<ScriptedOperator>();
    ScopedOperator scopedOperator{op};
};

}  // namespace forms::testing
