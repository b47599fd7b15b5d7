// The list result view: one row per exposure, one column per measurement key, failed rows in
// bold red, the set-up columns ("Mode", "Phantom Thickness") and, while the mA values are
// entered by hand, the mA group editable in place. Column numbers: the readers (GetValue,
// GetColumnSettings) take header position k, the writers (SetValue, SetColumnSettings)
// header position k + 1, for k >= 2.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <automation/event.h>
#include <forms/ListView.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>
#include <host/IMeasurement.h>
#include <host/IResultData.h>
#include <host/IStandardCollection.h>

#include "testlib/CListView2.h"
#include "testlib/IHalvexResult.h"

namespace testlib {

class XResultListView : public forms::UserControl, public IHalvexResult {
  public:
    XResultListView();
    ~XResultListView() override;

    void Limits(const std::shared_ptr<host::ILimitData>& limits) override;
    void Clear() override;
    void ShowTestResult(const std::shared_ptr<host::ITestElement>& iteTest,
                        std::uint8_t bWaveFormIndex) override;
    void UpdateTestResult(bool, std::uint8_t) override {}
    void SelectStandard(const std::string&, const std::string&, bool) override {}
    void AddColumnHeader(const std::string& sKey, const std::string& sName,
                         std::int16_t iwidth = 0) override;
    std::uint8_t pNoOfExposures() const override { return mNoOfExposures; }
    void pNoOfExposures(std::uint8_t value) override { mNoOfExposures = value; }
    void SetValue(std::uint8_t bRow, std::uint8_t bCol, const std::string& sText) override;
    std::string GetValue(std::uint8_t bRow, std::uint8_t bCol) override;
    void Initialize(bool fCheckBox = true,
                    const std::shared_ptr<host::ITestElement>& mitelement = nullptr) override;
    void UnInitialize() override;
    void SetColumnSettings(std::uint8_t bColIndex, automation::Array<std::string>& sData,
                           bool fCheckBox = false) override;
    void GetColumnSettings(std::uint8_t bColIndex, automation::Array<std::string>& sData) override;
    void DisplayAllColumns(bool fVisible, const std::string& sColNums) override;
    void RemoveColumns() override;
    void DetectorType(std::int32_t lDetectorType) override { mDetectorType = lDetectorType; }
    void MASInputOverride(bool value) override;
    std::int32_t NoOfColumnHeaders() const override;
    void ClickedMeasurementColumn(const std::string& smAKey, const std::string& smAsKey,
                                  const std::string& smAPulseKey,
                                  const std::string& sDosePulseKey) override;

    // Row, column, key (empty, or the column's key).
    automation::Event<std::uint8_t, std::uint8_t, std::string> ItemClick;
    // Button, Shift, X, Y (twips, scroll-adjusted), row (-1 off the rows).
    automation::Event<std::int16_t&, std::int16_t&, float&, float&, std::int32_t> MouseDown;

    std::shared_ptr<forms::ListView> lvwResult;
    std::shared_ptr<forms::TextBox> txtEdit;

  private:
    std::int32_t rowCount() const;
    std::int32_t columnCount() const;
    bool hiddenColumn(std::int32_t column) const;
    std::string ColumnVisibilityText(std::int32_t testID) const;
    void ShowMeasurement(host::IMeasurement& measurement, std::uint8_t exposureRow,
                         std::uint8_t column, bool rowPassed);
    void MarkRow(forms::ListItem& row, bool exposureCell, std::uint8_t exposureRow, bool rowPassed);
    void MarkAllRows(bool rowPassed);
    void FitColumns();
    std::int32_t GetHorizontalScrollPos() const;
    std::int32_t GetVerticalScrollPos() const;
    // A coefficient (its row's format kCoefficientFormat, or its key on an exposure's copy)
    // shows the six decimals it is judged by, in fixed notation.
    std::string cellText(const std::string& value, std::int32_t status, const std::string& key,
                         const std::string& unit, const std::string& format) const;
    // What a left click on the cell would do: open it as text (1), as a number (0), not (-1).
    std::int32_t editorKind(std::int32_t column) const;
    void raiseItemClick(std::int32_t row, std::int32_t column, const std::string& key);
    void raiseMouseDown(std::int16_t button, std::int16_t shift, float x, float y,
                        std::int32_t row);
    void listMouseUp(std::int16_t button, std::int16_t shift, float x, float y);
    void openEditor();
    void hideEditor();
    void editKeyPress(std::int16_t& keyAscii);
    void editEnter();
    void editKeyUp();

    std::shared_ptr<CListView2> mlvListView;
    std::shared_ptr<forms::ListItem> mItem;
    std::uint8_t mNoOfExposures = 0;
    std::uint8_t mCol = 0;
    std::uint8_t mRow = 0;
    bool mEditingTextColumn = false;
    bool mShowAllColumns = false;
    std::int32_t mWaveformIndex = 0;
    std::int32_t mDetectorType = 0;
    bool mMASInputOverride = false;
    std::shared_ptr<host::IResultData> result_;
    std::shared_ptr<host::IStandardCollection> standards_;
};

}  // namespace testlib
