// The dosimeter's settings: air density correction, user-set temperature and pressure with
// their units, reference temperature, mode, automatic reset, dose and dose-rate units, frame
// rate, the internal sensors' offsets and whether the dosimeter is used. SettingsChanged
// names the property that changed. The user-set temperature and pressure keep a base value
// (°C, mmHg) from which a unit change recomputes the shown number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <forms/CheckBox.h>
#include <forms/ComboBox.h>
#include <forms/Frame.h>
#include <forms/Label.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>

#include "testlib/ConfigEditors.h"

namespace testlib {

class XTavrinSettings : public forms::UserControl, public DosimeterSettingsEditor {
  public:
    XTavrinSettings();

    bool AirDensityCorrection() const override;
    void AirDensityCorrection(bool value) override;
    bool UserSetTemperature() const override;
    void UserSetTemperature(bool value) override;
    bool UserSetPressure() const override;
    void UserSetPressure(bool value) override;
    bool AutoReset() const override;
    void AutoReset(bool value) override;
    float TemperatureValue() const override;
    void TemperatureValue(float value) override;
    float PressureValue() const override;
    void PressureValue(float value) override;
    float InternalPressureOffset() override;
    void InternalPressureOffset(float value) override;
    float InternalTemperatureOffset() override;
    void InternalTemperatureOffset(float value) override;
    std::int32_t ReferenceTemperature() const override;
    void ReferenceTemperature(std::int32_t value) override;
    std::int32_t TVMode() const override;
    void TVMode(std::int32_t value) override;
    std::int32_t TVDoseUnit() const override;
    void TVDoseUnit(std::int32_t value) override;
    std::int32_t TVDoseRateUnit() const override;
    void TVDoseRateUnit(std::int32_t value) override;
    std::int32_t TVTemperatureUnit() const override;
    void TVTemperatureUnit(std::int32_t value) override;
    std::int32_t TVPressureUnit() const override;
    void TVPressureUnit(std::int32_t value) override;
    std::string TVFrameRate() const override;
    void TVFrameRate(const std::string& value) override;
    bool TVDetector() const override;
    void TVDetector(bool value) override;
    bool Initialization() const override { return initialization_; }
    void Initialization(bool value) override { initialization_ = value; }
    // Disables the 21 inputs; while it holds no rule enables them. False enables all 21.
    void Locked(bool value) override;

    // The base values: °C and mmHg, empty until the shown number first changes.
    const std::string& StoreTemperature() const { return storeTemperature_; }
    const std::string& StorePressure() const { return storePressure_; }
    bool LockUpdate() const { return lockUpdate_; }
    void LockUpdate(bool value) { lockUpdate_ = value; }

    std::shared_ptr<forms::Frame> fraMode, fraDetector, fraUnits, fraSensorAdj;
    std::shared_ptr<forms::Label> lblAutoDenCorrection, lblUserSetTemp, lblAutoTemperatureUnit,
        lblUserSetPressure, lblAutoPressureUnit, lblRefTemperature, lblRefTemperatureUnit, lblMode,
        lblDose, lblDoseRate, lblFrameRate, lblTemperatureUnit, lblPressUnit, lblInternalTemp,
        lblOffTempUnit, lblInternalPres, lblOffPresUnit;
    std::shared_ptr<forms::ComboBox> cmbAirDenCorrection, cmbRefTemperature, cmbMode, cmbDose,
        cmbDoseRate, cmbTemperature, cmbPressure;
    std::shared_ptr<forms::CheckBox> chkExternalTemperature, chkExternalPressure, chkAutoReset,
        chkTavrin;
    std::shared_ptr<forms::TextBox> txtUserTemperature, txtUserPressure, txtFrameRate,
        txtOffsetTemp, txtOffsetPres;

  private:
    struct Quantity;

    void raise(const char* key);
    void enable(forms::VisualControl& control, bool value);
    void airDensityRule();
    void userSetRule(bool temperature, bool withEvent);
    void doseUnitChosen();
    void doseRateChosen();
    void unitChosen(const Quantity& quantity);
    void shownValueChanged(const Quantity& quantity);
    void offsetChanged(bool temperature);
    float offset(forms::TextBox& box);
    void offset(forms::TextBox& box, float value);
    void filterKey(forms::TextBox& box, std::int16_t& key, bool minusAllowed);
    static void selectIndex(forms::ComboBox& list, std::int32_t value);

    static const Quantity temperature_;
    static const Quantity pressure_;

    std::string storeTemperature_;
    std::string storePressure_;
    bool lockUpdate_ = false;
    bool initialization_ = false;
    bool locked_ = false;
};

}  // namespace testlib
