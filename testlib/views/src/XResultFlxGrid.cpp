#include "testlib/XResultFlxGrid.h"

#include <algorithm>
#include <cmath>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/IResultData.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>

#include "testlib/CConfigCommon.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {

constexpr double kRowHeight = 263;
constexpr forms::Color kBlack = 0;
constexpr forms::Color kRed = 255;
constexpr forms::Color kWhite = 0xFFFFFF;

std::string T(const std::string& key) {
    return host::languageService().GetText("Halvex", key);
}

bool sameText(const std::string& a, const std::string& b) {
    return automation::StrComp(a, b, automation::CompareMode::Text) == 0;
}

// The general number form: "." always, a blank before a number that is not negative.
std::string general(double value) {
    return automation::Str(automation::Variant(value));
}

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

XResultFlxGrid::XResultFlxGrid() : UserControl("XResultFlxGrid", 8550, 2895) {
    msFlexGrid = add<forms::FlexGrid>("msFlexGrid");
    msFlexGrid->FontName("MS Sans Serif");
    txtEdit = add<forms::TextBox>("txtEdit");
    lblTextWidth = add<forms::Label>("lblTextWidth");
    lblTextWidth->FontName("MS Sans Serif");
    lblTextWidth->FontBold(true);
    lblTextWidth->AutoSize(true);
    lblTextWidth->Visible(false);
    checkedPicture = std::make_shared<forms::Picture>("checked box", 19, 19);
    uncheckedPicture = std::make_shared<forms::Picture>("empty box", 19, 19);
    step([&] { msFlexGrid->WordWrap(true); });
    step([&] {
        mlvFlexView = std::make_shared<CListView2>();
        mlvFlexView->Init(msFlexGrid->hWnd(), true);
        mlvFlexView->MouseWheelEvent.connect([this](std::int32_t& rotation) { wheel(rotation); });
    });
    step([&] { host::languageService().TranslateControls("Halvex", Controls()); });
    txtEdit->Visible(false);
    Resize.connect([this] {
        msFlexGrid->Redraw(false);
        step([&] { msFlexGrid->Move(0, 0, ScaleWidth(), ScaleHeight()); });
        step([&] { AutoFitColumns(); });
        msFlexGrid->Redraw(true);
    });
}

XResultFlxGrid::~XResultFlxGrid() {
    UnInitialize();
}

void XResultFlxGrid::Initialize(bool, const std::shared_ptr<host::ITestElement>&) {
    step([&] { msFlexGrid->FixedCols(0); });
    step([&] { msFlexGrid->TopRow(1); });
    msFlexGrid->ForeColorSel(kBlack);
    msFlexGrid->BackColorSel(kWhite);
    step([&] { msFlexGrid->FocusRect(0); });
    step([&] { msFlexGrid->HighLight(0); });
    mDetectorType = 1;
}

void XResultFlxGrid::UnInitialize() {
    if (!mlvFlexView) {
        return;
    }
    step([&] { mlvFlexView->UnInit(msFlexGrid->hWnd(), true); });
    mlvFlexView.reset();
}

void XResultFlxGrid::pNoOfExposures(std::uint8_t value) {
    mNoOfExposures = value;
    mSavedRow = value;
}

void XResultFlxGrid::MASInputOverride(bool value) {
    mMASInputOverride = value;
    if (!value) {
        txtEdit->Visible(false);
    }
}

std::string XResultFlxGrid::indent(bool failed) const {
    return mDetectorType == 3 ? std::string() : std::string(failed ? 5 : 6, ' ');
}

std::string XResultFlxGrid::exposureCaption(std::int32_t exposure, bool failed) const {
    return indent(failed) + T("23003::Exposure #") + std::to_string(exposure);
}

bool XResultFlxGrid::picturesShown() const {
    return mDetectorType != 3;
}

void XResultFlxGrid::setFlag(std::vector<std::string>& flags, std::int32_t index,
                             const std::string& value) {
    if (index < 0 || index >= static_cast<std::int32_t>(flags.size())) {
        automation::raise(automation::err::kSubscriptOutOfRange);
    }
    flags[static_cast<std::size_t>(index)] = value;
}

std::string XResultFlxGrid::flag(const std::vector<std::string>& flags, std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(flags.size())) {
        return "0";
    }
    return flags[static_cast<std::size_t>(index)];
}

// --- Columns --------------------------------------------------------------------------------

void XResultFlxGrid::AddColumnHeader(const std::string& sKey, const std::string& sName,
                                     std::int16_t iwidth) {
    auto& grid = *msFlexGrid;
    grid.Redraw(false);
    const bool import = sameText(sKey, "Import Waveform");
    step([&] {
        if (import) {
            mLastColumn = 0;
            grid.Cols(1);
            mHasAdjacentColumn = false;
        } else {
            grid.Cols(grid.Cols() + 1);
            ++mLastColumn;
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
            grid.ColData(mLastColumn, 1);
        } else {
            grid.ColWidth(mLastColumn, iwidth);
        }
    });
    if (sKey == "ER Non Adjacent" || (sKey == "ER HVL" && !mHasAdjacentColumn)) {
        step([&] { AutoFitColumns(); });
    }
    mLastShownExposure = 0;
    grid.Redraw(true);
}

void XResultFlxGrid::SetColumnSettings(std::uint8_t bColIndex,
                                       automation::Array<std::string>& sData, bool fCheckBox) {
    const std::int32_t n = mNoOfExposures;
    if (n == 0) {
        return;
    }
    auto& grid = *msFlexGrid;
    grid.Redraw(false);
    step([&] { grid.Rows(n + 1); });
    step([&] { grid.Col(bColIndex - 1); });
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

void XResultFlxGrid::RemoveColumns() {
    step([&] { msFlexGrid->Cols(0); });
}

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
    step([&] {
        grid.Row(keptRow);
        grid.Col(keptCol);
    });
}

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
    auto& grid = *msFlexGrid;
    // Rows only grow: later exposures and the AVG and CV rows stay.
    step([&] { grid.Rows(std::max(grid.Rows(), bRow + 1)); });
    step([&] {
        grid.Row(bRow);
        grid.Col(bCol - 1);
    });
    step([&] { grid.RowHeight(bRow, kRowHeight); });
    step([&] {
        if (sameText(sText, T("22521::AVG.")) || sameText(sText, T("23133::CV"))) {
            grid.CellFontBold(true);
            grid.Text(sText);
            grid.CellAlignment(forms::cellCenterCenter);
            grid.Col(grid.Col() + 1);
            return;
        }
        const double number = ParseInvariantNumber(sText);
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
    step([&] { grid.Rows(std::max(grid.Rows(), bRow + 2)); });
}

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
    const std::int32_t first = testID == 300 ? 2 : 1;
    const std::int32_t last = grid.Cols() - 1 - (testID == 300 && e == 1 ? 1 : 0);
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

std::string XResultFlxGrid::valueText(host::IMeasurement& m) const {
    if (sameText(m.Key(), "Import Waveform")) {
        return {};
    }
    if (m.Status() == 0) {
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
        } else {
            text = general(roundedKind ? automation::Round(x, 2) : x);
        }
    }
    if (!text.empty()) {
        text += outOfRange ? " " : " " + T(m.Unit());
    }
    return text;
}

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

void XResultFlxGrid::ShowMeasurement(host::IMeasurement& m, std::int32_t e, std::int32_t p,
                                     bool pass) {
    const std::string text = valueText(m);
    if (e == 0) {
        return;
    }
    auto& grid = *msFlexGrid;
    const std::int32_t cols = grid.Cols();
    const std::string key = m.Key();
    const bool perExposure = automation::InStr(key, "ER ") == 0 || key == "ER mA" ||
                             key == "ER mAs" || key == "ER mAsPulse" || key == "ER DosemAs" ||
                             key == "ER Adjacent" || key == "ER Non Adjacent";
    const std::string exposureText = T("23003::Exposure #");
    if (perExposure) {
        if (p == 1 && mHasAdjacentColumn) {
            return;
        }
        std::int32_t column = p;
        if (key == "ER mA") {
            column = cols - 4;
        } else if (key == "ER mAs") {
            column = cols - 3;
        } else if (key == "ER mAsPulse") {
            column = cols - 2;
        } else if (key == "ER DosemAs") {
            column = cols - 1;
        }
        if ((mDetectorType == 1 || mDetectorType == 4) && column > cols) {
            column -= 14;
        }
        if (column < 0 || column >= cols || e >= grid.Rows()) {
            return;  // no such cell
        }
        if (column != 0) {
            grid.TextMatrix(e, column, text);
        } else if (pass && startsWithText(grid.TextMatrix(e, 0), "     " + exposureText)) {
            grid.TextMatrix(e, 0, exposureCaption(e, false));
        }
        paintRow(e, pass, true);
        grid.BackColorSel(kWhite);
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
    const std::int32_t exposureColumn = dosimeter ? 1 : 4;
    const std::int32_t rateColumn = dosimeter ? (mDosimeterModeSet ? 1 : 2) : 5;
    struct Place {
        const char* key;
        std::int32_t column;
        std::int32_t row;
    };
    const Place places[] = {
        {"ER Avg kVp Avg", 1, n + 2},
        {"ER Avg kVp Max", 2, n + 2},
        {"ER Avg kV PPV", 3, n + 2},
        {"ER Avg Exposure", exposureColumn, n + 2},
        {"ER Avg Exposure Rate", rateColumn, n + 2},
        {"ER Avg Exposure Time", 6, n + 2},
        {"ER Avg Exposure In Pulses", 6, n + 2},
        {"ER Avg HVL", 7, n + 2},
        {"ER Avg mA", cols - 4, n + 2},
        {"ER Avg mAs", cols - 3, n + 2},
        {"ER Avg mAsPulse", cols - 2, n + 2},
        {"ER Avg DosemAs", cols - 1, n + 2},
        {"ER kVp Avg", 1, n + 3},
        {"ER kVp Max", 2, n + 3},
        {"ER kV PPV", 3, n + 3},
        {"ER Exposure", exposureColumn, n + 3},
        {"ER Exposure Rate", rateColumn, n + 3},
        {"ER Exposure Time", 6, n + 3},
        {"ER Exposure In Pulses", 6, n + 3},
        {"ER HVL", 7, n + 3},
        {"ER CV mA", cols - 4, n + 3},
        {"ER CV mAs", cols - 3, n + 3},
        {"ER CV mAsPulse", cols - 2, n + 3},
        {"ER CV DosemAs", cols - 1, n + 3},
    };
    std::int32_t placed = p;
    for (const Place& place : places) {
        if (key != place.key) {
            continue;
        }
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
                grid.CellFontBold(false);
            }
        }
        step([&] {
            grid.Row(e);
            grid.Col(1);
        });
    }
}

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
        if (e != mLastShownExposure) {
            StoreTestComment(iteTest, testID, list);
            mLastShownExposure = e;
        }
    });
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
            if (!m || sameText(m->Key(), "Adjacent")) {
                return;
            }
            if (m->Status() == 2) {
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
    if (e < top || e > top + shown - 1) {
        grid.TopRow(std::clamp(e - shown + 1, 1, std::max(1, grid.Rows() - 1)));
    }
}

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

}  // namespace testlib
