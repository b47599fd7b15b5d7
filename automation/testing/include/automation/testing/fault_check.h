// Fails a test case in which a step that goes on with the next statement passed over a fault
// of our C++ (an exception that is no run-time error): such a fault is never silent.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include <automation/error.h>

namespace automation::testing {

// A fault recorded between cases fails the next one.
class FaultCheck : public ::testing::EmptyTestEventListener {
  public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (const std::string& fault : takeRecordedFaults()) {
            ADD_FAILURE() << "a step that goes on passed over a fault: " << fault;
        }
    }
};

}  // namespace automation::testing
