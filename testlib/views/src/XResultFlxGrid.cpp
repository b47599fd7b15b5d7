/*
 * Shows test results in a grid: a header row, one row per exposure, a blank row, then the average
 * and CV rows. Columns are declared first with AddColumnHeader, the exposure count is set before
 * SetColumnSettings builds the rows, and ShowTestResult then fills cells by measurement key or
 * position. Check marks live in two flag vectors beside the cell pictures, so reading a mark never
 * looks at a picture. Mouse-down picks the row and clears the old selection, and mouse-up acts on
 * that row: it ticks, raises events or opens the text box used for typing mA-group values.
 */
#include "testlib/XResultFlxGrid.h"

#include "ResultViewShared.h"

#include <algorithm>
#include <cmath>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/IResultData.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CMeasurement.h"
#include "testlib/DrawnPictures.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

constexpr double kRowHeight = 263;
constexpr forms::Color kBlack = 0;
// Colours keep red in the low byte, so 255 is pure red.
constexpr forms::Color kRed = 255;
constexpr forms::Color kWhite = 0xFFFFFF;

// The general number form: "." always, a blank before a number that is not negative.
std::string general(double value) {
    // The leading blank is part of the result: 1.5 gives " 1.5" and -1.5 gives "-1.5". Callers
    // that need the bare number trim it, as editKeyUp does for the average.
    return automation::Str(automation::Variant(value));
}

// A coefficient to the six decimals it is judged by, with "." as the general form.
std::string coefficientText(double value) {
    // Format follows the regional settings, so a decimal comma has to be turned into a point:
    // "0,012345" becomes "0.012345".
    return automation::Replace(automation::Format(automation::Variant(value), kCoefficientFormat),
                               ",", ".");
}

// Val knows only the point as decimal sign. Without the replacement "80,5" would be read as 80.
double numberOf(const std::string& text) {
    return automation::Val(automation::Replace(text, ",", "."));
}

bool startsWithText(const std::string& text, const std::string& prefix) {
    return sameText(automation::Left(text, automation::Len(prefix)), prefix);
}

// Runs each statement of a member on its own: a failing one is skipped.
template <typename Body>
void step(Body&& body) {
    automation::skipOnError(std::forward<Body>(body));
}

}  // namespace

// Builds the child controls and connects their events. Steps that may fail are wrapped one by one,
// so a missing feature such as the wheel hook does not stop the rest of the set-up.
XResultFlxGrid::XResultFlxGrid() : UserControl("XResultFlxGrid", 8550, 2895) {
    msFlexGrid = add<forms::FlexGrid>("msFlexGrid");
    msFlexGrid->FontName("MS Sans Serif");
    txtEdit = add<forms::TextBox>("txtEdit");
    lblTextWidth = add<forms::Label>("lblTextWidth");
    lblTextWidth->FontName("MS Sans Serif");
    // The hidden label is bold because it serves AutoFitColumns as a ruler for bold cells.
    // AutoSize makes its width follow the caption.
    lblTextWidth->FontBold(true);
    lblTextWidth->AutoSize(true);
    lblTextWidth->Visible(false);
    ImageList1 = add<forms::ImageList>("ImageList1");
    ImageList1->ImageWidth(17);
    ImageList1->ImageHeight(17);
    ImageList1->ListImages().Add({}, "checked", checkBoxPicture(true));
    ImageList1->ListImages().Add({}, "unchecked", checkBoxPicture(false));
    // The two pictures are fetched once and then shared by the cells that show a mark.
    checkedPicture = ImageList1->ListImages().Item("checked").Picture();
    uncheckedPicture = ImageList1->ListImages().Item("unchecked").Picture();
    step([&] { msFlexGrid->WordWrap(true); });
    step([&] {
        mlvFlexView = std::make_shared<CListView2>();
        mlvFlexView->Init(msFlexGrid->hWnd(), true);
        mlvFlexView->MouseWheelEvent.connect([this](std::int32_t& rotation) { wheel(rotation); });
    });
    step([&] { host::languageService().TranslateControls("Halvex", Controls()); });
    txtEdit->Visible(false);
    msFlexGrid->MouseDown.connect([this](std::int16_t button, std::int16_t, float x, float y) {
        gridMouseDown(button, x, y);
    });
    msFlexGrid->MouseUp.connect([this](std::int16_t button, std::int16_t shift, float x, float y) {
        gridMouseUp(button, shift, x, y);
    });
    msFlexGrid->KeyUp.connect(
        [this](std::int16_t& keyCode, std::int16_t shift) { gridKeyUp(keyCode, shift); });
    // The text box is placed over a cell once, when it opens, and does not follow the grid.
    // Scrolling therefore hides it, except while ClickedMeasurementColumn scrolls on its own
    // account.
    msFlexGrid->Scroll.connect([this] {
        if (!mIgnoreScroll && txtEdit->Visible()) {
            txtEdit->Visible(false);
        }
    });
    // Enter commits the cell, not the window's Default button.
    txtEdit->takesEnter(true);
    txtEdit->KeyPress.connect([this](std::int16_t& keyAscii) { editKeyPress(keyAscii); });
    txtEdit->KeyUp.connect([this](std::int16_t&, std::int16_t) { editKeyUp(); });
    // The grid is made to fill the control before the columns are fitted, because AutoFitColumns
    // shares out the grid's new width.
    Resize.connect([this] {
        msFlexGrid->Redraw(false);
        step([&] { msFlexGrid->Move(0, 0, ScaleWidth(), ScaleHeight()); });
        step([&] { AutoFitColumns(); });
        msFlexGrid->Redraw(true);
    });
}

// The wheel hook is released here, in the body, while the grid and its window handle still exist
// as members.
XResultFlxGrid::~XResultFlxGrid() {
    UnInitialize();
}

// Neither argument is used. The detector type goes back to 1, so any other type has to be set
// after this call.
void XResultFlxGrid::Initialize(bool, const std::shared_ptr<host::ITestElement>&) {
    step([&] { msFlexGrid->FixedCols(0); });
    step([&] { msFlexGrid->TopRow(1); });
    msFlexGrid->ForeColorSel(kBlack);
    msFlexGrid->BackColorSel(kWhite);
    // With the focus frame and the built-in highlight both off, a selected row is visible only
    // through the cell colours that paintSelected sets.
    step([&] { msFlexGrid->FocusRect(0); });
    step([&] { msFlexGrid->HighLight(0); });
    mDetectorType = 1;
}

// May be called more than once: the first call drops the hook object, and later calls, including
// the one from the destructor, return at the null check.
void XResultFlxGrid::UnInitialize() {
    if (!mlvFlexView) {
        return;
    }
    step([&] { mlvFlexView->UnInit(msFlexGrid->hWnd(), true); });
    mlvFlexView.reset();
}

// Has to come before SetColumnSettings and the result methods, which derive their row numbers from
// this count. The saved row starts at the last exposure, the row a click on an unusable row falls
// back to.
void XResultFlxGrid::pNoOfExposures(std::uint8_t value) {
    mNoOfExposures = value;
    mSavedRow = value;
}

// Decides whether gridMouseUp may open the text box on an mA-group cell. Switching it off also
// closes a box that is open.
void XResultFlxGrid::MASInputOverride(bool value) {
    mMASInputOverride = value;
    if (!value) {
        txtEdit->Visible(false);
    }
}

// A failed caption has five leading blanks and a passed one six. ShowMeasurement reads this
// difference back from the cell to tell which form is shown, so both places must change together.
// Detector type 3 has no picture in the column and so no indent.
std::string XResultFlxGrid::indent(bool failed) const {
    return mDetectorType == 3 ? std::string() : std::string(failed ? 5 : 6, ' ');
}

std::string XResultFlxGrid::exposureCaption(std::int32_t exposure, bool failed) const {
    return indent(failed) + T("23003::Exposure #") + std::to_string(exposure);
}

bool XResultFlxGrid::picturesShown() const {
    return mDetectorType != 3;
}

// The index is zero-based while grid rows of exposures start at 1, so callers pass row - 1. An
// index outside the vector raises an error, which the callers' step wrappers absorb.
void XResultFlxGrid::setFlag(std::vector<std::string>& flags, std::int32_t index,
                             const std::string& value) {
    if (index < 0 || index >= static_cast<std::int32_t>(flags.size())) {
        automation::raise(automation::err::kSubscriptOutOfRange);
    }
    flags[static_cast<std::size_t>(index)] = value;
}

// Unlike setFlag, reading outside the vector is not an error: a row without a stored mark counts
// as unticked.
std::string XResultFlxGrid::flag(const std::vector<std::string>& flags, std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(flags.size())) {
        return "0";
    }
    return flags[static_cast<std::size_t>(index)];
}

// --- Columns --------------------------------------------------------------------------------

void XResultFlxGrid::AddColumnHeader(const std::string& sKey, const std::string& sName,
                                     std::int16_t iwidth) {
    // Column 0 must be declared first with the key "Import Waveform", which restarts the table at
    // one column. Each further call appends one column and stores its key at the same index in
    // mColumnKeys, so that a column can later be found by key whatever its caption says.
    auto& grid = *msFlexGrid;
    grid.Redraw(false);
    const bool import = sameText(sKey, "Import Waveform");
    step([&] {
        if (import) {
            mColumnKeys.assign(1, sKey);
            mLastColumn = 0;
            grid.Cols(1);
            mHasAdjacentColumn = false;
        } else {
            grid.Cols(grid.Cols() + 1);
            ++mLastColumn;
            mColumnKeys.resize(mLastColumn + 1u);
            mColumnKeys[mLastColumn] = sKey;
            if (sameText(sKey, "Adjacent")) {
                mHasAdjacentColumn = true;
            }
        }
    });
    step([&] { grid.TextMatrix(0, mLastColumn, sName); });
    step([&] {
        grid.Row(0);
        grid.Col(mLastColumn);
    });
    step([&] {
        grid.ColAlignment(mLastColumn, import ? forms::cellLeftCenter : forms::cellCenterCenter);
    });
    step([&] {
        if (iwidth < 1) {
            grid.ColWidth(mLastColumn, 0);
            // ColData 1 is the lasting mark of a hidden column. The width alone would not do,
            // since AutoFitColumns recomputes it and then uses this mark to set it back to 0.
            grid.ColData(mLastColumn, 1);
        } else {
            grid.ColWidth(mLastColumn, iwidth);
        }
    });
    // Fitting waits for one of these keys rather than running after each added column, because it
    // measures the text of every cell.
    if (sKey == kNonAdjacentKey || (sKey == kHVLKey && !mHasAdjacentColumn)) {
        step([&] { AutoFitColumns(); });
    }
    // Resetting this makes ShowTestResult store the column visibility again for the next exposure,
    // as the set of columns has changed.
    mLastShownExposure = 0;
    grid.Redraw(true);
}

// Fills one column, given by its 1-based number, for the exposure rows: entry 0 of the array goes
// to grid row 1. With fCheckBox the entries are marks, where 1 means ticked, and column 1 fills
// the import flags while any other number fills the Adjacent flags.
void XResultFlxGrid::SetColumnSettings(std::uint8_t bColIndex,
                                       automation::Array<std::string>& sData, bool fCheckBox) {
    const std::int32_t n = mNoOfExposures;
    if (n == 0) {
        return;
    }
    auto& grid = *msFlexGrid;
    grid.Redraw(false);
    // Sets the row count to the header plus n exposures, which drops any rows below them. One more
    // row is added at the end of the method.
    step([&] { grid.Rows(n + 1); });
    step([&] { grid.Col(bColIndex - 1); });
    // The flag vector gets its size here. Until then setFlag raises an error for every row.
    if (fCheckBox) {
        (bColIndex == 1 ? mImportWaveformFlags : mAdjacentFlags)
            .assign(static_cast<std::size_t>(n), "");
    }
    for (std::int32_t i = 0; i < n; ++i) {
        std::string text;
        step([&] { text = sData(i); });  // rows beyond the caller's array: empty texts
        step([&] {
            grid.Row(i + 1);
            grid.RowHeight(i + 1, kRowHeight);
            if (!fCheckBox) {
                grid.Text(text);
                grid.CellAlignment(forms::cellLeftCenter);
                return;
            }
            const double number = ParseInvariantNumber(text);
            if (bColIndex != 1) {
                // The first exposure has none before it to be adjacent to, so it gets no picture
                // and a fixed "0". The return leaves only this row's step, not the loop.
                if (i == 0) {
                    setFlag(mAdjacentFlags, 0, "0");
                    return;
                }
                grid.CellPicture(number == 1 ? checkedPicture : uncheckedPicture);
                grid.CellPictureAlignment(forms::cellCenterCenter);
                setFlag(mAdjacentFlags, i, general(number));
                return;
            }
            if (picturesShown()) {
                grid.CellPicture(number == 1 ? checkedPicture : uncheckedPicture);
                grid.CellPictureAlignment(forms::cellLeftCenter);
                setFlag(mImportWaveformFlags, i, general(number));
            } else {
                grid.CellAlignment(forms::cellLeftCenter);
            }
            grid.Text(exposureCaption(i + 1, false));
        });
    }
    step([&] { grid.Rows(grid.Rows() + 1); });
    grid.Redraw(true);
}

// The reverse of SetColumnSettings: n entries, with entry 0 taken from grid row 1. Check columns
// come back as flags and other columns as cell text, as GetValue decides. With no exposures the
// caller's array is left untouched.
void XResultFlxGrid::GetColumnSettings(std::uint8_t bColIndex,
                                       automation::Array<std::string>& sData) {
    const std::int32_t n = mNoOfExposures;
    if (n == 0) {
        return;
    }
    step([&] { sData.ReDim(n - 1); });
    for (std::int32_t i = 0; i < n; ++i) {
        step([&] { sData(i) = GetValue(static_cast<std::uint8_t>(i + 1), bColIndex); });
    }
}

void XResultFlxGrid::DisplayAllColumns(bool fVisible, const std::string&) {
    mShowAllColumns = fVisible;
    step([&] { AutoFitColumns(); });
}

// Clears the keys together with the columns but leaves mLastColumn alone. That index restarts when
// AddColumnHeader is next called with "Import Waveform".
void XResultFlxGrid::RemoveColumns() {
    step([&] { msFlexGrid->Cols(0); });
    mColumnKeys.clear();
}

// Sets each column to its widest text plus 360, returns hidden columns to width 0, and then shares
// leftover grid width among the visible ones. The text box is hidden first, since the cell under
// it may move. Tables with fewer than three columns keep their widths.
void XResultFlxGrid::AutoFitColumns() {
    txtEdit->Visible(false);
    auto& grid = *msFlexGrid;
    if (grid.Cols() < 3) {
        return;
    }
    grid.Redraw(false);
    const auto width = static_cast<std::int32_t>(grid.Width());
    const std::int32_t keptRow = grid.Row();
    const std::int32_t keptCol = grid.Col();
    double total = 0;
    for (std::int32_t c = 0; c < grid.Cols(); ++c) {
        double needed = 0;
        for (std::int32_t r = 0; r < grid.Rows(); ++r) {
            const std::string text = grid.TextMatrix(r, c);
            grid.Row(r);
            grid.Col(c);
            // Bold text is wider, so it is measured with the bold label, and other text with the
            // control's own font. The cell has to be made current first, because CellFontBold
            // refers to the current cell.
            if (grid.CellFontBold()) {
                lblTextWidth->Caption(text);
                needed = std::max(needed, lblTextWidth->Width());
            } else {
                needed = std::max(needed, TextWidth(text));
            }
        }
        grid.ColWidth(c, std::nearbyint(needed + 360));
        if (grid.ColData(c) == 1) {
            if (mShowAllColumns) {
                grid.ColAlignment(c, forms::cellCenterCenter);
            } else {
                grid.ColWidth(c, 0);
            }
        }
        total += grid.ColWidth(c);
    }
    // Spare width is divided by the number of visible columns, less a small margin. With a grid
    // 8000 wide, columns totalling 6000, four visible and no Adjacent column, each gains 2000 / 4
    // - 50 = 450. A share of zero or less changes nothing.
    if (total < width && grid.Cols() >= 1) {
        std::int32_t visible = grid.Cols();
        if (!mShowAllColumns) {
            for (std::int32_t c = 0; c < grid.Cols(); ++c) {
                visible -= grid.ColData(c) == 1 ? 1 : 0;
            }
        }
        if (visible > 0) {
            const auto extra = static_cast<std::int32_t>((width - total) / visible) -
                               (mHasAdjacentColumn ? 25 : 50);
            for (std::int32_t c = 0; c < grid.Cols() && extra > 0; ++c) {
                if (mShowAllColumns || grid.ColData(c) != 1) {
                    grid.ColWidth(c, grid.ColWidth(c) + extra);
                }
            }
        }
    }
    grid.Redraw(true);
    // Measuring moved the current cell, and the click and edit code depends on it, so it is put
    // back.
    step([&] {
        grid.Row(keptRow);
        grid.Col(keptCol);
    });
}

// Scrolls a page at a time, where a page is the number of header-high rows that fit: a height of
// 2630 and rows of 263 give 10. A positive rotation scrolls up. The top row stays between 1, since
// row 0 is the header, and Rows - 2. Nothing moves if a page holds more than the whole table.
void XResultFlxGrid::wheel(std::int32_t rotation) {
    step([&] {
        auto& grid = *msFlexGrid;
        const auto page = static_cast<std::int32_t>(grid.Height() / grid.RowHeight(0));
        if (page > grid.Rows()) {
            return;
        }
        if (rotation > 0) {
            grid.TopRow(std::max(1, grid.TopRow() - page));
        } else {
            grid.TopRow(std::max(1, std::min(grid.Rows() - 2, grid.TopRow() + page)));
        }
    });
}

// --- Cells ----------------------------------------------------------------------------------

void XResultFlxGrid::SetValue(std::uint8_t bRow, std::uint8_t bCol, const std::string& sText) {
    // bRow is the grid row itself, while bCol counts from 1 and is lowered by one for the grid.
    auto& grid = *msFlexGrid;
    // Rows only grow: later exposures and the AVG and CV rows stay.
    step([&] { grid.Rows(std::max(grid.Rows(), bRow + 1)); });
    step([&] {
        grid.Row(bRow);
        grid.Col(bCol - 1);
    });
    step([&] { grid.RowHeight(bRow, kRowHeight); });
    step([&] {
        // The two summary labels are recognised by their translated text, in any column, before
        // the text is tried as a number. The current cell then moves one to the right.
        if (sameText(sText, T("22521::AVG.")) || sameText(sText, T("23133::CV"))) {
            grid.CellFontBold(true);
            grid.Text(sText);
            grid.CellAlignment(forms::cellCenterCenter);
            grid.Col(grid.Col() + 1);
            return;
        }
        const double number = ParseInvariantNumber(sText);
        // In column 1 the text is a mark, not something to show: 1 ticks the row and writes its
        // caption, any other number unticks it and leaves the caption as it is.
        if (bCol == 1) {
            if (number == 1) {
                if (picturesShown()) {
                    grid.CellPicture(checkedPicture);
                    setFlag(mImportWaveformFlags, bRow - 1, "1");
                }
                grid.Text(exposureCaption(bRow, false));
            } else if (picturesShown()) {
                grid.CellPicture(uncheckedPicture);
                setFlag(mImportWaveformFlags, bRow - 1, "0");
            }
            if (picturesShown()) {
                grid.CellPictureAlignment(forms::cellLeftCenter);
            }
            return;
        }
        if (bCol == 2 && mHasAdjacentColumn) {
            if (bRow == 1) {
                setFlag(mAdjacentFlags, 0, "0");
                return;
            }
            grid.CellPicture(number == 1 ? checkedPicture : uncheckedPicture);
            setFlag(mAdjacentFlags, bRow - 1, number == 1 ? "1" : "0");
            grid.CellPictureAlignment(forms::cellCenterCenter);
            return;
        }
        grid.Text(sText);
        grid.CellAlignment(forms::cellCenterCenter);
    });
    // Keeps one spare row below the one just written. The mouse code relies on this, as it treats
    // the last row as not selectable.
    step([&] { grid.Rows(std::max(grid.Rows(), bRow + 2)); });
}

// Takes the same row and column numbers as SetValue. The check columns are answered from the flag
// vectors, the others from the cell text. The header row gives "0", and a cell that cannot be read
// gives an empty text.
std::string XResultFlxGrid::GetValue(std::uint8_t bRow, std::uint8_t bCol) {
    if (bRow == 0) {
        return "0";
    }
    if (bCol == 1) {
        return flag(mImportWaveformFlags, bRow - 1);
    }
    if (bCol == 2 && mHasAdjacentColumn) {
        return flag(mAdjacentFlags, bRow - 1);
    }
    std::string value;
    step([&] { value = msFlexGrid->TextMatrix(bRow, bCol - 1); });
    return value;
}

// Resets text, colours and bold below the header, but not the pictures or the flag vectors, so the
// ticks outlive it. Columns are told apart by their translated captions, not by their keys.
void XResultFlxGrid::Clear() {
    auto& grid = *msFlexGrid;
    grid.Redraw(false);
    const std::int32_t n = mNoOfExposures;
    for (std::int32_t r = 1; r < grid.Rows(); ++r) {
        for (std::int32_t c = 0; c < grid.Cols(); ++c) {
            step([&] {
                grid.Row(r);
                grid.Col(c);
                grid.CellForeColor(kBlack);
                grid.CellFontBold(false);
                grid.ForeColorSel(kBlack);
                grid.CellBackColor(kWhite);
                const std::string caption = grid.TextMatrix(0, c);
                if (sameText(caption, T("22501::Import Waveform")) ||
                    sameText(caption, T("25131::Exposures"))) {
                    // With three exposures, rows 1 to 3 get their captions back, row 4 is the
                    // blank separator, and rows 5 and 6 become bold for the average and CV labels.
                    // The text of those labels is kept.
                    if (r <= n) {
                        grid.Text(exposureCaption(r, false));
                    } else if (r >= n + 2) {
                        grid.CellFontBold(true);
                    }
                } else if (!sameText(caption, T("23126::Adjacent"))) {
                    grid.Text("");
                }
            });
        }
    }
    step([&] {
        grid.Row(1);
        grid.Col(0);
    });
    grid.BackColorSel(kWhite);
    grid.Redraw(true);
}

// --- Results --------------------------------------------------------------------------------

std::string XResultFlxGrid::ColumnVisibilityList(std::int32_t testID, std::int32_t e) const {
    const auto& grid = *msFlexGrid;
    const std::int32_t first = testID == kRadioLinearity ? 2 : 1;
    const std::int32_t last = grid.Cols() - 1 - (testID == kRadioLinearity && e == 1 ? 1 : 0);
    std::string flags;
    bool anyShown = false;
    bool anyHidden = false;
    for (std::int32_t c = first; c <= last; ++c) {
        const bool hidden = grid.ColData(c) == 1;
        anyShown = anyShown || !hidden;
        anyHidden = anyHidden || hidden;
        flags += hidden ? "0!" : "1!";
    }
    return std::string(!anyShown ? "0!" : (anyHidden ? "2!" : "1!")) + flags;
}

// Turns a measurement into cell text with its unit. For detector type 1 a value of "80,126*" loses
// its star, is read as 80.126, rounded to 80.13 and gets the star back, giving " 80.13*" and then
// the unit. Empty and out-of-range values pass through unchanged, and an out-of-range one gets no
// unit.
std::string XResultFlxGrid::valueText(host::IMeasurement& m) const {
    if (sameText(m.Key(), "Import Waveform")) {
        return {};
    }
    if (m.Status() == host::kStatusNotEvaluated) {
        return " ";
    }
    const std::string v = automation::CStr(m.value());
    const bool outOfRange = !IsInRangeReading(v);
    std::string text;
    if (outOfRange || automation::Trim(v).empty()) {
        text = v;
    } else {
        const bool star = automation::InStr(v, "*") > 0;
        const double x = numberOf(star ? automation::Left(v, automation::Len(v) - 1) : v);
        const bool roundedKind = mDetectorType == 1 || mDetectorType == 4;
        if (star) {
            if (roundedKind) {
                text = general(automation::Round(x, 2)) + "*";
            } else if (mDetectorType == 3 || mDetectorType == 5) {
                text = general(x) + "*";
            }
        } else if (m.ValueFormat() == kCoefficientFormat || IsCoefficientKey(m.Key())) {
            // Coefficients are not cut to two decimals, because their pass limit is judged on six.
            text = coefficientText(x);
        } else {
            text = general(roundedKind ? automation::Round(x, 2) : x);
        }
    }
    if (!text.empty()) {
        text += outOfRange ? " " : " " + T(m.Unit());
    }
    return text;
}

// Works in two separate modes: with background true only the back colour changes and pass is
// ignored, otherwise only bold and text colour change. Bold goes with red on failure, and
// gridMouseDown relies on that pair to restore colours after a selection. The current cell is left
// in the last column.
void XResultFlxGrid::paintRow(std::int32_t row, bool pass, bool background) {
    auto& grid = *msFlexGrid;
    for (std::int32_t c = 0; c < grid.Cols(); ++c) {
        grid.Row(row);
        grid.Col(c);
        if (background) {
            grid.CellBackColor(kWhite);
        } else {
            grid.CellFontBold(!pass);
            grid.CellForeColor(pass ? kBlack : kRed);
        }
    }
}

// Writes one measurement into its cell and colours the row. e is the exposure and also its grid
// row, and p is the zero-based position in the result, which serves as the column for keys without
// a fixed place. Per-exposure keys go into row e and the others into the average or CV row.
void XResultFlxGrid::ShowMeasurement(host::IMeasurement& m, std::int32_t e, std::int32_t p,
                                     bool pass) {
    const std::string text = valueText(m);
    if (e == 0) {
        return;
    }
    auto& grid = *msFlexGrid;
    const std::int32_t cols = grid.Cols();
    const std::string key = m.Key();
    // A key containing "ER " goes on to the summary part below, unless it is one of the keys
    // listed here.
    const bool perExposure = automation::InStr(key, "ER ") == 0 || key == kMAKey ||
                             key == kMAsKey || key == kMAsPulseKey || key == kDosemAsKey ||
                             key == kAdjacentKey || key == kNonAdjacentKey;
    const std::string exposureText = T("23003::Exposure #");
    if (perExposure) {
        // With an Adjacent column, position 1 is its check mark, so no text may be written there.
        if (p == 1 && mHasAdjacentColumn) {
            return;
        }
        std::int32_t column = p;
        // The mA group takes the last four columns, so it is counted from the right: with 12
        // columns it fills 8 to 11.
        if (key == kMAKey) {
            column = cols - 4;
        } else if (key == kMAsKey) {
            column = cols - 3;
        } else if (key == kMAsPulseKey) {
            column = cols - 2;
        } else if (key == kDosemAsKey) {
            column = cols - 1;
        }
        if ((mDetectorType == 1 || mDetectorType == 4) && column > cols) {
            column -= 14;
        }
        if (column < 0 || column >= cols || e >= grid.Rows()) {
            return;  // no such cell
        }
        // Column 0 holds the caption, so the value text is not written there. A pass only turns a
        // five-blank failed caption back into the six-blank one.
        if (column != 0) {
            grid.TextMatrix(e, column, text);
        } else if (pass && startsWithText(grid.TextMatrix(e, 0), "     " + exposureText)) {
            grid.TextMatrix(e, 0, exposureCaption(e, false));
        }
        paintRow(e, pass, true);
        grid.BackColorSel(kWhite);
        // A pass resets just its own cell, while a failure marks the whole row red and bold.
        // ShowTestResult keeps passing false after the first failure, so a later measurement of
        // the same result cannot turn a cell black again.
        if (pass) {
            grid.Row(e);
            grid.Col(column);
            grid.CellFontBold(false);
            grid.CellForeColor(kBlack);
            grid.ForeColorSel(kBlack);
        } else {
            if (startsWithText(grid.TextMatrix(e, 0), "      " + exposureText)) {
                grid.TextMatrix(e, 0, exposureCaption(e, true));
            }
            paintRow(e, false, false);
            grid.ForeColorSel(kRed);
        }
        return;
    }

    // The threshold decides whether this measurement may colour the CV row: only a column number
    // at or above it does. For detector type 1, position 20 passes against 15, while positions 26
    // to 29 are shifted to 15 to 18 and tested against 19.
    std::int32_t threshold = 0;
    const bool dosimeter = mDetectorType == 3 || mDetectorType == 5;
    if (mDetectorType == 1 || mDetectorType == 4) {
        threshold = 15;
        if (p >= 30) {
            threshold = p - 7;
        } else if (p >= 26) {
            p -= 11;
            threshold = 19;
        }
    } else if (dosimeter) {
        threshold = 10;
        if (p >= 20) {
            threshold = 13;
        } else if (p >= 15) {
            threshold = 20;
            p -= 1;
        }
    }
    const std::int32_t n = mNoOfExposures;
    // Dosimeter types have fewer columns, so exposure and rate sit further left. Rate takes column
    // 1 instead of 2 when the dosimeter mode is set, which ShowTestResult works out before it
    // shows any measurement.
    const std::int32_t exposureColumn = dosimeter ? 1 : 4;
    const std::int32_t rateColumn = dosimeter ? (mDosimeterModeSet ? 1 : 2) : 5;
    struct Place {
        const char* key;
        std::int32_t column;
        std::int32_t row;
    };
    // Fixed places of the summary values. Row n + 2 holds averages and row n + 3 coefficients of
    // variation, so with five exposures these are rows 7 and 8.
    const Place places[] = {
        {kAvgKVpAvgKey, 1, n + 2},
        {kAvgKVpMaxKey, 2, n + 2},
        {kAvgKVPPVKey, 3, n + 2},
        {kAvgExposureKey, exposureColumn, n + 2},
        {kAvgExposureRateKey, rateColumn, n + 2},
        {kAvgExposureTimeKey, 6, n + 2},
        {kAvgExposureInPulsesKey, 6, n + 2},
        {kAvgHVLKey, 7, n + 2},
        {kAvgMAKey, cols - 4, n + 2},
        {kAvgMAsKey, cols - 3, n + 2},
        {kAvgMAsPulseKey, cols - 2, n + 2},
        {kAvgDosemAsKey, cols - 1, n + 2},
        {kKVpAvgKey, 1, n + 3},
        {kKVpMaxKey, 2, n + 3},
        {kKVPPVKey, 3, n + 3},
        {kExposureValueKey, exposureColumn, n + 3},
        {kExposureRateKey, rateColumn, n + 3},
        {kExposureTimeKey, 6, n + 3},
        {kExposureInPulsesKey, 6, n + 3},
        {kHVLKey, 7, n + 3},
        {kCVMAKey, cols - 4, n + 3},
        {kCVMAsKey, cols - 3, n + 3},
        {kCVMAsPulseKey, cols - 2, n + 3},
        {kCVDosemAsKey, cols - 1, n + 3},
    };
    std::int32_t placed = p;
    for (const Place& place : places) {
        if (key != place.key) {
            continue;
        }
        // A value in the CV row is itself what that row's colour reports, so the threshold drops
        // to 0 and any column passes. An average keeps the threshold, and its column takes the
        // place of p in the test.
        if (place.row == n + 3) {
            threshold = 0;
        }
        placed = place.column;
        if (place.column >= 0 && place.column < cols && place.row < grid.Rows()) {
            grid.TextMatrix(place.row, place.column, text);
        }
        break;
    }
    if (placed >= threshold && n + 3 < grid.Rows()) {
        paintRow(n + 3, pass, true);
        grid.BackColorSel(kWhite);
        for (std::int32_t c = 0; c < cols; ++c) {
            grid.Row(n + 3);
            grid.Col(c);
            grid.CellForeColor(pass ? kBlack : kRed);
            if (!pass) {
                grid.CellFontBold(true);
            } else if (c != 0 || mHasAdjacentColumn) {
                // Without an Adjacent column, column 0 carries the bold CV label and is skipped
                // here, so the label stays bold on a pass too.
                grid.CellFontBold(false);
            }
        }
        step([&] {
            grid.Row(e);
            grid.Col(1);
        });
    }
}

// Shows a whole result in the row of exposure bWaveFormIndex. Redrawing is off meanwhile, and each
// measurement runs in its own step, so one that fails leaves its cell as it was and the rest still
// appear.
void XResultFlxGrid::ShowTestResult(const std::shared_ptr<host::ITestElement>& iteTest,
                                    std::uint8_t bWaveFormIndex) {
    auto& grid = *msFlexGrid;
    std::shared_ptr<host::IResultData> result;
    std::int32_t testID = 0;
    step([&] {
        result = automation::objectRef(iteTest).Result();
        testID = iteTest->TestID();
    });
    grid.Redraw(false);
    if (!result) {
        grid.Redraw(true);
        return;
    }
    const std::int32_t e = bWaveFormIndex;
    step([&] {
        const std::string list = ColumnVisibilityList(testID, e);
        // The visibility list is stored once per change of exposure, not for each refresh. The
        // exposure is remembered only after the store has succeeded, so a failed store is tried
        // again with the next result.
        if (e != mLastShownExposure) {
            StoreTestComment(iteTest, testID, list);
            mLastShownExposure = e;
        }
    });
    // Cleared first, so a configuration of another type, or a failure while reading it, leaves the
    // mode off.
    mDosimeterModeSet = false;
    step([&] {
        if (auto config = std::dynamic_pointer_cast<CConfigCommon>(iteTest->Configuration())) {
            mDosimeterModeSet = config->TVMode() > 0;
        }
    });
    bool pass = true;
    std::int32_t count = 0;
    step([&] { count = result->MeasurementCount(); });
    for (std::int32_t i = 1; i <= count; ++i) {
        step([&] {
            const auto m = result->Measurement(automation::Variant(i));
            // The Adjacent measurement is skipped but still counted in i, so the positions of the
            // later ones keep matching their columns.
            if (!m || sameText(m->Key(), "Adjacent")) {
                return;
            }
            if (m->Status() == host::kStatusFail) {
                pass = false;
            }
            ShowMeasurement(*m, e, i - 1, pass);
        });
    }
    if (count > 0) {
        step([&] { AutoFitColumns(); });
        step([&] {
            grid.Row(e);
            grid.Col(0);
        });
        step([&] { scrollTo(e); });
    }
    grid.Redraw(true);
}

// Scrolls only if row e is out of view. If the rows fit into the grid's height, the table goes
// back to its top; without an Adjacent column three rows are left out of that count.
void XResultFlxGrid::scrollTo(std::int32_t e) {
    auto& grid = *msFlexGrid;
    const double height = grid.Height();
    const double rowHeight = grid.RowHeight(std::min(1, grid.Rows() - 1));
    const std::int32_t rows = grid.Rows() - (mHasAdjacentColumn ? 0 : 3);
    if (rowHeight <= 0 || height > rows * rowHeight) {
        grid.TopRow(1);
        return;
    }
    // Row e ends up shown, as the last of the rows the window holds.
    const std::int32_t shown = std::max(1, static_cast<std::int32_t>(height / rowHeight) - 2);
    const std::int32_t top = grid.TopRow();
    // With a height of 2895 and rows of 263, 11 rows fit and shown is 9. For row 12 with top row
    // 1, 12 is beyond 9, so the top becomes 12 - 9 + 1 = 4 and rows 4 to 12 are in view.
    if (e < top || e > top + shown - 1) {
        grid.TopRow(std::clamp(e - shown + 1, 1, std::max(1, grid.Rows() - 1)));
    }
}

// Recolours one exposure row by its overall status and rewrites its caption with the matching
// indent. Index 0 means no exposure and changes no cell. The current cell is put back, as paintRow
// moves it.
void XResultFlxGrid::UpdateTestResult(bool fTestStatus, std::uint8_t bWaveFormIndex) {
    auto& grid = *msFlexGrid;
    grid.Redraw(false);
    const std::int32_t keptRow = grid.Row();
    const std::int32_t keptCol = grid.Col();
    if (bWaveFormIndex != 0) {
        step([&] {
            grid.TextMatrix(bWaveFormIndex, 0, exposureCaption(bWaveFormIndex, !fTestStatus));
            paintRow(bWaveFormIndex, fTestStatus, false);
        });
    }
    step([&] {
        grid.Row(keptRow);
        grid.Col(keptCol);
    });
    grid.Redraw(true);
}

// --- Clicks and hand entry -----------------------------------------------------------------

namespace {
// The high bit marks a system colour index, so these two follow the colours set in Windows.
constexpr forms::Color kButtonFace = 0x8000000F;
constexpr forms::Color kHighlight = 0x8000000D;
constexpr const char* kMaKeys[] = {kMAKey, kMAsKey, kMAsPulseKey, kDosemAsKey};
}  // namespace

// col is 1-based here, so callers add one to the grid column. The event gets local variables, so a
// handler that changes its arguments does not affect the grid. Both numbers are narrowed to eight
// bits.
void XResultFlxGrid::raiseItemClick(std::int32_t row, std::int32_t col, const std::string& key) {
    auto r = static_cast<std::uint8_t>(row);
    auto c = static_cast<std::uint8_t>(col);
    std::string k = key;
    RaiseEvent(ItemClick, "ItemClick", r, c, k);
}

void XResultFlxGrid::raiseMouseDown(std::int16_t button, std::int16_t shift, float x, float y,
                                    std::int32_t row) {
    RaiseEvent(MouseDown, "MouseDown", button, shift, x, y, row);
}

// Highlights the current row by colouring its cells, then returns to the column it started from.
// The white text is also the sign by which gridMouseDown recognises a row to be restored.
void XResultFlxGrid::paintSelected() {
    auto& grid = *msFlexGrid;
    const std::int32_t col = grid.Col();
    grid.ForeColorSel(kWhite);
    grid.BackColorSel(kHighlight);
    for (std::int32_t c = 0; c < grid.Cols(); ++c) {
        step([&] {
            grid.Col(c);
            grid.CellBackColor(kHighlight);
            grid.CellForeColor(kWhite);
        });
    }
    grid.Col(col);
}

void XResultFlxGrid::showUnselected() {
    auto& grid = *msFlexGrid;
    grid.BackColorSel(kWhite);
    grid.ForeColorSel(grid.CellForeColor());
    grid.CellBackColor(kWhite);
}

// Column 2 stands for the whole row: if it is blank, the exposure counts as having no values yet.
// The mouse code then passes row 0 with its event unless a run is in progress.
bool XResultFlxGrid::hasText(std::int32_t row) const {
    return msFlexGrid->Cols() > 2 && !automation::Trim(msFlexGrid->TextMatrix(row, 2)).empty();
}

// The row shown under y: the header first, then the rows from TopRow on, each 263 twips.
std::int32_t XResultFlxGrid::shownRowAt(float y) const {
    // For y = 600 and top row 1, (600 - 263) / 263 is cut to 1, which gives row 2. The result is
    // not limited to existing rows, so the caller has to check the upper end.
    if (y < kRowHeight) {
        return 0;
    }
    return msFlexGrid->TopRow() + static_cast<std::int32_t>((y - kRowHeight) / kRowHeight);
}

// Looks at the stored key, not the caption, so it works in every language. A column without a
// stored key is not in the group.
bool XResultFlxGrid::maColumn(std::int32_t col) const {
    if (col < 0 || col >= static_cast<std::int32_t>(mColumnKeys.size())) {
        return false;
    }
    const std::string& key = mColumnKeys[static_cast<std::size_t>(col)];
    return std::any_of(std::begin(kMaKeys), std::end(kMaKeys),
                       [&](const char* k) { return key == k; });
}

// Finds the leftmost visible column whose key is in the list; the column's position counts, not
// the order of the keys. Column 0 is not searched. Returns -1 if there is none, and matched is
// then left unchanged.
std::int32_t XResultFlxGrid::firstMaColumn(const std::vector<std::string>& keys,
                                           std::string* matched) const {
    const auto& grid = *msFlexGrid;
    const auto count =
        std::min<std::int32_t>(grid.Cols(), static_cast<std::int32_t>(mColumnKeys.size()));
    for (std::int32_t c = 1; c < count; ++c) {
        if (grid.ColWidth(c) == 0) {
            continue;
        }
        for (const std::string& key : keys) {
            if (mColumnKeys[static_cast<std::size_t>(c)] == key) {
                if (matched) {
                    *matched = key;
                }
                return c;
            }
        }
    }
    return -1;
}

// The picture goes to the current cell, so the grid must already stand on this row and on the
// column the flags belong to. The flag is stored first: if the row has no flag, the error comes
// before the picture changes.
void XResultFlxGrid::toggle(std::vector<std::string>& flags, std::int32_t row) {
    const bool set = ParseInvariantNumber(flag(flags, row - 1)) == 1;
    setFlag(flags, row - 1, set ? "0" : "1");
    msFlexGrid->CellPicture(set ? uncheckedPicture : checkedPicture);
}

void XResultFlxGrid::tick(std::int32_t row, std::int32_t col) {
    // The import mark of a detector that records waveforms; the Adjacent mark from the second
    // exposure on.
    std::vector<std::string>* flags = nullptr;
    if (col == 0 && mDetectorType != 3) {
        flags = &mImportWaveformFlags;
    } else if (col == 1 && row >= 2) {
        flags = &mAdjacentFlags;
    }
    if (flags) {
        step([&] { toggle(*flags, row); });
    }
    // Raised after the flag has changed, so a handler that calls GetValue sees the new mark. It is
    // also raised for cells without a mark, such as the Adjacent cell of exposure 1.
    raiseItemClick(row, col + 1, msFlexGrid->TextMatrix(0, col));
    step([&] { paintSelected(); });
}

void XResultFlxGrid::gridKeyUp(std::int16_t keyCode, std::int16_t shift) {
    // Space ticks the current exposure's mark as a click on it does, so the marks are worked
    // by the keyboard too.
    const std::int32_t r = msFlexGrid->Row();
    const std::int32_t c = msFlexGrid->Col();
    if (keyCode == forms::keySpace && shift == 0 && r >= 1 && r <= mNoOfExposures &&
        (c == 0 || (mHasAdjacentColumn && c == 1))) {
        tick(r, c);
    }
}

// Settles which row the click is for, removes the old highlight and leaves the row in mSavedRow
// for gridMouseUp. A right click first moves the current cell to the pointer.
void XResultFlxGrid::gridMouseDown(std::int16_t button, float, float) {
    auto& grid = *msFlexGrid;
    const std::int32_t rows = grid.Rows();
    if (button == forms::rightButton) {
        step([&] { grid.Row(grid.MouseRow() < rows - 1 ? grid.MouseRow() : mSavedRow); });
        step([&] { grid.Col(grid.MouseCol() < grid.Cols() ? grid.MouseCol() : 0); });
    }
    step([&] {
        // The last row is spare, and without an Adjacent column rows - 4 is the blank separator.
        // With five exposures and the CV label written to row 8 there are 10 rows, so rows 9 and 6
        // are refused and the previous row is used.
        if (grid.Row() >= rows - 1 || (!mHasAdjacentColumn && grid.Row() == rows - 4)) {
            grid.Row(mSavedRow);
        }
    });
    if (grid.Row() == 0) {
        step([&] {
            grid.CellForeColor(kBlack);
            grid.CellBackColor(kButtonFace);
        });
        grid.ForeColorSel(kBlack);
        grid.BackColorSel(kButtonFace);
        grid.Redraw(true);
        // Saved row 0 records the header click. No exposure row has its highlight removed in this
        // case.
        mSavedRow = 0;
        return;
    }
    grid.Redraw(false);
    const std::int32_t keptRow = grid.Row();
    const std::int32_t keptCol = grid.Col();
    const std::int32_t n = mNoOfExposures;
    for (std::int32_t r = 1; r <= rows - 2; ++r) {
        // The labels in column 0 of the summary rows are bold even on a pass. Bold therefore says
        // nothing about failure there, and column 1 decides for the whole row.
        const bool summary = !mHasAdjacentColumn && (r == n + 2 || r == n + 3);
        for (std::int32_t c = 0; c < grid.Cols(); ++c) {
            step([&] {
                bool rowBold = false;
                if (summary) {
                    grid.Row(r);
                    grid.Col(std::min(1, grid.Cols() - 1));
                    rowBold = grid.CellFontBold();
                }
                grid.Row(r);
                grid.Col(c);
                grid.CellBackColor(kWhite);
                grid.BackColorSel(kWhite);
                const bool bold = summary ? rowBold : grid.CellFontBold();
                // White text means the cell was highlighted and its real colour is lost. It is
                // rebuilt from the bold setting: bold cells were failures and become red, the
                // others black.
                if (grid.CellForeColor() == kWhite) {
                    grid.CellForeColor(bold ? kRed : kBlack);
                }
                if (r == keptRow && c == keptCol && !summary) {
                    grid.CellForeColor(bold ? kRed : kBlack);
                    grid.ForeColorSel(bold ? kRed : kBlack);
                }
            });
        }
    }
    step([&] {
        grid.Row(keptRow);
        grid.Col(keptCol);
    });
    mSavedRow = keptRow;
    grid.Redraw(true);
}

// Acts on the click by zone: outside the usable rows, on a check column, or on any other cell.
// Only the last of these can open the text box. Right clicks also raise MouseDown with a row
// number, where -1 means a row that is not an exposure and 0 an exposure without values while
// nothing runs.
void XResultFlxGrid::gridMouseUp(std::int16_t button, std::int16_t shift, float x, float y) {
    auto& grid = *msFlexGrid;
    const std::int32_t r = grid.Row();
    const std::int32_t c = grid.Col();
    if (r == 0) {
        return;
    }
    const std::int32_t n = mNoOfExposures;
    const std::int32_t rows = grid.Rows();
    // Zones follow the rows and columns as shown.
    const std::int32_t shown = shownRowAt(y);
    if (shown == 0 || shown >= rows - 1 || (!mHasAdjacentColumn && shown == rows - 4)) {
        if (button == forms::rightButton) {
            grid.ForeColorSel(kBlack);
            grid.BackColorSel(kWhite);
            raiseMouseDown(button, shift, x, y, -1);
        }
        step([&] { paintSelected(); });
        return;
    }
    // x counts from the visible edge, so the widths of the columns scrolled out on the left are
    // added to compare it with column positions.
    double scrolled = 0;
    for (std::int32_t i = 0; i < grid.horizontalScrollPos(); ++i) {
        scrolled += grid.ColWidth(grid.FixedCols() + i);
    }
    const double shownX = x + scrolled;
    // A click inside the box, with either button, ticks the mark and ends there. Beside the box
    // the row is only selected and reported, and a right click raises MouseDown as well.
    const auto checkColumn = [&](std::int32_t col, double from, double to) {
        if (shownX >= from && shownX <= to) {
            tick(r, col);
            return;
        }
        raiseItemClick(r, col + 1, grid.TextMatrix(0, col));
        step([&] { paintSelected(); });
        if (button == forms::rightButton) {
            raiseMouseDown(button, shift, x, y, hasText(r) || RunInProgress() ? r : 0);
        }
    };
    if (r <= n && c == 0) {
        checkColumn(0, 45, 225);
        return;
    }
    if (mHasAdjacentColumn && r <= n && c == 1) {
        // The Adjacent box is centred in its column. With widths of 2000 and 1000 the middle is
        // 2500, and clicks from 2410 to 2575 count as on the box.
        const auto m = static_cast<std::int32_t>(grid.ColWidth(0)) +
                       static_cast<std::int32_t>(grid.ColWidth(1)) / 2;
        checkColumn(1, m - 90, m + 75);
        return;
    }
    // Goes back to the row gridMouseDown settled on, which may differ from the one under the
    // pointer.
    step([&] { grid.Row(mSavedRow); });
    const std::int32_t keptCol = grid.Col();
    const std::int32_t row = grid.Row();
    if (button != forms::leftButton) {
        if (row <= n) {
            step([&] { paintSelected(); });
            raiseMouseDown(button, shift, x, y, hasText(row) || RunInProgress() ? row : 0);
            if (hasText(row)) {
                grid.ForeColorSel(grid.CellForeColor());
            }
        } else {
            if (row != n + 1 && (mHasAdjacentColumn || row != rows - 4)) {
                step([&] { paintSelected(); });
            }
            raiseMouseDown(button, shift, x, y, -1);
        }
        return;
    }
    if (!mHasAdjacentColumn && row > rows - 2) {
        step([&] { showUnselected(); });
    } else {
        grid.Redraw(false);
        step([&] {
            // The blank separator row is never highlighted; only its current cell is reset to
            // white.
            if (row == n + 1) {
                showUnselected();
            } else {
                grid.ForeColorSel(kWhite);
                grid.BackColorSel(kHighlight);
                grid.CellBackColor(kHighlight);
                paintSelected();
            }
        });
        step([&] { grid.Col(keptCol); });
        grid.Redraw(true);
    }
    if (!mMASInputOverride) {
        return;
    }
    // Painting the row may have moved the column, and the checks below and the text box both work
    // on the current cell.
    step([&] { grid.Col(keptCol); });
    // Typing is limited to visible mA-group cells of exposure rows. A click anywhere else closes
    // an open text box.
    if (grid.Row() > n || !maColumn(grid.Col()) || grid.ColWidth(grid.Col()) == 0) {
        txtEdit->Visible(false);
        return;
    }
    mEditColumn = grid.Col();
    step([&] { grid.Row(r); });
    openEditor();
}

// Opens the text box over the current cell, so callers set row, column and mEditColumn first. The
// cell's position is relative to the grid, hence the added Left and Top. The old text is selected,
// so typing replaces it.
void XResultFlxGrid::openEditor() {
    auto& grid = *msFlexGrid;
    txtEdit->Move(grid.Left() + grid.CellLeft(), grid.Top() + grid.CellTop(), grid.CellWidth(),
                  grid.CellHeight());
    txtEdit->Text(grid.Text());
    txtEdit->SelStart(0);
    txtEdit->SelLength(automation::Len(txtEdit->Text()));
    txtEdit->Visible(true);
    step([&] { txtEdit->SetFocus(); });
}

void XResultFlxGrid::editKeyPress(std::int16_t& keyAscii) {
    // Enter has no value to store, because editKeyUp has already copied the text to the cell after
    // each key. It only moves the box on.
    if (keyAscii == 13) {
        step([&] { editEnter(); });
        return;
    }
    filterNumberKey(keyAscii);
}

void XResultFlxGrid::editEnter() {
    auto& grid = *msFlexGrid;
    // Only cells a click would open: the shown mA-group cells of an exposure.
    const std::vector<std::string> keys(std::begin(kMaKeys), std::end(kMaKeys));
    // First looks to the right in the same row, then goes to the first mA-group column of the next
    // exposure. With five exposures, Enter in the last such cell of row 5 finds next = 6 and
    // closes the box.
    for (std::int32_t c = mEditColumn + 1; c < grid.Cols(); ++c) {
        if (maColumn(c) && grid.ColWidth(c) != 0) {
            grid.Col(c);
            mEditColumn = c;
            openEditor();
            return;
        }
    }
    const std::int32_t next = grid.Row() + 1;
    const std::int32_t column = firstMaColumn(keys, nullptr);
    if (next > mNoOfExposures || column < 0) {
        // No cell to go on to: the editor closes rather than type into another exposure.
        txtEdit->Visible(false);
        return;
    }
    grid.Row(next);
    grid.Col(column);
    mEditColumn = column;
    openEditor();
}

// Copies the typed text into the cell on every key release and refreshes the column's average and
// CV at once. It relies on the grid's current row still being the edited one. A hidden text box
// writes nothing.
void XResultFlxGrid::editKeyUp() {
    if (!txtEdit->Visible()) {
        return;
    }
    auto& grid = *msFlexGrid;
    const std::int32_t n = mNoOfExposures;
    step([&] { grid.Col(mEditColumn); });
    step([&] { grid.Text(automation::Trim(txtEdit->Text())); });
    if (!mHasAdjacentColumn) {
        step([&] {
            // Over the filled rows only, written with "." as the window reads them back.
            std::vector<std::string> filled;
            double sum = 0;
            for (std::int32_t row = 1; row <= n; ++row) {
                const std::string text = automation::Trim(grid.TextMatrix(row, mEditColumn));
                // Blank rows are left out of both sum and count: 10 and 12 in a table of three
                // exposures average 11, not 22 / 3.
                if (!text.empty()) {
                    filled.push_back(text);
                    sum += ParseInvariantNumber(text);
                }
            }
            if (filled.empty() || n + 3 >= grid.Rows()) {
                return;
            }
            const double average = sum / static_cast<double>(filled.size());
            grid.TextMatrix(n + 2, mEditColumn, automation::Trim(general(average)));
            // The spread needs at least two values, and the average is the divisor, so it has to
            // be above zero.
            if (filled.size() >= 2 && average > 0) {
                const double cv =
                    StandardDeviation(automation::Array<std::string>::fromVector(filled)) / average;
                grid.TextMatrix(n + 3, mEditColumn, coefficientText(cv));
            }
        });
    }
    std::string key;
    step([&] {
        key = maColumn(mEditColumn) ? mColumnKeys[static_cast<std::size_t>(mEditColumn)]
                                    : grid.TextMatrix(0, mEditColumn);
    });
    raiseItemClick(grid.Row(), mEditColumn + 1, key);
    // A handler of the event may have hidden the box, for instance by refitting the columns, or
    // moved the focus. Both are restored so that typing can go on.
    txtEdit->Visible(true);
    step([&] { txtEdit->SetFocus(); });
}

void XResultFlxGrid::ClickedMeasurementColumn(const std::string& smAKey, const std::string& smAsKey,
                                              const std::string& smAPulseKey,
                                              const std::string& sDosePulseKey) {
    auto& grid = *msFlexGrid;
    // Setting LeftCol below scrolls the grid, and the Scroll handler would otherwise hide the text
    // box.
    mIgnoreScroll = true;
    std::string matched;
    const std::int32_t c = firstMaColumn({smAKey, smAsKey, smAPulseKey, sDosePulseKey}, &matched);
    if (c < 0) {
        mIgnoreScroll = false;
        return;
    }
    // Clears the flag on every way out, including an error from the grid, so that later scrolling
    // by the user hides the box again.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{mIgnoreScroll};
    grid.Row(1);  // no exposure rows: the error reaches the caller
    grid.Col(c);
    raiseItemClick(1, c + 1, matched);
    // Bring the column into view.
    double right = 0;
    // Adds up the widths through column c. If they exceed the grid's width, the column becomes the
    // leftmost one, otherwise the table is shown from its first column.
    for (std::int32_t col = 0; col <= c; ++col) {
        right += grid.ColWidth(col);
    }
    if (right > grid.Width()) {
        grid.LeftCol(c);
    } else {
        grid.LeftCol(0);
    }
    // Set again because the ItemClick handler may have moved the current cell, and openEditor uses
    // whichever cell is current.
    grid.Row(1);
    grid.Col(c);
    mEditColumn = c;
    openEditor();
}

}  // namespace testlib
