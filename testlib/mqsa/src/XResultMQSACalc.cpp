// The survey view's page calculations: the derived cells of the block being edited, then each
// grid of the block copied whole into its table of the record.
#include "testlib/XResultMQSA.h"

#include "XResultMQSAShared.h"

#include <cmath>
#include <vector>

#include "testlib/CResultMQSA.h"

namespace testlib {

using namespace mqsa_view;

namespace {

// Which table a grid's copy-back writes.
enum TableId : std::int32_t {
    // The values count from 0 in this order and are separate from the grid numbers in
    // mCurrentGridID: grid 5 is copied as tResolution, whose value is 4. The calculations name a
    // table, and copyBack turns that name into the matching getter and setter.
    tEvaluation,
    tLightField,
    tEdge,
    tAlignment,
    tResolution,
    tThickness,
    tImageMode,
    tDensity,
    tSmall,
    tLarge,
    tArtifact,
    tImageQuality,
    tViewbox,
};

// Keeps the highest and lowest texts: compared by value, replaced only on a strictly
// higher or lower one, so a tie keeps the text kept first.
struct Extremes {
    // Both ends hold the text of a cell, not its number, so a derived cell can show the reading
    // just as its own cell does. The first text starts both ends and therefore has to be a filled
    // reading.
    std::string low;
    std::string high;
    explicit Extremes(const std::string& first) : low(first), high(first) {}
    void take(const std::string& text) {
        const double v = valueOf(text);
        if (v > valueOf(high)) {
            high = text;
        }
        if (v < valueOf(low)) {
            low = text;
        }
    }
};

}  // namespace

// The text box is read again on each call. The collimation code separates three cases: zero blanks
// the derived cells, a value above zero computes them, and a negative value matches neither branch
// and leaves them as they stand.
double XResultMQSA::sid() const {
    return valueOf(txtSID->Text());
}

// Takes the whole table from the record, overwrites the cells that the grid covers and hands the
// table back through the matching setter. Cells beyond the grid keep what the getter returned. A
// new TableId needs a case in both switches: the first returns early on an unknown id, and the
// second would drop the edited table. Without a record nothing is written.
void XResultMQSA::copyBack(forms::FlexGrid& grid, std::int32_t tableId) {
    if (!mResultMQSA) {
        return;
    }
    auto& r = *mResultMQSA;
    automation::Array<std::string> table;
    switch (tableId) {
        case tEvaluation:
            table = r.Evaluation();
            break;
        case tLightField:
            table = r.DeviXrayLightField();
            break;
        case tEdge:
            table = r.DeviXrayEdgeImageReceptor();
            break;
        case tAlignment:
            table = r.Alignment();
            break;
        case tResolution:
            table = r.Resolution();
            break;
        case tThickness:
            table = r.ThicknesskVpTracking();
            break;
        case tImageMode:
            table = r.ImageModeTracking();
            break;
        case tDensity:
            table = r.DensityControlFunction();
            break;
        case tSmall:
            table = r.SmallCassettes();
            break;
        case tLarge:
            table = r.LargeCassettes();
            break;
        case tArtifact:
            table = r.ArtifactEvaluation();
            break;
        case tImageQuality:
            table = r.ImageQuality();
            break;
        case tViewbox:
            table = r.Viewbox();
            break;
        default:
            return;
    }
    // In the artifact table, column 0 and rows 5, 8 and 11 are not taken from the grid, so the
    // values the getter returned go back unchanged.
    const bool artifact = tableId == tArtifact;
    for (std::int32_t row = 0; row < grid.Rows(); ++row) {
        if (artifact && (row == 5 || row == 8 || row == 11)) {
            continue;  // the check states stay as the clicks left them
        }
        for (std::int32_t col = artifact ? 1 : 0; col < grid.Cols(); ++col) {
            skip([&] { table(row, col) = grid.TextMatrix(row, col); });
        }
    }
    // The image mode table holds two grids: the overall performance grid follows from table row 9,
    // so its row 1, where calculateAEC puts the results, lands in table row 10. This pass runs
    // second, so from row 9 on the overall grid's text is the one that stays.
    if (tableId == tImageMode) {
        auto& overall = *flxOverallAECPerformance;
        for (std::int32_t row = 0; row < overall.Rows(); ++row) {
            for (std::int32_t col = 0; col < overall.Cols(); ++col) {
                skip([&] { table(9 + row, col) = overall.TextMatrix(row, col); });
            }
        }
    }
    switch (tableId) {
        case tEvaluation:
            r.Evaluation(table);
            break;
        case tLightField:
            r.DeviXrayLightField(table);
            break;
        case tEdge:
            r.DeviXrayEdgeImageReceptor(table);
            break;
        case tAlignment:
            r.Alignment(table);
            break;
        case tResolution:
            r.Resolution(table);
            break;
        case tThickness:
            r.ThicknesskVpTracking(table);
            break;
        case tImageMode:
            r.ImageModeTracking(table);
            break;
        case tDensity:
            r.DensityControlFunction(table);
            break;
        case tSmall:
            r.SmallCassettes(table);
            break;
        case tLarge:
            r.LargeCassettes(table);
            break;
        case tArtifact:
            r.ArtifactEvaluation(table);
            break;
        case tImageQuality:
            r.ImageQuality(table);
            break;
        case tViewbox:
            r.Viewbox(table);
            break;
        default:
            break;
    }
}

// Grids that share inputs are worked out together. Grids 2 to 4 all depend on the SID, and the
// overall result for grids 6 and 7 mixes readings from both. Grids 1, 5, 11 and 13 have no derived
// cells here and are only copied. An unknown id does nothing.
void XResultMQSA::CalculateMQSAGrid() {
    switch (mCurrentGridID) {
        case 1:
            skip([&] { copyBack(*flxEvaluation, tEvaluation); });
            break;
        case 2:
        case 3:
        case 4:
            calculateCollimation();
            break;
        case 5:
            skip([&] { copyBack(*flxResolution, tResolution); });
            break;
        case 6:
        case 7:
            calculateAEC();
            break;
        case 8:
            calculateDensityControl();
            break;
        case 9:
            calculateCassettes(*flxSmallCassettes, tSmall);
            break;
        case 10:
            calculateCassettes(*flxLargeCassettes, tLarge);
            break;
        case 11:
            skip([&] { copyBack(*flxArtifactEval, tArtifact); });
            break;
        case 12:
            calculateImageQuality();
            break;
        case 13:
            skip([&] { copyBack(*flxViewboxLuminanceandRoomllluminance, tViewbox); });
            break;
        default:
            break;
    }
}

// Fills the derived cells of three grids from their readings and the SID, for columns 1 to 5. Each
// grid is copied back only after its own cells are filled, because copyBack takes the texts that
// stand in the grid at that moment.
void XResultMQSA::calculateCollimation() {
    auto& g = *flxDeviation2;
    auto cell = [](forms::FlexGrid& grid, std::int32_t r, std::int32_t c) {
        return grid.TextMatrix(r, c);
    };
    for (std::int32_t c = 1; c <= 5; ++c) {
        if (sid() == 0) {
            for (const std::int32_t r : {4, 5, 8, 9}) {
                skip([&] { g.TextMatrix(r, c, ""); });
            }
        } else if (sid() > 0) {
            // Each p starts a block of four rows: two readings, their sum and the sum as a
            // percentage of the SID. So rows 2 and 3 feed 4 and 5, and rows 6 and 7 feed 8 and 9.
            // Readings of 0.5 and 0.4 at an SID of 60 give 0.9, then 0.9 / 60 * 100 = 1.5 percent.
            for (const std::int32_t p : {2, 6}) {
                skip([&] {
                    // A sum needs both readings. If one is missing, the sum and its percentage are
                    // blanked together, so no result of an earlier pair remains.
                    if (cell(g, p, c).empty() || cell(g, p + 1, c).empty()) {
                        g.TextMatrix(p + 2, c, "");
                        g.TextMatrix(p + 3, c, "");
                        return;
                    }
                    skip([&] {
                        g.TextMatrix(
                            p + 2, c,
                            numberText(valueOf(cell(g, p, c)) + valueOf(cell(g, p + 1, c))));
                    });
                    skip([&] {
                        if (sid() > 0) {
                            // The sum is read back from the cell written just above, so the sum
                            // has to be written first.
                            g.TextMatrix(p + 3, c,
                                         percentText(valueOf(cell(g, p + 2, c)) / sid() * 100));
                        }
                    });
                });
            }
        }
    }
    skip([&] { copyBack(g, tLightField); });
    // Each listed row holds readings, and the row below it receives their percentage of the SID: 6
    // at an SID of 600 gives 1 percent. An empty reading blanks its percentage. The list must name
    // reading rows only, since the row after each one is overwritten.
    auto percentRows = [&](forms::FlexGrid& grid, std::initializer_list<std::int32_t> rows) {
        for (const std::int32_t r : rows) {
            for (std::int32_t c = 1; c <= 5; ++c) {
                skip([&] {
                    if (sid() == 0) {
                        grid.TextMatrix(r + 1, c, "");
                    } else if (sid() > 0) {
                        if (cell(grid, r, c).empty()) {
                            grid.TextMatrix(r + 1, c, "");
                        } else {
                            grid.TextMatrix(r + 1, c,
                                            percentText(valueOf(cell(grid, r, c)) / sid() * 100));
                        }
                    }
                });
            }
        }
    };
    percentRows(*flxDeviation1, {0, 2, 4, 6});
    skip([&] { copyBack(*flxDeviation1, tEdge); });
    percentRows(*flxAlignment, {0});
    skip([&] { copyBack(*flxAlignment, tAlignment); });
}

// Works out the thickness tracking summary first, then the overall summary over both grids. The
// returns inside the two blocks leave only their lambda, so both copies to the record still run
// when readings are missing and the summary has been blanked.
void XResultMQSA::calculateAEC() {
    auto& t = *flxThicknesskvpTracking;
    auto& im = *flxImageModeTracking;
    auto& o = *flxOverallAECPerformance;
    skip([&] {
        // Row 9 needs all three readings in column 7, rows 4 to 6. With 1.50, 1.60 and 1.76 the
        // mean is 4.86 / 3 = 1.62, the low and high are 1.50 and 1.76, and the limits 0.3 either
        // side are 1.32 and 1.92.
        if (t.TextMatrix(4, 7).empty() || t.TextMatrix(5, 7).empty() ||
            t.TextMatrix(6, 7).empty()) {
            t.TextMatrix(9, 0, " ");
            t.TextMatrix(9, 1, t.TextMatrix(9, 0));
            for (const std::int32_t c : {2, 4, 5, 7}) {
                t.TextMatrix(9, c, "");
            }
            return;
        }
        skip([&] {
            const double mean = (valueOf(t.TextMatrix(4, 7)) + valueOf(t.TextMatrix(5, 7)) +
                                 valueOf(t.TextMatrix(6, 7))) /
                                3;
            t.TextMatrix(9, 0, " " + numberText(round2(mean)));
        });
        t.TextMatrix(9, 1, t.TextMatrix(9, 0));
        Extremes range(t.TextMatrix(4, 7));
        range.take(t.TextMatrix(5, 7));
        range.take(t.TextMatrix(6, 7));
        t.TextMatrix(9, 2, "  " + range.low);
        t.TextMatrix(9, 4, " " + range.high);
        // The limits start from the rounded mean as it stands in the cell, not from the unrounded
        // one, so the shown figures agree with each other.
        const double m = valueOf(t.TextMatrix(9, 0));
        skip([&] { t.TextMatrix(9, 5, "  " + numberText(round2(m - 0.3))); });
        skip([&] { t.TextMatrix(9, 7, " " + numberText(round2(m + 0.3))); });
    });
    skip([&] { copyBack(t, tThickness); });
    skip([&] {
        // The three image mode readings are required, while the four thickness readings are
        // optional. This check also keeps the later division sound, as at least three cells are
        // then filled. For example 1.5, 1.6 and 1.7 with thickness readings 1.4 and 1.5 give 7.7 /
        // 5 = 1.54.
        if (im.TextMatrix(4, 7).empty() || im.TextMatrix(5, 7).empty() ||
            im.TextMatrix(6, 7).empty()) {
            o.TextMatrix(1, 0, " ");
            o.TextMatrix(1, 1, " ");
            for (const std::int32_t c : {2, 4, 5, 7}) {
                o.TextMatrix(1, c, "");
            }
            return;
        }
        // The mean of the filled cells: an empty thickness cell neither adds 0 nor counts.
        std::vector<std::string> cells;
        for (const std::int32_t r : {4, 5, 6, 7}) {
            cells.push_back(t.TextMatrix(r, 7));
        }
        for (const std::int32_t r : {4, 5, 6}) {
            cells.push_back(im.TextMatrix(r, 7));
        }
        double sum = 0;
        int filled = 0;
        for (const auto& text : cells) {
            if (!text.empty()) {
                sum += valueOf(text);
                ++filled;
            }
        }
        skip([&] { o.TextMatrix(1, 0, " " + numberText(round2(sum / filled))); });
        o.TextMatrix(1, 1, o.TextMatrix(1, 0));
        Extremes range(im.TextMatrix(4, 7));
        // The two grids take turns by row. As Extremes keeps the earlier text on a tie, this order
        // decides which of two equal readings is shown. Empty thickness cells are passed over, so
        // the range covers the same cells as the mean.
        const std::pair<forms::FlexGrid*, std::int32_t> order[] = {
            {&t, 4}, {&im, 4}, {&t, 5}, {&im, 5}, {&t, 6}, {&im, 6}, {&t, 7}};
        for (const auto& [grid, r] : order) {
            const std::string text = grid->TextMatrix(r, 7);
            if (!(grid == &t && text.empty())) {
                range.take(text);
            }
        }
        o.TextMatrix(1, 2, "  " + range.low);
        o.TextMatrix(1, 4, " " + range.high);
        const double m = valueOf(o.TextMatrix(1, 0));
        skip([&] { o.TextMatrix(1, 5, "  " + numberText(round2(m - 0.3))); });
        skip([&] { o.TextMatrix(1, 7, " " + numberText(round2(m + 0.3))); });
    });
    // This copy also carries the overall performance grid, so it has to come after row 1 of that
    // grid is filled.
    skip([&] { copyBack(im, tImageMode); });
}

// Compares rows 5 to 13 with the reading in row 9. Column 4 gets the percentage change of column
// 2, and column 5 the plain difference of column 3. The two halves are independent: a missing row
// 9 reading blanks only its own result column.
void XResultMQSA::calculateDensityControl() {
    auto& g = *flxDensityControlFunction;
    skip([&] {
        if (g.TextMatrix(9, 2).empty()) {
            for (std::int32_t r = 5; r <= 13; ++r) {
                skip([&] { g.TextMatrix(r, 4, ""); });
            }
            return;
        }
        const double normal = valueOf(g.TextMatrix(9, 2));
        for (std::int32_t r = 5; r <= 13; ++r) {
            skip([&] {
                if (g.TextMatrix(r, 2).empty()) {
                    g.TextMatrix(r, 4, "");
                } else if (normal > 0) {
                    g.TextMatrix(
                        r, 4, percentText((valueOf(g.TextMatrix(r, 2)) - normal) / normal * 100));
                }
            });
        }
    });
    skip([&] {
        if (g.TextMatrix(9, 3).empty()) {
            for (std::int32_t r = 5; r <= 13; ++r) {
                skip([&] { g.TextMatrix(r, 5, ""); });
            }
            return;
        }
        const double normal = valueOf(g.TextMatrix(9, 3));
        for (std::int32_t r = 5; r <= 13; ++r) {
            skip([&] {
                if (g.TextMatrix(r, 3).empty()) {
                    g.TextMatrix(r, 5, "");
                } else {
                    g.TextMatrix(r, 5, numberText(round2(valueOf(g.TextMatrix(r, 3)) - normal)));
                }
            });
        }
    });
    skip([&] { copyBack(g, tDensity); });
}

// Serves the small and the large cassette grid, which share one layout in column 3. Rows 2 to 4
// lead to a mean and deviation in rows 5 and 6; rows 8 to 30 lead to mean, low, high and range in
// rows 31 to 34. The caller must pass the table that belongs to the grid.
void XResultMQSA::calculateCassettes(forms::FlexGrid& g, std::int32_t tableId) {
    skip([&] {
        std::vector<double> readings;
        for (const std::int32_t r : {2, 3, 4}) {
            const std::string text = g.TextMatrix(r, 3);
            if (!text.empty()) {
                readings.push_back(valueOf(text));
            }
        }
        double sum = 0;
        for (const double v : readings) {
            sum += v;
        }
        // No readings and readings that add up to zero end here alike, with blank results. It also
        // keeps n from being zero in the division below.
        if (sum == 0) {
            g.TextMatrix(5, 3, "");
            g.TextMatrix(6, 3, "");
            return;
        }
        const auto n = static_cast<double>(readings.size());
        // The deviation is taken around the rounded mean and divides by n - 1, which is why it
        // needs two readings. For 10, 12 and 14 the mean is 12, the squares add up to 8, and the
        // root of 8 / 2 is 2.
        const double mean = round2(sum / n);
        g.TextMatrix(5, 3, numberText(mean));
        if (readings.size() > 1) {
            double squares = 0;
            for (const double v : readings) {
                squares += (v - mean) * (v - mean);
            }
            skip([&] { g.TextMatrix(6, 3, numberText(round2(std::sqrt(squares / (n - 1))))); });
        } else {
            // One reading has no spread: an old deviation would stand beside a new mean.
            g.TextMatrix(6, 3, "");
        }
    });
    skip([&] {
        std::vector<std::string> filled;
        double sum = 0;
        for (std::int32_t r = 8; r <= 30; ++r) {
            const std::string text = g.TextMatrix(r, 3);
            if (!text.empty()) {
                filled.push_back(text);
                sum += valueOf(text);
            }
        }
        // Besides blanking the results, this return guarantees that filled has an entry before
        // back() is called on it.
        if (sum == 0) {
            for (const std::int32_t r : {31, 32, 33, 34}) {
                g.TextMatrix(r, 3, "");
            }
            return;
        }
        skip([&] {
            g.TextMatrix(31, 3, numberText(round2(sum / static_cast<double>(filled.size()))));
        });
        // The last filled row starts the range, so a reading equal to it does not replace its
        // text.
        Extremes range(filled.back());
        for (const auto& text : filled) {
            range.take(text);
        }
        g.TextMatrix(32, 3, range.low);
        g.TextMatrix(33, 3, range.high);
        skip([&] { g.TextMatrix(34, 3, RoundedDifference(range.high, range.low)); });
    });
    skip([&] { copyBack(g, tableId); });
}

// The order of the steps matters, since later cells read earlier results: row 6 uses the
// difference in row 5, and row 12 uses both differences in row 11.
void XResultMQSA::calculateImageQuality() {
    auto& g = *flxImageQuality;
    auto cell = [&](std::int32_t r, std::int32_t c) { return g.TextMatrix(r, c); };
    // The arguments are the target cell, then the two cells to compare, each as row and column. If
    // either is empty the target is blanked.
    auto difference = [&](std::int32_t r, std::int32_t c, std::int32_t ar, std::int32_t ac,
                          std::int32_t br, std::int32_t bc) {
        skip([&] {
            if (cell(ar, ac).empty() || cell(br, bc).empty()) {
                g.TextMatrix(r, c, "");
            } else {
                g.TextMatrix(r, c, RoundedDifference(cell(ar, ac), cell(br, bc)));
            }
        });
    };
    difference(5, 2, 4, 2, 4, 1);
    // The percentage sets the difference in row 5 against the reading in column 1 of row 4, which
    // must be above zero. A difference of 0.16 on 1.6 gives 10, shown as 10.0% because the format
    // keeps at least one decimal and at most two.
    skip([&] {
        if (cell(4, 1).empty() || cell(4, 2).empty() || !(valueOf(cell(4, 1)) > 0)) {
            g.TextMatrix(6, 2, "");
            return;
        }
        const double percent = valueOf(cell(5, 2)) / valueOf(cell(4, 1)) * 100;
        if (!std::isfinite(percent)) {
            automation::raise(6);
        }
        g.TextMatrix(6, 2, automation::Format(automation::Variant(percent), "0.0#") + "%");
    });
    difference(8, 2, 7, 2, 7, 1);
    difference(11, 1, 9, 1, 10, 1);
    difference(11, 2, 9, 2, 10, 2);
    difference(12, 2, 11, 2, 11, 1);
    // From here column 1 comes first and column 2 second, the reverse of rows 5, 8 and 12, so the
    // sign of the result turns with it.
    difference(15, 2, 14, 1, 14, 2);
    difference(18, 2, 17, 1, 17, 2);
    difference(21, 2, 20, 1, 20, 2);
    skip([&] { copyBack(g, tImageQuality); });
}

}  // namespace testlib
