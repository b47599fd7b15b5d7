// The instrument object's interface in slot order, with its events. The first half (simple
// members, set-up push, target filters, identity, names) and the second half (poll, power,
// waveforms, status checks, dosimeter) share it.
#pragma once

#include <cstdint>
#include <string>

#include <automation/array.h>
#include <automation/event.h>
#include <automation/object.h>
#include <automation/variant.h>

namespace instrument {

// Gives callers one abstract object for the connected detectors: they store measurement choices,
// push them to the hardware, ask for identity and results, and listen to the events. In
// CHalvexKivo the value setters, such as pDelay or pCurrentMode, just write to the state shared by
// the UI thread. Nothing reaches a detector until ChangeAllsettings or one of the narrower Change
// members runs, so the setters come first. Two objects on one thread therefore see the same mode,
// settings and battery values, while exposure texts and finish marks belong to each object. The
// trailing numbers give each virtual member's slot; the events are data members and take none.
class _CHalvexKivo : public virtual automation::Object {
  public:
    virtual bool pChargingStatus() = 0;                                   // 1
    virtual std::uint8_t pPercentageCharge() = 0;                         // 2
    virtual float pResolution() = 0;                                      // 3
    virtual void pCurrentMode(const std::string& value) = 0;              // 4
    virtual void pCurrentSettings(const std::string& value) = 0;          // 5
    // Converts the kept exposure time text through Val_OS, so a text whose conversion fails reads
    // as 0 and not as an error.
    virtual double pGetExposureTime() = 0;                                // 6
    virtual double pGetExposurekVp() = 0;                                 // 7
    // Restarts the idle clock by storing the current tick count; DetectorWakeUp stores it as well
    // when it addresses a detector.
    virtual void InitTimer() = 0;                                         // 8
    virtual bool CheckDetectorPowerStatus(std::int32_t lSystemSleepTime,  // 9
                                          std::int32_t lSystemShutDownTime) = 0;
    virtual std::string GetWaveformInSecs(float rMin, float rMax,  // 10
                                          std::int32_t ldataPoints, std::int32_t lValue) = 0;
    virtual bool CheckDataStatus() = 0;                   // 11
    virtual void DetectorWakeUp() = 0;                    // 12
    virtual void EnableMeasurements(bool fVal) = 0;       // 13
    virtual std::uint8_t GetNumberOfTargetFilters() = 0;  // 14
    // The caller passes the count, usually from GetNumberOfTargetFilters. With 0 the array is left
    // as it was; otherwise it is redimensioned to elements 0 to count - 1.
    virtual void GetValidTargetFilters(automation::Array<std::string>& sValidTargetFilters,
                                       std::uint8_t bNoOfTargetFilter) = 0;  // 15
    virtual std::string GetDefaultTargetFilterName() = 0;                    // 16
    // Changes the shared settings record without sending it; ChangeSettings does the sending.
    virtual void UpdateDefaultTargetFilterInSettings() = 0;                  // 17
    // Pushes the stored choices to Halvex detectors, and for a Tavrin dosimeter reads back its own
    // settings and repairs values out of range. Errors in a step are skipped, so a normal return
    // does not prove that every step succeeded.
    virtual void ChangeAllsettings() = 0;                                    // 18
    virtual void ChangeDetectorSetup() = 0;                                  // 19
    virtual void ChangeDetectorMode() = 0;                                   // 20
    virtual void ChangeSettings() = 0;                                       // 21
    // Codes outside the accepted set are stored as 1 and not refused, here and in the next three
    // setters.
    virtual void pDoseUnits(std::uint8_t value) = 0;                         // 22
    virtual void pDoseRateUnits(std::uint8_t value) = 0;                     // 23
    virtual void pFluoroType(std::uint8_t value) = 0;                        // 24
    virtual void pTimeUnit(std::uint8_t value) = 0;                          // 25
    virtual void pPercentKV(std::uint8_t value) = 0;                         // 26
    virtual void pDelay(std::int16_t value) = 0;                             // 27
    virtual void pIncludeDelay(bool value) = 0;                              // 28
    // An empty text means "no choice": the next ChangeSettings then fills in the detector's
    // default filter.
    virtual void pTargetFilter(std::string& value) = 0;                      // 29
    // One entry per connected detector, each followed by a comma, the last included, so a caller
    // splitting the text gets an empty final part.
    virtual std::string pSerialNumber() = 0;                                 // 30
    virtual std::string pFirmWareVersion() = 0;                              // 31
    virtual bool IsDetectorConnected() = 0;                                  // 32
    virtual std::string GetWaveformInMilliSec(float rMin, float rMax,        // 33
                                              std::int32_t ldataPoints) = 0;
    virtual bool pMeasurementStatus() = 0;                                            // 34
    virtual bool CheckDetectorStatus() = 0;                                           // 35
    // Accepts a decimal comma as well as a point; a failed conversion gives 0, which a caller
    // cannot tell from a real zero.
    virtual double Val_OS(const std::string& sValue) = 0;                             // 36
    virtual bool CheckConnectionStatus() = 0;                                         // 37
    virtual void CloseWindow() = 0;                                                   // 38
    virtual void CheckSleepStatus() = 0;                                              // 39
    virtual std::string GetDetectorType() = 0;                                        // 40
    virtual automation::Variant GetIonChambers() = 0;                                 // 41
    virtual std::uint8_t GetIonChamberInfo() = 0;                                     // 42
    virtual automation::Variant CongiureDoseDetector() = 0;                           // 43
    virtual bool ShowDosimeterMode() = 0;                                             // 44
    virtual automation::Variant DisplayIonChamber() = 0;                              // 45
    virtual void ShowDosimeterIonChamber() = 0;                                       // 46
    virtual bool SendCompareData(std::int32_t& lADCF, std::int32_t& lSetTemperature,  // 47
                                 std::int32_t& lSetPressure, float& rSetTemperature,
                                 float& rSetPressure, std::int32_t& lRefTeperature,
                                 std::int32_t& lMode, std::uint8_t& bAutoReset,
                                 std::int32_t& lDoseUnit, std::int32_t& lDoseRateUnit,
                                 std::int32_t& lFrameRate, std::int32_t& lTempUnit,
                                 std::int32_t& lPresUnit, float& rOffPres, float& rOffTemp) = 0;
    virtual void SetMasInputtype(bool bVal) = 0;                      // 48
    virtual std::string GetIonChamberName() = 0;                      // 49
    virtual std::string GetCalFactor() = 0;                           // 50
    virtual std::string GetCalConst() = 0;                            // 51
    virtual bool mAsExposureFinish() = 0;                             // 52
    virtual bool DetectorExposureFinish() = 0;                        // 53
    // The index is zero based and follows the list of connected kinds; an index or kind outside
    // the range gives an empty text.
    virtual std::string pDetectorName(std::int32_t lIndexCount) = 0;  // 54
    virtual void ResetTheFlags() = 0;                                 // 55

    // Events, raised synchronously on the UI thread.
    automation::Event<> IncrementWaveCount;
    automation::Event<bool> ZeroingmAs;
    automation::Event<bool> AddWakeUpButton;
    automation::Event<bool> EnableStopButton;
    // kVp average, kVp maximum, kV practical peak, dose, dose rate, exposure time, pulses,
    // pulse rate, pulse width, HVL.
    automation::Event<std::string&, std::string&, std::string&, std::string&, std::string&,
                      std::string&, std::string&, std::string&, std::string&, std::string&>
        DataReady;
    automation::Event<std::uint8_t> CheckExposureWaveform;
    automation::Event<std::string, std::string, bool> DisplayErrorMsg;
    automation::Event<bool> DisplaySensorResetMsg;
    // Temperature, pressure, ADCF, leakage current, dose, dose rate, bias voltage.
    automation::Event<std::string, std::string, std::string, std::string, std::string, std::string,
                      std::string>
        TestSWDataReady;
    // mA, mAs, mAs per pulse, dose per mAs.
    automation::Event<std::string, std::string, std::string, std::string> TestmAsDataReady;
};

}  // namespace instrument
