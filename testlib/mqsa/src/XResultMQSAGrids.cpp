// The survey view's page grids: the page list, each grid's layout and input colours, the
// grids' click and scroll handlers, the loaders and the merge preparation of entry cells.
#include "testlib/XResultMQSA.h"

#include "XResultMQSAShared.h"

#include <initializer_list>

#include <automation/strings.h>

#include "testlib/CResultMQSA.h"

namespace testlib {

using namespace mqsa_view;

namespace {

// The loaders give this height to the rows they fill, so a row height set during layout is
// overwritten once its grid goes through FillGridFromTable.
constexpr double kLoadedRowHeight = 285;

using Cells = std::initializer_list<std::int32_t>;

// Formats through the current cell, as the grid formats.
void colour(forms::FlexGrid& g, Cells rows, Cells cols, forms::Color value) {
    // Each row is paired with each column, so rows {1, 7} with columns {1, 2, 3} colour six cells.
    // The grid's current cell moves along and is not put back; code that depends on it has to
    // select its own cell afterwards.
    for (const auto r : rows) {
        for (const auto c : cols) {
            // Selecting and colouring share one step: if Row or Col throws, the colour is not
            // written to whichever cell was current before.
            skip([&] {
                g.Row(r);
                g.Col(c);
                g.CellBackColor(value);
            });
        }
    }
}

// Walks the cells as colour does and moves the current cell too. Where two calls name the same
// cell, the later one wins.
void align(forms::FlexGrid& g, Cells rows, Cells cols, std::int16_t value) {
    for (const auto r : rows) {
        for (const auto c : cols) {
            skip([&] {
                g.Row(r);
                g.Col(c);
                g.CellAlignment(value);
            });
        }
    }
}

// Bold is only switched on here; a cell missing from the lists keeps the font it has.
void bold(forms::FlexGrid& g, Cells rows, Cells cols) {
    for (const auto r : rows) {
        for (const auto c : cols) {
            skip([&] {
                g.Row(r);
                g.Col(c);
                g.CellFontBold(true);
            });
        }
    }
}

// The pairs are column number and width. Columns that are not listed keep their width.
void widths(forms::FlexGrid& g, std::initializer_list<std::pair<std::int32_t, double>> values) {
    for (const auto& value : values) {
        skip([&] { g.ColWidth(value.first, value.second); });
    }
}

// A FlexGrid joins neighbouring cells when their texts are equal and their row or column is
// flagged, so the mode alone joins nothing. Flags are set and never cleared here. Entries that
// must stay apart in a flagged row or column depend on the padding done by PrepareMQSAGridMerge.
void merge(forms::FlexGrid& g, std::int16_t mode, Cells rows, Cells cols) {
    skip([&] { g.MergeCells(mode); });
    for (const auto r : rows) {
        skip([&] { g.MergeRow(r, true); });
    }
    for (const auto c : cols) {
        skip([&] { g.MergeCol(c, true); });
    }
}

// A check cell's stored state compared with 1; a text that cannot be compared with a number
// (empty, letters) counts as equal, so it shows ticked.
bool tickedState(const std::string& state) {
    // The comparison is numeric: "1" gives true, "0" and "2" give false, and "" fails the
    // conversion and so gives true.
    return automation::conditionOrThen(
        [&] { return automation::CDbl(automation::Variant(state)) == 1.0; });
}

// These colours carry meaning beyond looks: gridGotFocus hands a cell's back colour to inputColour
// to decide whether the cell takes input. Recolouring a cell can therefore change where the keys
// go.
constexpr forms::Color T = XResultMQSA::kText;
constexpr forms::Color U = XResultMQSA::kUnsigned;
constexpr forms::Color S = XResultMQSA::kSigned;

// Serves both cassette grids, whose cells, colours and alignment are the same; the merge mode is
// the one thing that differs.
void layoutCassettes(forms::FlexGrid& g, std::int16_t mergeMode) {
    // Painting is held back while the helpers walk from cell to cell. The matching Redraw(true) at
    // the end must be reached, or the grid stays unpainted.
    g.Redraw(false);
    widths(g, {{0, 1500}, {1, 1000}});
    // Rows 1 and 7 act as one wide entry: the three cells share a colour, and PrepareMQSAGridMerge
    // copies column 1 into columns 2 and 3 so that the merge flags can join them.
    colour(g, {1, 7}, {1, 2, 3}, T);
    Cells cassetteRows = {2,  3,  4,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                          18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    colour(g, cassetteRows, {0, 1}, T);
    colour(g, cassetteRows, {2}, U);
    colour(g, cassetteRows, {3}, S);
    // Rows 1 and 7 are left out of the centred list in the next call, which would otherwise
    // override this alignment.
    align(g, {1, 7}, {0, 1, 2, 3}, forms::cellLeftBottom);
    align(g, {0,  2,  3,  4,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
              20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34},
          {0, 1, 2, 3}, forms::cellCenterCenter);
    align(g, {5, 6}, {3}, forms::cellCenterCenter);
    merge(g, mergeMode, {1, 7, 5, 6, 31, 32, 33, 34}, {});
    g.Redraw(true);
}

}  // namespace

void XResultMQSA::BuildMQSAPages() {
    // Cleared first: a second Initialize lists the ten pages once.
    skip([&] { lstMQSA->Clear(); });
    // The position in this list is the page number: it is compared with mPageIndex, and the switch
    // in UserControl_Resize counts the same 0 to 9. "23008::Assembly Evaluation" is third and so
    // is page 2. Inserting or moving an entry means renumbering there too.
    for (const char* key :
         {"22658::General Information", "22659::Technique Chart", "23008::Assembly Evaluation",
          "22660::Collimation", "22661::Resolution", "22662::AEC", "22663::Uniformity",
          "22664::Artifact Eval", "22665::Image Quality", "22666::Viewbox"}) {
        skip([&] { lstMQSA->AddItem(host::languageService().GetText("Halvex", key)); });
    }
    skip([&] {
        if (lstMQSA->ListIndex() == mPageIndex) {
            lstMQSA_Click();  // the same entry again still shows its page
        } else {
            // No direct call to lstMQSA_Click on this path: the change of selection is left to
            // bring up the page.
            lstMQSA->ListIndex(mPageIndex);
        }
    });
    layoutGrids();
}

// Row and column numbers here are also those of the stored tables, which FillGridFromTable copies
// cell for cell, and those PrepareMQSAGridMerge pads. A row added to a grid has to be carried
// through all three.
void XResultMQSA::layoutGrids() {
    {
        auto& g = *flxViewboxLuminanceandRoomllluminance;
        g.Redraw(false);
        widths(g, {{0, 2800}, {1, 1400}, {2, 1400}, {3, 1400}, {4, 2300}});
        bold(g, {0}, {1, 2, 3, 4});
        bold(g, {1}, {4});
        colour(g, {3, 4, 5}, {1, 2, 3, 4}, U);
        colour(g, {2, 6, 7, 8, 9, 10}, {1, 2, 3, 4}, T);
        align(g, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4}, forms::cellCenterCenter);
        // Column 4 is flagged, so equal entries in neighbouring rows would run together.
        // PrepareMQSAGridMerge keeps them apart with alternating leading spaces.
        merge(g, forms::mergeFree, {0}, {0, 4});
        g.Redraw(true);
    }
    {
        auto& g = *flxImageQuality;
        g.Redraw(false);
        widths(g, {{0, 2300}, {1, 1200}, {2, 1200}, {3, 2650}});
        colour(g, {1}, {1, 2, 3}, T);
        colour(g, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, {3}, T);
        colour(g, {2, 4, 13, 14, 16, 17, 19, 20}, {1, 2}, U);
        colour(g, {3, 7, 9, 10}, {1, 2}, S);
        // The flagged rows got no input colour in columns 1 and 2, so joining equal texts there
        // hides no entry. Row 11 is uncoloured as well but is not flagged.
        merge(g, forms::mergeFree, {5, 6, 8, 12, 15, 18, 21}, {3});
        g.Redraw(true);
    }
    layoutCassettes(*flxSmallCassettes, forms::mergeRestrictRows);
    layoutCassettes(*flxLargeCassettes, forms::mergeFree);
    {
        auto& g = *flxThicknesskvpTracking;
        g.Redraw(false);
        widths(g, {{0, 1450}, {5, 1700}, {7, 1550}});
        colour(g, {2}, {1, 2, 3, 4, 5, 6, 7}, U);
        colour(g, {4, 5, 6, 7}, {1, 2, 3}, T);
        colour(g, {4, 5, 6, 7}, {4, 6}, U);
        colour(g, {4, 5, 6, 7}, {5, 7}, S);
        align(g, {2}, {1, 2, 3, 4, 5, 6, 7}, forms::cellLeftCenter);
        align(g, {3}, {1, 2, 3, 4, 5, 6, 7}, forms::cellCenterCenter);
        align(g, {8, 9}, {0, 1, 2, 3, 4, 5, 6, 7}, forms::cellCenterCenter);
        merge(g, forms::mergeRestrictRows, {0, 1, 2, 8, 9}, {});
        g.Redraw(true);
    }
    {
        auto& g = *flxImageModeTracking;
        g.Redraw(false);
        widths(g, {{0, 1600}, {5, 1700}, {7, 1525}});
        // Row 0 is treated here as row 2 is in the thickness grid above; PrepareMQSAGridMerge
        // likewise fills blanks in row 0 for id 7 and in row 2 for id 6.
        colour(g, {0}, {1, 2, 3, 4, 5, 6, 7}, U);
        colour(g, {1, 4, 5, 6}, {1, 2, 3}, T);
        colour(g, {1, 4, 5, 6}, {4, 6}, U);
        colour(g, {1, 4, 5, 6}, {5, 7}, S);
        align(g, {0, 1}, {1, 2, 3, 4, 5, 6, 7}, forms::cellLeftCenter);
        align(g, {3}, {1, 2, 3, 4, 5, 6, 7}, forms::cellCenterCenter);
        merge(g, forms::mergeRestrictRows, {0, 1, 2}, {});
        g.Redraw(true);
    }
    {
        auto& g = *flxOverallAECPerformance;
        g.Redraw(false);
        widths(g, {{0, 1600}, {5, 1700}, {7, 1525}});
        // There is no colour call for this grid, so none of its cells is marked for input by this
        // layout; its click handler accordingly opens no editor.
        align(g, {0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}, forms::cellCenterCenter);
        merge(g, forms::mergeRestrictRows, {0, 1}, {});
        g.Redraw(true);
    }
    {
        auto& g = *flxDensityControlFunction;
        g.Redraw(false);
        widths(g, {{0, 1700}, {3, 1900}, {4, 1200}, {5, 1800}});
        // Columns 1 and 2 form one wide entry and columns 4 and 5 another, with column 3 between
        // them uncoloured. The cells of a pair need the same colour, as they are given the same
        // text and merged.
        colour(g, {1}, {1, 2, 4, 5}, U);
        colour(g, {2}, {1, 2, 4, 5}, T);
        Cells steps = {5, 6, 7, 8, 9, 10, 11, 12, 13};
        colour(g, steps, {1}, T);
        colour(g, steps, {2}, U);
        colour(g, steps, {3}, S);
        align(g, {1, 2}, {1, 2, 4, 5}, forms::cellLeftCenter);
        align(g, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {0, 1, 2, 3, 4, 5},
              forms::cellCenterCenter);
        bold(g, {3}, {4, 5});
        merge(g, forms::mergeRestrictAll, {0, 1, 2, 3}, {0, 1, 2, 3});
        g.Redraw(true);
    }
    {
        auto& g = *flxResolution;
        g.Redraw(false);
        widths(g, {{0, 2750}, {1, 2250}});
        // The limiting resolution's label spans two rows: it reads whole on two lines.
        skip([&] { g.WordWrap(true); });
        colour(g, {0, 2, 3, 5, 7, 8}, {2, 3, 4, 5}, U);
        colour(g, {1}, {2, 3, 4, 5}, T);
        colour(g, {4, 6}, {2, 3, 4, 5}, S);
        // Flagging rows 0 to 6 lets the uncoloured columns 0 and 1 join, but it exposes the
        // entries in columns 2 to 5 as well. PrepareMQSAGridMerge pads those so that equal
        // neighbours stay separate.
        merge(g, forms::mergeRestrictAll, {0, 1, 2, 3, 4, 5, 6}, {0});
        align(g, {7, 8}, {2, 3, 4, 5}, forms::cellLeftCenter);
        g.Redraw(true);
    }
    {
        auto& g = *flxEvaluation;
        g.Redraw(false);
        // The two grid-wide settings: scroll bars both, then no highlight.
        skip([&] { g.ScrollBars(3); });
        skip([&] { g.HighLight(0); });
        widths(g, {{0, 2250}});
        // The twelve columns repeat a group of four, two in T, one in U and one in S: columns 1 to
        // 4, 5 to 8 and 9 to 12 are alike.
        colour(g, {2, 3, 4, 5}, {1, 2, 5, 6, 9, 10}, T);
        colour(g, {2, 3, 4, 5}, {3, 7, 11}, U);
        colour(g, {2, 3, 4, 5}, {4, 8, 12}, S);
        align(g, {0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, forms::cellCenterCenter);
        align(g, {1, 2, 3, 4, 5}, {0}, forms::cellCenterCenter);
        merge(g, forms::mergeRestrictAll, {0}, {0});
        g.Redraw(true);
    }
    {
        auto& g = *flxDeviation2;
        g.Redraw(false);
        widths(g, {{0, 3000}});
        colour(g, {2, 3, 6, 7}, {1, 2, 3, 4, 5}, S);
        // Rows 0 and 1 are hidden by a zero height, not removed, so the row numbers used above
        // still count them.
        skip([&] { g.RowHeight(0, 0); });
        skip([&] { g.RowHeight(1, 0); });
        g.Redraw(true);
    }
    {
        auto& g = *flxDeviation1;
        g.Redraw(false);
        widths(g, {{0, 3000}});
        colour(g, {0, 2, 4, 6}, {1, 2, 3, 4, 5}, S);
        g.Redraw(true);
    }
    {
        auto& g = *flxAlignment;
        g.Redraw(false);
        widths(g, {{0, 3000}});
        colour(g, {0}, {1, 2, 3, 4, 5}, S);
        g.Redraw(true);
    }
    {
        auto& g = *flxArtifactEval;
        g.Redraw(false);
        widths(g, {{0, 2500}, {1, 1300}, {2, 1300}, {3, 1300}, {4, 1300}, {5, 1300}});
        // Rows 5, 8 and 11 are coloured like text although they hold check boxes;
        // flxArtifactEval_Click picks them out by number before an editor can open.
        colour(g, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5}, T);
        colour(g, {2}, {1, 2, 3, 4, 5}, S);
        g.Redraw(true);
    }
    // A grid that only shows (the overall AEC performance) is no Tab stop: typing there would
    // go nowhere.
    for (const auto& g : grids_) {
        // This has to follow the blocks above, because a cell's colour is what marks it as input.
        // Slots of grids_ may be empty.
        if (g) {
            g->TabStop(firstInputCell(*g).has_value());
        }
    }
    flxOverallAECPerformance->TabStop(firstInputCell(*flxOverallAECPerformance).has_value());
}

// Tab into a grid lands on its first cell that takes input, where typing goes; a click moves
// the keys on to its own cell after this.
void XResultMQSA::gridGotFocus(forms::FlexGrid& grid) {
    // A current cell that already has an input colour is kept, so returning to a grid does not
    // lose the place. A grid without an input cell is left as it is.
    const auto first = firstInputCell(grid);
    skip([&] {
        if (first && !inputColour(grid.CellBackColor())) {
            grid.Row(first->first);
            grid.Col(first->second);
        }
    });
}

// --- clicks and scrolls

std::shared_ptr<forms::Frame> XResultMQSA::frameOfGrid(std::int32_t id) const {
    // Several grids can share a page: 2 to 4, 6 to 8, and 9 with 10. Any id outside 1 to 13 gives
    // null. flxOverallAECPerformance has no id here; its own click handler sets fraAEC directly.
    switch (id) {
        case 1:
            return fraEvaluation;
        case 2:
        case 3:
        case 4:
            return fraCollimation;
        case 5:
            return fraResolution;
        case 6:
        case 7:
        case 8:
            return fraAEC;
        case 9:
        case 10:
            return fraUniformity;
        case 11:
            return fraArtifactEval;
        case 12:
            return fraImageQuality;
        case 13:
            return fraViewbox;
        default:
            return nullptr;
    }
}

void XResultMQSA::gridClick(std::int32_t id) {
    // Frame, id and grid are recorded before anything is opened: ShowCellEditor takes no
    // arguments, and PrepareMQSAGridMerge works from mCurrentGridID.
    mCurrentFrame = frameOfGrid(id);
    mCurrentGridID = id;
    mCurrentGrid = gridOf(id);
    skip([&] { HookGridMouseWheel(mCurrentGrid->hWnd()); });
    if (id == 11) {
        flxArtifactEval_Click();
        return;
    }
    skip([&] { ShowCellEditor(); });
}

void XResultMQSA::flxArtifactEval_Click() {
    auto& g = *flxArtifactEval;
    const std::int32_t row = g.Row();
    const std::int32_t col = g.Col();
    // Column 0 is excluded because it keeps its text from the table. The three row numbers must
    // match those in FillArtifactGridFromTable, which draws the boxes.
    const bool checkCell = col >= 1 && (row == 5 || row == 8 || row == 11);
    if (!checkCell) {
        skip([&] { ShowCellEditor(); });
        return;
    }
    skip([&] { txtEdit->Visible(false); });
    if (!mResultMQSA) {
        return;
    }
    skip([&] {
        auto table = mResultMQSA->ArtifactEvaluation();
        // The reference points into the local table, so the new state is in that table when it is
        // handed back to mResultMQSA below.
        std::string& state = table(row, col);
        const bool ticked = tickedState(state);
        const auto& images = ImageList1->ListImages();
        // The picture shows the state after the click, so the numbers are the reverse of the
        // loader's. A stored "0" is not ticked: picture 1 appears and "1" is stored. An empty
        // state counts as ticked, so the first click shows picture 2 and stores "0".
        g.CellPicture(images(ticked ? 2 : 1).Picture());
        state = ticked ? "0" : "1";
        mResultMQSA->ArtifactEvaluation(table);
    });
}

void XResultMQSA::flxOverallAECPerformance_Click() {
    skip([&] { txtEdit->Visible(false); });
    // The grid takes no entries, yet it becomes the current one and gets the wheel hook, as
    // gridClick does for the others.
    mCurrentFrame = fraAEC;
    mCurrentGrid = flxOverallAECPerformance;
    skip([&] { HookGridMouseWheel(flxOverallAECPerformance->hWnd()); });
}

void XResultMQSA::gridScroll(const forms::FlexGrid& grid) {
    // While mEnterKeyBusy is set, a scroll leaves the editor and the focus alone;
    // UserControl_Resize spares txtEdit under the same flag.
    if (mEnterKeyBusy) {
        return;
    }
    // The keys an editor had go to its grid; elsewhere they stay (a page's grids are scrolled
    // into place as it is shown).
    const bool editing = txtEdit->hasFocus() || DTPickerImageQuality->hasFocus();
    // Hiding has to come after the focus test, since a hidden control no longer holds the focus
    // and the answer would be lost.
    skip([&] { txtEdit->Visible(false); });
    if (&grid == flxImageQuality.get()) {
        skip([&] { DTPickerImageQuality->Visible(false); });
    }
    if (editing) {
        skip([&] { FocusCurrentGrid(); });
    }
}

// --- loaders

namespace {

std::string shownCell(SurveyTableId id, std::int32_t row, std::int32_t col,
                      const std::string& stored) {
    // Only cells listed as numbers go through LocalizeDecimal; a free text that happens to contain
    // a decimal point is shown as stored.
    return isSurveyNumberCell(id, row, col) ? LocalizeDecimal(stored) : stored;
}

}  // namespace

void XResultMQSA::FillGridFromTable(forms::FlexGrid& grid,
                                    const automation::Array<std::string>& table, SurveyTableId id) {
    // The grid's own size sets the range, not the table's. Row 0 and column 0 are included, so
    // headings and labels come from the table too.
    for (std::int32_t r = 0; r < grid.Rows(); ++r) {
        skip([&] { grid.RowHeight(r, kLoadedRowHeight); });
        for (std::int32_t c = 0; c < grid.Cols(); ++c) {
            skip([&] { grid.TextMatrix(r, c, shownCell(id, r, c, table(r, c))); });
        }
    }
}

void XResultMQSA::FillAECGridsFromTable(forms::FlexGrid& grid,
                                        const automation::Array<std::string>& table) {
    // One stored table feeds two grids: the grid passed in shows it from row 0, and
    // flxOverallAECPerformance shows it from row 9.
    FillGridFromTable(grid, table, SurveyTableId::ImageModeTracking);
    auto& overall = *flxOverallAECPerformance;
    for (std::int32_t r = 0; r < overall.Rows(); ++r) {
        skip([&] { overall.RowHeight(r, kLoadedRowHeight); });
        for (std::int32_t c = 0; c < overall.Cols(); ++c) {
            skip([&] {
                // Row 0 here shows table row 9, row 1 shows row 10, and so on. The offset goes
                // into the number test as well, because isSurveyNumberCell counts rows of the
                // table.
                overall.TextMatrix(
                    r, c, shownCell(SurveyTableId::ImageModeTracking, r + 9, c, table(r + 9, c)));
            });
        }
    }
}

void XResultMQSA::FillArtifactGridFromTable(forms::FlexGrid& grid,
                                            const automation::Array<std::string>& table) {
    for (std::int32_t r = 0; r < grid.Rows(); ++r) {
        skip([&] { grid.RowHeight(r, kLoadedRowHeight); });
        for (std::int32_t c = 0; c < grid.Cols(); ++c) {
            if ((r == 5 || r == 8 || r == 11) && c > 0) {
                // Five spaces lead the text so that the box picture stands before it.
                skip([&] { grid.TextMatrix(r, c, Lang("22828::     Acceptable")); });
                // CellPicture works on the current cell, unlike TextMatrix, so the cell must be
                // selected first.
                skip([&] {
                    grid.Row(r);
                    grid.Col(c);
                });
                skip([&] {
                    std::string state;
                    // If the stored value cannot be read, state stays empty, which tickedState
                    // counts as ticked, and a box is still drawn.
                    skip([&] { state = table(r, c); });
                    const bool ticked = tickedState(state);
                    grid.CellPictureAlignment(forms::cellLeftCenter);
                    grid.CellPicture(ImageList1->ListImages()(ticked ? 1 : 2).Picture());
                });
            } else {
                skip([&] {
                    grid.TextMatrix(
                        r, c, shownCell(SurveyTableId::ArtifactEvaluation, r, c, table(r, c)));
                });
            }
        }
    }
}

// --- merge preparation

void XResultMQSA::PrepareMQSAGridMerge() {
    // Rewrites the texts of the current grid so that cells belonging together hold equal text and
    // others differ. Leading spaces make the difference, so after this a cell's text may be longer
    // than the entry typed. The grid is found through mCurrentGridID, not mCurrentGrid.
    const auto grid = gridOf(mCurrentGridID);
    if (!grid) {
        return;
    }
    auto& g = *grid;
    auto text = [&](std::int32_t r, std::int32_t c) { return g.TextMatrix(r, c); };
    auto set = [&](std::int32_t r, std::int32_t c, const std::string& value) {
        g.TextMatrix(r, c, value);
    };
    auto blankFill = [&](std::int32_t r, std::int32_t c) {
        skip([&] {
            if (text(r, c).empty()) {
                set(r, c, " ");
            }
        });
    };
    // Keeps cell (r, c) from joining cell (a, b): if both hold "5", the first becomes " 5". A
    // second run finds them different and adds nothing.
    auto guard = [&](std::int32_t r, std::int32_t c, std::int32_t a, std::int32_t b) {
        skip([&] {
            if (text(r, c) == text(a, b)) {
                set(r, c, " " + text(r, c));
            }
        });
    };
    auto spread = [&](std::int32_t r, std::int32_t c, Cells cols) {
        for (const auto to : cols) {
            skip([&] { set(r, to, text(r, c)); });
        }
    };
    // Turns "5" into " 5" and an empty text into one space. A text that already starts with a
    // space is kept, so repeated calls do not pile up padding.
    auto oneSpace = [&](std::int32_t r, std::int32_t c) {
        skip([&] {
            const std::string t = text(r, c);
            if (t.empty()) {
                set(r, c, " ");
            } else if (t[0] != ' ') {
                set(r, c, " " + t);
            }
        });
    };
    auto twoSpaces = [&](std::int32_t r, std::int32_t c) {
        skip([&] {
            const std::string t = text(r, c);
            if (t.empty()) {
                set(r, c, "  ");
            } else if (t.rfind("  ", 0) != 0) {
                set(r, c, "  " + t);
            }
        });
    };
    switch (mCurrentGridID) {
        case 5:
            // Neighbours in a row get different padding: four entries of "5" in columns 2 to 5
            // become "  5", " 5", "  5", " 5", and no two adjacent ones are equal.
            for (std::int32_t r = 0; r <= 8; ++r) {
                for (std::int32_t c = 2; c <= 5; ++c) {
                    if (c % 2 == 1) {
                        oneSpace(r, c);
                    } else {
                        twoSpaces(r, c);
                    }
                }
            }
            break;
        case 6:
            for (std::int32_t c = 1; c <= 7; ++c) {
                blankFill(2, c);
            }
            break;
        case 7:
            for (std::int32_t c = 1; c <= 7; ++c) {
                blankFill(0, c);
            }
            for (std::int32_t c = 1; c <= 7; ++c) {
                // Column 0 holds the row's label; an entry with the same text would otherwise
                // merge into it.
                guard(1, c, 1, 0);
                blankFill(1, c);
            }
            break;
        case 8:
            // Padding comes before spreading: both cells of a pair must end with the same text to
            // show as one, so the copy is taken last.
            blankFill(1, 1);
            spread(1, 1, {2});
            blankFill(1, 4);
            spread(1, 4, {5});
            guard(2, 1, 2, 0);
            blankFill(2, 1);
            spread(2, 1, {2});
            blankFill(2, 4);
            spread(2, 4, {5});
            break;
        case 9:
        case 10:
            for (const std::int32_t r : {1, 7}) {
                // An entry "A" beside a label "A" becomes " A" and is then copied to columns 2 and
                // 3: those three join, and the label stays apart.
                guard(r, 1, r, 0);
                blankFill(r, 1);
                spread(r, 1, {2, 3});
            }
            break;
        case 12: {
            struct Block {
                std::int32_t first, last, reference;
                const char* blank;
            };
            // Column 3 is split into blocks of rows, each compared with the first row of the block
            // before it, or with row 0 for the first. The blank text alternates between one and
            // two spaces, so two empty blocks in succession, such as rows 1 to 6 and 7 to 8,
            // remain separate cells.
            constexpr Block blocks[] = {{1, 6, 0, " "},    {7, 8, 1, "  "},   {9, 12, 7, " "},
                                        {13, 15, 9, "  "}, {16, 18, 13, " "}, {19, 21, 16, "  "}};
            for (const Block& b : blocks) {
                for (std::int32_t r = b.first; r <= b.last; ++r) {
                    // The blocks must run from top to bottom, as each is compared with text that
                    // is already padded. With "Pass" throughout, rows 7 and 8 become " Pass", and
                    // rows 9 to 12 then differ from row 7 and stay "Pass".
                    guard(r, 3, b.reference, 3);
                    skip([&] {
                        // Trimming first lets a cell holding any number of spaces, even one the
                        // guard has just lengthened, return to its block's own blank.
                        if (automation::Trim(text(r, 3)).empty()) {
                            set(r, 3, b.blank);
                        }
                    });
                }
            }
            break;
        }
        case 13:
            // These neighbours lie one above the other, so the padding alternates by row: two
            // spaces in even rows, one in odd rows.
            for (std::int32_t r = 2; r <= 10; ++r) {
                if (r % 2 == 1) {
                    oneSpace(r, 4);
                } else {
                    twoSpaces(r, 4);
                }
            }
            break;
        default:
            break;
    }
}

}  // namespace testlib
