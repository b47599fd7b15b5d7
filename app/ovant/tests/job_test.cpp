// The main job end to end through the built programs: `ovant` with the system's plug-in
// (loaded by its identifier) against `halvex-sim` in another process, in a private runtime,
// registry and USB folder, with the job's template, operator script and exposure list.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/testing/PrivateRuntime.h>

#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using ::testing::HasSubstr;
using testing::Simulator;

const std::filesystem::path kJob = OVANT_JOB_DIR;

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

// The text of a PDF's pages (form feeds between them), blanks collapsed to one.
std::string pdfText(const std::string& pdf, const std::string& text) {
    if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) {
        return {};
    }
    std::string collapsed;
    for (const char c : readFile(text)) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') {
            continue;
        }
        collapsed += c;
    }
    return collapsed;
}

std::vector<std::string> pagesOf(const std::string& text) {
    std::vector<std::string> pages;
    std::size_t from = 0;
    for (std::size_t at = text.find('\f'); at != std::string::npos; at = text.find('\f', from)) {
        pages.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    pages.push_back(text.substr(from));
    return pages;
}

// Runs a template of one survey element, which the operator marks not applicable.
class SurveyJob : public Job {
  protected:
    void runSurveyMarkedNA(const std::string& results) {
        ASSERT_EQ(ovant("setup"), 0) << output();
        writeFile(file("survey.xml"), "<TestTemplate><TestElement PlugIn=\"Halvex\" "
                                      "TestID=\"1300\"/></TestTemplate>\n");
        writeFile(file("na.txt"), "window FHalvexTestGuide press xtbToolbar 301\n");
        ASSERT_EQ(ovant("run '" + file("survey.xml") + "' --operator '" + file("na.txt") +
                        "' --results '" + results + "' --timeout 60"),
                  0)
            << output();
    }
};

// A survey the operator marks not applicable: its pages print only with the report's survey
// bit, each on a page of its own.
TEST_F(SurveyJob, TheSurveyPagesPrintWithTheSurveyBit) {
    const std::string results = file("survey.results.xml");
    ASSERT_NO_FATAL_FAILURE(runSurveyMarkedNA(results));

    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("s.pdf") + "' --options 4"), 0)
        << output();
    const std::string text = pdfText(file("s.pdf"), file("s.txt"));
    EXPECT_THAT(text, HasSubstr("2. Collimation Assessment - -"));
    const std::string heading =
        "MEDICAL PHYSICIST's QC Tests ACR Guides (Pass/Fail) MQSA Regs(Pass / Fail)";
    EXPECT_EQ(text.find(heading), text.rfind(heading));
    EXPECT_NE(text.find(heading), std::string::npos);
    // Each survey page starts a page.
    const auto pages = pagesOf(text);
    const auto pageWith = [&](const std::string& part) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].find(part) != std::string::npos) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const int preliminary = pageWith("Preliminary Results");
    const int one = pageWith("Phantom image quality scores");
    const int two = pageWith("Recommendations for Quality Improvement");
    const int log = pageWith("Trainee or Assistant Log");
    EXPECT_GT(preliminary, 0);
    EXPECT_GT(one, preliminary);
    EXPECT_GT(two, one);
    EXPECT_GT(log, two);

    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("f.pdf") + "' --options 20"), 0)
        << output();
    EXPECT_THAT(pdfText(file("f.pdf"), file("f.txt")),
                ::testing::Not(HasSubstr("Preliminary Results")));
}

// The same run with a filled survey in place of the one marked NA, every print mark set:
// every page prints its tables, and each page is pictured for a person to look at.
TEST_F(SurveyJob, AFilledSurveyPrintsEveryPage) {
    const std::string results = file("survey.results.xml");
    ASSERT_NO_FATAL_FAILURE(runSurveyMarkedNA(results));
    std::string xml = readFile(results);
    std::string survey = readFile(OVANT_SURVEY_FIXTURE);
    survey = survey.substr(survey.find("<ResultItem"));
    const std::size_t from = xml.find("<ResultItem");
    const std::size_t to = xml.find("</ResultItem>", from);
    ASSERT_NE(to, std::string::npos);
    xml.replace(from, to + std::string("</ResultItem>").size() - from, survey);
    writeFile(results, xml);

    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("s.pdf") + "' --options 20"), 0)
        << output();
    const std::string text = pdfText(file("s.pdf"), file("s.txt"));
    // Golden lines, blanks collapsed, each group on one page and the groups in page order.
    const std::vector<std::vector<std::string>> groups{
        {"General Information:", "Site visited on the survey date.", "Collimation:",
         "Light field slightly off to the left;", "checked twice.", "Artifact Eval:"},
        {"Artifact line 60: faint streaks near the chest wall", "Viewbox:",
         "Viewbox 2 flickers."},
        {"Preliminary Results", "Site: North Clinic; Wing B|2", "Room ID: Mammo 1",
         "Survey Date: 2/29/2024", "X-Ray Unit Manufacturer: Maker", "Model: M-3000",
         "7. Phantom Image Quality Evaluation** Pass Pass",
         "11. Viewbox Luminance and Room Illuminance Pass NA", "Recommended Corrective Action:"},
        {"1. Darkroom cleanliness (daily) Pass Fail", "11. Visual checklist (monthly) Pass Pass",
         "Signature", "PHYSICIST's Name:", "Phone Number:"},
        {"X-Ray Unit Manufacturer: Maker Room ID: Mammo 1", "Model: M-3000 Report Date: 2/29/2024",
         "Date of Installation: 2/29/2024 Survey Date: 2/29/2024",
         "PHYSICIST's Name: Signature:", "2. Collimation Assessment - -",
         "Phantom image quality scores: Fibers : 4 - -", "Specks : 3,5 - -", "Masses : 3 - -",
         "Room illuminance (viewbox surface & seen by observer) is 50 lux or less Pass NA"},
        {"Medical Physicist's Recommendations for Quality Improvement:",
         "Evaluation of Site's Technologist QC Program ACR Guides (Pass/Fail) MQSA Regs(Pass / "
         "Fail)",
         "1. Darkroom cleanliness (daily) Pass Fail"},
        {"Trainee or Assistant Log", "Supervising Medical Physicist: Signature:",
         "Trainee or Assistant: Signature:",
         "Medical Physicist's QC Tests Performed by the Trainee or Assistant",
         "3. Evaluation of Focal Spot Performance NA", "Radiation Output Rate Pass",
         "Evaluation of Site's Technologist QC Program Pass"},
    };
    const auto pages = pagesOf(text);
    const auto linesOf = [](const std::string& page) {
        std::vector<std::string> lines;
        std::istringstream in(page);
        for (std::string line; std::getline(in, line);) {
            const auto first = line.find_first_not_of(' ');
            const auto last = line.find_last_not_of(' ');
            lines.push_back(first == std::string::npos ? ""
                                                       : line.substr(first, last - first + 1));
        }
        return lines;
    };
    int previous = -1;
    for (const auto& group : groups) {
        int found = -1;
        for (std::size_t i = 0; i < pages.size() && found < 0; ++i) {
            const auto lines = linesOf(pages[i]);
            if (std::find(lines.begin(), lines.end(), group.front()) != lines.end()) {
                found = static_cast<int>(i);
            }
        }
        ASSERT_GT(found, previous) << group.front();
        const auto lines = linesOf(pages[static_cast<std::size_t>(found)]);
        for (const auto& line : group) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
        previous = found;
    }
    const std::string pictures = binaries_ + "/pictures/survey-pages";
    std::filesystem::create_directories(pictures);
    std::filesystem::copy_file(file("s.pdf"), pictures + "/survey.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(std::system(("pdftoppm -r 60 -png '" + file("s.pdf") + "' '" + pictures + "/page'")
                              .c_str()),
              0);
}

}  // namespace
}  // namespace ovant
