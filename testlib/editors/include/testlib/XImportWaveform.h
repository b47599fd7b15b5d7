// The exposure list of a configuration page: one row per exposure, column 1 the box that
// chooses whether its waveform is downloaded, further columns the set-points the page adds
// (recognised by their captions). A toolbar adds a row at the end and removes the selected
// one; a click on a cell opens a text box or a list over it. The list's items are the only
// store: every value is held as the text shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <forms/ComboBox.h>
#include <forms/Frame.h>
#include <forms/ImageList.h>
#include <forms/ListView.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <forms/UserControl.h>

#include "testlib/CListView2.h"
#include "testlib/ConfigEditors.h"

namespace testlib {

class XImportWaveform : public forms::UserControl, public ExposureListEditor {
  public:
    XImportWaveform();
    ~XImportWaveform() override;

    std::uint8_t pNoOfExposures() const override { return mNoOfExposures; }
    void pNoOfExposures(std::uint8_t n) override;
    void pMiniNoOfExposures(std::uint8_t n) override { mMiniNoOfExposures = n; }
    // True also closes the cell editors.
    void Locked(bool value) override;
    void Add_Columns(std::int16_t Index, const std::string& Key, const std::string& Caption,
                     std::int16_t Width = 0) override;
    void Remove_Column(std::int16_t Index) override;
    void GetItem(std::uint8_t Col, automation::Array<std::string>& Values,
                 bool ImportWaveform = false) override;
    void SetItem(std::uint8_t Col, const automation::Array<std::string>& Values,
                 bool ImportWaveform = false) override;
    void SetWidth(std::int16_t Width) override;
    void SetValue(std::uint8_t Row, std::uint8_t Col, const std::string& Value) override;
    std::string GetValue(std::uint8_t Row, std::uint8_t Col) override;
    void XImportLostFocus() override;

    std::shared_ptr<forms::Toolbar> tbrShock;
    std::shared_ptr<forms::ImageList> ilistEnabled;
    std::shared_ptr<forms::Frame> Frame1;
    std::shared_ptr<forms::ListView> lvwConfig;
    std::shared_ptr<forms::TextBox> txtEdit;
    std::shared_ptr<forms::ComboBox> cboFSS;
    std::shared_ptr<forms::ComboBox> cboPFCriterion;

  private:
    enum class Kind { checkBox, focalSpot, criterion, addedFiltration, freeText, number };

    Kind kindOf(std::int32_t column) const;
    std::string cellText(std::int32_t row, std::int32_t column) const;
    void writeCell(std::int32_t row, std::int32_t column, const std::string& value);
    std::string readCell(std::int32_t row, std::int32_t column) const;
    std::string rowLabel(std::int32_t row) const;
    void AutoSizeColumns();
    void updateButtons();
    void closeEditors();
    void toolbarClick(forms::Button& button);
    void ToolbarCommand(const std::string& key);
    void addRow();
    void removeRow();
    void filtrationRuleAfterRemove();
    void showZeroMessage();
    std::int32_t hOff() const;
    // Cell editing.
    void listMouseUp(std::int16_t button, float x, float y);
    bool filtrationRuleRow(std::int32_t row);
    void openCombo(forms::ComboBox& combo, forms::ComboBox& other, std::int32_t column);
    void openText(std::int32_t column, bool freeText);
    void placeText();
    void editKeyPress(std::int16_t& key);
    void editKeyUp();
    void comboChosen(forms::ComboBox& combo, bool focalSpot);
    // Escape in an open editor: its cell gets back the text it had when the editor opened
    // (the page told of it as of an edit) and the list has the focus again.
    void cancelText();
    void cancelCombo(forms::ComboBox& combo);
    void hook();

    std::shared_ptr<CListView2> mlvListView;
    std::shared_ptr<CListView2> mlvListViewChild;
    std::int32_t mHeaderHwnd = 0;
    std::uint8_t mNoOfExposures = 0;
    std::uint8_t mMiniNoOfExposures = 0;
    bool mLocked = false;
    bool mMammoFiltration = false;
    bool mHeaderClicked = false;
    bool mTextColumn = false;
    bool opening_ = false;    // a list shown over its cell is not the operator's choice
    std::string editedFrom_;  // the text of the cell under edit when its editor opened
    std::uint8_t mCurrentRow = 0;
    std::uint8_t mCurrentColumn = 0;
    std::weak_ptr<forms::ListItem> mCurrentItem;
    std::weak_ptr<forms::ListItem> mCheckedItem;
};

}  // namespace testlib
