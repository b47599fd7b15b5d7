// The survey's printed pages on the recording report: which tables, rows and cells the print
// marks of the comment choose, and what the rows hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <host/LanguageService.h>
#include <host/report/PdfReport.h>
#include <host/report/testing/RecordingReport.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultMQSA.h"

namespace testlib {
namespace {

// Prints single pages of one result into a recording report and searches the recorded calls. The
// fixture keeps the result for the whole test, so comments and items set earlier in a test still
// apply to later prints.
class SurveyPages : public testing::TestlibTest {
  protected:
    // Gives the status words in two languages, so that a value entered in German can be printed in
    // English.
    SurveyPages() {
        writeTexts("en",
                   "22237=Pass\n22238=Fail\n22239=NA\n22873=Site: \n22964=Comments:\n"
                   "22664=Artifact Eval\n");
        writeTexts("de", "22237=Bestanden\n22238=Nicht bestanden\n22239=Entfällt\n");
        result->Initialize(nullptr);
    }
    // The language service is shared by all tests, so the report language is cleared here. The
    // user's language is not touched, and a test that changes it has to set it back itself.
    ~SurveyPages() override { host::languageService().ReportLanguage(""); }

    // A comment whose plain text has 51 parts: part p from marks, else fill.
    static std::string marked(const std::map<int, std::string>& marks, const std::string& fill) {
        // The text before the first "!" is part 0, so part p follows the p-th "!". With marks {36:
        // "1"} and fill "0", part 36 reads "1" and the other 49 numbered parts read "0". A mark
        // containing "!" would shift all parts after it.
        std::string comment = "remark";
        for (int p = 1; p <= 50; ++p) {
            const auto it = marks.find(p);
            comment += "!" + (it == marks.end() ? fill : it->second);
        }
        return comment;
    }
    using Page = void (CResultMQSA::*)(const std::shared_ptr<host::IReport>&,
                                       const std::shared_ptr<CConfigMQSA>&);
    // Returns the recorded calls and keeps the drawing of the same print in the fixture, where the
    // next print replaces it. Each call uses a new report, so nothing carries over from an earlier
    // page.
    std::vector<std::string> print(Page page) {
        auto report = std::make_shared<host::report::RecordingReport>(host::languageService());
        (result.get()->*page)(report, nullptr);
        drawing = report->drawing();
        return report->calls();
    }
    std::vector<std::string> printComments() {
        auto report = std::make_shared<host::report::RecordingReport>(host::languageService());
        result->PrintComment(report);
        drawing = report->drawing();
        return report->calls();
    }
    static bool has(const std::vector<std::string>& calls, const std::string& part) {
        return std::any_of(calls.begin(), calls.end(),
                           [&](const auto& c) { return c.find(part) != std::string::npos; });
    }
    // Counts the calls that contain the part, not its occurrences: a part found twice within one
    // call counts once.
    static long count(const std::vector<std::string>& calls, const std::string& part) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const auto& c) { return c.find(part) != std::string::npos; });
    }
    // The position is the same number as the part of the comment that marks the item, so item 25
    // belongs to mark 25.
    void setItem(std::int32_t position, const std::string& value) {
        result->Items()->Item(position)->Value(automation::Variant(value));
    }

    std::shared_ptr<CResultMQSA> result = std::make_shared<CResultMQSA>();
    std::vector<std::string> drawing;
};

TEST_F(SurveyPages, WithoutMarksThePagesPrintNoTable) {
    // An empty comment and one without any "!" must behave alike: the page keeps its headings and
    // signature lines, but none of the tables chosen by marks appears.
    for (const std::string comment : {"", "no marks here"}) {
        SCOPED_TRACE(comment);
        result->Comment(comment);
        const auto first = print(&CResultMQSA::GetPreliminaryResultsData);
        EXPECT_TRUE(has(first, "PrintParagraph(\"Preliminary Results\")"));
        EXPECT_TRUE(has(first, "\"Site: ;\""));
        EXPECT_TRUE(has(first, "\"Recommended Corrective Action:;\""));
        EXPECT_TRUE(has(first, "\"Signature;PHYSICIST's Name:;Phone Number:;\""));
        // The marked tables begin with a column of 600, so this piece of the format tells whether
        // one was printed.
        EXPECT_FALSE(has(first, "<+600|"));
        EXPECT_FALSE(has(first, "NewPage"));

        const auto second = print(&CResultMQSA::GetSummaryTwoData);
        EXPECT_FALSE(has(second, "<+600|"));
        EXPECT_TRUE(has(second, "Recommendations for Quality Improvement:;"));

        const auto log = print(&CResultMQSA::GetAssistantLogData);
        EXPECT_FALSE(has(log, "Performed by the Trainee"));
        EXPECT_EQ(log.back(), "PrintTable(\"<+10800\", \";\", \"\", 0, 0, 0)");
    }
}

TEST_F(SurveyPages, PreliminaryMarksChooseTheRowsTheNoteAndTheBreak) {
    // Only test line 6 (position 42) marked, every QC mark 0.
    result->Comment(marked({{42, "1"}}, "0"));
    const auto calls = print(&CResultMQSA::GetPreliminaryResultsData);
    const std::string row = "\"|7.  Phantom Image Quality Evaluation**|Pass|Pass;\"";
    EXPECT_EQ(count(calls, row), 1);
    EXPECT_EQ(count(calls, "|1.  Mammographic Unit Assembly"), 0);
    EXPECT_TRUE(has(calls, "**If any of the starred MQSA tests fail"));
    EXPECT_EQ(count(calls, "NewPage"), 1);
    EXPECT_FALSE(has(calls, "Evaluation of Site's Technologist QC Program"));
    // The physicist table's format: 600, then 3/4 and two eighths of 10800.
    EXPECT_TRUE(has(calls, "PrintTable(\"<+600|<+8100|<+1350|<+1350;\""));

    // QC line 0: ACR mark 0, MQSA mark 1: the ACR cell stays empty.
    result->Comment(marked({{25, "1"}}, "0"));
    setItem(25, "Pass");
    const auto qc = print(&CResultMQSA::GetPreliminaryResultsData);
    EXPECT_TRUE(has(qc, "\"|1.  Darkroom cleanliness (daily)||Pass;\""));
    EXPECT_EQ(count(qc, "(daily)|"), 1);
    // With all physicist marks 0 the second table is left out, and the page break before it must
    // go too.
    EXPECT_FALSE(has(qc, "NewPage"));
}

TEST_F(SurveyPages, MarksThatCannotBeReadShowTheirRows) {
    struct Case {
        std::string mark;
        bool shown;
    };
    // A mark hides its row only when it reads as a number that is zero or negative. An empty text,
    // letters or a number beyond range count as unreadable and show the row, so a damaged comment
    // prints too much instead of dropping results.
    const Case cases[] = {{"1", true}, {" 2 ", true}, {"0", false},   {"-1", false},
                          {"", true},  {"x", true},   {"1e400", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mark \"" + c.mark + "\"");
        result->Comment(marked({{36, c.mark}}, "0"));
        const auto calls = print(&CResultMQSA::GetPreliminaryResultsData);
        EXPECT_EQ(has(calls, "|1.  Mammographic Unit Assembly Evaluation|"), c.shown);
    }
    // A single "!": every mark unreadable, both tables with every row.
    result->Comment("remark!");
    const auto all = print(&CResultMQSA::GetPreliminaryResultsData);
    EXPECT_EQ(count(all, "\"|11. Viewbox Luminance and Room Illuminance|Pass|NA;\""), 1);
    EXPECT_EQ(count(all, "|11. Visual checklist (monthly)|NA|NA;"), 1);
    EXPECT_EQ(count(all, "NewPage"), 1);
}

TEST_F(SurveyPages, SummaryOneListsEveryCriterionWithTheScoresAndTheDateThreeTimes) {
    result->pSummPage1Fiber("4");
    result->SurveyDate("2/29/2024");
    const auto calls = print(&CResultMQSA::GetSummaryOneData);
    EXPECT_TRUE(
        has(calls, "\"|           Phantom image quality scores:       Fibers  :      4|-|-;\""));
    // The format with an empty second text and a row starting with "|" picks out the criterion
    // rows. The 33 rows match rows 0 to 32 of the summary page table.
    EXPECT_EQ(count(calls, "PrintTable(\"<+600|<+8100|<+1350|<+1350;\", \"\", \"|"), 34)
        << "the heading and 33 rows";
    EXPECT_TRUE(has(calls, "Model: |Report Date: 2/29/2024;"));
    EXPECT_TRUE(has(calls, "Date of Installation: 2/29/2024|Survey Date: 2/29/2024;"));
    EXPECT_TRUE(has(calls, "PHYSICIST's Name:|Signature: ;"));
}

TEST_F(SurveyPages, SummaryTwoReadsTheMarksInTheirOwnParts) {
    // Mark 14 + k is the ACR's, 25 + k the MQSA's; this page counts the marks from the start.
    result->Comment(marked({{14, "1"}, {25, "0"}}, "0"));
    setItem(14, "Fail");
    const auto calls = print(&CResultMQSA::GetSummaryTwoData);
    EXPECT_TRUE(has(calls, "\"|1.  Darkroom cleanliness (daily)|Fail|;\""));
    EXPECT_EQ(count(calls, "|2.  Processor QC"), 0);
}

TEST_F(SurveyPages, TheLogFramesEachMarkedRow) {
    // Marks the first and the last physicist line: 36 + 0 and 36 + 12 = 48. With just two lines
    // marked, exactly two tables of the log's row format may appear.
    result->Comment(marked({{36, "1"}, {48, "1"}}, "0"));
    setItem(36, "Pass");
    setItem(48, "Fail");
    const auto calls = print(&CResultMQSA::GetAssistantLogData);
    EXPECT_TRUE(has(calls, "\"||1.  Mammographic Unit Assembly Evaluation|Pass;\""));
    EXPECT_TRUE(has(calls, "\"||11. Viewbox Luminance and Room Illuminance|Fail;\""));
    EXPECT_EQ(count(calls, "PrintTable(\"<+600|<+2160|<+5400|<+1080|<+\""), 2);
    EXPECT_TRUE(has(calls, "Medical Physicist's QC Tests Performed by the Trainee or Assistant"));
}

TEST_F(SurveyPages, StatusCellsTranslateTheUsersValueAndDropUnknownOnes) {
    // The user's language and the report's differ, so the German "Nicht bestanden" of item 25 has
    // to be recognised and printed as "Fail". The "x" of item 14 matches no status word, and its
    // cell is left empty.
    host::languageService().Language("de");
    host::languageService().ReportLanguage("en");
    result->Comment("remark!");
    setItem(25, "Nicht bestanden");
    setItem(14, "x");
    const auto calls = print(&CResultMQSA::GetPreliminaryResultsData);
    EXPECT_TRUE(has(calls, "\"|1.  Darkroom cleanliness (daily)||Fail;\""));
    // Set back by hand because the destructor clears only the report language; otherwise later
    // tests would run in German.
    host::languageService().Language("en");
}

TEST_F(SurveyPages, FreeTextsPrintAsWritten) {
    // The characters ";" and "|" divide rows and cells in the text of a table, so an unprotected
    // site name would break into several cells.
    result->Site("A;B|C");
    result->Comment("");
    print(&CResultMQSA::GetPreliminaryResultsData);
    // Looks at the drawing instead of the calls, since it shows the text as it ends up on the
    // page.
    EXPECT_TRUE(std::any_of(drawing.begin(), drawing.end(), [](const auto& d) {
        return d.find("\"Site: A;B|C\"") != std::string::npos;
    }));
}

TEST_F(SurveyPages, SectionCommentsPrintUnderTheirHeadings) {
    // A copy of the comments: changes to it reach the result only when it is handed back.
    auto comments = result->pComment();
    comments(7) = "Streaks\r\non film";
    result->pComment(comments);
    // Without a general comment the page prints its own "Comments:" heading, followed by the
    // section's heading and text.
    result->Comment("");
    const auto calls = printComments();
    const std::string format = "PrintTable(\"<+560|<9680<+!560|^+560;\", ";
    EXPECT_TRUE(has(calls, format + "\"|Comments:\", \"\", 0, 0, 0)"));
    EXPECT_TRUE(has(calls, format + "\"|Artifact Eval:\", \"\", 0, 0, 0)"));
    // Beside a rule 560 inside the page's right edge.
    EXPECT_TRUE(has(calls, "PrintRuledParagraph(\"Streaks\\r\\non film\", 10960)"));
    // Two rows of this format, the "Comments:" heading and one section: sections without a comment
    // must not print their heading.
    EXPECT_EQ(count(calls, format), 2);

    // A general comment of its own: no "Comments:" row; no page comment: nothing.
    result->Comment("general");
    EXPECT_FALSE(has(printComments(), "Comments:"));
    comments(7) = "";
    result->pComment(comments);
    result->Comment("");
    EXPECT_FALSE(has(printComments(), "PrintTable"));
}

TEST_F(SurveyPages, ATableRowPushedOntoANewPageGetsALineAtItsTop) {
    result->Comment("remark!");  // every mark unreadable: every row
    auto report = std::make_shared<host::report::RecordingReport>(host::languageService());
    // Starts low on the page, so the table cannot finish there and one of its rows has to move to
    // the next page.
    report->CurrentY(11000);
    result->GetSummaryOneData(report, nullptr);
    const auto& calls = report->calls();
    // The recording notes a call of PageTop together with its result, so the top of the new page
    // is taken from the record and no page size is assumed here.
    const auto top = std::find_if(calls.begin(), calls.end(),
                                  [](const auto& c) { return c.rfind("PageTop(7) -> ", 0) == 0; });
    ASSERT_NE(top, calls.end());
    const std::string y = top->substr(std::string("PageTop(7) -> ").size());
    // Searched from that call onwards, so a line drawn earlier at the same height cannot satisfy
    // it. The line runs from 720 to 720 + 10800 = 11520, the full width of the table.
    const auto line = std::find(top, calls.end(), "DrawLine(720, " + y + ", 11520, " + y + ")");
    ASSERT_NE(line, calls.end());
    EXPECT_EQ(*(line + 1), "TextStyle = 0");
    // The row that moved must be printed once, not on both pages.
    EXPECT_EQ(count(calls, "|11. Viewbox Luminance and Room Illuminance|"), 1);

    // The same pages low on a printed page, for a person to look at.
    if (const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR")) {
        const std::filesystem::path folder =
            std::filesystem::path(binaries) / "pictures" / "survey-pages";
        std::filesystem::create_directories(folder);
        auto pdf = std::make_shared<host::report::PdfReport>(folder / "continued.pdf",
                                                             host::languageService());
        for (const Page page :
             {&CResultMQSA::GetPreliminaryResultsData, &CResultMQSA::GetSummaryOneData,
              &CResultMQSA::GetSummaryTwoData, &CResultMQSA::GetAssistantLogData}) {
            // Begins a new page unless the report is still at the top of its first one, so the
            // file does not start with an empty page. Each page then starts at 11000 to force a
            // continuation.
            if (pdf->PageNumber() > 1 || pdf->CurrentY() > pdf->PageTop(-1)) {
                pdf->NewPage();
            }
            pdf->CurrentY(11000);
            (result.get()->*page)(pdf, nullptr);
        }
        pdf->Close();
    }
}

TEST_F(SurveyPages, ACommentOfOneLineBreakPrintsUnderItsHeading) {
    auto comments = result->pComment();
    // A line break alone is not an empty comment: it must bring out the section's heading and its
    // rule, in contrast to the empty text, which prints nothing.
    comments(5) = "\r\n";
    result->pComment(comments);
    result->Comment("general");
    const auto calls = printComments();
    EXPECT_TRUE(has(calls, "\"|AEC:\""));
    EXPECT_TRUE(has(calls, "PrintRuledParagraph(\"\\r\\n\", 10960)"));
    EXPECT_FALSE(has(calls, "Comments:")) << "the result has a general comment";
}

// Wherever a comment starts, its rule stands beside its own lines on every page they cover,
// from the first line there to the last: one piece when it fits, one per page across page
// breaks (a comment of three pages has one on its middle page), never beside empty space, a
// moved line's gap or the next comment.
TEST_F(SurveyPages, ACommentsRuleStandsBesideItsLinesOnEveryPage) {
    struct Section {
        std::string heading;
        std::string word;
        int lines;
    };
    // 120 lines of 264 units are 31680 units high, enough for three pages from any start; the
    // short second section shows whether the rule of the first one runs on into its neighbour.
    const std::vector<Section> sections = {{"Artifact Eval:", "artifact", 120},
                                           {"Image Quality:", "quality", 5}};
    auto comments = result->pComment();
    for (const Section& section : sections) {
        std::string text;
        for (int i = 1; i <= section.lines; ++i) {
            // Numbers the lines as "artifact 1", "artifact 2" and so on. The lower-case word at
            // the start later tells a comment line from its heading, which begins with a capital.
            text += (i > 1 ? "\r\n" : "") + section.word + " " + std::to_string(i);
        }
        comments(section.heading == "Artifact Eval:" ? 7 : 8) = text;
    }
    result->pComment(comments);
    const long x = 11520 - 560;
    const long lineHeight = 11 * 24;  // the recording's line at FontSize 11
    // The starts range from the top of a page to its very end, so the page breaks fall at
    // different lines and even between heading and text.
    for (const std::int32_t start : {720, 5000, 9000, 11000, 14800}) {
        auto report = std::make_shared<host::report::RecordingReport>(host::languageService());
        report->CurrentY(start);
        result->PrintComment(report);
        // Per section and page: the span of its lines and its rule's pieces.
        struct Span {
            long top = 0;
            long bottom = 0;
            bool operator==(const Span&) const = default;
        };
        std::map<std::string, std::map<int, Span>> lines;
        std::map<std::string, std::map<int, std::vector<Span>>> rule;
        // The drawing is read in order, and these two hold the section and page that the following
        // items belong to. Both must outlive a single item.
        std::string section;
        int page = 0;
        for (const std::string& item : report->drawing()) {
            if (item.rfind("page ", 0) == 0) {
                page = std::stoi(item.substr(5));
                continue;
            }
            long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (std::sscanf(item.c_str(), "line %ld,%ld - %ld,%ld", &x1, &y1, &x2, &y2) == 4) {
                // Keeps only upright lines at the rule's position; table frames and other lines
                // are passed over.
                if (x1 == x && x2 == x) {
                    rule[section][page].push_back({std::min(y1, y2), std::max(y1, y2)});
                }
                continue;
            }
            long tx = 0, ty = 0;
            char text[64] = {};
            // Reads at most 63 characters up to the closing quote, which leaves room for the
            // terminator in the array of 64.
            if (std::sscanf(item.c_str(), "text %ld,%ld \"%63[^\"]", &tx, &ty, text) == 3) {
                for (const Section& s : sections) {
                    if (s.heading == text) {
                        section = s.heading;
                    }
                }
                const std::string word = section == "Image Quality:" ? "quality" : "artifact";
                if (std::string(text).rfind(word, 0) == 0) {
                    // The first line on a page creates the span and fixes its top; later lines
                    // leave the top alone and only move the bottom down.
                    auto [it, first] = lines[section].try_emplace(page, Span{ty, ty + lineHeight});
                    it->second.bottom = ty + lineHeight;
                }
            }
        }
        for (const Section& s : sections) {
            const std::string where = s.heading + " starting at " + std::to_string(start);
            long count = 0;
            for (const auto& [p, span] : lines[s.heading]) {
                // The height of the span in lines: ten lines without a gap give 2640 / 264 = 10. A
                // gap between lines would make the sum exceed the section's lines, and a lost line
                // at either end would make it fall short.
                count += (span.bottom - span.top) / lineHeight;
                // Compares the whole list, so the page must have exactly one piece of rule with
                // the same top and bottom as its lines.
                EXPECT_EQ(rule[s.heading][p], std::vector<Span>{span}) << where << ", page " << p;
            }
            EXPECT_EQ(count, s.lines) << where;
            // Looking up a page above creates its entry in the rule map, so equal sizes mean that
            // no rule stands on a page without lines of that section.
            EXPECT_EQ(rule[s.heading].size(), lines[s.heading].size()) << where;
        }
        EXPECT_GE(lines["Artifact Eval:"].size(), 3U) << "a comment over three pages";
    }

    // The comments low on a printed page, for a person to look at.
    if (const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR")) {
        const std::filesystem::path folder =
            std::filesystem::path(binaries) / "pictures" / "survey-pages";
        std::filesystem::create_directories(folder);
        auto pdf = std::make_shared<host::report::PdfReport>(folder / "comments.pdf",
                                                             host::languageService());
        pdf->CurrentY(11000);
        result->PrintComment(pdf);
        pdf->Close();
    }
}

}  // namespace
}  // namespace testlib
