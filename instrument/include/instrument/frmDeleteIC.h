// The delete dialog of the ion-chamber window: chambers and the chosen chamber's calibration
// factors with a check box each; Ctrl+A marks everything. Delete asks, sends the deletions
// to the first dosimeter and keeps in the state's chambers what it did not confirm.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <forms/ListView.h>

#include "instrument/IonChambers.h"

namespace instrument {

class frmDeleteIC : public forms::Form {
  public:
    frmDeleteIC();

    void pSelectedICIndex(std::uint8_t value) { mChamberRow = value + 1; }
    void pSelectedCFIndex(std::uint8_t value) { mFactorRow = value + 1; }
    bool pCancelClick() const { return mCancelClick; }
    // The marks of the working copy, as Delete would use them.
    const std::vector<IonChamberRecord>& workList() const { return mWorkList; }

    std::shared_ptr<forms::Label> lblIonChamber;
    std::shared_ptr<forms::Label> lblCalFactor;
    std::shared_ptr<forms::ListView> lstVIonChamber;
    std::shared_ptr<forms::ListView> lstVCalFactor;
    std::shared_ptr<forms::Label> lblCalConstant;
    std::shared_ptr<forms::Label> lblWaitMsg;
    std::shared_ptr<forms::CommandButton> cmdDelete;
    std::shared_ptr<forms::CommandButton> cmdCancel;

  private:
    void onLoad();
    void showFactors();
    void showConstant();
    void checkChamber(forms::ListItem& item);
    void checkFactor(forms::ListItem& item);
    void markAll(std::int16_t key, std::int16_t shift);
    void onDelete();
    IonChamberRecord* selectedChamber();

    std::int32_t mChamberRow = 0;
    std::int32_t mFactorRow = 0;
    bool mCancelClick = false;
    std::vector<IonChamberRecord> mWorkList;
};

}  // namespace instrument
