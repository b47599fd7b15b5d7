// Rules and column formats of the survey's report tables, drawn on the recording report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <host/LanguageService.h>
#include <host/report/testing/RecordingReport.h>

#include "testlib/MMammoPrintConstant.h"

namespace testlib {
namespace {

namespace print = MMammoPrintConstant;

print::Widths widths(std::vector<automation::Variant> values) {
    return print::Widths::fromVector(std::move(values));
}

class MammoPrint : public ::testing::Test {
  protected:
    explicit MammoPrint(std::int32_t pageWidth = 10800) {
        host::report::ReportSettings settings;
        // The extra 1440 are two side margins of 720, so at the default width the lines run from
        // 720 to 11520.
        settings.page.width = pageWidth + 1440;
        report = std::make_unique<host::report::RecordingReport>(language, settings);
        // Some room above, so that lines from a top to the current position have a length.
        report->CurrentY(2000);
        // Drops what the set-up may have recorded; the position of 2000 stays, as the ends of the
        // lines in the tests show.
        report->clear();
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& entry : report->drawing()) {
            if (entry.rfind("line ", 0) == 0) {
                out.push_back(entry);
            }
        }
        return out;
    }
    bool printed() const {
        for (const auto& entry : report->drawing()) {
            if (entry.rfind("text ", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // Declared before the report that is built with it, and so destroyed after it.
    host::LanguageService language;
    std::unique_ptr<host::report::RecordingReport> report;
};

TEST_F(MammoPrint, RuleIsOneLineAcrossThePrintableWidth) {
    print::DrawRule(*report);
    EXPECT_EQ(lines(), std::vector<std::string>{"line 720,2000 - 11520,2000"});
    EXPECT_FALSE(printed());
    EXPECT_EQ(report->CurrentY(), 2000);
}

class MammoPrintOddWidth : public MammoPrint {
  protected:
    MammoPrintOddWidth() : MammoPrint(10001) {}
};

// 10001 / 2 is 5000.5 and goes to the even 5000; 10001 / 3 is 3333.67 and goes to 3334, so three
// columns together come out one unit wider than the page.
TEST_F(MammoPrintOddWidth, EqualColumnsRoundHalfToEven) {
    EXPECT_EQ(print::EqualColumnsFormat(*report, 2), "<+5000|<+5000");
    EXPECT_EQ(print::EqualColumnsFormat(*report, 3), "<+3334|<+3334|<+3334");
    // No columns: the division is skipped and nothing is built.
    EXPECT_EQ(print::EqualColumnsFormat(*report, 0), "");
    EXPECT_TRUE(lines().empty());
}

TEST_F(MammoPrint, ExplicitWidthsGiveTheFormatAndTheBlockLines) {
    EXPECT_EQ(print::ColumnsFormat(*report, 3, 2000, widths({7200, 1200, 1200})),
              "<+600|<+7200|<+1200|<+1200;");
    // The edges are running sums from the left margin: 720, + 7200 = 7920, + 1200 = 9120, + 1200 =
    // 10320. The leading 600 of the format does not shift them. The top equals the current
    // position, so the lines have no length but are still drawn.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "line 720,2000 - 720,2000", "line 7920,2000 - 7920,2000",
                           "line 9120,2000 - 9120,2000", "line 10320,2000 - 10320,2000"}));
    report->clear();
    EXPECT_EQ(print::ColumnsFormat(*report, 3, 1500, widths({8100, 1350, 1350})),
              "<+600|<+8100|<+1350|<+1350;");
    EXPECT_EQ(lines().front(), "line 720,1500 - 720,2000");
    EXPECT_EQ(lines().back(), "line 11520,1500 - 11520,2000");
    // The log's widths in line mode, one line left out on the left.
    report->clear();
    // The left skip drops the edge at 720, so the first line stands at 720 + 2160 = 2880; the
    // format still lists all three columns, but ends in an open "<+" instead of a semicolon.
    EXPECT_EQ(print::ColumnsFormatEx(*report, 3, 1, 0, 1500, false, widths({2160, 5400, 1080})),
              "<+600|<+2160|<+5400|<+1080|<+");
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"line 2880,1500 - 2880,2000", "line 8280,1500 - 8280,2000",
                                        "line 9360,1500 - 9360,2000"}));
}

TEST_F(MammoPrint, NoColumnsDrawTheOuterEdgesAndTopZeroDrawsNothing) {
    EXPECT_EQ(print::ColumnsFormat(*report, 0, 1500, {}), "");
    EXPECT_EQ(lines(), (std::vector<std::string>{"line 720,1500 - 720,2000",
                                                 "line 11520,1500 - 11520,2000"}));
    report->clear();
    // With explicit widths a top of 0 draws no line and also cuts the format down to a bare "<+".
    EXPECT_EQ(print::ColumnsFormat(*report, 3, 0, widths({7200, 1200, 1200})), "<+");
    EXPECT_TRUE(lines().empty());
}

// The first width alone decides: the 99 is ignored and both columns get 10800 / 2 = 5400. Here a
// top of 0 only leaves out the three lines; the format stays whole, unlike with explicit widths.
TEST_F(MammoPrint, FirstWidthZeroOrEmptyMeansEqualColumns) {
    for (const auto& first : {automation::Variant(0), automation::Variant()}) {
        report->clear();
        EXPECT_EQ(print::ColumnsFormat(*report, 2, 1500, widths({first, 99})), "<+5400|<+5400");
        EXPECT_EQ(lines().size(), 3U);
        report->clear();
        EXPECT_EQ(print::ColumnsFormat(*report, 2, 0, widths({first, 99})), "<+5400|<+5400");
        EXPECT_TRUE(lines().empty());
    }
}

// Either a top of 0 or the flag selects the underline, drawn at the current position for 0 and at
// the given top otherwise. Skipping one column starts it at 720 + 7200 = 7920. The three calls
// share one recording, so their lines are compared together.
TEST_F(MammoPrint, RuleModeUnderlinesTheColumnsAfterTheSkipped) {
    const auto log = widths({7200, 1200, 1200});
    EXPECT_EQ(print::ColumnsFormatEx(*report, 3, 1, 0, 0, false, log), "");
    EXPECT_EQ(print::ColumnsFormatEx(*report, 3, 1, 0, 1500, true, log), "");
    // A right skip ends the line after the last column it keeps.
    EXPECT_EQ(print::ColumnsFormatEx(*report, 3, 1, 1, 0, false, log), "");
    EXPECT_EQ(lines(), (std::vector<std::string>{"line 7920,2000 - 10320,2000",
                                                 "line 7920,1500 - 10320,1500",
                                                 "line 7920,2000 - 9120,2000"}));
}

// The missing third width adds nothing to the running sum, so the last edge falls on 9120 a second
// time, and the format breaks off with an open "<+".
TEST_F(MammoPrint, AShortWidthListDrawsWhatItCanAndReturns) {
    const auto two = widths({7200, 1200});
    EXPECT_NO_THROW(print::ColumnsFormat(*report, 3, 1500, two));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "line 720,1500 - 720,2000", "line 7920,1500 - 7920,2000",
                           "line 9120,1500 - 9120,2000", "line 9120,1500 - 9120,2000"}));
    EXPECT_EQ(print::ColumnsFormat(*report, 3, 1500, two), "<+600|<+7200|<+1200|<+");
    EXPECT_EQ(print::ColumnsFormatEx(*report, 3, 1, 0, 1500, false, two), "<+600|<+7200|<+1200|<+");
    // No widths at all: the first width cannot be read, so the columns are equal.
    EXPECT_EQ(print::ColumnsFormat(*report, 2, 1500, {}), "<+5400|<+5400");
    // Unlike ColumnsFormat, this call does not fall back to equal columns when the list is empty.
    EXPECT_EQ(print::ColumnsFormatEx(*report, 3, 1, 0, 1500, false, {}), "<+600|<+");
}

}  // namespace
}  // namespace testlib
