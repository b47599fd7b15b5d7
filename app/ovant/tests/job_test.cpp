// The main job end to end through the built programs: `ovant` with the system's plug-in
// (loaded by its identifier) against `halvex-sim` in another process, in a private runtime,
// registry and USB folder, with the job's template, operator script and exposure list.
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <forms/Application.h>
#include <forms/Form.h>
#include <platform/testing/PrivateRuntime.h>

#include "Ovant.h"
#include "built_programs.h"
#include "command_outcome.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::pdfText;
using testing::radiographyGroup;
using testing::Simulator;
using testing::statuses;
using testing::storedWaveforms;

const std::filesystem::path kJob = OVANT_JOB_DIR;

class Job : public testing::BuiltPrograms {
  protected:
    using BuiltPrograms::ovant;
    // Runs ovant with the arguments, calling atLine with each line it prints as it prints it.
    int ovant(const std::string& args, const std::function<void(const std::string&)>& atLine) {
        return BuiltPrograms::ovant(args, {}, atLine);
    }
    std::string job(const char* name) const { return "'" + (kJob / name).string() + "'"; }
    // Runs the template against the simulator, which sends file("exposures.txt") as the
    // detector (more: its options) while file("operator.txt") drives the run; the run's exit
    // code, -1 when the simulator did not start.
    int runWithSimulator(const std::string& templ, const std::string& results,
                         const std::vector<std::string>& more = {}) {
        const Simulator simulator(binaries_, file("exposures.txt"), more);
        if (!simulator.ready()) {
            return -1;
        }
        return ovant("run '" + templ + "' --operator '" + file("operator.txt") + "' --results '" +
                     results + "'");
    }
};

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
                    " --results '" + results + "'"),
              kExitTestsFailed)
        << output();
    // A line per stored exposure as the run goes, the status as it stands after it.
    EXPECT_THAT(output(), HasSubstr("100  Reproducibility  exposure 1 of 2  pass so far\n"
                                    "100  Reproducibility  exposure 2 of 2  pass so far\n"
                                    "200  kVp Accuracy  exposure 1 of 1  fail so far\n"
                                    "300  Linearity  exposure 1 of 3  pass so far\n"
                                    "300  Linearity  exposure 2 of 3  pass so far\n"
                                    "300  Linearity  exposure 3 of 3  pass so far\n"))
        << output();
    EXPECT_THAT(output(), HasSubstr("  1  Radiography  fail\n    100  Reproducibility  pass\n"
                                    "    200  kVp Accuracy  fail\n    300  Linearity  pass\n"));
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("operator:")));
    // The site standard judges every test: none passes unjudged.
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("has no limits")));
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("names no measurement")));
    const std::string xml = readFile(results);
    EXPECT_THAT(statuses(xml), ::testing::ElementsAre("1:2", "100:1", "200:2", "300:1"));
    EXPECT_THAT(xml, HasSubstr("SerialNumber=\"100001\""));
    EXPECT_THAT(xml, HasSubstr("Outcome=\"completed\""));
    EXPECT_THAT(xml, HasSubstr("<Unit>23013::uGy</Unit>"));
    // Test 300's configuration leaves its dose unit out: it is read as R (code 1), whatever the
    // preferences say.
    const std::string before300 = xml.substr(0, xml.find("TestID=\"300\""));
    EXPECT_THAT(before300, ::testing::Not(HasSubstr("::mR</Unit>")));
    EXPECT_THAT(xml.substr(before300.size()), HasSubstr("<Unit>23180::mR/mAs</Unit>"));

    // The report ends as the run did: test 200 fails on purpose.
    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("r.pdf") + "'"), kExitTestsFailed)
        << output();
    ASSERT_EQ(
        std::system(("pdftotext -layout '" + file("r.pdf") + "' '" + file("r.txt") + "'").c_str()),
        0);
    const std::string text = readFile(file("r.txt"));
    EXPECT_THAT(text, HasSubstr("Radiography: fail"));
    EXPECT_THAT(text, HasSubstr("kVp Accuracy: fail"));
    EXPECT_THAT(text, HasSubstr("Linearity: pass"));
    // Each element's configuration stands between its limits and its results.
    EXPECT_THAT(text, HasSubstr("Measurement Settings"));
    // Each test shows a judged row with its limits and the standard: the coefficients of
    // variation of test 100 (1200 and 1220 uGy: 0.011688 and 0 against 0.05 and 0.02), the kVp
    // error of test 200 (12.5 % against 5 and -5, failed), the coefficients of linearity of
    // test 300 (137.46, 286.37 and 526.92 mR at 10, 20 and 40 mAs: 13.75, 14.32 and 13.17
    // mR/mAs; adjacent 0.020306 against +-0.1, non-adjacent -0.041833 against +-0.2), each
    // to the six decimals it was judged by.
    for (const char* row :
         {"CV Exposure +0\\.011688 +0\\.05 +Site acceptance limits\n",
          "CV kVp Avg +0 +0\\.02 +Site acceptance limits\n",
          "%kVp Avg\\. Error +12\\.5 +% +5 +-5 +Site acceptance limits +\\S+\n",
          "Exposure/mAs +14\\.32 +mR/mAs\n *CL +0\\.020306 +0\\.1 +-0\\.1 +Site acceptance "
          "limits\n",
          // The coefficient may stand under the next page's header.
          "Exposure/mAs +13\\.17 +mR/mAs\n(\f?Result:[^\n]*\n)? *CL +-0\\.041833 +0\\.2 +-0\\.2 "
          "+Site acceptance limits\n"}) {
        EXPECT_THAT(text, ::testing::ContainsRegex(row)) << text;
    }
    // A reading is not judged by its coefficient's limit.
    EXPECT_THAT(text, ::testing::Not(::testing::ContainsRegex("Exposure +1200 +uGy +0\\.05")));
    // Every exposure of the linearity shows its dose per mAs under its own label.
    const std::string linearity = text.substr(std::min(text.find("Linearity: "), text.size()));
    const auto count = [&](const std::regex& pattern) {
        return std::distance(std::sregex_iterator(linearity.begin(), linearity.end(), pattern),
                             std::sregex_iterator());
    };
    const auto labels = count(std::regex(R"(\n *Exposure \d+\n)"));
    EXPECT_GE(labels, 2);
    EXPECT_EQ(count(std::regex(R"(\n *Exposure/mAs )")), labels) << linearity;
    EXPECT_EQ(
        std::system(("pdftoppm -r 30 -png -f 1 -l 1 '" + file("r.pdf") + "' '" + file("page") + "'")
                        .c_str()),
        0);
}

// Each stored measurement of the key in the results, in order, as "value:status".
std::vector<std::string> judged(const std::string& xml, const std::string& key) {
    std::vector<std::string> found;
    const std::string start = "<Measurement Key=\"" + key + "\">";
    for (auto at = xml.find(start); at != std::string::npos; at = xml.find(start, at + 1)) {
        const auto value = xml.find('>', xml.find("<Value", at)) + 1;
        const auto code = xml.find("<Status Code=\"", at) + 14;
        std::string text = xml.substr(value, xml.find('<', value) - value);
        // A value kept as it came holds the detector's "E", one stored as a number the
        // writer's "e"; which one a row gets depends on its value type, which a fluoroscopy
        // row changes when its exposure is updated again, on some timings. The letter's case
        // says nothing of the value.
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size()) {
            std::replace(text.begin(), text.end(), 'e', 'E');
        }
        found.push_back(text + ":" + xml.substr(code, 1));
    }
    return found;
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
                    "' --results '" + results + "'"),
              kExitTestsFailed)
        << output();
    EXPECT_THAT(output(), HasSubstr("  200  kVp Accuracy  fail\n"));
    EXPECT_THAT(judged(readFile(results), "ER RA Percentage kVp Avg Error"),
                ::testing::ElementsAre("0:1", "4.88:1", "5.13:2"));

    // The report ends as the run did: a test failed its limits.
    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("k.pdf") + "'"), kExitTestsFailed)
        << output();
    EXPECT_THAT(output(), HasSubstr("report of 1 test written to "));
    ASSERT_EQ(
        std::system(("pdftotext -layout '" + file("k.pdf") + "' '" + file("k.txt") + "'").c_str()),
        0);
    const std::string text = readFile(file("k.txt"));
    EXPECT_THAT(text, HasSubstr("High limit"));
    EXPECT_THAT(text, ::testing::ContainsRegex("4.88 +% +5 +-5 +kVp within 5 percent\n"));
    EXPECT_THAT(text, ::testing::ContainsRegex("5.13 +% +5 +-5 +kVp within 5 percent +\\S+\n"))
        << "the failing row carries its mark";
}

// The other examples of "Writing your own job", each run once against the simulator: the
// values a hand calculation gives (in the job's exposures.txt), judged by the job's limits.
struct ExampleJob {
    const char* name;  // its folder under app/ovant/jobs, and its files' name
    int exit;
    const char* summary;
    std::vector<std::pair<const char*, std::vector<std::string>>> judged;  // key, values
};

void PrintTo(const ExampleJob& job, std::ostream* out) {
    *out << job.name;
}

class Example : public Job, public ::testing::WithParamInterface<ExampleJob> {};

TEST_P(Example, GivesTheValuesOfAHandCalculation) {
    const ExampleJob& c = GetParam();
    const auto folder = kJob / ".." / c.name;
    const auto in = [&](const std::string& name) { return "'" + (folder / name).string() + "'"; };
    ASSERT_EQ(ovant("setup"), 0) << output();
    const Simulator simulator(binaries_, (folder / "exposures.txt").string());
    ASSERT_TRUE(simulator.ready());
    const std::string results = file("example.results.xml");
    EXPECT_EQ(ovant("run " + in(std::string(c.name) + ".xml") + " --operator " +
                    in("operator.txt") + " --results '" + results + "'"),
              c.exit)
        << output();
    EXPECT_THAT(output(), HasSubstr(c.summary));
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("judged nothing")));
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("Passed over")));
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("not evaluated")));
    const std::string xml = readFile(results);
    for (const auto& [key, values] : c.judged) {
        EXPECT_EQ(judged(xml, key), values) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Job, Example,
    ::testing::Values(
        // 13.75, 14.32, 11.45 and 12.37 mR/mAs at 10, 12.5, 16 and 25 mAs: the adjacent
        // coefficients 0.020306 (passes 0.1) and -0.11137 (fails), the non-adjacent 0.038623
        // (passes 0.2).
        ExampleJob{"linearity",
                   kExitTestsFailed,
                   "  300  Linearity  fail\n",
                   {{"Exposure/mAs", {"13.75:1", "14.32:1", "11.45:1", "12.37:1"}},
                    {"ER Adjacent", {"0.020306:1", "-0.11137:2"}},
                    {"ER Non Adjacent", {":1", "0.038623:1"}}}},
        // 135.17, 137.46 and 139.75 mR: a coefficient of variation of 0.016667 within 0.05 (none
        // over the first reading alone); the readings themselves are not judged by it.
        ExampleJob{"reproducibility",
                   kExitOK,
                   "  100  Reproducibility  pass\n",
                   {{"Exposure", {"135.166:1", "137.457:1", "139.748:1"}},
                    {"ER Avg Exposure", {"135.17:1", "136.31:1", "137.46:1"}},
                    {"ER Exposure", {":0", "0.011884:1", "0.016667:1"}}}},
        // 8 and 6 mGy in 1 s: 916.38 and 687.29 mR/s (8 and 6 mGy/s of air kerma) against at
        // least 800 mR/s and 7 mGy/s.
        ExampleJob{"mammo-output",
                   kExitTestsFailed,
                   "  1200  Mammo Reproducibility  fail\n",
                   {{"ER Exposure Rate(mR/sec)", {"916.38:1", "687.29:2"}},
                    {"ER Air Kerma Rate(mGy/sec)", {"8:1", "6:2"}}}}),
    [](const auto& info) {
        std::string name = info.param.name;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

// A reproducibility is judged on every exposure's values over the series so far: the
// reproducibility example with six exposures, whose coefficient of variation of the dose is
// judged by its limit in each (stored with its status, printed under its exposure), and whose
// coefficients of the kV readings before the last are progress, stored not evaluated.
TEST_F(Job, AReproducibilityIsJudgedOnEveryExposure) {
    struct Series {
        const char* doses;  // mGy
        int exit;
        const char* verdict;
        std::vector<std::string> coefficients;  // of the dose, as stored with their statuses
    };
    const Series series[] = {
        // The first two vary by 0.07, all six by 0.03: the second exposure fails the test (the
        // first, over one reading, has none).
        {"1.00 1.10 1.05 1.05 1.05 1.05",
         kExitTestsFailed,
         "fail",
         {":0", "0.067339:2", "0.047616:1", "0.038878:1", "0.03367:1", "0.030115:1"}},
        // Within 0.05 at every exposure.
        {"1.00 1.02 1.01 1.01 1.01 1.01",
         kExitOK,
         "pass",
         {":0", "0.013996:1", "0.009897:1", "0.008081:1", "0.006998:1", "0.006259:1"}},
    };
    const auto folder = kJob / ".." / "reproducibility";
    std::string job = readFile((folder / "reproducibility.xml").string());
    const std::string three = "<NumberOfExposures>3<";
    job.replace(job.find(three), three.size(), "<NumberOfExposures>6<");
    writeFile(file("six.xml"), job);
    ASSERT_EQ(ovant("setup"), 0) << output();
    for (const Series& s : series) {
        SCOPED_TRACE(s.doses);
        std::string exposures;
        std::istringstream doses(s.doses);
        for (std::string dose; doses >> dose;) {
            exposures += "kvp=80 dose=" + dose + " time=100 mas=10\n";
        }
        writeFile(file("exposures.txt"), exposures);
        const std::string results = file("six.results.xml");
        std::filesystem::remove(results);
        {
            const Simulator simulator(binaries_, file("exposures.txt"), {}, 700);
            ASSERT_TRUE(simulator.ready());
            EXPECT_EQ(ovant("run '" + file("six.xml") + "' --operator '" +
                            (folder / "operator.txt").string() + "' --results '" + results + "'"),
                      s.exit)
                << output();
        }
        EXPECT_THAT(output(),
                    HasSubstr(std::string("  100  Reproducibility  ") + s.verdict + "\n"));
        const std::string xml = readFile(results);
        EXPECT_EQ(judged(xml, "ER Exposure"), s.coefficients);
        const std::vector<std::string> kv = judged(xml, "ER kVp Avg");
        ASSERT_EQ(kv.size(), 6U);
        // The first over one reading, none.
        EXPECT_EQ(kv[0], ":0");
        for (std::size_t i = 1; i + 1 < kv.size(); ++i) {
            EXPECT_EQ(kv[i], "0:0") << "exposure " << i + 1;
        }
        // Read back, the record gives the run's verdict and exit code, without a word.
        const std::string pdf = file("six.pdf");
        std::filesystem::remove(pdf);
        EXPECT_EQ(ovant("report '" + results + "' --pdf '" + pdf + "'"), s.exit) << output();
        EXPECT_THAT(output(), Not(HasSubstr("Judged again")));
    }
}

// Test 700 judges each exposure's rate under a key of its own: once one failed, the test is
// failed so far on every later line, whatever the later exposures give (0.27 R/s each).
TEST_F(Job, AnExposureRateTestStaysFailedSoFarOnceAnExposureFailed) {
    struct Case {
        const char* highs;  // the high limits of "ER Maxi. Exposure Rate1" to "...3"
        const char* lines;
    };
    const Case cases[] = {
        {"0.2 0.3 0.3", "1 of 3  fail so far\n#2 of 3  fail so far\n#3 of 3  fail so far\n"},
        {"0.3 0.2 0.3", "1 of 3  pass so far\n#2 of 3  fail so far\n#3 of 3  fail so far\n"},
    };
    const auto folder = kJob / ".." / "exposure-rates";
    const std::string job = readFile((folder / "exposure-rates.xml").string());
    ASSERT_EQ(ovant("setup"), 0) << output();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highs);
        std::string limited = job;
        std::istringstream highs(c.highs);
        std::string high;
        for (int n = 1; highs >> high; ++n) {
            const std::string key = "Key=\"ER Maxi. Exposure Rate" + std::to_string(n) + "\"";
            const std::size_t at = limited.find("<High Type=\"Y\">", limited.find(key)) + 16;
            limited.replace(at, limited.find('<', at) - at, high);
        }
        writeFile(file("rates.xml"), limited);
        const Simulator simulator(binaries_, (folder / "exposures.txt").string());
        ASSERT_TRUE(simulator.ready());
        EXPECT_EQ(ovant("run '" + file("rates.xml") + "' --operator '" +
                        (folder / "operator.txt").string() + "' --results '" +
                        file("rates.results.xml") + "'"),
                  kExitTestsFailed)
            << output();
        std::string lines = c.lines;
        for (std::size_t at = lines.find('#'); at != std::string::npos; at = lines.find('#')) {
            lines.replace(at, 1, "700  Entrance Exposure Rate  exposure ");
        }
        EXPECT_THAT(output(), HasSubstr("700  Entrance Exposure Rate  exposure " + lines))
            << output();
    }
}

// A selected standard the element has no limits of judges nothing of it: it is named, and the
// test is judged by the others (templates share standards, so this is no fault).
TEST_F(Job, ASelectedStandardWithoutLimitsIsNamed) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    std::string own = readFile((kOwnJob / "kvp-accuracy.xml").string());
    const std::string selected = "</SelectedStandards>";
    own.insert(own.find(selected), "<Standard ID=\"NONE\" Name=\"Nowhere\" Flags=\"1\"/>");
    writeFile(file("unlimited.xml"), own);
    const Simulator simulator(binaries_, (kOwnJob / "exposures.txt").string());
    ASSERT_TRUE(simulator.ready());
    EXPECT_EQ(
        ovant("run '" + file("unlimited.xml") + "' --operator '" +
              (kOwnJob / "operator.txt").string() + "' --results '" + file("m.results.xml") + "'"),
        kExitTestsFailed)
        << output();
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
          "' --results '" + file("ol.results.xml") + "'");
    EXPECT_THAT(output(), HasSubstr("100  Reproducibility  exposure 3 of 3"));
    const std::string xml = readFile(file("ol.results.xml"));
    EXPECT_THAT(xml, HasSubstr("<Value Type=\"5\">22420::OL</Value>"));
    // As an element's text: the element IDs are random hexadecimal and may hold the digits.
    EXPECT_THAT(xml, ::testing::Not(HasSubstr(">7526"))) << "22420 averaged as a number";
    const auto average = xml.rfind("<Measurement Key=\"ER kVp Avg\">");
    ASSERT_NE(average, std::string::npos);
    EXPECT_EQ(xml.substr(xml.find("<Value", average), 24), "<Value Type=\"5\"></Value>");
}

// Without a detector each test says so and is left; the run says that it did nothing and
// why, and what it holds is saved.
TEST_F(Job, ARunWithoutADetectorIsReportedAndSaved) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    // The USB device folder is there, with nothing plugged in it (a simulator makes the one it
    // is started with; a client never makes one NRUSB_DIR names).
    const std::filesystem::path devices = std::getenv("NRUSB_DIR");
    std::filesystem::create_directories(devices);
    std::filesystem::permissions(devices, std::filesystem::perms::owner_all);
    const std::string results = file("none.results.xml");
    EXPECT_EQ(ovant("run " + job("radiographic.xml") + " --operator " + job("operator.txt") +
                    " --results '" + results + "'"),
              1)
        << output();
    EXPECT_THAT(output(), HasSubstr("3 of 3 tests not evaluated:\n"
                                    "  100  Reproducibility: the plug-in showed "
                                    "\"No Detector Found\"\n"));
    EXPECT_THAT(output(), HasSubstr("run ended: nothing was judged or marked by the operator"));
    EXPECT_THAT(output(), HasSubstr("ovant: the run did nothing: no test was judged or marked by "
                                    "the operator; the plug-in showed \"No Detector Found\"\n"));
    // Said once, with what to do; the box as its lines, once with its count; no window's
    // name of the forms (--verbose names them).
    EXPECT_THAT(output(), HasSubstr("ovant: no detector answered: connect a detector and turn it "
                                    "on, or start the detector simulator ("));
    EXPECT_THAT(output(), HasSubstr("ovant: operator: a message box answered with its default "
                                    "button, OK (3 times):\n    No Detector Found\n\n    1) "
                                    "Please turn on the detector.\n    2) Bring the detector "
                                    "within range.\n"));
    EXPECT_THAT(output(), HasSubstr("windows were closed where the script could not go on, as no "
                                    "detector answered (--verbose names them)\n"));
    for (const char* internal : {"FScanForDetectors", "xtbToolbar", "\r", " \n"}) {
        EXPECT_THAT(output(), Not(HasSubstr(internal))) << internal;
    }
    EXPECT_THAT(output(), HasSubstr("operator.txt:9: this entry was not used: window FConnect"));
    EXPECT_THAT(statuses(readFile(results)),
                ::testing::ElementsAre("1:0", "100:0", "200:0", "300:0"));
}

// A template naming a test the plug-in does not offer is refused before anything runs.
TEST_F(Job, ATemplateNamingAnUnofferedTestIsRefused) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("t400.xml"),
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"400\"/></TestTemplate>\n");
    EXPECT_EQ(ovant("run '" + file("t400.xml") + "' --results '" + file("t400.results.xml") + "'"),
              1)
        << output();
    // In words: the error's number and source with --verbose only.
    EXPECT_THAT(output(), HasSubstr("(test ID 400): the plug-in offers no test 400: \"ovant "
                                    "list-tests\" lists the tests"));
    EXPECT_THAT(output(), Not(HasSubstr("0x8004A233")));
    EXPECT_FALSE(std::filesystem::exists(file("t400.results.xml")));
}

// Every value the plug-in goes past while a template or results file loads is named under its
// element with the value's name and text, and fails the command; so do a child that is no field
// of any test and a set-point left out. One report reads them all.
TEST_F(Job, WhatALoadPassesOverIsNamedUnderItsElement) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const auto element = [](const std::string& id, const std::string& children,
                            const std::string& plugIn = "Halvex") {
        return "<TestElement PlugIn=\"Halvex\" TestID=\"" + id +
               "\"><Configuration><PlugInData PlugIn=\"" + plugIn + "\">" + children +
               "</PlugInData></Configuration></TestElement>";
    };
    struct Case {
        std::string element;
        std::string said;
    };
    std::vector<Case> cases;
    // A count that does not read says the range it must be in.
    for (const std::string count :
         {"300", "256", "-1", "1e999", "99999999999999999999", "NaN", "Infinity", "", "0x10"}) {
        cases.push_back({element("200", "<NumberOfExposures>" + count + "</NumberOfExposures>"),
                         "Passed over: The value \"NumberOfExposures\" (\"" + count +
                             "\") does not read: a whole number from 0 to 255 expected"});
    }
    // A set-point is its whole text: one with a unit or a letter after its number is none.
    for (const std::string kv : {"NaN", "1e999", "", "80000 V", "8O"}) {
        cases.push_back({element("200", "<NumberOfExposures>1</NumberOfExposures><MachineKV0>" +
                                            kv + "</MachineKV0>"),
                         "Passed over: The value \"MachineKV0\" (\"" + kv +
                             "\") does not read: a number expected; it is left empty, and what is "
                             "computed from it is not judged (line "});
    }
    // A field in the wrong case is no field: passed over, with its place.
    const std::string misspelled =
        element("300",
                "<NumberOfExposures>2</NumberOfExposures><MachinemA0>1</MachinemA0>"
                "<MachinemA1>1</MachinemA1><MachinemAs0>10</MachinemAs0>"
                "<MachinemAS1>20</MachinemAS1><MachineKV>80</MachineKV>");
    cases.push_back({misspelled,
                     "Test element: 300\n  Passed over: The element \"MachinemAS1\" in "
                     "\"PlugInData\" is not read: its name is \"MachinemAs1\" written in the wrong "
                     "case (line "});
    cases.push_back({misspelled,
                     "Passed over: The configuration leaves out the set-point "
                     "\"MachinemAs1\" of test 300 (2 exposures): it is left empty"});
    cases.push_back({element("200", "", "Other"),
                     "the stored configuration \"PlugInData\" of the plug-in \"Other\" is not "
                     "this plug-in's \"PlugInData\"; none of its values is read; the stored "
                     "element is read only up to there"});
    std::string elements;
    for (const Case& c : cases) {
        elements += c.element + "\n";
    }
    writeFile(file("t.xml"), "<TestTemplate>\n" + elements + "</TestTemplate>\n");
    EXPECT_EQ(ovant("report '" + file("t.xml") + "' --pdf '" + file("t.pdf") + "'"), kExitFailed);
    for (const Case& c : cases) {
        EXPECT_THAT(output(), HasSubstr(c.said));
    }
    EXPECT_THAT(output(),
                HasSubstr("ovant: what did not read was passed over (in " + file("t.xml") +
                          ", noted above); the report shows what was read"));
    EXPECT_THAT(output(), HasSubstr("written to"));

    // A value of a stored result, and a survey table cut short.
    std::string survey = readFile(OVANT_SURVEY_FIXTURE);
    survey = survey.substr(survey.find("<ResultItem"));
    const std::size_t cell = survey.find("[\xC2\xA4]");
    ASSERT_NE(cell, std::string::npos);
    survey.erase(cell, survey.find('<', cell) - cell);
    writeFile(file("r.xml"),
              "<TestResults Outcome=\"completed\"><TestElement PlugIn=\"Halvex\" TestID=\"200\">"
              "<ResultItem><Status Code=\"1\"/><Measurement Key=\"kVp Avg\"><Value Type=\"1\">NaN"
              "</Value></Measurement></ResultItem></TestElement>"
              "<TestElement PlugIn=\"Halvex\" TestID=\"1300\">" +
                  survey + "</TestElement></TestResults>\n");
    EXPECT_EQ(ovant("report '" + file("r.xml") + "' --pdf '" + file("r.pdf") + "'"), kExitFailed);
    EXPECT_THAT(output(),
                HasSubstr("Test element: 200\n  Loading Result Data\n    Passed over: The stored "
                          "value \"NaN\" of \"kVp Avg\" of test 200 in exposure 1 (line 1, column "
                          "133) does not read (The value \"NaN\" is not a number); the row is left "
                          "empty and not judged"));
    EXPECT_THAT(output(), Not(HasSubstr("severity")));
    // The numbers and sources are told with --verbose.
    EXPECT_EQ(ovant("report '" + file("r.xml") + "' --pdf '" + file("r.pdf") + "' -v"),
              kExitFailed);
    EXPECT_THAT(output(), HasSubstr("Loading Result Data\n    [0x8004A3EB, severity 2] Passed "
                                    "over: The stored value \"NaN\""));
    EXPECT_THAT(output(), HasSubstr("raised error 0x80048A04 from PersistenceService: The value "
                                    "\"NaN\" is not a number"));
    EXPECT_THAT(output(), HasSubstr("Test element: 1300\n"));
    EXPECT_THAT(output(), HasSubstr("The stored table has fewer cells than the table"));
    EXPECT_THAT(output(), HasSubstr("written to"));

    // The system's own jobs pass nothing over and leave nothing out.
    for (const auto& folder : std::filesystem::directory_iterator(kJob.parent_path())) {
        for (const auto& own : std::filesystem::directory_iterator(folder.path())) {
            if (own.path().extension() != ".xml") {
                continue;
            }
            EXPECT_EQ(ovant("report '" + own.path().string() + "' --pdf '" + file("own.pdf") + "'"),
                      kExitOK)
                << output();
            EXPECT_THAT(output(), ::testing::Not(HasSubstr("ovant: notes on reading")))
                << own.path();
        }
    }
}

// A kVp error that cannot be computed is not judged, and says why: against set-points that are
// no kV (below 0, no number) those exposures are not judged, the test is not passed but not
// evaluated, and what it measured is kept; from a reading under range ("kvp=UL") the error is
// told as the reading's, not the set-point's, and the reading itself fails the test.
TEST_F(Job, KvpErrorsAgainstNoSetKvAreNotJudged) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> template_;  // replaced in the job
        std::pair<std::string, std::string> exposure;                // replaced in its exposures
        int exit;
        const char* line;  // of the summary
        const char* why;
        const char* notSaid;
        std::vector<std::string> judged;  // the statuses of the %kVp error, exposure by exposure
    };
    const Case cases[] = {
        {"set-points that are no kV",
         {{"<MachineKV1>80", "<MachineKV1>-80"}, {"<MachineKV2>80", "<MachineKV2>NaN"}},
         {},
         kExitFailed,
         "  200  kVp Accuracy  not evaluated\n",
         "exposure 3: \"%kVp Avg. Error\" could not be computed: its exposure's set-point "
         "\"MachineKV2\" (\"NaN\") does not read",
         "no test judged",
         {"1", "0", "0"}},
        {"a reading under range",
         {},
         {"kvp=80.0 ", "kvp=UL "},
         kExitTestsFailed,
         "  200  kVp Accuracy  fail\n",
         "failed, and left rows unjudged: exposure 1: \"%kVp Avg. Error\" could not be computed: "
         "its "
         "reading \"kVp Avg\" is under range",
         "set-point",
         {"0", "1", "2"}},
    };
    ASSERT_EQ(ovant("setup"), 0) << output();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string own = readFile((kOwnJob / "kvp-accuracy.xml").string());
        for (const auto& [from, to] : c.template_) {
            own.replace(own.find(from), from.size(), to);
        }
        writeFile(file("setpoints.xml"), own);
        std::string exposures = readFile((kOwnJob / "exposures.txt").string());
        if (!c.exposure.first.empty()) {
            exposures.replace(exposures.find(c.exposure.first), c.exposure.first.size(),
                              c.exposure.second);
        }
        writeFile(file("exposures.txt"), exposures);
        const Simulator simulator(binaries_, file("exposures.txt"));
        ASSERT_TRUE(simulator.ready());
        const std::string results = file("setpoints.results.xml");
        EXPECT_EQ(ovant("run '" + file("setpoints.xml") + "' --operator '" +
                        (kOwnJob / "operator.txt").string() + "' --results '" + results + "'"),
                  c.exit)
            << output();
        EXPECT_THAT(output(), HasSubstr(c.line)) << output();
        EXPECT_THAT(output(), HasSubstr(c.why)) << output();
        // Measured, and the other exposures judged: neither a run that did nothing nor one that
        // judged no test.
        EXPECT_THAT(output(), ::testing::Not(HasSubstr("the run did nothing")));
        EXPECT_THAT(output(), ::testing::Not(HasSubstr(c.notSaid)));
        const std::string xml = readFile(results);
        std::vector<std::string> judged;
        const std::string key = "<Measurement Key=\"ER RA Percentage kVp Avg Error\">";
        for (auto at = xml.find(key); at != std::string::npos; at = xml.find(key, at + 1)) {
            const auto code = xml.find("<Status Code=\"", at) + 14;
            judged.push_back(xml.substr(code, 1));
        }
        EXPECT_EQ(judged, c.judged) << "every exposure is kept";
        // The report ends as the run did.
        EXPECT_EQ(ovant("report '" + results + "' --pdf '" + file("k.pdf") + "'"), c.exit)
            << output();
    }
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
                                    "the template's test element 300: "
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

    writeFile(file("change.txt"), "window FConfigureElement click cmdOK\n");
    ovant("configure '" + file("t.xml") + "' --operator '" + file("change.txt") + "'");
    EXPECT_THAT(output(), HasSubstr("was left out"));
    EXPECT_EQ(readFile(file("t.xml")), before) << "the template keeps its element";
}

// Started through PATH from another folder, setup still finds the installed template.
TEST_F(Job, SetupThroughPathFindsTheInstalledTemplate) {
    const std::string command = "cd '" + runtime_.folder().string() + "' && PATH='" + binaries_ +
                                "/bin':\"$PATH\" ovant setup >'" + output_ + "' 2>&1";
    testing::ChildProcess shell({"/bin/sh", "-c", command});
    EXPECT_EQ(shell.finish(), 0) << output();
    const auto installed = std::filesystem::canonical(binaries_ + "/lib/Ovant Halvex.mpc");
    EXPECT_THAT(output(), HasSubstr("Configuration set to " + installed.string() + "\n"));
}

// The machine hive of the registry with the plug-in's preferences naming path as its template.
std::string hiveNaming(const std::string& path) {
    return "ovant-registry 2\nkey \"Software\\\\Quelt\\\\ovant\\\\Halvex\"\n"
           "value \"Configuration\" text \"" +
           path + "\"\nend\n";
}

// Preferences that name a template that is gone (a build that moved) or is no file (a
// folder, a device) are set again by setup, saying what they named; one that exists is kept.
TEST_F(Job, SetupReplacesATemplateThatIsGoneOrNoFile) {
    ASSERT_EQ(ovant("setup --template '" + file("kept.mpc") + "'"), 1);  // not there: refused
    writeFile(file("kept.mpc"), "<T><TemplateData/></T>\n");
    ASSERT_EQ(ovant("setup --template '" + file("kept.mpc") + "'"), 0) << output();
    std::filesystem::remove(file("kept.mpc"));
    const std::string hive = (runtime_.folder() / "registry" / "HKEY_LOCAL_MACHINE.txt").string();
    const auto installed = std::filesystem::canonical(binaries_ + "/lib/Ovant Halvex.mpc");
    const std::pair<std::string, std::string> named[] = {
        {file("kept.mpc"), "which does not exist"},
        {runtime_.folder().string(), "which is a folder, not a file"},
        {"/dev/null", "which is a device, not a file"},
    };
    for (const auto& [path, why] : named) {
        if (path != file("kept.mpc")) {
            writeFile(hive, hiveNaming(path));
        }
        EXPECT_EQ(ovant("setup"), 0) << path << "\n" << output();
        EXPECT_THAT(output(), HasSubstr("Configuration named " + path + ", " + why +
                                        "; Configuration set to " + installed.string() + "\n"));
    }
    ASSERT_EQ(ovant("setup"), 0) << output();
    EXPECT_THAT(output(), HasSubstr("Configuration already names " + installed.string() +
                                    "; nothing changed\n"));
    // Another build's template that is there stays, and setup says so.
    writeFile(file("kept.mpc"), "<T><TemplateData/></T>\n");
    ASSERT_EQ(ovant("setup --template '" + file("kept.mpc") + "'"), 0) << output();
    ASSERT_EQ(ovant("setup"), 0) << output();
    EXPECT_THAT(output(), HasSubstr("Configuration names " + file("kept.mpc") +
                                    ", not this program's template " + installed.string() +
                                    ": kept; \"ovant setup --template '" + installed.string() +
                                    "'\" names this one\n"));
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
         "the plug-in's template " + file("gone.mpc") +
             " (named by its preferences) does not "
             "exist: run \"ovant setup --template FILE\" to name one"},
        {"a template that is a folder",
         [&] { writeFile(hive, hiveNaming(runtime_.folder().string())); },
         "the plug-in's template " + runtime_.folder().string() +
             " (named by its preferences) is no file: run \"ovant setup\""},
        {"a registry that is corrupt",
         [&] {
             ASSERT_EQ(ovant("setup"), 0) << output();
             std::string text = readFile(hive);
             text.erase(text.find("\\Quelt\"") + 6, 1);  // an unterminated quote
             writeFile(hive, text);
         },
         "registry file " + hive + " is corrupt: line "},
        {"a template that does not read",
         [&] {
             writeFile(file("bad.mpc"), readFile(binaries_ + "/lib/Ovant Halvex.mpc"));
             ASSERT_EQ(ovant("setup --template '" + file("bad.mpc") + "'"), 0) << output();
             writeFile(file("bad.mpc"), "<TemplateData");
         },
         "ovant: the plug-in \"OvantHalvex.CHalvexPlugIn\" did not come up: " + file("bad.mpc") +
             " is not a well-formed document"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(hive);
        c.spoil();
        EXPECT_EQ(ovant("list-tests"), kExitFailed) << c.what;
        const std::string told = output();
        EXPECT_THAT(told, HasSubstr(c.says)) << c.what;
        // The reason alone: the chain of error numbers only with --verbose.
        EXPECT_THAT(told, ::testing::Not(HasSubstr("0x"))) << c.what;
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << c.what << "\n" << told;
        if (std::string(c.what) != "nothing installed") {
            EXPECT_THAT(told, ::testing::Not(HasSubstr("not installed"))) << c.what;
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
        writeFile(file("survey.xml"),
                  "<TestTemplate><TestElement PlugIn=\"Halvex\" "
                  "TestID=\"1300\"/></TestTemplate>\n");
        writeFile(file("na.txt"), "window FHalvexTestGuide press xtbToolbar 301\n");
        ASSERT_EQ(ovant("run '" + file("survey.xml") + "' --operator '" + file("na.txt") +
                        "' --results '" + results + "'"),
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

// A survey status read back is what the checklist items stored with it give: edited by hand,
// it is told with its place, printed as judged again, and the report ends with exit code 1.
TEST_F(SurveyJob, AStoredSurveyStatusIsJudgedAgainFromItsChecklist) {
    struct Case {
        bool filled;  // the filled fixture (a failed item stored) in place of the one marked NA
        const char* code;
        const char* told;
        const char* heading;
    };
    const Case cases[] = {
        {false, "1",
         "\"pass\" of test 1300 (line # has no checklist item stored behind it: "
         "judged again it is \"not evaluated\"",
         "not evaluated"},
        {false, "2",
         "\"fail\" of test 1300 (line # has no checklist item stored behind it: "
         "judged again it is \"not evaluated\"",
         "not evaluated"},
        {false, "0",
         "\"not evaluated\" of test 1300 (line # has no checklist item stored "
         "behind it: it stays not evaluated",
         "not evaluated"},
        {true, "1",
         "\"pass\" of test 1300 (line # does not follow from its checklist: judged "
         "again it is \"fail\"",
         "fail"},
    };
    const std::string results = file("survey.results.xml");
    ASSERT_NO_FATAL_FAILURE(runSurveyMarkedNA(results));
    const std::string run = readFile(results);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        std::string xml = run;
        const std::size_t from = xml.find("<ResultItem");
        if (c.filled) {
            std::string survey = readFile(OVANT_SURVEY_FIXTURE);
            survey = survey.substr(survey.find("<ResultItem"));
            const std::size_t to = xml.find("</ResultItem>", from);
            xml.replace(from, to + std::string("</ResultItem>").size() - from, survey);
        }
        const std::string code = "<Status Code=\"";
        const std::size_t at = xml.find(code, from) + code.size();
        xml.replace(at, 1, c.code);
        writeFile(file("edited.xml"), xml);
        EXPECT_EQ(
            ovant("report '" + file("edited.xml") + "' --pdf '" + file("e.pdf") + "' --options 6"),
            kExitFailed)
            << output();
        std::string told = std::string("Judged again: The stored status ") + c.told;
        const std::size_t place = told.find('#');
        EXPECT_THAT(output(), HasSubstr(told.substr(0, place))) << output();
        EXPECT_THAT(output(), HasSubstr(told.substr(place + 1))) << output();
        EXPECT_THAT(pdfText(file("e.pdf"), file("e.txt")),
                    HasSubstr(std::string("MQSA Survey: ") + c.heading));
    }
}

// The survey's kVp rows are test 900's: a run of test 1200 alone leaves them NA, whatever
// test 1200 gave, and the rows it measures (the output rate) print its marks.
TEST_F(SurveyJob, TheSurveysKvpRowsReadNAWithoutTheKvpTest) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const auto folder = kJob / ".." / "mammo-output";
    std::string job = readFile((folder / "mammo-output.xml").string());
    job.insert(job.find("</TestTemplate>"), "<TestElement PlugIn=\"Halvex\" TestID=\"1300\"/>");
    writeFile(file("mammo.xml"), job);
    writeFile(file("operator.txt"), readFile((folder / "operator.txt").string()) +
                                        "window FHalvexTestGuide press xtbToolbar 301\n");
    const Simulator simulator(binaries_, (folder / "exposures.txt").string());
    ASSERT_TRUE(simulator.ready());
    const std::string results = file("mammo.results.xml");
    ovant("run '" + file("mammo.xml") + "' --operator '" + file("operator.txt") + "' --results '" +
          results + "'");
    EXPECT_THAT(output(), HasSubstr("  1300  MQSA Survey  marked not applicable by the operator"))
        << output();
    ovant("report '" + results + "' --pdf '" + file("m.pdf") + "' --options 6");
    const std::string text = pdfText(file("m.pdf"), file("m.txt"));
    EXPECT_THAT(text, HasSubstr("Measured average kVp within + 5% of indicated kVp NA NA"));
    EXPECT_THAT(text, HasSubstr("kVp coefficient of variation < 0.02 NA NA"));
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

    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("s.pdf") + "' --options 20"),
              kExitTestsFailed)
        << output();
    const std::string text = pdfText(file("s.pdf"), file("s.txt"));
    // Golden lines, blanks collapsed, each group on one page and the groups in page order.
    const std::vector<std::vector<std::string>> groups{
        {"General Information:", "Site visited on the survey date.", "Collimation:",
         "Light field slightly off to the left;", "checked twice.", "Artifact Eval:"},
        {"Artifact line 60: faint streaks near the chest wall", "Viewbox:", "Viewbox 2 flickers."},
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
        {"Trainee or Assistant Log",
         "Supervising Medical Physicist: Signature:", "Trainee or Assistant: Signature:",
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
            lines.push_back(first == std::string::npos ? "" : line.substr(first, last - first + 1));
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
    EXPECT_EQ(std::system(
                  ("pdftoppm -r 60 -png '" + file("s.pdf") + "' '" + pictures + "/page'").c_str()),
              0);
}

// The text of a saved survey configuration's collimation set-ups, cell by cell.
std::vector<std::string> collimationCells(const std::string& saved) {
    const std::string open = "<DeviXrayLightField>";
    const std::size_t start = saved.find(open);
    if (start == std::string::npos) {
        return {};
    }
    const std::string text = saved.substr(
        start + open.size(), saved.find("</DeviXrayLightField>") - start - open.size());
    std::vector<std::string> cells;
    const std::string separator = "[\xC2\xA4]";
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, from)) {
        cells.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    cells.push_back(text.substr(from));
    return cells;
}

// The survey's set-ups edited on its page by a script: a size typed with a decimal comma is
// kept as typed, and shown with a point where the locale has one.
TEST_F(Job, TheSurveySetUpsAreEditedOnItsPage) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string survey = file("survey.xml");
    writeFile(survey,
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"1300\"/></TestTemplate>\n");
    writeFile(
        file("comma.txt"),
        "window FConfigureElement cell isc.flxDeviation2 1 3 ; type isc.txtEdit \"18,5x24\" ; "
        "choose isc.lstSelectConfiguration 2 ; click isc.chkOverride ; click cmdOK\n");
    ASSERT_EQ(ovant("configure '" + survey + "' --operator '" + file("comma.txt") + "'",
                    "LC_ALL=de_DE.UTF-8"),
              0)
        << output();
    EXPECT_EQ(output(), "1 of 1 test element changed; " + survey + " saved\n");
    std::string saved = readFile(survey);
    auto cells = collimationCells(saved);
    ASSERT_EQ(cells.size(), 12u) << saved;
    EXPECT_EQ(cells[9], "18,5x24");
    EXPECT_THAT(saved, HasSubstr("<OverridePrint>False</OverridePrint>"));

    writeFile(file("point.txt"),
              "window FConfigureElement cell isc.flxDeviation2 1 4 ; type isc.txtEdit \"24x30\" ; "
              "click cmdOK\n");
    ASSERT_EQ(
        ovant("configure '" + survey + "' --operator '" + file("point.txt") + "'", "LC_ALL=C"), 0)
        << output();
    EXPECT_EQ(output(), "1 of 1 test element changed; " + survey + " saved\n");
    saved = readFile(survey);
    cells = collimationCells(saved);
    ASSERT_EQ(cells.size(), 12u) << saved;
    EXPECT_EQ(cells[9], "18.5x24");
    EXPECT_EQ(cells[10], "24x30");
    EXPECT_THAT(saved, HasSubstr("<OverridePrint>False</OverridePrint>"));
}

// A survey entered by the operator's script: pages picked, the distance typed, cells clicked
// and typed with Enter, every checklist item ticked (item 4 Fail), then Next.
TEST_F(Job, ASurveyEnteredByScriptIsMarkedAndSaved) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("t1300.xml"),
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"1300\"/></TestTemplate>\n");
    std::string script =
        "window FHalvexTestGuide choose irvResult.lstMQSA 4 ; "
        "type irvResult.txtSID \"65\" ; cell irvResult.flxDeviation2 2 1 ; "
        "type irvResult.txtEdit \"0.3\\n0.5\\n\" ; "
        "choose irvResult.lstMQSA 6 ; cell irvResult.flxThicknesskvpTracking 4 7 ; "
        "type irvResult.txtEdit \"1.45\" ; choose irvResult.lstMQSA 3";
    for (int row = 2; row <= 54; ++row) {
        if (row != 15 && row != 16 && row != 28 && row != 40) {
            script +=
                " ; cell irvResult.sGridResult " + std::to_string(row) + (row == 5 ? " 3" : " 2");
        }
    }
    writeFile(file("survey.txt"), script + " ; press xtbToolbar 103\n");
    const std::string results = file("t1300.results.xml");
    // Item 4 is marked Fail: the run completes with a failed test.
    ASSERT_EQ(ovant("run '" + file("t1300.xml") + "' --operator '" + file("survey.txt") +
                    "' --results '" + results + "'"),
              kExitTestsFailed)
        << output();
    const std::string saved = readFile(results);
    EXPECT_THAT(statuses(saved), ::testing::ElementsAre("1300:2"));
    EXPECT_THAT(saved, HasSubstr("/Pass/Pass/Pass/Fail/Pass/"));
    std::size_t marks = 0;
    for (std::size_t at = saved.find("<Measurement Key="); at != std::string::npos;
         at = saved.find("<Measurement Key=", at + 1)) {
        ++marks;
    }
    EXPECT_EQ(marks, 49U);

    // The summary judges the light field the script entered; the sections left empty were
    // measured by nothing and read so, neither pass nor fail.
    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("s.pdf") + "' --options 4"),
              kExitTestsFailed)
        << output();
    const std::string text = pdfText(file("s.pdf"), file("s.txt"));
    EXPECT_THAT(text, HasSubstr("light field is less than 2% of SID Pass Pass\n"));
    EXPECT_THAT(text, HasSubstr("large focal spot Not measured Not measured\n"));
    EXPECT_THAT(text, HasSubstr("AEC density control function is adequate Not measured NA\n"));
    EXPECT_THAT(text, HasSubstr("masses are visible Not measured Not measured\n"));
}

// The survey takes no exposures and has no Start: a script that presses Start, or leaves its
// checklist unmarked, is told what the survey waits for, as the script's own fault, never as a
// detector lost.
TEST_F(Job, ASurveyScriptThatGoesWrongIsToldWhatTheSurveyWaitsFor) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("t1300.xml"),
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"1300\"/></TestTemplate>\n");
    const std::string waits =
        "a mark on every item of its checklist irvResult.sGridResult, then Next";
    const struct {
        const char* script;
        std::string said;
    } cases[] = {
        {"window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n",
         ":1: the window FHalvexTestGuide of test 1300 (MQSA Survey) shows no enabled button 202 "
         "on xtbToolbar (it waits for " +
             waits + "); closed as by its close box"},
        {"window FHalvexTestGuide press xtbToolbar 103\n",
         ":1: the window FHalvexTestGuide of test 1300 (MQSA Survey) shows no enabled button 103 "
         "on xtbToolbar (it waits for " +
             waits + "); closed as by its close box"},
        {"window FHalvexTestGuide choose irvResult.lstMQSA 4\n",
         ":1: the window FHalvexTestGuide of test 1300 (MQSA Survey) waits for " + waits +
             " after this line's actions, and the script has no more for it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        writeFile(file("survey.txt"), c.script);
        EXPECT_EQ(ovant("run '" + file("t1300.xml") + "' --operator '" + file("survey.txt") +
                        "' --results '" + file("t1300.results.xml") + "'"),
                  kExitFailed);
        EXPECT_THAT(output(), HasSubstr(file("survey.txt") + c.said)) << output();
        EXPECT_THAT(output(), HasSubstr("the operator's script went wrong"));
        EXPECT_THAT(output(), ::testing::Not(HasSubstr("detector")));
        EXPECT_THAT(output(), ::testing::Not(HasSubstr("Start)")));
    }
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
              "choose isc.lstSelectConfiguration 4 ; click isc.chkOverride ; click cmdOK\n"
              "window FConfigureElement type isc.txtFilmType \"Kodak\" ; "
              "type isc.txtSID \"65\" ; click cmdOK\n");
    ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("script.txt") + "'"), 0)
        << output();
    EXPECT_THAT(output(), HasSubstr("2 of 2 test elements changed; " + path + " saved\n"));
    const std::string saved = readFile(path);
    // Centimetres (SDDUnit 2) are stored as the code 1, inches as 2.
    EXPECT_THAT(saved, HasSubstr("<SDDUnit>1</SDDUnit>")) << saved;
    EXPECT_THAT(saved, HasSubstr("<OverridePrint>False</OverridePrint>"));
    EXPECT_THAT(saved, HasSubstr("<NumberOfExposures>3</NumberOfExposures>"));
    EXPECT_THAT(saved, HasSubstr("<FilmType>Kodak</FilmType>"));
    EXPECT_THAT(saved, HasSubstr("<SID>65</SID>"));

    // Opened and left with OK untouched, or changed and left with the close box (Cancel):
    // nothing changed, nothing saved.
    writeFile(file("look.txt"),
              "window FConfigureElement click cmdOK\n"
              "window FConfigureElement type isc.txtFilmType \"Agfa\" ; close\n");
    ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("look.txt") + "'"), 0)
        << output();
    EXPECT_THAT(output(), HasSubstr("0 of 2 test elements changed\n"));
    EXPECT_EQ(readFile(path), saved);
}

// A template saved again with no change to an element keeps that element's bytes: every test
// ID the plug-in offers, with and without limits of its own, and a group. The first element
// has its Skip option toggled at each configure (so the template is saved); the rest are
// opened and closed untouched.
TEST_F(Job, ATemplateSettlesFromItsFirstSave) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string limits =
        "<ExpectedResult><Standard ID=\"OWN\" Name=\"own\" Flags=\"1\">"
        "<Result Key=\"ER kVp Avg\" Unit=\"kV\"><High Type=\"Y\">5.5</High>"
        "<Low Type=\"X+Y\">-1</Low></Result></Standard></ExpectedResult>";
    std::string elements = "<TestElement PlugIn=\"Halvex\" TestID=\"200\"/>";
    std::string script =
        "window FConfigureElement choose isc.lstSelectConfiguration 4 ; "
        "choose isc.xtgTestGuideConfig.lstSettings 1 ; click cmdOK\n";
    for (const int id : {100, 200, 300, 500, 700, 900, 1100, 1200, 1300}) {
        const std::string open = "<TestElement PlugIn=\"Halvex\" TestID=\"" + std::to_string(id);
        elements += open + "\"/>" + open + "\">" + limits + "</TestElement>";
        script += "window FConfigureElement click cmdOK\nwindow FConfigureElement click cmdOK\n";
    }
    // The group has no page; its test has one.
    elements +=
        "<TestElement PlugIn=\"Halvex\" TestID=\"1\">"
        "<TestElement PlugIn=\"Halvex\" TestID=\"100\"/></TestElement>";
    script += "window FConfigureElement click cmdOK\n";
    const std::string path = file("all.xml");
    writeFile(path, "<TestTemplate>" + elements + "</TestTemplate>\n");
    writeFile(file("script.txt"), script);
    std::vector<std::string> saved;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("script.txt") + "'"), 0)
            << output();
        EXPECT_THAT(output(), HasSubstr("1 of 20 test elements changed"));
        saved.push_back(readFile(path));
    }
    EXPECT_EQ(saved[2], saved[0]);
    // The second save differs in the toggled option alone.
    std::string second = saved[1];
    const std::string from = "<TestGuideSettings Flags=\"3\" />";
    const auto at = second.find(from);
    ASSERT_NE(at, std::string::npos) << second;
    second.replace(at, from.size(), "<TestGuideSettings Flags=\"2\" />");
    EXPECT_EQ(second, saved[0]);
}

// The editors through the page of test 200: an exposure added, its kVp typed in the list's
// cell editor and its box ticked, Gy chosen in the dosimeter editor, "Enable Skip button"
// cleared in the test-guide editor; the saved template holds each of them.
TEST_F(Job, ConfigureEditorsChangeTheTemplate) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string path = file("t200.xml");
    writeFile(path,
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"200\"/></TestTemplate>\n");
    writeFile(file("script.txt"),
              "window FConfigureElement press isc.XImportWaveform1.tbrShock pluss ; "
              "cell isc.XImportWaveform1.lvwConfig 2 4 ; "
              "type isc.XImportWaveform1.txtEdit \"95\" ; "
              "check isc.XImportWaveform1.lvwConfig 2 ; "
              "choose isc.MeasureMentSettings1.cmbSelectDoseUnits Gy ; "
              "choose isc.lstSelectConfiguration 2 ; choose isc.xTVSettings.cmbDose Gy ; "
              "choose isc.lstSelectConfiguration 4 ; choose isc.xtgTestGuideConfig.lstSettings 1 ; "
              "click cmdOK\n");
    ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("script.txt") + "'"), 0)
        << output();
    EXPECT_THAT(output(), HasSubstr("1 of 1 test element changed; " + path + " saved\n"));
    const std::string saved = readFile(path);
    EXPECT_THAT(saved, HasSubstr("<NumberOfExposures>2</NumberOfExposures>")) << saved;
    // The first exposure as it was, the new one with the typed kVp and its box ticked.
    EXPECT_THAT(saved, HasSubstr("<NumberOfExposures0>0</NumberOfExposures0>\n"
                                 "        <MachineKV0>80</MachineKV0>"));
    EXPECT_THAT(saved, HasSubstr("<NumberOfExposures1>1</NumberOfExposures1>\n"
                                 "        <MachineKV1>95</MachineKV1>"));
    EXPECT_THAT(saved, HasSubstr("<MeasurementExposure>2</MeasurementExposure>"));  // Gy
    EXPECT_THAT(saved, HasSubstr("<TVDoseUnit>1</TVDoseUnit>"));                    // Gy
    // "Enable Skip button" cleared, "Enable NA button" kept.
    EXPECT_THAT(saved, HasSubstr("<TestGuideSettings Flags=\"2\" />"));
}

// A template whose test 100 was given a third exposure on its page runs it against the
// simulator: three exposures taken and stored.
TEST_F(Job, AnExposureAddedOnThePageIsTakenInTheRun) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string path = file("t100.xml");
    // Judged by a limit every reading passes: a pass needs a limit that judged.
    writeFile(path,
              "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
              "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"100\"><ExpectedResult>"
              "<Standard ID=\"OWN\" Name=\"Own\"><Result Key=\"ER kVp Avg\" Unit=\"\">"
              "<High Type=\"Y\">1000</High></Result></Standard></ExpectedResult></TestElement>"
              "</TestTemplate>\n");
    writeFile(file("script.txt"),
              "window FConfigureElement click isc.optCentimerters ; "
              "press isc.XImportWaveform1.tbrShock pluss ; "
              "choose isc.lstSelectConfiguration 4 ; click isc.chkOverride ; click cmdOK\n");
    ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("script.txt") + "'"), 0)
        << output();
    ASSERT_THAT(readFile(path), HasSubstr("<NumberOfExposures>3</NumberOfExposures>"));

    writeFile(file("exposures.txt"),
              "kvp=80 dose=1.2 time=100 mas=10\nkvp=80 dose=1.2 time=100 mas=10\n"
              "kvp=80 dose=1.2 time=100 mas=10\n");
    writeFile(file("operator.txt"),
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FScanForDetectors wait\n"
              "window FConnect check lvwDetector AIO0 ; click btnConnect\n");
    const std::string results = file("t100.results.xml");
    ASSERT_EQ(runWithSimulator(path, results), 0) << output();
    EXPECT_THAT(output(), HasSubstr("100  Reproducibility  exposure 1 of 3  pass so far\n"
                                    "100  Reproducibility  exposure 2 of 3  pass so far\n"
                                    "100  Reproducibility  exposure 3 of 3  pass so far\n"))
        << output();
    const std::string xml = readFile(results);
    EXPECT_THAT(statuses(xml), ::testing::ElementsAre("100:1"));
    EXPECT_THAT(xml, HasSubstr("Outcome=\"completed\""));
    std::size_t waveforms = 0;
    for (std::size_t at = xml.find("<Waveform>"); at != std::string::npos;
         at = xml.find("<Waveform>", at + 1)) {
        ++waveforms;
    }
    EXPECT_EQ(waveforms, 3U) << xml;
}

// Tests that set the kV of each exposure (200, 500, 700) read each exposure's kV rows against
// that exposure's kV, not the test's single default (80): a limit computed from the set value
// judges 71 against 70 and 93 against 90, and the PDF prints each beside its own set value.
TEST_F(Job, EachExposureIsJudgedAgainstItsOwnSetKV) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const auto element = [](const char* id, const char* settings, const char* form,
                            const char* bound, const std::string& more = {}) {
        return std::string("<TestElement PlugIn=\"Halvex\" TestID=\"") + id +
               "\"><Configuration><PlugInData PlugIn=\"Halvex\">"
               "<NumberOfExposures>2</NumberOfExposures><MachineKV0>70</MachineKV0>"
               "<MachineKV1>90</MachineKV1>" +
               settings +
               "</PlugInData></Configuration><ExpectedResult><Standard ID=\"OWN\" Name=\"Own\">"
               "<Result Key=\"ER kVp Avg\" Unit=\"\"><High Type=\"" +
               form + "\">" + bound + "</High><Low Type=\"" + form + "\">-" + bound +
               "</Low></Result>" + more + "</Standard></ExpectedResult></TestElement>";
    };
    const char* fluoro =
        "<MeasurementMode>2</MeasurementMode><MachinemA0>2</MachinemA0>"
        "<MachinemA1>3</MachinemA1>";
    const std::string path = file("set-kv.xml");
    writeFile(path,
              "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
              "</SelectedStandards>" +
                  element("500", fluoro, "X+(X*Y%)", "6") +
                  element("200",
                          "<MachinemA0>100</MachinemA0><MachinemA1>100</MachinemA1>"
                          "<MachinemAs0>10</MachinemAs0><MachinemAs1>10</MachinemAs1>"
                          "<MachineTime0>100</MachineTime0><MachineTime1>100</MachineTime1>",
                          "X+(X*Y%)", "6",
                          // The error its pass/fail criterion judges by, bounded too.
                          "<Result Key=\"ER RA Percentage kVp Avg Error\" Unit=\"%\">"
                          "<High Type=\"Y\">6</High><Low Type=\"Y\">-6</Low></Result>") +
                  element("700", fluoro, "X+Y", "4") + "</TestTemplate>\n");
    writeFile(
        file("exposures.txt"),
        "mode=fluoro kvp=71 dose=1.2 time=2000 ma=2\nmode=fluoro kvp=95 dose=2.4 time=2000 ma=3\n"
        "kvp=71 dose=1.2 time=100 mas=10\nkvp=93 dose=1.2 time=100 mas=10\n"
        "mode=fluoro kvp=71 dose=1.2 time=500 ma=2\nmode=fluoro kvp=92 dose=1.2 time=500 ma=3\n");
    writeFile(file("operator.txt"),
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FScanForDetectors wait\n"
              "window FConnect check lvwDetector AIO0 ; click btnConnect\n");
    const std::string results = file("set-kv.results.xml");
    ASSERT_EQ(runWithSimulator(path, results), 0) << output();
    EXPECT_THAT(statuses(readFile(results)), ::testing::ElementsAre("500:1", "200:1", "700:1"));
    EXPECT_THAT(readFile(results), ::testing::Not(HasSubstr("<PresetValue>80</PresetValue>")));
    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("set-kv.pdf") + "'"), 0) << output();
    const std::string text = pdfText(file("set-kv.pdf"), file("set-kv.txt"));
    // Set value, reading, unit, the limits computed from the set value, the standard.
    for (const char* row : {"kVp Avg 70 71 KV 74.2 65.8 Own", "kVp Avg 90 95 KV 95.4 84.6 Own",
                            "kVp Avg 90 93 KV 95.4 84.6 Own", "kVp Avg 70 71 KV 74 66 Own",
                            "kVp Avg 90 92 KV 94 86 Own", "kVp Max 90 "}) {
        EXPECT_THAT(text, HasSubstr(row)) << text;
    }
    EXPECT_THAT(text, ::testing::Not(HasSubstr("kVp Avg 80 "))) << text;
}

// Test 1200 gives one rate whatever the exposure unit: 8.3 mGy in 1.1 s is 950.74 mR in 1.1 s,
// 864.31 mR/s and 7.55 mGy/s in gray as in roentgen, and passes the 800 mR/s and 7 mGy/s it
// failed when the gray dose was taken as a tenth of the roentgen's.
TEST_F(Job, MammoOutputInGrayIsThatInRoentgen) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("exposures.txt"), "mode=mammo kvp=28 dose=8.3 time=1100 mas=100\n");
    writeFile(file("operator.txt"),
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FScanForDetectors wait\n"
              "window FConnect check lvwDetector AIO0 ; click btnConnect\n");
    for (const char* unit : {"1", "2"}) {
        SCOPED_TRACE(std::string("MeasurementExposure ") + unit);
        const std::string path = file(std::string("output-") + unit + ".xml");
        writeFile(path, std::string("<TestTemplate><SelectedStandards><Standard ID=\"OWN\" "
                                    "Name=\"Own\"/></SelectedStandards>"
                                    "<TestElement PlugIn=\"Halvex\" TestID=\"1200\"><Configuration>"
                                    "<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>1"
                                    "</NumberOfExposures><MeasurementMode>3</MeasurementMode>"
                                    "<MachinemAs0>100</MachinemAs0><MeasurementExposure>") +
                            unit +
                            "</MeasurementExposure><MachineKV>28</MachineKV></PlugInData>"
                            "</Configuration><ExpectedResult><Standard ID=\"OWN\" Name=\"Own\">"
                            "<Result Key=\"ER Exposure Rate(mR/sec)\" Unit=\"\"><Low Type=\"Y\">"
                            "800</Low></Result><Result Key=\"ER Air Kerma Rate(mGy/sec)\" "
                            "Unit=\"\"><Low Type=\"Y\">7</Low></Result></Standard>"
                            "</ExpectedResult></TestElement></TestTemplate>\n");
        const std::string results = file(std::string("output-") + unit + ".results.xml");
        ASSERT_EQ(runWithSimulator(path, results), 0) << output();
        const std::string pdf = file(std::string("output-") + unit + ".pdf");
        ASSERT_EQ(ovant("report '" + results + "' --pdf '" + pdf + "'"), 0) << output();
        const std::string text = pdfText(pdf, file("output.txt"));
        EXPECT_THAT(text, HasSubstr("Exposure Rate 864.31 mR/sec 800 Own")) << text;
        EXPECT_THAT(text, HasSubstr("Air Kerma Rate 7.55 mGy/sec 7 Own")) << text;
    }
}

// Each dose unit through the run and the report: one test of tests 500 to 1200 in R or Gy on
// the all-in-one detector, or in C on the dosimeter (its only unit of charge), judged by
// limits written in the unit the row shows. The simulator's doses are in mGy; 1 mR is 0.00873
// mGy of air kerma, so 1.2 mGy reads 137.457 mR and 4.365 mGy 500 mR. In fluoroscopy the
// detector gives R or mGy, elsewhere mR or uGy. The dosimeter in C gives the charge of its
// selected chamber (RC6, 9.12e6 R/C): 1.2 mGy is 0.137457 R / 9.12e6 = 1.50721e-8 C, and its
// rate the current, C per second, in A.
struct UnitCase {
    const char* name;
    const char* unit;  // "R", "Gy" or "C"
    int testID;
    std::string settings;  // the test's own configuration
    std::string limits;    // the standard's results
    const char* exposures;
    int exit;
    const char* told;  // what the run tells of a limit that judges nothing, or nothing
    // key: value:status, an exponent written "E" (judged() writes each stored one so)
    std::vector<std::pair<const char*, std::vector<std::string>>> judged;
    std::vector<const char*> printed;  // in the report, blanks collapsed
    // The unit's setting as written in place of its code ("Gy" for 2), or nothing.
    const char* written = nullptr;
};

void PrintTo(const UnitCase& c, std::ostream* out) {
    *out << c.name;
}

class Units : public Job, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(Units, EachValueIsJudgedAndPrintedInItsRowsUnit) {
    const UnitCase& c = GetParam();
    // The dosimeter's dose unit (0 R, 1 Gy, 2 C), or the all-in-one detector's exposure unit.
    const std::string unit = c.unit;
    const bool dosimeter = unit == "C" || unit.starts_with("dosimeter");
    const std::string code = dosimeter ? (unit == "C"            ? "2"
                                          : unit.ends_with("Gy") ? "1"
                                                                 : "0")
                                       : (unit == "R" ? "1" : "2");
    const std::string written = c.written != nullptr ? c.written : code;
    const std::string unitSetting =
        dosimeter ? "<DetectorName>3</DetectorName><TVDoseUnit>" + written + "</TVDoseUnit>"
                  : "<MeasurementExposure>" + written + "</MeasurementExposure>";
    const auto exposures = std::count(c.exposures, c.exposures + std::strlen(c.exposures), '\n');
    writeFile(file("units.xml"),
              "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
              "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"" +
                  std::to_string(c.testID) +
                  "\"><Configuration><PlugInData PlugIn=\"Halvex\"><NumberOfExposures>" +
                  std::to_string(exposures) + "</NumberOfExposures>" + unitSetting + c.settings +
                  "</PlugInData></Configuration><ExpectedResult><Standard ID=\"OWN\" "
                  "Name=\"Own\">" +
                  c.limits + "</Standard></ExpectedResult></TestElement></TestTemplate>\n");
    writeFile(file("exposures.txt"), c.exposures);
    writeFile(file("operator.txt"),
              std::string("window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
                          "window FScanForDetectors wait\n") +
                  (dosimeter ? "window FConnect check lvwDetector DOSE0 ; click btnConnect\n"
                               "box ok \"settings in Custom setup are different\"\n"
                             : "window FConnect check lvwDetector AIO0 ; click btnConnect\n"));
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string results = file("units.results.xml");
    ASSERT_EQ(runWithSimulator(file("units.xml"), results,
                               dosimeter ? std::vector<std::string>{"--detector",
                                                                    "kind=3,serial=200001,link=usb"}
                                         : std::vector<std::string>{}),
              c.exit)
        << output();
    if (c.told != nullptr) {
        EXPECT_THAT(output(), HasSubstr(c.told)) << output();
    } else {
        EXPECT_THAT(output(), ::testing::Not(HasSubstr("judge nothing"))) << output();
    }
    const std::string xml = readFile(results);
    for (const auto& [key, values] : c.judged) {
        EXPECT_EQ(judged(xml, key), values) << key;
    }
    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("units.pdf") + "'"), c.exit)
        << output();
    const std::string text = pdfText(file("units.pdf"), file("units.txt"));
    for (const char* printed : c.printed) {
        EXPECT_THAT(text, HasSubstr(printed)) << text;
    }
}

// Limits of the form "Y" in the key's unit: a result of high and low.
std::string limit(const char* key, const char* unit, const char* high, const char* low = "") {
    std::string result = std::string("<Result Key=\"") + key + "\" Unit=\"" + unit + "\">";
    if (*high != '\0') {
        result += std::string("<High Type=\"Y\">") + high + "</High>";
    }
    if (*low != '\0') {
        result += std::string("<Low Type=\"Y\">") + low + "</Low>";
    }
    return result + "</Result>";
}

const char* const kFluoroKV =
    "<MeasurementMode>2</MeasurementMode><MachineKV0>70</MachineKV0><MachineKV1>90</MachineKV1>"
    "<MachinemA0>2</MachinemA0><MachinemA1>3</MachinemA1>";
const char* const kFluoroKVExposures =
    "mode=fluoro kvp=71 dose=1.2 time=2000 ma=2\nmode=fluoro kvp=95 dose=2.4 time=2000 ma=3\n";
const char* const kRates =
    "<MeasurementMode>2</MeasurementMode><MachineKV0>80</MachineKV0><MachineKV1>80</MachineKV1>"
    "<MachineKV2>80</MachineKV2><MachinemA0>4.5</MachinemA0><MachinemA1>4.5</MachinemA1>"
    "<MachinemA2>4.5</MachinemA2>";
// Each of the three exposures' rates at most high in the unit, the third at most third.
std::string rateLimits(const char* unit, const char* high, const char* third) {
    return limit("ER Maxi. Exposure Rate1", unit, high) +
           limit("ER Maxi. Exposure Rate2", unit, high) +
           limit("ER Maxi. Exposure Rate3", unit, third);
}
const char* const kRateExposures =
    "mode=fluoro kvp=80 dose=1.2 time=500 ma=4.5\nmode=fluoro kvp=80 dose=1.2 time=500 ma=4.5\n"
    "mode=fluoro kvp=80 dose=1.2 time=500 ma=4.5\n";
const char* const kMammoKV =
    "<MeasurementMode>3</MeasurementMode><NameOfTargetFilter>Mo/Mo"
    "</NameOfTargetFilter><MachineKV>28</MachineKV>";
const char* const kMammoKVExposures =
    "mode=mammo kvp=28.2 dose=8 time=1000 mas=100\n"
    "mode=mammo kvp=28.3 dose=8 time=1000 mas=100\n"
    "mode=mammo kvp=28.4 dose=8 time=1000 mas=100\n";
const char* const kAec =
    "<MeasurementMode>3</MeasurementMode><CorrectionFactor>1</CorrectionFactor>"
    "<SourceToDetectorDistance>65</SourceToDetectorDistance><SouceToBuckyDistance>60"
    "</SouceToBuckyDistance><BreastThickness>4.2</BreastThickness><NominalKV>28</NominalKV>"
    "<MeasuredHVL>0.32</MeasuredHVL><GlandularFraction>0.5</GlandularFraction>"
    "<TargetMaterial>Mo</TargetMaterial><Filter>Mo</Filter><MachinemAs0>100</MachinemAs0>"
    "<MachinemAs1>100</MachinemAs1>";
// The coefficient of the exposure at most 0.02, the glandular dose at most high in the unit.
std::string aecLimits(const char* unit, const char* high) {
    return limit("ER Coefficient of Variation Exposure", "", "0.02") +
           limit("ER Computed Average Glandular Dose", unit, high);
}
const char* const kAecExposures =
    "mode=mammo kvp=28 dose=4.365 time=1000 mas=100\nmode=mammo kvp=28 dose=4.5396 time=1000 "
    "mas=100\n";
const char* const kOutput =
    "<MeasurementMode>3</MeasurementMode><MachinemAs0>100</MachinemAs0><MachineKV>28</MachineKV>";
const std::string kFluoroLimits = limit("ER FA kVp Avg", "%", "6", "-6");
const std::string kMammoKVLimits =
    limit("ER Percentage Error", "%", "5", "-5") + limit("ER CV", "", "0.02");
const std::string kOutputLimits = limit("ER Exposure Rate(mR/sec)", "mR/sec", "", "800") +
                                  limit("ER Air Kerma Rate(mGy/sec)", "mGy/sec", "", "8");
const char* const kOutputExposures = "mode=mammo kvp=28 dose=8.3 time=1100 mas=100\n";

// Every exposure and rate judged by its own key, the limit written in the row's unit. A value
// computed over the exposures is stored with each, as the last exposure gave it.
INSTANTIATE_TEST_SUITE_P(
    Job, Units,
    ::testing::Values(
        // 71 kV at 70 set is 1.43 % off, 95 at 90 5.56 %: both within 6 %. 1.2 and 2.4 mGy are
        // 0.137457 and 0.274914 R, the second above 0.2 R; or 1.507204e-8 and 3.014409e-8 C,
        // the second above 2e-8 C, in 2 s: 7.536022e-9 A.
        UnitCase{
            "Fluoro500R",
            "R",
            500,
            kFluoroKV,
            kFluoroLimits + limit("ER Exposure", "R", "0.2"),
            kFluoroKVExposures,
            kExitTestsFailed,
            nullptr,
            {{"ER FA kVp Avg", {"1.43:1", "5.56:1"}}, {"Exposure", {"0.137457:1", "0.274914:2"}}},
            {"Exposure 0.137457 R 0.2 Own", "Exposure 0.274914 R 0.2 Own"}},
        UnitCase{"Fluoro500Gy",
                 "Gy",
                 500,
                 kFluoroKV,
                 kFluoroLimits + limit("ER Exposure", "mGy", "2"),
                 kFluoroKVExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"ER FA kVp Avg", {"1.43:1", "5.56:1"}}, {"Exposure", {"1.2:1", "2.4:2"}}},
                 {"Exposure 1.2 mGy 2 Own", "Exposure 2.4 mGy 2 Own"}},
        UnitCase{"Fluoro500C",
                 "C",
                 500,
                 kFluoroKV,
                 limit("ER Exposure", "C", "2e-8"),
                 kFluoroKVExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"Exposure", {"1.507204E-08:1", "3.014409E-08:2"}}},
                 {"Dose 1.507204E-08 C 2E-08 Own\n", "Dose Rate 7.536022E-09 A\n"}},
        // 1.2 mGy in 0.5 s: 0.274914 R/s, 2.4 mGy/s, 3.014409e-8 A; the third exposure's
        // limit is below it.
        UnitCase{"Rate700R",
                 "R",
                 700,
                 kRates,
                 rateLimits("R/sec", "0.3", "0.25"),
                 kRateExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"ER Maxi. Exposure Rate1", {"0.274914:1"}},
                  {"ER Maxi. Exposure Rate3", {"0.274914:2"}}},
                 {"Exposure Rate 0.274914 R/sec 0.3 Own", "Exposure Rate 0.274914 R/sec 0.25 Own"}},
        UnitCase{"Rate700Gy",
                 "Gy",
                 700,
                 kRates,
                 rateLimits("mGy/sec", "2.6", "2.2"),
                 kRateExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"ER Maxi. Exposure Rate1", {"2.4:1"}}, {"ER Maxi. Exposure Rate3", {"2.4:2"}}},
                 {"Exposure Rate 2.4 mGy/sec 2.6 Own", "Exposure Rate 2.4 mGy/sec 2.2 Own"}},
        // Per minute: 16.49484 R/min, 144 mGy/min.
        UnitCase{
            "Rate700RPerMinute",
            "R",
            700,
            std::string(kRates) + "<MeasurementExposureRateUnit>2</MeasurementExposureRateUnit>",
            rateLimits("R/min", "17", "16"),
            kRateExposures,
            kExitTestsFailed,
            nullptr,
            {{"ER Maxi. Exposure Rate1", {"16.49484:1"}},
             {"ER Maxi. Exposure Rate3", {"16.49484:2"}}},
            {"Exposure Rate 16.49484 R/min 17 Own"}},
        UnitCase{
            "Rate700GyPerMinute",
            "Gy",
            700,
            std::string(kRates) + "<MeasurementExposureRateUnit>2</MeasurementExposureRateUnit>",
            rateLimits("mGy/min", "150", "140"),
            kRateExposures,
            kExitTestsFailed,
            nullptr,
            {{"ER Maxi. Exposure Rate1", {"144:1"}}, {"ER Maxi. Exposure Rate3", {"144:2"}}},
            {"Exposure Rate 144 mGy/min 150 Own"}},
        UnitCase{"Rate700C",
                 "C",
                 700,
                 kRates,
                 limit("ER Exposure", "C", "2e-8") + limit("ER Exposure Rate", "A", "3e-8"),
                 kRateExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"Exposure", {"1.507204E-08:1", "1.507204E-08:1", "1.507204E-08:1"}},
                  {"Exposure Rate", {"3.014409E-08:2", "3.014409E-08:2", "3.014409E-08:2"}}},
                 {"Dose Rate 3.014409E-08 A 3E-08 Own"}},
        // 28.2, 28.3 and 28.4 kV at 28 set: 1.07 % off, a coefficient of variation of
        // 0.003534; 8 mGy is 916.38 mR, 8000 uGy or 1.004803e-7 C.
        UnitCase{"MammoKV900R",
                 "R",
                 900,
                 kMammoKV,
                 kMammoKVLimits + limit("ER Exposure", "mR", "1000"),
                 kMammoKVExposures,
                 kExitOK,
                 nullptr,
                 {{"ER Percentage Error", {"1.07:1", "1.07:1", "1.07:1"}},
                  {"Exposure", {"916.38:1", "916.38:1", "916.38:1"}}},
                 {"Exposure 916.38 mR 1000 Own"}},
        UnitCase{"MammoKV900Gy",
                 "Gy",
                 900,
                 kMammoKV,
                 kMammoKVLimits + limit("ER Exposure", "uGy", "8500"),
                 kMammoKVExposures,
                 kExitOK,
                 nullptr,
                 {{"ER Percentage Error", {"1.07:1", "1.07:1", "1.07:1"}},
                  {"Exposure", {"8000:1", "8000:1", "8000:1"}}},
                 {"Exposure 8000 uGy 8500 Own"}},
        UnitCase{"MammoKV900C",
                 "C",
                 900,
                 kMammoKV,
                 limit("ER Exposure", "C", "1e-7"),
                 kMammoKVExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"Exposure", {"1.004803E-07:2", "1.004803E-07:2", "1.004803E-07:2"}}},
                 {"Dose 1.004803E-07 C 1E-07 Own"}},
        // 500 and 520 mR (4.365 and 4.5396 mGy): a mean of 0.51 R, deviation 0.01414, a
        // coefficient of 0.02773 (above 0.02); the skin exposure (65 / (60 - 4.2))^2 x
        // 0.51 = 0.692 R; the factor for 28 kV, 0.32 mm Al, 4.2 cm and half glandular tissue
        // 165.05 mrad/R, so 114.22 mrad: 1.1422 mGy (0.00873 Gy per R), both within 120 mrad.
        // The dosimeter gives 0.5 and 0.52 R, 0.004365 and 0.0045396 Gy, or 5.482456e-8 and
        // 5.701754e-8 C (the same coefficient; no glandular dose from a charge). What no limit
        // judges keeps seven significant digits (0.6920357 R, 0.0044523 Gy). Every exposure
        // keeps the last one's coefficients and glandular dose, as judged.
        UnitCase{"Aec1100R",
                 "R",
                 1100,
                 kAec,
                 aecLimits("mrad", "120"),
                 kAecExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"ER Coefficient of Variation Exposure", {"0.02773:2", "0.02773:2"}},
                  {"ER Computed Average Glandular Dose", {"114.22:1", "114.22:1"}}},
                 {"Computed Average Glandular Dose 114.22 mrad 120 Own",
                  "Energy Corrected Mean Values 0.51 R", "Inverse Square Corrected Skin 0.692"}},
        UnitCase{"Aec1100Gy",
                 "Gy",
                 1100,
                 kAec,
                 aecLimits("mGy", "1.2"),
                 kAecExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"ER Coefficient of Variation Exposure", {"0.02773:2", "0.02773:2"}},
                  {"ER Computed Average Glandular Dose", {"1.1422:1", "1.1422:1"}}},
                 {"Computed Average Glandular Dose 1.1422 mGy 1.2 Own",
                  "Energy Corrected Mean Values 0.0044523 Gy",
                  "Inverse Square Corrected Skin 0.006041"}},
        // A limit in the other unit's mrad judges nothing, and is told.
        UnitCase{"Aec1100GyLimitInMrad",
                 "Gy",
                 1100,
                 kAec,
                 aecLimits("mrad", "120"),
                 kAecExposures,
                 kExitFailed,
                 "The limits of \"ER Computed Average Glandular Dose\" in the standard \"OWN\" "
                 "judge nothing: its unit \"mrad\" is not the unit its rows are judged in, "
                 "\"mGy\"",
                 {{"ER Computed Average Glandular Dose", {"1.1422:0", "1.1422:0"}}},
                 {"Computed Average Glandular Dose 1.1422 mGy not judged Own\n"}},
        UnitCase{"Aec1100DosimeterR",
                 "dosimeter R",
                 1100,
                 kAec,
                 aecLimits("mrad", "120"),
                 kAecExposures,
                 kExitTestsFailed,
                 nullptr,
                 {},
                 {"Computed Average Glandular Dose 114.2", "Inverse Square Corrected Skin 0.692"}},
        UnitCase{
            "Aec1100DosimeterGy",
            "dosimeter Gy",
            1100,
            kAec,
            aecLimits("mGy", "1.2"),
            kAecExposures,
            kExitTestsFailed,
            nullptr,
            {},
            {"Computed Average Glandular Dose 1.142", "Inverse Square Corrected Skin 0.00604"}},
        UnitCase{
            "Aec1100C",
            "C",
            1100,
            kAec,
            limit("ER Coefficient of Variation Exposure", "", "0.02"),
            kAecExposures,
            kExitTestsFailed,
            nullptr,
            {{"ER Coefficient of Variation Exposure", {"0.02773:2", "0.02773:2"}}},
            {"Dose 5.482456E-08 C\n", "SD Dose 1.55067", "Inverse Square Corrected Skin 7.588"}},
        // 8.3 mGy in 1.1 s: 950.74 mR, 864.31 mR/s and 7.55 mGy/s, below 8; 1.042483e-7 C and
        // 9.477119e-8 A on the dosimeter.
        UnitCase{"Output1200R",
                 "R",
                 1200,
                 kOutput,
                 kOutputLimits,
                 kOutputExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"ER Exposure Rate(mR/sec)", {"864.31:1"}},
                  {"ER Air Kerma Rate(mGy/sec)", {"7.55:2"}}},
                 {"Exposure Rate 864.31 mR/sec 800 Own", "Air Kerma Rate 7.55 mGy/sec 8 Own"}},
        UnitCase{"Output1200Gy",
                 "Gy",
                 1200,
                 kOutput,
                 kOutputLimits,
                 kOutputExposures,
                 kExitTestsFailed,
                 nullptr,
                 {{"ER Exposure Rate(mR/sec)", {"864.31:1"}},
                  {"ER Air Kerma Rate(mGy/sec)", {"7.55:2"}}},
                 {"Exposure Rate 864.31 mR/sec 800 Own", "Air Kerma Rate 7.55 mGy/sec 8 Own"}},
        UnitCase{"Output1200C",
                 "C",
                 1200,
                 kOutput,
                 limit("ER Exposure Rate", "A", "", "9e-8"),
                 kOutputExposures,
                 kExitOK,
                 nullptr,
                 {{"Exposure Rate", {"9.477119E-08:1"}}},
                 {"Dose 1.042483E-07 C\n", "Dose Rate 9.477119E-08 A 9E-08 Own"}},
        // A unit written so that it does not read is told where it stands, and no limit
        // judges the rows whose unit follows it (in the unit taken in its place, R): a limit
        // of no unit would pass 0.274914 R/sec below 0.3 as if it were mGy/sec.
        UnitCase{"Rate700DoseUnitAWord",
                 "Gy",
                 700,
                 kRates,
                 rateLimits("", "0.3", "0.25"),
                 kRateExposures,
                 kExitFailed,
                 "The limits of \"ER Maxi. Exposure Rate1\" in the standard \"OWN\" judge "
                 "nothing: the unit of its rows (\"R/sec\") follows the setting "
                 "\"MeasurementExposure\" (\"Gy\"), which does not read",
                 {{"ER Maxi. Exposure Rate1", {"0.274914:0"}},
                  {"ER Maxi. Exposure Rate3", {"0.274914:0"}}},
                 {"Exposure Unit Gy (does not read)", "Exposure Rate 0.274914 R/sec not judged"},
                 "Gy"},
        UnitCase{
            "Rate700RateUnitOutOfRange",
            "R",
            700,
            std::string(kRates) + "<MeasurementExposureRateUnit>7</MeasurementExposureRateUnit>",
            rateLimits("", "0.3", "0.25"),
            kRateExposures,
            kExitFailed,
            "follows the setting \"MeasurementExposureRateUnit\" (\"7\"), which does not "
            "read",
            {{"ER Maxi. Exposure Rate1", {"0.274914:0"}}},
            {"Exposure Rate Unit 7 (does not read)"}},
        // The dosimeter's dose unit beyond its codes: its doses have no unit, and no limit
        // judges them.
        UnitCase{"Fluoro500DosimeterDoseUnitFive",
                 "C",
                 500,
                 kFluoroKV,
                 limit("ER Exposure", "", "2e-8"),
                 kFluoroKVExposures,
                 kExitFailed,
                 "follows the setting \"TVDoseUnit\" (\"5\"), which does not read",
                 {},
                 {"Dose Unit 5 (does not read)"},
                 "5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The mAs meter alone (kind 2): no dose, so no dose per mAs, nor its average or coefficient,
// printed as 0; its configuration prints nothing (it has no measurement settings). A "CV"
// limit under "ER mAs" judges no reading, and is told where it stands: the readings it was
// written for stand not judged; the coefficient is judged under "ER CV mAs", and being a ratio
// it carries no unit. The average keeps the readings' digits, the coefficient has two
// decimals as every judged one.
TEST_F(Job, AnMasMeterAloneIsPrintedAsMeasured) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string path = file("mas.xml");
    writeFile(path,
              "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
              "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"100\"><Configuration>"
              "<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>3</NumberOfExposures>"
              "<MachineKV>80</MachineKV><MachinemAs>10</MachinemAs><DetectorName>2</DetectorName>"
              "</PlugInData></Configuration><ExpectedResult><Standard ID=\"OWN\" Name=\"Own\">"
              "<Result Key=\"ER mAs\" Unit=\"\"><High Type=\"CV\">0.05</High></Result>"
              "<Result Key=\"ER CV mAs\" Unit=\"\"><High Type=\"Y\">0.05</High></Result>"
              "</Standard></ExpectedResult></TestElement></TestTemplate>\n");
    writeFile(file("exposures.txt"),
              "kvp=80 dose=1.2 time=100 mas=10.1\n"
              "kvp=80 dose=1.2 time=100 mas=9.9\n"
              "kvp=80 dose=1.2 time=100 mas=10.2\n");
    writeFile(file("operator.txt"),
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FScanForDetectors wait\n"
              "window FConnect check lvwDetector MAS0 ; click btnConnect\n");
    const std::string results = file("mas.results.xml");
    ASSERT_EQ(runWithSimulator(path, results, {"--detector", "kind=2,serial=100006,link=usb"}),
              kExitFailed)
        << output();
    EXPECT_THAT(
        output(),
        HasSubstr("Passed over: The limits of \"ER mAs\" in the standard \"OWN\" judge "
                  "nothing: its high limit \"0.05\" is of the form \"CV\", which bounds a "
                  "coefficient of variation, and none of its rows is one (line 1, column "));
    EXPECT_THAT(output(), HasSubstr("\"mAs\" is not judged: the limits of \"ER mAs\""));
    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("mas.pdf") + "'"), kExitFailed)
        << output();
    const std::string text = pdfText(file("mas.pdf"), file("mas.txt"));
    for (const char* printed : {"mAs 10.1 mAs not judged Own\n", "mAs 9.9 mAs not judged Own\n",
                                "CV mAs 0.015174 0.05 Own", "Avg mAs 10.06667 mAs"}) {
        EXPECT_THAT(text, HasSubstr(printed)) << text;
    }
    // The mAs meter alone has no measurement settings: no configuration table is printed.
    for (const char* notPrinted : {"Dose/mAs 0", "Configuration Value", "mAs Input Type"}) {
        EXPECT_THAT(text, ::testing::Not(HasSubstr(notPrinted))) << text;
    }
}

// A template prints its configurations: per element the heading without a result word, the
// configuration table and the exposure table, numbers under the user's separator.
TEST_F(Job, ATemplatePrintsItsConfigurations) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string templ =
        "'" + (kJob.parent_path() / "configuration" / "configuration.xml").string() + "'";
    for (const std::string locale : {"C", "de_DE.UTF-8"}) {
        const bool comma = locale != "C";
        const std::string pdf = file("c-" + locale + ".pdf");
        ASSERT_EQ(ovant("report " + templ + " --pdf '" + pdf + "'", "LC_ALL=" + locale), 0)
            << output();
        EXPECT_THAT(output(), HasSubstr("report of 4 tests written to"));
        const std::string text = pdfText(pdf, file("c.txt"));
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.front() == ' ') {
                line.erase(0, 1);
            }
            lines.push_back(line);
        }
        const std::vector<std::string> expected = {
            "Template configuration.xml",
            "200 kVp Accuracy",
            "Detector Mode RADIO",
            "SDD 26 Inches",
            "Generator Setup mA*Time",
            "Focal Spot Size kVp mA ms",
            comma ? "Large 80,5 100 50" : "Large 80.5 100 50",
            "Small 90 200 20",
            "700 Entrance Exposure Rate",
            "kVp mA Phantom Thickness Mode",
            comma ? "80 1,5 2,5 cm Normal" : "80 1.5 2.5 cm Normal",
            "90 2 5 cm High",
            "100 3 10 cm Pulsed",
            "1100 Glandular Dose",
            "Souce to Bucky Distance",
            "mAs",
            "100 Reproducibility",
            "Tavrin Mode Settings",
            "Ion Chamber Name No Ion Chamber"};
        // The report says what it is in its first line.
        const auto first = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return !line.empty(); });
        ASSERT_NE(first, lines.end()) << text;
        EXPECT_EQ(*first, "Test configuration");
        auto at = lines.begin();
        for (const auto& line : expected) {
            at = std::find(at, lines.end(), line);
            ASSERT_NE(at, lines.end()) << locale << ": " << line << "\n" << text;
        }
        EXPECT_THAT(text, ::testing::Not(HasSubstr("Reproducibility: ")));
    }
    const std::string pictures = binaries_ + "/pictures/configuration";
    std::filesystem::create_directories(pictures);
    EXPECT_EQ(
        std::system(
            ("pdftoppm -r 60 -png '" + file("c-C.pdf") + "' '" + pictures + "/page'").c_str()),
        0);
}

// Test 300's adjacency prints as the configuration reads it, and one that does not read as
// written, "(does not read)", as every other value that does not read: never as the "No" it
// counts as.
TEST_F(Job, AnAdjacencyThatDoesNotReadPrintsAsWritten) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const struct {
        const char* written;
        const char* printed;  // the exposure's row; a cell too narrow for it breaks the words
        int exit;
    } cases[] = {{"1", "Yes Small 12.5\n", 0},
                 {"0", "No Small 12.5\n", 0},
                 {"yes", "yes (does not Small 12.5\nread)", 1},
                 {"2", "2 (does not read) Small 12.5\n", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        writeFile(file("a.xml"),
                  std::string("<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"300\">"
                              "<Configuration><PlugInData PlugIn=\"Halvex\"><NumberOfExposures>3"
                              "</NumberOfExposures><MachineKV>80</MachineKV><MachinemAs0>10"
                              "</MachinemAs0><MachinemAs1>12.5</MachinemAs1><MachinemAs2>16"
                              "</MachinemAs2><MachineAdjacent1>") +
                      c.written +
                      "</MachineAdjacent1><MachineAdjacent2>1</MachineAdjacent2></PlugInData>"
                      "</Configuration></TestElement></TestTemplate>\n");
        ASSERT_EQ(ovant("report '" + file("a.xml") + "' --pdf '" + file("a.pdf") + "'"), c.exit)
            << output();
        const std::string text = pdfText(file("a.pdf"), file("a.txt"));
        EXPECT_THAT(text, HasSubstr(c.printed)) << text;
        EXPECT_THAT(text, HasSubstr("Yes Small 16\n")) << text;
        EXPECT_EQ(text.find("(does not") == std::string::npos, c.exit == 0) << text;
    }
}

// Every way a run can end keeps what was measured and says what happened: the stored
// exposures, the summary's lines (the group's first), what the standard error says why, the
// outcome and the exit code. Rows without exposures need no detector.
TEST_F(Job, EveryEndOfARunKeepsWhatWasMeasuredAndSaysWhy) {
    const std::string start =
        "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
        "window FScanForDetectors wait\n"
        "window FConnect check lvwDetector AIO0 ; click btnConnect\n";
    struct End {
        const char* name;
        int exposures;     // of test 100
        int sent;          // by the simulator; 0: no simulator
        std::string kill;  // the line at which the simulator is killed
        std::string script;
        int timeout;
        int exit;
        std::string lines;
        std::string why;
        const char* outcome;
        std::size_t stored;
    };
    const End ends[] = {
        {"time-out with 4 of 5", 5, 4, "", start, 10, kExitFailed,
         "  1  Radiography  stopped by the time-out  (test 100 ended early)\n"
         "    100  Reproducibility  not complete  (4 of 5 exposures, stopped by the time-out)\n"
         "    300  Linearity  not run\n",
         "was judged on 4 of 5 exposures only: the run's time-out stopped it", "failed", 4},
        // The simulator has no fifth exposure to send while the kill is on its way.
        {"detector killed after 4", 5, 4, "exposure 4 of 5",
         start + "window FHalvexTestGuide press xtbToolbar 302\n", 30, kExitFailed,
         "  1  Radiography  not evaluated  (test 100 ended early)\n"
         "    100  Reproducibility  not complete  (4 of 5 exposures, the plug-in showed "
         "\"Connection Lost\")\n"
         "    300  Linearity  skipped by the operator\n",
         "was judged on 4 of 5 exposures only: the plug-in showed \"Connection Lost: ", "completed",
         4},
        // Test 300's Start searches for a detector when the loss was noticed; when it was
        // not yet, that Start finds the detector gone and a second Start searches. The script
        // waits for the search, which ends with the plug-in's box either way (the window's
        // connection watch may add its notice after the box).
        {"detector lost before the next test", 1, 1, "exposure 1 of 1",
         start + "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 202 ; "
                 "press xtbToolbar 103\n"
                 "window FScanForDetectors wait\n",
         30, kExitFailed,
         "  1  Radiography  not evaluated\n    100  Reproducibility  pass\n"
         "    300  Linearity  not evaluated\n1 of 2 tests not evaluated:\n",
         "  300  Linearity: the plug-in showed \"No Detector Found\"", "completed", 1},
        {"NA", 5, 0, "", "window FHalvexTestGuide press xtbToolbar 301\n", 30, kExitOK,
         "  1  Radiography  not applicable\n"
         "    100  Reproducibility  marked not applicable by the operator\n"
         "    300  Linearity  marked not applicable by the operator\n",
         "", "completed", 0},
        {"Skip", 5, 0, "", "window FHalvexTestGuide press xtbToolbar 302\n", 30, kExitOK,
         "  1  Radiography  skipped by the operator\n"
         "    100  Reproducibility  skipped by the operator\n"
         "    300  Linearity  skipped by the operator\n",
         "", "completed", 0},
        {"Abort", 1, 1, "",
         start + "window FHalvexTestGuide press xtbToolbar 101\nbox yes \"abort\"\n", 30,
         kExitAborted,
         "  1  Radiography  aborted\n    100  Reproducibility  pass\n    300  Linearity  not run\n",
         "", "aborted", 1},
        {"every window closed", 5, 0, "",
         "window FHalvexTestGuide close\nwindow FHalvexTestGuide close\n", 30, kExitFailed,
         "  1  Radiography  not evaluated\n    100  Reproducibility  not evaluated\n"
         "    300  Linearity  not evaluated\n2 of 2 tests not evaluated:\n"
         "  100  Reproducibility: its window was closed before anything was measured\n"
         "  300  Linearity: its window was closed before anything was measured\n",
         "the run did nothing: no test was judged or marked by the operator", "failed", 0},
    };
    ASSERT_EQ(ovant("setup"), 0) << output();
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        writeFile(file("t.xml"), radiographyGroup(end.exposures));
        writeFile(file("operator.txt"), end.script);
        std::string exposures;
        for (int i = 0; i < end.sent; ++i) {
            exposures += "kvp=80 dose=1.2 time=100 mas=10\n";
        }
        writeFile(file("exposures.txt"), exposures);
        std::optional<Simulator> simulator;
        if (end.sent > 0) {
            simulator.emplace(binaries_, file("exposures.txt"), std::vector<std::string>{}, 600);
            ASSERT_TRUE(simulator->ready());
        }
        // Each end's own: a run that measured nothing keeps an earlier one's measurements.
        const std::string results = file("t.results.xml");
        std::filesystem::remove(results);
        const int exit =
            ovant("run '" + file("t.xml") + "' --operator '" + file("operator.txt") +
                      "' --results '" + results + "' --timeout " + std::to_string(end.timeout),
                  [&](const std::string& line) {
                      if (!end.kill.empty() && line.find(end.kill) != std::string::npos) {
                          simulator->kill();
                      }
                  });
        EXPECT_EQ(exit, end.exit) << output();
        EXPECT_THAT(output(), HasSubstr(end.lines)) << output();
        EXPECT_THAT(output(), HasSubstr(testing::runEndLine(exit))) << output();
        EXPECT_THAT(output(), HasSubstr(end.why));
        const std::string saved = readFile(results);
        EXPECT_THAT(saved, HasSubstr(std::string("Outcome=\"") + end.outcome + "\""));
        EXPECT_EQ(storedWaveforms(saved), end.stored) << saved;
        if (end.exit == kExitAborted) {
            // The report heads the group as the summary does, and ends as the run did.
            ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("t.pdf") + "'"), kExitAborted)
                << output();
            EXPECT_THAT(pdfText(file("t.pdf"), file("t.txt")), HasSubstr("Radiography: aborted"));
        }
    }
}

// The detector lost while test 100 measured (its simulator killed), in a run that had shown
// a box before (Abort, and No to its question): Start again finds no detector, and the
// operator aborts. The run is told as the detector lost, never as no detector answered.
TEST_F(Job, ADetectorLostThenNotFoundByStartAgainIsToldAsLost) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("t.xml"), radiographyGroup(3));
    writeFile(file("operator.txt"),
              "window FHalvexTestGuide press xtbToolbar 101 ; press xtbToolbar 202 ; "
              "press xtbToolbar 202 ; press xtbToolbar 101\n"
              "box no \"abort\"\n"
              "window FScanForDetectors wait\n"
              "window FConnect check lvwDetector AIO0 ; click btnConnect\n"
              "window FScanForDetectors wait\n"
              "box ok \"No Detector Found\"\n"
              "box yes \"abort\"\n");
    writeFile(file("exposures.txt"),
              "kvp=80 dose=1.2 time=100 mas=10\n"
              "kvp=80 dose=1.2 time=100 mas=10\n");
    Simulator simulator(binaries_, file("exposures.txt"), {}, 600);
    ASSERT_TRUE(simulator.ready());
    const std::string results = file("t.results.xml");
    bool killed = false;
    const int exit = ovant("run '" + file("t.xml") + "' --operator '" + file("operator.txt") +
                               "' --results '" + results + "' --timeout 60",
                           [&](const std::string& line) {
                               if (!killed && line.find("exposure 1 of 3") != std::string::npos) {
                                   simulator.kill();
                                   killed = true;
                               }
                           });
    ASSERT_TRUE(killed) << output();
    EXPECT_EQ(exit, kExitFailed) << output();
    EXPECT_THAT(output(),
                HasSubstr("ovant: the detector was lost during the run: the plug-in said "
                          "\"Connection Lost\" in test 100 (Reproducibility) and found no "
                          "detector when it searched again (\"No Detector Found\"); "))
        << output();
    EXPECT_THAT(output(), HasSubstr("run ended: aborted by the operator, the detector was lost "
                                    "during the run; results saved to " +
                                    results + "\n"));
    EXPECT_THAT(output(), Not(HasSubstr("no detector answered")));
    EXPECT_THAT(readFile(results), HasSubstr("the detector was lost during the run"));
}

// The close box of a test's window while its exposures come in (a person's, in this process)
// ends that test's run: what was measured is judged and saved, the run goes on and the
// command ends well within its time-out, with the exit code of a test judged on fewer
// exposures than configured.
TEST_F(Job, TheCloseBoxDuringExposuresEndsTheTestWithWhatWasMeasured) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("t.xml"), radiographyGroup(5));
    writeFile(file("operator.txt"),
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FScanForDetectors wait\n"
              "window FConnect check lvwDetector AIO0 ; click btnConnect\n"
              "window FHalvexTestGuide press xtbToolbar 302\n");
    std::string exposures;
    for (int i = 0; i < 5; ++i) {
        exposures += "kvp=80 dose=1.2 time=100 mas=10\n";
    }
    writeFile(file("exposures.txt"), exposures);
    const Simulator simulator(binaries_, file("exposures.txt"), {}, 600);
    ASSERT_TRUE(simulator.ready());
    testing::WatchedOutput out;
    std::ostringstream err;
    bool closed = false;
    auto& application = forms::Application::instance();
    const auto watch = application.setTimer(50, [&] {
        if (closed || out.str().find("exposure 2 of 5") == std::string::npos) {
            return;
        }
        for (const auto& form : forms::Forms()) {
            if (form->Name() == "FHalvexTestGuide" && form->Visible()) {
                closed = forms::Unload(*form, forms::unloadFromControlMenu);
            }
        }
    });
    const std::string results = file("t.results.xml");
    const auto began = std::chrono::steady_clock::now();
    const int exit = runCommand({"run", file("t.xml"), "--operator", file("operator.txt"),
                                 "--results", results, "--timeout", "30"},
                                out, err);
    const auto took = std::chrono::steady_clock::now() - began;
    application.killTimer(watch);
    EXPECT_TRUE(closed);
    EXPECT_EQ(exit, kExitFailed) << out.str() << err.str();
    EXPECT_LT(took, std::chrono::seconds(20)) << "the run ended with the window, not the time-out";
    EXPECT_THAT(out.str(), HasSubstr("  1  Radiography  not evaluated  (test 100 ended early)\n"
                                     "    100  Reproducibility  not complete  (2 of 5 "
                                     "exposures, its window was closed)\n"
                                     "    300  Linearity  skipped by the operator\n"
                                     "1 of 2 tests not complete:\n"
                                     "  100  Reproducibility: its window was closed while it "
                                     "measured, after 2 of 5 exposures\n"
                                     "run ended: a test was judged on fewer exposures than "
                                     "configured"))
        << out.str() << err.str();
    EXPECT_EQ(storedWaveforms(readFile(results)), 2U);
}

}  // namespace
}  // namespace ovant
