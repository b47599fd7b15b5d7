// The main job end to end through the built programs: `ovant` with the system's plug-in
// (loaded by its identifier) against `halvex-sim` in another process, in a private runtime,
// registry and USB folder, with the job's template, operator script and exposure list.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/testing/PrivateRuntime.h>

#include "Ovant.h"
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
    // Ends the simulator as a detector switched off: its devices go at once.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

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
    // The same, calling atLine with each line it prints as it prints it.
    int ovant(const std::string& args, const std::function<void(const std::string&)>& atLine) {
        FILE* pipe = ::popen((binaries_ + "/bin/ovant " + args + " 2>&1").c_str(), "r");
        if (pipe == nullptr) {
            return -1;
        }
        std::string all;
        char line[4096];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            all += line;
            atLine(line);
        }
        writeFile(output_, all);
        const int status = ::pclose(pipe);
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
    // Its test 200 fails on purpose: the run completed with a failed test.
    ASSERT_EQ(ovant("run " + job("radiographic.xml") + " --operator " + job("operator.txt") +
                    " --results '" + results + "' --timeout 60"),
              kExitTestsFailed)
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
    // The site standard has limits for test 200 only: the other two pass unjudged, and say so.
    EXPECT_THAT(output(), HasSubstr("ovant: test 100 (Reproducibility) has no limits of the "
                                    "selected standard \"SITE\" (Site acceptance limits): it "
                                    "judged nothing\n"));
    EXPECT_THAT(output(), HasSubstr("ovant: test 300 (Linearity) has no limits"));
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("test 200 (kVp Accuracy) has no limits")));
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("names no measurement")));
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

const std::filesystem::path kOwnJob = std::filesystem::path(OVANT_JOB_DIR) / ".." / "kvp-accuracy";

// The worked example of "Writing your own job": 80.0, 83.9 and 84.1 kV at 80 kV set, judged at
// +/-5 %, give pass, pass, fail, and the report shows the limits and the failing row.
TEST_F(Job, TheWorkedExampleJudgesEachExposureAndPrintsWhy) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const Simulator simulator(binaries_, (kOwnJob / "exposures.txt").string());
    ASSERT_TRUE(simulator.ready());
    const std::string results = file("kvp.results.xml");
    const std::string own = (kOwnJob / "kvp-accuracy.xml").string();
    ASSERT_EQ(ovant("run '" + own + "' --operator '" + (kOwnJob / "operator.txt").string() +
                    "' --results '" + results + "' --timeout 60"),
              kExitTestsFailed)
        << output();
    EXPECT_THAT(output(), HasSubstr("  200  kVp Accuracy  fail\n"));
    const std::string xml = readFile(results);
    std::vector<std::string> judged;
    const std::string key = "<Measurement Key=\"ER RA Percentage kVp Avg Error\">";
    for (auto at = xml.find(key); at != std::string::npos; at = xml.find(key, at + 1)) {
        const auto code = xml.find("<Status Code=\"", at) + 14;
        judged.push_back(xml.substr(code, 1));
    }
    EXPECT_THAT(judged, ::testing::ElementsAre("1", "1", "2"));

    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("k.pdf") + "'"), 0) << output();
    ASSERT_EQ(
        std::system(("pdftotext -layout '" + file("k.pdf") + "' '" + file("k.txt") + "'").c_str()),
        0);
    const std::string text = readFile(file("k.txt"));
    EXPECT_THAT(text, HasSubstr("High limit"));
    EXPECT_THAT(text, ::testing::ContainsRegex("4.88 +% +5 +-5 +kVp within 5 percent\n"));
    EXPECT_THAT(text, ::testing::ContainsRegex("5.12 +% +5 +-5 +kVp within 5 percent +\\S+\n"))
        << "the failing row carries its mark";
}

// A limit key spelled wrongly and a selected standard the element has no limits of judge
// nothing: each is named instead of every exposure passing silently.
TEST_F(Job, LimitsThatJudgeNothingAreNamed) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    std::string own = readFile((kOwnJob / "kvp-accuracy.xml").string());
    const std::string key = "ER RA Percentage kVp Avg Error";
    own.replace(own.find(key), key.size(), "ER RA Percentage kVp Avrg Error");
    const std::string selected = "</SelectedStandards>";
    own.insert(own.find(selected), "<Standard ID=\"NONE\" Name=\"Nowhere\" Flags=\"1\"/>");
    writeFile(file("misspelled.xml"), own);
    const Simulator simulator(binaries_, (kOwnJob / "exposures.txt").string());
    ASSERT_TRUE(simulator.ready());
    EXPECT_EQ(ovant("run '" + file("misspelled.xml") + "' --operator '" +
                    (kOwnJob / "operator.txt").string() + "' --results '" + file("m.results.xml") +
                    "' --timeout 60"),
              0)
        << output();
    EXPECT_THAT(output(), HasSubstr("test 200 (kVp Accuracy): the limit key \"ER RA Percentage "
                                    "kVp Avrg Error\" of the standard \"OWN\" names no "
                                    "measurement of its result: it judged nothing"));
    EXPECT_THAT(output(), HasSubstr("test 200 (kVp Accuracy) has no limits of the selected "
                                    "standard \"NONE\" (Nowhere): it judged nothing"));
}

// The progress look saves the running result, which keeps an over-range mark as its text key:
// the run's average still takes it as the mark, never as the number 22420.
TEST_F(Job, AnOverRangeReadingStaysAMarkWhileTheRunIsWatched) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("t100.xml"),
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"100\"><Configuration>"
              "<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>3</NumberOfExposures>"
              "</PlugInData></Configuration></TestElement></TestTemplate>\n");
    writeFile(file("ol.txt"),
              "kvp=80 dose=1.2 time=100 mas=10\nkvp=OL dose=1.2 time=100 mas=10\n"
              "kvp=80 dose=1.2 time=100 mas=10\n");
    const Simulator simulator(binaries_, file("ol.txt"));
    ASSERT_TRUE(simulator.ready());
    ovant("run '" + file("t100.xml") + "' --operator '" + (kOwnJob / "operator.txt").string() +
          "' --results '" + file("ol.results.xml") + "' --timeout 60");
    EXPECT_THAT(output(), HasSubstr("100  Reproducibility  exposure 3 of 3"));
    const std::string xml = readFile(file("ol.results.xml"));
    EXPECT_THAT(xml, HasSubstr("<Value Type=\"5\">22420::OL</Value>"));
    EXPECT_THAT(xml, ::testing::Not(HasSubstr("7526"))) << "22420 averaged as a number";
    const auto average = xml.rfind("<Measurement Key=\"ER kVp Avg\">");
    ASSERT_NE(average, std::string::npos);
    EXPECT_EQ(xml.substr(xml.find("<Value", average), 24), "<Value Type=\"5\"></Value>");
}

// A test whose detector goes after its first exposure is judged on that one; the summary
// says so and the run counts as not done as it should be.
TEST_F(Job, ATestThatLostItsDetectorIsNotReportedAsDone) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    Simulator simulator(binaries_, (kOwnJob / "exposures.txt").string());
    ASSERT_TRUE(simulator.ready());
    const std::string own = (kOwnJob / "kvp-accuracy.xml").string();
    const int exit = ovant("run '" + own + "' --operator '" + (kOwnJob / "operator.txt").string() +
                               "' --results '" + file("lost.results.xml") + "' --timeout 60",
                           [&](const std::string& line) {
                               if (line.find("exposure 1 of 3") != std::string::npos) {
                                   simulator.kill();
                               }
                           });
    EXPECT_EQ(exit, kExitFailed) << output();
    EXPECT_THAT(output(), HasSubstr("  200  kVp Accuracy  pass  (1 of 3 exposures)\n"));
    EXPECT_THAT(output(), HasSubstr("ovant: test 200 (kVp Accuracy) was judged on 1 of 3 "
                                    "exposures only: its exposures stopped coming"));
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

// What the plug-in passes over in its template is named; an element of a template or a
// results file that cannot be made is named, and the command ends with 1 (a run goes on
// without it, a report names it, configure keeps the template as it was).
TEST_F(Job, ElementsLeftOutAreNamedAndFailTheCommand) {
    std::string offered = readFile(binaries_ + "/lib/Ovant Halvex.mpc");
    const std::string linearity = "ClassName=\"OvantHalvexTest.CTestCommon\" ID=\"300\"";
    ASSERT_NE(offered.find(linearity), std::string::npos);
    offered.replace(offered.find(linearity), linearity.size(),
                    "ClassName=\"Evil.CClass\" ID=\"300\"");
    writeFile(file("offered.mpc"), offered);
    ASSERT_EQ(ovant("setup --template '" + file("offered.mpc") + "'"), 0) << output();
    ASSERT_EQ(ovant("list-tests"), 0) << output();
    EXPECT_THAT(output(), HasSubstr("ovant: the plug-in \"OvantHalvex.CHalvexPlugIn\" passed over: "
                                    "error 429: the template's test element 300: "
                                    "\"Evil.CClass\" is no test element class"));

    const char* group =
        "<TestElement PlugIn=\"Halvex\" TestID=\"1\">"
        "<TestElement PlugIn=\"Halvex\" TestID=\"100\"/>"
        "<TestElement PlugIn=\"Halvex\" TestID=\"99999\"/></TestElement>";
    const std::string leftOut =
        "A stored test element was left out (test ID \"99999\", plug-in "
        "\"Halvex\")";
    writeFile(file("t.xml"), std::string("<TestTemplate>") + group + "</TestTemplate>\n");
    const std::string before = readFile(file("t.xml"));
    EXPECT_EQ(
        ovant("run '" + file("t.xml") + "' --results '" + file("t.results.xml") + "' --timeout 5"),
        kExitFailed);
    EXPECT_THAT(output(), HasSubstr(leftOut));
    EXPECT_THAT(
        output(),
        HasSubstr("1 test element of " + file("t.xml") +
                  " was left out (noted above); the run went on without what was left out"));

    writeFile(file("r.xml"), std::string("<TestResults Template=\"t.xml\" Outcome=\"completed\">") +
                                 group + "</TestResults>\n");
    EXPECT_EQ(ovant("report '" + file("r.xml") + "' --pdf '" + file("r.pdf") + "'"), kExitFailed);
    EXPECT_THAT(output(),
                HasSubstr("was left out (noted above); the report names what was left out"));
    ASSERT_EQ(
        std::system(("pdftotext -layout '" + file("r.pdf") + "' '" + file("r.txt") + "'").c_str()),
        0);
    EXPECT_THAT(readFile(file("r.txt")), HasSubstr("Left out"));
    EXPECT_THAT(readFile(file("r.txt")), HasSubstr("99999"));

    writeFile(file("change.txt"), "window FConfigureElement close\n");
    ovant("configure '" + file("t.xml") + "' --operator '" + file("change.txt") + "'");
    EXPECT_THAT(output(), HasSubstr("was left out"));
    EXPECT_EQ(readFile(file("t.xml")), before) << "the template keeps its element";
}

// Started through PATH from another folder, setup still finds the installed template.
TEST_F(Job, SetupThroughPathFindsTheInstalledTemplate) {
    const std::string command = "cd '" + runtime_.folder().string() + "' && PATH='" + binaries_ +
                                "/bin':\"$PATH\" ovant setup >'" + output_ + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output();
    const auto installed = std::filesystem::canonical(binaries_ + "/lib/Ovant Halvex.mpc");
    EXPECT_THAT(output(), HasSubstr("Configuration set to " + installed.string() + "\n"));
}

// A plug-in that does not come up is explained by what is wrong with its preferences.
TEST_F(Job, APlugInThatDoesNotComeUpNamesWhatIsWrong) {
    const std::string hive = (runtime_.folder() / "registry" / "HKEY_LOCAL_MACHINE.txt").string();
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string says;
    };
    const Case cases[] = {
        {"nothing installed", [] {}, "are not installed: run \"ovant setup\" first"},
        {"a template that is gone",
         [&] {
             writeFile(file("gone.mpc"), readFile(binaries_ + "/lib/Ovant Halvex.mpc"));
             ASSERT_EQ(ovant("setup --template '" + file("gone.mpc") + "'"), 0) << output();
             std::filesystem::remove(file("gone.mpc"));
         },
         "the plug-in's template " + file("gone.mpc") + " (named by HKEY_LOCAL_MACHINE\\" +
             "Software\\Quelt\\ovant\\Halvex \"Configuration\") does not exist"},
        {"a registry that is corrupt",
         [&] {
             ASSERT_EQ(ovant("setup"), 0) << output();
             std::string text = readFile(hive);
             text.erase(text.find("\\Quelt\"") + 6, 1);  // an unterminated quote
             writeFile(hive, text);
         },
         "registry file " + hive + " is corrupt: line "},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(hive);
        c.spoil();
        EXPECT_EQ(ovant("list-tests"), kExitFailed) << c.what;
        EXPECT_THAT(output(), HasSubstr(c.says)) << c.what;
        if (std::string(c.what) != "nothing installed") {
            EXPECT_THAT(output(), ::testing::Not(HasSubstr("not installed"))) << c.what;
        }
    }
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

}  // namespace
}  // namespace ovant
