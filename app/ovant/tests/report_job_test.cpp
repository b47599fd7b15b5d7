// The printed report of tests that failed, through the built programs: the failed-rows job
// (a linearity and a reproducibility that fail) run once against `halvex-sim`, then printed
// with and without "only what failed", under a "." and a "," locale; and the same job's
// results as a run stored them before the report read its print selection as the views'
// column lists. Every exposure's label stands once, above its own rows; a failed row carries
// its mark; a column the test's view hid leaves that quantity's rows out, and only those.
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

const std::filesystem::path kJobs = std::filesystem::path(OVANT_JOB_DIR).parent_path();

class ReportJob : public testing::BuiltPrograms {};

// The result table of one test in a PDF's text: its labels ("Exposure 2", "Calculations")
// and rows by caption, in print order, a row that prints the job's standard followed by
// " (Own limits)", one with the failed mark by " x". The table runs from the test's first
// "Result:" header row to the next test's heading.
Items resultTable(const std::string& text, const std::string& heading) {
    Items items;
    const std::size_t from = text.find(heading);
    if (from == std::string::npos) {
        return {"no " + heading};
    }
    std::istringstream lines(text.substr(from + heading.size()));
    bool inTable = false;
    const std::regex nextHeading(R"(^\d+ {2,}\S.*: (pass|fail)$)");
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
                        (line.find("Own limits") != std::string::npos ? " (Own limits)" : "") +
                        (line.find("\xE2\x9C\x97") != std::string::npos ? " x" : ""));
    }
    return items;
}

// What the failed-rows job prints: the linearity's grid showed only the dose per mAs and the
// coefficient (the adjacency flag is not a listed column, and prints no limits: it judges
// nothing), the reproducibility's all but the HVL; the second dose of the reproducibility and
// the third coefficient failed.
Items linearity(bool failedOnly) {
    const std::string cl = "CL (Own limits)";
    if (failedOnly) {
        return {"Exposure 3", cl + " x"};
    }
    return {"Exposure 1",   "Adjacent",   "Exposure/mAs", "Exposure 2",   "Adjacent",
            "Exposure/mAs", cl,           "Exposure 3",   "Adjacent",     "Exposure/mAs",
            cl + " x",      "Exposure 4", "Adjacent",     "Exposure/mAs", cl};
}

Items reproducibility(bool failedOnly) {
    if (failedOnly) {
        return {"Exposure 2", "Exposure (Own limits) x"};
    }
    Items items;
    for (const char* n : {"1", "2", "3"}) {
        items.push_back(std::string("Exposure ") + n);
        for (const std::string row :
             {"kVp Avg", "kVp Max", "kV PPV", "Exposure", "Exposure Rate", "Exposure Time"}) {
            const bool failed = row == "Exposure" && std::string(n) == "2";
            items.push_back(row + " (Own limits)" + (failed ? " x" : ""));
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

TEST_F(ReportJob, FailedRowsPrintUnderTheirOwnExposures) {
    const std::filesystem::path job = kJobs / "failed-rows";
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string results = file("failed-rows.results.xml");
    {
        const Simulator simulator(binaries_, (job / "exposures.txt").string());
        ASSERT_TRUE(simulator.ready());
        ASSERT_EQ(
            ovant("run '" + (job / "failed-rows.xml").string() + "' --operator '" +
                  (job / "operator.txt").string() + "' --results '" + results + "' --timeout 60"),
            kExitTestsFailed)
            << output();
    }
    EXPECT_THAT(output(), ::testing::HasSubstr("300  Linearity  fail\n"));
    EXPECT_THAT(output(), ::testing::HasSubstr("100  Reproducibility  fail\n"));

    const std::string stored =
        std::filesystem::path(OVANT_TEST_DATA_DIR) / "failed-rows-stored-earlier.results.xml";
    for (const std::string& source : {results, stored}) {
        for (const std::string locale : {"C", "de_DE.UTF-8"}) {
            for (const bool failedOnly : {false, true}) {
                const std::string pdf = file("r.pdf");
                ASSERT_EQ(ovant("report '" + source + "' --pdf '" + pdf + "'" +
                                    (failedOnly ? " --options 18" : ""),
                                "LC_ALL=" + locale),
                          0)
                    << output();
                ASSERT_EQ(std::system(
                              ("pdftotext -layout '" + pdf + "' '" + file("r.txt") + "'").c_str()),
                          0);
                const std::string text = readFile(file("r.txt"));
                const std::string what = source + " " + locale + (failedOnly ? " failed only" : "");
                EXPECT_EQ(resultTable(text, "Linearity: fail"), linearity(failedOnly)) << what;
                EXPECT_EQ(resultTable(text, "Reproducibility: fail"), reproducibility(failedOnly))
                    << what;
            }
        }
    }
}

}  // namespace
}  // namespace ovant
