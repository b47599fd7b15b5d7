// The ion-chamber window: the dosimeter's chambers and the calibration factors of the chosen
// one, from the library-wide ion-chamber state. Continue selects the pair in the state and
// in every dosimeter; Cancel changes nothing.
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
    void pCancelClick(bool value) { mCancelClick = value; }

    std::shared_ptr<forms::ListBox> lstIonChamber;
    std::shared_ptr<forms::ListBox> lstCalFactor;
    std::shared_ptr<forms::CommandButton> cmdAdd;
    std::shared_ptr<forms::CommandButton> cmdEdit;
    std::shared_ptr<forms::CommandButton> cmdDelete;
    std::shared_ptr<forms::CommandButton> cmdContinue;
    std::shared_ptr<forms::CommandButton> cmdCancel;
    std::shared_ptr<forms::Label> lblIonChamber;
    std::shared_ptr<forms::Label> lblCalFactor;

  private:
    void onLoad();
    void fillCalFactors();
    void onContinue();

    bool mCancelClick = false;
};

}  // namespace instrument
