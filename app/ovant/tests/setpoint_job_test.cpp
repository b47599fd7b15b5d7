// Nothing judged against a value nobody wrote, through the built programs: `ovant run` against
// `halvex-sim` and `ovant report` of what it saved. A set-point written with a unit, a "%" or
// nothing leaves every row computed from it or set against it unjudged, told with its place,
// and never judged against the test's default in its place; one with a decimal comma reads and
// judges as written. A glandular fraction beyond 0 to 1 and a factor of 0 or below are not
// computed into a row. A test short of its exposures is not complete, and a limit removed from
// the results is told on reading them back, whatever the row's status was.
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
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::pdfText;
using testing::Simulator;
using testing::statuses;

const std::filesystem::path kShippedJobs = std::filesystem::path(OVANT_JOB_DIR).parent_path();

// One test element judged by the standard "OWN": its ID, its configuration's children and its
// limits.
std::string element(const std::string& id, const std::string& configuration,
                    const std::string& limits) {
    return "<TestElement PlugIn=\"Halvex\" TestID=\"" + id +
           "\"><Configuration><PlugInData PlugIn=\"Halvex\">" + configuration +
           "</PlugInData></Configuration><ExpectedResult><Standard ID=\"OWN\" Name=\"Own\">" +
           limits + "</Standard></ExpectedResult></TestElement>\n";
}

// A limit of both bounds of one form: "Y" bounds from -bound to bound, the others the set
// value's.
std::string limit(const std::string& key, const std::string& form, const std::string& bound,
                  const std::string& unit = "") {
    return "<Result Key=\"" + key + "\" Unit=\"" + unit + "\"><High Type=\"" + form + "\">" +
           bound + "</High><Low Type=\"" + form + "\">-" + bound + "</Low></Result>";
}

std::string highLimit(const std::string& key, const std::string& bound) {
    return "<Result Key=\"" + key + "\" Unit=\"\"><High Type=\"Y\">" + bound + "</High></Result>";
}

std::string templateOf(const std::string& elements) {
    return "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
           "</SelectedStandards>\n" +
           elements + "</TestTemplate>\n";
}

// Test 1100's set-up on the all-in-one detector, Mo/Mo in mammography, with its values as
// given.
std::string aecSetUp(const std::string& nominalKV, const std::string& fraction,
                     const std::string& factor) {
    return "<MeasurementMode>3</MeasurementMode><NameOfTargetFilter>Mo/Mo</NameOfTargetFilter>"
           "<TargetMaterial>Mo</TargetMaterial><Filter>Mo</Filter><NominalKV>" +
           nominalKV +
           "</NominalKV><MeasuredHVL>0.35</MeasuredHVL>"
           "<SouceToBuckyDistance>65</SouceToBuckyDistance>"
           "<SourceToDetectorDistance>60</SourceToDetectorDistance>"
           "<BreastThickness>4.5</BreastThickness><CorrectionFactor>" +
           factor + "</CorrectionFactor><GlandularFraction>" + fraction + "</GlandularFraction>";
}

const char* const kStartAndNext =
    "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n";
const char* const kConnect =
    "window FScanForDetectors wait\nwindow FConnect check lvwDetector AIO0 ; click btnConnect\n";

class SetPointJob : public testing::BuiltPrograms {
  protected:
    // Runs the template with a Start and Next for each of its tests, the simulator sending the
    // exposures; its exit code.
    int run(const std::string& templ, const std::string& exposures, int tests,
            const std::string& more = {}) {
        writeFile(file("exposures.txt"), exposures);
        std::string script;
        for (int i = 0; i < tests; ++i) {
            script += kStartAndNext;
        }
        writeFile(file("operator.txt"), script + kConnect);
        writeFile(file("t.xml"), templ);
        if (ovant("setup") != 0) {
            return -1;
        }
        const Simulator simulator(binaries_, file("exposures.txt"), {}, 700);
        if (!simulator.ready()) {
            return -1;
        }
        return ovant("run '" + file("t.xml") + "' --operator '" + file("operator.txt") +
                     "' --results '" + file("t.results.xml") + "'" + more);
    }
    std::string results() const { return readFile(file("t.results.xml")); }
    // The results printed, and the report's exit code.
    std::string report(int& exit) {
        exit = ovant("report '" + file("t.results.xml") + "' --pdf '" + file("t.pdf") + "'");
        return pdfText(file("t.pdf"), file("t.txt"));
    }
};

// How a set-point is written, and the statuses each test then has (test ID and status code):
// written so that it does not read, every test is not evaluated (0), never a pass (1) on a
// default; with a decimal comma it reads and judges as written.
struct Written {
    const char* name;
    std::string (*text)(const std::string& number, const std::string& unit);
    std::vector<std::string> statuses;
};

void PrintTo(const Written& written, std::ostream* out) {
    *out << written.name;
}

const std::vector<std::string> kNoneJudged = {"100:0", "200:0", "300:0",  "500:0",
                                              "700:0", "900:0", "1100:0", "1200:0"};

const Written kWritten[] = {
    {"unit", [](const std::string& n, const std::string& unit) { return n + " " + unit; },
     kNoneJudged},
    {"percent", [](const std::string& n, const std::string&) { return n + "%"; }, kNoneJudged},
    {"nothing", [](const std::string&, const std::string&) { return std::string(); }, kNoneJudged},
    // 80 kV against 70 set fails +-5 %, 25.2 against 32 and 28.2 against 32 too; the others
    // pass as written.
    {"comma",
     [](const std::string& n, const std::string&) {
         return n.find('.') == std::string::npos ? n + ",0"
                                                 : std::regex_replace(n, std::regex("\\."), ",");
     },
     {"100:2", "200:2", "300:1", "500:1", "700:1", "900:2", "1100:1", "1200:2"}},
};

class SetPoints : public SetPointJob, public ::testing::WithParamInterface<Written> {};

// Each test's set-point, once for all exposures or per exposure, written so that it does not
// read: the rows computed from it or set against it are not judged, and say why; the test is
// not evaluated where the default it had would have passed it (80 kV against the default 80,
// 25.2 kV against test 900's 25, 28.2 kV against test 1200's 28).
TEST_P(SetPoints, ARowIsNeverJudgedAgainstASetPointNobodyWrote) {
    const Written& w = GetParam();
    const auto kv = [&](const std::string& n) { return w.text(n, "kV"); };
    const std::string fluoro = "<MeasurementMode>2</MeasurementMode><MachinemA0>2</MachinemA0>";
    const std::string mammo =
        "<MeasurementMode>3</MeasurementMode><NameOfTargetFilter>Mo/Mo</NameOfTargetFilter>";
    const std::string templ = templateOf(
        element("100",
                "<NumberOfExposures>1</NumberOfExposures><MachineKV>" + kv("70") + "</MachineKV>",
                limit("ER kVp Avg", "X+(X*Y%)", "5")) +
        element("200",
                "<NumberOfExposures>1</NumberOfExposures><MachineKV0>" + kv("70") +
                    "</MachineKV0><MachinemA0>100</MachinemA0><MachinemAs0>10</MachinemAs0>"
                    "<MachineTime0>100</MachineTime0>",
                limit("ER RA Percentage kVp Avg Error", "Y", "5", "%")) +
        element("300",
                "<NumberOfExposures>2</NumberOfExposures><MachineKV>80</MachineKV>"
                "<MachinemAs0>10</MachinemAs0><MachinemAs1>" +
                    w.text("12.5", "mAs") +
                    "</MachinemAs1><MachineAdjacent0>0</MachineAdjacent0>"
                    "<MachineAdjacent1>1</MachineAdjacent1>",
                limit("ER Adjacent", "Y", "0.1")) +
        element("500",
                "<NumberOfExposures>1</NumberOfExposures><MachineKV0>" + kv("70") +
                    "</MachineKV0>" + fluoro,
                limit("ER FA kVp Avg", "Y", "6", "%")) +
        element("700",
                "<NumberOfExposures>1</NumberOfExposures><MachineKV0>" + kv("70") +
                    "</MachineKV0>" + fluoro,
                limit("ER kVp Avg", "X+Y", "4")) +
        element("900",
                "<NumberOfExposures>1</NumberOfExposures><MachineKV>" + kv("32") + "</MachineKV>" +
                    mammo,
                limit("ER Percentage Error", "Y", "5", "%")) +
        element("1100",
                "<NumberOfExposures>2</NumberOfExposures><MachinemAs0>80</MachinemAs0>"
                "<MachinemAs1>" +
                    w.text("82", "mAs") + "</MachinemAs1>" + aecSetUp(kv("28"), "0.5", "1"),
                highLimit("ER Computed Average Glandular Dose", "300") +
                    highLimit("ER Coefficient of Variation mAs", "0.05")) +
        element(
            "1200",
            "<NumberOfExposures>1</NumberOfExposures><MachineKV>" + kv("32") +
                "</MachineKV><MachinemAs0>100</MachinemAs0><Anode>Mo</Anode><Filter>Mo</Filter>" +
                mammo,
            limit("ER kVp Avg", "X+(X*Y%)", "5")));
    const std::string exposures =
        "kvp=80 dose=1.2 time=100 mas=10\n"                // 100
        "kvp=80 dose=1.2 time=100 mas=10\n"                // 200
        "kvp=80 dose=1.2 time=100 mas=10\n"                // 300: 13.75 mR/mAs,
        "kvp=80 dose=1.5 time=100 mas=12.5\n"              //   and 13.75 again
        "mode=fluoro kvp=71 dose=1.2 time=2000 ma=2\n"     // 500
        "mode=fluoro kvp=71 dose=1.2 time=500 ma=2\n"      // 700
        "mode=mammo kvp=25.2 dose=8 time=1000 mas=100\n"   // 900
        "mode=mammo kvp=28 dose=10 time=1000 mas=80\n"     // 1100
        "mode=mammo kvp=28 dose=10.2 time=1000 mas=82\n"   //
        "mode=mammo kvp=28.2 dose=8 time=1000 mas=100\n";  // 1200
    const bool reads = std::string(w.name) == "comma";
    const int exit = run(templ, exposures, 8);
    EXPECT_EQ(exit, reads ? kExitTestsFailed : kExitFailed) << output();
    EXPECT_THAT(statuses(results()), ::testing::ElementsAreArray(w.statuses)) << output();
    const std::string said = output();
    if (reads) {
        EXPECT_THAT(said, Not(HasSubstr("does not read"))) << said;
    } else {
        // Told where it stands, and beside what it leaves unjudged, each as its note names it
        // (test 1100's set-up kV left empty too: a set-point as every other).
        const std::string kv70 = "(\"" + kv("70") + "\")";
        for (const std::string& told :
             {"Passed over: The value \"MachineKV\" " + kv70 +
                  " does not read: a number "
                  "expected",
              "The value \"MachineKV0\" " + kv70 + " does not read: a number expected",
              "The value \"MachinemAs1\" (\"" + w.text("12.5", "mAs") + "\") does not read",
              "The value \"NominalKV\" (\"" + kv("28") + "\") does not read",
              "its set-point \"MachineKV\" " + kv70 + " does not read",
              "its set-point \"MachineKV\" (\"" + kv("32") + "\") does not read",
              "its exposure's set-point \"MachineKV0\" " + kv70 + " does not read",
              "set-point \"MachinemAs1\" (\"" + w.text("12.5", "mAs") + "\") does not read",
              "the nominal kV \"" + kv("28") + "\" does not read"}) {
            EXPECT_THAT(said, HasSubstr(told)) << said;
        }
        EXPECT_THAT(said, ::testing::ContainsRegex("does not read: a number expected[^\n]*"
                                                   "\\(line [0-9]+, column [0-9]+\\)"));
    }
    // The results keep the values as written, and read back tell them again.
    int reported = 0;
    const std::string text = report(reported);
    EXPECT_EQ(reported, exit) << output();
    EXPECT_THAT(output(), Not(HasSubstr("Judged again"))) << output();
    if (!reads) {
        for (const char* key : {"MachineKV", "MachineKV0"}) {
            const std::string name = key;
            EXPECT_THAT(results(), HasSubstr(kv("70").empty() ? "<" + name + " />"
                                                              : "<" + name + ">" + kv("70") + "</" +
                                                                    name + ">"));
        }
        EXPECT_THAT(output(),
                    HasSubstr("The value \"MachineKV\" (\"" + kv("70") + "\") does not read"));
        // Printed as written, beside no set value in its place.
        EXPECT_THAT(text, HasSubstr(" (does not read)")) << text;
        EXPECT_THAT(text, HasSubstr("kVp Avg 80 KV not judged Own")) << text;
        EXPECT_THAT(text, HasSubstr("Verdict not evaluated (8 tests: 8 not evaluated)")) << text;
    } else {
        // Judged against the 70 kV written: 80 is beyond 73.5.
        EXPECT_THAT(text, HasSubstr("kVp Avg 70 80 KV 73.5 66.5 Own")) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Written, SetPoints, ::testing::ValuesIn(kWritten),
                         [](const auto& info) { return std::string(info.param.name); });

// Test 1100's glandular fraction beyond 0 to 1 or written as a percentage, and a correction
// factor of 0 or below or a percentage: each is told where it stands and the glandular dose is
// not computed from it (each would pass the 300 mrad limit: 1.5 as if it were a fraction, 1 %
// as 1, 0 as a dose of 0).
TEST_F(SetPointJob, AFractionOrFactorOutOfItsRangeComputesNothing) {
    struct Case {
        const char* fraction;
        const char* factor;
        const char* said;
    };
    const Case cases[] = {
        {"1.5", "1", "the glandular fraction \"1.5\" does not read"},
        {"1%", "1", "the glandular fraction \"1%\" does not read"},
        {"0.5", "0", "the energy correction factor \"0\" does not read"},
        {"0.5", "100%", "the energy correction factor \"100%\" does not read"},
    };
    std::string elements;
    std::string exposures;
    for (const Case& c : cases) {
        elements +=
            element("1100",
                    "<NumberOfExposures>1</NumberOfExposures><MachinemAs0>80</MachinemAs0>" +
                        aecSetUp("28", c.fraction, c.factor),
                    highLimit("ER Computed Average Glandular Dose", "300"));
        exposures += "mode=mammo kvp=28 dose=10 time=1000 mas=80\n";
    }
    EXPECT_EQ(run(templateOf(elements), exposures, 4), kExitFailed) << output();
    EXPECT_THAT(statuses(results()), ElementsAre("1100:0", "1100:0", "1100:0", "1100:0"));
    for (const Case& c : cases) {
        EXPECT_THAT(output(), HasSubstr(std::string("\"Computed Average Glandular Dose\" has no "
                                                    "value to judge: ") +
                                        c.said))
            << output();
    }
    EXPECT_THAT(output(), HasSubstr("The value \"GlandularFraction\" (\"1.5\") does not read: a "
                                    "fraction from 0 to 1 expected (0.5 for half); it is left "
                                    "empty, and what is computed from it is not judged (line "));
    EXPECT_THAT(output(), HasSubstr("The value \"CorrectionFactor\" (\"100%\") does not read: a "
                                    "factor above 0 expected, without \"%\""));
}

// A count that does not read ("256" beyond a byte, "three"): the test takes its default count,
// one exposure, and plans, counts and judges by that count alone; what it measured was not the
// exposures written, so none of its rows is judged and it is never a pass (80 kV against 80
// set would pass).
TEST_F(SetPointJob, ACountThatDoesNotReadJudgesNothing) {
    std::string elements;
    for (const char* count : {"256", "three"}) {
        elements += element("200",
                            std::string("<NumberOfExposures>") + count +
                                "</NumberOfExposures><MachineKV0>80</MachineKV0>"
                                "<MachinemAs0>10</MachinemAs0><MachineTime0>100</MachineTime0>",
                            limit("ER RA Percentage kVp Avg Error", "Y", "5", "%"));
    }
    const std::string exposure = "kvp=80.0 dose=1.2 time=100 mas=10\n";
    EXPECT_EQ(run(templateOf(elements), exposure + exposure, 2), kExitFailed) << output();
    EXPECT_THAT(statuses(results()), ElementsAre("200:0", "200:0"));
    EXPECT_THAT(output(), HasSubstr("200  kVp Accuracy  exposure 1 of 1  not evaluated so far\n"));
    EXPECT_THAT(output(), HasSubstr("  200  kVp Accuracy: its count \"NumberOfExposures\" "
                                    "(\"256\") does not read: it took the default count, not the "
                                    "exposures written\n"))
        << output();
    EXPECT_THAT(output(), HasSubstr("  200  kVp Accuracy: its count \"NumberOfExposures\" "
                                    "(\"three\") does not read"));
    EXPECT_THAT(output(), Not(HasSubstr("of 256"))) << output();
    EXPECT_THAT(results(), Not(HasSubstr("EndedEarly")));
    int reported = 0;
    const std::string text = report(reported);
    EXPECT_EQ(reported, kExitFailed) << output();
    EXPECT_THAT(text, HasSubstr("Verdict not evaluated (2 tests: 2 not evaluated)")) << text;
    EXPECT_THAT(text, HasSubstr("%kVp Avg. Error 0 % not judged\n")) << text;
    EXPECT_THAT(text, Not(HasSubstr(": pass"))) << text;
}

// Test 900's kV left out: its errors are computed against no kV, never its default 25 (25.2,
// 25.3 and 25.4 kV would pass within 5 % of it); told where the other set-points left out
// are, and the run ends 1, as it does for a kV of test 200's exposure left out.
TEST_F(SetPointJob, TheMammoKvLeftOutJudgesNoError) {
    const std::string templ = templateOf(element("900",
                                                 "<NumberOfExposures>3</NumberOfExposures>"
                                                 "<MeasurementMode>3</MeasurementMode>"
                                                 "<NameOfTargetFilter>Mo/Mo</NameOfTargetFilter>",
                                                 limit("ER Percentage Error", "Y", "5", "%")));
    const std::string exposures =
        "mode=mammo kvp=25.2 dose=8 time=1000 mas=100\n"
        "mode=mammo kvp=25.3 dose=8 time=1000 mas=100\n"
        "mode=mammo kvp=25.4 dose=8 time=1000 mas=100\n";
    EXPECT_EQ(run(templ, exposures, 1), kExitFailed) << output();
    EXPECT_THAT(statuses(results()), ElementsAre("900:0"));
    EXPECT_THAT(output(), HasSubstr("Passed over: The configuration leaves out the set-point "
                                    "\"MachineKV\" of test 900 (3 exposures)"))
        << output();
    EXPECT_THAT(output(), HasSubstr("\"%Error\" could not be computed: its set-point "
                                    "\"MachineKV\" is left out"))
        << output();
    int reported = 0;
    const std::string text = report(reported);
    EXPECT_EQ(reported, kExitFailed) << output();
    EXPECT_THAT(output(), HasSubstr("leaves out the set-point \"MachineKV\" of test 900"));
    EXPECT_THAT(text, HasSubstr("Verdict not evaluated")) << text;
    EXPECT_THAT(text, Not(HasSubstr(": pass"))) << text;
}

// Through the built programs: the kV held for all exposures left out of tests 100, 300 and
// 1200 leaves unjudged only the rows set against it (a "kVp Avg" limit of the set value's
// form, told), never judged against the test's default 80 or 28 kV; nothing else is computed
// from it, so its leaving out is no word of its own; their dose rows are judged as measured. A
// set-point "1,000" is not taken, told with both readings; an SDD of 0 or below is a note where
// nothing is computed from it. A coefficient of linearity of -0.000001 prints so, beside 5000.01
// mR/mAs, never as -1E-06.
TEST_F(SetPointJob, AKvLeftOutJudgesOnlyWhatIsSetAgainstIt) {
    const std::string kvLimit = limit("ER kVp Avg", "X+(X*Y%)", "5");
    const std::string mammo =
        "<MeasurementMode>3</MeasurementMode><NameOfTargetFilter>Mo/Mo</NameOfTargetFilter>";
    const std::string templ = templateOf(
        element("100",
                "<NumberOfExposures>2</NumberOfExposures><MachinemAs>10</MachinemAs>"
                "<MachinemA>1,000</MachinemA><SDDValue>0</SDDValue>",
                kvLimit + "<Result Key=\"ER Exposure\" Unit=\"\"><High Type=\"CV\">0.05</High>"
                          "</Result>") +
        element("300",
                "<NumberOfExposures>2</NumberOfExposures><MachinemAs0>10</MachinemAs0>"
                "<MachinemAs1>10</MachinemAs1><MachineAdjacent1>1</MachineAdjacent1>",
                kvLimit + limit("ER Adjacent", "Y", "0.1")) +
        element("1200",
                "<NumberOfExposures>1</NumberOfExposures><MachinemAs0>100</MachinemAs0>"
                "<SDD>-5</SDD>" +
                    mammo,
                kvLimit + "<Result Key=\"ER Exposure Rate(mR/sec)\" Unit=\"\"><Low "
                          "Type=\"Y\">800</Low></Result>"));
    // Test 300: 50000.1 and 50000 mR at 10 mAs, 5000.01 and 5000 mR/mAs: a coefficient of
    // -0.01 / 10000.01, -0.000001 to six decimals.
    const std::string exposures =
        "kvp=80 dose=1.18 time=100 mas=10\n"
        "kvp=80 dose=1.22 time=100 mas=10\n"
        "kvp=80 dose=436.500873 time=100 mas=10\n"
        "kvp=80 dose=436.5 time=100 mas=10\n"
        "mode=mammo kvp=28.2 dose=8 time=1000 mas=100\n";
    EXPECT_EQ(run(templ, exposures, 3), kExitFailed) << output();
    EXPECT_THAT(statuses(results()), ElementsAre("100:0", "300:0", "1200:0")) << output();
    const std::string said = output();
    for (const std::string test : {"100 (2 exposures)", "300 (2 exposures)", "1200 (1 exposure)"}) {
        EXPECT_THAT(said, Not(HasSubstr("The configuration leaves out the set-point "
                                        "\"MachineKV\" of test " +
                                        test)))
            << said;
    }
    EXPECT_THAT(said, HasSubstr("its set-point \"MachineKV\" is left out")) << said;
    EXPECT_THAT(said, HasSubstr("The value \"MachinemA\" (\"1,000\") does not read: a number "
                                "expected without a thousands separator: its comma reads as the "
                                "decimal point (1), as a comma locale writes it, where a thousands "
                                "separator would make it 1000; write 1000 or 1, as meant; it is "
                                "not taken"))
        << said;
    EXPECT_THAT(said, ::testing::ContainsRegex(
                          "The value \"SDDValue\" \\(\"0\"\\) is 0 or below: a "
                          "source-to-detector distance above 0 expected; test 100 computes "
                          "nothing from it, so its rows are judged all the same \\(line "
                          "[0-9]+, column [0-9]+\\)"))
        << said;
    EXPECT_THAT(said, HasSubstr("The value \"SDD\" (\"-5\") is 0 or below")) << said;
    int reported = 0;
    const std::string text = report(reported);
    EXPECT_EQ(reported, kExitFailed) << output();
    // The dose rows judged as measured; the kV rows beside no set value, not judged.
    EXPECT_THAT(text, HasSubstr("CV Exposure 0.023571 0.05 Own")) << text;
    EXPECT_THAT(text, HasSubstr("CL -0.000001 0.1 -0.1 Own")) << text;
    EXPECT_THAT(text, HasSubstr("Exposure Rate 916.38")) << text;
    EXPECT_THAT(text, HasSubstr("kVp Avg 80 KV not judged")) << text;
    EXPECT_THAT(text, Not(HasSubstr("E-06"))) << text;
}

// Why a coefficient's limit judged nothing is its true cause: written as a percentage, it did
// not read, whatever the count; only a test of one exposure has too few for a coefficient.
TEST_F(SetPointJob, ACoefficientNotJudgedNamesItsTrueCause) {
    const auto repro = [](int count, const std::string& bound) {
        return element("100",
                       "<NumberOfExposures>" + std::to_string(count) +
                           "</NumberOfExposures><MachineKV>80</MachineKV>",
                       "<Result Key=\"ER Exposure\" Unit=\"\"><High Type=\"CV\">" + bound +
                           "</High></Result>");
    };
    const std::string exposure = "kvp=80 dose=1.2 time=100 mas=10\n";
    const std::string tooFew =
        "a coefficient of variation takes two exposures or more, and the test has one";
    EXPECT_EQ(run(templateOf(repro(3, "5%")), exposure + exposure + exposure, 1), kExitFailed)
        << output();
    EXPECT_THAT(output(), HasSubstr("write 0.05 for 5%")) << output();
    EXPECT_THAT(output(), Not(HasSubstr(tooFew))) << output();
    int reported = 0;
    EXPECT_THAT(report(reported), Not(HasSubstr("the test has one")));
    EXPECT_EQ(reported, kExitFailed) << output();
    EXPECT_EQ(run(templateOf(repro(1, "0.05")), exposure, 1), kExitFailed) << output();
    EXPECT_THAT(output(), HasSubstr(tooFew)) << output();
}

// An exposure list one short: the run waits for the third exposure until its time-out, and the
// test, which passed the two it took, is not complete (the third might have failed) in its
// progress, its summary, the PDF's heading and verdict line; exit code 1.
TEST_F(SetPointJob, ATestShortOfAnExposureIsNotComplete) {
    const std::string templ =
        templateOf(element("900",
                           "<NumberOfExposures>3</NumberOfExposures><MachineKV>25</MachineKV>"
                           "<MeasurementMode>3</MeasurementMode>"
                           "<NameOfTargetFilter>Mo/Mo</NameOfTargetFilter>",
                           limit("ER Percentage Error", "Y", "5", "%")));
    const std::string exposures =
        "mode=mammo kvp=25.2 dose=8 time=1000 mas=100\n"
        "mode=mammo kvp=25.3 dose=8 time=1000 mas=100\n";
    EXPECT_EQ(run(templ, exposures, 1, " --timeout 20"), kExitFailed) << output();
    EXPECT_THAT(output(), HasSubstr("900  Mammo kVp Accuracy  exposure 2 of 3  pass so far\n"
                                    "900  Mammo kVp Accuracy  not complete: 2 of 3 exposures\n"));
    EXPECT_THAT(output(), HasSubstr("  900  Mammo kVp Accuracy  not complete  (2 of 3 exposures, "
                                    "stopped by the time-out)\n"));
    EXPECT_THAT(results(), HasSubstr("<Status Code=\"0\">not complete: 2 of 3 exposures"));
    int reported = 0;
    const std::string text = report(reported);
    EXPECT_EQ(reported, kExitFailed) << output();
    EXPECT_THAT(text, HasSubstr("Verdict not complete (1 test: 1 not complete; test 900 took 2 of "
                                "3 exposures)"))
        << text;
    EXPECT_THAT(text, HasSubstr("Mammo kVp Accuracy: not complete (2 of 3 exposures, stopped by "
                                "the time-out)"))
        << text;
    EXPECT_THAT(text, Not(HasSubstr(" pass ("))) << text;
}

// The linearity job's adjacent limit removed from its results: the coefficient of exposure 2,
// which passed it, and that of exposure 3, which failed it, are both told with the limits that
// judged them as stored; a limit changed is told though the row's status stays.
TEST_F(SetPointJob, ALimitRemovedOrChangedInResultsIsTold) {
    const auto folder = kShippedJobs / "linearity";
    ASSERT_EQ(ovant("setup"), 0) << output();
    {
        const Simulator simulator(binaries_, (folder / "exposures.txt").string(), {}, 700);
        ASSERT_TRUE(simulator.ready());
        ASSERT_EQ(ovant("run '" + (folder / "linearity.xml").string() + "' --operator '" +
                        (folder / "operator.txt").string() + "' --results '" +
                        file("t.results.xml") + "'"),
                  kExitTestsFailed)
            << output();
    }
    const std::string stored = results();
    const std::regex adjacent(R"(<Result Key="ER Adjacent" Unit="">[\s\S]*?</Result>)");
    const struct {
        const char* name;
        std::string edited;
        std::string now;
    } edits[] = {
        {"removed", std::regex_replace(stored, adjacent, ""), "no limit"},
        {"changed",
         std::regex_replace(stored, std::regex(R"(<High Type="Y">0\.1</High>)"),
                            R"(<High Type="Y">0.5</High>)"),
         "the limits \"OWN\" high 0.5, low -0.1"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        writeFile(file("t.results.xml"), e.edited);
        int reported = 0;
        const std::string text = report(reported);
        EXPECT_EQ(reported, kExitFailed) << output();
        for (const char* exposure : {"2", "3"}) {
            EXPECT_THAT(
                output(),
                ::testing::ContainsRegex(
                    std::string("Judged again: \"CL\" of test 300 in exposure ") + exposure +
                    " \\(line [0-9]+, column [0-9]+\\) was judged by the limits \"OWN\" "
                    "high 0.1, low -0.1 as stored; the results hold " +
                    std::regex_replace(e.now, std::regex("[()]"), "\\$&") + " for it"))
                << output();
        }
        EXPECT_THAT(text, HasSubstr("Judged again")) << text;
    }
}

}  // namespace
}  // namespace ovant
