// The editors a configuration page embeds, reached through these interfaces. Every editor is
// a forms::UserControl created by identifier ("OvantHalvexTest.<class>") and tells its page
// of each change only through its events, raised synchronously with RaiseEvent (so they also
// arrive by name). A property let that changes a control raises the event the operator's
// action would; a let of the value already held raises nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/array.h>
#include <automation/event.h>
#include <automation/object.h>

namespace host {
class ITestGuideConfig;
}

namespace testlib {

// Detector mode, settings source, units, %kV, delay and the all-in-one detector; codes as the
// configuration stores them.
class MeasurementSettingsEditor : public virtual automation::Object {
  public:
    virtual std::int32_t pMeasurementSettingDetectorMode() const = 0;
    virtual void pMeasurementSettingDetectorMode(std::int32_t value) = 0;
    virtual std::int32_t pMeasurementSettingDetectorSettings() const = 0;
    virtual void pMeasurementSettingDetectorSettings(std::int32_t value) = 0;
    virtual std::int32_t pMeasurementSettingDoseUnits() const = 0;
    virtual void pMeasurementSettingDoseUnits(std::int32_t value) = 0;
    virtual std::int32_t pMeasurementSettingDoseRateUnits() const = 0;
    virtual void pMeasurementSettingDoseRateUnits(std::int32_t value) = 0;
    virtual std::int32_t pMeasurementSettingFluoroType() const = 0;
    virtual void pMeasurementSettingFluoroType(std::int32_t value) = 0;
    virtual std::int32_t pMeasurementSettingTimeUnits() const = 0;
    virtual void pMeasurementSettingTimeUnits(std::int32_t value) = 0;
    virtual std::uint8_t pMeasurementSettingPercentKV() const = 0;
    virtual void pMeasurementSettingPercentKV(std::uint8_t value) = 0;
    virtual std::int16_t pMeasurementSettingDelay() const = 0;
    virtual void pMeasurementSettingDelay(std::int16_t value) = 0;
    virtual bool pMeasurementSettingIncludeDelay() const = 0;
    virtual void pMeasurementSettingIncludeDelay(bool value) = 0;
    virtual bool pAIODetector() const = 0;
    virtual void pAIODetector(bool value) = 0;
    virtual void Locked(bool value) = 0;

    automation::Event<> ChangeEvent;
};

// The Skip and NA options of a test-guide configuration (bits 1 and 2 of its Flags).
class TestGuideSettingsEditor : public virtual automation::Object {
  public:
    virtual void Initialize(std::shared_ptr<host::ITestGuideConfig> itgSettings) = 0;
    virtual bool Locked() const = 0;
    virtual void Locked(bool fLock) = 0;

    automation::Event<> Change;
    automation::Event<bool> AutoAdvance;  // part of the set; never raised
};

// The list of exposures: rows and columns from 1, column 1 the import-waveform box.
class ExposureListEditor : public virtual automation::Object {
  public:
    virtual std::uint8_t pNoOfExposures() const = 0;
    virtual void pNoOfExposures(std::uint8_t n) = 0;
    virtual void pMiniNoOfExposures(std::uint8_t n) = 0;
    virtual void Locked(bool value) = 0;
    // A key the list holds adds nothing.
    virtual void Add_Columns(std::int16_t Index, const std::string& Key, const std::string& Caption,
                             std::int16_t Width = 0) = 0;
    virtual void Remove_Column(std::int16_t Index) = 0;
    // Sizes Values to the N exposures (N = 0: untouched).
    virtual void GetItem(std::uint8_t Col, automation::Array<std::string>& Values,
                         bool ImportWaveform = false) = 0;
    virtual void SetItem(std::uint8_t Col, const automation::Array<std::string>& Values,
                         bool ImportWaveform = false) = 0;
    virtual void SetWidth(std::int16_t Width) = 0;
    virtual void SetValue(std::uint8_t Row, std::uint8_t Col, const std::string& Value) = 0;
    virtual std::string GetValue(std::uint8_t Row, std::uint8_t Col) = 0;
    virtual void XImportLostFocus() = 0;

    automation::Event<> ButtonClickEvent;
    automation::Event<std::uint8_t, std::uint8_t> ItemClickEvent;  // row, column
    automation::Event<std::uint8_t> DeleteRowEvent;                // removed row
    automation::Event<> AddRowEvent;
    automation::Event<std::uint8_t, std::uint8_t, std::uint8_t> FSSClick;  // row, column, value
    automation::Event<std::uint8_t, std::uint8_t, std::uint8_t> PFCriterionClick;
};

// The exposure grid of the linearity page: import box with label, adjacent box, focal spot,
// Set mA or Set mAs (column numbers 1 to 4).
class ExposureGridEditor : public virtual automation::Object {
  public:
    virtual std::uint8_t pNoOfExposures() const = 0;
    virtual void pNoOfExposures(std::uint8_t bNoOfExp) = 0;
    virtual void Initialize() = 0;
    virtual void Remove_Column(std::int16_t iItem) = 0;
    virtual void Add_Columns(std::int16_t iIndex, const std::string& sKey, const std::string& sName,
                             std::int16_t iwidth) = 0;
    virtual void Remove_Row(std::int16_t iItem) = 0;
    virtual void Locked(bool fLock) = 0;
    // Sizes sData to the N exposures (N = 0: untouched).
    virtual void GetItem(std::uint8_t bColumnIndex, automation::Array<std::string>& sData) = 0;
    virtual void SetItem(std::uint8_t mbSelColIndex, const automation::Array<std::string>& sData,
                         bool fCheckBox = false) = 0;
    virtual void SetWidth(std::int16_t iwidth) = 0;
    virtual void SetValue(std::uint8_t bRowNumber, std::uint8_t bColumnNumber,
                          const std::string& sValue, bool fCheckBox) = 0;
    virtual std::string GetValue(std::uint8_t bRowNumber, std::uint8_t bColumnNumber) = 0;
    virtual void XImportLostFocus() = 0;
    virtual void pMiniNoOfExposures(std::uint8_t bMiniNoOfExp) = 0;

    automation::Event<> ButtonClickEvent;
    automation::Event<std::uint8_t, std::uint8_t> ItemClickEvent;  // row, column
    automation::Event<> AddRow;
    automation::Event<std::uint8_t> DeleteRow;                             // removed row
    automation::Event<std::uint8_t, std::uint8_t, std::uint8_t> FSSClick;  // row, 3, 1 large / 0
};

// The dosimeter's settings; SettingsChanged names the property that changed.
class DosimeterSettingsEditor : public virtual automation::Object {
  public:
    virtual bool AirDensityCorrection() const = 0;
    virtual void AirDensityCorrection(bool value) = 0;
    virtual bool UserSetTemperature() const = 0;
    virtual void UserSetTemperature(bool value) = 0;
    virtual bool UserSetPressure() const = 0;
    virtual void UserSetPressure(bool value) = 0;
    virtual bool AutoReset() const = 0;
    virtual void AutoReset(bool value) = 0;
    virtual float TemperatureValue() const = 0;
    virtual void TemperatureValue(float value) = 0;
    virtual float PressureValue() const = 0;
    virtual void PressureValue(float value) = 0;
    // The offset gets clamp the box's text to -10..10 first, so they may rewrite it.
    virtual float InternalPressureOffset() = 0;
    virtual void InternalPressureOffset(float value) = 0;
    virtual float InternalTemperatureOffset() = 0;
    virtual void InternalTemperatureOffset(float value) = 0;
    virtual std::int32_t ReferenceTemperature() const = 0;
    virtual void ReferenceTemperature(std::int32_t value) = 0;
    virtual std::int32_t TVMode() const = 0;
    virtual void TVMode(std::int32_t value) = 0;
    virtual std::int32_t TVDoseUnit() const = 0;
    virtual void TVDoseUnit(std::int32_t value) = 0;
    virtual std::int32_t TVDoseRateUnit() const = 0;
    virtual void TVDoseRateUnit(std::int32_t value) = 0;
    virtual std::int32_t TVTemperatureUnit() const = 0;
    virtual void TVTemperatureUnit(std::int32_t value) = 0;
    virtual std::int32_t TVPressureUnit() const = 0;
    virtual void TVPressureUnit(std::int32_t value) = 0;
    virtual std::string TVFrameRate() const = 0;
    virtual void TVFrameRate(const std::string& value) = 0;
    virtual bool TVDetector() const = 0;
    virtual void TVDetector(bool value) = 0;
    virtual bool Initialization() const = 0;
    virtual void Initialization(bool value) = 0;
    virtual void Locked(bool value) = 0;

    automation::Event<std::string> SettingsChanged;  // the key
};

// The mAs meter's input type, override and option.
class MasSettingsEditor : public virtual automation::Object {
  public:
    virtual bool MASInput() const = 0;
    virtual void MASInput(bool value) = 0;
    virtual bool MASInputOverride() const = 0;
    virtual void MASInputOverride(bool value) = 0;
    virtual bool MASOption() const = 0;
    virtual void MASOption(bool value) = 0;
    virtual void Locked(bool value) = 0;

    automation::Event<std::string> SettingsChanged;  // the key
};

}  // namespace testlib
