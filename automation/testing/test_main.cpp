// The main of every test binary: GoogleTest's, and a case in which a step that goes on with
// the next statement passed over a C++ fault (no run-time error) fails, naming the fault.
#include <memory>

#include <gtest/gtest.h>

#include <automation/testing/fault_check.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The listeners own what they are given.
    ::testing::UnitTest::GetInstance()->listeners().Append(
        std::make_unique<automation::testing::FaultCheck>().release());
    return RUN_ALL_TESTS();
}
