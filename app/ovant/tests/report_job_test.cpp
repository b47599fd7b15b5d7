// The printed report of tests that failed, through the built programs: the failed-rows job
// (a linearity and a reproducibility that fail) run once against `halvex-sim`, then printed
// with and without "only what failed", under a "." and a "," locale; and the same job's
// results as a run stored them before the report read its print selection as the views'
// column lists. Every exposure's label stands once, above its own rows; a failed row carries
// its mark; a column the test's view hid leaves that quantity's rows out, and only those a
// limit did not judge. The judged-rows job prints every judged row, passed or failed, with
// its limits, and no label without a row under it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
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
using testing::Simulator;
using Items = std::vector<std::string>;

// What a report says last of stored statuses it judged again.
constexpr const char* kJudgedAgain =
    "do not follow from their values, readings, set-points and limits (noted above); the report "
    "prints them as judged again and names them in its run record";

const std::filesystem::path kJobs = std::filesystem::path(OVANT_JOB_DIR).parent_path();

// The result table of one test in a PDF's text: its labels ("Exposure 2", "Calculations")
// and rows by caption, in print order, a row that prints the job's standard followed by
// " (Own limits)" (the standard's name), one with the failed mark by " x", one marked "not
// judged" by " not judged". The table runs from the test's first "Result:" header row to the
// next test's heading.
Items resultTable(const std::string& text, const std::string& heading,
                  const std::string& standard = "Own limits") {
    Items items;
    const std::size_t from = text.find(heading);
    if (from == std::string::npos) {
        return {"no " + heading};
    }
    std::istringstream lines(text.substr(from + heading.size()));
    bool inTable = false;
    const std::regex nextHeading(R"(^\d+ {2,}\S.*: (pass|fail|not evaluated)$)");
    for (std::string line; std::getline(lines, line);) {
        std::erase(line, '\f');  // a page's start
        const auto first = line.find_first_not_of(' ');
        if (first == std::string::npos || line.find("Result:") != std::string::npos) {
            inTable = inTable || line.find("Result:") != std::string::npos;
            continue;
        }
        line.erase(0, first);
        if (std::regex_search(line, nextHeading)) {
            break;
        }
        if (!inTable) {
            continue;
        }
        // The caption ends where two blanks begin.
        const std::string caption = line.substr(0, line.find("  "));
        items.push_back(caption +
                        (line.find(standard) != std::string::npos ? " (" + standard + ")" : "") +
                        (line.find("\xE2\x9C\x97") != std::string::npos ? " x" : "") +
                        (line.find("not judged") != std::string::npos ? " not judged" : ""));
    }
    return items;
}

// The readings every exposure of a test prints, whatever columns its window hid.
const Items kReadings = {"kVp Avg",       "kVp Max",       "kV PPV", "Exposure",
                         "Exposure Rate", "Exposure Time", "HVL"};

// A linearity's rows: per exposure its flag, readings and dose per mAs, then from the second
// exposure on its coefficient as cl gives it.
Items linearityRows(const Items& cl) {
    Items items;
    for (std::size_t n = 1; n <= cl.size() + 1; ++n) {
        items.push_back("Exposure " + std::to_string(n));
        items.emplace_back("Adjacent");
        items.insert(items.end(), kReadings.begin(), kReadings.end());
        items.emplace_back("Exposure/mAs");
        if (n > 1) {
            items.push_back(cl[n - 2]);
        }
    }
    return items;
}

// What the failed-rows job prints: the linearity's grid showed only the dose per mAs and the
// coefficient, the reproducibility's all but the HVL, and every measured row prints all the
// same (the adjacency flag prints no limits: it judges nothing); the second dose of the
// reproducibility and the third coefficient failed.
Items linearity(bool failedOnly) {
    const std::string cl = "CL (Own limits)";
    if (failedOnly) {
        return {"Exposure 3", cl + " x"};
    }
    return linearityRows({cl, cl + " x", cl});
}

// Its standard bounds the readings (the job) or, in results stored earlier, lists them without
// limits: then it judges none of them and its name stands beside none. The failed dose, a
// reading that is no number, keeps its mark either way.
Items reproducibility(bool failedOnly, bool bounded) {
    const std::string standard = bounded ? " (Own limits)" : "";
    if (failedOnly) {
        return {"Exposure 2", "Exposure" + standard + " x"};
    }
    Items items;
    for (const char* n : {"1", "2", "3"}) {
        items.push_back(std::string("Exposure ") + n);
        for (const std::string& row : kReadings) {
            const bool failed = row == "Exposure" && std::string(n) == "2";
            items.push_back(row + (row == "HVL" ? "" : standard) + (failed ? " x" : ""));
        }
    }
    const Items calculations = {"Calculations",       "Avg. kVp Avg",     "Avg. kVp Max",
                                "Avg. kV PPV",        "Avg. Exposure",    "Avg. Exposure Rate",
                                "Avg. Exposure Time", "Avg. HVL",         "CV kVp Avg",
                                "CV kVp Max",         "CV kV PPV",        "CV Exposure",
                                "CV Exposure Rate",   "CV Exposure Time", "CV HVL"};
    items.insert(items.end(), calculations.begin(), calculations.end());
    return items;
}

class ReportJob : public testing::BuiltPrograms {
  protected:
    // Runs the job of that name against the simulator; its tests fail on purpose.
    void runJob(const std::string& name, const std::string& results) {
        const std::filesystem::path job = kJobs / name;
        ASSERT_EQ(ovant("setup"), 0) << output();
        const Simulator simulator(binaries_, (job / "exposures.txt").string());
        ASSERT_TRUE(simulator.ready());
        ASSERT_EQ(ovant("run '" + (job / (name + ".xml")).string() + "' --operator '" +
                        (job / "operator.txt").string() + "' --results '" + results + "'"),
                  kExitTestsFailed)
            << output();
    }
    // A results file and the exit code its report ends with.
    struct Source {
        std::string results;
        int exit = kExitTestsFailed;  // as the run did: a test failed its limits
    };
    // Calls check with the PDF's text of each results file, printed under a "." and a ","
    // locale, with and without "only what failed", whether it is the first, and a text naming
    // the case.
    template <typename Check>
    void printEach(const std::vector<Source>& sources, Check&& check) {
        for (const Source& source : sources) {
            for (const std::string locale : {"C", "de_DE.UTF-8"}) {
                for (const bool failedOnly : {false, true}) {
                    const std::string pdf = file("r.pdf");
                    ASSERT_EQ(ovant("report '" + source.results + "' --pdf '" + pdf + "'" +
                                        (failedOnly ? " --options 18" : ""),
                                    "LC_ALL=" + locale),
                              source.exit)
                        << output();
                    ASSERT_EQ(
                        std::system(
                            ("pdftotext -layout '" + pdf + "' '" + file("r.txt") + "'").c_str()),
                        0);
                    check(readFile(file("r.txt")), &source == &sources.front(), failedOnly,
                          source.results + " " + locale + (failedOnly ? " failed only" : ""));
                }
            }
        }
    }
};

std::string storedEarlier(const std::string& name) {
    return std::filesystem::path(OVANT_TEST_DATA_DIR) / (name + "-stored-earlier.results.xml");
}

TEST_F(ReportJob, FailedRowsPrintUnderTheirOwnExposures) {
    const std::string results = file("failed-rows.results.xml");
    runJob("failed-rows", results);
    EXPECT_THAT(output(), ::testing::HasSubstr("300  Linearity  fail\n"));
    EXPECT_THAT(output(), ::testing::HasSubstr("100  Reproducibility  fail\n"));
    // Stored earlier, its coefficient of the dose that could not be computed was a pass, as
    // every row no limit fails was: nothing contradicts it, and the report ends as the run did.
    printEach({{results}, {storedEarlier("failed-rows")}}, [](const std::string& text, bool fresh,
                                                              bool failedOnly,
                                                              const std::string& what) {
        EXPECT_EQ(resultTable(text, "Linearity: fail"), linearity(failedOnly)) << what;
        EXPECT_EQ(resultTable(text, "Reproducibility: fail"), reproducibility(failedOnly, fresh))
            << what;
    });
}

// A failed row prints with its mark whatever the options: without the limit columns (0, 16,
// 24) the mark stands in its own place, beside the same rows as with them.
TEST_F(ReportJob, AFailedRowKeepsItsMarkWhateverTheOptions) {
    const std::string results = file("failed-rows.results.xml");
    runJob("failed-rows", results);
    const auto marked = [&](int options) {
        const std::string pdf = file("o.pdf");
        EXPECT_EQ(ovant("report '" + results + "' --pdf '" + pdf + "' --options " +
                        std::to_string(options)),
                  kExitTestsFailed)
            << output();
        EXPECT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + file("o.txt") + "'").c_str()),
                  0);
        const std::string text = readFile(file("o.txt"));
        Items failed;
        for (const std::string heading : {"Linearity: fail", "Reproducibility: fail"}) {
            for (const std::string& row : resultTable(text, heading)) {
                if (row.ends_with(" x")) {
                    const std::string caption = row.substr(0, row.size() - 2);
                    failed.push_back(heading + " " + caption.substr(0, caption.find(" (")));
                }
            }
        }
        return failed;
    };
    const Items withLimits = marked(2);
    EXPECT_EQ(withLimits, (Items{"Linearity: fail CL", "Reproducibility: fail Exposure"}));
    for (const int options : {0, 16, 24}) {
        EXPECT_EQ(marked(options), withLimits) << "--options " << options;
    }
}

// What a person wrote beside a test's own status prints under its heading, as written, as
// words beside a row's status print under the row; the report ends as the run did, without a
// word of judging again. The run's own statuses carry no such line.
TEST_F(ReportJob, WordsBesideATestsOwnStatusPrintUnderItsHeading) {
    const std::string results = file("failed-rows.results.xml");
    runJob("failed-rows", results);
    const std::string stored = readFile(results);
    ASSERT_EQ(ovant("report '" + results + "' --pdf '" + file("s.pdf") + "'"), kExitTestsFailed)
        << output();
    EXPECT_THAT(testing::pdfText(file("s.pdf"), file("s.txt")),
                ::testing::Not(::testing::HasSubstr("beside its status")));
    const struct {
        const char* heading;
        std::size_t result;  // the n-th (from 0) test's result item
    } cases[] = {{"300 Linearity: fail", 0}, {"100 Reproducibility: fail", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        std::string edited = stored;
        auto at = edited.find("<ResultItem");
        for (std::size_t n = 0; n < c.result && at != std::string::npos; ++n) {
            at = edited.find("<ResultItem", at + 1);
        }
        const std::string status = "<Status Code=\"2\"></Status>";
        at = edited.find(status, at);
        ASSERT_NE(at, std::string::npos) << stored;
        edited.replace(at, status.size(),
                       "<Status Code=\"2\">checked by JS, tube to be replaced</Status>");
        host::testing::writeFile(file("s.results.xml"), edited);
        ASSERT_EQ(ovant("report '" + file("s.results.xml") + "' --pdf '" + file("s.pdf") + "'"),
                  kExitTestsFailed)
            << output();
        EXPECT_THAT(output(), ::testing::Not(::testing::HasSubstr("Judged again"))) << output();
        std::string text = testing::pdfText(file("s.pdf"), file("s.txt"));
        text = std::regex_replace(text, std::regex(" +"), " ");
        EXPECT_THAT(
            text, ::testing::HasSubstr(std::string(c.heading) +
                                       "\n Written beside its status: \"checked by JS, tube to be "
                                       "replaced\"\n"))
            << text;
    }
}

// The judged-rows job: a linearity judged by "ER Adjacent" alone prints every coefficient,
// the two judged ones with their limits; the mammography kVp accuracy, whose readings no
// limit judges and the grid hid, prints its calculations and no bare "Exposure n"; the
// entrance exposure rate, every column of its window hidden, prints its judged rates under
// their exposures. A file the earlier window stored (the coefficient's column hidden under a
// standard without "ER Non Adjacent") prints the judged coefficients, not the unjudged one.
TEST_F(ReportJob, EveryJudgedRowPrintsAndNoLabelStandsAlone) {
    const std::string results = file("judged-rows.results.xml");
    runJob("judged-rows", results);
    EXPECT_THAT(output(), ::testing::HasSubstr("300  Linearity  fail\n"));
    EXPECT_THAT(output(), ::testing::HasSubstr("900  Mammo kVp Accuracy  pass\n"));
    EXPECT_THAT(output(), ::testing::HasSubstr("700  Entrance Exposure Rate  fail\n"));
    const std::string site = "Site limits";
    const std::string judged = "CL (" + site + ")";
    printEach(
        {{results}, {storedEarlier("judged-rows")}},
        [&](const std::string& text, bool, bool failedOnly, const std::string& what) {
            const Items linearity = failedOnly ? Items{"Exposure 3", judged + " x"}
                                               : linearityRows({judged, judged + " x", "CL"});
            EXPECT_EQ(resultTable(text, "Linearity: fail", site), linearity) << what;
            // Every exposure's readings print, judged or not.
            const auto exposures = [&](std::size_t count, const std::string& rate) {
                Items items;
                for (std::size_t n = 1; n <= count; ++n) {
                    items.push_back("Exposure " + std::to_string(n));
                    for (const std::string& row : kReadings) {
                        items.push_back(row == "Exposure Rate" && !rate.empty()
                                            ? rate + (n == 2 ? " x" : "")
                                            : row);
                    }
                }
                return items;
            };
            Items mammo;
            if (!failedOnly) {
                mammo = exposures(4, "");
                mammo.insert(mammo.end(),
                             {"Calculations", "Mean kVp(4)", "SD(4)", "Mean kVp",
                              "Standard deviation", "Mean kVp - Nominal kVp", "0.05 X Nominal kVp",
                              "%Error (" + site + ")", "CV (" + site + ")"});
            }
            EXPECT_EQ(resultTable(text, "Mammo kVp Accuracy: pass", site), mammo) << what;
            const std::string rate = "Exposure Rate (" + site + ")";
            const Items rates = failedOnly ? Items{"Exposure 2", rate + " x"} : exposures(2, rate);
            EXPECT_EQ(resultTable(text, "Entrance Exposure Rate: fail", site), rates) << what;
        });
}

// Stored kV waveforms print as charts with the options' bit 8 (alone, with the limit columns,
// with only what failed), each after its own exposure's rows; one stored not to be printed, and
// every one without bit 8, prints none. The reproducibility job, its first two exposures'
// waveforms imported.
TEST_F(ReportJob, StoredWaveformsPrintAsChartsWithBit8) {
    const std::filesystem::path job = kJobs / "reproducibility";
    std::string written = readFile((job / "reproducibility.xml").string());
    const std::string count = "<NumberOfExposures>3</NumberOfExposures>";
    ASSERT_NE(written.find(count), std::string::npos);
    written.replace(written.find(count), count.size(),
                    count +
                        "<NumberOfExposures0>1</NumberOfExposures0>"
                        "<NumberOfExposures1>1</NumberOfExposures1>");
    host::testing::writeFile(file("waveforms.xml"), written);
    const std::string results = file("waveforms.results.xml");
    ASSERT_EQ(ovant("setup"), 0) << output();
    {
        const Simulator simulator(binaries_, (job / "exposures.txt").string());
        ASSERT_TRUE(simulator.ready());
        ASSERT_EQ(ovant("run '" + file("waveforms.xml") + "' --operator '" +
                        (job / "operator.txt").string() + "' --results '" + results + "'"),
                  kExitOK)
            << output();
    }
    // The second waveform stored not to be printed.
    std::string quiet = readFile(results);
    const std::string print = "<PrintWaveform>True</PrintWaveform>";
    const auto second = quiet.find(print, quiet.find(print) + 1);
    ASSERT_NE(second, std::string::npos);
    quiet.replace(second, print.size(), "<PrintWaveform>False</PrintWaveform>");
    host::testing::writeFile(file("quiet.results.xml"), quiet);

    const struct {
        const char* results;
        int options;
        std::vector<int> charted;  // the exposures whose chart prints
    } cases[] = {
        {"waveforms", 0, {}},      {"waveforms", 2, {}},      {"waveforms", 8, {1, 2}},
        {"waveforms", 10, {1, 2}}, {"waveforms", 24, {1, 2}}, {"quiet", 8, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.results) + " --options " + std::to_string(c.options));
        const std::string pdf = file("w.pdf");
        ASSERT_EQ(ovant("report '" + file(std::string(c.results) + ".results.xml") + "' --pdf '" +
                        pdf + "' --options " + std::to_string(c.options)),
                  kExitOK)
            << output();
        const std::string text = testing::pdfText(pdf, file("w.txt"));
        // A chart is its title and its axes' captions, after its exposure's rows and before
        // the next exposure (or the end: only what failed prints no more).
        std::string charts;
        for (const int n : c.charted) {
            charts += "\n ?Exposure " + std::to_string(n) +
                      "\n(.|\n)*KV Waveform\n(.|\n)*kVp \\[KV\\](.|\n)*Time \\[sec\\]"
                      "(.|\n)*(?=\n ?(Exposure " +
                      std::to_string(n + 1) + "|Calculations)\n|\\s*$)";
        }
        EXPECT_TRUE(std::regex_search(text, std::regex(charts))) << text;
        std::size_t titles = 0;
        for (auto at = text.find("KV Waveform"); at != std::string::npos;
             at = text.find("KV Waveform", at + 1)) {
            ++titles;
        }
        EXPECT_EQ(titles, c.charted.size()) << text;
    }
}

// Stored results with a value that does not read: the value is passed over as a template's
// is, named, and the report ends with exit code 1; nothing prints it as the run's. Results of
// no test element are refused. A stored status that its value and limits do not give (edited
// by hand) is judged again: told with its place, printed as judged again and named in the
// record, and the report ends with exit code 1. As stored, the report ends as the run did.
TEST_F(ReportJob, StoredValuesThatDoNotReadArePassedOver) {
    struct Damage {
        const char* name;
        const char* after;  // where the damage is made: the first from after it
        const char* from;
        const char* to;
        int exit;
        const char* said;
        const char* printed;  // in the PDF's text, blanks run together ("" when none is written)
        const char* notPrinted;
        const char* told = "ovant: what did not read was passed over";  // last, when damaged
    };
    const Damage damages[] = {
        {"as stored", "", "", "", kExitTestsFailed, "report of 3 tests", "Linearity: fail", ""},
        {"an outcome", "<TestResults", "Outcome=\"completed\"", "Outcome=\"bogus\"", kExitFailed,
         "Passed over: The value \"Outcome\" (\"bogus\") of the run's record does not read: "
         "\"completed\", \"aborted\" or \"failed\" expected; it is left out",
         "Linearity: fail", "bogus"},
        {"a start", "<TestResults", "Started=\"", "Started=\"garbage", kExitFailed,
         "Passed over: The value \"Started\" (\"garbage2026-12-15 16:45:42\") of the run's record "
         "does not read: a local time YYYY-MM-DD HH:MM:SS expected",
         "16:45:55", "garbage"},
        {"a finish on no day", "<TestResults", "Finished=\"2026-12-15", "Finished=\"2026-02-30",
         kExitFailed, "Passed over: The value \"Finished\" (\"2026-02-30 16:45:55\")", "16:45:42",
         "2026-02-30"},
        {"a result's status code", "<ResultItem", "<Status Code=\"2\">", "<Status Code=\"99\">",
         kExitFailed, "The status code \"99\" is no status: 0 (not evaluated), 1 (pass), 2 (fail)",
         "Linearity: fail", "status 99"},
        {"a row's status code", "<Measurement Key=\"kVp Avg\">", "<Status Code=\"",
         "<Status Code=\"7", kExitFailed, "The status code \"71\" is no status", "Linearity: fail",
         ""},
        // A text that holds an element is no value: quoted as written, never as its first
        // piece, and the rest of its row reads.
        {"a unit split by an element", "<Measurement Key=\"kVp Avg\">", "<Unit>22200::KV<",
         "<Unit>22200::K<b/>V<", kExitFailed,
         "Passed over: The unit of the measurement \"kVp Avg\" (\"22200::K<b/>V\") does not "
         "read: it holds an element, where a value is text alone; the row keeps its own (line 101, "
         "column 9)",
         "Linearity: fail", ""},
        {"a value split by an element", "<Measurement Key=\"kVp Avg\">", "<Value Type=\"1\">80<",
         "<Value Type=\"1\">8<b/>0<", kExitFailed,
         "Passed over: The stored value (\"8<b/>0\") does not read: it holds an element, where a "
         "value is text alone; it reads as empty (line 100, column 9)",
         "Linearity: fail", ""},
        {"no test element", "", "", "", kExitFailed,
         "holds no test element: results hold the elements of their run", "", ""},
        {"a value its limit fails, stored as a pass",
         "<Measurement Key=\"ER Maxi. Exposure Rate1\">", "<Value Type=\"1\">0.274914<",
         "<Value Type=\"1\">0.35<", kExitFailed,
         "Test element: 700\n  Judged again: The stored status \"pass\" of \"Exposure Rate\" of "
         "test 700 in exposure 1 (line 967, column 7) does not follow from its value \"0.35\" and "
         "its limits: judged again it is \"fail\"\n",
         "Exposure Rate 0.35 R/sec 0.3 Site limits \xE2\x9C\x97\n", "", kJudgedAgain},
        {"a failed status beside a value inside its limit",
         "<Measurement Key=\"ER Maxi. Exposure Rate1\">", "<Status Code=\"1\">",
         "<Status Code=\"2\">", kExitFailed,
         "Judged again: The stored status \"fail\" of \"Exposure Rate\" of test 700 in exposure "
         "1 (line 967, column 7) does not follow from its value \"0.274914\" and its limits: "
         "judged again it is \"pass\"\n",
         "Exposure Rate 0.274914 R/sec 0.3 Site limits\n", "", kJudgedAgain},
        // A failing row stored as not evaluated hides nothing: told, and printed as judged.
        {"a failing row stored as not evaluated", "<Measurement Key=\"ER Maxi. Exposure Rate2\">",
         "<Status Code=\"2\">", "<Status Code=\"0\">", kExitFailed,
         "Judged again: The stored status \"not evaluated\" of \"Exposure Rate\" of test 700 in "
         "exposure 2 (line ",
         "Exposure Rate 0.274914 R/sec 0.25 Site limits \xE2\x9C\x97\n", "", kJudgedAgain},
        {"a test's status that its rows do not give",
         "<Measurement Key=\"ER Maxi. Exposure Rate2\">", "<Value Type=\"1\">0.274914<",
         "<Value Type=\"1\">0.2<", kExitFailed,
         "Judged again: The stored status \"fail\" of test 700 (line 932, column 7) does not "
         "follow from its rows: judged again it is \"pass\"",
         "Entrance Exposure Rate: pass", "Entrance Exposure Rate: fail", kJudgedAgain},
        // A test's own status hides none of its rows: a failed test stored not applicable, not
        // evaluated or with no status that reads is judged from its rows, told and printed so.
        {"a failed test stored not applicable", "TestID=\"300\"", "<Status Code=\"2\">",
         "<Status Code=\"3\">", kExitFailed,
         "Judged again: The stored status \"not applicable\" of test 300 (line 85, column 7) does "
         "not follow from its rows: judged again it is \"fail\"",
         "Linearity: fail", "Linearity: not applicable", kJudgedAgain},
        {"a failed test stored not evaluated", "TestID=\"300\"", "<Status Code=\"2\">",
         "<Status Code=\"0\">", kExitFailed,
         "Judged again: The stored status \"not evaluated\" of test 300 (line 85, column 7) does "
         "not follow from its rows: judged again it is \"fail\"",
         "Linearity: fail", "Linearity: not evaluated", kJudgedAgain},
        {"a failed test whose status does not read", "TestID=\"300\"", "<Status Code=\"2\">",
         "<Status Code=\"\">", kExitFailed,
         "Judged again: The stored status of test 300 (line 85, column 7) did not read: judged "
         "from its rows it is \"fail\"",
         "Linearity: fail", "Linearity: not evaluated"},
        {"a passed test stored not evaluated", "TestID=\"900\"", "<Status Code=\"1\">",
         "<Status Code=\"0\">", kExitFailed,
         "Judged again: The stored status \"not evaluated\" of test 900 (line 449, column 7) "
         "does not follow from its rows: judged again it is \"pass\"",
         "Mammo kVp Accuracy: pass", "Mammo kVp Accuracy: not evaluated", kJudgedAgain},
        // A computed value that does not read is never another exposure's: the row is left
        // empty and not judged, and so is its test.
        {"a computed value that does not read", "<Value Type=\"5\">0.13</Value>",
         "<Value Type=\"1\">0.01<", "<Value Type=\"1\">abc<", kExitFailed,
         "Passed over: The stored value \"abc\" of \"CV\" of test 900 in exposure 4 (line 829, "
         "column 9) does not read (The value \"abc\" is not a number); the row is left empty and "
         "not judged",
         "Not evaluated: exposure 4: \"CV\" is not judged: its stored value \"abc\"",
         "Mammo kVp Accuracy: pass"},
        // A reading or a set-point changed: the values computed from it are computed again
        // as the run computes them, told where they stood, and judged as they are.
        {"a reading changed", "<Measurement Key=\"Import Waveform\">", "<Value Type=\"1\">178.981<",
         "<Value Type=\"1\">200<", kExitFailed,
         "Judged again: The stored value \"14.32\" of \"Exposure/mAs\" of test 300 in exposure 2 "
         "(line 209, column 7) is not what its stored readings and set-points give, \"16.0\": it "
         "is judged on that\n  Judged again: The stored value \"0.02\" of \"CL\" of test 300 in "
         "exposure 2 (line 215, column 7) is not what its stored readings and set-points give, "
         "\"0.07563\": it is judged on that\n  Judged again: The stored value \"-0.11\" of \"CL\" "
         "of test 300 in exposure 3 (line 281, column 7) is not what its stored readings and "
         "set-points give, \"-0.165756\"",
         "CL -0.165756 0.1 -0.1 Site limits \xE2\x9C\x97\n", "Exposure/mAs 14.32", kJudgedAgain},
        {"a set-point changed", "<MachinemAs1>", "<MachinemAs1>12.5<", "<MachinemAs1>10<",
         kExitFailed,
         "Judged again: The stored value \"14.32\" of \"Exposure/mAs\" of test 300 in exposure 2 "
         "(line 209, column 7) is not what its stored readings and set-points give, \"17.9\"",
         "CL 0.131122 0.1 -0.1 Site limits \xE2\x9C\x97\n", "Exposure/mAs 14.32", kJudgedAgain},
        // A row an exposure does not store (its key made one of no row) is told as not stored,
        // never with the exposure before's value and place.
        {"a row an exposure does not store", "<Value Type=\"5\">14.32</Value>",
         "<Measurement Key=\"Exposure/mAs\">", "<Measurement Key=\"Gone\">", kExitFailed,
         "Judged again: Exposure 3 of test 300 stores no row \"Exposure/mAs\": its stored "
         "readings and set-points give \"11.45\"",
         "Exposure/mAs 11.45", "", kJudgedAgain},
        // The configuration's copies in each exposure's rows: the adjacency and a set value
        // edited apart from it are told, and judged by the configuration's, printed beside.
        {"an adjacency changed in the configuration", "<MachineAdjacent2>", "<MachineAdjacent2>1<",
         "<MachineAdjacent2>0<", kExitFailed,
         "Judged again: The stored value \"1\" of \"Adjacent\" of test 300 in exposure 3 (line ",
         " Exposure 3\n Adjacent 0\n", "CL -0.11137 0.1 -0.1", kJudgedAgain},
        {"a row's set value changed", "TestID=\"300\"", "<PresetValue>80<", "<PresetValue>82<",
         kExitFailed,
         "Judged again: The stored set value \"82\" of \"kVp Avg\" in exposure 1 (line 98, "
         "column 7) is not its configuration's, \"80\": it is judged on that",
         "kVp Avg 80 80", "kVp Avg 80 82", kJudgedAgain},
    };
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string stored = readFile(storedEarlier("judged-rows"));
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::string results = stored;
        if (*d.from != '\0') {
            const auto at = results.find(d.from, results.find(d.after));
            ASSERT_NE(at, std::string::npos);
            results.replace(at, std::string(d.from).size(), d.to);
        } else if (*d.printed == '\0') {
            results = "<TestResults Outcome=\"completed\"><SelectedStandards/></TestResults>\n";
        }
        host::testing::writeFile(file("damaged.results.xml"), results);
        const std::string pdf = file("damaged.pdf");
        std::filesystem::remove(pdf);
        EXPECT_EQ(ovant("report '" + file("damaged.results.xml") + "' --pdf '" + pdf + "'"), d.exit)
            << output();
        EXPECT_THAT(output(), ::testing::HasSubstr(d.said));
        if (*d.from != '\0') {
            EXPECT_THAT(output(), ::testing::HasSubstr(d.told));
        }
        if (*d.printed == '\0') {
            EXPECT_FALSE(std::filesystem::exists(pdf));
            continue;
        }
        const std::string text = testing::pdfText(pdf, file("d.txt"));
        EXPECT_THAT(text, ::testing::HasSubstr(d.printed));
        if (*d.notPrinted != '\0') {
            EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(d.notPrinted)));
        }
    }
}

// Results of a run that completed with a test's stored result removed by hand: the test stores
// none of the exposures it asks for, so it is not complete, told, and the record is no pass.
TEST_F(ReportJob, ATestStoringNoneOfItsExposuresIsNotComplete) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string stored = readFile(storedEarlier("judged-rows"));
    const auto from = stored.find("<ResultItem");
    const auto to = stored.find("</ResultItem>", from);
    ASSERT_NE(to, std::string::npos);
    std::string results = stored;
    results.erase(from, to + std::string("</ResultItem>").size() - from);
    host::testing::writeFile(file("removed.results.xml"), results);
    EXPECT_EQ(ovant("report '" + file("removed.results.xml") + "' --pdf '" + file("r.pdf") + "'"),
              kExitFailed)
        << output();
    EXPECT_THAT(output(), ::testing::HasSubstr("Judged again: Test 300 of a run that completed "
                                               "stores none of its exposures: it is not "
                                               "complete: 0 of 4 exposures"))
        << output();
    const std::string text = testing::pdfText(file("r.pdf"), file("r.txt"));
    EXPECT_THAT(text, ::testing::HasSubstr("Linearity: not complete\n")) << text;
    EXPECT_THAT(text, ::testing::HasSubstr("test 300 took 0 of 4 exposures)")) << text;
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("not run"))) << text;
}

// The record-rows job: every limit and standard on the page judged the row it stands beside.
// The linearity's third coefficient, its adjacency "yes" not read, prints no limits and "not
// judged", its flag as written; the standard the template does not select stands nowhere; the
// reproducibility's readings carry no standard (its limit judges the coefficient only); the
// mammography's mean less the nominal,
// 0.525, prints rounded up; the test whose window was closed before anything was measured,
// and its group, say why under their headings.
TEST_F(ReportJob, OnlyWhatJudgedARowStandsBesideIt) {
    const std::filesystem::path job = kJobs / "record-rows";
    const std::string results = file("record-rows.results.xml");
    // The third exposure's adjacency as a person might write it.
    std::string written = readFile((job / "record-rows.xml").string());
    const std::string adjacent = "<MachineAdjacent2>1</MachineAdjacent2>";
    ASSERT_NE(written.find(adjacent), std::string::npos);
    written.replace(written.find(adjacent), adjacent.size(),
                    "<MachineAdjacent2>yes</MachineAdjacent2>");
    host::testing::writeFile(file("record-rows.xml"), written);
    ASSERT_EQ(ovant("setup"), 0) << output();
    {
        const Simulator simulator(binaries_, (job / "exposures.txt").string());
        ASSERT_TRUE(simulator.ready());
        // Exit 1: the adjacency "yes" was passed over, and the group is not evaluated.
        ASSERT_EQ(ovant("run '" + file("record-rows.xml") + "' --operator '" +
                        (job / "operator.txt").string() + "' --results '" + results + "'"),
                  kExitFailed)
            << output();
    }
    EXPECT_THAT(output(), ::testing::HasSubstr("    300  Linearity  not evaluated\n"));
    EXPECT_THAT(output(), ::testing::HasSubstr("\nrun ended: "));
    EXPECT_THAT(output(), ::testing::Not(::testing::HasSubstr("run completed")));
    const std::string site = "Site limits";
    for (const std::string locale : {"C", "de_DE.UTF-8"}) {
        const std::string pdf = file("r.pdf");
        // The results keep the adjacency as the run read it: the report tells it again.
        ASSERT_EQ(ovant("report '" + results + "' --pdf '" + pdf + "'", "LC_ALL=" + locale),
                  kExitFailed)
            << output();
        EXPECT_THAT(output(), ::testing::HasSubstr("\"MachineAdjacent2\" (\"yes\") does not read"));
        EXPECT_THAT(output(), ::testing::HasSubstr("report of 4 tests written to "));
        ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + file("r.txt") + "'").c_str()),
                  0);
        const std::string text = readFile(file("r.txt"));
        Items linearity;
        for (const std::string n : {"1", "2", "3", "4"}) {
            linearity.push_back("Exposure " + n);
            for (const char* row : {"Adjacent", "kVp Avg", "kVp Max", "kV PPV", "Exposure",
                                    "Exposure Rate", "Exposure Time", "HVL", "Exposure/mAs"}) {
                linearity.emplace_back(row);
            }
            if (n != "1") {
                linearity.push_back(n == "3" ? "CL not judged" : "CL (" + site + ")");
            }
        }
        EXPECT_EQ(resultTable(text, "Linearity: not evaluated", site), linearity) << locale;
        EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Other limits"))) << locale;
        // The third exposure's flag as the template wrote it; its coefficient without limits.
        const std::string comma = locale == "C" ? "." : ",";
        EXPECT_TRUE(
            std::regex_search(text, std::regex(R"(\n\s*Exposure 3\s*\n\s*Adjacent\s+yes\s*\n)")))
            << locale;
        EXPECT_TRUE(std::regex_search(
            text, std::regex(R"(\n\s*CL\s+-0)" + comma + R"(11137\s+not judged\s*\n)")))
            << locale;
        Items standing;
        for (const auto& item : resultTable(text, "Reproducibility: pass", site)) {
            if (item.find(site) != std::string::npos) {
                standing.push_back(item);
            }
        }
        // The coefficient of the dose is judged in every exposure, over those so far, but the
        // first's: over one reading, it is none.
        EXPECT_EQ(standing, (Items{"CV Exposure (exposures 1 to 2) (" + site + ")",
                                   "CV Exposure (" + site + ")"}))
            << locale;
        EXPECT_TRUE(
            std::regex_search(text, std::regex(R"(\n\s*Mean kVp\s+28)" + comma + R"(53 +KV\s*\n)")))
            << locale;
        EXPECT_TRUE(std::regex_search(
            text, std::regex(R"(\n\s*Mean kVp - Nominal kVp\s+0)" + comma + R"(53 +KV\s*\n)")))
            << locale;
        EXPECT_TRUE(std::regex_search(
            text, std::regex(R"(200\s+kVp Accuracy: not evaluated\s*\n\s*Not evaluated: nothing )"
                             R"(was measured and the operator's script could not go on)")))
            << locale << "\n"
            << text;
        EXPECT_TRUE(std::regex_search(
            text, std::regex(R"(: not evaluated\s*\n\s*Not evaluated: a test in it was left not )"
                             R"(evaluated)")))
            << locale;
    }
}

// Each mark beside the limit it broke, and every stored row on paper, in both locales. The
// two-standards job: the coefficient 0.030324 meets the physicist's 0.1 and breaks the second
// site's 0.02, so the mark stands beside the site's limits alone; 0.010163 meets both. The
// exposure-rates job judges each exposure's rate by its own limit; with the third left out,
// the third rate prints "not judged" where the standard would stand and the test is not
// evaluated.
TEST_F(ReportJob, EachMarkStandsBesideTheLimitItBrokeAndEveryStoredRowPrints) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    struct Record {
        std::filesystem::path job;        // its exposures and operator script
        std::filesystem::path template_;  // as run
        int exit;
        const char* verdict;
    };
    const std::filesystem::path mistakes = OVANT_TEST_DATA_DIR;
    const Record records[] = {
        {kJobs / "two-standards", kJobs / "two-standards" / "two-standards.xml", kExitTestsFailed,
         "300  Linearity  fail\n"},
        {kJobs / "exposure-rates", kJobs / "exposure-rates" / "exposure-rates.xml", kExitOK,
         "700  Entrance Exposure Rate  pass\n"},
        {kJobs / "exposure-rates",
         mistakes / "template-mistakes-reading" / "rate-limit-left-out.xml", kExitFailed,
         "700  Entrance Exposure Rate  not evaluated\n"},
    };
    std::vector<std::string> results;
    for (const Record& r : records) {
        results.push_back(file("r" + std::to_string(results.size()) + ".results.xml"));
        // Fluoroscopic exposures of 0.5 s, each well after the one before; a lost one ends the
        // run at its time-out, not the test's.
        const Simulator simulator(binaries_, (r.job / "exposures.txt").string(), {}, 1500);
        ASSERT_TRUE(simulator.ready());
        ASSERT_EQ(ovant("run '" + r.template_.string() + "' --operator '" +
                        (r.job / "operator.txt").string() + "' --results '" + results.back() +
                        "' --timeout 120"),
                  r.exit)
            << output();
        EXPECT_THAT(output(), ::testing::HasSubstr(r.verdict));
    }
    for (const std::string locale : {"C", "de_DE.UTF-8"}) {
        const std::string d = locale == "C" ? "[.]" : ",";
        // Each record's report, which ends as its run did.
        const auto printed = [&](std::size_t record) {
            const std::string pdf = file("r.pdf");
            EXPECT_EQ(
                ovant("report '" + results[record] + "' --pdf '" + pdf + "'", "LC_ALL=" + locale),
                records[record].exit)
                << output();
            return testing::pdfText(pdf, file("r.txt"));
        };
        const auto holds = [&](const std::string& text, const std::string& pattern) {
            return std::regex_search(text, std::regex(pattern));
        };
        const std::string mark = "\xE2\x9C\x97";
        const std::string physicist = "0" + d + "1 -0" + d + "1 Physicist linearity\n 0" + d +
                                      "02 -0" + d + "02 Second site linearity";
        const std::string linearity = printed(0);
        EXPECT_TRUE(holds(linearity, "\n CL 0" + d + "030324 " + physicist + " " + mark + "\n"))
            << locale << "\n"
            << linearity;
        EXPECT_TRUE(holds(linearity, "\n CL 0" + d + "010163 " + physicist + "\n"))
            << locale << "\n"
            << linearity;
        EXPECT_FALSE(holds(linearity, "Physicist linearity " + mark)) << locale;
        // Every rate judged by its own limit, and with the third limit left out, that rate
        // not judged: on paper all the same, with the readings of each exposure.
        const std::string rate = "\n Exposure Rate 0" + d + "274914 R/sec ";
        const std::string judged = rate + "0" + d + "3 Site limits\n";
        const std::string all = printed(1);
        const std::string leftOut = printed(2);
        for (const std::string* text : {&all, &leftOut}) {
            EXPECT_TRUE(holds(*text, "Exposure 3\n kVp Avg 80 80 KV\n")) << locale << *text;
            EXPECT_TRUE(holds(*text, "(" + judged + "(.|\n)*){2}")) << locale << *text;
        }
        EXPECT_TRUE(holds(all, "(" + judged + "(.|\n)*){3}")) << locale << all;
        EXPECT_TRUE(holds(leftOut, rate + "not judged\n")) << locale << leftOut;
        EXPECT_TRUE(holds(leftOut,
                          "Entrance Exposure Rate: not evaluated\n Not evaluated: "
                          "exposure 3: \"Exposure Rate\" is not judged"))
            << locale << leftOut;
    }
}

// The shipped jobs that measure (those with exposures), by name.
std::vector<std::string> measuringJobs() {
    std::vector<std::string> names;
    for (const auto& folder : std::filesystem::directory_iterator(kJobs)) {
        if (std::filesystem::exists(folder.path() / "exposures.txt")) {
            names.push_back(folder.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ShippedJob : public testing::BuiltPrograms,
                   public ::testing::WithParamInterface<std::string> {};

// Every shipped job's results, as its run stored them, read back without a word: nothing
// passed over, no stored status and no computed value judged again.
TEST_P(ShippedJob, ResultsReadBackAsStored) {
    const std::filesystem::path job = kJobs / GetParam();
    const std::string results = file("job.results.xml");
    ASSERT_EQ(ovant("setup"), 0) << output();
    {
        const Simulator simulator(binaries_, (job / "exposures.txt").string());
        ASSERT_TRUE(simulator.ready());
        ovant("run '" + (job / (GetParam() + ".xml")).string() + "' --operator '" +
              (job / "operator.txt").string() + "' --results '" + results + "'");
    }
    ASSERT_TRUE(std::filesystem::exists(results)) << output();
    ovant("report '" + results + "' --pdf '" + file("job.pdf") + "'");
    EXPECT_THAT(output(), ::testing::Not(::testing::HasSubstr("Judged again"))) << output();
    EXPECT_THAT(output(), ::testing::Not(::testing::HasSubstr("Passed over"))) << output();
    EXPECT_THAT(output(), ::testing::HasSubstr("written to"));
}

INSTANTIATE_TEST_SUITE_P(Jobs, ShippedJob, ::testing::ValuesIn(measuringJobs()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A reading over range fails the test with no limit behind its mark: words stand beside the
// mark and under the heading. A value of the template passed over ended the run with exit code
// 1: the results keep it, so their report ends as the run did and says why.
TEST_F(ReportJob, AMarkWithoutALimitStandsBesideWordsAndTheReportEndsAsItsRun) {
    const std::filesystem::path job = kJobs / "kvp-accuracy";
    std::string written = readFile((job / "kvp-accuracy.xml").string());
    const std::string at = "<MachineKV0>";
    ASSERT_NE(written.find(at), std::string::npos);
    written.replace(written.find(at), at.size(), "<OverridePrint>yes</OverridePrint>" + at);
    host::testing::writeFile(file("job.xml"), written);
    host::testing::writeFile(file("exposures.txt"),
                             "kvp=80.0 dose=1.2 time=100 mas=10\n"
                             "kvp=80.0 dose=OL time=100 mas=10\n"
                             "kvp=81.0 dose=1.2 time=100 mas=10\n");
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string results = file("job.results.xml");
    {
        const Simulator simulator(binaries_, file("exposures.txt"));
        ASSERT_TRUE(simulator.ready());
        ASSERT_EQ(ovant("run '" + file("job.xml") + "' --operator '" +
                        (job / "operator.txt").string() + "' --results '" + results + "'"),
                  kExitFailed)
            << output();
    }
    EXPECT_THAT(output(), ::testing::HasSubstr("  200  kVp Accuracy  fail\n"));
    EXPECT_THAT(output(), ::testing::HasSubstr("\nrun ended: values of the template were passed "
                                               "over; results saved to "));
    EXPECT_THAT(readFile(results),
                ::testing::HasSubstr("ExitCauses=\"values of the template were passed over\""));
    const std::string pdf = file("r.pdf");
    EXPECT_EQ(ovant("report '" + results + "' --pdf '" + pdf + "'"), kExitFailed) << output();
    EXPECT_THAT(output(), ::testing::HasSubstr("the record gives exit code 1, as its run's: "
                                               "values of the template were passed over"));
    const std::string text = testing::pdfText(pdf, file("r.txt"));
    EXPECT_THAT(text, ::testing::HasSubstr(
                          "Run ended completed (values of the template were passed over)"));
    EXPECT_THAT(text, ::testing::HasSubstr("kVp Accuracy: fail\n Failed without a limit: exposure "
                                           "2: \"Exposure\" reads over range"))
        << text;
    EXPECT_THAT(text, ::testing::HasSubstr("Exposure OL over range \xE2\x9C\x97\n")) << text;
}

}  // namespace
}  // namespace ovant
