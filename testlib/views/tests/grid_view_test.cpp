// The grid result view of tests 100 and 300: set-up through the interface, values, averages
// and coefficients of variation, pass and fail colours.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/locale.h>
#include <automation/numbers.h>

#include <forms/Form.h>

#include "../../../automation/tests/test_support.h"
#include "../../../forms/tests/forms_fixture.h"
#include "testlib/CConfigCommon.h"
#include "testlib/XResultFlxGrid.h"
#include "view_fakes.h"

namespace testlib {
namespace {

using fakes::FakeMeasurement;
using fakes::FakeResult;
using fakes::FakeTestElement;

using automation::testing::texts;

// Builds one measurement for a FakeResult, with its value held as text. The status steers the
// display in the tests below: 1 shows the value normally, 0 leaves a blank cell, and 2 marks the
// exposure's row as failed.
std::shared_ptr<FakeMeasurement> reading(const std::string& key, const std::string& value,
                                         std::int32_t status = 1) {
    return std::make_shared<FakeMeasurement>(key, automation::Variant(value), status);
}

// The window's set-up of test 100 (or 300 with the Adjacent column) for n exposures.
void setUpGrid(IHalvexResult& r, std::int32_t kind, std::uint8_t n,
               const std::vector<std::tuple<std::string, std::string, int>>& columns,
               bool test300) {
    r.Initialize(true);
    r.DetectorType(kind);
    // Columns are numbered from 1 in the interface and from 0 in the grid, so this first column is
    // column 1 for GetValue and SetValue but column 0 for TextMatrix.
    r.AddColumnHeader("Import Waveform", "Import Waveform", 1650);
    if (test300) {
        // Added before the measurement columns, so Adjacent is interface column 2 and each
        // measurement column moves one place to the right compared with test 100.
        r.AddColumnHeader("Adjacent", "Adjacent", 900);
    }
    for (const auto& [key, caption, width] : columns) {
        r.AddColumnHeader(key, caption, static_cast<std::int16_t>(width));
    }
    r.pNoOfExposures(n);
    // One "1" per exposure, so each exposure starts out marked for import.
    auto flags = texts(std::vector<std::string>(n, "1"));
    r.SetColumnSettings(1, flags, true);
    if (test300) {
        auto adjacent = texts(std::vector<std::string>(n, "1"));
        r.SetColumnSettings(2, adjacent, true);
    } else {
        // The summary rows follow the exposures with one row left between: for n = 3 the exposures
        // are rows 1 to 3, AVG. is row 5 and CV is row 6. The row is passed as an 8-bit number, so
        // n + 3 must stay within 255.
        r.SetValue(static_cast<std::uint8_t>(n + 2), 1, "AVG.");
        r.SetValue(static_cast<std::uint8_t>(n + 3), 1, "CV");
    }
}

class GridView : public ::testing::Test {
  protected:
    // Called by each test with its own columns; it is not the framework's SetUp, which differs in
    // its capital letter. The key doubles as the caption here, since these tests look nothing up
    // by caption.
    void setUp(std::int32_t kind, std::uint8_t n,
               const std::vector<std::pair<std::string, int>>& columns, bool test300 = false) {
        std::vector<std::tuple<std::string, std::string, int>> named;
        for (const auto& [key, width] : columns) {
            named.emplace_back(key, key, width);
        }
        setUpGrid(*grid_, kind, n, named, test300);
    }
    // The font and colour properties describe the grid's current cell, so this helper and colour()
    // first move Row and Col there. A test that depends on the current cell must set it again
    // afterwards.
    bool bold(std::int32_t row, std::int32_t col) {
        grid_->msFlexGrid->Row(row);
        grid_->msFlexGrid->Col(col);
        return grid_->msFlexGrid->CellFontBold();
    }
    forms::Color colour(std::int32_t row, std::int32_t col) {
        grid_->msFlexGrid->Row(row);
        grid_->msFlexGrid->Col(col);
        return grid_->msFlexGrid->CellForeColor();
    }
    std::shared_ptr<XResultFlxGrid> grid_ = std::make_shared<XResultFlxGrid>();
};

TEST_F(GridView, SetUpOfTest100) {
    setUp(1, 3, {{"ER kVp Avg", 900}, {"ER kVp Max", 900}});
    const auto& g = *grid_->msFlexGrid;
    // Eight rows for three exposures: the header in row 0, exposures in 1 to 3, row 4 between,
    // AVG. in 5, CV in 6 and one more row after it.
    EXPECT_EQ(g.Rows(), 8);
    EXPECT_EQ(g.TextMatrix(5, 0), "AVG.");
    EXPECT_EQ(g.TextMatrix(6, 0), "CV");
    EXPECT_TRUE(bold(5, 0));
    EXPECT_TRUE(bold(6, 0));
    EXPECT_EQ(g.TextMatrix(2, 0), "      Exposure #2");
    // A flag set through SetColumnSettings reads back with a leading blank, one written through
    // SetValue without it. Code that compares flags has to accept both " 1" and "1".
    EXPECT_EQ(grid_->GetValue(2, 1), " 1");
    EXPECT_EQ(grid_->GetValue(0, 1), "0");
    grid_->SetValue(2, 1, "0");
    EXPECT_EQ(grid_->GetValue(2, 1), "0");
    EXPECT_EQ(g.TextMatrix(2, 0), "      Exposure #2");  // the caption stays
    grid_->SetValue(2, 1, "1");
    EXPECT_EQ(grid_->GetValue(2, 1), "1");
    // Writing an early row keeps the later ones and the AVG and CV rows.
    grid_->SetValue(1, 2, "x");
    EXPECT_EQ(g.Rows(), 8);
    EXPECT_EQ(g.TextMatrix(6, 0), "CV");
}

// Each exposure's import and adjacency flags show as drawn check boxes, ticked or empty, from
// the control's image list (whose mask colour is drawn transparent); exposure 1 has no
// adjacency.
TEST_F(GridView, FlagsShowAsDrawnCheckBoxes) {
    setUp(1, 3, {{"ER HVL", 900}, {"Exposure/mAs", 900}, {"ER Non Adjacent", 900}}, true);
    // Replaces the flags that setUp ticked for the three exposures: now exposure 3 alone is
    // adjacent.
    auto adjacent = texts({"0", "0", "1"});
    grid_->SetColumnSettings(2, adjacent, true);
    // Reads the format of a given cell directly, so unlike bold() and colour() it leaves the
    // current cell where it is.
    const auto picture = [&](std::int32_t row, std::int32_t col) {
        return grid_->msFlexGrid->cellFormat(row, col).picture;
    };
    const auto ticked = grid_->ImageList1->ListImages().Item("checked").Picture();
    const auto empty = grid_->ImageList1->ListImages().Item("unchecked").Picture();
    ASSERT_TRUE(ticked && empty);
    EXPECT_EQ(ticked->pixels().size(), 17U * 17U);
    EXPECT_NE(ticked->pixels(), empty->pixels());
    EXPECT_EQ(picture(1, 0), ticked);
    // Exposures 1 and 2 were both given "0", yet row 1 has no picture at all while row 2 shows the
    // empty box.
    EXPECT_EQ(picture(1, 1), nullptr);
    EXPECT_EQ(picture(2, 1), empty);
    EXPECT_EQ(picture(3, 1), ticked);
    EXPECT_EQ(grid_->GetValue(3, 2), " 1");
}

class GridValues : public GridView,
                   public ::testing::WithParamInterface<automation::testing::Separator> {
  protected:
    // Base members are built before this one, so the inherited grid_ already exists when the
    // locale is set. A test that needs a grid built under the locale has to make a new one, as the
    // loop below does.
    automation::ScopedLocale locale_{automation::testing::settingsFor(GetParam())};
};
INSTANTIATE_TEST_SUITE_P(Locales, GridValues,
                         ::testing::Values(automation::testing::Separator::Point,
                                           automation::testing::Separator::Comma),
                         automation::testing::separatorName);

TEST_P(GridValues, ValueTextsAreInvariant) {
    struct Case {
        std::int32_t kind;
        std::string value;
        std::int32_t status;
        std::string shown;
    };
    // The expected texts use a point under both locales. Kind 1 rounds to two decimals (12.3456
    // becomes 12.35) while kind 3 keeps all four; the starred value is shown for kind 1 but left
    // empty for kind 2. Text that is no number counts as 0, except with status 2, where "OL" is
    // shown as it is and without a unit.
    const Case cases[] = {
        {1, "12,3456", 1, " 12.35 kV"},
        {3, "12,3456", 1, " 12.3456 kV"},
        {2, "4.56*", 1, ""},
        {1, "4.56*", 1, " 4.56* kV"},
        {1, "abc", 1, " 0 kV"},
        {1, "80", 0, " "},
        {1, "OL", 2, "OL "},
    };
    for (const Case& c : cases) {
        grid_ = std::make_shared<XResultFlxGrid>();
        setUp(c.kind, 2, {{"ER kVp Avg", 900}, {"ER kVp Max", 900}});
        auto result = std::make_shared<FakeResult>();
        result->measurements = {reading("Import Waveform", "1"),
                                reading("kVp Avg", c.value, c.status)};
        // The measurement's key "kVp Avg" has no "ER " in front, yet it fills the column keyed "ER
        // kVp Avg". Exposure 2 puts it in row 2.
        grid_->ShowTestResult(std::make_shared<FakeTestElement>(100, result), 2);
        EXPECT_EQ(grid_->msFlexGrid->TextMatrix(2, 1), c.shown) << c.value;
    }
}

TEST_F(GridView, PlacementAndVisibilityList) {
    // A width of 0 makes "ER kV PPV" a hidden column, which gives the 0 in the visibility list
    // checked at the end.
    setUp(1, 3, {{"ER kVp Avg", 900}, {"ER kVp Max", 900}, {"ER kV PPV", 0}, {"ER Exposure", 900}});
    auto configuration = automation::createObjectAs<CConfigCommon>("OvantHalvexTest.CConfigCommon");
    auto result = std::make_shared<FakeResult>();
    // The key decides the row: "kVp Avg" goes to the exposure's own row, "ER Avg kVp Avg" to the
    // average in row 5, and "ER kVp Max", which equals the column key itself, to the CV in row 6.
    result->measurements = {reading("Import Waveform", "1"), reading("kVp Avg", "80"),
                            reading("kVp Max", "81"), reading("ER Avg kVp Avg", "80.5"),
                            reading("ER kVp Max", "0.47")};
    const auto element = std::make_shared<FakeTestElement>(100, result, configuration);
    // Shown twice on purpose: the visibility list must come out once, not be appended again for
    // the second showing.
    grid_->ShowTestResult(element, 1);
    grid_->ShowTestResult(element, 1);
    const auto& g = *grid_->msFlexGrid;
    EXPECT_EQ(g.TextMatrix(1, 1), " 80 kV");
    EXPECT_EQ(g.TextMatrix(5, 1), " 80.5 kV");
    // A coefficient of variation in the six-decimal form it is judged by.
    EXPECT_EQ(g.TextMatrix(6, 2), "0.47 kV");
    const std::string comment = configuration->PrintTheComment();
    // The text up to the first '!' is skipped. The last four marks follow the measurement columns
    // in order: 1, 1, 0 for the hidden PPV column, and 1.
    EXPECT_EQ(comment.substr(comment.find('!') + 1), "2!1!1!0!1!");
}

TEST_F(GridView, FailedRowAndItsRecovery) {
    setUp(1, 3, {{"ER kVp Avg", 900}, {"ER kVp Max", 900}, {"ER kV PPV", 900}}, true);
    auto result = std::make_shared<FakeResult>();
    result->measurements = {reading("Import Waveform", "1"), reading("Adjacent", "1"),
                            reading("kVp Avg", "80"), reading("kVp Max", "81", 2),
                            reading("kV PPV", "79")};
    grid_->ShowTestResult(std::make_shared<FakeTestElement>(300, result), 2);
    const auto& g = *grid_->msFlexGrid;
    // A failed row's caption has five leading blanks instead of the usual six, and the recovery
    // below must bring the sixth back.
    EXPECT_EQ(g.TextMatrix(2, 0), "     Exposure #2");
    // One failing value marks the whole row, including the caption, the Adjacent cell and the
    // values that passed.
    for (std::int32_t c = 0; c < g.Cols(); ++c) {
        EXPECT_TRUE(bold(2, c)) << c;
        EXPECT_EQ(colour(2, c), 255) << c;
    }
    // Index 3 is the "kVp Max" entry in the list above. Its grid column is 3 as well, after the
    // import, Adjacent and "ER kVp Avg" columns 0 to 2.
    result->measurements[3] = reading("kVp Max", "81", 1);
    grid_->ShowTestResult(std::make_shared<FakeTestElement>(300, result), 2);
    EXPECT_EQ(g.TextMatrix(2, 0), "      Exposure #2");
    EXPECT_FALSE(bold(2, 3));
    EXPECT_EQ(colour(2, 3), 0);
    EXPECT_EQ(colour(2, 1), 255);  // the Adjacent cell no measurement writes stays red
    // Reporting a pass for exposure 2 resets the whole row, so it also reaches the cell that
    // showing the measurements again left red.
    grid_->UpdateTestResult(true, 2);
    EXPECT_EQ(colour(2, 1), 0);

    grid_->Clear();
    EXPECT_EQ(g.TextMatrix(2, 2), "");
    EXPECT_EQ(g.TextMatrix(2, 0), "      Exposure #2");
}

TEST_F(GridView, ScrollsTheExposureIntoView) {
    setUp(1, 40, {{"ER kVp Avg", 900}, {"ER kVp Max", 900}});
    auto result = std::make_shared<FakeResult>();
    result->measurements = {reading("Import Waveform", "1"), reading("kVp Avg", "80")};
    grid_->ShowTestResult(std::make_shared<FakeTestElement>(100, result), 30);
    const auto& g = *grid_->msFlexGrid;
    // The cast drops a partly visible row, so exposure 30 has to lie within the whole rows counted
    // from TopRow: TopRow <= 30 <= TopRow + shown - 1.
    const auto shown = static_cast<std::int32_t>(g.Height() / g.RowHeight(1));
    EXPECT_LE(g.TopRow(), 30);
    EXPECT_GE(g.TopRow() + shown - 1, 30);
    grid_->ShowTestResult(std::make_shared<FakeTestElement>(100, result), 1);
    // Scrolling back up ends at row 1, the first exposure, since row 0 is the header.
    EXPECT_EQ(g.TopRow(), 1);
}

// The grid on a shown form, as the window holds it: clicks and typing by the operator.
class GridClicks : public forms::testing::FormsTest,
                   public ::testing::WithParamInterface<automation::testing::Separator> {
  protected:
    // Builds the window from nothing: form, control by class name, event recorder, size, then
    // Show. The recorder listens before any column or row exists, so tests clear clicks_ when they
    // want just the events of their next step. The Space test also calls this directly to get a
    // new window.
    void SetUp() override {
        form_ = std::make_shared<forms::Form>("frmTestGuide");
        auto control = form_->Controls().Add("OvantHalvexTest.XResultFlxGrid", "irvResult");
        grid_ = std::dynamic_pointer_cast<XResultFlxGrid>(control);
        ASSERT_TRUE(grid_);
        events_.listen(*control);
        grid_->Move(0, 0, 8550, 2895);
        grid_->Visible(true);
        form_->Show();
    }
    void setUp(std::int32_t kind, bool test300) {
        // Translated captions: the mA group is found by its keys.
        setUpGrid(*grid_, kind, 3,
                  {{"ER kVp Avg", "kVp", 900}, {"ER mA", "Strom", 900}, {"ER mAs", "Ladung", 900}},
                  test300);
    }
    // Clicks the middle of a row, taking rows as 263 twips high with the header as row 0: row 2
    // gives y = 656, between 526 and 789. This holds while the grid is not scrolled.
    void release(std::int16_t button, float x, std::int32_t row) {
        grid_->msFlexGrid->click(button, 0, x, static_cast<float>(row * 263 + 130));
    }
    // Declared before the form and the grid, so the locale is in place before they are made and
    // outlives them when the members are destroyed in reverse order.
    automation::ScopedLocale locale_{automation::testing::settingsFor(GetParam())};
    std::shared_ptr<forms::Form> form_;
    std::shared_ptr<XResultFlxGrid> grid_;
    fakes::ViewEvents events_;
    // References into events_, not copies: clearing clicks_ empties the recorder itself.
    std::vector<std::tuple<int, int, std::string>>& clicks_ = events_.clicks;
    std::vector<std::int32_t>& mouseRows_ = events_.mouseRows;
};
INSTANTIATE_TEST_SUITE_P(Locales, GridClicks,
                         ::testing::Values(automation::testing::Separator::Point,
                                           automation::testing::Separator::Comma),
                         automation::testing::separatorName);

TEST_P(GridClicks, ImportZonesToggleOnThePictureOnly) {
    setUp(1, false);
    EXPECT_EQ(grid_->GetValue(2, 1), " 1");
    // The mark's zone runs from x = 45 to x = 225 with both ends included; 44 and 226 below fall
    // just outside.
    release(forms::leftButton, 45, 2);
    EXPECT_EQ(grid_->GetValue(2, 1), "0");
    release(forms::leftButton, 225, 2);
    EXPECT_EQ(grid_->GetValue(2, 1), "1");
    for (const float x : {44.0F, 226.0F}) {
        clicks_.clear();
        release(forms::leftButton, x, 2);
        EXPECT_EQ(grid_->GetValue(2, 1), "1") << x;
        // A click beside the mark changes no flag but is still reported, with interface row and
        // column and the column's key.
        EXPECT_THAT(clicks_, ::testing::ElementsAre(
                                 std::tuple<int, int, std::string>{2, 1, "Import Waveform"}));
    }
    EXPECT_TRUE(mouseRows_.empty());
    // Right click below the rows: MouseDown with row -1.
    release(forms::rightButton, 3000, 7);
    EXPECT_THAT(mouseRows_, ::testing::ElementsAre(-1));
}

TEST_P(GridClicks, DosimeterNeverTogglesAndAdjacentSkipsRowOne) {
    setUp(3, true);
    const std::string before = grid_->GetValue(2, 1);
    // x = 100 lies within the 45 to 225 zone that toggles for kind 1, so the unchanged value is
    // due to the detector kind and not to the position.
    release(forms::leftButton, 100, 2);
    EXPECT_EQ(grid_->GetValue(2, 1), before);
    // m = 1650 + 900 / 2: the picture from m - 90 to m + 75.
    struct Case {
        float x;
        std::int32_t row;
        std::string after;
    };
    // The cases build on each other. Row 2 starts ticked, 2010 clears it and 2175 ticks it again,
    // both being the edges of the zone; 2009 and 2176 miss and leave "1". In row 1, 2100 would hit
    // the middle, but the first exposure reads "0" although setUpGrid passed "1" for it.
    for (const Case& c : {Case{2010, 2, "0"}, Case{2175, 2, "1"}, Case{2009, 2, "1"},
                          Case{2176, 2, "1"}, Case{2100, 1, "0"}}) {
        release(forms::leftButton, c.x, c.row);
        EXPECT_EQ(grid_->GetValue(static_cast<std::uint8_t>(c.row), 2), c.after) << c.x;
    }
}

// Space on the current cell ticks the exposure's mark as a click on the mark does, and tells
// the window the same; elsewhere it does nothing.
TEST_P(GridClicks, SpaceTicksTheCurrentExposuresMarkAsAClickDoes) {
    using Click = std::tuple<int, int, std::string>;
    struct Case {
        const char* what;
        std::int32_t kind;
        bool test300;
        std::int32_t row;
        std::int32_t col;
        std::string after;  // GetValue(row, col + 1); empty: as it was
        std::vector<Click> clicks;
    };
    // Row and column are grid positions, so the reported column is one higher. A mark that cannot
    // be ticked still reports its click, while a value cell or the average row reports nothing.
    const Case cases[] = {
        {"the import mark", 1, false, 2, 0, "0", {{2, 1, "Import Waveform"}}},
        {"a dosimeter's row has no mark", 3, false, 2, 0, "", {{2, 1, "Import Waveform"}}},
        {"the Adjacent mark", 1, true, 2, 1, "0", {{2, 2, "Adjacent"}}},
        {"the first exposure has no Adjacent mark", 1, true, 1, 1, "", {{1, 2, "Adjacent"}}},
        {"a value cell", 1, false, 2, 1, "", {}},
        {"the average row", 1, false, 5, 0, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old form goes before SetUp puts a new one in its place, so flags, current cell and
        // focus from one case cannot reach the next.
        forms::Unload(*form_);
        SetUp();  // a new window for each case
        setUp(c.kind, c.test300);
        auto& g = *grid_->msFlexGrid;
        g.Row(c.row);
        g.Col(c.col);
        g.SetFocus();
        // Setting up and moving the current cell may not count, so the recorder is emptied right
        // before the key press.
        clicks_.clear();
        const std::string before =
            grid_->GetValue(static_cast<std::uint8_t>(c.row), static_cast<std::uint8_t>(c.col + 1));
        g.pressKey(forms::keySpace);
        EXPECT_EQ(
            grid_->GetValue(static_cast<std::uint8_t>(c.row), static_cast<std::uint8_t>(c.col + 1)),
            c.after.empty() ? before : c.after);
        EXPECT_EQ(clicks_, c.clicks);
    }
}

TEST_P(GridClicks, HandEntryAveragesFilledRowsInvariantly) {
    setUp(1, false);
    grid_->MASInputOverride(true);
    auto& g = *grid_->msFlexGrid;
    // Without the override a click opens nothing.
    grid_->MASInputOverride(false);
    // With widths 1650, 900 and 900, x = 3000 falls in the middle of the "ER mA" column, which
    // spans 2550 to 3450: grid column 2, interface column 3.
    release(forms::leftButton, 3000, 1);
    EXPECT_FALSE(grid_->txtEdit->Visible());
    grid_->MASInputOverride(true);
    release(forms::leftButton, 3000, 1);
    ASSERT_TRUE(grid_->txtEdit->Visible());
    grid_->txtEdit->typeText("2");
    EXPECT_EQ(g.TextMatrix(1, 2), "2");
    EXPECT_EQ(g.TextMatrix(5, 2), "2");
    EXPECT_EQ(g.TextMatrix(6, 2), "");  // one filled row: the CV stays
    EXPECT_EQ(clicks_.back(), (std::tuple<int, int, std::string>{1, 3, "ER mA"}));
    // Enter goes on to the mAs cell, then at the row end to the next exposure's mA cell.
    grid_->txtEdit->pressKey(13);
    // The editor's left edge shows which cell it is on: 1650 + 900 + 900 = 3450 from the grid's
    // edge is the start of the mAs column.
    EXPECT_EQ(grid_->txtEdit->Left(), g.Left() + g.ColWidth(0) + g.ColWidth(1) + g.ColWidth(2));
    grid_->txtEdit->pressKey(13);
    grid_->txtEdit->typeText("4,0");
    // The typed comma is stored as a point under both locales. Row 3 is still empty and is left
    // out, so the average is (2 + 4) / 2 = 3. The CV uses the sample deviation: the square root of
    // (1 + 1) / (2 - 1) is 1.414214, and divided by 3 it gives 0.471405.
    EXPECT_EQ(g.TextMatrix(2, 2), "4.0");
    EXPECT_EQ(g.TextMatrix(5, 2), "3");
    EXPECT_EQ(g.TextMatrix(6, 2), "0.471405");
    EXPECT_EQ(clicks_.back(), (std::tuple<int, int, std::string>{2, 3, "ER mA"}));
    // Past the last exposure the editor closes rather than type into another row.
    grid_->txtEdit->pressKey(13);
    grid_->txtEdit->pressKey(13);
    grid_->txtEdit->pressKey(13);
    grid_->txtEdit->pressKey(13);
    EXPECT_FALSE(grid_->txtEdit->Visible());
    EXPECT_EQ(g.TextMatrix(2, 2), "4.0");
}

TEST_P(GridClicks, ClickedMeasurementColumnMatchesByKey) {
    setUp(1, false);
    grid_->MASInputOverride(true);
    grid_->msFlexGrid->ColWidth(2, 0);  // "ER mA" hidden
    grid_->ClickedMeasurementColumn("ER mA", "ER mAs", "ER mAsPulse", "ER DosemAs");
    // The first key has a hidden column, so the next one with a visible column is taken: "ER mAs"
    // is interface column 4, and the editor opens in the row of exposure 1.
    EXPECT_THAT(clicks_, ::testing::ElementsAre(std::tuple<int, int, std::string>{1, 4, "ER mAs"}));
    EXPECT_TRUE(grid_->txtEdit->Visible());
}

}  // namespace
}  // namespace testlib
