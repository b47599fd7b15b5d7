// The exposure grid of the radiographic linearity page: per exposure an import box with its
// label, an adjacent box (none for the first exposure), the focal spot and the Set mA or
// Set mAs value. The boxes are pictures the page toggles on ItemClickEvent; the focal spot
// and the value are edited over their cells. Column numbers 1 to 4 are grid columns 0 to 3.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <forms/ComboBox.h>
#include <forms/FlexGrid.h>
#include <forms/ImageList.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <forms/UserControl.h>

#include "testlib/CListView2.h"
#include "testlib/ConfigEditors.h"

namespace testlib {

class XFlexGrid : public forms::UserControl, public ExposureGridEditor {
  public:
    XFlexGrid();
    ~XFlexGrid() override;

    std::uint8_t pNoOfExposures() const override { return mNoOfExposures; }
    void pNoOfExposures(std::uint8_t bNoOfExp) override;
    void Initialize() override;
    void Remove_Column(std::int16_t iItem) override;
    void Add_Columns(std::int16_t iIndex, const std::string& sKey, const std::string& sName,
                     std::int16_t iwidth) override;
    void Remove_Row(std::int16_t iItem) override;
    // True also closes the cell editors.
    void Locked(bool fLock) override;
    void GetItem(std::uint8_t bColumnIndex, automation::Array<std::string>& sData) override;
    void SetItem(std::uint8_t mbSelColIndex, const automation::Array<std::string>& sData,
                 bool fCheckBox = false) override;
    void SetWidth(std::int16_t iwidth) override;
    void SetValue(std::uint8_t bRowNumber, std::uint8_t bColumnNumber, const std::string& sValue,
                  bool fCheckBox) override;
    std::string GetValue(std::uint8_t bRowNumber, std::uint8_t bColumnNumber) override;
    void XImportLostFocus() override;
    void pMiniNoOfExposures(std::uint8_t bMiniNoOfExp) override {
        mMiniNoOfExposures = bMiniNoOfExp;
    }

    std::shared_ptr<forms::FlexGrid> MSFlexGrid1;
    std::shared_ptr<forms::Toolbar> tbrShock;
    std::shared_ptr<forms::ImageList> ilistEnabled;
    std::shared_ptr<forms::ImageList> ImageList1;  // "ticked", "empty"
    std::shared_ptr<forms::TextBox> txtEdit;
    std::shared_ptr<forms::ComboBox> cboFSS;

  private:
    enum class Colours { plain, highlighted, edit };

    std::string label(std::int32_t exposure) const;
    forms::PicturePtr box(bool ticked) const;
    void AutoSizeColumns();
    void updateButtons();
    void hideEditors();
    void toolbarClick(forms::Button& button);
    void ToolbarCommand(const std::string& key);
    void AppendExposureRow();
    void removeExposure();
    void resizeArrays(std::size_t count);
    void colourRow(std::int32_t row, Colours colours, std::int32_t exceptCol = -1);
    void colourAllRows(Colours colours);
    void gridMouseDown(std::int16_t button, float y);
    void gridMouseUp(std::int16_t button, float x, float y);
    void gridKeyDown(std::int16_t& keyCode, std::int16_t shift);
    void openText();
    void placeText();
    void openFocalSpot();
    void editKeyPress(std::int16_t& key);
    void editKeyUp();
    void focalSpotChosen();
    // Escape in an open editor: its cell gets back the text it had when the editor opened
    // (the page told of it as of an edit) and the grid has the focus again.
    void cancelText();
    void cancelFocalSpot();
    void wheel(std::int32_t rotation);
    void hook();

    std::shared_ptr<CListView2> mlvFlexView;
    std::uint8_t mNoOfExposures = 0;
    std::uint8_t mMiniNoOfExposures = 0;
    bool mLocked = false;
    bool opening_ = false;    // the list shown over its cell is not the operator's choice
    std::string editedFrom_;  // the text of the cell under edit when its editor opened
    std::uint8_t mCurrentColumn = 0;
    std::uint8_t mCurrentRow = 0;
    std::vector<std::string> mImportWaveform;
    std::vector<std::string> mAdjacent;
    std::vector<std::string> mFocalSpot;
    std::int32_t mLastRow = 0;
};

}  // namespace testlib
