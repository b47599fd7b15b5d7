// The diagnostic client against the simulator, run as its own process.
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/single_instance.h"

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

// What keeps it from any detector is named, not told as no detector answered: a USB device
// folder named that is not there (its name's bytes that are not UTF-8 shown as \xHH), the
// detectors held by another program.
TEST(Nrdiag, NamesWhatKeepsItFromADetector) {
    const char* binaryDir = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaryDir == nullptr)
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    const std::string program = (std::filesystem::path(binaryDir) / "bin" / "nrdiag").string();
    PrivateRuntime runtime;
    const std::string misspelt = (runtime.folder() / "nrusbb").string();
    const auto run = [&](const std::string& environment) {
        const std::string command =
            environment + " " + program + " --seconds 0 --scan-seconds 20 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        char buffer[512];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        const int status = pipe != nullptr ? ::pclose(pipe) : -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
        return output;
    };
    const std::string missing = misspelt + "/under";
    EXPECT_NE(run("NRUSB_DIR=" + missing)
                  .find("no detector found: the USB device folder " + missing +
                        " (NRUSB_DIR) does not exist"),
              std::string::npos);
    EXPECT_NE(run("NRUSB_DIR=" + misspelt)
                  .find("no detector found: none in the USB device folder " + misspelt +
                        " (NRUSB_DIR) or on the radio link"),
              std::string::npos);
    // A name that is not UTF-8 shows its bytes, as every program shows them.
    const std::string latin = runtime.folder().string() + "/M\xFCller";
    EXPECT_NE(run("NRUSB_DIR='" + latin + "'")
                  .find("none in the USB device folder " + runtime.folder().string() +
                        "/M\\xFCller (NRUSB_DIR)"),
              std::string::npos);
    const platform::SingleInstanceLock held("OVANTNRDLL");
    ASSERT_TRUE(held.owned());
    const std::string said = run("");
    EXPECT_NE(said.find("nrdiag: another program, "), std::string::npos) << said;
    EXPECT_NE(said.find("(process " + std::to_string(::getpid()) + "), holds the detectors"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("scanning"), std::string::npos) << said;
}

// Its help on the standard output with exit code 0; a command line that does not read named,
// with the usage, exit code 2. Neither scans.
TEST(Nrdiag, DescribesItselfAndNamesABadCommandLine) {
    const char* binaryDir = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaryDir == nullptr)
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    const std::string program = (std::filesystem::path(binaryDir) / "bin" / "nrdiag").string();
    const struct {
        const char* args;
        int exit;
        const char* out;  // part of the standard output
        const char* err;  // part of the standard error
    } cases[] = {
        {"--help", 0, "Options:\n  --seconds N           how long to print readings", ""},
        {"-h", 0, "  2  a command line that does not read\n", ""},
        {"--seconds abc", 2, "",
         "nrdiag: --seconds takes whole seconds from 0 to 86400, not \"abc\"\nusage: nrdiag "},
        {"--scan-seconds=86401", 2, "", "--scan-seconds takes whole seconds from 0 to 86400"},
        {"--seconds", 2, "", "nrdiag: --seconds needs a value\n"},
        {"--bogus", 2, "", "nrdiag: unknown option --bogus\n"},
        {"file.txt", 2, "", "nrdiag takes no file"},
    };
    PrivateRuntime runtime{kSharedRuntimeVariable};
    const std::string errFile = (runtime.folder() / "err.txt").string();
    for (const auto& c : cases) {
        FILE* pipe = ::popen((program + " " + c.args + " 2>'" + errFile + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        const int status = ::pclose(pipe);
        std::string err;
        if (FILE* file = std::fopen(errFile.c_str(), "r")) {
            while (std::fgets(buffer, sizeof buffer, file) != nullptr)
                err += buffer;
            std::fclose(file);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit) << c.args << "\n" << err;
        EXPECT_NE(out.find(c.out), std::string::npos) << c.args << "\n" << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << c.args << "\n" << err;
        EXPECT_EQ(c.exit == 0 ? err : out, "") << c.args;
        EXPECT_EQ(out.find("scanning"), std::string::npos) << c.args;
    }
}

}  // namespace
}  // namespace nrdll_test
