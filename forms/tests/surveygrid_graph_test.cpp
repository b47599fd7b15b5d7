/*
 * Checks two controls: a grid of cells with named columns, and a graph driven through numbered
 * properties. The grid tests write cells, then act as the operator with clicks, drags, wheel and
 * keys, and read back selection, widths and scroll position. Rows and columns count from 1, and
 * vertical scrolling goes by rows, horizontal by pixels. The graph keeps what is written to it and
 * builds its chart when the action property is set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <automation/error.h>

#include "forms/GraphControl.h"
#include "forms/ImageList.h"
#include "forms/SurveyGrid.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using testing::errorNumber;
using testing::FormsTest;

class SurveyGridTest : public FormsTest {
  protected:
    // The three columns are 550, 80 and 80 pixels wide, 710 in all. The click and scroll tests
    // calculate with these widths.
    void SetUp() override {
        images.ListImages().Add({}, "CHK");
        images.ListImages().Add({}, "UNCHK");
        grid.ImageList(&images);
        grid.AddColumn("ER Description", "Description", headerCentre, -1, 550);
        grid.AddColumn("Pass", "Pass", headerCentre, -1, 80);
        grid.AddColumn("Fail", "Fail", headerCentre, -1, 80);
    }
    // Declared before the grid, which is given a pointer to it. Members are destroyed in reverse
    // order, so the images outlive the grid.
    ImageList images;
    SurveyGrid grid;
};

TEST_F(SurveyGridTest, CellDetailsWritesEverythingAndGrowsTheRows) {
    forms::Font heading;
    heading.Bold = true;
    heading.Underline = true;
    heading.Size = 12;
    // The grid has no rows yet; writing to row 1 and then row 2 creates them.
    grid.CellDetails(1, 1, "Unit Assembly Evaluation", textCenter, -1, kGridColor, kGridColor,
                     &heading);
    heading.Size = 10;  // the cell keeps the font as it was written
    grid.CellDetails(2, 2, "", textCenter, 1, kGridColor, kGridColor, nullptr,
                     grid.ColumnWidth("Pass") / 2 - 10);
    EXPECT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.CellFont(1, 1).Size, 12);
    // A null font stands for the grid's own font, and kGridColor likewise for the grid's
    // background colour.
    EXPECT_EQ(grid.CellFont(2, 2), grid.Font());
    EXPECT_EQ(grid.CellIcon(2, 2), 1);
    // Half of the 80 pixel column less 10.
    EXPECT_EQ(grid.CellIndent(2, 2), 30);
    EXPECT_EQ(grid.CellBackColor(2, 2), grid.BackColor());
    EXPECT_GT(grid.RowHeight(1), grid.RowHeight(2));  // the larger font makes the row taller

    // Writing without a text keeps the text.
    grid.CellDetails(1, 1, std::nullopt, textLeft);
    EXPECT_EQ(grid.CellText(1, 1), "Unit Assembly Evaluation");
    // Leaving out the font is not like leaving out the text: the cell goes back to the grid's
    // font.
    EXPECT_EQ(grid.CellFont(1, 1), grid.Font());

    // Writing adds rows but not columns, so column 4 of 3 is refused. Reading adds nothing, and
    // row 3 of 2 raises 9.
    EXPECT_EQ(errorNumber([&] { grid.CellDetails(1, 4, "x"); }), 35600);
    EXPECT_EQ(errorNumber([&] { grid.CellText(3, 1); }), 9);
    EXPECT_EQ(errorNumber([&] { grid.AddColumn("Pass"); }), 35602);
}

TEST_F(SurveyGridTest, ClickSelectsTheCellBeforeMouseDown) {
    grid.CellDetails(1, 1, "heading");
    grid.CellDetails(2, 1, "item");
    std::vector<std::string> seen;
    grid.MouseDown.connect([&](std::int16_t button, std::int16_t, float, float) {
        // The handler logs the selection as it stands during the event, which shows that the cell
        // is selected first.
        seen.push_back(std::to_string(button) + ":" + std::to_string(grid.SelectedRow()) + "," +
                       std::to_string(grid.SelectedCol()));
    });
    // Header 21 pixels, rows of 17: row 2 starts at pixel 38; column 2 at pixel 550.
    grid.click(leftButton, 0, pixelsToTwips(560), pixelsToTwips(40));
    // A press on the header still raises MouseDown but leaves the selection at row 2, column 2.
    grid.click(leftButton, 0, pixelsToTwips(10), pixelsToTwips(5));  // the header
    EXPECT_EQ(seen, (std::vector<std::string>{"1:2,2", "1:2,2"}));
}

TEST_F(SurveyGridTest, ColumnWidthChangeCanBeAdjustedOrCancelled) {
    std::vector<std::int32_t> columns;
    // Width and cancel are references, so the handler decides the outcome: 100 becomes 101 for
    // column 2, and column 3 keeps its 80.
    grid.ColumnWidthChanged.connect([&](std::int32_t column, std::int32_t& width, bool& cancel) {
        columns.push_back(column);
        if (column == 3) {
            cancel = true;
        } else {
            width += 1;
        }
    });
    grid.dragColumnWidth("Pass", 100);
    grid.dragColumnWidth(3, 120);
    EXPECT_EQ(grid.ColumnWidth(2), 101);
    EXPECT_EQ(grid.ColumnWidth("Fail"), 80);
    EXPECT_EQ(columns, (std::vector<std::int32_t>{2, 3}));
}

TEST_F(SurveyGridTest, ScrollsByRowsWithinTheRangeAndClicksFollow) {
    // 2400 twips: 160 pixels, a header of 21 and rows of 17 leave room for 8 rows of 20.
    for (std::int32_t r = 1; r <= 20; ++r) {
        grid.CellText(r, 1, "row " + std::to_string(r));
    }
    // The last position is the number of rows less those that fit: 20 - 8 = 12.
    EXPECT_EQ(grid.maxVerticalScroll(), 12);
    EXPECT_EQ(grid.maxHorizontalScroll(), 550 + 80 + 80 - 320);
    grid.turnWheel(-120);  // towards the operator: down three rows
    EXPECT_EQ(grid.verticalScrollPos(), 3);
    // The arguments are rows, then pixels, the reverse of the list view's order. Row 3 + 100 is
    // cut to 12, and -5 pixels to 0.
    grid.operatorScroll(100, -5);
    EXPECT_EQ(grid.verticalScrollPos(), 12);
    EXPECT_EQ(grid.horizontalScrollPos(), 0);
    grid.turnWheel(120);
    EXPECT_EQ(grid.verticalScrollPos(), 9);
    // Cut to 710 - 320 = 390 pixels, the offset used by the click below.
    grid.operatorScroll(0, 400);
    EXPECT_EQ(grid.horizontalScrollPos(), grid.maxHorizontalScroll());

    // The first row shown is row 10; pixel 240 across is 630 in the grid: column 3.
    grid.click(leftButton, 0, pixelsToTwips(240), pixelsToTwips(21 + 17 + 2));
    // Pixel 42 counts from the second shown row, which starts at 38; with row 10 on top that is
    // row 11. Column 3 begins exactly at 550 + 80 = 630.
    EXPECT_EQ(grid.SelectedRow(), 11);
    EXPECT_EQ(grid.SelectedCol(), 3);

    // Fewer rows: the position stays in range.
    grid.Rows(10);
    // Ten rows with room for eight leave 10 - 8 = 2; three rows all fit, so the position drops to
    // 0.
    EXPECT_EQ(grid.verticalScrollPos(), 2);
    grid.Rows(3);
    EXPECT_EQ(grid.verticalScrollPos(), 0);
}

TEST_F(SurveyGridTest, AutoWidthFitsTheWidestCell) {
    grid.CellDetails(1, 1, "short");
    grid.CellDetails(2, 1, "a much longer description text", textLeft, -1, kGridColor, kGridColor,
                     nullptr, 5);
    grid.AutoWidthColumn("ER Description");
    // The cell's indent of 5 is part of the width. The text is measured with the grid's font
    // metric, so no pixel count is fixed here.
    EXPECT_EQ(grid.ColumnWidth(1),
              5 + fontMetric().textWidthPixels(grid.Font(), "a much longer description text") + 8);
}

TEST_F(SurveyGridTest, ArrowKeysMoveTheSelectionAndSpacePressesTheSelectedCell) {
    for (std::int32_t r = 1; r <= 20; ++r) {
        grid.CellText(r, 1, "row " + std::to_string(r));
    }
    std::vector<std::string> downs;
    grid.MouseDown.connect([&](std::int16_t button, std::int16_t, float, float) {
        downs.push_back(std::to_string(button) + ":" + std::to_string(grid.SelectedRow()) + "," +
                        std::to_string(grid.SelectedCol()));
    });
    grid.pressKey(keyDown);  // nothing selected: the first cell
    EXPECT_EQ(grid.SelectedRow(), 1);
    EXPECT_EQ(grid.SelectedCol(), 1);
    grid.pressKey(keyRight);
    grid.pressKey(keyRight);
    grid.pressKey(keyRight);  // stays in the last column
    EXPECT_EQ(grid.SelectedCol(), 3);
    grid.pressKey(keyUp);  // stays in the first row
    EXPECT_EQ(grid.SelectedRow(), 1);
    // Space raises MouseDown as button 1 for the selected cell, as a left click would.
    grid.pressKey(keySpace);
    for (int i = 0; i < 9; ++i) {
        grid.pressKey(keyDown);
    }
    // Nine steps down from row 1. Eight rows fit, so row 10 can be seen only after scrolling.
    EXPECT_EQ(grid.SelectedRow(), 10);
    EXPECT_GT(grid.verticalScrollPos(), 0);  // the selected row was brought into view
    grid.pressKey(keySpace);
    EXPECT_EQ(downs, (std::vector<std::string>{"1:1,3", "1:10,3"}));
}

TEST(GraphControlTest, StoresByIdentifierAndDrawsOnTheRedrawAction) {
    GraphControl graph;
    graph.property(graph::kSubTitle, automation::Variant("Exposure #3"));
    graph.property(graph::kPoints, automation::Variant(std::int32_t{3}));
    graph.property(graph::kPlottingMethod, automation::Variant(std::int32_t{1}));
    graph.property(graph::kSeriesColors, automation::Variant(std::int32_t{0xFFFFFF}), {0});
    for (std::int32_t p = 0; p < 3; ++p) {
        // The indexes are series, then point. The values become 0, 10.5 and 21.
        graph.property(graph::kYData, automation::Variant(10.5f * p), {0, p});
        graph.property(graph::kPointLabels, automation::Variant(std::to_string(p * 5)), {p});
    }
    // The value is accepted, but the chart takes just the three points set by kPoints. Until the
    // action is written the chart has no series at all.
    graph.property(graph::kYData, automation::Variant(99.0f), {0, 7});  // beyond the points
    EXPECT_EQ(graph.redrawCount(), 0);
    EXPECT_TRUE(graph.chart().series.empty());

    // Writing 0 to the action property copies the stored values into the chart; writing 4, further
    // down, counts as a full screen request.
    graph.property(graph::kAction, automation::Variant(std::int16_t{0}));
    const Chart& chart = graph.chart();
    EXPECT_EQ(chart.subTitle, "Exposure #3");
    EXPECT_EQ(chart.plottingMethod, 1);
    ASSERT_EQ(chart.series.size(), 1u);
    EXPECT_EQ(chart.series[0], (std::vector<float>{0.0f, 10.5f, 21.0f}));
    EXPECT_EQ(chart.pointLabels, (std::vector<std::string>{"0", "5", "10"}));
    EXPECT_EQ(chart.seriesColors, std::vector<Color>{colorWhite});

    EXPECT_EQ(graph.property(graph::kSubTitle).toString(), "Exposure #3");
    // Reading a property that was not set gives an empty variant, while a negative index raises 9.
    EXPECT_TRUE(graph.property(218).isEmpty());
    EXPECT_FLOAT_EQ(graph.property(graph::kYData, {0, 2}).toSingle(), 21.0f);
    graph.property(graph::kAction, automation::Variant(std::int16_t{4}));
    EXPECT_EQ(graph.fullScreenCount(), 1);
    EXPECT_EQ(errorNumber([&] { graph.property(140, automation::Variant("x"), {-1}); }), 9);
}

}  // namespace
}  // namespace forms
