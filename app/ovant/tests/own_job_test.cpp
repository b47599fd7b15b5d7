// One's own job run as the shipped one: `scripts/run.sh JOB_FOLDER` against the built
// programs. The script tells the simulator each exposure the run took, and the simulator holds
// the next until then (its hold is shown against periods shorter than any run in the
// simulator's own tests), so a busy machine loses none: every exposure lands in its test and
// nothing waited out a hold. No load is made here: a test that loads the machine slows every
// other test beside it.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Ovant.h"
#include "built_programs.h"
#include "child_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using testing::ChildProcess;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path kRoot =
    std::filesystem::path(OVANT_JOB_DIR).parent_path().parent_path().parent_path().parent_path();

// The stored values of a measurement, element by element (by test ID), in the order stored.
std::vector<std::string> valuesByTest(const std::string& results, const std::string& key) {
    std::vector<std::string> found;
    const std::string element = "<TestElement ";
    const std::string measurement = "<Measurement Key=\"" + key + "\">";
    for (std::size_t at = results.find(element); at != std::string::npos;) {
        const std::size_t next = results.find(element, at + 1);
        const std::size_t id = results.find("TestID=\"", at) + 8;
        std::string values = results.substr(id, results.find('"', id) - id) + ":";
        for (std::size_t m = results.find(measurement, at); m < next;
             m = results.find(measurement, m + 1)) {
            const std::size_t value = results.find('>', results.find("<Value", m)) + 1;
            values += " " + results.substr(value, results.find('<', value) - value);
        }
        found.push_back(values);
        at = next;
    }
    return found;
}

class OwnJob : public testing::BuiltPrograms {};

TEST_F(OwnJob, RunsAsTheShippedOneAndEveryExposureWaitsUntilTaken) {
    ChildProcess job({"/bin/bash", (kRoot / "scripts/run.sh").string(), "--built", binaries_,
                      (kRoot / "app/ovant/jobs/fluoro-mammo").string()});
    const int exit = job.finish();

    EXPECT_EQ(exit, kExitOK) << job.all;
    const std::string results = binaries_ + "/job/fluoro-mammo.results.xml";
    const std::string pdf = binaries_ + "/job/fluoro-mammo.pdf";
    EXPECT_THAT(job.all, HasSubstr("  500  Fluoro kVp Accuracy  pass\n")) << job.all;
    EXPECT_THAT(job.all, HasSubstr("  900  Mammo kVp Accuracy  pass\n"));
    EXPECT_THAT(job.all, HasSubstr("\nresults: " + results + "\n"));
    EXPECT_THAT(job.all, HasSubstr("\nPDF: " + pdf + "\n"));
    EXPECT_THAT(job.all, HasSubstr("\nverdict: every test passed\n"));
    // The simulator said nothing: no exposure replaced one the run had not taken, none waited
    // out its hold because the run's taking went unsaid.
    EXPECT_THAT(job.all, Not(HasSubstr("the simulator said"))) << job.all;
    // Each exposure in its own test: test 500 never took a mammography exposure.
    const std::string xml = readFile(results);
    EXPECT_THAT(valuesByTest(xml, "kVp Avg"), ElementsAre("500: 71 95", "900: 28.2 28.3 28.4"));
    EXPECT_THAT(valuesByTest(xml, "ER FA kVp Avg"), ElementsAre("500: 1.43 5.56", "900:"));
    EXPECT_TRUE(std::filesystem::is_regular_file(pdf));
}

// A signal to the script (Ctrl+C, kill, a closed terminal) is passed to the run, which ends as
// told and saves; the simulator is ended after it, and the script prints what it prints after
// every run: the results, the report's PDF of those results and the verdict, with the signal's
// exit code. No earlier run's outputs stand beside this one's.
TEST_F(OwnJob, ASignalToTheScriptStopsTheRunWhichSavesAndIsPrinted) {
    const std::string results = binaries_ + "/job/linearity.results.xml";
    const std::string pdf = binaries_ + "/job/linearity.pdf";
    for (const auto& [number, name] :
         {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directories(binaries_ + "/job");
        host::testing::writeFile(results, "an earlier run's");
        host::testing::writeFile(pdf, "an earlier run's");
        ChildProcess job({"/bin/bash", (kRoot / "scripts/run.sh").string(), "--built", binaries_,
                          (kRoot / "app/ovant/jobs/linearity").string()});
        bool sent = false;
        const int exit = job.finish([&](const std::string& line) {
            if (!sent && line.find("  exposure 1 of ") != std::string::npos) {
                job.signal(number);
                sent = true;
            }
        });
        EXPECT_EQ(exit, 128 + number) << job.all;
        EXPECT_THAT(job.all, HasSubstr(std::string("ovant: the run was told to end (") + name));
        EXPECT_THAT(job.all, Not(HasSubstr("Connection Lost")));
        EXPECT_THAT(job.all, HasSubstr("\nresults: " + results + "\n"));
        EXPECT_THAT(job.all, HasSubstr("\nPDF: " + pdf + "\n"));
        EXPECT_THAT(job.all, HasSubstr(std::string("\nverdict: the run was stopped (") + name));
        EXPECT_THAT(readFile(results), HasSubstr("<TestElement "));
        EXPECT_THAT(readFile(pdf), Not(HasSubstr("an earlier run's")));
    }
}

}  // namespace
}  // namespace ovant
