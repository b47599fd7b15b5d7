// The ion-chamber window: "No Ion Chamber", the dosimeter's chambers and "New" in the first
// list, the chosen chamber's calibration factors and "New" in the second, the factor's
// constant below. Choosing "New" adds through the edit dialog; Edit and Delete open theirs;
// Continue selects the pair in the state and in every dosimeter; Cancel changes nothing.
#pragma once

#include <memory>

#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <forms/ListBox.h>

namespace instrument {

class frmIonChamberSetup : public forms::Form {
  public:
    frmIonChamberSetup();

    bool pCancelClick() const { return mCancelClick; }

    std::shared_ptr<forms::Label> lblIonChamber;
    std::shared_ptr<forms::Label> lblCalFactor;
    std::shared_ptr<forms::ListBox> lstIonChamber;
    std::shared_ptr<forms::ListBox> lstCalFactor;
    std::shared_ptr<forms::Label> lblCalConstant;
    std::shared_ptr<forms::CommandButton> cmdEdit;
    std::shared_ptr<forms::CommandButton> cmdDelete;
    std::shared_ptr<forms::CommandButton> cmdContinue;
    std::shared_ptr<forms::CommandButton> cmdCancel;

  private:
    void LoadIonChamberLists();
    void SetButtonsEnabled(bool enabled);
    void onChamberClick();
    void onCalFactorClick();
    void onNewChamber();
    void onNewCalFactor();
    void onEdit();
    void onDelete();
    void onContinue();
    bool isNewEntry(const forms::ListBox& list) const;
    // "New" opens its dialog when a person picks it: a click, or Space on it. An arrow that
    // reaches it only selects it. clicked is set by the list's Click handler.
    void openNewOnPick(forms::ListBox& list, bool& clicked, void (frmIonChamberSetup::*open)());
    // "New" picked where it is already selected (no Click comes): its dialog opens.
    void openNewChamberChosenAgain();
    void openNewFactorChosenAgain();
    void disableEditWithoutChambers();

    std::int32_t mChamberListIndex = 0;
    std::int32_t mCalFactorListIndex = 0;
    bool mFillingChamberList = false;
    bool mFillingCalFactorList = false;
    bool mCancelClick = false;
    bool mChamberClicked = false;
    bool mCalFactorClicked = false;
    bool mArrowSelects = false;  // an arrow key is moving a list's selection
};

}  // namespace instrument
