/*
 * Shows test results as a report list, with a row per exposure and a column per measurement, and
 * edits some of its cells through a single text box laid over the list. Headers come first, then
 * SetColumnSettings for column 1 creates the rows that later calls fill. ShowTestResult looks up
 * each header's key in the test's result and hands the measurement to ShowMeasurement, which
 * places the cell and colours the row. Mouse clicks enter through listMouseUp, which records the
 * hit cell in mRow, mCol and mItem, and the editor methods work from those three. The text box
 * does not follow the list, so scrolling and resizing hide it.
 */
#include "testlib/XResultListView.h"

#include "ResultViewShared.h"

#include <algorithm>
#include <array>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/FontMetric.h>
#include <host/ILimitData.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>

#include "testlib/CMeasurement.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

constexpr forms::Color kPassedColour = 0;
constexpr forms::Color kFailedColour = 255;
// Added to the widest text of a column in FitColumns, and held back once more from the spare width
// before that is shared out.
constexpr double kColumnMargin = 360;
// Compared with the pointer's x after the horizontal scroll has been added, so it belongs to the
// unscrolled layout of column 1.
constexpr double kCheckBoxArea = 255;

const char* const kMilliampereKeys[] = {kDosemAsKey, kMAKey, kMAsKey, kMAsPulseKey};

// plain(x): the general form of a Double in the user's locale.
std::string plain(double value) {
    return automation::CStr(automation::Variant(value));
}

// rounded(x): two decimals at most, then the general form.
std::string rounded(double value) {
    // Reading the formatted text back drops the zero the format forces: 3 becomes "3.0" and then
    // "3", while 1.234 becomes 1.23 in the user's locale.
    return plain(automation::CDbl(
        automation::Variant(automation::Format(automation::Variant(value), "0.0#"))));
}

// The number a measurement text holds: "," read as ".", leading blanks skipped.
double numberRead(const std::string& text) {
    return automation::Val(automation::Replace(text, ",", "."));
}

// Works on the text without parsing it, so "4.5" becomes "4,5" and any digits or words around the
// point are kept as they are.
std::string localizedDecimal(const std::string& text) {
    return LocaleUsesDecimalComma() ? automation::Replace(text, ".", ",") : text;
}

bool isMilliampereKey(const std::string& key) {
    return std::any_of(std::begin(kMilliampereKeys), std::end(kMilliampereKeys),
                       [&](const char* k) { return key == k; });
}

// A key whose value belongs to the whole series rather than to one exposure. ShowMeasurement puts
// it in row 1 whichever exposure is being shown; with remarksAll set, its arrival also recolours
// the other rows that hold data.
struct SummaryKey {
    const char* key;
    bool remarksAll;
};
constexpr SummaryKey kSummaryKeys[] = {
    {kHalfMeanKVpKey, false},
    {kHalfStandardDeviationKey, false},
    {kMeanKVpKey, false},
    {kStandardDeviationKey, false},
    {kMeanKVpLessNominalKVpKey, false},
    {kTwentiethOfNominalKVpKey, false},
    {kPercentageErrorKey, true},
    {kCVKey, true},
    {kEnergyCorrectedMeanValuesKey, false},
    {kStandardDeviationsKey, false},
    {kCoefficientOfVariationExposureKey, true},
    {kCoefficientOfVariationMAsKey, true},
    {kInverseSquareCorrectedSkinExposureKey, false},
    {kDoseConversionFactorKey, false},
    {kComputedAverageGlandularDoseKey, true},
};

// A null result is itself the answer "per-exposure key" for ShowMeasurement. A pointer that is
// returned leads into the constant table and needs no release.
const SummaryKey* summaryKey(const std::string& key) {
    for (const auto& s : kSummaryKeys) {
        if (key == s.key) {
            return &s;
        }
    }
    return nullptr;
}

// Each cell carries its own bold and colour, so marking the row alone would leave its cells
// unchanged. Cells added after this call are not covered, which is why ShowMeasurement adds its
// cell before marking.
void mark(forms::ListItem& row, bool passed) {
    row.Bold(!passed);
    row.ForeColor(passed ? kPassedColour : kFailedColour);
    for (const auto& sub : row.ListSubItems()) {
        sub->Bold(!passed);
        sub->ForeColor(passed ? kPassedColour : kFailedColour);
    }
}

}  // namespace

XResultListView::XResultListView() : UserControl("XResultListView", 8550, 2895) {
    lvwResult = add<forms::ListView>("lvwResult");
    lvwResult->Move(0, 0, Width(), Height());
    txtEdit = add<forms::TextBox>("txtEdit");
    automation::ResumeNext next;
    next([&] { host::languageService().TranslateControls("Halvex", Controls()); });
    txtEdit->Text("");
    next([&] { txtEdit->BorderStyle(0); });
    txtEdit->Visible(false);
    // If this step fails, the handlers below are still connected and the list works; what is lost
    // is the hiding of the editor on scroll and wheel.
    next([&] {
        mlvListView = std::make_shared<CListView2>();
        mlvListView->Init(lvwResult->hWnd(), true);
        mlvListView->ListViewScrolled.connect([this] { hideEditor(); });
        // The wheel scrolls the rows away from under the editor too.
        mlvListView->MouseWheelEvent.connect([this](std::int32_t&) { hideEditor(); });
    });

    lvwResult->MouseUp.connect([this](std::int16_t button, std::int16_t shift, float x, float y) {
        listMouseUp(button, shift, x, y);
    });
    lvwResult->ColumnClick.connect([this](forms::ColumnHeader&) { hideEditor(); });
    // The event passes a plain reference, so the pointer that mItem keeps is looked up again by
    // index.
    lvwResult->ItemClick.connect([this](forms::ListItem& item) {
        automation::skipOnError([&] { mItem = lvwResult->ListItems().itemPtr(item.Index()); });
    });
    // Enter commits the cell, not the window's Default button.
    txtEdit->takesEnter(true);
    txtEdit->KeyPress.connect([this](std::int16_t& keyAscii) { editKeyPress(keyAscii); });
    txtEdit->KeyUp.connect([this](std::int16_t&, std::int16_t) { editKeyUp(); });
    // The order matters: the editor's place was computed from the old column widths, and
    // FitColumns shares out the list width that the Move before it has just set.
    Resize.connect([this] {
        automation::ResumeNext step;
        step([&] { hideEditor(); });
        step([&] { lvwResult->Move(0, 0, ScaleWidth(), ScaleHeight()); });
        step([&] { FitColumns(); });
    });
    ExitFocus.connect([this] { hideEditor(); });
}

XResultListView::~XResultListView() {
    UnInitialize();
}

std::int32_t XResultListView::rowCount() const {
    return lvwResult->ListItems().Count();
}

std::int32_t XResultListView::columnCount() const {
    return lvwResult->ColumnHeaders().Count();
}

std::int32_t XResultListView::NoOfColumnHeaders() const {
    return columnCount();
}

// Hidden is a property of the tag AddColumnHeader sets for a zero width, not of the current width,
// so it outlasts a spell in which DisplayAllColumns shows every column. Columns are counted from
// 1, and one that does not exist counts as hidden; ColumnVisibilityText relies on that when it
// asks for more columns than there are.
bool XResultListView::hiddenColumn(std::int32_t column) const {
    if (column < 1 || column > columnCount()) {
        return true;
    }
    const auto& tag = lvwResult->ColumnHeaders().Item(column).Tag();
    return tag.isNumber() && tag.toDouble() == 1;
}

void XResultListView::hideEditor() {
    txtEdit->Visible(false);
}

// The event carries row and column as eight-bit numbers, so both must stay within 255.
void XResultListView::raiseItemClick(std::int32_t row, std::int32_t column,
                                     const std::string& key) {
    std::uint8_t r = static_cast<std::uint8_t>(row);
    std::uint8_t c = static_cast<std::uint8_t>(column);
    std::string k = key;
    RaiseEvent(ItemClick, "ItemClick", r, c, k);
}

// Unlike in raiseItemClick the row keeps its full width, because it also carries two special
// values: -1 for a click below the last row, and 0 for a row whose first cell is still empty while
// no run is in progress.
void XResultListView::raiseMouseDown(std::int16_t button, std::int16_t shift, float x, float y,
                                     std::int32_t row) {
    RaiseEvent(MouseDown, "MouseDown", button, shift, x, y, row);
}

// --- Set-up ---------------------------------------------------------------------------------

void XResultListView::Initialize(bool fCheckBox, const std::shared_ptr<host::ITestElement>&) {
    automation::ResumeNext next;
    lvwResult->Visible(false);
    next([&] { lvwResult->View(forms::viewReport); });
    // AddColumnHeader switches the check boxes off again when mDetectorType is 3, whatever was
    // asked for here.
    lvwResult->Checkboxes(fCheckBox);
    lvwResult->FullRowSelect(true);
    lvwResult->Visible(true);
}

// May be called more than once: the destructor calls it too, and finds the pointer empty after an
// explicit call. The hook is detached while the list window is still there, and a failure to
// detach does not stop the object from being released.
void XResultListView::UnInitialize() {
    if (!mlvListView) {
        return;
    }
    automation::skipOnError([&] { mlvListView->UnInit(lvwResult->hWnd(), true); });
    mlvListView.reset();
}

void XResultListView::Limits(const std::shared_ptr<host::ILimitData>& limits) {
    // If the standards cannot be read, the ones from an earlier call stay in force.
    automation::skipOnError([&] { standards_ = automation::objectRef(limits).Standards(); });
}

void XResultListView::AddColumnHeader(const std::string& sKey, const std::string& sName,
                                      std::int16_t iwidth) {
    if (mDetectorType == 3) {
        lvwResult->Checkboxes(false);
    }
    lvwResult->Visible(false);
    auto& headers = lvwResult->ColumnHeaders();
    try {
        // A zero width means two things: here it leaves the width to the list's default, while for
        // the other columns it marks the column as hidden.
        if (sameText(sKey, "Import Waveform")) {
            headers.Add({}, sKey, sName, iwidth != 0 ? std::optional<double>(iwidth) : std::nullopt,
                        forms::columnLeft);
        } else {
            auto& column = headers.Add({}, sKey, sName, iwidth, forms::columnCenter);
            if (iwidth == 0) {
                // The number 1 is what hiddenColumn tests for; FitColumns then sets the width to 0
                // on each pass unless all columns are to be shown.
                column.Tag(automation::Variant(std::int16_t{1}));
            }
        }
    } catch (const automation::Error&) {
        // Once more plainly (a key in use, for instance, goes in without it); a second
        // failure reaches the caller with the list still hidden.
        headers.Add({}, {}, sName, static_cast<double>(iwidth), forms::columnLeft);
        lvwResult->Visible(true);
        // With the index back at 0, the next ShowTestResult for a nonzero exposure counts as a
        // change of exposure and stores the test comment again.
        mWaveformIndex = 0;
        return;
    }
    lvwResult->Visible(true);
}

// The array counts from 0 and the rows from 1, so sData(0) belongs to row 1. Column 1 has to be
// set first, because only that call creates missing rows; the other columns fill rows that already
// exist. With no exposures nothing is touched.
void XResultListView::SetColumnSettings(std::uint8_t bColIndex,
                                        automation::Array<std::string>& sData, bool) {
    const std::int32_t n = mNoOfExposures;
    if (n == 0) {
        return;
    }
    // Rows beyond the caller's array get empty texts.
    const auto item = [&](std::int32_t i) {
        std::string text;
        automation::skipOnError([&] { text = sData(i); });
        return text;
    };
    auto& items = lvwResult->ListItems();
    if (bColIndex == 1) {
        for (std::int32_t i = 0; i < n; ++i) {
            // Add, check and caption are tried separately for each row, so a failure in one does
            // not keep the others from being done.
            automation::ResumeNext next;
            next([&] {
                if (items.Count() < i + 1) {
                    items.Add(i + 1);
                }
            });
            next([&] { items.Item(i + 1).Checked(automation::Val(item(i)) == 1); });
            next([&] { items.Item(i + 1).Text(T("23003::Exposure #") + std::to_string(i + 1)); });
        }
        return;
    }
    for (std::int32_t i = 0; i < n && i < items.Count(); ++i) {
        automation::skipOnError(
            [&] { SetValue(static_cast<std::uint8_t>(i + 1), bColIndex, item(i)); });
    }
}

void XResultListView::GetColumnSettings(std::uint8_t bColIndex,
                                        automation::Array<std::string>& sData) {
    const std::int32_t n = mNoOfExposures;
    if (n == 0) {
        return;
    }
    // ReDim takes the upper bound: five exposures give elements 0 to 4. Elements with no row in
    // the list are not written by the loop below.
    automation::skipOnError([&] { sData.ReDim(n - 1); });
    for (std::int32_t i = 0; i < n && i < rowCount(); ++i) {
        automation::skipOnError(
            [&] { sData(i) = GetValue(static_cast<std::uint8_t>(i + 1), bColIndex); });
    }
}

// Only the flag and the widths change. The hidden tags stay, so passing false later hides the same
// columns again.
void XResultListView::DisplayAllColumns(bool fVisible, const std::string&) {
    mShowAllColumns = fVisible;
    automation::skipOnError([&] { FitColumns(); });
}

void XResultListView::RemoveColumns() {
    auto& headers = lvwResult->ColumnHeaders();
    while (headers.Count() > 0) {
        headers.Remove(automation::Variant(headers.Count()));
    }
}

// Switching the override off closes the editor whatever cell it stands on, since milliampere cells
// may no longer be edited.
void XResultListView::MASInputOverride(bool value) {
    mMASInputOverride = value;
    if (!value) {
        hideEditor();
    }
}

// Sets each column to its widest text plus the margin, then shares spare list width equally among
// the shown columns. In a list 8550 wide with columns totalling 6000 and four of them shown, each
// gains (8550 - 6000 - 360) / 4 = 547.5, cut to 547. Nothing is ever taken away, so columns wider
// than the list are left to scroll.
void XResultListView::FitColumns() {
    auto& headers = lvwResult->ColumnHeaders();
    if (headers.Count() == 0) {
        return;
    }
    lvwResult->Visible(false);
    double total = 0;
    for (std::int32_t c = 1; c <= headers.Count(); ++c) {
        auto& header = headers.Item(c);
        double w = TextWidth(header.Text());
        for (const auto& row : lvwResult->ListItems()) {
            if (c == 1) {
                // Column 1 is the row's own text; column c is sub-item c - 1, and rows too short
                // to have that cell are passed over.
                w = std::max(w, TextWidth(row->Text()));
            } else if (row->ListSubItems().Count() >= c - 1) {
                w = std::max(w, TextWidth(row->ListSubItems().Item(c - 1).Text() + "  "));
            }
        }
        header.Width(w + kColumnMargin);
        if (hiddenColumn(c) && !mShowAllColumns) {
            header.Width(0);
        }
        // Added after the hidden check, so a hidden column contributes 0 to the total.
        total += header.Width();
    }
    const double listWidth = lvwResult->Width();
    if (total < listWidth && headers.Count() >= 2) {
        std::int32_t m = 0;
        for (const auto& header : headers) {
            // Counting by width agrees with the hiddenColumn test in the loop below, because a
            // column that is not hidden has just been given at least the margin.
            m += mShowAllColumns || header->Width() != 0 ? 1 : 0;
        }
        if (m > 0) {
            const auto extra = static_cast<std::int32_t>((listWidth - total - kColumnMargin) / m);
            if (extra > 0) {
                for (std::int32_t c = 1; c <= headers.Count(); ++c) {
                    if (mShowAllColumns || !hiddenColumn(c)) {
                        headers.Item(c).Width(headers.Item(c).Width() + extra);
                    }
                }
            }
        }
    }
    lvwResult->Visible(true);
}

std::int32_t XResultListView::GetHorizontalScrollPos() const {
    return lvwResult->horizontalScrollPos();
}

std::int32_t XResultListView::GetVerticalScrollPos() const {
    return lvwResult->verticalScrollPos();
}

// --- Values ---------------------------------------------------------------------------------

void XResultListView::SetValue(std::uint8_t bRow, std::uint8_t bCol, const std::string& sText) {
    if (bRow == 0 || bRow > rowCount()) {
        return;
    }
    automation::skipOnError([&] {
        auto& row = lvwResult->ListItems().Item(bRow);
        if (bCol == 1) {
            row.Checked(automation::Val(sText) == 1);
            row.Text(T("23003::Exposure #") + std::to_string(bRow));
            return;
        }
        const std::string caption = lvwResult->ColumnHeaders().Item(bCol + 1).Text();
        std::string text = sText;
        if (sameText(caption, T("22565::Phantom Thickness"))) {
            text = localizedDecimal(sText);
        } else if (caption == T("22548::Added mm Al")) {
            // The number is rewritten in the user's locale with its unit; GetValue takes the unit
            // off again by parsing.
            text = plain(ParseInvariantNumber(sText)) + " " + T("22207::mm Al");
        }
        row.SubItems(bCol, text);
    });
}

// Here bCol is the header number: bCol 3 reads sub-item 2, the cell under header 3. Column 1 gives
// "1" or "0" for its check box. The result is empty for a row that does not exist or a cell that
// cannot be read.
std::string XResultListView::GetValue(std::uint8_t bRow, std::uint8_t bCol) {
    std::string value;
    if (bRow == 0 || bRow > rowCount()) {
        return value;
    }
    automation::skipOnError([&] {
        const auto& row = lvwResult->ListItems().Item(bRow);
        if (bCol == 1) {
            value = row.Checked() ? "1" : "0";
            return;
        }
        value = row.SubItems(bCol - 1);
        if (lvwResult->ColumnHeaders().Item(bCol).Text() == T("22548::Added mm Al")) {
            value = plain(ParseInvariantNumber(value));
        }
    });
    return value;
}

// Empties the measured cells but keeps the rows, their check marks and the set-up columns named
// here. Cells are blanked rather than removed, so they keep their keys and ShowMeasurement can
// find and replace them on the next run.
void XResultListView::Clear() {
    const std::string protectedCaptions[] = {T("22501::Import Waveform"), T("22548::Added mm Al"),
                                             T("22565::Phantom Thickness"), T("22386::Mode")};
    for (const auto& row : lvwResult->ListItems()) {
        mark(*row, true);
        auto& subs = row->ListSubItems();
        for (std::int32_t c = 2; c <= columnCount() && c - 1 <= subs.Count(); ++c) {
            const std::string& caption = lvwResult->ColumnHeaders().Item(c).Text();
            const bool keep =
                std::any_of(std::begin(protectedCaptions), std::end(protectedCaptions),
                            [&](const std::string& p) { return sameText(caption, p); });
            if (!keep) {
                subs.Item(c - 1).Text("");
            }
        }
    }
    lvwResult->Refresh();
}

// Builds one flag per column from column 2 on, behind a prefix that sums them up: "1!" all shown,
// "0!" none shown, "2!" mixed. With four columns of which the third is hidden, the result is
// "2!1!0!1!".
std::string XResultListView::ColumnVisibilityText(std::int32_t testID) const {
    std::int32_t n = columnCount();
    if (testID == kFluoroExposureRate || testID == kMammoAccRepro || testID == kMammoAec) {
        // These tests report a fixed number of columns, so columns the list lacks appear as
        // hidden; 12 gives eleven flags.
        n = mDetectorType == 4 || mDetectorType == 5 ? 12 : 8;
    }
    std::string flags;
    bool anyShown = false;
    bool anyHidden = false;
    for (std::int32_t i = 2; i <= n; ++i) {
        const bool hidden = hiddenColumn(i);
        anyShown = anyShown || !hidden;
        anyHidden = anyHidden || hidden;
        flags += hidden ? "0!" : "1!";
    }
    const char* prefix = !anyShown ? "0!" : (anyHidden ? "2!" : "1!");
    return prefix + flags;
}

void XResultListView::ShowTestResult(const std::shared_ptr<host::ITestElement>& iteTest,
                                     std::uint8_t bWaveFormIndex) {
    std::int32_t testID = 0;
    automation::ResumeNext next;
    next([&] {
        result_ = automation::objectRef(iteTest).Result();
        testID = iteTest->TestID();
    });
    std::string visibility;
    next([&] { visibility = ColumnVisibilityText(testID); });
    // The comment is stored only when the exposure changes, so showing the same exposure again
    // does not store it once more.
    if (bWaveFormIndex != mWaveformIndex) {
        next([&] { StoreTestComment(iteTest, testID, visibility); });
        mWaveformIndex = bWaveFormIndex;
    }
    if (result_) {
        // Carried from column to column: once one measurement has failed it stays false, so a
        // passing measurement further right cannot turn the row back to the passed colour.
        bool rowPassed = true;
        const auto& perExposure = DirectReadingKeys();
        for (std::int32_t c = 1; c <= columnCount(); ++c) {
            // Each column is a step of its own, so one that fails or has no measurement does not
            // stop those after it.
            next([&] {
                std::string key = lvwResult->ColumnHeaders().Item(c).Key();
                if (c >= 2 &&
                    std::find(perExposure.begin(), perExposure.end(), key) != perExposure.end()) {
                    // The header keys of direct readings are the measurement's key behind a
                    // three-character prefix, which is cut off before the lookup. For the fluoro
                    // exposure rate test the key is numbered by exposure instead, so exposure 2
                    // asks for kMaxiExposureRateKey followed by "2".
                    key = key.substr(3);
                    if (testID == kFluoroExposureRate && key == "Exposure Rate") {
                        key = kMaxiExposureRateKey + std::to_string(bWaveFormIndex);
                    }
                }
                const auto measurement = result_->Measurement(automation::Variant(key));
                if (!measurement) {
                    return;
                }
                if (measurement->Status() == host::kStatusFail) {
                    rowPassed = false;
                }
                ShowMeasurement(*measurement, bWaveFormIndex, static_cast<std::uint8_t>(c),
                                rowPassed);
            });
        }
        next([&] {
            if (result_->MeasurementCount() == 0) {
                return;
            }
            FitColumns();
            // EnsureVisible may or may not scroll. Comparing the position before and after lets an
            // open editor stay when the rows have not moved under it.
            const std::int32_t before = GetVerticalScrollPos();
            lvwResult->ListItems().Item(bWaveFormIndex).EnsureVisible();
            if (txtEdit->Visible() && GetVerticalScrollPos() != before) {
                hideEditor();
            }
        });
    }
    lvwResult->Refresh();
}

// The order of the tests matters: texts that are not to be read as numbers (out of range, blank,
// mode) are taken out before any parsing. For detector types 1 and 4 numbers are cut to two
// decimals, so "12.346" shows as 12.35 with its unit. An empty text stays empty and gets no unit.
std::string XResultListView::cellText(const std::string& value, std::int32_t status,
                                      const std::string& key, const std::string& unit,
                                      const std::string& format) const {
    if (status == host::kStatusNotEvaluated) {
        // A blank rather than an empty text: the tests for an empty first cell in MarkAllRows and
        // listMouseUp treat such a cell as filled.
        return " ";
    }
    const bool outOfRange = !IsInRangeReading(value);
    std::string text;
    if (outOfRange || automation::Trim(value).empty() || key == "Mode") {
        text = value;
    } else if (key == "Phantom Thickness") {
        text = localizedDecimal(value);
    } else if (automation::InStr(value, "*") > 0) {
        // The star is taken to be the last character; it is cut off for the conversion and put
        // back behind the number, so "12.346*" becomes "12.35*" for types 1 and 4.
        const double number = numberRead(automation::Left(value, automation::Len(value) - 1));
        if (mDetectorType == 1 || mDetectorType == 4) {
            text = rounded(number) + "*";
        } else if (mDetectorType == 3 || mDetectorType == 5) {
            text = plain(number) + "*";
        }
    } else if (format == kCoefficientFormat || IsCoefficientKey(key)) {
        text = automation::Format(automation::Variant(numberRead(value)), kCoefficientFormat);
    } else {
        const double number = numberRead(value);
        text = mDetectorType == 1 || mDetectorType == 4 ? rounded(number) : plain(number);
    }
    if (!text.empty()) {
        // An out-of-range reading is not a number, so it is shown without a unit.
        text += outOfRange ? " " : " " + T(unit);
    }
    return text;
}

void XResultListView::ShowMeasurement(host::IMeasurement& measurement, std::uint8_t exposureRow,
                                      std::uint8_t column, bool rowPassed) {
    const std::string key = measurement.Key();
    const std::int32_t status = measurement.Status();
    std::string value;
    automation::skipOnError([&] { value = automation::CStr(measurement.value()); });
    const std::string text =
        cellText(value, status, key, measurement.Unit(), measurement.ValueFormat());

    // The waveform is shown as the row's check mark, not as text. Val reads the leading number, so
    // a unit behind it does no harm.
    if (sameText(key, "Import Waveform")) {
        automation::skipOnError(
            [&] { lvwResult->ListItems().Item(exposureRow).Checked(automation::Val(text) != 0); });
        return;
    }
    const SummaryKey* summary = summaryKey(key);
    auto& row = lvwResult->ListItems().Item(summary != nullptr ? 1 : exposureRow);
    // The cell at this column takes the key: a former cell of the key, or an unkeyed cell
    // (padding, a set-up value) at this place, is replaced, so no other cell moves.
    auto& subs = row.ListSubItems();
    // Column 1 is the row itself, so column 5 is sub-item 4. In a row with one cell, the loop
    // below pads to three cells and the new one goes in as the fourth.
    const std::int32_t position = column - 1;
    if (subs.hasKey(key)) {
        subs.Remove(automation::Variant(key));
    }
    if (subs.Count() >= position && subs.Item(position).Key().empty()) {
        subs.Remove(automation::Variant(position));
    }
    while (subs.Count() < position - 1) {
        subs.Add();
    }
    subs.Add(std::min(position, subs.Count() + 1), key, text);
    if (summary != nullptr && summary->remarksAll) {
        MarkAllRows(rowPassed);
    }
    // Comes after the cell has been added, so that the new cell is coloured with its row.
    MarkRow(row, summary == nullptr, exposureRow, rowPassed);
    // Only the list's selection is dropped; mItem, which the editor works from, still points to
    // its row.
    if (auto* selected = lvwResult->SelectedItem()) {
        selected->Selected(false);
    }
}

// The row passed in is where the value was drawn, which for a summary value is row 1. A failing
// summary also marks the exposure being shown; a passing one leaves that exposure's row as it was.
void XResultListView::MarkRow(forms::ListItem& row, bool exposureCell, std::uint8_t exposureRow,
                              bool rowPassed) {
    mark(row, rowPassed);
    if (!exposureCell && !rowPassed) {
        automation::skipOnError([&] { mark(lvwResult->ListItems().Item(exposureRow), false); });
    }
}

void XResultListView::MarkAllRows(bool rowPassed) {
    for (const auto& row : lvwResult->ListItems()) {
        const auto& subs = row->ListSubItems();
        // Rows with an empty first cell hold no reading and are left alone. Since mark sets bold
        // to the opposite of passed, Bold() == rowPassed picks just the rows whose look disagrees
        // with the verdict: a bold row when it passed, a plain one when it failed.
        if (subs.Count() >= 1 && !subs.Item(1).Text().empty() && row->Bold() == rowPassed) {
            mark(*row, rowPassed);
        }
    }
}

// --- Clicks and the editor ------------------------------------------------------------------

std::int32_t XResultListView::editorKind(std::int32_t column) const {
    if (column < 2 || column > columnCount()) {
        return -1;
    }
    const auto& header = lvwResult->ColumnHeaders().Item(column);
    if (sameText(header.Text(), T("22386::Mode")) ||
        sameText(header.Text(), T("22565::Phantom Thickness"))) {
        return 1;
    }
    return isMilliampereKey(header.Key()) && mMASInputOverride ? 0 : -1;
}

// Finds the cell under the pointer, then decides by button. A left click selects the row and may
// open the editor; other buttons raise MouseDown with a row number or one of its special values,
// except over the check box.
void XResultListView::listMouseUp(std::int16_t button, std::int16_t shift, float x, float y) {
    automation::ResumeNext next;
    // Rows are hit where they are shown (their Top follows the scrolling); columns are laid
    // out unscrolled, so the horizontal scroll moves the pointer onto them.
    const auto hOffset = static_cast<float>(automation::CLng(
        automation::Variant(double(forms::kTwipsPerPixel) * GetHorizontalScrollPos())));
    x += hOffset;
    const auto& items = lvwResult->ListItems();
    const auto& headers = lvwResult->ColumnHeaders();
    // Each row reaches down to the top of the next one, and the last to its own bottom. When no
    // row is hit the loop ends at Count() + 1: with three rows, a click below them leaves 4.
    std::int32_t row = 1;
    for (; row <= items.Count(); ++row) {
        const double bottom = row < items.Count()
                                  ? items.Item(row + 1).Top()
                                  : items.Item(row).Top() + items.Item(row).Height();
        if (y <= bottom) {
            break;
        }
    }
    // Set even for a click below the rows, so mRow can lie past the last row; editEnter checks for
    // that.
    mRow = static_cast<std::uint8_t>(std::min(row, 255));
    if (row > items.Count()) {
        hideEditor();
        if (button == forms::rightButton) {
            raiseMouseDown(button, shift, x, y, -1);
        }
        return;
    }
    // Same scheme as for the rows: a column ends where the next begins, and Count() + 1 means the
    // click fell to the right of them all.
    std::int32_t column = 1;
    for (; column <= headers.Count(); ++column) {
        const double right = column < headers.Count()
                                 ? headers.Item(column + 1).Left()
                                 : headers.Item(column).Left() + headers.Item(column).Width();
        if (x <= right) {
            break;
        }
    }
    mCol = static_cast<std::uint8_t>(std::min(column, 255));
    const auto item = items.itemPtr(row);
    const bool firstCellEmpty =
        item->ListSubItems().Count() < 1 || item->ListSubItems().Item(1).Text().empty();
    if (column > headers.Count()) {
        hideEditor();
        if (button == forms::rightButton) {
            if (firstCellEmpty) {
                mItem = item;
                next([&] { item->Selected(true); });
                raiseMouseDown(button, shift, x, y, RunInProgress() ? row : 0);
            } else {
                raiseMouseDown(button, shift, x, y, row);
            }
        }
        return;
    }
    const std::string key = headers.Item(column).Key();
    if (button == forms::leftButton) {
        mItem = item;
        next([&] { item->Selected(true); });
        next([&] { item->EnsureVisible(); });
        const std::int32_t kind = editorKind(column);
        // ItemClick is raised before the editor opens, so its handlers run while the cell still
        // holds its old text. A click on a milliampere cell with the override off raises no event
        // at all.
        if (kind >= 0) {
            raiseItemClick(row, column, key);
            mEditingTextColumn = kind == 1;
            next([&] { openEditor(); });
        } else if (!isMilliampereKey(key)) {
            hideEditor();
            raiseItemClick(row, column, "");
        }
        return;
    }
    // Reached only by buttons other than the left one. Over the check box the click raises
    // ItemClick but no MouseDown.
    if (column == 1 && x <= kCheckBoxArea) {
        hideEditor();
        raiseItemClick(row, column, "");
        return;
    }
    raiseItemClick(row, column, "");
    raiseMouseDown(button, shift, x, y, firstCellEmpty && !RunInProgress() ? 0 : row);
}

// Needs mCol of at least 2 and a valid mItem, set by the caller. Any scrolling must be done before
// the call, because the position is worked out once, here.
void XResultListView::openEditor() {
    const auto& header = lvwResult->ColumnHeaders().Item(mCol);
    const double hOffset = forms::kTwipsPerPixel * GetHorizontalScrollPos();
    // Header positions ignore the horizontal scroll while the row's Top already follows the
    // vertical one, so only the left edge is corrected: a header at 3000 with the list scrolled by
    // 300 puts the box at 2710.
    txtEdit->Move(header.Left() + 10 - hOffset, mItem->Top() + 10, header.Width(), mItem->Height());
    automation::skipOnError([&] { txtEdit->Text(mItem->SubItems(mCol - 1)); });
    txtEdit->Visible(true);
    // With the whole text selected, the first character typed replaces the old value.
    txtEdit->SelStart(0);
    txtEdit->SelLength(automation::Len(txtEdit->Text()));
    automation::skipOnError([&] { txtEdit->SetFocus(); });
}

void XResultListView::editKeyPress(std::int16_t& keyAscii) {
    if (keyAscii == 13) {
        automation::skipOnError([&] { editEnter(); });
        return;
    }
    if (mEditingTextColumn) {
        return;
    }
    filterNumberKey(keyAscii);
}

// The text has already been written to the cell by editKeyUp while it was typed, so Enter only
// moves on: to the next cell on the right that can be edited, else to the first such cell in the
// next row, else the editor closes. The release of the Enter key then reaches editKeyUp with the
// new cell current, which writes back that cell's own text and raises ItemClick for it.
void XResultListView::editEnter() {
    if (mRow > rowCount() || !mItem) {
        hideEditor();
        return;
    }
    // Only cells a click would open, each with its own filter.
    const auto openableFrom = [&](std::int32_t first) {
        for (std::int32_t c = first; c <= columnCount(); ++c) {
            // A column of zero width is skipped, since the editor would have nothing to cover.
            if (editorKind(c) >= 0 && lvwResult->ColumnHeaders().Item(c).Width() != 0) {
                return c;
            }
        }
        return 0;
    };
    if (const std::int32_t right = openableFrom(mCol + 1); right != 0) {
        mCol = static_cast<std::uint8_t>(right);
        mEditingTextColumn = editorKind(right) == 1;
        openEditor();
        return;
    }
    const std::int32_t next = mRow + 1;
    const std::int32_t column = next <= rowCount() ? openableFrom(2) : 0;
    if (column == 0) {
        // No cell to go on to: the editor closes rather than type into another exposure.
        hideEditor();
        return;
    }
    mRow = static_cast<std::uint8_t>(next);
    mCol = static_cast<std::uint8_t>(column);
    mEditingTextColumn = editorKind(column) == 1;
    raiseItemClick(mRow, mCol, lvwResult->ColumnHeaders().Item(column).Key());
    // openEditor takes the height, position and text from mItem, so it must point to the new row
    // by then.
    mItem = lvwResult->ListItems().itemPtr(mRow);
    openEditor();
}

// Copies the trimmed text into the cell at each key release, so the list and the listeners follow
// the typing without waiting for Enter.
void XResultListView::editKeyUp() {
    // The release of the Enter that closed the editor can still arrive here; without this test it
    // would write to the cell once more.
    if (!txtEdit->Visible() || !txtEdit->hasFocus()) {
        return;
    }
    std::string key;
    automation::skipOnError([&] {
        if (mItem && mCol >= 2 && mCol <= columnCount()) {
            mItem->SubItems(mCol - 1, automation::Trim(txtEdit->Text()));
            key = lvwResult->ColumnHeaders().Item(mCol).Key();
        }
    });
    raiseItemClick(mRow, mCol, key);
}

// Opens the editor in row 1 at the leftmost visible column whose key is one of the four. Position
// decides before the order of the arguments, which counts only within a single column. With no
// match nothing happens.
void XResultListView::ClickedMeasurementColumn(const std::string& smAKey,
                                               const std::string& smAsKey,
                                               const std::string& smAPulseKey,
                                               const std::string& sDosePulseKey) {
    const auto& headers = lvwResult->ColumnHeaders();
    if (headers.Count() == 0) {
        return;
    }
    std::int32_t column = 0;
    std::string matched;
    for (std::int32_t c = 1; c <= headers.Count() && column == 0; ++c) {
        const auto& header = headers.Item(c);
        if (header.Width() == 0) {
            continue;
        }
        for (const std::string* key : {&smAKey, &smAsKey, &smAPulseKey, &sDosePulseKey}) {
            if (header.Key() == *key) {
                column = c;
                matched = *key;
                break;
            }
        }
    }
    if (column == 0) {
        return;
    }
    mRow = 1;
    mCol = static_cast<std::uint8_t>(column);
    // Raised before the row is looked up, so listeners are told even when the list has no rows.
    raiseItemClick(1, column, matched);
    // Bring the column into view: scroll so that its left edge is shown.
    const auto& header = headers.Item(column);
    // Left edge as seen in the window. In an unscrolled list 8550 wide, a column at 9000 with
    // width 900 ends at 9900, so the list scrolls right by 9000 converted to pixels. A column off
    // to the left gives a negative value and scrolls back.
    const double shownLeft = header.Left() - forms::kTwipsPerPixel * GetHorizontalScrollPos();
    if (shownLeft < 0 || shownLeft + header.Width() > lvwResult->Width()) {
        lvwResult->scrollBy(static_cast<std::int32_t>(shownLeft / forms::kTwipsPerPixel), 0);
    }
    auto item = lvwResult->ListItems().itemPtr(1);  // no rows: the error reaches the caller
    // Both scrolls, sideways and to the row, have to come before openEditor, which places the box
    // by the positions it finds.
    item->EnsureVisible();
    mItem = item;
    openEditor();
}

}  // namespace testlib
