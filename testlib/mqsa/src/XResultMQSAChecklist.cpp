// The Assembly Evaluation checklist on sGridResult: a description column and Pass, Fail and
// NA boxes under five headings; a click ticks a box and goes to the window as MQSAClick.
#include "testlib/ResultKeys.h"
#include "testlib/XResultMQSA.h"

#include "XResultMQSAShared.h"

#include <host/IMeasurement.h>

namespace testlib {

using namespace mqsa_view;

namespace {

// These are the image numbers given to the grid and read back through CellIcon. The image is the
// only record of a box's state, and -1 marks a cell without one.
constexpr std::int32_t kChecked = 0;    // "CHK"
constexpr std::int32_t kUnchecked = 1;  // "UNCHK"

// The rows must match the headings that SetColumnSettings writes, whose count n runs one behind
// the row: n of 0, 14, 15, 27 and 39 gives rows 1, 15, 16, 28 and 40. Moving a heading means
// changing both, and the item numbers in sGridResult_MouseDown.
bool headingRow(std::int32_t row) {
    return row == 1 || row == 15 || row == 16 || row == 28 || row == 40;
}

// Half the column less 10 pixels centres the 16-pixel box.
std::int32_t boxIndent(std::int32_t width) {
    return width / 2 - 10;
}

}  // namespace

void XResultMQSA::AddColumnHeader(const std::string& sKey, const std::string& sName,
                                  std::int16_t iwidth) {
    sGridResult->Redraw(false);
    skip([&] { sGridResult->AddColumn(sKey, sName, forms::headerCentre, -1, iwidth); });
    sGridResult->Redraw(true);
}

void XResultMQSA::checkCell(std::int32_t row, std::int32_t col, bool ticked, std::int32_t indent) {
    sGridResult->CellDetails(row, col, std::string(), forms::textCenter,
                             ticked ? kChecked : kUnchecked, forms::kGridColor, forms::kGridColor,
                             nullptr, indent);
}

// For column 1 it lays out the whole checklist: headings at fixed positions, and a description
// with three unticked boxes for each entry. Entries therefore have to arrive in item order,
// without gaps taken out.
void XResultMQSA::SetColumnSettings(std::uint8_t bColIndex, automation::Array<std::string>& sData,
                                    bool) {
    forms::Font heading;
    heading.Bold = true;
    heading.Underline = true;
    heading.Size = 12;
    sGridResult->Redraw(false);
    std::int32_t n = 0;
    // If the bounds can't be read, upper stays at -1 and the loop does not run.
    std::int32_t upper = -1;
    std::int32_t lower = 0;
    skip([&] {
        upper = sData.UBound();
        lower = sData.LBound();
    });
    // The font is captured by reference, so a size set just before a call applies to that heading.
    // The count goes up outside the skip, which keeps later rows in place even if the heading cell
    // fails.
    auto writeHeading = [&](const char* key) {
        skip([&] {
            sGridResult->CellDetails(n + 1, bColIndex, Lang(key), forms::textCenter, -1,
                                     forms::kGridColor, forms::kGridColor, &heading, 0);
        });
        ++n;
    };
    for (std::int32_t i = std::max(lower, 0); i <= upper && i <= 255; ++i) {
        std::string description;
        skip([&] { description = sData(i); });
        if (bColIndex == 1) {
            // Every entry takes its row, an empty one too: the rows map to fixed item numbers.
            switch (n) {
                case 0:
                    writeHeading("22644::Mammographic Unit Assembly Evaluation");
                    break;
                // Two headings follow each other here, taking rows 15 and 16, so the entry being
                // handled goes to row 17. The smaller size is for the second heading only.
                case 14:
                    writeHeading("22657::Evaluation of Site's Technologist QC Program");
                    heading.Size = 10;
                    writeHeading("22885::ACR Guides (Pass/Fail)");
                    heading.Size = 12;
                    break;
                case 27:
                    heading.Size = 10;
                    writeHeading("22886::MQSA Regs(Pass / Fail)");
                    heading.Size = 12;
                    break;
                case 39:
                    writeHeading(
                        "22962::Medical Physicist's QC Tests Performed by the Trainee or "
                        "Assistant");
                    break;
                default:
                    break;
            }
            const std::int32_t row = n + 1;
            skip([&] { sGridResult->CellDetails(row, 1, description); });
            for (std::int32_t c = 2; c <= 4; ++c) {
                skip([&] { checkCell(row, c, false, boxIndent(sGridResult->ColumnWidth(c))); });
            }
            ++n;
        } else if (!description.empty()) {
            // Another column: a check cell per entry in the row after the count, which this
            // case never advances (the window never asks for it).
            skip([&] {
                checkCell(n + 1, bColIndex, valueOf(description) == 1.0,
                          boxIndent(sGridResult->ColumnWidth(bColIndex)));
            });
        }
    }
    for (const char* key : {kDescriptionKey, "Pass", "Fail", "NA"}) {
        skip([&] { sGridResult->AutoWidthColumn(key); });
    }
    // The boxes written before the columns took their widths are centred again, where a box
    // ticked later is: at the width the column now has.
    for (std::int32_t c = 2; c <= 4 && c <= sGridResult->Columns(); ++c) {
        for (std::int32_t row = 1; row <= sGridResult->Rows() && row <= 255; ++row) {
            skip([&] {
                const std::int32_t image = sGridResult->CellIcon(row, c);
                if (image == kChecked || image == kUnchecked) {
                    checkCell(row, c, image == kChecked, boxIndent(sGridResult->ColumnWidth(c)));
                }
            });
        }
    }
    sGridResult->Redraw(true);
}

// Translates the status of a stored item into the codes of FillAssemblyGrid: 1 for pass, 0 for
// fail, 2 for not applicable. Another status leaves the boxes of the row untouched.
void XResultMQSA::ShowAssemblyItemStatus(const std::shared_ptr<host::IMeasurement>& item,
                                         std::uint8_t row) {
    std::int32_t status = 0;
    skip([&] { status = item->Status(); });
    if (status == host::kStatusPass) {
        FillAssemblyGrid(row, 1);
    } else if (status == host::kStatusFail) {
        FillAssemblyGrid(row, 0);
    } else if (status == host::kStatusNotApplicable) {
        FillAssemblyGrid(row, 2);
    }
}

void XResultMQSA::FillAssemblyGrid(std::uint8_t row, std::uint8_t code) {
    sGridResult->Redraw(false);
    // Code 1 ticks column 2, code 0 column 3 and another code column 4. All three boxes are
    // rewritten, so exactly one is meant to be ticked afterwards.
    const std::int32_t ticked = code == 1 ? 2 : code == 0 ? 3 : 4;
    for (std::int32_t c = 2; c <= 4; ++c) {
        skip([&] { checkCell(row, c, c == ticked, boxIndent(sGridResult->ColumnWidth(c))); });
    }
    sGridResult->Redraw(true);
}

// Column 1 takes the text as it is; in another column a value of 1 ticks the box and a different
// one clears it. The neighbouring boxes are not touched, so the caller has to clear them.
void XResultMQSA::SetValue(std::uint8_t bRow, std::uint8_t bCol, const std::string& sText) {
    std::int32_t width = 0;
    skip([&] { width = sGridResult->ColumnWidth(bCol); });
    sGridResult->Redraw(false);
    if (bCol == 1) {
        skip([&] {
            sGridResult->CellDetails(bRow, bCol, sText, forms::textLeft | forms::textSingleLine);
        });
    } else {
        skip([&] { checkCell(bRow, bCol, valueOf(sText) == 1.0, boxIndent(width)); });
    }
    sGridResult->Redraw(true);
}

// The counterpart of SetValue: a box reads as "1" or "0", a cell without a box as its text. Row or
// column 0 gives an empty string.
std::string XResultMQSA::GetValue(std::uint8_t bRow, std::uint8_t bCol) {
    if (bRow == 0 || bCol == 0) {
        return {};
    }
    std::string value;
    skip([&] {
        const std::int32_t image = sGridResult->CellIcon(bRow, bCol);
        value = image == kChecked     ? "1"
                : image == kUnchecked ? "0"
                                      : sGridResult->CellText(bRow, bCol);
    });
    return value;
}

// Only button 1 on a box column of an item row counts. Rows above 255 are turned away because row
// and item travel as single bytes.
void XResultMQSA::sGridResult_MouseDown(std::int16_t button) {
    const std::int32_t r = sGridResult->SelectedRow();
    const std::int32_t c = sGridResult->SelectedCol();
    if (r < 1 || r > sGridResult->Rows() || c < 1 || c > sGridResult->Columns() || button != 1 ||
        c < 2 || headingRow(r) || r > 255) {
        return;
    }
    const auto row = static_cast<std::uint8_t>(r);
    auto col = static_cast<std::uint8_t>(c);
    // Ticking a box clears the other two: column 2 clears 3 and 4, column 3 clears 2 and 4, column
    // 4 clears 2 and 3. A click on a ticked box changes nothing, yet the event is still raised.
    if (valueOf(GetValue(row, col)) == 0.0) {
        SetValue(row, col, "1");
        const std::int32_t first = c == 2 ? 3 : c == 3 ? 2 : c - 2;
        const std::int32_t second = c == 2 ? 4 : c == 3 ? 4 : c - 1;
        SetValue(row, static_cast<std::uint8_t>(first), "0");
        SetValue(row, static_cast<std::uint8_t>(second), "0");
    }
    // Takes out the headings above the row, so items number without gaps: rows 2 to 14 are items 1
    // to 13, rows 17 to 27 are 14 to 24, rows 29 to 39 are 25 to 35, and row 41 is 36.
    std::uint8_t item = static_cast<std::uint8_t>(r < 15              ? r - 1
                                                  : r >= 17 && r < 28 ? r - 3
                                                  : r >= 29 && r < 40 ? r - 4
                                                                      : r - 5);
    RaiseEvent(MQSAClick, "MQSAClick", item, col);
}

void XResultMQSA::sGridResult_ColumnWidthChanged(std::int32_t column, std::int32_t& newWidth) {
    sGridResult->Redraw(false);
    // The box stays centred: half the new width less 10, rounded half to even.
    const auto indent = static_cast<std::int32_t>(automation::Round(newWidth / 2.0 - 10));
    for (std::int32_t i = 1; i <= sGridResult->Rows() && i <= 255; ++i) {
        skip([&] {
            const std::int32_t image = sGridResult->CellIcon(i, column);
            if (image == kChecked || image == kUnchecked) {
                sGridResult->CellDetails(i, column, std::nullopt,
                                         forms::textSingleLine | forms::textWordEllipsis, image,
                                         forms::kGridColor, forms::kGridColor, nullptr, indent);
            } else {
                // The cell is written again with its own text and font, so a heading keeps its
                // bold, underlined look and its size.
                const forms::Font font = sGridResult->CellFont(i, column);
                sGridResult->CellDetails(i, column, sGridResult->CellText(i, column),
                                         headingRow(i) ? forms::textCenter : forms::textLeft, -1,
                                         forms::kGridColor, forms::kGridColor, &font, 0);
            }
        });
    }
    sGridResult->Redraw(true);
}

}  // namespace testlib
