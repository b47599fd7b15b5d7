// The edit dialog of the ion-chamber window: a new chamber with its first calibration factor
// (mode 1), a new factor of a chamber (mode 2), or a chamber's name with one of its factors
// (mode 3). OK checks the entries, sends them to the first dosimeter and keeps the state's
// chambers to what the dosimeter confirmed; Cancel changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <forms/TextBox.h>

namespace instrument {

class frmEditIonChamber : public forms::Form {
  public:
    frmEditIonChamber();

    std::uint8_t pSelectedICIndex() const { return static_cast<std::uint8_t>(mSelectedICIndex); }
    void pSelectedICIndex(std::uint8_t value) { mSelectedICIndex = value; }
    std::uint8_t pSelectedCFIndex() const { return static_cast<std::uint8_t>(mSelectedCFIndex); }
    void pSelectedCFIndex(std::uint8_t value) { mSelectedCFIndex = value; }
    bool pCancelClick() const { return mCancelClick; }
    void Formsetting(std::int32_t mode);
    const std::string& modeTitle() const { return mModeTitle; }

    std::shared_ptr<forms::Label> lblIonChamber;
    std::shared_ptr<forms::TextBox> txtICName;
    std::shared_ptr<forms::Label> lblCalFactor;
    std::shared_ptr<forms::TextBox> txtCalFactorName;
    std::shared_ptr<forms::Label> lblCalConstant;
    std::shared_ptr<forms::TextBox> txtCalConstantMantisa;
    std::shared_ptr<forms::Label> lblExponent;
    std::shared_ptr<forms::TextBox> txtCalConstantExponent;
    std::shared_ptr<forms::ComboBox> cmbCalConstantUnit;
    std::shared_ptr<forms::CommandButton> cmdOK;
    std::shared_ptr<forms::CommandButton> cmdCancel;

  private:
    void onOK();
    bool entriesPass();
    void save();
    void saveNewChamber(std::uint32_t serial);
    void saveNewFactor(std::uint32_t serial);
    void saveEdit(std::uint32_t serial);
    // The first field to fill takes the keys as the dialog first shows.
    void focusFirstField();
    void refuse(const std::string& text, const std::string& title, forms::TextBox& box,
                bool select);

    std::int32_t mEditMode = 0;
    std::int32_t mSelectedICIndex = 0;
    std::int32_t mSelectedCFIndex = 0;
    std::string mModeTitle;
    std::string mChamberName;
    std::string mFactorName;
    bool mCancelClick = false;
};

namespace editfilters {
// The key filters of the edit dialog: whether a typed character goes into a box holding text
// with the selection at start, length.
bool nameKey(std::int16_t key);
bool exponentKey(std::int16_t key, const std::string& text, std::int32_t start,
                 std::int32_t length);
bool mantissaKey(std::int16_t key, const std::string& text, std::int32_t start,
                 std::int32_t length);
}  // namespace editfilters

}  // namespace instrument
