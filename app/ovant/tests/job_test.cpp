// The main job end to end through the built programs: `ovant` with the system's plug-in
// (loaded by its identifier) against `halvex-sim` in another process, in a private runtime,
// registry and USB folder, with the job's template, operator script and exposure list.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/testing/PrivateRuntime.h>

#include "test_support.h"

extern char** environ;

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using ::testing::HasSubstr;

const std::filesystem::path kJob = OVANT_JOB_DIR;

// The simulator in its own process for as long as this object lives, ready (its devices
// present) when made: it says so on its standard error. Its exposures come a second apart:
// more than one poll tick of the tests, so no reading waits behind another.
class Simulator {
  public:
    Simulator(const std::string& binaries, const std::string& exposures) {
        std::vector<std::string> args{binaries + "/bin/halvex-sim",
                                      "--no-stdin",
                                      "--no-control",
                                      "--period",
                                      "1000",
                                      "--exposures",
                                      exposures};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        messages_ = fds[0];
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Until it runs, or ends (the pipe closes).
        std::string said;
        char buffer[256];
        while (pid_ > 0 && said.find("running") == std::string::npos) {
            const ssize_t n = ::read(messages_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            said.append(buffer, static_cast<std::size_t>(n));
        }
        ready_ = said.find("running") != std::string::npos;
    }
    ~Simulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (messages_ >= 0) {
            ::close(messages_);  // kept open so that its later messages never meet a closed pipe
        }
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    bool ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    int messages_ = -1;
    bool ready_ = false;
};

class Job : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
        if (binaries == nullptr) {
            GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
        }
        binaries_ = binaries;
    }

    // Runs ovant with the arguments; its exit code, and what it printed in output.
    int ovant(const std::string& args) {
        const std::string command = binaries_ + "/bin/ovant " + args + " >'" + output_ + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() const { return readFile(output_); }
    std::string file(const std::string& name) const { return (runtime_.folder() / name).string(); }
    std::string job(const char* name) const { return "'" + (kJob / name).string() + "'"; }

    platform::testing::PrivateRuntime runtime_;
    std::string binaries_;
    std::string output_ = (runtime_.folder() / "out.txt").string();
};

// The status of each element's result, by test ID, in the order stored.
std::vector<std::string> statuses(const std::string& results) {
    std::vector<std::string> found;
    const std::string element = "<TestElement ";
    const std::string status = "<ResultItem";
    for (std::size_t at = results.find(element); at != std::string::npos;
         at = results.find(element, at + 1)) {
        const std::size_t id = results.find("TestID=\"", at) + 8;
        const std::size_t item = results.find(status, at);
        const std::size_t code = results.find("<Status Code=\"", item);
        if (item == std::string::npos || code == std::string::npos) {
            break;
        }
        found.push_back(results.substr(id, results.find('"', id) - id) + ":" +
                        results.substr(code + 14, 1));
    }
    return found;
}

TEST_F(Job, TheRadiographicSetRunsAndPrints) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    EXPECT_THAT(output(), HasSubstr("Configuration set to "));
    ASSERT_EQ(ovant("setup"), 0) << output();
    EXPECT_THAT(output(), HasSubstr("nothing changed"));
    ASSERT_EQ(ovant("list-tests"), 0) << output();
    EXPECT_THAT(output(), HasSubstr("Halvex  Halvex X-Ray Test Device  2.0.2\n  1  Radiography\n"
                                    "    100  Reproducibility\n"));

    // Gray chosen on the preferences page reaches the run's results.
    writeFile(file("gray.txt"), "window FPreferences choose isc.cmbDoseUnit Gy ; click cmdOK\n");
    ASSERT_EQ(ovant("preferences --operator '" + file("gray.txt") + "'"), 0) << output();

    const Simulator simulator(binaries_, (kJob / "exposures.txt").string());
    ASSERT_TRUE(simulator.ready());
    const std::string results = file("radiographic.results.xml");
    ASSERT_EQ(ovant("run " + job("radiographic.xml") + " --operator " + job("operator.txt") +
                    " --results '" + results + "' --timeout 60"),
              0)
        << output();
    // A line per stored exposure as the run goes, the status as it stands after it.
    EXPECT_THAT(output(), HasSubstr("100  Reproducibility  exposure 1 of 2  pass so far\n"
                                    "100  Reproducibility  exposure 2 of 2  pass so far\n"
                                    "200  kVp Accuracy  exposure 1 of 1  fail so far\n"
                                    "300  Linearity  exposure 1 of 2  pass so far\n"
                                    "300  Linearity  exposure 2 of 2  pass so far\n"))
        << output();
    EXPECT_THAT(output(), HasSubstr("  1  Radiography  fail\n    100  Reproducibility  pass\n"
                                    "    200  kVp Accuracy  fail\n    300  Linearity  pass\n"));
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("operator:")));
    const std::string xml = readFile(results);
    EXPECT_THAT(statuses(xml), ::testing::ElementsAre("1:2", "100:1", "200:2", "300:1"));
    EXPECT_THAT(xml, HasSubstr("SerialNumber=\"100001\""));
    EXPECT_THAT(xml, HasSubstr("Outcome=\"completed\""));
    EXPECT_THAT(xml, HasSubstr("<Unit>23013::uGy</Unit>"));
    EXPECT_THAT(xml, ::testing::Not(HasSubstr("::mR</Unit>")));

    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("r.pdf") + "'"), 0) << output();
    ASSERT_EQ(
        std::system(("pdftotext -layout '" + file("r.pdf") + "' '" + file("r.txt") + "'").c_str()),
        0);
    const std::string text = readFile(file("r.txt"));
    EXPECT_THAT(text, HasSubstr("Radiography: fail"));
    EXPECT_THAT(text, HasSubstr("kVp Accuracy: fail"));
    EXPECT_THAT(text, HasSubstr("Linearity: pass"));
    EXPECT_EQ(
        std::system(("pdftoppm -r 30 -png -f 1 -l 1 '" + file("r.pdf") + "' '" + file("page") + "'")
                        .c_str()),
        0);
}

// Without a detector the job's first test says so, the run ends and what it holds is saved.
TEST_F(Job, ARunWithoutADetectorIsReportedAndSaved) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string results = file("none.results.xml");
    EXPECT_EQ(ovant("run " + job("radiographic.xml") + " --operator " + job("operator.txt") +
                    " --results '" + results + "' --timeout 60"),
              1)
        << output();
    EXPECT_THAT(output(), HasSubstr("No Detector Found"));
    EXPECT_THAT(output(), HasSubstr("results saved to " + results));
    EXPECT_THAT(statuses(readFile(results)),
                ::testing::ElementsAre("1:0", "100:0", "200:0", "300:0"));
}

// A template naming a test the plug-in does not offer is refused before anything runs.
TEST_F(Job, ATemplateNamingAnUnofferedTestIsRefused) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("t400.xml"),
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"400\"/></TestTemplate>\n");
    EXPECT_EQ(ovant("run '" + file("t400.xml") + "' --results '" + file("t400.results.xml") +
                    "' --timeout 60"),
              1)
        << output();
    EXPECT_THAT(output(), HasSubstr("(test ID 400): Error 0x8004A233"));
    EXPECT_FALSE(std::filesystem::exists(file("t400.results.xml")));
}

TEST_F(Job, PreferencesChosenOnThePageAreSavedByOkOnly) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    ASSERT_EQ(ovant("list-tests"), 0) << output();  // the first load writes the defaults
    const std::string hive = (runtime_.folder() / "registry" / "HKEY_LOCAL_MACHINE.txt").string();
    const std::string before = readFile(hive);

    writeFile(file("cancel.txt"),
              "window FPreferences choose isc.cmbDoseUnit Gy ; click cmdCancel\n");
    ASSERT_EQ(ovant("preferences --operator '" + file("cancel.txt") + "'"), 0) << output();
    EXPECT_THAT(output(), HasSubstr("Halvex: preferences not changed"));
    EXPECT_EQ(readFile(hive), before);

    writeFile(file("ok.txt"), "window FPreferences choose isc.cmbDoseUnit Gy ; click cmdOK\n");
    ASSERT_EQ(ovant("preferences --operator '" + file("ok.txt") + "'"), 0) << output();
    EXPECT_THAT(output(), HasSubstr("Halvex: preferences saved"));
    EXPECT_THAT(readFile(hive), HasSubstr("\"DoseUnit\""));
    EXPECT_THAT(readFile(hive), ::testing::ContainsRegex("DoseUnit[^\n]*\"2\""));
}

// The configure command shows each top-level element's page; what the operator changes there
// is saved with the template, though the pages tell the host only of test-guide changes.
TEST_F(Job, ConfigurePagesChangeTheTemplate) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string path = file("t.xml");
    writeFile(path,
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"100\"/>"
              "<TestElement PlugIn=\"Halvex\" TestID=\"1100\"/></TestTemplate>\n");
    writeFile(file("script.txt"),
              "window FConfigureElement click isc.optCentimerters ; "
              "press isc.XImportWaveform1.tbrShock pluss ; "
              "choose isc.lstSelectConfiguration 4 ; click isc.chkOverride ; close\n"
              "window FConfigureElement type isc.txtFilmType \"Kodak\" ; "
              "type isc.txtSID \"6x5\" ; close\n");
    ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("script.txt") + "'"), 0)
        << output();
    EXPECT_THAT(output(), HasSubstr("2 of 2 test elements changed; " + path + " saved\n"));
    const std::string saved = readFile(path);
    EXPECT_THAT(saved, HasSubstr("<SDDUnit>1</SDDUnit>")) << saved;  // centimetres' code
    EXPECT_THAT(saved, HasSubstr("<OverridePrint>False</OverridePrint>"));
    EXPECT_THAT(saved, HasSubstr("<NumberOfExposures>3</NumberOfExposures>"));
    EXPECT_THAT(saved, HasSubstr("<FilmType>Kodak</FilmType>"));
    EXPECT_THAT(saved, HasSubstr("<SID>65</SID>"));

    // Opened and closed untouched: nothing changed, nothing saved.
    writeFile(file("look.txt"), "window FConfigureElement close\nwindow FConfigureElement close\n");
    ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("look.txt") + "'"), 0)
        << output();
    EXPECT_THAT(output(), HasSubstr("0 of 2 test elements changed\n"));
    EXPECT_EQ(readFile(path), saved);
}

}  // namespace
}  // namespace ovant
