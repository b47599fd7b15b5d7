// No silent pass, through the built programs: the mistakes a person makes writing a job by hand
// (a limit that does not read, misspelled structure, a limit key or standard that names
// nothing, a set-point left out, a flag that does not read), each made in one of the example
// jobs of docs/host.md, run against `halvex-sim` and printed with `ovant report`. Each is
// named under its element with the value as written, counts among what was passed over (exit
// code 1 for run and report), and a test whose limits judged nothing of what they were meant
// to reads "not evaluated" with why, in the summary, the results and the PDF, unless another
// row failed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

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
    // The exit code of the results' report: 1 when the mistake is stored with them (a limit
    // key, a standard, a flag, a limit that did not read, all as written; a set-point left
    // out), 0 when it is not.
    int resultsReport = kExitOK;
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
    // Not evaluated, with why: in the summary, the results and the PDF.
    EXPECT_THAT(output(), HasSubstr(m.why)) << output();
    EXPECT_THAT(output(), HasSubstr(" exposures measured, no test judged: ")) << output();
    EXPECT_THAT(readFile(results), HasSubstr(m.why));
    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("r.pdf") + "'"), m.resultsReport)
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
                "C", kExitFailed},
        Mistake{"LimitOfNoForm", "kvp-accuracy", "<High Type=\"Y\">", "<High Type=\"Q\">",
                "The high limit \"5\" of the form \"Q\" of \"ER RA Percentage kVp Avg Error\" in "
                "the standard \"OWN\" does not read (a form Y, X+Y, X+(X*Y%) or CV expected)",
                "not evaluated", "is not judged: the high limit \"5\"", "de_DE.UTF-8", kExitFailed},
        // Another row failed: the test fails, whatever the limit that did not read.
        Mistake{"LowLimitOfNoForm", "kvp-accuracy", "<Low Type=\"Y\">", "<Low Type=\"Q\">",
                "The low limit \"-5\" of the form \"Q\"", "fail"},
        Mistake{"LimitText", "kvp-accuracy", "<High Type=\"Y\">5<", "<High Type=\"Y\">abc<",
                "The high limit \"abc\" of the form \"Y\""},
        Mistake{"LimitEmpty", "kvp-accuracy", "<High Type=\"Y\">5<", "<High Type=\"Y\"><",
                "The high limit \"\" of the form \"Y\""},
        Mistake{"LimitBeyondRange", "kvp-accuracy", "<High Type=\"Y\">5<",
                "<High Type=\"Y\">1e999<", "The high limit \"1e999\" of the form \"Y\""},
        // Misspelled structure: named, never dropped without a word.
        // Without its selection the run judges by no limit: a pass on the readings' range
        // alone, said so, and the command fails.
        Mistake{"SelectionMisspelled", "kvp-accuracy",
                "<SelectedStandards>\n    <Standard ID=\"OWN\" Name=\"kVp within 5 percent\" "
                "Flags=\"1\"/>\n  </SelectedStandards>",
                "<SelectedStandardz>\n    <Standard ID=\"OWN\" Name=\"kVp within 5 percent\" "
                "Flags=\"1\"/>\n  </SelectedStandardz>",
                "Passed over: The element \"SelectedStandardz\" is not read: a \"TestTemplate\" "
                "holds \"SelectedStandards\" and \"TestElement\"",
                "pass"},
        Mistake{"TopLevelElementMisspelled", "kvp-accuracy", "</TestTemplate>",
                "<TestElemnt PlugIn=\"Halvex\" TestID=\"100\"/></TestTemplate>",
                "Passed over: The element \"TestElemnt\" is not read: a \"TestTemplate\" holds "
                "\"SelectedStandards\" and \"TestElement\"",
                "fail"},
        Mistake{"LimitMisspelled", "kvp-accuracy", "<High Type=\"Y\">5</High>",
                "<Hihg Type=\"Y\">5</Hihg>",
                "Passed over: The element \"Hihg\" in the result \"ER RA Percentage kVp Avg "
                "Error\" in the standard \"OWN\" is not read: it holds \"High\" and \"Low\"",
                "not evaluated", "is not judged: the high limit \"5\"", "C", kExitFailed},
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
                "C", kExitFailed},
        Mistake{"StandardMisspelled", "kvp-accuracy", "percent\" Flags=\"1\">",
                "percnt\" Flags=\"1\">",
                "Passed over: The limits of the standard \"OWN\" (kVp within 5 percnt) are not "
                "those of the selected standard \"OWN\" (kVp within 5 percent)",
                "not evaluated",
                "the limits of the standard \"OWN\" (kVp within 5 percnt) are not those of the "
                "selected standard \"OWN\" (kVp within 5 percent)",
                "de_DE.UTF-8", kExitFailed},
        // A set-point left out (or misspelled): what is computed from it has no value.
        Mistake{"SetPointLeftOut", "linearity", "<MachinemAs2>16</MachinemAs2>", "",
                "Passed over: The configuration leaves out the set-point \"MachinemAs2\" of test "
                "300 (4 exposures): it is left empty",
                "not evaluated", "exposures 3 and 4: \"CL\" has no value to judge", "C",
                kExitFailed},
        Mistake{"SetPointMisspelled", "linearity", "<MachinemAs2>16</MachinemAs2>",
                "<MachinemAS2>16</MachinemAS2>",
                "The configuration leaves out the set-point \"MachinemAs2\""},
        // Flags that do not read, one of each kind: named with what they count as.
        Mistake{"AdjacencyYes", "linearity", "<MachineAdjacent2>1<", "<MachineAdjacent2>yes<",
                "Passed over: The value \"MachineAdjacent2\" (\"yes\") does not read: 0 or 1 "
                "expected (1 adjacent); it counts as not adjacent",
                "not evaluated",
                "exposure 3: \"CL\" is not judged: its adjacency \"yes\" does not read",
                "de_DE.UTF-8", kExitFailed},
        Mistake{"AdjacencyTrue", "linearity", "<MachineAdjacent2>1<", "<MachineAdjacent2>True<",
                "The value \"MachineAdjacent2\" (\"True\") does not read"},
        Mistake{"AdjacencyTwo", "linearity", "<MachineAdjacent2>1<", "<MachineAdjacent2>2<",
                "The value \"MachineAdjacent2\" (\"2\") does not read"},
        Mistake{"AdjacencyText", "linearity", "<MachineAdjacent2>1<", "<MachineAdjacent2>abc<",
                "The value \"MachineAdjacent2\" (\"abc\") does not read"},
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
        Mistake{"KvpChoice", "kvp-accuracy", "<MachineKV0>",
                "<PassFailRadioAccuracyKVP0>both</PassFailRadioAccuracyKVP0><MachineKV0>",
                "Passed over: The value \"PassFailRadioAccuracyKVP0\" (\"both\") does not read: "
                "1, 2, 3 or 4 expected; it counts as 4 (both errors judged)",
                "fail"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovant
