// How the detector measures one test: mode, source of the settings, dose and dose-rate
// units, fluoroscopy type, time unit, %kV, delay, include delay and the all-in-one detector.
// Only the fields of the chosen mode and source show; DEFAULT shows the plug-in's stored
// defaults read-only. Every change, from code or a person, ends in ChangeEvent.
#pragma once

#include <cstdint>
#include <memory>

#include <forms/CheckBox.h>
#include <forms/ComboBox.h>
#include <forms/Frame.h>
#include <forms/Label.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>

#include "testlib/ConfigEditors.h"

namespace testlib {

class XMeasureMentSettings : public forms::UserControl, public MeasurementSettingsEditor {
  public:
    XMeasureMentSettings();

    std::int32_t pMeasurementSettingDetectorMode() const override;
    void pMeasurementSettingDetectorMode(std::int32_t value) override;
    std::int32_t pMeasurementSettingDetectorSettings() const override;
    void pMeasurementSettingDetectorSettings(std::int32_t value) override;
    std::int32_t pMeasurementSettingDoseUnits() const override;
    void pMeasurementSettingDoseUnits(std::int32_t value) override;
    std::int32_t pMeasurementSettingDoseRateUnits() const override;
    void pMeasurementSettingDoseRateUnits(std::int32_t value) override;
    std::int32_t pMeasurementSettingFluoroType() const override;
    void pMeasurementSettingFluoroType(std::int32_t value) override;
    std::int32_t pMeasurementSettingTimeUnits() const override;
    void pMeasurementSettingTimeUnits(std::int32_t value) override;
    std::uint8_t pMeasurementSettingPercentKV() const override;
    void pMeasurementSettingPercentKV(std::uint8_t value) override;
    std::int16_t pMeasurementSettingDelay() const override;
    void pMeasurementSettingDelay(std::int16_t value) override;
    bool pMeasurementSettingIncludeDelay() const override;
    void pMeasurementSettingIncludeDelay(bool value) override;
    bool pAIODetector() const override;
    void pAIODetector(bool value) override;
    // True disables the ten inputs until False enables them all, whatever mode and source.
    void Locked(bool value) override;

    std::shared_ptr<forms::Label> lblSelectMode, lblSelectSettings, lblDoseUnits, lblTimeUnits,
        lblDoseRateUnits, lblKV, lblFluoroType, lblDelay, lblmSec;
    std::shared_ptr<forms::ComboBox> cmbSelectMode, cmbSelectSettings, cmbSelectDoseUnits,
        cmbSelectTimeUnits, cmbSelectDoseRateUnits, cmbSelectPercentKV, cmbSelectFluoroType;
    std::shared_ptr<forms::TextBox> txtDelay;
    std::shared_ptr<forms::CheckBox> chkIncludeDelay;
    std::shared_ptr<forms::Frame> FraDetector;
    std::shared_ptr<forms::CheckBox> chkHalvex;

  private:
    enum class Show { on, readOnly, off, kept };
    enum class Rebuild { onDoseUnit, onModeOrSettings };

    void changed();
    void modeOrSettingsChosen();
    void doseUnitChosen();
    void fluoroTypeChosen();
    void RefreshSettingLists();
    void loadFluoroDefaults();
    void loadOtherDefaults();
    void rebuildDoseRates(Rebuild variant);
    std::string doseRatePrefix() const;
    bool fluoroSelected() const;
    // Shows, enables or hides a group; "on" leaves a locked editor disabled.
    void apply(Show show, std::initializer_list<forms::VisualControl*> group);

    bool locked_ = false;
};

}  // namespace testlib
