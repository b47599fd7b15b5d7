// The diagnostic client against the simulator, run as its own process.
#include <stdio.h>

#include <cstdlib>
#include <string>

#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

TEST(Nrdiag, FindsConnectsAndPrintsReadingsAndAWaveform) {
    const char* binaryDir = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaryDir == nullptr)
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    const std::filesystem::path program = std::filesystem::path(binaryDir) / "bin" / "nrdiag";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << program << " is not built";

    PrivateRuntime runtime{kSharedRuntimeVariable};
    halvex_sim::SimulatorOptions options;
    options.exposurePeriodMs = 300;
    options.log = [](const std::string&) {};
    halvex_sim::Simulator simulator(std::move(options));
    std::string error;
    ASSERT_TRUE(simulator.start(error)) << error;

    const std::string command = program.string() + " --seconds 3 --scan-seconds 20 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << output;
    EXPECT_NE(output.find("found Halvex detector with mAs meter, serial 100001"), std::string::npos)
        << output;
    EXPECT_NE(output.find("connected id 30100001"), std::string::npos) << output;
    EXPECT_NE(output.find("id 30100001: kVp"), std::string::npos) << output;
    EXPECT_NE(output.find("kV waveform,"), std::string::npos) << output;
}

}  // namespace
}  // namespace nrdll_test
