// No silent pass, through the built programs: the mistakes a person makes writing a job by hand
// (a limit that does not read, misspelled structure, a limit key or standard that names
// nothing, a set-point left out, a flag that does not read), each made in one of the example
// jobs of docs/writing-a-job.md, run against `halvex-sim` and printed with `ovant report`. Each is
// named under its element with the value as written, counts among what was passed over (exit
// code 1 for run and report), and a test whose limits judged nothing of what they were meant
// to reads "not evaluated" with why, in the summary, the results and the PDF, unless another
// row failed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <forms/Application.h>
#include <forms/Form.h>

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
using testing::Simulator;

const std::filesystem::path kJobs = std::filesystem::path(OVANT_JOB_DIR).parent_path();

// One mistake: the job it is made in, the text replaced and what replaces it.
struct Mistake {
    const char* name;
    const char* job;  // "kvp-accuracy" (fails with exit code 4 as written) or "linearity" (too)
    const char* from;
    const char* to;
    // What the load says under the element, the value as written quoted.
    const char* said;
    // The run: its summary's word for the test ("" when it is not run: the load alone tells),
    // why it is not evaluated, the locale it runs in.
    const char* verdict = "";
    const char* why = "";
    const char* locale = "C";
    // Whether a limit judged rows of the test all the same (not all its exposures were left
    // unjudged): the run then judged, and says the test was measured and not evaluated.
    bool judgedInPart = false;
};

void PrintTo(const Mistake& mistake, std::ostream* out) {
    *out << mistake.name;
}

class Verdict : public testing::BuiltPrograms, public ::testing::WithParamInterface<Mistake> {};

TEST_P(Verdict, AMistakeIsToldAndNoTestPassesOnWhatItDidNotJudge) {
    const Mistake& m = GetParam();
    const auto folder = kJobs / m.job;
    std::string job = readFile((folder / (std::string(m.job) + ".xml")).string());
    const auto at = job.find(m.from);
    ASSERT_NE(at, std::string::npos) << m.from;
    job.replace(at, std::string(m.from).size(), m.to);
    const std::string made = file("job.xml");
    writeFile(made, job);
    ASSERT_EQ(ovant("setup"), 0) << output();

    // The template's report: named, counted as passed over.
    for (const std::string locale : {"C", "de_DE.UTF-8"}) {
        EXPECT_EQ(ovant("report '" + made + "' --pdf '" + file("t.pdf") + "'", "LC_ALL=" + locale),
                  kExitFailed)
            << locale << "\n"
            << output();
        EXPECT_THAT(output(), HasSubstr(m.said)) << locale;
        EXPECT_THAT(output(), HasSubstr("ovant: what did not read was passed over")) << locale;
    }
    if (*m.verdict == '\0') {
        return;
    }

    const std::string results = file("job.results.xml");
    {
        const Simulator simulator(binaries_, (folder / "exposures.txt").string(), {}, 700);
        ASSERT_TRUE(simulator.ready());
        EXPECT_EQ(ovant("run '" + made + "' --operator '" + (folder / "operator.txt").string() +
                            "' --results '" + results + "'",
                        std::string("LC_ALL=") + m.locale),
                  kExitFailed)
            << output();
    }
    EXPECT_THAT(output(), HasSubstr(m.said));
    EXPECT_THAT(output(), ::testing::ContainsRegex(std::string("\n  [0-9]+  [A-Za-z ]+  ") +
                                                   m.verdict + "\n"))
        << output();
    if (*m.why == '\0') {
        return;
    }
    // Not evaluated, with why: in the summary, the results and the PDF. A run whose limits
    // judged rows of the test did judge: it was measured and not evaluated; one whose limits
    // judged nothing judged no test. Its report ends as it did.
    EXPECT_THAT(output(), HasSubstr(m.why)) << output();
    EXPECT_THAT(output(), HasSubstr(m.judgedInPart ? "\nrun ended: 1 test measured and not "
                                                     "evaluated, "
                                                   : " exposures measured, no test judged: "))
        << output();
    EXPECT_THAT(readFile(results), HasSubstr(m.why));
    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("r.pdf") + "'"), kExitFailed)
        << output();
    ASSERT_EQ(std::system(("pdftotext '" + file("r.pdf") + "' '" + file("r.txt") + "'").c_str()),
              0);
    std::string text = readFile(file("r.txt"));
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_THAT(text, HasSubstr(": not evaluated"));
    EXPECT_THAT(text, HasSubstr("Not evaluated: "));
    EXPECT_THAT(text, HasSubstr(std::string(m.why).substr(0, 40)));
}

// Each job as written fails (exit code 4): a mistake that judges less never makes it pass.
INSTANTIATE_TEST_SUITE_P(
    NoSilentPass, Verdict,
    ::testing::Values(
        // A limit that does not read: left out, and the rows it was meant to judge are not.
        Mistake{"LimitNaN", "kvp-accuracy", "<High Type=\"Y\">5<", "<High Type=\"Y\">NaN<",
                "Test element: 200\n  Passed over: The high limit "
                "\"NaN\" of the form \"Y\" of \"ER RA Percentage kVp Avg Error\" in the standard "
                "\"OWN\" does not read (a number expected)",
                "not evaluated",
                "exposures 1, 2 and 3: \"%kVp Avg. Error\" is not judged: the high limit \"NaN\"",
                "C"},
        Mistake{"LimitOfNoForm", "kvp-accuracy", "<High Type=\"Y\">", "<High Type=\"Q\">",
                "The high limit \"5\" of the form \"Q\" of \"ER RA Percentage kVp Avg Error\" in "
                "the standard \"OWN\" does not read (a form Y, X+Y, X+(X*Y%) or CV expected)",
                "not evaluated", "is not judged: the form \"Q\" of the high limit \"5\"",
                "de_DE.UTF-8"},
        // Another row failed: the test fails, whatever the limit that did not read.
        Mistake{"LowLimitOfNoForm", "kvp-accuracy", "<Low Type=\"Y\">", "<Low Type=\"Q\">",
                "The low limit \"-5\" of the form \"Q\"", "fail; a limit judged nothing"},
        Mistake{"LimitText", "kvp-accuracy", "<High Type=\"Y\">5<", "<High Type=\"Y\">abc<",
                "The high limit \"abc\" of the form \"Y\""},
        Mistake{"LimitEmpty", "kvp-accuracy", "<High Type=\"Y\">5<", "<High Type=\"Y\"><",
                "The high limit \"\" of the form \"Y\""},
        Mistake{"LimitBeyondRange", "kvp-accuracy", "<High Type=\"Y\">5<",
                "<High Type=\"Y\">1e999<", "The high limit \"1e999\" of the form \"Y\""},
        // Misspelled structure: named, never dropped without a word.
        // Without its selection no limit judges the test: it is not evaluated.
        Mistake{"SelectionMisspelled", "kvp-accuracy",
                "<SelectedStandards>\n    <Standard ID=\"OWN\" Name=\"kVp within 5 percent\" "
                "Flags=\"1\"/>\n  </SelectedStandards>",
                "<SelectedStandardz>\n    <Standard ID=\"OWN\" Name=\"kVp within 5 percent\" "
                "Flags=\"1\"/>\n  </SelectedStandardz>",
                "Passed over: The element \"SelectedStandardz\" is not read: a \"TestTemplate\" "
                "holds \"SelectedStandards\" and \"TestElement\"",
                "not evaluated", "no limit of the selected standards judged it"},
        Mistake{"TopLevelElementMisspelled", "kvp-accuracy", "</TestTemplate>",
                "<TestElemnt PlugIn=\"Halvex\" TestID=\"100\"/></TestTemplate>",
                "Passed over: The element \"TestElemnt\" is not read: a \"TestTemplate\" holds "
                "\"SelectedStandards\" and \"TestElement\"",
                "fail"},
        Mistake{"LimitMisspelled", "kvp-accuracy", "<High Type=\"Y\">5</High>",
                "<Hihg Type=\"Y\">5</Hihg>",
                "Passed over: The element \"Hihg\" in the result \"ER RA Percentage kVp Avg "
                "Error\" in the standard \"OWN\" is not read: it holds \"High\" and \"Low\"",
                "not evaluated", "is not judged: the high limit \"5\"", "C"},
        Mistake{"ResultMisspelled", "kvp-accuracy", "<Result Key", "<Resultz/><Result Key",
                "Passed over: The element \"Resultz\" in the standard \"OWN\" is not read: it "
                "holds \"Result\""},
        // A limit key or standard that names nothing judges nothing: a mistake.
        Mistake{"LimitKeyMisspelled", "kvp-accuracy", "kVp Avg Error\" Unit",
                "kVp Avrg Error\" Unit",
                "Passed over: The limit key \"ER RA Percentage kVp Avrg Error\" of the standard "
                "\"OWN\" names no measurement of test 200: it judges nothing",
                "not evaluated",
                "the limit key \"ER RA Percentage kVp Avrg Error\" of the standard \"OWN\" names "
                "no measurement of test 200",
                "C"},
        Mistake{"StandardMisspelled", "kvp-accuracy", "percent\" Flags=\"1\">",
                "percnt\" Flags=\"1\">",
                "Passed over: The limits of the standard \"OWN\" (kVp within 5 percnt) are not "
                "those of the selected standard \"OWN\" (kVp within 5 percent)",
                "not evaluated",
                "the limits of the standard \"OWN\" (kVp within 5 percnt) are not those of the "
                "selected standard \"OWN\" (kVp within 5 percent)",
                "de_DE.UTF-8"},
        // A set-point left out (or misspelled): what is computed from it has no value.
        Mistake{"SetPointLeftOut", "linearity", "<MachinemAs2>16</MachinemAs2>", "",
                "Passed over: The configuration leaves out the set-point \"MachinemAs2\" of test "
                "300 (4 exposures): it is left empty",
                "not evaluated", "exposures 3 and 4: \"CL\" has no value to judge", "C", true},
        Mistake{"SetPointMisspelled", "linearity", "<MachinemAs2>16</MachinemAs2>",
                "<MachinemAS2>16</MachinemAS2>",
                "The configuration leaves out the set-point \"MachinemAs2\""},
        // Flags that do not read, one of each kind: named with what they count as.
        Mistake{"AdjacencyYes", "linearity", "<MachineAdjacent2>1<", "<MachineAdjacent2>yes<",
                "Passed over: The value \"MachineAdjacent2\" (\"yes\") does not read: 0 or 1 "
                "expected (1 adjacent); it counts as not adjacent",
                "not evaluated",
                "exposure 3: \"CL\" is not judged: its adjacency \"yes\" does not read",
                "de_DE.UTF-8", true},
        Mistake{"AdjacencyTrue", "linearity", "<MachineAdjacent2>1<", "<MachineAdjacent2>True<",
                "The value \"MachineAdjacent2\" (\"True\") does not read"},
        Mistake{"AdjacencyTwo", "linearity", "<MachineAdjacent2>1<", "<MachineAdjacent2>2<",
                "The value \"MachineAdjacent2\" (\"2\") does not read"},
        Mistake{"AdjacencyText", "linearity", "<MachineAdjacent2>1<", "<MachineAdjacent2>abc<",
                "The value \"MachineAdjacent2\" (\"abc\") does not read"},
        // A test of no exposure measures nothing: told when it is read.
        Mistake{"NoExposures", "kvp-accuracy", "<NumberOfExposures>3<", "<NumberOfExposures>0<",
                "Passed over: The value \"NumberOfExposures\" (\"0\") does not read: the test "
                "takes no exposure, so it measures and judges nothing (1 to 255 expected)"},
        Mistake{"ImportFlag", "kvp-accuracy", "<MachineKV0>",
                "<NumberOfExposures0>yes</NumberOfExposures0><MachineKV0>",
                "Passed over: The value \"NumberOfExposures0\" (\"yes\") does not read: 0 or 1 "
                "expected (1 imports the waveform)",
                "fail"},
        Mistake{"Boolean", "kvp-accuracy", "<MachineKV0>",
                "<OverridePrint>yes</OverridePrint><MachineKV0>",
                "Passed over: The value \"OverridePrint\" (\"yes\") does not read: True or False "
                "expected; False is taken",
                "fail", "", "de_DE.UTF-8"},
        Mistake{"CodeFlag", "kvp-accuracy", "<MachineKV0>",
                "<MeasurementIncludeDelay>yes</MeasurementIncludeDelay><MachineKV0>",
                "Passed over: The value \"MeasurementIncludeDelay\" (\"yes\") does not read: 0 or "
                "1 expected; 0 is taken",
                "fail"},
        // A choice that does not read: told, and the kVp errors, whose unit follows no
        // choice, judged all the same.
        Mistake{"DoseUnitAWord", "kvp-accuracy", "<MachineKV0>",
                "<MeasurementExposure>Gy</MeasurementExposure><MachineKV0>",
                "Passed over: The value \"MeasurementExposure\" (\"Gy\") does not read: 1 (R) "
                "or 2 (Gy) expected; 1 is taken (line ",
                "fail"},
        Mistake{"KvpChoice", "kvp-accuracy", "<MachineKV0>",
                "<PassFailRadioAccuracyKVP0>both</PassFailRadioAccuracyKVP0><MachineKV0>",
                "Passed over: The value \"PassFailRadioAccuracyKVP0\" (\"both\") does not read: "
                "1, 2, 3 or 4 expected; it counts as 4 (both errors judged)",
                "fail"}),
    [](const auto& info) { return std::string(info.param.name); });

// A choice of the configuration, the test that stores it, its codes and what the note on one
// that does not read says is expected.
struct Choice {
    int test;
    const char* key;
    int first;
    int last;
    const char* expected;
};

const Choice kChoices[] = {
    {100, "MeasurementMode", 1, 4, "1 (RADIO), 2 (FLUORO), 3 (MAMMO) or 4 (DENTAL) expected"},
    {100, "MeasurementSettings", 1, 3, "1 (AUTO), 2 (MANUAL) or 3 (DEFAULT) expected"},
    {100, "MeasurementExposure", 1, 2, "1 (R) or 2 (Gy) expected"},
    {100, "MeasurementExposureRateUnit", 1, 4,
     "1 (per second), 2 (per minute), 3 (per hour) or 4 (per pulse) expected"},
    {100, "MeasurementFluoroType", 1, 2, "1 (continuous) or 2 (pulsed) expected"},
    {100, "MeasurementTimeUnit", 1, 2, "1 (milliseconds) or 2 (pulses) expected"},
    // Read leniently by test 100, strictly by the others.
    {100, "GeneratorSetup", 1, 2, "1 (mAs) or 2 (mA and time) expected"},
    {200, "GeneratorSetup", 1, 2, "1 (mAs) or 2 (mA and time) expected"},
    {100, "SDDUnit", 1, 2, "1 (centimetres) or 2 (inches) expected"},
    {200, "SDDUnit", 1, 2, "1 (centimetres) or 2 (inches) expected"},
    {100, "FocalSpotSize", 1, 2, "1 (Large) or 2 (Small) expected"},
    {900, "FocalSpotSize", 1, 2, "1 (Large) or 2 (Small) expected"},
    {100, "TVMode", 0, 2, "0 (dose), 1 (rate) or 2 (low rate) expected"},
    {100, "TVDoseUnit", 0, 2, "0 (R), 1 (Gy) or 2 (C) expected"},
    {100, "TVDoseRateUnit", 0, 3, "0 (/Sec), 1 (/Min), 2 (/Hour) or 3 (/Pulse) expected"},
    {100, "TVTempUnit", 0, 2, "0 (°C), 1 (°F) or 2 (K) expected"},
    {100, "TVPresUnit", 0, 5,
     "0 (inHg), 1 (mmHg), 2 (mbar), 3 (hPa), 4 (feet) or 5 (meter) expected"},
};

class Choices : public testing::BuiltPrograms {
  protected:
    // The template's report of one element per choice and text, each with the set-points its
    // test takes; its exit code.
    int report(const std::vector<std::pair<const Choice*, std::string>>& written) {
        std::string elements;
        for (const auto& [choice, text] : written) {
            elements += "<TestElement PlugIn=\"Halvex\" TestID=\"" + std::to_string(choice->test) +
                        "\"><Configuration><PlugInData PlugIn=\"Halvex\"><NumberOfExposures>1"
                        "</NumberOfExposures><MachineKV>28</MachineKV><MachineKV0>80</MachineKV0>"
                        "<MachinemA0>100</MachinemA0><MachinemAs0>10</MachinemAs0>"
                        "<MachineTime0>100</MachineTime0><" +
                        choice->key + ">" + text + "</" + choice->key +
                        "></PlugInData></Configuration></TestElement>\n";
        }
        writeFile(file("t.xml"), "<TestTemplate>\n" + elements + "</TestTemplate>\n");
        return ovant("report '" + file("t.xml") + "' --pdf '" + file("t.pdf") + "'");
    }
};

// Every choice reads its codes, as the pages and the saves write them, without a word; a word
// or a number beyond its codes is told where it stands with the codes that read, never taken
// for the choice's default without a word, and the report ends 1 as for every value that does
// not read.
TEST_F(Choices, AChoiceReadsItsCodesAndNothingElse) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    std::vector<std::pair<const Choice*, std::string>> codes;
    for (const Choice& c : kChoices) {
        for (int code = c.first; code <= c.last; ++code) {
            codes.emplace_back(&c, std::to_string(code));
        }
    }
    EXPECT_EQ(report(codes), kExitOK) << output();
    EXPECT_THAT(output(), Not(HasSubstr("does not read"))) << output();
    for (const Choice& c : kChoices) {
        for (const std::string& text : {std::string("one"), std::to_string(c.last + 1)}) {
            SCOPED_TRACE(std::to_string(c.test) + " " + c.key + " " + text);
            EXPECT_EQ(report({{&c, text}}), kExitFailed) << output();
            const std::string said = std::string("Passed over: The value \"") + c.key + "\" (\"" +
                                     text + "\") does not read: " + c.expected;
            const auto at = output().find(said);
            ASSERT_NE(at, std::string::npos) << output();
            EXPECT_THAT(output().substr(at, output().find('\n', at) - at),
                        ::testing::ContainsRegex("\\(line [0-9]+, column [0-9]+\\)$"));
        }
    }
}

}  // namespace
}  // namespace ovant

namespace ovant {
namespace {

// A template read whole. Each mistake in placing, writing or selecting limits is one small
// template of its own: under tests/data/template-mistakes those the template's schema refuses,
// under template-mistakes-reading those only the reading sees. Each is a job that judges as
// written (the linearity test fails on its third exposure, the kVp accuracy test on its
// third) but for its mistake, run against `halvex-sim` and its results printed: the load
// names the mistake with its place, and a test no limit judged never reads "pass".
const std::filesystem::path kMistakes = OVANT_TEST_DATA_DIR;

struct TemplateMistake {
    const char* file;  // under tests/data
    const char* job;   // whose exposures and operator script it runs with
    // What the load says (with the place as written), "" when the load takes it; the
    // template's report then ends with 1 (0 when it says nothing).
    const char* said;
    const char* verdict;  // the summary's word for the test
    int run;              // the run's exit code
    // Why it is not evaluated (the summary, the results and the PDF), or what a failed test
    // tells of the rows it left blank.
    const char* why;
    // kExitFailed when the mistake is stored with the results (their report tells it again);
    // else the report ends as the run's record does: 1 for a run that ended with 1 (the results
    // keep why) or a test not evaluated, 4 for one that failed, 0 for a pass.
    int resultsReport = kExitOK;
    const char* alsoSaid = "";  // a second word of the load, where the mistake has two
    bool saidIsANote = false;   // nothing is passed over: the template's report ends 0
    // A line the run prints (its progress, how it ended), and a part of a line of the PDF's
    // text (blanks run together) it holds and one it must not hold; "" for none.
    const char* progress = "";
    const char* printed = "";
    const char* notPrinted = "";
    // The test's window is closed with its close box once the progress shows this ("" never).
    const char* closeAfter = "";
    // A part of the results as saved, and what their report says of it ("" for none).
    const char* stored = "";
    const char* resultsSaid = "";
};

void PrintTo(const TemplateMistake& mistake, std::ostream* out) {
    *out << mistake.file;
}

constexpr const char* kJudgedByNoLimit = "no limit of the selected standards judged it";

const TemplateMistake kTemplateMistakes[] = {
    // Limits in the wrong place.
    {"template-mistakes/limits-in-configuration.xml", "linearity",
     "Passed over: The element \"ExpectedResult\" in \"Configuration\" is not read: it is in the "
     "wrong place: it belongs in a \"TestElement\", beside its \"Configuration\" (line 20, "
     "column 7)",
     "not evaluated", kExitFailed, kJudgedByNoLimit},
    {"template-mistakes/limits-in-plugindata.xml", "linearity",
     "Passed over: The element \"ExpectedResult\" in \"PlugInData\" is not read: it is in the "
     "wrong place: it belongs in a \"TestElement\", beside its \"Configuration\" (line 19, "
     "column 9)",
     "not evaluated", kExitFailed, kJudgedByNoLimit},
    // What the person wrote leaves the record: kept with the results as written, their report
    // tells it again, on paper too.
    {"template-mistakes/result-in-plugindata.xml", "linearity",
     "Passed over: The element \"Result\" in \"PlugInData\" is not read: it is in the wrong "
     "place: it belongs in a \"Standard\" of a \"TestElement\"'s \"ExpectedResult\" (line 26, "
     "column 9)",
     "fail", kExitFailed, "", kExitFailed, "", false, "",
     "Passed over Test element: 300: The element \"Result\" in \"PlugInData\" is not read", "", "",
     "<High Type=\"Y\">0.3</High>",
     "Passed over: The element \"Result\" in \"PlugInData\" is not read: it is in the wrong "
     "place"},
    {"template-mistakes/results-in-selected-standard.xml", "linearity",
     "Passed over: The element \"Result\" in the selected standard \"OWN\" is not read: it is in "
     "the wrong place: it belongs in a \"Standard\" of a \"TestElement\"'s \"ExpectedResult\" "
     "(line 6, column 7)",
     "not evaluated", kExitFailed, kJudgedByNoLimit},
    // Limits written twice.
    // (The results keep both bounds as written, so their report tells it again.)
    {"template-mistakes/high-written-twice.xml", "linearity",
     "Passed over: The limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: the high "
     "limit is written twice (line 25, column 11), first (line 24, column 11)",
     "not evaluated", kExitFailed,
     "exposures 2 and 3: \"CL\" is not judged: the limits of \"ER Adjacent\" in the standard "
     "\"OWN\" judge nothing: the high limit is written twice",
     kExitFailed},
    {"template-mistakes/limits-written-twice.xml", "linearity",
     "Passed over: The element \"ExpectedResult\" is written twice in the test element (line 29, "
     "column 5); the first (line 21, column 5) is read, and no limit of either judges",
     "not evaluated", kExitFailed, kJudgedByNoLimit},
    {"template-mistakes/key-written-twice.xml", "linearity",
     "Passed over: The limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: the key is "
     "written 2 times in the standard \"OWN\" (line 23, column 9 and line 27, column 9)",
     "not evaluated", kExitFailed,
     "exposures 2 and 3: \"CL\" is not judged: the limits of \"ER Adjacent\" in the standard "
     "\"OWN\" judge nothing: the key is written 2 times",
     kExitFailed},
    // Limits that cannot judge.
    {"template-mistakes/result-without-bound.xml", "linearity",
     "Passed over: The result \"ER Adjacent\" in the standard \"OWN\" judges nothing: it has "
     "neither a high nor a low limit (line 23, column 9)",
     "not evaluated", kExitFailed,
     "\"CL\" is not judged: the limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: "
     "it has neither a high nor a low limit"},
    {"template-mistakes/result-without-key.xml", "linearity",
     "Passed over: A result of the standard \"OWN\" has no key and is left out (line 23, column 9)",
     "not evaluated", kExitFailed,
     "a result of the standard \"OWN\" (line 23, column 9) has no key: its limits judge nothing"},
    {"template-mistakes-reading/low-above-high.xml", "linearity",
     "Passed over: The limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: its low "
     "limit \"0.1\" lies above its high limit \"-0.1\" (line 23, column 9)",
     "not evaluated", kExitFailed,
     "\"CL\" is not judged: the limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: "
     "its low limit \"0.1\" lies above its high limit \"-0.1\"",
     kExitFailed},
    {"template-mistakes-reading/unit-not-the-rows.xml", "linearity",
     "Passed over: The limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: its unit "
     "\"mR/mAs\" is none of its rows'",
     "not evaluated", kExitFailed,
     "\"CL\" is not judged: the limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: "
     "its unit \"mR/mAs\" is none of its rows'",
     kExitFailed},
    // Limits that judged nothing take nothing from another standard that judged: the
    // physicist's limits pass the coefficients, the site's stand beside them "not judged".
    {"template-mistakes-reading/second-standard-low-above-high.xml", "two-standards",
     "Passed over: The limits of \"ER Adjacent\" in the standard \"SITE\" judge nothing: its low "
     "limit \"0.02\" lies above its high limit \"-0.02\" (line 29, column 9)",
     "pass; a limit judged nothing", kExitFailed,
     "exposures 2 and 3: \"CL\" is judged by the other standards alone: the limits of \"ER "
     "Adjacent\" in the standard \"SITE\" judge nothing",
     kExitFailed, "", false, "",
     "CL 0.030324 0.1 -0.1 Physicist linearity\n not judged Second site linearity\n",
     "\xE2\x9C\x97"},
    // One bound that does not read: the other judges alone what breaks it, and nothing else;
    // no mark stands without the limit it broke.
    {"template-mistakes/high-limit-not-a-number.xml", "linearity",
     "Passed over: The high limit \"<0.1\" of the form \"Y\" of \"ER Adjacent\" in the standard "
     "\"OWN\" does not read (a number expected): it is left out and judges nothing (line 32, "
     "column 11)",
     "fail; a limit judged nothing", kExitFailed,
     "exposure 3: \"CL\" fails the bound that read; the other judged nothing: the high limit",
     kExitFailed, "", false, "", "CL -0.11137 -0.1 Linearity limits \xE2\x9C\x97\n",
     "CL 0.020306 \xE2\x9C\x97"},
    // A limit that was written and did not read is named, never taken for one left out.
    {"template-mistakes/limits-with-a-decimal-comma.xml", "kvp-accuracy",
     "Passed over: The high limit \"5,0\" of the form \"Y\" of \"ER RA Percentage kVp Avg "
     "Error\" in the standard \"OWN\" does not read (it is written with a comma where a point "
     "is read: \"5.0\"): it is left out and judges nothing (line 28, column 11)",
     "not evaluated", kExitFailed,
     "the kVp errors are not judged: the high limit \"5,0\" of \"ER RA Percentage kVp Avg Error\" "
     "in the standard \"OWN\" does not read; no limit of the selected standards bounds the "
     "absolute error, and the exposure's pass/fail criterion judges by both",
     kExitFailed},
    {"template-mistakes/low-limit-not-a-number.xml", "linearity",
     "Passed over: The low limit \"-0.1.\" of the form \"Y\" of \"ER Adjacent\" in the standard "
     "\"OWN\" does not read (a number expected)",
     "not evaluated", kExitFailed,
     "exposures 2 and 3: \"CL\" is not judged: the low limit \"-0.1.\" of \"ER Adjacent\" in the "
     "standard \"OWN\" does not read",
     kExitFailed, "", false, "", "CL -0.11137 not judged Linearity limits\n", "\xE2\x9C\x97"},
    {"template-mistakes-reading/low-above-high-without-form.xml", "linearity",
     "Passed over: The limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: its low "
     "limit \"0.1\" lies above its high limit \"-0.1\" (line 23, column 9)",
     "not evaluated", kExitFailed,
     "\"CL\" is not judged: the limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: "
     "its low limit \"0.1\" lies above its high limit \"-0.1\"",
     kExitFailed},
    // A percent only on percentages (and on the form that takes one of the set value).
    {"template-mistakes-reading/percent-on-a-coefficient.xml", "reproducibility",
     "Passed over: The limits of \"ER Exposure\" in the standard \"OWN\" judge nothing: its high "
     "limit \"5%\" of the form \"CV\" is a percentage, but a coefficient of variation is a "
     "fraction without unit: write 0.05 for 5% (line 17, column 9)",
     "not evaluated", kExitFailed,
     "the limits of \"ER Exposure\" in the standard \"OWN\" judge nothing: its high limit \"5%\" "
     "of the form \"CV\" is a percentage",
     kExitFailed},
    // A "CV" limit bounds a coefficient of variation alone: on a coefficient of linearity it
    // judges nothing, never a plain bound of 0.1.
    {"template-mistakes-reading/cv-limit-on-linearity.xml", "linearity",
     "Passed over: The limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: its high "
     "limit \"0.1\" is of the form \"CV\", which bounds a coefficient of variation, and none of "
     "its rows is one (line 23, column 9)",
     "not evaluated", kExitFailed,
     "\"CL\" is not judged: the limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: "
     "its high limit \"0.1\" is of the form \"CV\"",
     kExitFailed},
    {"template-mistakes-reading/unit-percent-on-linearity.xml", "linearity",
     "Passed over: The limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: its unit "
     "\"%\" is not the unit its rows are judged in: its rows are no percentages (they have no "
     "unit) (line 23, column 9)",
     "not evaluated", kExitFailed,
     "\"CL\" is not judged: the limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: "
     "its unit \"%\" is not the unit its rows are judged in",
     kExitFailed},
    // A value is its element's whole text: comments are no part of it; an element in it is no
    // number.
    {"template-mistakes-reading/values-split-by-comments.xml", "reproducibility", "", "pass",
     kExitOK, ""},
    // (Quoted as written, not as its pieces joined; the results keep it so.)
    {"template-mistakes/limit-split-by-an-element.xml", "linearity",
     "Passed over: The low limit of the form \"Y\" of \"ER Adjacent\" in the standard \"OWN\" "
     "(\"-0.<b/>1\") does not read: it holds an element, where a value is text alone; it is left "
     "out and judges nothing (line 25, column 11)",
     "not evaluated", kExitFailed, "\"CL\" is not judged: the low limit \"-0.", kExitFailed, "",
     false, "", "", "", "", "<Low Type=\"Y\">-0.<b />1</Low>",
     "Passed over: The low limit of the form \"Y\" of \"ER Adjacent\" in the standard \"OWN\" "
     "(\"-0.<b/>1\") does not read: it holds an element, where a value is text alone; it is left "
     "out and judges nothing (line "},
    // What is written where nothing reads it is named.
    {"template-mistakes-reading/limits-on-a-group.xml", "linearity",
     "Passed over: The limits written on the group (line 9, column 5) judge nothing: a group is "
     "judged by the limits of its tests",
     "fail", kExitFailed, ""},
    {"template-mistakes/text-in-test-element-and-result.xml", "linearity",
     "Passed over: The text \"linearity at 80 kV\" in the test element is not read: a test "
     "element holds elements (line 7, column 3)",
     "fail", kExitFailed, "", kExitOK,
     "Passed over: The text \"within 0.2\" in the result \"ER Non Adjacent\" in the standard "
     "\"OWN\" is not read: a result holds \"High\" and \"Low\" (line 28, column 9)"},
    {"template-mistakes-reading/fields-not-of-this-test.xml", "kvp-accuracy",
     "The configuration child \"MachineKV\" (tests 100, 300, 900 and 1200) is not read by test "
     "200: it is a field of other tests; nothing of this test changes",
     "fail", kExitTestsFailed, "", kExitOK,
     "The configuration child \"MachineKV3\" is not read by test 200 (3 exposures): exposures "
     "beyond its count are not taken; nothing of the test changes",
     true},
    // Names in the wrong case.
    {"template-mistakes/key-attribute-lowercase.xml", "linearity",
     "Passed over: The attribute \"key\" of the result \"ER Adjacent\" in the standard \"OWN\" is "
     "not read: its name is \"Key\" written in the wrong case (line 23, column 9)",
     "not evaluated", kExitFailed,
     "\"CL\" is not judged: the limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: "
     "their key is written \"key\", not \"Key\""},
    {"template-mistakes/result-lowercase.xml", "linearity",
     "Passed over: The element \"result\" in the standard \"OWN\" is not read: its name is "
     "\"Result\" written in the wrong case (line 23, column 9)",
     "not evaluated", kExitFailed,
     "\"CL\" is not judged: the limits of \"ER Adjacent\" in the standard \"OWN\" judge nothing: "
     "they stand in an element \"result\", not \"Result\""},
    // No limit judged the test at all.
    {"template-mistakes/selected-standards-empty.xml", "linearity", "", "not evaluated",
     kExitFailed, kJudgedByNoLimit},
    {"template-mistakes-reading/standard-not-selected.xml", "linearity", "", "not evaluated",
     kExitFailed, kJudgedByNoLimit},
    {"template-mistakes-reading/key-names-no-measurement.xml", "linearity",
     "Passed over: The limit key \"ER Adjacnt\" of the standard \"OWN\" names no measurement of "
     "test 300: it judges nothing",
     "not evaluated", kExitFailed,
     "the limit key \"ER Adjacnt\" of the standard \"OWN\" names no measurement of test 300 "
     "(line 23, column 9)",
     kExitFailed},
    // A row left blank is told, whatever the verdict.
    // An error the exposure's pass/fail criterion judges by, which no limit bounds, judged
    // nothing: beside a percentage error that failed under "either", and alone, no pass.
    {"template-mistakes-reading/criterion-either-without-absolute-limit.xml", "kvp-accuracy", "",
     "not evaluated", kExitFailed,
     "exposures 1, 2 and 3: \"Absolute kVp Avg. Error\" is not judged: no limit of the selected "
     "standards bounds it, and the exposure's pass/fail criterion \"% OR Absolute kVp Avg. "
     "Error\" judges by it"},
    {"template-mistakes-reading/criterion-absolute-without-its-limit.xml", "kvp-accuracy", "",
     "not evaluated", kExitFailed,
     "exposures 2 and 3: \"Absolute kVp Avg. Error\" is not judged: no limit of the selected "
     "standards bounds it, and the exposure's pass/fail criterion \"Absolute kVp Avg. Error\" "
     "judges by it"},
    // An adjacency left out counts as not adjacent: with no limit for a coefficient that is
    // not adjacent, it chose limits for nothing.
    {"template-mistakes-reading/adjacency-left-out.xml", "linearity", "", "not evaluated",
     kExitFailed,
     "exposure 3: \"CL\" is not judged: its adjacency is left out (0 or 1 expected): it counts "
     "as not adjacent, and no limit of the selected standards bounds a coefficient that is not "
     "adjacent"},
    // A set-point is its whole text: "10000 µAs" read by its leading number would be 10000 mAs,
    // and the failing coefficient would pass.
    {"template-mistakes-reading/set-points-with-a-unit.xml", "linearity",
     "Passed over: The value \"MachinemAs0\" (\"10000 \xC2\xB5"
     "As\") does not read: a number "
     "expected; it is left empty, and what is computed from it is not judged (line 11, column 9)",
     "not evaluated", kExitFailed,
     "exposure 2: \"CL\" has no value to judge: its exposure's or the previous exposure's "
     "set-point \"MachinemAs1\" (\"12500 \xC2\xB5"
     "As\") does not read",
     kExitFailed,
     "Passed over: The value \"MachinemAs3\" (\"25000 \xC2\xB5"
     "As\") does not read: a number "
     "expected; it is left empty, and what is computed from it is not judged (line 14, column 9)"},
    {"template-mistakes-reading/set-point-zero.xml", "kvp-accuracy", "", "fail", kExitTestsFailed,
     "exposure 2: \"%kVp Avg. Error\" could not be computed: the set-point \"MachineKV1\" "
     "(\"0\") is 0 or below"},
    // A set-point of 0 held for every exposure sets no value: a limit computed from it judges
    // nothing, never a kV of 0.
    {"template-mistakes-reading/set-point-zero-reproducibility.xml", "reproducibility", "",
     "not evaluated", kExitFailed,
     "exposures 1, 2 and 3: \"kVp Avg\" is not judged: the high limit \"X+5\" of \"ER kVp Avg\" "
     "in the standard \"OWN\" has no set value to be computed from: its set-point \"MachineKV\" "
     "(\"0\") is 0 or below"},
    // The glandular dose over the series is the last exposure's, in every exposure.
    {"template-mistakes-reading/glandular-dose-without-bucky-distance.xml", "mammo-output", "",
     "fail", kExitTestsFailed,
     "exposures 1 and 2: \"Computed Average Glandular Dose\" has no value to judge: the "
     "source-to-bucky distance is missing"},
    // Every stored row on paper: an exposure whose own limit was left out is not judged, and
    // its rate prints beside "not judged"; the two judged exposures make it a run that judged.
    {"template-mistakes-reading/rate-limit-left-out.xml", "exposure-rates", "", "not evaluated",
     kExitFailed,
     "exposure 3: \"Exposure Rate\" is not judged: the selected standards bound the rate of "
     "other exposures, not this one's",
     kExitOK, "", false, "\nrun ended: 1 test measured and not evaluated; results saved to ",
     "Exposure Rate 0.274914 R/sec not judged\n"},
    // A second standard bounding only the other adjacency's coefficient is told beside the
    // coefficients the first judged, as one missing an exposure's rate is.
    {"template-mistakes-reading/second-standard-other-adjacency.xml", "two-standards", "", "pass",
     kExitOK,
     "exposures 2 and 3: \"CL\" is judged by \"Physicist linearity\" alone: \"Second site "
     "linearity\" has no limit for it (no \"ER Adjacent\")",
     kExitOK, "", false, "", "CL 0.030324 0.1 -0.1 Physicist linearity\n", "\xE2\x9C\x97"},
    // Two standards judge a row: the failed mark stands beside the one whose limits it breaks.
    {"../../jobs/two-standards/two-standards.xml", "two-standards", "", "fail", kExitTestsFailed,
     "", kExitOK, "", false, "", "0.02 -0.02 Second site linearity \xE2\x9C\x97",
     "Physicist linearity \xE2\x9C\x97"},
    // Closed by its window before a limit could judge it: the early end is why.
    {"../../jobs/linearity/linearity.xml", "linearity", "",
     "not complete +\\(1 of 4 exposures, its window was closed\\)", kExitFailed,
     "its window was closed while it measured, after 1 of 4 exposures", kExitOK, "", false, "", "",
     "", "exposure 1 of 4"},
    // No selected limit can judge the test: so its progress says from the first exposure on.
    {"template-mistakes-reading/limits-of-a-standard-not-selected.xml", "kvp-accuracy", "",
     "not evaluated", kExitFailed, kJudgedByNoLimit, kExitOK, "", false,
     "200  kVp Accuracy  exposure 1 of 3  not evaluated so far\n"},
};

class TemplateRead : public testing::BuiltPrograms,
                     public ::testing::WithParamInterface<TemplateMistake> {
  protected:
    // Runs the template in this process and closes the test's window with its close box, as
    // a person does, once the progress shows after; its exit code, what it printed in output.
    int runClosingWindow(const std::string& made, const std::string& script,
                         const std::string& results, const std::string& after) {
        std::string said;
        const int exit = testing::runClosingTheTestWindow(
            {"run", made, "--operator", script, "--results", results}, after, said);
        writeFile(output_, said);
        return exit;
    }
};

TEST_P(TemplateRead, EachMistakeIsNamedWhereItStandsAndNoTestPassesOnNothing) {
    const TemplateMistake& m = GetParam();
    const std::string made = (kMistakes / m.file).string();
    const auto folder = kJobs / m.job;
    ASSERT_EQ(ovant("setup"), 0) << output();
    const bool said = *m.said != '\0';
    EXPECT_EQ(ovant("report '" + made + "' --pdf '" + file("t.pdf") + "'"),
              said && !m.saidIsANote ? kExitFailed : kExitOK)
        << output();
    EXPECT_THAT(output(), HasSubstr(m.said));
    EXPECT_THAT(output(), HasSubstr(m.alsoSaid));

    const std::string results = file("job.results.xml");
    {
        const Simulator simulator(binaries_, (folder / "exposures.txt").string(), {}, 700);
        ASSERT_TRUE(simulator.ready());
        if (*m.closeAfter == '\0') {
            EXPECT_EQ(ovant("run '" + made + "' --operator '" + (folder / "operator.txt").string() +
                            "' --results '" + results + "'"),
                      m.run)
                << output();
        } else {
            EXPECT_EQ(
                runClosingWindow(made, (folder / "operator.txt").string(), results, m.closeAfter),
                m.run)
                << output();
        }
    }
    EXPECT_THAT(output(), HasSubstr(m.said));
    EXPECT_THAT(output(), HasSubstr(m.alsoSaid));
    EXPECT_THAT(output(), HasSubstr(m.progress));
    EXPECT_THAT(output(), ::testing::ContainsRegex(std::string("\n  [0-9]+  [A-Za-z ]+  ") +
                                                   m.verdict + "\n"))
        << output();
    EXPECT_THAT(output(), HasSubstr(m.why)) << output();
    EXPECT_THAT(readFile(results), HasSubstr(m.why));
    EXPECT_THAT(readFile(results), HasSubstr(m.stored));
    const std::string verdict = m.verdict;
    // A test short of its exposures is not evaluated for that.
    const bool notEvaluated =
        verdict.starts_with("not evaluated") || verdict.starts_with("not complete");
    // The report ends as the run did: the results keep what ended it with exit code 1.
    const bool failed = verdict.starts_with("fail");
    const int reported = m.resultsReport == kExitFailed || m.run == kExitFailed || notEvaluated
                             ? kExitFailed
                         : failed ? kExitTestsFailed
                                  : kExitOK;
    EXPECT_EQ(ovant("report '" + results + "' --pdf '" + file("r.pdf") + "'"), reported)
        << output();
    EXPECT_THAT(output(), HasSubstr(m.resultsSaid));
    // The limits saved with the results judge as the run's did: nothing is judged otherwise.
    EXPECT_THAT(output(), Not(HasSubstr("Judged again"))) << output();
    std::string text = testing::pdfText(file("r.pdf"), file("r.txt"));
    EXPECT_THAT(text, HasSubstr(m.printed)) << text;
    if (*m.notPrinted != '\0') {
        EXPECT_THAT(text, Not(HasSubstr(m.notPrinted))) << text;
    }
    // As one line of words: a heading's lines break where the page says.
    std::replace(text.begin(), text.end(), '\n', ' ');
    text = std::regex_replace(text, std::regex(" +"), " ");
    EXPECT_THAT(text, ::testing::ContainsRegex(std::string(": ") + m.verdict)) << text;
    if (*m.why == '\0') {
        return;
    }
    // Why stands under the heading: why the test was not evaluated, which rows a failed test
    // left blank, as their "not judged" marks ask, or which limits judged nothing beside those
    // that passed it.
    EXPECT_THAT(text, HasSubstr(notEvaluated ? "Not evaluated: "
                                : failed     ? "Rows not judged: "
                                             : "How it was judged: "));
    EXPECT_THAT(text, HasSubstr(std::string(m.why).substr(0, 30)));
}

INSTANTIATE_TEST_SUITE_P(TemplateMistakes, TemplateRead, ::testing::ValuesIn(kTemplateMistakes),
                         [](const auto& info) {
                             std::string name = std::filesystem::path(info.param.file).stem();
                             std::erase(name, '-');
                             return name;
                         });

// Every mistake kept as a template has its row above: a new one is never left untried.
TEST(TemplateMistakes, EveryMistakeTemplateHasARow) {
    for (const char* folder : {"template-mistakes", "template-mistakes-reading"}) {
        for (const auto& entry : std::filesystem::directory_iterator(kMistakes / folder)) {
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            EXPECT_TRUE(std::any_of(std::begin(kTemplateMistakes), std::end(kTemplateMistakes),
                                    [&](const auto& m) { return name == m.file; }))
                << name;
        }
    }
}

}  // namespace
}  // namespace ovant
