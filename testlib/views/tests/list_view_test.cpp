// The list result view as the test-guide window drives it: columns and rows set up, results
// shown and marked, clicks and typing into its cells.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/locale.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/FontMetric.h>
#include <forms/Form.h>

#include "../../../automation/tests/test_support.h"
#include "../../../forms/tests/forms_fixture.h"
#include "testlib/CConfigCommon.h"
#include "testlib/IHalvexResult.h"
#include "testlib/MMiscUtils.h"
#include "testlib/XResultListView.h"
#include "view_fakes.h"

namespace testlib {
namespace {

using fakes::FakeMeasurement;
using fakes::FakeResult;
using fakes::FakeTestElement;
using ::testing::ElementsAre;

using Click = std::tuple<int, int, std::string>;

using automation::testing::texts;

// Puts the list view on a shown form and records the events it raises. Tests first call setUp for
// columns and rows, then act through result_ and look at the outcome through view_, the recorder
// or cell(). Columns and rows count from 1 here, both in the interface and in the list.
class ListView : public forms::testing::FormsTest {
  protected:
    void SetUp() override {
        form_ = std::make_shared<forms::Form>("frmTestGuide");
        auto control = form_->Controls().Add("OvantHalvexTest.XResultListView", "irvResult");
        view_ = std::dynamic_pointer_cast<XResultListView>(control);
        ASSERT_TRUE(view_);
        // The interface is taken from the control's inner object, as a window would reach it,
        // while view_ gives the tests the child controls lvwResult and txtEdit.
        result_ = std::dynamic_pointer_cast<IHalvexResult>(control->object());
        ASSERT_TRUE(result_);
        events_.listen(*control);
        view_->Move(0, 0, 8550, 2895);
        view_->Visible(true);
        form_->Show();  // the editor takes the focus
    }
    // The window's column set-up: Initialize, detector kind, columns, rows.
    void setUp(std::int32_t kind,
               const std::vector<std::tuple<std::string, std::string, int>>& columns,
               std::vector<std::string> imports) {
        result_->Initialize(true);
        result_->DetectorType(kind);
        result_->AddColumnHeader("Import Waveform", "Import Waveform", 1650);
        for (const auto& [key, caption, width] : columns) {
            result_->AddColumnHeader(key, caption, static_cast<std::int16_t>(width));
        }
        // The number of import flags sets the number of exposures. Rows have to be announced
        // before the flags are handed over, since each flag belongs to a row.
        result_->pNoOfExposures(static_cast<std::uint8_t>(imports.size()));
        auto flags = texts(std::move(imports));
        result_->SetColumnSettings(1, flags, true);
    }
    std::string cell(int row, int column) const {
        // Column 1 is the item's own text and not a sub-item, so column 3 is SubItems(2). Callers
        // have to pass a column of 2 or more.
        return view_->lvwResult->ListItems().Item(row).SubItems(column - 1);
    }
    void release(std::int16_t button, float x, float y) {
        view_->lvwResult->click(button, 0, x, y);
    }
    // The shown middle of a cell.
    std::pair<float, float> at(int row, int column) const {
        // Worked out from the current positions of header and item, so a point taken before
        // scrolling no longer matches its row afterwards.
        const auto& header = view_->lvwResult->ColumnHeaders().Item(column);
        const auto& item = view_->lvwResult->ListItems().Item(row);
        return {static_cast<float>(header.Left() + header.Width() / 2),
                static_cast<float>(item.Top() + item.Height() / 2)};
    }

    std::shared_ptr<forms::Form> form_;
    std::shared_ptr<XResultListView> view_;
    std::shared_ptr<IHalvexResult> result_;
    fakes::ViewEvents events_;
    std::vector<Click>& clicks_ = events_.clicks;
    std::vector<std::int32_t>& mouseRows_ = events_.mouseRows;
};

TEST_F(ListView, RowsFromTheImportColumn) {
    setUp(1, {{"ER kVp Avg", "kVp Avg", 900}}, {"1", "0", "1"});
    const auto& items = view_->lvwResult->ListItems();
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(1).Text(), "Exposure #1");
    EXPECT_EQ(items.Item(3).Text(), "Exposure #3");
    EXPECT_TRUE(items.Item(1).Checked());
    EXPECT_FALSE(items.Item(2).Checked());
    EXPECT_TRUE(items.Item(3).Checked());
    // The check box reads back through the interface as "1", and a row past the last exposure
    // gives an empty text rather than an error.
    EXPECT_EQ(result_->GetValue(3, 1), "1");
    EXPECT_EQ(result_->GetValue(4, 1), "");

    // Rows beyond the caller's array get empty texts (unchecked).
    result_->pNoOfExposures(4);
    // One flag for four rows: row 1 is ticked from the array, and the rows without an entry are
    // unticked, whatever they were before.
    auto shorter = texts({"1"});
    result_->SetColumnSettings(1, shorter, true);
    EXPECT_EQ(items.Count(), 4);
    EXPECT_FALSE(items.Item(4).Checked());
}

class ListViewLocale : public ListView,
                       public ::testing::WithParamInterface<automation::testing::Separator> {
  protected:
    bool comma() const { return GetParam() == automation::testing::Separator::Comma; }
    // Set when the fixture is constructed. The form and the view are made later, in SetUp, so they
    // are created under this locale.
    automation::ScopedLocale locale_{automation::testing::settingsFor(GetParam())};
};
INSTANTIATE_TEST_SUITE_P(Locales, ListViewLocale,
                         ::testing::Values(automation::testing::Separator::Point,
                                           automation::testing::Separator::Comma),
                         automation::testing::separatorName);

// A coefficient shows the six decimals it was judged by (0.050064 over a limit of 0.05, never
// the detector's two, 0.05), in fixed notation however small (-0.000001, never -1E-06), also
// from an exposure's stored copy, which holds no display pattern; one over a single reading,
// not judged, shows nothing.
TEST_P(ListViewLocale, ACoefficientShowsTheDigitsItWasJudgedBy) {
    setUp(1, {{"ER Exposure Rate", "Exposure Rate", 900}, {"ER CV", "CV", 900}}, {"1", "1"});
    // Shows one coefficient and returns its cell. Each call builds a new result, so no measurement
    // is left over from the call before. The element is shown for exposure 2, but the coefficient
    // is a summary value and is read from row 1. Trim removes padding, so a blank cell compares as
    // "".
    const auto shown = [&](const automation::Variant& value, std::int32_t status,
                           const std::string& format) {
        auto result = std::make_shared<fakes::FakeResult>();
        result->measurements.push_back(
            std::make_shared<fakes::FakeMeasurement>("ER CV", value, status, "", format));
        result_->ShowTestResult(std::make_shared<fakes::FakeTestElement>(900, result), 2);
        return automation::Trim(cell(1, 3));
    };
    // Expected texts are written with a point and turned into the locale's form: the list shows
    // numbers with the user's separator, unlike the grid view.
    const auto local = [&](std::string t) {
        return comma() ? automation::Replace(t, ".", ",") : t;
    };
    // The empty format stands for the stored copy without a display pattern; both rounds must give
    // the same texts.
    for (const char* format : {kCoefficientFormat, ""}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(shown(std::string("0.050064"), 2, format), local("0.050064"));
        EXPECT_EQ(shown(-0.000001, 1, format), local("-0.000001"));
        // The same small number once as text in exponent form: it has to be read as a number first
        // and then written out in fixed notation.
        EXPECT_EQ(shown(std::string("-1e-06"), 1, format), local("-0.000001"));
        EXPECT_EQ(shown(0.00001, 1, format), local("0.00001"));
        EXPECT_EQ(shown(std::string(""), 0, format), "");
    }
}

TEST_P(ListViewLocale, PhantomThicknessUnderItsHeader) {
    // Test 700 with kind 4: ten columns before the phantom thickness at header 11.
    std::vector<std::tuple<std::string, std::string, int>> columns;
    // Nine columns, numbered 2 to 10, follow the import column, so Phantom Thickness comes to
    // header 11 and Mode to header 12.
    for (int c = 2; c <= 10; ++c) {
        columns.emplace_back("K" + std::to_string(c), "C" + std::to_string(c), 600);
    }
    columns.emplace_back("Phantom Thickness", "Phantom Thickness", 900);
    columns.emplace_back("Mode", "Mode", 900);
    setUp(4, columns, {"1", "1"});
    // The value is written to column 10 but appears under header 11, and GetValue finds it at 11.
    // With kind 4, writing and reading this value therefore use different column numbers.
    result_->SetValue(2, 10, "1.5");
    EXPECT_EQ(cell(2, 11), comma() ? "1,5" : "1.5");
    EXPECT_EQ(result_->GetValue(2, 11), comma() ? "1,5" : "1.5");
}

TEST_P(ListViewLocale, ValueTexts) {
    const auto local = [&](std::string t) {
        return comma() ? automation::Replace(t, ".", ",") : t;
    };
    struct Case {
        std::int32_t kind;
        automation::Variant value;
        std::int32_t status;
        std::string shown;
    };
    // A number is rounded to two decimals (80.456 becomes 80.46), but the text "80" gets no
    // decimals added. "0,5" is read as one half under both locales and then shown in the locale's
    // form. The starred text is kept for kind 1 and left empty for kind 2, and the "OL" with
    // status 2 gets no unit.
    const Case cases[] = {
        {1, automation::Variant(80.456), 1, local("80.46 kV")},
        {1, automation::Variant(std::string("80")), 1, "80 kV"},
        {1, automation::Variant(std::string("80.5*")), 1, local("80.5* kV")},
        {3, automation::Variant(std::string("0,5")), 1, local("0.5 kV")},
        {2, automation::Variant(std::string("4.5*")), 1, ""},
        {1, automation::Variant(std::string("80")), 0, " "},
        {1, automation::Variant(std::string("OL")), 2, "OL "},
        {1, automation::Variant(std::string("abc")), 1, "0 kV"},
    };
    for (const Case& c : cases) {
        // Each case has its own view, without a form: showing a result needs no window, and no
        // text from an earlier case can remain.
        auto view = std::make_shared<XResultListView>();
        IHalvexResult& r = *view;
        r.Initialize(true);
        r.DetectorType(c.kind);
        r.AddColumnHeader("Import Waveform", "Import Waveform", 1650);
        r.AddColumnHeader("ER kVp Avg", "kVp Avg", 900);
        r.pNoOfExposures(1);
        auto flags = texts({"1"});
        r.SetColumnSettings(1, flags, true);
        auto result = std::make_shared<FakeResult>();
        result->measurements.push_back(
            std::make_shared<FakeMeasurement>("kVp Avg", c.value, c.status));
        r.ShowTestResult(std::make_shared<FakeTestElement>(200, result), 1);
        EXPECT_EQ(view->lvwResult->ListItems().Item(1).SubItems(1), c.shown)
            << automation::CStr(c.value);
    }
}

TEST_F(ListView, ExposureRateOfTest700AndSummaryRow) {
    setUp(1, {{"ER Exposure Rate", "Exposure Rate", 900}, {"ER CV", "CV", 900}}, {"1", "1", "1"});
    auto result = std::make_shared<FakeResult>();
    // The exposure number is the last character of the key: "...Rate3" belongs in row 3 under "ER
    // Exposure Rate". Of the unit text, the part after "::" reaches the cell, here "R/min".
    result->measurements.push_back(std::make_shared<FakeMeasurement>(
        "ER Maxi. Exposure Rate3", automation::Variant(std::string("5")), 1, "22141::R/min"));
    result->measurements.push_back(std::make_shared<FakeMeasurement>(
        "ER CV", automation::Variant(std::string("0.01")), 1, "22142::%"));
    result_->ShowTestResult(std::make_shared<FakeTestElement>(700, result), 3);
    EXPECT_EQ(cell(3, 2), "5 R/min");
    EXPECT_EQ(cell(1, 3), "0.01 %");  // a summary value stands in row 1
    // Shown again: one sub-item per key, no cell moved.
    result_->ShowTestResult(std::make_shared<FakeTestElement>(700, result), 3);
    // Row 3 has just its exposure rate; the CV went to row 1. A second showing must reuse that
    // sub-item, because an added one would make the count 2.
    EXPECT_EQ(view_->lvwResult->ListItems().Item(3).ListSubItems().Count(), 1);
    EXPECT_EQ(cell(3, 2), "5 R/min");
}

TEST_F(ListView, VisibilityTextAndFailedRow) {
    // HVL has width 0, so it is hidden, yet it is the measurement that fails below. The row has to
    // be marked even though the operator cannot see the failing cell.
    setUp(1, {{"ER kVp Avg", "kVp Avg", 900}, {"ER kVp Max", "kVp Max", 900}, {"ER HVL", "HVL", 0}},
          {"1", "1"});
    auto configuration = automation::createObjectAs<CConfigCommon>("OvantHalvexTest.CConfigCommon");
    auto result = std::make_shared<FakeResult>();
    result->measurements = {
        std::make_shared<FakeMeasurement>("kVp Avg", automation::Variant(std::string("80")), 1),
        std::make_shared<FakeMeasurement>("kVp Max", automation::Variant(std::string("81")), 1),
        std::make_shared<FakeMeasurement>("HVL", automation::Variant(std::string("3")), 2)};
    auto element = std::make_shared<FakeTestElement>(200, result, configuration);
    result_->ShowTestResult(element, 2);
    // The second showing must not add a second visibility list to the configuration.
    result_->ShowTestResult(element, 2);
    const std::string comment = configuration->PrintTheComment();
    // After the first '!' the last three marks belong to the measurement columns: 1 and 1 for the
    // kVp columns, 0 for the hidden HVL.
    EXPECT_EQ(comment.substr(comment.find('!') + 1), "2!1!1!0!");

    const auto& row = view_->lvwResult->ListItems().Item(2);
    EXPECT_TRUE(row.Bold());
    EXPECT_EQ(row.ForeColor(), 255);
    // Item and sub-items carry their own font and colour, so marking the item alone would leave
    // the values in the row unmarked.
    for (const auto& sub : row.ListSubItems()) {
        EXPECT_TRUE(sub->Bold());
        EXPECT_EQ(sub->ForeColor(), 255);
    }
    EXPECT_FALSE(view_->lvwResult->ListItems().Item(1).Bold());

    // Clear keeps labels and checks, empties the measured cells, unmarks.
    result_->Clear();
    EXPECT_EQ(cell(2, 2), "");
    EXPECT_FALSE(view_->lvwResult->ListItems().Item(2).Bold());
    EXPECT_EQ(view_->lvwResult->ListItems().Item(2).Text(), "Exposure #2");
}

TEST_F(ListView, FitColumnsSpreadsTheSpareWidth) {
    setUp(1, {{"ER kVp Avg", "kVp Avg", 900}, {"ER HVL", "HVL", 0}}, {"1"});
    auto& headers = view_->lvwResult->ColumnHeaders();
    // The text lists column numbers, each followed by a comma; false hides the listed column and
    // true, further down, brings it back.
    result_->DisplayAllColumns(false, "3,");
    EXPECT_EQ(headers.Item(3).Width(), 0);
    // Collapsed: nothing to spread; then exactly 1001 twips spare beyond the margin.
    view_->Move(0, 0, 0, 2895);
    // Widths are taken after the collapse, so they are the base from which the next Move spreads.
    const double w1 = headers.Item(1).Width();
    const double w2 = headers.Item(2).Width();
    // 360 is the margin the view keeps free. The spare 1001 is split between the two visible
    // columns in whole twips: 500 each, with one left over. The hidden column 3 gets no share and
    // stays at 0.
    view_->Move(0, 0, w1 + w2 + 360 + 1001, 2895);
    EXPECT_EQ(headers.Item(1).Width(), w1 + 500);
    EXPECT_EQ(headers.Item(2).Width(), w2 + 500);
    EXPECT_EQ(headers.Item(3).Width(), 0);
    result_->DisplayAllColumns(true, "3,");
    // Column 3 was created with width 0, so showing it has to find a usable width instead of
    // restoring the one it was given.
    EXPECT_GT(headers.Item(3).Width(), 0);
}

TEST_F(ListView, ClicksAndTyping) {
    setUp(1, {{"ER kVp Avg", "kVp Avg", 900}, {"ER mA", "mA", 900}},
          {"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"});
    // Right click on the check-box area: only ItemClick.
    auto [x1, y1] = at(2, 1);
    // x = 200 is on the check box of row 2. The click is reported for column 1 with an empty key,
    // and no mouse-down row is raised beside it.
    release(forms::rightButton, 200, y1);
    EXPECT_THAT(clicks_, ElementsAre(Click{2, 1, ""}));
    EXPECT_TRUE(mouseRows_.empty());

    // Below the rows (scroll the last row into view first so its bottom is on the list).
    clicks_.clear();
    // y = 100000 is far below the last row, so no item is hit: the row is reported as -1 and no
    // item click follows.
    release(forms::rightButton, x1, 100000);
    EXPECT_THAT(mouseRows_, ElementsAre(-1));
    EXPECT_TRUE(clicks_.empty());

    // mA cells open only with the override; "1,5" then reads "1.5".
    auto [mx, my] = at(1, 3);
    release(forms::leftButton, mx, my);
    EXPECT_FALSE(view_->txtEdit->Visible());
    result_->MASInputOverride(true);
    // scrollBy takes pixels while rowHeight is in twips, hence the division. Five rows up brings
    // row 7 into view and proves that clicks and the editor follow the scrolled position.
    view_->lvwResult->scrollBy(
        0, static_cast<std::int32_t>(5 * view_->lvwResult->rowHeight() / forms::kTwipsPerPixel));
    clicks_.clear();
    const auto& seventh = view_->lvwResult->ListItems().Item(7);
    // mx from before the scroll still holds, because the list moved vertically; the y value has to
    // come from the item's new Top.
    release(forms::leftButton, mx, static_cast<float>(seventh.Top() + seventh.Height() / 2));
    ASSERT_FALSE(clicks_.empty());
    EXPECT_EQ(clicks_.front(), (Click{7, 3, "ER mA"}));
    EXPECT_TRUE(view_->txtEdit->Visible());
    // The editor sits 10 twips inside the cell, at the row's scrolled position.
    EXPECT_EQ(view_->txtEdit->Top(), seventh.Top() + 10);
    view_->txtEdit->typeText("1,5");
    // The comma is replaced in the editor itself, so the editor and the cell show the same text.
    EXPECT_EQ(view_->txtEdit->Text(), "1.5");
    EXPECT_EQ(cell(7, 3), "1.5");
    EXPECT_EQ(clicks_.back(), (Click{7, 3, "ER mA"}));

    // Enter at the row end moves to the next row's mA cell; on the last row it closes.
    view_->txtEdit->pressKey(13);
    EXPECT_TRUE(view_->txtEdit->Visible());
    // mA is the last column, so Enter has no cell to its right and goes down to row 8.
    EXPECT_EQ(view_->txtEdit->Top(), view_->lvwResult->ListItems().Item(8).Top() + 10);
    result_->MASInputOverride(false);
    // Taking the override away closes an editor that is already open, not just later clicks.
    EXPECT_FALSE(view_->txtEdit->Visible());
}

TEST_F(ListView, ClickedMeasurementColumn) {
    setUp(4, {{"ER mA", "mA", 0}, {"ER mAs", "mAs", 600}}, {"1", "1"});
    result_->MASInputOverride(true);
    result_->ClickedMeasurementColumn("ER mA", "ER mAs", "ER mAsPulse", "ER DosemAs");
    // "ER mA" has width 0 and is passed over, so the next key decides: "ER mAs" is column 3, and
    // the editor opens in row 1.
    EXPECT_THAT(clicks_, ElementsAre(Click{1, 3, "ER mAs"}));
    EXPECT_TRUE(view_->txtEdit->Visible());
    EXPECT_EQ(view_->txtEdit->Left(), view_->lvwResult->ColumnHeaders().Item(3).Left() + 10);

    // This view has columns but no rows. The click is raised for row 1 before the missing row
    // causes the error, so a listener hears of it even though the call throws.
    auto empty = std::make_shared<XResultListView>();
    IHalvexResult& r = *empty;
    r.AddColumnHeader("Import Waveform", "Import Waveform", 1650);
    r.AddColumnHeader("ER mA", "mA", 600);
    std::vector<Click> raised;
    empty->ItemClick.connect([&](std::uint8_t row, std::uint8_t col, std::string key) {
        raised.emplace_back(row, col, key);
    });
    EXPECT_THROW(r.ClickedMeasurementColumn("ER mA", "ER mAs", "", ""), automation::Error);
    EXPECT_THAT(raised, ElementsAre(Click{1, 2, "ER mA"}));
}

}  // namespace
}  // namespace testlib
