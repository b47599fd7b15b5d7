// An instrument a test scripts: fixed identity and battery values, a record of the calls the
// element made, and readings raised through its events by the test itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <instrument/_CHalvexKivo.h>

namespace testlib::testing {

// Three kinds of override share this class. Getters answer from the public fields, which are read
// at the moment of the call, so a test may change them between two runs or while the window shows.
// Recorders append their own name to calls. The rest are stubs with a fixed neutral answer, and a
// test that needs another answer from one must first give it a field.
class ScriptedKivo : public instrument::_CHalvexKivo {
  public:
    // A list with a comma after each number, so two detectors read "1234,5678,". The firmware list
    // below has the same form and runs parallel to it; a test may leave it shorter than this one.
    std::string serialNumbers = "1234,";
    std::string firmware = "1.0,";
    bool charging = false;
    std::uint8_t percentage = 80;
    std::string ionChamber;
    std::string calConst = "1.5";
    std::string calFactor = "0.9";
    // Names in the order the element called them. The setters drop their argument, so a test can
    // prove that pDelay was called but not with which value.
    std::vector<std::string> calls;
    // The poll: raises the readings of the turn and answers whether the exposure finished.
    std::function<bool()> poll;
    bool powerOk = true;
    float resolution = 0;
    std::string samples;  // what a waveform download returns
    // Filled by position from the arguments of GetWaveformInSecs. Swapping rMin and rMax here
    // would still compile and would silently exchange the recorded values.
    struct WaveformRequest {
        float rMin, rMax;
        std::int32_t points, value;
    };
    std::vector<WaveformRequest> waveformRequests;

    bool pChargingStatus() override { return charging; }
    std::uint8_t pPercentageCharge() override { return percentage; }
    float pResolution() override { return resolution; }
    void pCurrentMode(const std::string&) override { calls.emplace_back("pCurrentMode"); }
    void pCurrentSettings(const std::string&) override { calls.emplace_back("pCurrentSettings"); }
    double pGetExposureTime() override { return 0; }
    double pGetExposurekVp() override { return 0; }
    void InitTimer() override { calls.emplace_back("InitTimer"); }
    bool CheckDetectorPowerStatus(std::int32_t, std::int32_t) override { return powerOk; }
    // The answer does not depend on the range or the number of points: each request gets the same
    // samples until the test assigns others.
    std::string GetWaveformInSecs(float rMin, float rMax, std::int32_t points,
                                  std::int32_t value) override {
        waveformRequests.push_back({rMin, rMax, points, value});
        return samples;
    }
    // The call is recorded before the poll runs, so entries caused by the readings it raises come
    // after "CheckDataStatus". With no poll set the answer is true, which ends the exposure at the
    // first turn.
    bool CheckDataStatus() override {
        calls.emplace_back("CheckDataStatus");
        return poll ? poll() : true;
    }
    void DetectorWakeUp() override {}
    // The one recorder that keeps its argument, since switching on and switching off must be told
    // apart in the order of calls.
    void EnableMeasurements(bool value) override {
        calls.emplace_back(value ? "EnableMeasurements(True)" : "EnableMeasurements(False)");
    }
    std::uint8_t GetNumberOfTargetFilters() override { return 0; }
    // Leaves the array as the caller passed it, in keeping with the count of 0 above.
    void GetValidTargetFilters(automation::Array<std::string>&, std::uint8_t) override {}
    std::string GetDefaultTargetFilterName() override { return {}; }
    void UpdateDefaultTargetFilterInSettings() override {}
    void ChangeAllsettings() override { calls.emplace_back("ChangeAllsettings"); }
    void ChangeDetectorSetup() override {}
    void ChangeDetectorMode() override {}
    void ChangeSettings() override {}
    void pDoseUnits(std::uint8_t) override { calls.emplace_back("pDoseUnits"); }
    void pDoseRateUnits(std::uint8_t) override { calls.emplace_back("pDoseRateUnits"); }
    void pFluoroType(std::uint8_t) override { calls.emplace_back("pFluoroType"); }
    void pTimeUnit(std::uint8_t) override { calls.emplace_back("pTimeUnit"); }
    void pPercentKV(std::uint8_t) override { calls.emplace_back("pPercentKV"); }
    void pDelay(std::int16_t) override { calls.emplace_back("pDelay"); }
    void pIncludeDelay(bool) override { calls.emplace_back("pIncludeDelay"); }
    void pTargetFilter(std::string&) override { calls.emplace_back("pTargetFilter"); }
    std::string pSerialNumber() override { return serialNumbers; }
    std::string pFirmWareVersion() override { return firmware; }
    bool IsDetectorConnected() override { return true; }
    std::string GetWaveformInMilliSec(float, float, std::int32_t) override { return {}; }
    bool pMeasurementStatus() override { return false; }
    bool CheckDetectorStatus() override { return true; }
    double Val_OS(const std::string&) override { return 0; }
    bool CheckConnectionStatus() override { return true; }
    void CloseWindow() override {}
    void CheckSleepStatus() override {}
    std::string GetDetectorType() override { return {}; }
    automation::Variant GetIonChambers() override { return {}; }
    std::uint8_t GetIonChamberInfo() override { return 0; }
    automation::Variant CongiureDoseDetector() override { return {}; }
    bool ShowDosimeterMode() override { return false; }
    automation::Variant DisplayIonChamber() override { return {}; }
    void ShowDosimeterIonChamber() override {}
    // Answers true yet writes none of its reference parameters, so the caller goes on with the
    // values it had put there.
    bool SendCompareData(std::int32_t&, std::int32_t&, std::int32_t&, float&, float&, std::int32_t&,
                         std::int32_t&, std::uint8_t&, std::int32_t&, std::int32_t&, std::int32_t&,
                         std::int32_t&, std::int32_t&, float&, float&) override {
        return true;
    }
    void SetMasInputtype(bool) override {}
    std::string GetIonChamberName() override { return ionChamber; }
    std::string GetCalFactor() override { return calFactor; }
    std::string GetCalConst() override { return calConst; }
    bool mAsExposureFinish() override { return false; }
    bool DetectorExposureFinish() override { return false; }
    std::string pDetectorName(std::int32_t) override { return {}; }
    void ResetTheFlags() override {}
};

}  // namespace testlib::testing
