#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <automation/error.h>

#include "forms/FlexGrid.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using testing::errorNumber;
using testing::FormsTest;

class FlexGridTest : public FormsTest {
  protected:
    // Fills the grid row by row from texts.
    void fill(const std::vector<std::vector<std::string>>& texts) {
        grid.FixedRows(0);
        grid.FixedCols(0);
        grid.Rows(static_cast<std::int32_t>(texts.size()));
        grid.Cols(static_cast<std::int32_t>(texts[0].size()));
        for (std::size_t r = 0; r < texts.size(); ++r) {
            for (std::size_t c = 0; c < texts[r].size(); ++c) {
                grid.TextMatrix(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c),
                                texts[r][c]);
            }
        }
    }
    FlexGrid grid;
};

// The heading block of a survey grid: a title over groups of columns, a row label that
// spans two rows, blanks that must merge only inside their own block.
TEST_F(FlexGridTest, EqualNeighboursMergeInFlaggedRowsAndColumns) {
    fill({{"Thickness", "Fatty", "Fatty", "Dense", "Dense"},
          {"Thickness", "Target", "kVp", "Target", "kVp"},
          {"<3 cm", " ", " ", "  ", "  "},
          {"3 to 5 cm", " ", "x", "  ", "  "}});
    grid.MergeRow(0, true);
    grid.MergeRow(2, true);
    grid.MergeRow(3, true);
    grid.MergeCol(0, true);
    grid.MergeCol(1, true);

    struct Case {
        std::int16_t mode;
        std::int32_t row, col;
        CellRange expected;
    };
    const Case cases[] = {
        {mergeNever, 0, 1, {0, 1, 0, 1}},
        {mergeFree, 0, 2, {0, 1, 0, 2}},  // "Fatty" spans columns 1-2
        {mergeFree, 0, 3, {0, 3, 0, 4}},  // "Dense" spans 3-4
        {mergeFree, 1, 0, {0, 0, 1, 0}},  // the label merges down column 0
        {mergeFree, 1, 2, {1, 2, 1, 2}},  // row 1 is not flagged
        {mergeFree, 2, 1, {2, 1, 3, 2}},  // one-space blanks across and down
        {mergeFree, 2, 3, {2, 3, 2, 4}},  // two-space blanks stay apart from " "
        {mergeFree, 3, 1, {2, 1, 3, 1}},
        {mergeRestrictRows, 3, 1, {3, 1, 3, 1}},     // down only where the left merges down
        {mergeRestrictRows, 1, 0, {0, 0, 1, 0}},     // the first column is free
        {mergeRestrictColumns, 2, 3, {2, 3, 2, 3}},  // across only where the row above
        {mergeRestrictColumns, 3, 3, {3, 3, 3, 3}},  // merges across, and so on upwards
        {mergeRestrictColumns, 2, 1, {2, 1, 3, 1}},  // down is not restricted
        {mergeRestrictAll, 0, 1, {0, 1, 0, 2}},      // the first row is free
    };
    for (const Case& c : cases) {
        grid.MergeCells(c.mode);
        const CellRange got = grid.mergedRange(c.row, c.col);
        EXPECT_EQ(got, c.expected)
            << "mode " << c.mode << " cell " << c.row << "," << c.col << " got " << got.row1 << ","
            << got.col1 << "-" << got.row2 << "," << got.col2;
    }
}

TEST_F(FlexGridTest, FixedAndScrollableCellsDoNotMerge) {
    grid.Rows(3);
    grid.Cols(3);
    grid.MergeCells(mergeFree);
    grid.MergeRow(1, true);
    grid.TextMatrix(1, 0, "a");
    grid.TextMatrix(1, 1, "a");
    grid.TextMatrix(1, 2, "a");
    EXPECT_EQ(grid.mergedRange(1, 1), (CellRange{1, 1, 1, 2}));
}

TEST_F(FlexGridTest, BadPositionsRaiseTheGridErrors) {
    grid.Rows(4);
    grid.Cols(3);
    struct Case {
        const char* what;
        std::function<void()> action;
        std::int32_t error;
    };
    const Case cases[] = {
        {"TextMatrix row", [&] { grid.TextMatrix(4, 0); }, 381},
        {"TextMatrix col", [&] { grid.TextMatrix(0, -1, "x"); }, 381},
        {"ColWidth", [&] { grid.ColWidth(3); }, 381},
        {"TextArray", [&] { grid.TextArray(12); }, 381},
        {"Row", [&] { grid.Row(4); }, 30009},
        {"Col", [&] { grid.Col(-1); }, 30010},
        {"TopRow", [&] { grid.TopRow(9); }, 30009},
        {"FixedRows", [&] { grid.FixedRows(4); }, 30009},
        {"RemoveItem of a fixed row", [&] { grid.RemoveItem(0); }, 30015},
        {"MergeCells", [&] { grid.MergeCells(5); }, 380},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorNumber(c.action), c.error) << c.what;
    }
}

TEST_F(FlexGridTest, CurrentCellFormattingAndRectangle) {
    grid.Rows(5);
    grid.Cols(4);
    grid.ColWidth(0, 1200);
    grid.ColWidth(1, 1000);
    grid.Row(2);
    grid.Col(2);
    grid.Text("AVG.");
    grid.CellFontBold(true);
    grid.CellForeColor(colorRed);
    grid.CellAlignment(cellCenterCenter);
    EXPECT_EQ(grid.TextMatrix(2, 2), "AVG.");
    EXPECT_TRUE(grid.CellFontBold());
    EXPECT_DOUBLE_EQ(grid.CellLeft(), 2200);
    EXPECT_DOUBLE_EQ(grid.CellTop(), 2 * 240);
    EXPECT_DOUBLE_EQ(grid.CellWidth(), 960);
    grid.Col(1);
    EXPECT_FALSE(grid.CellFontBold());
    EXPECT_EQ(grid.CellForeColor(), grid.ForeColor());
    EXPECT_EQ(grid.TextArray(2 * 4 + 2), "AVG.");
}

TEST_F(FlexGridTest, ScrollIsRaisedWhenTopRowChangesFromCodeOrOperator) {
    grid.Move(0, 0, 3000, 1200);  // four rows of 240 below the fixed one
    grid.Rows(20);
    int scrolls = 0;
    int operatorScrolls = 0;
    grid.Scroll.connect([&] { ++scrolls; });
    // The operator's notice comes before the grid moves, and never for code.
    grid.OperatorScroll.connect([&] {
        ++operatorScrolls;
        EXPECT_EQ(grid.TopRow(), 19);
    });
    grid.TopRow(5);
    grid.TopRow(5);
    EXPECT_EQ(scrolls, 1);
    grid.TopRow(19);  // the last row may come first
    EXPECT_EQ(grid.TopRow(), 19);
    grid.operatorScroll(-2, 0);
    EXPECT_EQ(grid.TopRow(), 17);
    EXPECT_EQ(operatorScrolls, 1);
    EXPECT_EQ(grid.verticalScrollPos(), 16);
    grid.TopRow(0);  // fixed rows do not scroll
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_EQ(grid.verticalScrollPos(), 0);
    EXPECT_EQ(scrolls, 4);
    grid.Cols(6);
    grid.FixedCols(1);
    EXPECT_EQ(grid.horizontalScrollPos(), 0);
    grid.LeftCol(4);
    EXPECT_EQ(grid.horizontalScrollPos(), 3);
    // Code moving the current cell does not scroll or raise anything.
    int selChanges = 0;
    grid.SelChange.connect([&] { ++selChanges; });
    grid.Row(2);
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_EQ(selChanges, 0);
}

TEST_F(FlexGridTest, OperatorClickMovesTheCurrentCellWithItsEvents) {
    grid.Move(0, 0, 3000, 1200);
    grid.Rows(20);
    grid.Cols(3);
    std::vector<std::string> log;
    grid.MouseDown.connect([&](std::int16_t, std::int16_t, float, float) {
        log.push_back("down " + std::to_string(grid.MouseRow()) + "," +
                      std::to_string(grid.MouseCol()) + " at " + std::to_string(grid.Row()));
    });
    grid.LeaveCell.connect([&] { log.push_back("leave"); });
    grid.EnterCell.connect([&] { log.push_back("enter"); });
    grid.RowColChange.connect([&] { log.push_back("rowcol"); });
    grid.SelChange.connect([&] { log.push_back("sel"); });
    grid.MouseUp.connect([&](std::int16_t, std::int16_t, float, float) { log.push_back("up"); });
    grid.Click.connect([&] { log.push_back("click"); });
    grid.KeyUp.connect(
        [&](std::int16_t& key, std::int16_t) { log.push_back("key " + std::to_string(key)); });

    grid.click(leftButton, 0, 1000, 3 * 240 + 10);  // row 3, column 1
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Col(), 1);
    grid.click(rightButton, 0, 100, 100);  // the fixed corner: no move
    grid.pressKey(keyDown);
    grid.pressKey(keyDown);
    EXPECT_EQ(grid.Row(), 5);
    EXPECT_EQ(grid.TopRow(), 2);  // the new row was scrolled into view
    EXPECT_EQ(log, (std::vector<std::string>{"leave", "enter", "rowcol", "sel", "down 3,1 at 3",
                                             "up", "click", "down 0,0 at 3", "up", "leave", "enter",
                                             "rowcol", "sel", "key 40", "leave", "enter", "rowcol",
                                             "sel", "key 40"}));
}

// The arrows rest only on cells a person sees: a hidden column or row (no width or height) and
// the cells drawn as one with the current cell are passed over; with none beyond, the keys stay.
TEST_F(FlexGridTest, TheArrowsPassOverHiddenAndMergedCells) {
    grid.Rows(4);
    grid.Cols(5);
    grid.FixedRows(0);
    grid.FixedCols(0);
    grid.ColWidth(1, 0);
    grid.RowHeight(2, 0);
    grid.MergeCells(mergeFree);
    grid.MergeRow(3, true);
    grid.TextMatrix(3, 2, "label");
    grid.TextMatrix(3, 3, "label");
    const struct {
        std::int32_t row, col;
        std::int16_t key;
        std::int32_t toRow, toCol;
    } cases[] = {
        {0, 0, keyRight, 0, 2}, {0, 2, keyLeft, 0, 0}, {1, 0, keyDown, 3, 0}, {3, 0, keyUp, 1, 0},
        {3, 2, keyRight, 3, 4}, {0, 0, keyLeft, 0, 0}, {0, 4, keyHome, 0, 0}, {0, 0, keyEnd, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + " key " +
                     std::to_string(c.key));
        grid.Row(c.row);
        grid.Col(c.col);
        grid.pressKey(c.key);
        EXPECT_EQ(std::pair(grid.Row(), grid.Col()), std::pair(c.toRow, c.toCol));
    }
}

TEST_F(FlexGridTest, AddItemSplitsAtTabsAndRemoveItemShiftsRows) {
    grid.Cols(3);
    grid.AddItem("1\t80.5\t1.2");
    grid.AddItem("0\tx", 1);
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.TextMatrix(1, 1), "x");
    EXPECT_EQ(grid.TextMatrix(3, 2), "1.2");
    grid.RemoveItem(1);
    EXPECT_EQ(grid.TextMatrix(2, 1), "80.5");
    grid.Clear();
    EXPECT_EQ(grid.TextMatrix(2, 1), "");
}

}  // namespace
}  // namespace forms
