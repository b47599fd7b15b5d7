// A correct record, template or run reads without a false word, through the built programs:
// results as others store them (each series' copies of its last value, per-exposure statuses,
// no limits beside the statuses, a person's words there) printed again with their runs' exit
// codes and no "Judged again"; every stored status of a series as truthful as the run's
// progress; a limit's unit as a physicist writes it; the operator's Skip and NA read back as
// chosen; a limit that judges nothing named on the paper; templates with nothing to run, or
// without a count, told where they are read.
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Ovant.h"
#include "built_programs.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::pdfText;
using testing::Simulator;

const std::filesystem::path kReadBackJobs = std::filesystem::path(OVANT_JOB_DIR).parent_path();

// Three series in one run: test 900 at 20 kV whose error is 5 %, 5.25 % and 5.5 % (over its
// limit from exposure 2), test 1100 of two exposures 8 and 8.1 mGy, and test 100 of six doses
// whose coefficient of variation is 0.067339 after two exposures, 0.030115 after six (limit
// 0.05; none over the first reading alone).
constexpr const char* kSeries = R"(<TestTemplate>
  <SelectedStandards><Standard ID="OWN" Name="Series"/></SelectedStandards>
  <TestElement PlugIn="Halvex" TestID="900">
    <Configuration><PlugInData PlugIn="Halvex">
      <NumberOfExposures>3</NumberOfExposures><MeasurementMode>3</MeasurementMode>
      <NameOfTargetFilter>Mo/Mo</NameOfTargetFilter><MachineKV>20</MachineKV>
      <MachinemA>100</MachinemA><MachinemAs>100</MachinemAs><MachineTime>1000</MachineTime>
    </PlugInData></Configuration>
    <ExpectedResult><Standard ID="OWN" Name="Series">
      <Result Key="ER Percentage Error" Unit="%"><High>5</High><Low>-5</Low></Result>
      <Result Key="ER CV" Unit=""><High>0.02</High></Result>
    </Standard></ExpectedResult>
  </TestElement>
  <TestElement PlugIn="Halvex" TestID="1100">
    <Configuration><PlugInData PlugIn="Halvex">
      <NumberOfExposures>2</NumberOfExposures><MachinemAs0>100</MachinemAs0>
      <MachinemAs1>100</MachinemAs1><MeasurementMode>3</MeasurementMode>
      <NameOfTargetFilter>Mo/Mo</NameOfTargetFilter><NominalKV>28</NominalKV>
      <MeasuredHVL>0.3</MeasuredHVL><TargetMaterial>Mo</TargetMaterial><Filter>Mo</Filter>
      <SouceToBuckyDistance>60</SouceToBuckyDistance>
      <SourceToDetectorDistance>65</SourceToDetectorDistance>
      <BreastThickness>4.5</BreastThickness><CorrectionFactor>1</CorrectionFactor>
      <GlandularFraction>0.5</GlandularFraction>
    </PlugInData></Configuration>
    <ExpectedResult><Standard ID="OWN" Name="Series">
      <Result Key="ER Coefficient of Variation Exposure" Unit=""><High>0.05</High></Result>
      <Result Key="ER Computed Average Glandular Dose" Unit="mrad"><High>5000</High></Result>
    </Standard></ExpectedResult>
  </TestElement>
  <TestElement PlugIn="Halvex" TestID="100">
    <Configuration><PlugInData PlugIn="Halvex">
      <NumberOfExposures>6</NumberOfExposures><MachineKV>80</MachineKV><MachinemAs>10</MachinemAs>
    </PlugInData></Configuration>
    <ExpectedResult><Standard ID="OWN" Name="Series">
      <Result Key="ER Exposure" Unit=""><High Type="CV">0.05</High></Result>
      <Result Key="ER kVp Avg" Unit=""><High Type="CV">0.05</High></Result>
    </Standard></ExpectedResult>
  </TestElement>
</TestTemplate>
)";

constexpr const char* kSeriesExposures = R"(mode=mammo kvp=21.0 dose=8.0 time=1000 mas=100
mode=mammo kvp=21.1 dose=8.0 time=1000 mas=100
mode=mammo kvp=21.2 dose=8.0 time=1000 mas=100
mode=mammo kvp=28 dose=8.0 time=1000 mas=100
mode=mammo kvp=28 dose=8.1 time=1000 mas=100
kvp=80 dose=1.00 time=100 mas=10
kvp=80 dose=1.10 time=100 mas=10
kvp=80 dose=1.05 time=100 mas=10
kvp=80 dose=1.05 time=100 mas=10
kvp=80 dose=1.05 time=100 mas=10
kvp=80 dose=1.05 time=100 mas=10
)";

// Start and Next in each test's window; the first Start connects the simulated detector.
constexpr const char* kStartEach =
    R"(window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103
window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103
window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103
window FScanForDetectors wait
window FConnect check lvwDetector AIO0 ; click btnConnect
)";

// Each stored row of the key as "value:status", in the order stored (every test's).
std::vector<std::string> storedRows(const std::string& xml, const std::string& key) {
    std::vector<std::string> found;
    const std::regex row("<Measurement Key=\"" + key +
                         "\">(?:(?!</Measurement>)[\\s\\S])*?<Value[^>]*>([^<]*)</Value>"
                         "(?:(?!</Measurement>)[\\s\\S])*?<Status Code=\"(\\d)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), row); it != std::sregex_iterator();
         ++it) {
        found.push_back((*it)[1].str() + ":" + (*it)[2].str());
    }
    return found;
}

// The results in the form that keeps neither the standards judged against nor the limits beside
// each row's status: test 100's coefficients of the kV readings before its last exposure
// passed, as their evaluation passes them, and its first coefficients, over one reading, 0 and
// passed.
std::string withoutJudgedByOrLimits(std::string xml) {
    xml = std::regex_replace(xml, std::regex(R"(\s*<JudgedBy>[\s\S]*?</JudgedBy>)"), "");
    xml = std::regex_replace(xml, std::regex(R"((<Status Code="\d">)[^<]+(</Status>))"), "$1$2");
    for (const std::string key : {"ER Exposure", "ER kVp Avg"}) {
        const auto at = xml.find("<Measurement Key=\"" + key + "\">");
        const auto end = xml.find("</Measurement>", at);
        const auto value = xml.find("<Value", at);
        const auto status = xml.find("<Status Code=\"0\">", at);
        if (value < end && status < end) {
            xml.replace(status, 17, "<Status Code=\"1\">");
            xml.replace(value, xml.find("</Value>", value) - value, "<Value Type=\"1\">0");
        }
    }
    const std::string kv = "<Measurement Key=\"ER kVp Avg\">";
    const auto last = xml.rfind(kv);
    for (auto at = xml.find(kv); at != std::string::npos && at != last; at = xml.find(kv, at + 1)) {
        const auto end = xml.find("</Measurement>", at);
        const auto status = xml.find("<Status Code=\"0\">", at);
        if (status < end) {
            xml.replace(status, 17, "<Status Code=\"1\">");
        }
    }
    return xml;
}

// Replaces the n-th (from 0) status text of the key's rows with text.
std::string withStatusText(std::string xml, const std::string& key, std::size_t n,
                           const std::string& text) {
    auto at = xml.find("<Measurement Key=\"" + key + "\">");
    for (std::size_t i = 0; i < n && at != std::string::npos; ++i) {
        at = xml.find("<Measurement Key=\"" + key + "\">", at + 1);
    }
    const auto open = xml.find('>', xml.find("<Status Code=", at)) + 1;
    xml.replace(open, xml.find("</Status>", open) - open, text);
    return xml;
}

class ReadBack : public testing::BuiltPrograms {
  protected:
    // The report of results: its exit code, and the PDF's text.
    int report(const std::string& results, std::string& text) {
        const std::string pdf = file("r.pdf");
        std::filesystem::remove(pdf);
        const int exit = ovant("report '" + results + "' --pdf '" + pdf + "'");
        text = pdfText(pdf, file("r.txt"));
        return exit;
    }
};

// A run of three series, each judged on every stored exposure as the run judged it live: test
// 900's error over its limit from exposure 2 is stored failed in every exposure (each holds the
// last value), test 1100's coefficient and glandular dose likewise, test 100's coefficient of the
// dose failed where it broke its limit (exposure 2), its coefficients of the kV readings before
// the last stored not evaluated. Printed again, in the form the run stores, in the form without
// limits beside the statuses (words a person wrote there) and with a series judged by its last
// exposure alone, each reads as its run ended.
TEST_F(ReadBack, SeriesReadBackAsTheirRunJudgedThem) {
    writeFile(file("series.xml"), kSeries);
    writeFile(file("op.txt"), kStartEach);
    writeFile(file("exposures.txt"), kSeriesExposures);
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string results = file("series.results.xml");
    {
        const Simulator simulator(binaries_, file("exposures.txt"));
        ASSERT_TRUE(simulator.ready());
        ASSERT_EQ(ovant("run '" + file("series.xml") + "' --operator '" + file("op.txt") +
                        "' --results '" + results + "'"),
                  kExitTestsFailed)
            << output();
    }
    EXPECT_THAT(output(), HasSubstr("900  Mammo kVp Accuracy  exposure 2 of 3  fail so far\n"));
    EXPECT_THAT(output(), HasSubstr("  900  Mammo kVp Accuracy  fail\n"));
    EXPECT_THAT(output(), HasSubstr("  1100  Glandular Dose  pass\n"));
    EXPECT_THAT(output(), HasSubstr("  100  Reproducibility  fail\n"));
    const std::string xml = readFile(results);
    EXPECT_EQ(storedRows(xml, "ER Percentage Error"),
              (std::vector<std::string>{"5.5:2", "5.5:2", "5.5:2"}));
    const auto cv = storedRows(xml, "ER Coefficient of Variation Exposure");
    ASSERT_EQ(cv.size(), 2U);
    EXPECT_EQ(cv[0], cv[1]);
    EXPECT_EQ(cv[1], "0.008784:1");
    const auto dose = storedRows(xml, "ER Computed Average Glandular Dose");
    ASSERT_EQ(dose.size(), 2U);
    EXPECT_EQ(dose[0], dose[1]);
    EXPECT_THAT(dose[1], ::testing::EndsWith(":1"));
    EXPECT_EQ(storedRows(xml, "ER Exposure"),
              (std::vector<std::string>{":0", "0.067339:2", "0.047616:1", "0.038878:1", "0.03367:1",
                                        "0.030115:1"}));
    EXPECT_EQ(storedRows(xml, "ER kVp Avg"),
              (std::vector<std::string>{":0", "0:0", "0:0", "0:0", "0:0", "0:1"}));

    // The last build's: test 900's and 1100's values so far, passed without limits.
    std::string lastBuild = xml;
    for (const auto& [value, n] :
         std::vector<std::pair<std::string, std::size_t>>{{"5", 0}, {"5.25", 1}}) {
        auto at = lastBuild.find("<Measurement Key=\"ER Percentage Error\">");
        for (std::size_t i = 0; i < n; ++i) {
            at = lastBuild.find("<Measurement Key=\"ER Percentage Error\">", at + 1);
        }
        const auto open = lastBuild.find('>', lastBuild.find("<Value", at)) + 1;
        lastBuild.replace(open, lastBuild.find('<', open) - open, value);
        lastBuild = withStatusText(lastBuild, "ER Percentage Error", n, "");
        const auto code = lastBuild.find("<Status Code=\"2\">", at);
        lastBuild.replace(code, 17, "<Status Code=\"1\">");
    }
    const std::string person = "seen by the physicist";
    const std::string earlier = withStatusText(
        withStatusText(withoutJudgedByOrLimits(xml), "ER Percentage Error", 0, person),
        "ER Exposure", 5, "\"OWN\" high CV 0.05 ");
    writeFile(file("earlier.results.xml"), earlier);
    writeFile(file("last-build.results.xml"), lastBuild);
    for (const std::string name : {"series", "earlier", "last-build"}) {
        SCOPED_TRACE(name);
        std::string text;
        EXPECT_EQ(report(file(name + ".results.xml"), text), kExitTestsFailed) << output();
        EXPECT_THAT(output(), Not(HasSubstr("Judged again"))) << output();
        EXPECT_THAT(text, HasSubstr("Verdict fail (3 tests: 1 pass, 2 fail)"));
        // Every judged row where it counts: the dose's coefficient of exposure 2 fails there.
        EXPECT_THAT(text,
                    HasSubstr("CV Exposure (exposures 1 to 2) 0.067339 0.05 Series \xE2\x9C\x97"));
    }
    // A copy of the last value edited by hand is told, and judged as the last one's.
    std::string edited = xml;
    const auto copy = edited.find("<Measurement Key=\"ER Percentage Error\">");
    const auto value = edited.find('>', edited.find("<Value", copy)) + 1;
    edited.replace(value, edited.find('<', value) - value, "4");
    writeFile(file("edited.results.xml"), edited);
    std::string text;
    EXPECT_EQ(report(file("edited.results.xml"), text), kExitFailed) << output();
    EXPECT_THAT(output(),
                HasSubstr("Judged again: The stored value \"4\" of \"%Error\" of test 900 "
                          "in exposure 1"));
    EXPECT_THAT(output(), HasSubstr("is not what its stored readings and set-points give, "
                                    "\"5.5\": it is judged on that"));
    // A person's words beside a status are theirs: printed as written, never read as limits.
    ASSERT_EQ(report(file("earlier.results.xml"), text), kExitTestsFailed);
    EXPECT_THAT(text, HasSubstr("\"%Error\": written beside its status: \"" + person + "\""));
    EXPECT_THAT(text, HasSubstr("written beside its status: \"\"OWN\" high CV 0.05 \""));
}

// A limit's unit as a physicist writes it judges: letter case, the micro sign for "u" and a
// blank inside make no other unit; another unit still judges nothing, told with its place.
TEST_F(ReadBack, ALimitsUnitJudgesAsAPhysicistWritesIt) {
    struct Case {
        int test;
        std::string configuration;  // what its PlugInData holds
        const char* key;
        std::vector<std::string> units;  // written, as the rows print their unit first
        bool judges;
    };
    const std::string two = "<NumberOfExposures>2</NumberOfExposures><MachineKV>80</MachineKV>";
    const std::string accuracy =
        "<NumberOfExposures>1</NumberOfExposures><MachineKV0>80</MachineKV0>"
        "<MachinemAs0>10</MachinemAs0>";
    const std::string rates =
        "<NumberOfExposures>1</NumberOfExposures><MachineKV0>80</MachineKV0>"
        "<MachinemA0>2</MachinemA0><MeasurementMode>2</MeasurementMode>"
        "<MeasurementExposureRateUnit>2</MeasurementExposureRateUnit>";
    const std::string mammo =
        "<NumberOfExposures>1</NumberOfExposures><MachinemAs0>100</MachinemAs0>"
        "<MachineKV>28</MachineKV><MeasurementMode>3</MeasurementMode>";
    // A time by its symbol: per second in gray, per hour.
    const std::string grayPerSecond =
        std::regex_replace(rates, std::regex("<MeasurementExposureRateUnit>2"),
                           "<MeasurementExposure>2</MeasurementExposure>"
                           "<MeasurementExposureRateUnit>1");
    const std::string perHour = std::regex_replace(rates, std::regex("RateUnit>2"), "RateUnit>3");
    const Case cases[] = {
        {100, two, "ER kVp Avg", {"KV", "kV", "kv", "K V"}, true},
        {100, two, "ER Exposure", {"mR", "MR", "m R"}, true},
        {100,
         two + "<MeasurementExposure>2</MeasurementExposure>",
         "ER Exposure",
         {"uGy", "\xC2\xB5Gy", "\xCE\xBCGy", "UGY", "u Gy"},
         true},
        {100,
         two,
         "ER HVL",
         {"mm Al", "mmAl", "MM AL",
          "mm\xC2\xA0"
          "Al"},
         true},
        {100, two, "ER Exposure Time", {"ms", "MS"}, true},
        {200, accuracy, "ER RA Absolute kVp Avg Error", {"KV", "kV"}, true},
        {700, rates, "ER Maxi. Exposure Rate1", {"R/min", "R/Min", "r / min"}, true},
        {700, grayPerSecond, "ER Maxi. Exposure Rate1", {"mGy/sec", "mGy/s", "MGY/S"}, true},
        {700, perHour, "ER Maxi. Exposure Rate1", {"R/hr", "R/h", "r/H"}, true},
        {1200, mammo, "ER Air Kerma Rate(mGy/sec)", {"mGy/s"}, true},
        {1100, mammo, "ER Computed Average Glandular Dose", {"mrad", "MRAD", "m rad"}, true},
        {1200, mammo, "ER Exposure Rate(mR/sec)", {"mR/sec", "mR/Sec", "mR / sec"}, true},
        // Another unit is another unit.
        {100, two, "ER kVp Avg", {"V", "kVp", "mV"}, false},
        {100, two, "ER Exposure", {"mGy", "R"}, false},
        {700, rates, "ER Maxi. Exposure Rate1", {"R/sec", "mR/min", "R/s", "R/m", "R/h"}, false},
        {700, perHour, "ER Maxi. Exposure Rate1", {"R/s", "R/min"}, false},
    };
    ASSERT_EQ(ovant("setup"), 0) << output();
    for (const Case& c : cases) {
        for (const std::string& unit : c.units) {
            SCOPED_TRACE(std::to_string(c.test) + " " + c.key + " in \"" + unit + "\"");
            writeFile(file("t.xml"),
                      "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
                      "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"" +
                          std::to_string(c.test) +
                          "\"><Configuration><PlugInData PlugIn=\"Halvex\">" + c.configuration +
                          "</PlugInData></Configuration><ExpectedResult><Standard ID=\"OWN\" "
                          "Name=\"Own\"><Result Key=\"" +
                          c.key + "\" Unit=\"" + unit +
                          "\"><High>100000</High></Result></Standard></ExpectedResult>"
                          "</TestElement></TestTemplate>\n");
            std::string text;
            const int exit = report(file("t.xml"), text);
            if (c.judges) {
                EXPECT_EQ(exit, kExitOK) << output();
                EXPECT_THAT(output(), Not(HasSubstr("judge nothing")));
            } else {
                EXPECT_EQ(exit, kExitFailed) << output();
                EXPECT_THAT(output(), HasSubstr("its unit \"" + unit +
                                                "\" is not the unit its rows are judged in, \""));
            }
        }
    }
    // The configuration names the rate's unit as its rows do: one spelling across the record.
    writeFile(file("t.xml"),
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"700\">"
              "<Configuration><PlugInData PlugIn=\"Halvex\">" +
                  rates + "</PlugInData></Configuration></TestElement></TestTemplate>\n");
    std::string text;
    EXPECT_EQ(report(file("t.xml"), text), kExitOK) << output();
    EXPECT_THAT(text, HasSubstr("Exposure Rate Unit R/min"));
    EXPECT_THAT(text, Not(HasSubstr("R/Min")));
}

// The operator's Skip and NA read back as chosen: the same words and exit code as the run, no
// test taken for one not complete; Skip in a group skips the rest of it, and the group.
TEST_F(ReadBack, SkipAndNotApplicableReadBackAsTheOperatorChose) {
    const std::string kvp =
        readFile((kReadBackJobs / "kvp-accuracy" / "kvp-accuracy.xml").string());
    const std::regex element(R"(<TestElement[\s\S]*</TestElement>)");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(kvp, found, element));
    const std::string test = found.str();
    const std::string selected =
        "<SelectedStandards><Standard ID=\"OWN\" Name=\"kVp within 5 percent\"/>"
        "</SelectedStandards>";
    struct Case {
        const char* name;
        std::string body;     // the template's elements
        const char* button;   // pressed in each test's window
        int windows;          // the tests' windows the operator sees
        const char* word;     // the summary's
        const char* heading;  // the PDF's
        const char* verdict;
    };
    ASSERT_EQ(ovant("setup"), 0) << output();
    const Case cases[] = {
        {"skip", test + test, "302", 2, "skipped by the operator", "skipped by the operator",
         "no test judged (2 tests: 2 skipped by the operator)"},
        {"na", test + test, "301", 2, "marked not applicable by the operator", "not applicable",
         "no test judged (2 tests: 2 not applicable)"},
        {"skip-group",
         "<TestElement PlugIn=\"Halvex\" TestID=\"1\">" + test + test + "</TestElement>", "302", 1,
         "skipped by the operator", "skipped by the operator",
         "no test judged (2 tests: 2 skipped by the operator)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file("t.xml"), "<TestTemplate>" + selected + c.body + "</TestTemplate>\n");
        std::string script;
        for (int w = 0; w < c.windows; ++w) {
            script += std::string("window FHalvexTestGuide press xtbToolbar ") + c.button + "\n";
        }
        writeFile(file("op.txt"), script);
        const std::string results = file(std::string(c.name) + ".results.xml");
        ASSERT_EQ(ovant("run '" + file("t.xml") + "' --operator '" + file("op.txt") +
                        "' --results '" + results + "'"),
                  kExitOK)
            << output();
        EXPECT_THAT(output(), HasSubstr("  200  kVp Accuracy  " + std::string(c.word) + "\n"));
        EXPECT_THAT(output(), HasSubstr("run completed;"));
        std::string text;
        EXPECT_EQ(report(results, text), kExitOK) << output();
        EXPECT_THAT(output(), Not(HasSubstr("Judged again")));
        EXPECT_THAT(output(), Not(HasSubstr("not complete")));
        EXPECT_THAT(text, HasSubstr("Verdict " + std::string(c.verdict)));
        EXPECT_THAT(text, HasSubstr("kVp Accuracy: " + std::string(c.heading)));
        EXPECT_THAT(output(), Not(HasSubstr("kVp Accuracy: not complete")));
    }
}

// A limit that judges nothing beside limits that judge (an mAs key where the detector measures
// no mAs, told as the template is read; a second standard's limit computed from a set time the
// test has none of, told as it judged nothing) is told on the standard error with its place and
// named under its test's heading in the PDF; neither the test's line nor the run's verdict reads
// a bare "pass", and no verdict rests on it: the run and the report of its record end 1, the
// limit named as the cause, as a test whose only limit judged nothing does.
TEST_F(ReadBack, ALimitThatJudgesNothingIsNamedOnThePaper) {
    const std::filesystem::path job = kReadBackJobs / "reproducibility";
    struct Case {
        const char* name;
        const char* own;    // put before the dose's limit
        const char* other;  // a second standard selected and held, or none
        const char* told;   // on the standard error
        const char* paper;  // under the test's heading
    };
    const Case cases[] = {
        {"mas", "<Result Key=\"ER mAs\" Unit=\"\"><High Type=\"CV\">0.05</High></Result>", nullptr,
         "passed; how it was judged: the limits of \"ER mAs\" in the standard \"OWN\" judge "
         "nothing: test 100 keeps no row of this key",
         "How it was judged: the limits of \"ER mAs\" in the standard \"OWN\" judge nothing"},
        {"site", "<Result Key=\"ER Exposure Time\" Unit=\"\"><High>1000</High></Result>",
         "<Standard ID=\"SITE\" Name=\"Site\" Flags=\"1\"><Result Key=\"ER Exposure Time\" "
         "Unit=\"\"><High Type=\"X+(X*Y%)\">10</High></Result></Standard>",
         "passed; how it was judged: exposures 1, 2 and 3: \"Exposure Time\" is judged by the "
         "other standards alone: the high limit \"X+(X*10%)\" of \"ER Exposure Time\" in the "
         "standard \"SITE\" has no set value to be computed from",
         "How it was judged: exposures 1, 2 and 3: \"Exposure Time\" is judged by"},
    };
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string cause = "a limit judged nothing beside the verdict of test 100";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string written = readFile((job / "reproducibility.xml").string());
        const std::string dose = "<Result Key=\"ER Exposure\" Unit=\"\">";
        written.replace(written.find(dose), 0, c.own);
        if (c.other != nullptr) {
            const std::string other = c.other;
            written.replace(written.find("</SelectedStandards>"), 0,
                            other.substr(0, other.find('>')) + "/>");
            written.replace(written.find("</ExpectedResult>"), 0, other);
        }
        const std::string name = c.name;
        writeFile(file(name + ".xml"), written);
        const std::string results = file(name + ".results.xml");
        {
            const Simulator simulator(binaries_, (job / "exposures.txt").string());
            ASSERT_TRUE(simulator.ready());
            EXPECT_EQ(ovant("run '" + file(name + ".xml") + "' --operator '" +
                            (job / "operator.txt").string() + "' --results '" + results + "'"),
                      kExitFailed)
                << output();
        }
        EXPECT_THAT(output(), HasSubstr("  100  Reproducibility  pass; a limit judged nothing\n"));
        EXPECT_THAT(output(),
                    HasSubstr("ovant: test 100 (Reproducibility) " + std::string(c.told)));
        EXPECT_THAT(output(), HasSubstr("run ended: "));
        EXPECT_THAT(output(), HasSubstr(cause));
        std::string text;
        EXPECT_EQ(report(results, text), kExitFailed) << output();
        EXPECT_THAT(output(), HasSubstr("the record gives exit code 1, as its run's: "));
        EXPECT_THAT(output(), HasSubstr(cause));
        EXPECT_THAT(text,
                    HasSubstr("Verdict pass (1 test: 1 pass; test 100: a limit judged nothing)"));
        EXPECT_THAT(text, HasSubstr("100 Reproducibility: pass; a limit judged nothing\n"));
        EXPECT_THAT(text, HasSubstr(c.paper));
    }
}

// What judged a row, edited by hand in the results, is told and judges nothing: the selected
// standard renamed or given another ID in the selection leaves the limits saved under its old
// name judging no row (none printed beside one, no mark), as the same edit of the element's
// limits does; a row's unit that is not its key's leaves it judged by no limit (they are in
// its key's unit). Each is told as "Judged again", and the report ends 1.
TEST_F(ReadBack, AnEditedSelectionOrUnitJudgesNothing) {
    const std::filesystem::path job = kReadBackJobs / "kvp-accuracy";
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string results = file("kvp.results.xml");
    {
        const Simulator simulator(binaries_, (job / "exposures.txt").string());
        ASSERT_TRUE(simulator.ready());
        ASSERT_EQ(ovant("run '" + (job / "kvp-accuracy.xml").string() + "' --operator '" +
                        (job / "operator.txt").string() + "' --results '" + results + "'"),
                  kExitTestsFailed)
            << output();
    }
    const std::string stored = readFile(results);
    const std::string limits = "5 -5 kVp within 5 percent";
    std::string text;
    ASSERT_EQ(report(results, text), kExitTestsFailed) << output();
    ASSERT_THAT(text, HasSubstr(limits));
    const std::string selected = "<Standard ID=\"OWN\" Name=\"kVp within 5 percent\" Flags";
    struct Case {
        const char* name;
        std::string from;  // its first stored text (its last where last)
        std::string to;
        bool last;
        const char* told;
        const char* heading;
        bool limitsPrint;
    };
    const Case cases[] = {
        {"renamed", selected, "<Standard ID=\"OWN\" Name=\"kVp within 6 percent\" Flags", false,
         "\"%kVp Avg. Error\" of test 200 in exposure 3", "not evaluated", false},
        {"other ID", selected, "<Standard ID=\"OWN2\" Name=\"kVp within 5 percent\" Flags", false,
         "The stored status \"fail\" of test 200", "not evaluated", false},
        {"unit of a row no limit judges", "<Unit>23012::mR</Unit>", "<Unit>23012::R</Unit>", false,
         "The stored unit \"R\" of \"Exposure\" of test 200 in exposure 1", "fail", true},
        {"unit of a judged row", "<Unit>%</Unit>", "<Unit>22200::KV</Unit>", true,
         "The stored unit \"KV\" of \"%kVp Avg. Error\" of test 200 in exposure 3", "not evaluated",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string edited = stored;
        const auto at = c.last ? edited.rfind(c.from) : edited.find(c.from);
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, c.from.size(), c.to);
        writeFile(file("edited.xml"), edited);
        EXPECT_EQ(report(file("edited.xml"), text), kExitFailed) << output();
        EXPECT_THAT(output(), HasSubstr("Judged again: " + std::string(c.told)));
        EXPECT_THAT(text, HasSubstr("kVp Accuracy: " + std::string(c.heading) + "\n"));
        EXPECT_THAT(text, HasSubstr("Judged again"));
        // No mark stands beside a row no limit judged: the one left is exposure 3's, where
        // its limits print.
        EXPECT_EQ(text.find("\xE2\x9C\x97") != std::string::npos, std::string(c.heading) == "fail");
        if (!c.limitsPrint) {
            EXPECT_THAT(text, Not(HasSubstr(limits)));
        }
    }
}

// A standard deviation over one reading is none: tests 900 and 1100 of one exposure store it,
// and print it, empty and not judged, as a coefficient of variation over one; a record holding 0
// and "pass" there, as an earlier build stored it, reads back with its run's exit code and no
// word.
TEST_F(ReadBack, ADeviationOverOneReadingIsNone) {
    std::string written = kSeries;
    for (const char* three :
         {"<NumberOfExposures>3</NumberOfExposures>", "<NumberOfExposures>2</NumberOfExposures>"}) {
        written.replace(written.find(three), std::strlen(three),
                        "<NumberOfExposures>1</NumberOfExposures>");
    }
    const std::string second = "<MachinemAs1>100</MachinemAs1>";
    written.erase(written.find(second), second.size());
    // Test 900 judged by its error alone, test 1100 by its glandular dose; no test 100.
    written.erase(
        written.find("<Result Key=\"ER CV\""),
        written.find("</Standard></ExpectedResult>") - written.find("<Result Key=\"ER CV\""));
    const std::string cv = "<Result Key=\"ER Coefficient of Variation Exposure\"";
    written.erase(written.find(cv), written.find("<Result Key=\"ER Computed") - written.find(cv));
    written.erase(written.rfind("<TestElement"),
                  written.rfind("</TestTemplate>") - written.rfind("<TestElement"));
    writeFile(file("one.xml"), written);
    writeFile(file("op.txt"),
              std::string(kStartEach).substr(std::string(kStartEach).find('\n') + 1));
    writeFile(file("exposures.txt"),
              "mode=mammo kvp=20.4 dose=8.0 time=1000 mas=100\n"
              "mode=mammo kvp=28 dose=8.0 time=1000 mas=100\n");
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string results = file("one.results.xml");
    {
        const Simulator simulator(binaries_, file("exposures.txt"));
        ASSERT_TRUE(simulator.ready());
        ASSERT_EQ(ovant("run '" + file("one.xml") + "' --operator '" + file("op.txt") +
                        "' --results '" + results + "'"),
                  kExitOK)
            << output();
    }
    const std::string xml = readFile(results);
    const char* deviations[] = {"ER Half Standard deviation", "ER Standard deviation",
                                "ER Standard Deviations"};
    std::string earlier = xml;
    for (const char* key : deviations) {
        EXPECT_EQ(storedRows(xml, key), std::vector<std::string>{":0"}) << key;
        // As an earlier build stored it: 0, passed.
        const auto at = earlier.find("<Measurement Key=\"" + std::string(key) + "\">");
        const auto value = earlier.find("></Value>", at) + 1;
        earlier.insert(value, "0.0");
        const auto code = earlier.find("<Status Code=\"0\">", at);
        earlier.replace(code, 17, "<Status Code=\"1\">");
    }
    writeFile(file("earlier.results.xml"), earlier);
    for (const std::string name : {"one", "earlier"}) {
        SCOPED_TRACE(name);
        std::string text;
        EXPECT_EQ(report(file(name + ".results.xml"), text), kExitOK) << output();
        EXPECT_THAT(output(), Not(HasSubstr("Judged again"))) << output();
        EXPECT_THAT(text, HasSubstr("Verdict pass (2 tests: 2 pass)"));
        EXPECT_THAT(text, HasSubstr(" SD(1)\n"));
        EXPECT_THAT(text, HasSubstr(" Standard deviation\n"));
        EXPECT_THAT(text, HasSubstr(" SD Exposure R\n"));
    }
}

// A template that holds no test element that reads runs nothing and saves no results, saying
// so; a test whose count is left out is told where it stands, and its results hold what the
// report reads and tells again.
TEST_F(ReadBack, ATemplateWithNothingToRunOrNoCountIsTold) {
    struct Case {
        const char* name;
        std::string xml;
        const char* said;
    };
    const Case cases[] = {
        {"empty", "<TestTemplate/>\n",
         "holds no test element: there is nothing to run, and no results are saved\n"},
        {"misspelt",
         "<TestTemplate><TestElemnt PlugIn=\"Halvex\" TestID=\"200\"/></TestTemplate>\n",
         "holds no test element that reads (above): there is nothing to run, and no results are "
         "saved\n"},
    };
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("op.txt"), "window FHalvexTestGuide press xtbToolbar 302\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file(std::string(c.name) + ".xml"), c.xml);
        const std::string results = file(std::string(c.name) + ".results.xml");
        EXPECT_EQ(ovant("run '" + file(std::string(c.name) + ".xml") + "' --operator '" +
                        file("op.txt") + "' --results '" + results + "'"),
                  kExitFailed)
            << output();
        EXPECT_THAT(output(), HasSubstr(c.said));
        EXPECT_FALSE(std::filesystem::exists(results));
    }
    writeFile(file("nocount.xml"),
              "<TestTemplate>\n<TestElement PlugIn=\"Halvex\" TestID=\"200\">\n<Configuration>\n"
              "<PlugInData PlugIn=\"Halvex\"><MachineKV0>80</MachineKV0></PlugInData>\n"
              "</Configuration></TestElement></TestTemplate>\n");
    writeFile(file("op.txt"), "window FHalvexTestGuide press xtbToolbar 103\n");
    const std::string results = file("nocount.results.xml");
    EXPECT_EQ(ovant("run '" + file("nocount.xml") + "' --operator '" + file("op.txt") +
                    "' --results '" + results + "'"),
              kExitFailed)
        << output();
    const std::string leftOut =
        "leaves out \"NumberOfExposures\": the test takes no exposure, so it measures and judges "
        "nothing (1 to 255 expected)";
    EXPECT_THAT(output(), HasSubstr("The configuration of test 200 (line 4, column 1) " + leftOut));
    EXPECT_THAT(output(), HasSubstr("  200  kVp Accuracy: it takes no exposure: its count "
                                    "\"NumberOfExposures\" is left out or 0"));
    EXPECT_THAT(readFile(results), Not(HasSubstr("<NumberOfExposures>")));
    std::string text;
    EXPECT_EQ(report(results, text), kExitFailed) << output();
    EXPECT_THAT(output(), HasSubstr(leftOut));
    EXPECT_THAT(output(), Not(HasSubstr("does not read")));
}

}  // namespace
}  // namespace ovant
