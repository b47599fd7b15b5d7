// The grid result view of tests 100 and 300: one flex grid, row 0 the captions, rows 1 to N
// the exposures, for test 100 the "AVG." row N + 2 and the "CV" row N + 3. Column 0 carries
// each exposure's caption and import-waveform check picture; on test 300 column 1 the
// Adjacent check pictures. Interface column c is grid column c - 1.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <automation/event.h>
#include <forms/FlexGrid.h>
#include <forms/ImageList.h>
#include <forms/Label.h>
#include <forms/Picture.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>
#include <host/IMeasurement.h>

#include "testlib/CListView2.h"
#include "testlib/IHalvexResult.h"

namespace testlib {

class XResultFlxGrid : public forms::UserControl, public IHalvexResult {
  public:
    XResultFlxGrid();
    ~XResultFlxGrid() override;

    void Limits(const std::shared_ptr<host::ILimitData>&) override {}
    void Clear() override;
    void ShowTestResult(const std::shared_ptr<host::ITestElement>& iteTest,
                        std::uint8_t bWaveFormIndex) override;
    void UpdateTestResult(bool fTestStatus, std::uint8_t bWaveFormIndex) override;
    void SelectStandard(const std::string&, const std::string&, bool) override {}
    void AddColumnHeader(const std::string& sKey, const std::string& sName,
                         std::int16_t iwidth = 0) override;
    std::uint8_t pNoOfExposures() const override { return mNoOfExposures; }
    void pNoOfExposures(std::uint8_t value) override;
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
    std::int32_t NoOfColumnHeaders() const override { return msFlexGrid->Cols(); }
    // Opens the editor on the first exposure's first shown mA-group column among the keys.
    void ClickedMeasurementColumn(const std::string& smAKey, const std::string& smAsKey,
                                  const std::string& smAPulseKey,
                                  const std::string& sDosePulseKey) override;

    automation::Event<std::uint8_t, std::uint8_t, std::string> ItemClick;
    automation::Event<std::int16_t&, std::int16_t&, float&, float&, std::int32_t> MouseDown;

    std::shared_ptr<forms::FlexGrid> msFlexGrid;
    std::shared_ptr<forms::TextBox> txtEdit;
    std::shared_ptr<forms::Label> lblTextWidth;
    // The check pictures of the import and adjacency flags, drawn on the image list's mask
    // colour: set and cleared.
    std::shared_ptr<forms::ImageList> ImageList1;
    forms::PicturePtr checkedPicture;
    forms::PicturePtr uncheckedPicture;

  private:
    std::string indent(bool failed) const;
    std::string exposureCaption(std::int32_t exposure, bool failed) const;
    bool picturesShown() const;
    void AutoFitColumns();
    void wheel(std::int32_t rotation);
    std::string ColumnVisibilityList(std::int32_t testID, std::int32_t exposure) const;
    std::string valueText(host::IMeasurement& m) const;
    void ShowMeasurement(host::IMeasurement& m, std::int32_t e, std::int32_t p, bool pass);
    void paintRow(std::int32_t row, bool pass, bool background);
    void scrollTo(std::int32_t e);
    void gridMouseDown(std::int16_t button, float x, float y);
    void gridMouseUp(std::int16_t button, std::int16_t shift, float x, float y);
    void paintSelected();
    void showUnselected();
    void toggle(std::vector<std::string>& flags, std::int32_t row);
    // Toggles the check mark of (row, col) where it can change, tells the window
    // (ItemClick) and shows the row selected.
    void tick(std::int32_t row, std::int32_t col);
    void gridKeyUp(std::int16_t keyCode, std::int16_t shift);
    bool hasText(std::int32_t row) const;
    std::int32_t shownRowAt(float y) const;
    bool maColumn(std::int32_t col) const;
    std::int32_t firstMaColumn(const std::vector<std::string>& keys, std::string* matched) const;
    void openEditor();
    void editKeyPress(std::int16_t& keyAscii);
    void editEnter();
    void editKeyUp();
    void raiseItemClick(std::int32_t row, std::int32_t col, const std::string& key);
    void raiseMouseDown(std::int16_t button, std::int16_t shift, float x, float y,
                        std::int32_t row);
    void setFlag(std::vector<std::string>& flags, std::int32_t index, const std::string& value);
    static std::string flag(const std::vector<std::string>& flags, std::int32_t index);

    std::shared_ptr<CListView2> mlvFlexView;
    std::uint8_t mNoOfExposures = 0;
    std::uint8_t mLastColumn = 0;
    std::vector<std::string> mImportWaveformFlags;
    std::vector<std::string> mAdjacentFlags;
    bool mHasAdjacentColumn = false;
    std::int32_t mLastShownExposure = 0;
    bool mShowAllColumns = false;
    std::int32_t mSavedRow = 0;
    std::int32_t mDetectorType = 0;
    bool mMASInputOverride = false;
    bool mDosimeterModeSet = false;
    std::int32_t mEditColumn = 0;
    bool mIgnoreScroll = false;
    // The key of each column: the mA group is found by key, whatever the captions' language.
    std::vector<std::string> mColumnKeys;
};

}  // namespace testlib
