// The grid result view of tests 100 and 300: set-up through the interface, values, averages
// and coefficients of variation, pass and fail colours.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/locale.h>
#include <automation/numbers.h>

#include "../../../automation/tests/test_support.h"
#include "testlib/CConfigCommon.h"
#include "testlib/XResultFlxGrid.h"
#include "view_fakes.h"

namespace testlib {
namespace {

using fakes::FakeMeasurement;
using fakes::FakeResult;
using fakes::FakeTestElement;

automation::Array<std::string> texts(std::vector<std::string> values) {
    return automation::Array<std::string>::fromVector(std::move(values));
}

std::shared_ptr<FakeMeasurement> reading(const std::string& key, const std::string& value,
                                         std::int32_t status = 1) {
    return std::make_shared<FakeMeasurement>(key, automation::Variant(value), status);
}

class GridView : public ::testing::Test {
  protected:
    // The window's set-up of test 100 (or 300 with the Adjacent column) for n exposures.
    void setUp(std::int32_t kind, std::uint8_t n,
               const std::vector<std::pair<std::string, int>>& columns, bool test300 = false) {
        IHalvexResult& r = *grid_;
        r.Initialize(true);
        r.DetectorType(kind);
        r.AddColumnHeader("Import Waveform", "Import Waveform", 1650);
        if (test300) {
            r.AddColumnHeader("Adjacent", "Adjacent", 900);
        }
        for (const auto& [key, width] : columns) {
            r.AddColumnHeader(key, key, static_cast<std::int16_t>(width));
        }
        r.pNoOfExposures(n);
        auto flags = texts(std::vector<std::string>(n, "1"));
        r.SetColumnSettings(1, flags, true);
        if (test300) {
            auto adjacent = texts(std::vector<std::string>(n, "1"));
            r.SetColumnSettings(2, adjacent, true);
        } else {
            r.SetValue(static_cast<std::uint8_t>(n + 2), 1, "AVG.");
            r.SetValue(static_cast<std::uint8_t>(n + 3), 1, "CV");
        }
    }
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
    EXPECT_EQ(g.Rows(), 8);
    EXPECT_EQ(g.TextMatrix(5, 0), "AVG.");
    EXPECT_EQ(g.TextMatrix(6, 0), "CV");
    EXPECT_TRUE(bold(5, 0));
    EXPECT_TRUE(bold(6, 0));
    EXPECT_EQ(g.TextMatrix(2, 0), "      Exposure #2");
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

class GridValues : public GridView,
                   public ::testing::WithParamInterface<automation::testing::Separator> {
  protected:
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
        grid_->ShowTestResult(std::make_shared<FakeTestElement>(100, result), 2);
        EXPECT_EQ(grid_->msFlexGrid->TextMatrix(2, 1), c.shown) << c.value;
    }
}

TEST_F(GridView, PlacementAndVisibilityList) {
    setUp(1, 3, {{"ER kVp Avg", 900}, {"ER kVp Max", 900}, {"ER kV PPV", 0}, {"ER Exposure", 900}});
    auto configuration = automation::createObjectAs<CConfigCommon>("OvantHalvexTest.CConfigCommon");
    auto result = std::make_shared<FakeResult>();
    result->measurements = {reading("Import Waveform", "1"), reading("kVp Avg", "80"),
                            reading("kVp Max", "81"), reading("ER Avg kVp Avg", "80.5"),
                            reading("ER kVp Max", "0.47")};
    const auto element = std::make_shared<FakeTestElement>(100, result, configuration);
    grid_->ShowTestResult(element, 1);
    grid_->ShowTestResult(element, 1);
    const auto& g = *grid_->msFlexGrid;
    EXPECT_EQ(g.TextMatrix(1, 1), " 80 kV");
    EXPECT_EQ(g.TextMatrix(5, 1), " 80.5 kV");
    EXPECT_EQ(g.TextMatrix(6, 2), " 0.47 kV");
    const std::string comment = configuration->PrintTheComment();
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
    EXPECT_EQ(g.TextMatrix(2, 0), "     Exposure #2");
    for (std::int32_t c = 0; c < g.Cols(); ++c) {
        EXPECT_TRUE(bold(2, c)) << c;
        EXPECT_EQ(colour(2, c), 255) << c;
    }
    result->measurements[3] = reading("kVp Max", "81", 1);
    grid_->ShowTestResult(std::make_shared<FakeTestElement>(300, result), 2);
    EXPECT_EQ(g.TextMatrix(2, 0), "      Exposure #2");
    EXPECT_FALSE(bold(2, 3));
    EXPECT_EQ(colour(2, 3), 0);
    EXPECT_EQ(colour(2, 1), 255);  // the Adjacent cell no measurement writes stays red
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
    const auto shown = static_cast<std::int32_t>(g.Height() / g.RowHeight(1));
    EXPECT_LE(g.TopRow(), 30);
    EXPECT_GE(g.TopRow() + shown - 1, 30);
    grid_->ShowTestResult(std::make_shared<FakeTestElement>(100, result), 1);
    EXPECT_EQ(g.TopRow(), 1);
}

}  // namespace
}  // namespace testlib
