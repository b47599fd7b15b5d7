// The system's own report calls, with their literal formats and texts, on the recording
// report: cells between the column lines the system draws, rows and probes that agree on
// page breaks, comments beside their rule, settings as the system uses them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/report/testing/RecordingReport.h"
#include "system_reports.h"

namespace host::report {
namespace {

using drivers::DrawnText;
using drivers::drawnTexts;
using ::testing::Contains;
using ::testing::Not;

constexpr std::int32_t kLeft = 720;
constexpr std::int32_t kRight = 11520;
constexpr std::int32_t kBottom = 15120;

// Each ruled table with the system's widths and cell texts (blanks as the system pads).
const drivers::RuledTable kRuledTables[] = {
    {"radiographic accuracy, generator set-up 1",
     {1700, 1000, 1000},
     "|  Focal Spot Size|     kVp|     mAs;",
     {"|            Large|      80.5|        10;", "|            Small|        70|       2.5;"}},
    {"radiographic accuracy, other set-ups",
     {1700, 1000, 1000, 1000},
     "|  Focal Spot Size|     kVp|     mA|    mSec;",
     {"|            Large|      80.5|       200|       100;"}},
    {"radiographic linearity",
     {1200, 1600, 1500},
     "|  Adjacent|Focal Spot Size|     Set mAs;",
     {"||            Large|            10;", "|        Yes|            Small|          12.5;"}},
    {"fluoroscopic accuracy",
     {1500, 1500},
     "|          kVp|          mA;",
     {"|               80|             1.5;"}},
    {"fluoroscopic exposure rate",
     {1000, 1000, 2000, 2000},
     "|    kVp|     mA| Phantom Thickness|               Mode;",
     {"|        80|      1.5|5 cm|Normal;"}},
    {"mammographic AEC", {1000}, "|    mAs;", {"|        10;"}},
    {"mammographic radiation output",
     {1500, 1500},
     "|          SID(cm)|          mAs;",
     {"|              100|             20;"}},
    {"summary page one",
     {8100, 1350, 1350},
     "|MEDICAL PHYSICIST's QC Tests |ACR Guides (Pass/Fail)|MQSA Regs(Pass / Fail);",
     {"|1.  Mammographic Unit Assembly Evaluation|Pass|Pass;",
      "|    Chest wall edge of compression paddle doesn't extend beyond IR by more than 1% of "
      "SID|Fail|NA;",
      "|" + std::string(67, ' ') + "Specks :|Pass|Fail;"}},
    {"trainee log",
     {2160, 5400, 1080},
     "",
     {"||1.  Mammographic Unit Assembly Evaluation|Pass;",
      "||" + std::string(12, ' ') + "AEC Reproducibility, and|NA;"},
     true},
};

// Which column a cell of a row falls in: the cells after the margin cell, by position.
std::vector<std::pair<std::string, std::size_t>> cellsOf(const std::string& row) {
    std::vector<std::pair<std::string, std::size_t>> cells;
    std::size_t column = 0;
    std::string text = row.substr(0, row.find(';'));
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '|') {
            if (column > 0 && i > start) {
                cells.emplace_back(text.substr(start, i - start), column - 1);
            }
            ++column;
            start = i + 1;
        }
    }
    return cells;
}

TEST(SystemReports, RuledTableCellsStandBetweenTheirColumnLines) {
    for (const auto& table : kRuledTables) {
        for (const std::int32_t start : {kLeft, kBottom - 500}) {  // and across a page break
            LanguageService language;
            RecordingReport report(language);
            report.TableBorder(1);  // as the configuration table leaves it
            report.CurrentY(start);
            drivers::printRuledTable(report, table);

            std::vector<std::pair<std::string, std::size_t>> expected = cellsOf(table.header);
            for (const std::string& row : table.rows) {
                const auto cells = cellsOf(row);
                expected.insert(expected.end(), cells.begin(), cells.end());
            }
            const std::vector<DrawnText> texts = drawnTexts(report.drawing());
            ASSERT_EQ(texts.size(), expected.size()) << table.what;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                std::int32_t lineLeft = kLeft;
                for (std::size_t c = 0; c < expected[i].second; ++c) {
                    lineLeft += table.widths[c];
                }
                const std::int32_t lineRight = lineLeft + table.widths[expected[i].second];
                EXPECT_EQ(texts[i].text, expected[i].first) << table.what;
                EXPECT_GT(texts[i].x, lineLeft) << table.what << ": " << texts[i].text;
                EXPECT_LT(texts[i].right(), lineRight) << table.what << ": " << texts[i].text;
            }
            EXPECT_THAT(report.drawing(), Not(Contains(::testing::HasSubstr("line 120,"))))
                << "no border line from the earlier table: " << table.what;
        }
    }
}

TEST(SystemReports, ARowMovedToANewPageStartsBelowTheRuleDrawnOverIt) {
    LanguageService language;
    RecordingReport report(language);
    report.CurrentY(kBottom - 300);
    drivers::printRuledTable(report, kRuledTables[0]);
    const auto texts = drawnTexts(report.drawing());
    const auto moved =
        std::find_if(texts.begin(), texts.end(), [](const DrawnText& t) { return t.page == 2; });
    ASSERT_NE(moved, texts.end());
    // The rule at PageTop(FontSize) + 225 and the row's lines from there down.
    EXPECT_THAT(report.drawing(), Contains("line 720,945 - 4420,945"));
    EXPECT_THAT(report.drawing(),
                Contains(::testing::MatchesRegex("line 2420,945 - 2420,1[0-9]+")));
    EXPECT_GE(moved->y, 945);
    for (const std::string& line : report.drawing()) {
        std::smatch m;
        static const std::regex vertical("^line (\\d+),(\\d+) - \\1,(\\d+)$");
        if (std::regex_match(line, m, vertical)) {
            EXPECT_LE(std::stol(m[2]), std::stol(m[3])) << "no line of negative length: " << line;
        }
    }
}

// The result table keeps its page width, the margin column inside: its widths are built to
// fill the line with it (10804 of 10800, narrowed in proportion).
TEST(SystemReports, ResultTableFillsTheLineWithItsMarginColumn) {
    LanguageService language;
    RecordingReport report(language);
    report.FontSize(7);
    drivers::printTable(report, drivers::kResultFormat, "",
                        "|      Tube voltage|80|80.5|kV|75|85|IEC||" + drivers::kFailedMark + ";");
    const auto texts = drawnTexts(report.drawing());
    ASSERT_EQ(texts.size(), 8U);
    const double scale = 10800.0 / 10804.0;
    EXPECT_EQ(texts.front().x, std::lround(kLeft + 560 * scale + 60));
    EXPECT_EQ(texts.back().x, std::lround(kLeft + (10804 - 560) * scale + 60));
    EXPECT_LE(texts.back().right(), kRight);
}

// Rows of the result table near the foot of a page: whether the probe fits or not, no row is
// split, a row never stands above the header on a new page, and nothing is printed over.
TEST(SystemReports, ResultRowsAndProbesAgreeOnPageBreaks) {
    const std::string plain = "|      Tube voltage|80|80.5|kV|75|85|IEC;";
    const std::string failed =
        "|      Tube voltage|80|95|kV|75|85|IEC||" + drivers::kFailedMark + ";";
    const std::string twoStandards = failed + "|||||70|90|EN||" + drivers::kFailedMark + ";";
    const struct {
        const char* what;
        std::string row;
        std::int32_t room;  // between the position and the page bottom
        bool newPage;
    } cases[] = {
        {"plain, the probe fits", plain, 210, false},
        {"plain, the probe does not fit", plain, 150, true},
        {"failed mark, the probe fits, the row would not", failed, 220, false},
        {"failed mark, the probe does not fit", failed, 150, true},
        {"two standards, the probe fits, the row would not", twoStandards, 300, false},
        {"two standards, the probe does not fit", twoStandards, 150, true},
    };
    for (const auto& c : cases) {
        LanguageService language;
        RecordingReport report(language);
        drivers::ResultTablePrinter printer(report);
        report.CurrentY(kBottom - c.room);
        printer.row(c.row);
        printer.row(plain);
        printer.row(plain);

        const auto texts = drawnTexts(report.drawing());
        const auto rowTexts = std::count_if(texts.begin(), texts.end(), [](const DrawnText& t) {
            return t.text == "      Tube voltage";
        });
        ASSERT_EQ(rowTexts, 3) << c.what;
        const auto first = std::find_if(texts.begin(), texts.end(), [](const DrawnText& t) {
            return t.text == "      Tube voltage";
        });
        EXPECT_EQ(first->page, c.newPage ? 2 : 1) << c.what;
        const int rowPage = first->page;
        const auto limits = std::find_if(texts.begin(), texts.end(),
                                         [](const DrawnText& t) { return t.text == "EN"; });
        if (limits != texts.end()) {
            EXPECT_EQ(limits->page, rowPage) << c.what << ": the second standard's row";
        }
        // On page 2 the header comes first, below the 35 margin and an empty row.
        const auto page2 = std::find_if(texts.begin(), texts.end(),
                                        [](const DrawnText& t) { return t.page == 2; });
        if (page2 != texts.end()) {
            EXPECT_EQ(page2->text, "Result:") << c.what;
            EXPECT_GE(page2->y, 720 + 35 + 208) << c.what;
        }
        // Down each page in the order printed: nothing printed over what came before.
        for (std::size_t i = 1; i < texts.size(); ++i) {
            if (texts[i].page == texts[i - 1].page) {
                EXPECT_GE(texts[i].y, texts[i - 1].y - 30) << c.what << ": " << texts[i].text;
            }
        }
    }
}

TEST(SystemReports, CommentsStayLeftOfTheirRule) {
    std::string words;
    for (int i = 0; i < 120; ++i) {
        words += "screen artifact near the chest wall ";
    }
    for (const std::int32_t start : {kLeft, kBottom - 800}) {
        LanguageService language;
        RecordingReport report(language);
        report.CurrentY(start);
        drivers::printComment(report, "Artifact Eval", "First line\r\n" + words);
        const auto texts = drawnTexts(report.drawing());
        ASSERT_GT(texts.size(), 3U);
        EXPECT_EQ(texts.front().text, "Artifact Eval:");
        for (const DrawnText& t : texts) {
            EXPECT_LE(t.right(), kRight - 560) << t.text;
            EXPECT_GE(t.x, kLeft) << t.text;
        }
        for (auto it = texts.begin() + 1; it != texts.end(); ++it) {
            EXPECT_EQ(it->size, 11) << "comment text at FontSize 11";
            EXPECT_LE(it->right(), kRight - 1120);
        }
        // The estimate's usable width: PageWidth - 1680.
        const double widest =
            std::max_element(texts.begin() + 1, texts.end(), [](const auto& a, const auto& b) {
                return a.right() - a.x < b.right() - b.x;
            })->right();
        EXPECT_GT(widest, kRight - 1120 - 400);
    }
}

TEST(SystemReports, SettingsAsTheSystemUsesThem) {
    LanguageService language;
    RecordingReport report(language);
    // TextStyle 1 centres the rows of a full-width table (the signature block).
    report.FontSize(6);
    report.TextStyle(1);
    drivers::printTable(report, "<+10800", "", "Signature;");
    // A border set for one table does not underline a later table's heading row.
    report.TableBorder(1);
    report.FontSize(7);
    drivers::printTable(report, "<+560|<2440|>+1952;", "|Configuration|Value;", "|a|b;");
    report.TextStyle(0);
    drivers::printTable(report, "<+560|<9680<+!560|^+560;", "|Comments:", "");
    // A chart leaves TextStyle 2; the result table's rows, with their margin column, keep
    // their columns' alignment.
    report.TextStyle(2);
    drivers::printTable(report, drivers::kResultFormat, "", "|      Tube voltage|80;");
    const auto texts = drawnTexts(report.drawing());
    ASSERT_EQ(texts.size(), 8U);
    EXPECT_EQ(texts[6].x, std::lround(kLeft + 560 * 10800.0 / 10804 + 60));
    EXPECT_EQ(texts[0].x, std::lround((kLeft + kRight) / 2.0 - 9 * 30));
    const auto lines = std::count_if(report.drawing().begin(), report.drawing().end(),
                                     [](const std::string& l) { return l.rfind("line ", 0) == 0; });
    EXPECT_EQ(lines, 1) << "only the configuration header is underlined";
    EXPECT_EQ(report.TableBorder(), 0);
}

TEST(SystemReports, FreeTextKeepsSeparatorsAndBracesAsText) {
    const std::string remark = "a;b|c {\\b d} e\\f";
    LanguageService language;
    RecordingReport report(language);
    report.FontSize(7);
    drivers::printTable(
        report, "<+2000|<+4000;", "",
        "Remark|" + escapeReportText(remark) + ";Next|{\\i " + escapeReportText(remark) + "};");
    const auto texts = drawnTexts(report.drawing());
    ASSERT_EQ(texts.size(), 4U) << "two rows of two cells";
    EXPECT_EQ(texts[1].text, remark);
    EXPECT_EQ(texts[3].text, texts[1].text) << "the same inside an RTF group";
    EXPECT_EQ(texts[1].y, texts[0].y);
    EXPECT_GT(texts[2].y, texts[1].y);
}

}  // namespace
}  // namespace host::report
