// Tests through the built programs (`ovant`, `halvex-sim`), each in a private runtime (registry,
// USB folder) of its own; skipped unless run through ctest, which names the programs' folder.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <platform/testing/PrivateRuntime.h>

namespace ovant::testing {

class BuiltPrograms : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
        if (binaries == nullptr) {
            GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
        }
        binaries_ = binaries;
    }

    std::string file(const std::string& name) const { return (runtime_.folder() / name).string(); }

    platform::testing::PrivateRuntime runtime_;
    std::string binaries_;  // the build's folder, holding bin/ and lib/
};

}  // namespace ovant::testing
