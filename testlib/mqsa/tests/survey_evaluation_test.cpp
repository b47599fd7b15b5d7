/*
 * Checks how the entered cells of a survey, its checklist clicks and the instrument statuses
 * become the marks of the preliminary results and the summary page. A test builds a result with
 * blank() or fresh(), writes cells through the getter and setter pairs, evaluates it, and compares
 * both mark tables cell by cell with the marks a fresh survey gets, overlaid by those the case
 * names. A case therefore lists only what differs, and a mark that changes anywhere else fails it
 * too. Instrument statuses live outside the result and are read on printing, so they are set back
 * to 0 between cases and after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <automation/locale.h>
#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/report/testing/RecordingReport.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CResultMQSA.h"
#include "testlib/CTestMQSA.h"
#include "testlib/RegistrySettings.h"

namespace testlib {
namespace {

using Table = automation::Array<std::string>;

// One table of the result as a getter and setter pair, so that a case can name its table as data.
// Both members carry the same overloaded name in CResultMQSA; the two field types choose the
// overload, which is why each constant below gives the same address twice.
struct TableRef {
    // Returns the table by value: a write to what it returns stays in that copy until the copy is
    // handed to let.
    Table (CResultMQSA::*get)() const;
    void (CResultMQSA::*let)(const Table&);
};
const TableRef DXLF{&CResultMQSA::DeviXrayLightField, &CResultMQSA::DeviXrayLightField};
const TableRef DXEIR{&CResultMQSA::DeviXrayEdgeImageReceptor,
                     &CResultMQSA::DeviXrayEdgeImageReceptor};
const TableRef Align{&CResultMQSA::Alignment, &CResultMQSA::Alignment};
const TableRef Res{&CResultMQSA::Resolution, &CResultMQSA::Resolution};
const TableRef TkT{&CResultMQSA::ThicknesskVpTracking, &CResultMQSA::ThicknesskVpTracking};
const TableRef IMT{&CResultMQSA::ImageModeTracking, &CResultMQSA::ImageModeTracking};
const TableRef DCF{&CResultMQSA::DensityControlFunction, &CResultMQSA::DensityControlFunction};
const TableRef Small{&CResultMQSA::SmallCassettes, &CResultMQSA::SmallCassettes};
const TableRef Large{&CResultMQSA::LargeCassettes, &CResultMQSA::LargeCassettes};
const TableRef Art{&CResultMQSA::ArtifactEvaluation, &CResultMQSA::ArtifactEvaluation};
const TableRef IQ{&CResultMQSA::ImageQuality, &CResultMQSA::ImageQuality};
const TableRef View{&CResultMQSA::Viewbox, &CResultMQSA::Viewbox};

using StatusLet = void (*)(std::int32_t);
// The setters of all instrument statuses the tests touch. A status added to a case has to stand
// here too, or its value would leak into the following cases and tests.
const StatusLet kStatusLets[] = {
    &RegistrySettings::kVpL36, &RegistrySettings::kVpL38, &RegistrySettings::kVpL39,
    &RegistrySettings::BQC79,  &RegistrySettings::BQC69,  &RegistrySettings::Dose75,
    &RegistrySettings::Dose78, &RegistrySettings::Dose80, &RegistrySettings::Dose82};

// Marks are compared as the whole key, number and text together, so a translated word such as
// "Pass" alone would not match.
constexpr const char* P = "22237::Pass";
constexpr const char* F = "22238::Fail";
constexpr const char* NA = "22239::NA";

// One entry to write before evaluation. Text is kept as typed, with its percent sign, blanks or
// separator, because reading it is part of what is tested.
struct Cell {
    TableRef table;
    std::int32_t row;
    std::int32_t column;
    std::string text;
};
// A mark of the preliminary results ('P') or the summary page ('S'); column -1 both.
struct Mark {
    char table;
    std::int32_t row;
    std::int32_t column;
    // Holds the pointer given in the case. The maps compare it as text, but the not-evaluated test
    // compares the pointers themselves.
    const char* key;
};

// One entry in each table in a cell that no check reads: a setting, a deviation, a location.
const Cell kUnreadEntries[] = {
    {DXLF, 2, 1, "0.3"}, {DXEIR, 0, 1, "18x24"}, {Align, 0, 1, "18x24"}, {Res, 0, 2, "0.3"},
    {TkT, 2, 1, "28"},   {IMT, 0, 1, "28"},      {DCF, 1, 1, "28"},      {Small, 2, 2, "40"},
    {Large, 2, 2, "40"}, {Art, 2, 1, "1.4"},     {IQ, 2, 2, "28"},       {View, 2, 1, "room 1"},
};

// Takes the first list by value, so the shared list of a test stays as it was. The additions go to
// the end, and expected() puts marks in order, so for the same cell the added one wins: 'P' row 12
// "Not measured" followed by 'P' row 12 Pass expects Pass.
std::vector<Mark> with(std::vector<Mark> marks, const std::vector<Mark>& more) {
    marks.insert(marks.end(), more.begin(), more.end());
    return marks;
}

class SurveyEvaluationTest : public testing::TestlibTest {
  protected:
    // Text 22236 is given as "Falsch" in the English texts; the artifact case enters that word in
    // capitals as "FALSCH" and expects a failed row.
    SurveyEvaluationTest() {
        writeTexts("en", "22236=Falsch\n");
        owner->Initialize("Halvex", 1300, 3);
    }
    // The statuses are set through free functions and outlast the fixture, so they go back to 0
    // for whichever test runs next.
    ~SurveyEvaluationTest() override {
        for (const StatusLet let : kStatusLets) {
            let(0);
        }
    }
    // A survey as created and initialized, with labels but nothing entered: its rows read "Not
    // measured" after evaluation.
    static std::shared_ptr<CResultMQSA> blank() {
        auto result = std::make_shared<CResultMQSA>();
        result->Initialize(nullptr);
        return result;
    }
    // A survey with an entry in every table that no check reads, so every row is judged.
    static std::shared_ptr<CResultMQSA> fresh() {
        auto result = blank();
        for (const Cell& cell : kUnreadEntries) {
            set(*result, cell);
        }
        return result;
    }
    // Changes one cell by reading the whole table, altering the copy and storing it again. Cells
    // set one after another add up, and a second text for the same cell replaces the first; the
    // cases built from a shared list plus one change rely on that.
    static void set(CResultMQSA& result, const Cell& cell) {
        Table t = (result.*cell.table.get)();
        t(cell.row, cell.column) = cell.text;
        (result.*cell.table.let)(t);
    }
    // Must run after the cells and clicks are in place: the mark tables are only brought up to
    // date here, so reading them earlier shows the state as created.
    void evaluate(CResultMQSA& result) { result.UpdateStatus(owner, nullptr, false); }

    // The marks of a fresh survey after evaluation, with the given ones in their place.
    static std::map<std::pair<char, std::pair<int, int>>, std::string> expected(
        const std::vector<Mark>& marks) {
        // Keyed by table letter, then row and column, so one map holds both tables and a failure
        // can name its cell.
        std::map<std::pair<char, std::pair<int, int>>, std::string> all;
        // A newly created result supplies the base marks. The base thus follows the class: a
        // changed created mark changes the expectation with it, which is why some tests also
        // compare single cells with literal keys.
        CResultMQSA created;
        const Table pr = created.PreliminaryResults();
        const Table sp = created.SummaryPage();
        // Rows 0 to 12 with two columns give 26 cells here, and rows 0 to 32 below give 66, so
        // each comparison covers 92 cells.
        for (int r = 0; r <= 12; ++r) {
            for (int c = 0; c <= 1; ++c) {
                all[{'P', {r, c}}] = pr(r, c);
            }
        }
        for (int r = 0; r <= 32; ++r) {
            for (int c = 0; c <= 1; ++c) {
                all[{'S', {r, c}}] = sp(r, c);
            }
        }
        // A column of -1 matches both passes and fills the row; 0 or 1 fills that cell alone.
        // Later calls overwrite earlier ones.
        const auto put = [&](const Mark& m) {
            for (int c = 0; c <= 1; ++c) {
                if (m.column < 0 || m.column == c) {
                    all[{m.table, {m.row, c}}] = m.key;
                }
            }
        };
        // A fresh survey: nothing marked, nothing entered.
        for (const Mark& m : {Mark{'P', 0, -1, NA}, Mark{'S', 0, -1, NA}, Mark{'P', 3, 1, F}}) {
            put(m);
        }
        // Put last so that a case can override the three marks above, as the cases with filled
        // optical densities do by expecting Pass at row 3, column 1.
        for (const Mark& m : marks) {
            put(m);
        }
        return all;
    }
    // Compares all cells, not just the named ones. EXPECT_EQ carries on after a mismatch, so one
    // run shows each wrong cell in the form P(3,1).
    static void expectMarks(const CResultMQSA& result, const std::vector<Mark>& marks) {
        const Table pr = result.PreliminaryResults();
        const Table sp = result.SummaryPage();
        for (const auto& [where, key] : expected(marks)) {
            const auto& [table, cell] = where;
            const std::string& actual =
                table == 'P' ? pr(cell.first, cell.second) : sp(cell.first, cell.second);
            EXPECT_EQ(actual, key) << table << "(" << cell.first << "," << cell.second << ")";
        }
    }

    std::shared_ptr<CTestMQSA> owner = std::make_shared<CTestMQSA>();
};

// A row whose tables hold nothing entered is judged by no limit: not measured, neither pass nor
// fail, while the entered sections are judged; the survey's status follows the checklist alone.
TEST_F(SurveyEvaluationTest, RowsOfSectionsWithNothingEnteredAreNotMeasured) {
    constexpr const char* NM = "22947::Not measured";
    // The marks of a survey without entries. Row 3 is given for both columns and so replaces the
    // Fail that expected() puts at column 1 for a fresh survey. Rows 'P' 12 and 'S' 11, 31 and 32
    // are judged in column 0 only, so their column 1 keeps the created mark.
    std::vector<Mark> nothingMeasured;
    for (const int row : {1, 2, 3, 4, 5}) {
        nothingMeasured.push_back({'P', row, -1, NM});
    }
    nothingMeasured.push_back({'P', 12, 0, NM});
    for (const int row : {2, 3, 4, 6, 7, 9, 10, 13, 15, 17}) {
        nothingMeasured.push_back({'S', row, -1, NM});
    }
    for (const int row : {11, 31, 32}) {
        nothingMeasured.push_back({'S', row, 0, NM});
    }
    struct Case {
        const char* name;
        bool everyTableEntered;
        std::vector<Cell> cells;
        // Row and column of a checklist click; column 2 passes the item, 3 fails it and 4 sets it
        // to NA.
        std::vector<std::pair<std::uint8_t, std::uint8_t>> clicks;
        std::vector<Mark> marks;
        std::int32_t status;
    };
    // The click case shows that one passed item is enough for status 1 although nothing is
    // measured. The heading case shows that texts such as "0" in the artifact table, blanks in the
    // image quality table and set-up headings do not count as entries. In the focal spot case 12.9
    // is below the limit of 13, so its three rows fail while the status stays 0, since no item was
    // clicked.
    const Case cases[] = {
        {"nothing entered, nothing marked", false, {}, {}, nothingMeasured, 0},
        {"nothing entered, one item passed",
         false,
         {},
         {{1, 2}},
         with(nothingMeasured, {{'P', 0, -1, P}, {'S', 0, -1, P}}),
         1},
        {"labels and set-up headings as created",
         false,
         {{Art, 5, 3, "0"}, {IQ, 7, 3, "  "}, {DXLF, 0, 1, "Mo"}, {DXLF, 1, 1, "18x24"}},
         {},
         nothingMeasured,
         0},
        {"the focal spot alone entered, below its limit",
         false,
         {{Res, 7, 2, "12.9"}},
         {},
         with(nothingMeasured, {{'P', 2, -1, F}, {'S', 6, -1, F}, {'S', 7, -1, F}}),
         0},
        {"the viewbox alone entered, within its limits",
         false,
         {{View, 3, 1, "3500"}},
         {},
         with(nothingMeasured, {{'P', 12, 0, P}, {'S', 31, 0, P}, {'S', 32, 0, P}}),
         0},
        {"every table entered", true, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case starts from fresh() and lists no marks, which proves that one unread entry
        // per table is enough to have all rows judged.
        auto result = c.everyTableEntered ? fresh() : blank();
        for (const Cell& cell : c.cells) {
            set(*result, cell);
        }
        for (const auto& [row, column] : c.clicks) {
            result->MQSAClickHandle(row, column);
        }
        evaluate(*result);
        expectMarks(*result, c.marks);
        EXPECT_EQ(result->Status(), c.status);
    }
}

// Not measured is for a table with nothing entered, its labels kept or left empty; one with
// rows left out is judged by the checks first, which fail it.
TEST_F(SurveyEvaluationTest, NotMeasuredOnlyForATableWithNothingEntered) {
    constexpr const char* NM = "22947::Not measured";
    {
        SCOPED_TRACE("the resolution's rows 0 to 7 only, labels kept");
        auto result = blank();
        const Table whole = result->Resolution();
        // Built with a missing row 8, which the focal spot check reads. The entries are still
        // empty, so only the order of the decisions separates Fail from "Not measured": the checks
        // run first and the lacking cell fails them.
        Table cut;
        // Each pair is a lower and an upper bound. The columns keep the bounds of the original
        // table, so the labels copied below land in their old places.
        cut.ReDim({{0, 7}, {whole.LBound(2), whole.UBound(2)}});
        for (std::int32_t r = 0; r <= 7; ++r) {
            for (std::int32_t c = whole.LBound(2); c <= whole.UBound(2); ++c) {
                cut(r, c) = whole(r, c);
            }
        }
        result->Resolution(cut);
        evaluate(*result);
        EXPECT_EQ(result->PreliminaryResults()(2, 0), F);
        EXPECT_EQ(result->SummaryPage()(6, 0), F);
        EXPECT_EQ(result->SummaryPage()(7, 0), F);
    }
    {
        SCOPED_TRACE("every cell of the viewbox empty, labels included");
        auto result = blank();
        Table view = result->Viewbox();
        // Clears in place through the reference, labels included; the dimensions stay, so no cell
        // is lacking and the table counts as not entered instead of failing.
        for (auto& cell : view) {
            cell.clear();
        }
        result->Viewbox(view);
        evaluate(*result);
        EXPECT_EQ(result->PreliminaryResults()(12, 0), NM);
        EXPECT_EQ(result->SummaryPage()(31, 0), NM);
        EXPECT_EQ(result->SummaryPage()(32, 0), NM);
    }
}

TEST_F(SurveyEvaluationTest, FreshSurveyPassesAllButTheEmptyOpticalDensities) {
    auto result = fresh();
    evaluate(*result);
    expectMarks(*result, {});
    // Literal keys beside the map comparison, because the map's base comes from the class itself.
    // Row 3 splits here: column 0 passes while column 1 fails on empty optical densities, and the
    // summary's row 10 passes on the same empty cells.
    const Table pr = result->PreliminaryResults();
    EXPECT_EQ(pr(3, 0), P);
    EXPECT_EQ(pr(3, 1), F);
    EXPECT_EQ(pr(12, 1), NA);
    EXPECT_EQ(result->SummaryPage()(10, 0), P);  // the summary tests its cells filled
}

TEST_F(SurveyEvaluationTest, AssemblyRowFollowsTheFirstThirteenItems) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> clicks;
        const char* key;
    };
    // NA has to be set on all thirteen items to have a case without a single pass or fail among
    // them.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> allNA;
    for (std::uint8_t row = 1; row <= 13; ++row) {
        allNA.emplace_back(row, 4);
    }
    // A fail among items 1 to 13 outweighs a pass, a pass outweighs NA, and NA remains when
    // nothing else is set. Item 14 is the first one outside: its fail leaves the Pass of item 1
    // standing.
    const Case cases[] = {
        {"item 5 fails, 9 passes", {{5, 3}, {9, 2}}, F},
        {"items 2 and 3 pass", {{2, 2}, {3, 2}, {7, 4}}, P},
        {"all NA", allNA, NA},
        {"a failed item beyond 13", {{14, 3}, {1, 2}}, P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = fresh();
        for (const auto& [row, column] : c.clicks) {
            result->MQSAClickHandle(row, column);
        }
        evaluate(*result);
        expectMarks(*result, {{'P', 0, -1, c.key}, {'S', 0, -1, c.key}});
    }
}

TEST_F(SurveyEvaluationTest, EnteredCellsMarkTheirRowsInBothLocalesAndBothSeparators) {
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        std::vector<Mark> marks;
    };
    // Rows 5 to 9 rise from -52 to 0 in equal steps of 13, so replacing one row changes the steps
    // on both sides of it.
    const std::vector<Cell> densities13{{DCF, 5, 4, "-52%"},
                                        {DCF, 6, 4, "-39%"},
                                        {DCF, 7, 4, "-26%"},
                                        {DCF, 8, 4, "-13%"},
                                        {DCF, 9, 4, "0%"}};
    // Hides the function of the same name within this test and joins cells instead of marks. The
    // added cell is written last and so replaces the shared one.
    const auto with = [](std::vector<Cell> cells, const std::vector<Cell>& more) {
        cells.insert(cells.end(), more.begin(), more.end());
        return cells;
    };
    // The six cells that must be filled for row 3, column 1 to pass. Row 7 of the first table is
    // left empty on purpose: its absence does no harm, but once filled it is held to a higher
    // limit, 1.25 passing and 1.2 failing, while row 5 passes at 1.2.
    const std::vector<Cell> opticalDensities{{TkT, 4, 7, "1.3"}, {TkT, 5, 7, "1.3"},
                                             {TkT, 6, 7, "1.3"}, {IMT, 4, 7, "1.3"},
                                             {IMT, 5, 7, "1.3"}, {IMT, 6, 7, "1.3"}};
    const Mark aecPasses{'P', 3, 1, P};
    // Column 1 of row 3 fails on a fresh survey already; the change these cases look for is the
    // summary's row 10.
    const std::vector<Mark> aecFails{{'P', 3, 1, F}, {'S', 10, -1, F}};
    const std::vector<Mark> densityFails{{'P', 3, 0, F}, {'S', 11, 0, F}};
    const std::vector<Mark> focalFails{{'P', 2, -1, F}, {'S', 6, -1, F}, {'S', 7, -1, F}};
    // Most cases come in pairs around a limit: 200 passes and 200.5 fails, 13 passes and 12.9
    // fails, 0.30 passes and 0.31 fails. For the density steps, -27.5 between -39 and -13 gives
    // steps of 11.5 and 14.5, which pass; -28.5 gives 10.5 and 15.5, which fail. -54.5 before -39
    // is a step of 15.5 and fails, and 26 to 37 is a step of 11 and fails as well.
    const Case cases[] = {
        {"light field 200", {{DXLF, 3, 1, "200"}}, {}},
        {"light field 200.5", {{DXLF, 3, 1, "200.5"}}, {{'P', 1, -1, F}, {'S', 2, -1, F}}},
        {"light field 1.5%", {{DXLF, 3, 1, "1.5%"}}, {}},
        // Mended: the sums as % of SID are read, in every set-up column, above 2.
        {"light field sum 2.5% of SID", {{DXLF, 5, 1, "2.5"}}, {{'P', 1, -1, F}, {'S', 2, -1, F}}},
        {"light field sum 2% of SID", {{DXLF, 9, 4, "2"}}, {}},
        {"chest edge 201", {{DXLF, 7, 1, "201"}}, {{'P', 1, -1, F}, {'S', 2, -1, F}}},
        {"receptor left 999", {{DXEIR, 2, 1, "999"}}, {}},
        {"receptor right 201% of SID", {{DXEIR, 3, 1, "201"}}, {{'P', 1, -1, F}, {'S', 3, -1, F}}},
        {"receptor right -5", {{DXEIR, 3, 1, "-5"}}, {}},
        {"receptor anterior 2.1% in set-up 3",
         {{DXEIR, 5, 3, "2.1"}},
         {{'P', 1, -1, F}, {'S', 3, -1, F}}},
        {"paddle 1.5% of SID", {{Align, 1, 2, "1.5"}}, {{'P', 1, -1, F}, {'S', 4, -1, F}}},
        {"paddle 1%", {{Align, 1, 1, "1%"}}, {}},
        {"resolution 12.9", {{Res, 7, 4, "12.9"}}, focalFails},
        {"resolution 13", {{Res, 7, 4, "13"}}, {}},
        {"resolution 10.9 perpendicular", {{Res, 8, 2, "10.9"}}, focalFails},
        {"resolution empty", {{Res, 7, 3, ""}}, {}},
        {"measured range starts below the allowed",
         {{TkT, 9, 2, "1.40"}, {TkT, 9, 5, "1.45"}},
         aecFails},
        {"optical densities 1.3", opticalDensities, {aecPasses}},
        {"4 cm at 1.19",
         with(opticalDensities, {{TkT, 5, 7, "1.19"}}),
         {{'P', 3, 1, F}, {'S', 10, -1, F}}},
        {"4 cm at 1.2", with(opticalDensities, {{TkT, 5, 7, "1.2"}}), {aecPasses}},
        {"8 cm at 1.2",
         with(opticalDensities, {{TkT, 7, 7, "1.2"}}),
         {{'P', 3, 1, F}, {'S', 10, -1, F}}},
        {"8 cm at 1.25", with(opticalDensities, {{TkT, 7, 7, "1.25"}}), {aecPasses}},
        {"density steps of 13", densities13, {}},
        {"density step -27.5%", with(densities13, {{DCF, 7, 4, "-27.5%"}}), {}},
        {"density step -28.5%", with(densities13, {{DCF, 7, 4, "-28.5%"}}), densityFails},
        {"density step of 15.5", with(densities13, {{DCF, 5, 4, "-54.5%"}}), densityFails},
        {"density steps above normal",
         {{DCF, 9, 4, "0%"}, {DCF, 10, 4, "13%"}, {DCF, 11, 4, "26%"}, {DCF, 12, 4, "37%"}},
         densityFails},
        {"density changes 0.15", {{DCF, 7, 5, "-0.30"}, {DCF, 8, 5, "-0.15"}}, {}},
        {"density changes 0.3", {{DCF, 7, 5, "-0.45"}, {DCF, 8, 5, "-0.15"}}, densityFails},
        {"density changes normalised to 0.2",
         {{DCF, 9, 5, "0.15"}, {DCF, 10, 5, "0.35"}, {DCF, 11, 5, "0.55"}},
         {}},
        {"small cassettes deviation 0.06",
         {{Small, 6, 3, "0.06"}},
         {{'P', 4, -1, F}, {'S', 9, -1, F}, {'S', 13, -1, F}}},
        {"large cassettes range 0.31",
         {{Large, 34, 3, "0.31"}},
         {{'P', 4, -1, F}, {'S', 13, -1, F}}},
        {"large cassettes range 0.30", {{Large, 34, 3, "0.30"}}, {}},
        {"artifact not acceptable in words",
         {{Art, 8, 3, "FALSCH"}},
         {{'P', 5, -1, F}, {'S', 15, -1, F}}},
        // Mended: the view writes "0" for a box left clear under a question answered yes.
        {"artifact seen and not acceptable",
         {{Art, 4, 2, " Yes "}, {Art, 5, 2, "0"}},
         {{'P', 5, -1, F}, {'S', 15, -1, F}}},
        {"artifact seen and acceptable", {{Art, 10, 2, "y"}, {Art, 11, 2, "1"}}, {}},
        {"no artifact", {{Art, 7, 5, "n"}}, {}},
        {"phantom background 1.1", {{IQ, 7, 2, "1.1"}}, {{'S', 17, -1, F}}},
        {"phantom fibers 3.5", {{IQ, 13, 2, "3.5"}}, {{'S', 17, -1, F}}},
        {"viewbox 2999", {{View, 3, 2, "2999"}}, {{'P', 12, 0, F}, {'S', 31, 0, F}}},
        {"illuminance 51", {{View, 5, 4, "51"}}, {{'P', 12, 0, F}, {'S', 32, 0, F}}},
        {"illuminance 50", {{View, 5, 4, "50"}}, {}},
    };
    for (const char* locale : testing::kLocales) {
        // Stays in force until the end of this pass of the loop, so creating, filling and
        // evaluating the result all happen under the same locale.
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(locale));
        for (const bool comma : {false, true}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " in " + locale + (comma ? " with ," : ""));
                auto result = fresh();
                // Copies the cell, because the separator is replaced in its text and the shared
                // case is used again for the next locale.
                for (Cell cell : c.cells) {
                    if (comma) {
                        // Turns "12.9" into "12,9". The expected marks stay the same, so both
                        // separators have to be read alike whatever the locale's own one is.
                        std::replace(cell.text.begin(), cell.text.end(), '.', ',');
                    }
                    set(*result, cell);
                }
                evaluate(*result);
                expectMarks(*result, c.marks);
            }
        }
    }
}

TEST_F(SurveyEvaluationTest, CellsATableLacksFailTheirChecksButNotTheDensitySteps) {
    auto result = fresh();
    Table resolution;
    // Without row 8 the focal spot check lacks a cell, which fails it, although an empty cell in
    // an existing row would pass.
    resolution.ReDim({{0, 7}, {0, 5}});  // no row 8
    result->Resolution(resolution);
    Table density;
    // Ends at row 8, so the step from row 8 to row 9 has no second value. No density mark is
    // listed below, which means that the row must stay passed.
    density.ReDim({{0, 8}, {0, 5}});
    density(8, 4) = "-13%";  // its neighbour is missing: no comparison
    result->DensityControlFunction(density);
    Table viewbox;
    // Row 3 exists but is empty and passes, so summary row 31 is not listed; row 5 is lacking,
    // which fails summary row 32 and with it row 12 of the preliminary results.
    viewbox.ReDim({{0, 3}, {0, 4}});
    result->Viewbox(viewbox);
    evaluate(*result);
    expectMarks(
        *result,
        {{'P', 2, -1, F}, {'S', 6, -1, F}, {'S', 7, -1, F}, {'P', 12, 0, F}, {'S', 32, 0, F}});
}

TEST_F(SurveyEvaluationTest, AnEmptyNeighbourOfADensityStepMakesNoComparison) {
    // Rows 5 and 7 are empty, so neither step around row 6 has two values and the row keeps its
    // pass. Reading an empty cell as 0 would give a step of 39 and fail it.
    auto result = fresh();
    set(*result, {DCF, 6, 4, "-39%"});
    evaluate(*result);
    expectMarks(*result, {});
}

// A cell a check reads that holds text but no number judges nothing: its row reads not
// evaluated, never pass, and the survey's status text names the cell; a row that a value
// which did read fails stays failed, the cell told beside it. An empty cell is read as before.
TEST_F(SurveyEvaluationTest, ACellHoldingNoNumberLeavesItsRowNotEvaluatedAndIsNamed) {
    constexpr const char* NE = "22948::Not evaluated";
    // One unreadable focal spot cell reaches three rows, since the preliminary row and both
    // summary rows judge the same table.
    const std::vector<Mark> focalNotEvaluated{{'P', 2, -1, NE}, {'S', 6, -1, NE}, {'S', 7, -1, NE}};
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        std::vector<Mark> marks;
        const char* told;  // a part of the status text; empty: none
    };
    // The case of the failing value shows the precedence: 10 is below the limit of row 8, so the
    // rows read Fail although "abc" stands beside it, and the text tells both. In the optical
    // density case the other cells are empty, which keeps column 1 of row 3 failed, while the
    // summary ignores empty cells and so only meets the "x". The last two cases are readable and
    // must leave the text empty.
    const Case cases[] = {
        {"letters in the resolution",
         {{Res, 7, 4, "abc"}},
         focalNotEvaluated,
         "the preliminary results' \"3. Evaluation of Focal Spot Performance\" is not "
         "evaluated: the value \"abc\" of Resolution row 7 (\"Limiting resolution in line-pairs "
         "per mm\"), column 4 does not read as a number"},
        {"one blank in the resolution",
         {{Res, 7, 3, " "}},
         focalNotEvaluated,
         "\" \" of Resolution"},
        {"a lone comma in the light field",
         {{DXLF, 3, 1, ","}},
         {{'P', 1, -1, NE}, {'S', 2, -1, NE}},
         "the summary's \"Deviation between X-ray field and light field is less than 2% of SID\" "
         "is not evaluated: the value \",\" of DeviXrayLightField row 3"},
        {"a lone point in the cassettes",
         {{Small, 6, 3, "."}},
         {{'P', 4, -1, NE}, {'S', 9, -1, NE}, {'S', 13, -1, NE}},
         "\".\" of SmallCassettes row 6"},
        {"a number beyond range",
         {{Large, 34, 3, "1e400"}},
         {{'P', 4, -1, NE}, {'S', 13, -1, NE}},
         "\"1e400\""},
        {"a percent sign alone in the viewbox",
         {{View, 3, 2, "%"}},
         {{'P', 12, 0, NE}, {'S', 31, 0, NE}},
         "\"%\" of Viewbox row 3"},
        {"three numbers in one density step",
         {{DCF, 6, 4, "1,2,3%"}, {DCF, 7, 4, "-26%"}},
         {{'P', 3, 0, NE}, {'S', 11, 0, NE}},
         "\"1,2,3%\" of DensityControlFunction row 6"},
        {"the phantom's background", {{IQ, 7, 2, "n/a"}}, {{'S', 17, -1, NE}}, "\"n/a\""},
        {"a failing value beside one that does not read",
         {{Res, 7, 2, "abc"}, {Res, 8, 3, "10"}},
         {{'P', 2, -1, F}, {'S', 6, -1, F}, {'S', 7, -1, F}},
         "Focal Spot Performance\" fails, and the value \"abc\""},
        {"an empty optical density fails before one that does not read",
         {{TkT, 5, 7, "x"}},
         {{'S', 10, -1, NE}},
         "the summary's \"AEC compensation for kVp, breast thickness and image mode is "
         "adequate\" is not evaluated: the value \"x\""},
        {"an empty cell", {{Res, 7, 3, ""}}, {}, ""},
        {"numbers with a comma and a percent sign",
         {{Res, 7, 3, "13,5"}, {View, 3, 2, "3000%"}},
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = fresh();
        for (const Cell& cell : c.cells) {
            set(*result, cell);
        }
        // Passes all 49 checklist items, so that a status other than pass can only come from a row
        // that is not evaluated.
        for (std::uint8_t row = 1; row <= 49; ++row) {
            result->MQSAClickHandle(row, 2);
        }
        evaluate(*result);
        // The clicks pass the assembly rows as well, so their marks are added to each case.
        expectMarks(*result, with(c.marks, {{'P', 0, -1, P}, {'S', 0, -1, P}}));
        // The survey passes its checklist: a row not evaluated keeps it from a pass.
        const bool notEvaluated =
            std::any_of(c.marks.begin(), c.marks.end(), [&](const Mark& m) { return m.key == NE; });
        // The search above compares pointers, so a case has to use the constant NE itself and not
        // a literal with the same text. A row that fails does not change the status: the case with
        // the failing value still expects a pass, as the status follows the checklist.
        EXPECT_EQ(result->Status(), notEvaluated ? host::kStatusNotEvaluated : host::kStatusPass);
        const host::ResultVerdict verdict = result->Verdict();
        EXPECT_EQ(verdict.status, result->Status());
        // An empty text is found in any string, so for the cases that tell nothing this line
        // proves nothing; the comparison of emptiness below does.
        EXPECT_THAT(verdict.why, ::testing::HasSubstr(c.told));
        EXPECT_EQ(verdict.why, result->StatusText());
        EXPECT_EQ(verdict.why.empty(), *c.told == 0);
        // False in the case of the failing value even though its text is not empty: a cell was
        // told, but no row was left unjudged.
        EXPECT_EQ(verdict.rowsUnjudged, notEvaluated);
    }
}

// Every cell holding the same text: no row judged on cells that hold no number reads Pass.
TEST_F(SurveyEvaluationTest, TextThatIsNoNumberPassesNoRow) {
    constexpr const char* NE = "22948::Not evaluated";
    // Covers a lone sign, letters, lone separators, a value too large for a double and several
    // separators in one text.
    for (const char* text : {"%", "abc", ",", ".", "1e400", "1,2,3", "[\xC2\xA4]"}) {
        SCOPED_TRACE(text);
        auto result = fresh();
        for (const TableRef& table :
             {DXLF, DXEIR, Align, Res, TkT, IMT, DCF, Small, Large, Art, IQ, View}) {
            Table t = (result.get()->*table.get)();
            // Overwrites labels and headings too, so a check that took a label for an entry or
            // skipped a column would show up here. The optical densities are no longer empty,
            // which is why row 3 reads not evaluated in both columns and not Fail.
            for (auto& cell : t) {
                cell = text;
            }
            (result.get()->*table.let)(t);
        }
        evaluate(*result);
        // The artifacts compare words, which any text is: they pass.
        expectMarks(*result, {{'P', 1, -1, NE},
                              {'P', 2, -1, NE},
                              {'P', 3, -1, NE},
                              {'P', 4, -1, NE},
                              {'P', 5, -1, P},
                              {'P', 12, 0, NE},
                              {'S', 2, -1, NE},
                              {'S', 3, -1, NE},
                              {'S', 4, -1, NE},
                              {'S', 6, -1, NE},
                              {'S', 7, -1, NE},
                              {'S', 9, -1, NE},
                              {'S', 10, -1, NE},
                              {'S', 11, 0, NE},
                              {'S', 13, -1, NE},
                              {'S', 15, -1, P},
                              {'S', 17, -1, NE},
                              {'S', 31, 0, NE},
                              {'S', 32, 0, NE}});
    }
}

// A survey not evaluated for a cell holding no number is stored so, with why, and reads the
// same back, told nothing.
TEST_F(SurveyEvaluationTest, ARowNotEvaluatedIsStoredAndReadBackAsItWas) {
    auto result = fresh();
    set(*result, {Res, 7, 4, "abc"});
    // The checklist must pass, so that after loading the checklist status and the survey's status
    // differ and can be told apart.
    for (std::uint8_t row = 1; row <= 49; ++row) {
        result->MQSAClickHandle(row, 2);
    }
    evaluate(*result);
    const auto document = std::make_shared<host::DataDocument>();
    const auto element = result->Save(document);
    // Stops the test here on a null element, since the next line reads through it.
    ASSERT_TRUE(element);
    // The stored code is "0" although the checklist passed. Reading back must still give the
    // not-evaluated status and the checklist's pass separately.
    EXPECT_EQ(element->FindChild("Status", 0)->GetAttribute("Code"), "0");
    auto loaded = blank();
    const auto log = std::make_shared<host::LoadLog>();
    loaded->Load(element, log);
    EXPECT_EQ(loaded->Status(), host::kStatusNotEvaluated);
    EXPECT_EQ(loaded->ChecklistStatus(), host::kStatusPass);
    EXPECT_EQ(loaded->Verdict().why, result->StatusText());
    // Loading must restore the stored verdict without judging the survey a second time and telling
    // so in the log.
    EXPECT_EQ(log->Text(false).find("Judged again"), std::string::npos) << log->Text(false);
}

TEST_F(SurveyEvaluationTest, EvaluatingAgainFollowsTheCellsOnly) {
    auto result = fresh();
    set(*result, {Res, 7, 4, "12.9"});
    evaluate(*result);
    // A copy taken by value, so the second evaluation cannot change what it is compared with.
    const Table first = result->SummaryPage();
    evaluate(*result);
    EXPECT_EQ(result->SummaryPage(), first);
    EXPECT_EQ(first(6, 0), F);
    set(*result, {Res, 7, 4, "13.5"});
    // The corrected value has to lift the three failed rows again: marks of an earlier evaluation
    // must not stick.
    evaluate(*result);
    expectMarks(*result, {});
}

TEST_F(SurveyEvaluationTest, InstrumentRowsFollowTheNineStatusesOnPrint) {
    namespace rs = RegistrySettings;
    struct Case {
        const char* name;
        std::vector<std::pair<StatusLet, std::int32_t>> statuses;
        std::vector<Mark> marks;
    };
    // All nine 0: every instrument cell NA; row 6 of the preliminary results is the summary
    // page's phantom image row (mended: it took the kVp status).
    const std::vector<Mark> allNA{{'S', 22, -1, NA}, {'S', 23, -1, NA}, {'S', 25, -1, NA},
                                  {'S', 27, -1, NA}, {'S', 28, -1, NA}, {'S', 29, -1, NA},
                                  {'P', 7, -1, NA},  {'P', 8, -1, NA},  {'P', 9, -1, NA},
                                  {'P', 10, -1, NA}, {'P', 11, -1, NA}};
    // Adds to a copy of allNA, so a case names just the cells its statuses move away from NA, the
    // later mark winning.
    const auto plus = [&](std::vector<Mark> more) {
        std::vector<Mark> marks = allNA;
        marks.insert(marks.end(), more.begin(), more.end());
        return marks;
    };
    // A status of 1 gives Pass and 2 gives Fail, while 0 leaves NA, as does the 3 in the last
    // case. Some statuses own a single column: BQC79 sets column 0 of its rows and BQC69 column 1,
    // and Dose82 and Dose75 share their rows in the same way. Dose80 alone fails two summary rows
    // and one preliminary row.
    const Case cases[] = {
        {"all 0", {}, allNA},
        {"kVp 2", {{rs::kVpL36, 2}}, plus({{'P', 7, -1, F}})},
        {"beam quality",
         {{rs::BQC79, 1}, {rs::BQC69, 2}},
         plus({{'P', 8, 0, P}, {'S', 25, 0, P}, {'P', 8, 1, F}, {'S', 25, 1, F}})},
        {"doses",
         {{rs::Dose80, 2}, {rs::Dose78, 1}},
         plus({{'S', 27, -1, F}, {'S', 28, -1, F}, {'P', 10, -1, F}, {'P', 9, -1, P}})},
        {"status 3",
         {{rs::kVpL38, 3}, {rs::Dose82, 1}, {rs::Dose75, 2}},
         plus({{'S', 29, 0, P}, {'S', 29, 1, F}, {'P', 11, 0, P}, {'P', 11, 1, F}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Statuses of the case before are still set at this point; without the reset the "beam
        // quality" case would also carry the failed kVp row.
        for (const StatusLet let : kStatusLets) {
            let(0);
        }
        for (const auto& [let, value] : c.statuses) {
            let(value);
        }
        auto result = fresh();
        auto report = std::make_shared<host::report::RecordingReport>(host::languageService());
        // Printing brings the instrument rows up to date without an evaluation before it, and with
        // nothing to print it must leave the report untouched.
        result->PrintReport(report, nullptr);
        EXPECT_TRUE(report->calls().empty());
        auto marks = c.marks;
        // Before any evaluation the phantom image row holds the created Pass; the fresh
        // expectation's evaluated rows are not evaluated here.
        marks.push_back({'P', 0, -1, P});
        // Undoes the evaluated marks that expected() assumes, as this result was never evaluated.
        marks.push_back({'S', 0, -1, P});
        marks.push_back({'P', 3, 1, P});
        marks.push_back({'P', 6, -1, P});
        expectMarks(*result, marks);
    }
    // The phantom image line of the preliminary results follows the summary page's.
    auto result = fresh();
    set(*result, {IQ, 13, 2, "2"});
    evaluate(*result);
    // The marks are filled in even without a report. Evaluation must come first, because row 6 is
    // copied from the summary's row 17, which the fibers score of 2 has failed. The kVp row is NA,
    // since the last case above left that status at 0.
    result->PrintReport(nullptr, nullptr);
    EXPECT_EQ(result->PreliminaryResults()(6, 0), F);
    EXPECT_EQ(result->PreliminaryResults()(6, 1), F);
    EXPECT_EQ(result->PreliminaryResults()(7, 0), NA);
}

}  // namespace
}  // namespace testlib
