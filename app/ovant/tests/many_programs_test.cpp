// One user's programs side by side, through the built programs: a run that measured nothing
// never takes the place of results that hold measurements. `timeout` is a hang guard only.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Ovant.h"
#include "built_programs.h"
#include "child_process.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;

class ManyPrograms : public testing::BuiltPrograms {
  protected:
    void SetUp() override {
        BuiltPrograms::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_EQ(ovant("setup"), 0) << output();
        writeFile(file("t.xml"), testing::radiographyGroup(1));
        // Test 100: Start, the simulated detector connected; test 300 skipped.
        writeFile(file("op.txt"),
                  "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
                  "window FScanForDetectors wait\n"
                  "window FConnect check lvwDetector AIO0 ; click btnConnect\n"
                  "window FHalvexTestGuide press xtbToolbar 302\n");
        writeFile(file("exposures.txt"), "kvp=80 dose=1.2 time=100 mas=10\n");
    }

    // A run of the template into results, as a person types it; its exit code, and what it
    // said in said_.
    int run(const std::string& results) {
        ChildProcess command(
            {"/usr/bin/timeout", "--foreground", "120", binaries_ + "/bin/ovant", "run",
             file("t.xml"), "--operator", file("op.txt"), "--results", results, "--timeout", "100"},
            {}, file(""));
        const int exit = command.finish();
        said_ = command.all;
        return exit;
    }

    std::string said_;
};

// A run that found no detector, over results that hold an earlier run's measurements, keeps
// them and saves its own beside them, saying where; over results that hold none it replaces
// them, as a run does. Its exit code is a run's that did nothing.
TEST_F(ManyPrograms, ARunThatMeasuredNothingKeepsMeasuredResults) {
    const std::string results = file("t.results.xml");
    {
        const testing::Simulator simulator(binaries_, file("exposures.txt"), {}, 600);
        ASSERT_TRUE(simulator.ready());
        run(results);
    }
    ASSERT_THAT(said_, HasSubstr("    100  Reproducibility  ")) << said_;
    const std::string measured = readFile(results);

    const std::string beside = file("t-2.results.xml");
    EXPECT_EQ(run(results), kExitFailed) << said_;
    EXPECT_EQ(readFile(results), measured) << "the measured results were replaced";
    EXPECT_THAT(said_, HasSubstr("ovant: " + results +
                                 " holds the measurements of an earlier run, and this run "
                                 "measured nothing: it was kept, and this run's results are "
                                 "saved to " +
                                 beside + "\n"))
        << said_;
    EXPECT_THAT(said_, HasSubstr("; results saved to " + beside + "\n"));
    EXPECT_THAT(said_, Not(HasSubstr("was not replaced")));

    EXPECT_EQ(run(beside), kExitFailed) << said_;
    EXPECT_THAT(said_, HasSubstr("; results saved to " + beside + "\n")) << said_;
    EXPECT_THAT(said_, Not(HasSubstr("holds the measurements")));
    EXPECT_FALSE(std::filesystem::exists(file("t-3.results.xml")));
}

}  // namespace
}  // namespace ovant
