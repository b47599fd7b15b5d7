// The survey's result view (test ID 1300): ten pages picked in lstMQSA, each a frame in
// Picture1 with text fields, page grids (flex grids whose yellow cells take entries) or, on
// Assembly Evaluation, the 49-item checklist. Every entry goes straight into the element's
// CResultMQSA, grid cells on each key release together with the values derived from them;
// the view keeps no document of its own. Events, raised by name: "MQSAClick"(item Byte,
// column Byte) and "MQSAHelpText"(text String).
//
// Every procedure skips a step that fails and goes on; every member reports success.
//
// Decisions: the date parts of a stored date are read first and set in one write (a part
// that makes no date leaves the record as it is); the Enter walk makes one pass over its
// grid and brings the next input cell into view; an empty checklist description takes its
// row; the page list is cleared before it is filled; with one control reading the standard
// deviation is emptied; the overall AEC mean divides by the filled cells; UnInitialize also
// ends the editor's wheel hook.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <automation/array.h>
#include <automation/event.h>
#include <forms/DTPicker.h>
#include <forms/FlexGrid.h>
#include <forms/Frame.h>
#include <forms/ImageList.h>
#include <forms/Label.h>
#include <forms/ListBox.h>
#include <forms/PictureBox.h>
#include <forms/SurveyGrid.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>

#include "testlib/CListView2.h"
#include "testlib/IHalvexResult.h"
#include "testlib/SurveyTables.h"

namespace host {
class IMeasurement;
class IStandardCollection;
}  // namespace host

namespace testlib {

class CResultMQSA;

class XResultMQSA : public forms::UserControl, public IHalvexResult {
  public:
    XResultMQSA();
    ~XResultMQSA() override;

    // --- IHalvexResult
    void Limits(const std::shared_ptr<host::ILimitData>& limits) override;
    void Clear() override {}
    void ShowTestResult(const std::shared_ptr<host::ITestElement>& iteTest,
                        std::uint8_t bWaveFormIndex) override;
    void UpdateTestResult(bool, std::uint8_t) override {}
    void SelectStandard(const std::string&, const std::string&, bool) override {}
    void AddColumnHeader(const std::string& sKey, const std::string& sName,
                         std::int16_t iwidth = 0) override;
    std::uint8_t pNoOfExposures() const override { return 0; }
    void pNoOfExposures(std::uint8_t) override {}
    void SetValue(std::uint8_t bRow, std::uint8_t bCol, const std::string& sText) override;
    std::string GetValue(std::uint8_t bRow, std::uint8_t bCol) override;
    void Initialize(bool fCheckBox = true,
                    const std::shared_ptr<host::ITestElement>& mitelement = nullptr) override;
    void UnInitialize() override;
    void SetColumnSettings(std::uint8_t bColIndex, automation::Array<std::string>& sData,
                           bool fCheckBox = false) override;
    void GetColumnSettings(std::uint8_t, automation::Array<std::string>&) override {}
    void DisplayAllColumns(bool, const std::string&) override {}
    void RemoveColumns() override {}
    void DetectorType(std::int32_t) override {}
    void MASInputOverride(bool) override {}
    std::int32_t NoOfColumnHeaders() const override { return 0; }
    void ClickedMeasurementColumn(const std::string&, const std::string&, const std::string&,
                                  const std::string&) override {}

    // Item (1-49), column (2 Pass, 3 Fail, 4 NA).
    automation::Event<std::uint8_t, std::uint8_t> MQSAClick;
    automation::Event<std::string> MQSAHelpText;

    // --- Controls (the view's own, then the pages' in page order).
    std::shared_ptr<forms::ListBox> lstMQSA;
    std::shared_ptr<forms::PictureBox> Picture1;
    std::shared_ptr<forms::TextBox> txtCommentRSide;
    std::shared_ptr<forms::TextBox> txtCommentBSide;
    std::shared_ptr<forms::TextBox> Text1;
    std::shared_ptr<forms::TextBox> txtEdit;
    std::shared_ptr<forms::ImageList> ImageList1;

    std::shared_ptr<forms::Frame> fraGeneralInformation;
    std::shared_ptr<forms::TextBox> txtSite, txtTech, txtRoomid, txtXRayUnitManufacturer,
        txtXrayUnitModel, txtProcessorManufacturer, txtProcessorModel, txtFilmManufacturer,
        txtGenInfoFilmType, txtScreenManufacturer, txtGenInfoScreenType;
    std::shared_ptr<forms::DTPicker> DTPicker1;

    std::shared_ptr<forms::Frame> fraEvaluation;
    std::shared_ptr<forms::FlexGrid> flxEvaluation;

    std::shared_ptr<forms::Frame> fraGeneralTest;
    std::shared_ptr<forms::SurveyGrid> sGridResult;

    std::shared_ptr<forms::Frame> fraCollimation;
    std::shared_ptr<forms::TextBox> txtSID;
    std::shared_ptr<forms::FlexGrid> flxDeviation2, flxDeviation1, flxAlignment;
    std::shared_ptr<forms::Label> lblDeviation1, lblDeviation2, lblAlignment;

    std::shared_ptr<forms::Frame> fraResolution;
    std::shared_ptr<forms::TextBox> txtXrayTubeManufacturer, txtXrayTubeModel;
    std::shared_ptr<forms::FlexGrid> flxResolution;

    std::shared_ptr<forms::Frame> fraAEC;
    std::shared_ptr<forms::TextBox> txtAECposition, txtDensityControl, txtsmallcassetteID,
        txtLargecassetteID;
    std::shared_ptr<forms::FlexGrid> flxThicknesskvpTracking, flxImageModeTracking,
        flxOverallAECPerformance, flxDensityControlFunction;
    std::shared_ptr<forms::Label> lblThicknesskvpTracking, lblImageModeTracking,
        lblOverallAECPerformance, lblDensityControlFunction;

    std::shared_ptr<forms::Frame> fraUniformity;
    std::shared_ptr<forms::TextBox> txtUniformityScreenType, txtProcessorused,
        txtUniformityFilmType, txtkVpsetting, txtFocalspot, txtAECdensitycontrol,
        txtSmallCassetteSize, txtSmallCassetteFilmEmulsion, txtLargeCassetteSize,
        txtLargeCassetteFilmEmulsion;
    std::shared_ptr<forms::FlexGrid> flxSmallCassettes, flxLargeCassettes;

    std::shared_ptr<forms::Frame> fraArtifactEval;
    std::shared_ptr<forms::TextBox> txtTypeofattenuator, txtAEkVpsetting, txtAttenuatorThickness,
        txtDensitycontrolsetting;
    std::shared_ptr<forms::FlexGrid> flxArtifactEval;

    std::shared_ptr<forms::Frame> fraImageQuality;
    std::shared_ptr<forms::TextBox> txtPhantomused, txtCassettesize, txtAECdetectorposition,
        txtCassette;
    std::shared_ptr<forms::FlexGrid> flxImageQuality;
    std::shared_ptr<forms::DTPicker> DTPickerImageQuality;

    std::shared_ptr<forms::Frame> fraViewbox;
    std::shared_ptr<forms::FlexGrid> flxViewboxLuminanceandRoomllluminance;

    // --- State, by the names the view's procedures share (read by tests).
    std::shared_ptr<CResultMQSA> mResultMQSA;
    std::shared_ptr<forms::FlexGrid> mCurrentGrid;
    std::shared_ptr<forms::Frame> mCurrentFrame;
    std::int32_t mCurrentGridID = 0;
    std::uint8_t mPageIndex = 0;
    std::int32_t mCellInputKind = 1;
    bool mMoveNextPending = false;
    std::int32_t mHookedGridHwnd = 0;
    bool mEnterKeyBusy = false;
    std::shared_ptr<CListView2> mMouseWheelScroll;

    // --- Procedures the controls' events run (public for the tests that drive them).
    void UserControl_Resize();
    void AutoSizeGridColumns(forms::FlexGrid& grid);
    void mMouseWheelScroll_MouseWheelEventMQSA(std::int32_t& rotation);
    void mMouseWheelScroll_MouseWheelEventMQSATB();
    void CalculateMQSAGrid();
    void PrepareMQSAGridMerge();
    // The grid of a grid number (1-13), nullptr for any other.
    std::shared_ptr<forms::FlexGrid> gridOf(std::int32_t id) const;

    // Input colours: any text, an unsigned number, a number with sign.
    static constexpr forms::Color kText = 0xC0FFFF;
    static constexpr forms::Color kUnsigned = 0xC0FFFE;
    static constexpr forms::Color kSigned = 0xC0FFFD;

  private:
    // The frame: the list of pages, each page's own steps, the help text, the fields' load.
    void lstMQSA_Click();
    void pageSpecificSteps();
    void raiseHelpText(const std::string& key);
    void loadFields();
    void loadSurveyDate();

    // The pages' grids: built, laid out, focused, clicked and filled from the stored tables.
    void BuildMQSAPages();
    void layoutGrids();
    void gridGotFocus(forms::FlexGrid& grid);
    void gridClick(std::int32_t id);
    void flxArtifactEval_Click();
    void flxOverallAECPerformance_Click();
    void gridScroll(const forms::FlexGrid& grid);
    // A stored table shown in its grid: number cells in the user's decimal separator, as the
    // view's own numbers are, whatever the locale they were stored in.
    void FillGridFromTable(forms::FlexGrid& grid, const automation::Array<std::string>& table,
                           SurveyTableId id);
    void FillAECGridsFromTable(forms::FlexGrid& grid, const automation::Array<std::string>& table);
    void FillArtifactGridFromTable(forms::FlexGrid& grid,
                                   const automation::Array<std::string>& table);
    std::shared_ptr<forms::Frame> frameOfGrid(std::int32_t id) const;

    // The checklist of the assembly items.
    void ShowAssemblyItemStatus(const std::shared_ptr<host::IMeasurement>& item, std::uint8_t row);
    void FillAssemblyGrid(std::uint8_t row, std::uint8_t code);
    void checkCell(std::int32_t row, std::int32_t col, bool ticked, std::int32_t indent);
    void sGridResult_MouseDown(std::int16_t button);
    void sGridResult_ColumnWidthChanged(std::int32_t column, std::int32_t& newWidth);

    // The cell editor over a grid (text or date) and the keys that move between cells.
    void ShowCellEditor();
    void placeTextEditor();
    void showDateEditor();
    // Whether an input cell was found (none past the grid's last: the editor closes).
    bool MoveToNextInputCell();
    void bringCurrentCellIntoView();
    void FocusCurrentGrid();
    void txtEdit_KeyPress(std::int16_t& keyAscii);
    void txtEdit_KeyUp();
    // The keyboard on a page grid: Space, Enter and F2 act as a click on its current cell,
    // a character typed on an input cell opens the editor with it; Escape in the editor
    // gives the cell back the text it had when the editor opened.
    void gridKeyDown(std::int32_t id, std::int16_t& keyCode, std::int16_t shift);
    void gridKeyPress(std::int32_t id, std::int16_t& keyAscii);
    // A paste on a page grid (its keys, the middle button on a cell) goes into the current
    // input cell's editor, opened as a typed character opens it; whether it opened.
    bool openEditorToPaste(std::int32_t id);
    void gridMouseDown(std::int32_t id, std::int16_t button);
    void cancelCellEdit();
    void txtEdit_LostFocus();
    void DTPickerImageQuality_Change();
    void cassetteSize_KeyPress(std::int16_t& keyAscii);
    void HookGridMouseWheel(std::int32_t hwnd);
    void UnhookGridMouseWheel();
    void ensureWheelObject();

    // The fields and comments beside the grids.
    void connectFields();
    void txtSID_KeyPress(std::int16_t& keyAscii);
    void txtSID_Change();
    void DTPicker1_Change();
    void comment_GotFocus(forms::TextBox& box);
    void comment_LostFocus(forms::TextBox& box);
    void comment_Change(forms::TextBox& box);

    // What a page computes from its grids, written back to the record.
    void copyBack(forms::FlexGrid& grid, std::int32_t tableId);
    void calculateCollimation();
    void calculateAEC();
    void calculateDensityControl();
    void calculateCassettes(forms::FlexGrid& grid, std::int32_t tableId);
    void calculateImageQuality();
    double sid() const;

    std::shared_ptr<host::ITestElement> mTestElement;
    std::shared_ptr<host::IStandardCollection> mStandards;
    std::array<std::shared_ptr<forms::FlexGrid>, 14> grids_{};  // by grid number; 0 unused
    // The cell the text editor opened on, and its text then (for Escape).
    struct EditedCell {
        std::shared_ptr<forms::FlexGrid> grid;
        std::int32_t id = 0;
        std::int32_t row = 0;
        std::int32_t col = 0;
        std::string text;
    };
    EditedCell mEditedCell;
    std::array<std::shared_ptr<forms::Frame>, 10> frames_{};  // by page
};

}  // namespace testlib
