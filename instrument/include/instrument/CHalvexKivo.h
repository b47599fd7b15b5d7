// The instrument as the test library sees it: works on the detectors the connect window left
// in the library-wide state, pushes settings to them and reports readings as events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <vector>

#include "instrument/Records.h"
#include "instrument/_CHalvexKivo.h"

namespace host::testguide {
// Declared only: the header holds shared pointers to this class, which need no complete type here.
// Code that uses the window itself must include its header.
class DisplayMessage;
}

namespace instrument {

class CHalvexQuery;

// The list of connected detectors lives in the library-wide state, not here, so that state must be
// filled before the object has a detector to work on. The object keeps what belongs to its own
// session: the last status read, the settings records, the open notices and the pending waveform
// flags. Private steps that take an index and an id address one entry of that shared list.
class CHalvexKivo : public _CHalvexKivo {
  public:
    CHalvexKivo();
    ~CHalvexKivo() override;

    bool pChargingStatus() override;
    std::uint8_t pPercentageCharge() override;
    float pResolution() override;
    void pCurrentMode(const std::string& value) override;
    void pCurrentSettings(const std::string& value) override;
    double pGetExposureTime() override;
    double pGetExposurekVp() override;
    void InitTimer() override;
    bool CheckDetectorPowerStatus(std::int32_t lSystemSleepTime,
                                  std::int32_t lSystemShutDownTime) override;
    std::string GetWaveformInSecs(float rMin, float rMax, std::int32_t ldataPoints,
                                  std::int32_t lValue) override;
    // Runs on every tick of a short timer, so work added here is paid for even when no new reading
    // has arrived.
    bool CheckDataStatus() override;
    void DetectorWakeUp() override;
    void EnableMeasurements(bool fVal) override;
    std::uint8_t GetNumberOfTargetFilters() override;
    void GetValidTargetFilters(automation::Array<std::string>& sValidTargetFilters,
                               std::uint8_t bNoOfTargetFilter) override;
    std::string GetDefaultTargetFilterName() override;
    void UpdateDefaultTargetFilterInSettings() override;
    void ChangeAllsettings() override;
    void ChangeDetectorSetup() override;
    void ChangeDetectorMode() override;
    void ChangeSettings() override;
    void pDoseUnits(std::uint8_t value) override;
    void pDoseRateUnits(std::uint8_t value) override;
    void pFluoroType(std::uint8_t value) override;
    void pTimeUnit(std::uint8_t value) override;
    void pPercentKV(std::uint8_t value) override;
    void pDelay(std::int16_t value) override;
    void pIncludeDelay(bool value) override;
    void pTargetFilter(std::string& value) override;
    std::string pSerialNumber() override;
    std::string pFirmWareVersion() override;
    bool IsDetectorConnected() override;
    // The range is in milliseconds: 0 to 20000 with 20000 points asks for one point per
    // millisecond. Unlike the seconds form it takes no lValue.
    std::string GetWaveformInMilliSec(float rMin, float rMax, std::int32_t ldataPoints) override;
    bool pMeasurementStatus() override;
    bool CheckDetectorStatus() override;
    double Val_OS(const std::string& sValue) override;
    bool CheckConnectionStatus() override;
    void CloseWindow() override;
    void CheckSleepStatus() override;
    std::string GetDetectorType() override;
    automation::Variant GetIonChambers() override;
    std::uint8_t GetIonChamberInfo() override;
    // The spelling has to match the virtual method in the base class; with override, renaming it
    // on one side alone fails to compile.
    automation::Variant CongiureDoseDetector() override;
    bool ShowDosimeterMode() override;
    automation::Variant DisplayIonChamber() override;
    void ShowDosimeterIonChamber() override;
    // Every parameter is a non-const reference, so a caller must pass variables of exactly these
    // types, not literals, and must allow for their values being changed by the call.
    bool SendCompareData(std::int32_t& lADCF, std::int32_t& lSetTemperature,
                         std::int32_t& lSetPressure, float& rSetTemperature, float& rSetPressure,
                         std::int32_t& lRefTeperature, std::int32_t& lMode,
                         std::uint8_t& bAutoReset, std::int32_t& lDoseUnit,
                         std::int32_t& lDoseRateUnit, std::int32_t& lFrameRate,
                         std::int32_t& lTempUnit, std::int32_t& lPresUnit, float& rOffPres,
                         float& rOffTemp) override;
    void SetMasInputtype(bool bVal) override;
    std::string GetIonChamberName() override;
    std::string GetCalFactor() override;
    std::string GetCalConst() override;
    bool mAsExposureFinish() override;
    bool DetectorExposureFinish() override;
    std::string pDetectorName(std::int32_t lIndexCount) override;
    void ResetTheFlags() override;

    // The Tavrin records as the last ChangeAllsettings left them.
    const AdcfSettings& adcf() const { return mAdcf; }
    // The record accessors return references into the object, so a later ChangeAllsettings shows
    // through them. Copy the record first to compare the settings before and after a change.
    const DosimeterModeSettings& dosimeterMode() const { return mDosimeterMode; }
    const DosimeterUnitSettings& dosimeterUnits() const { return mDosimeterUnits; }
    std::int32_t masInputType() const { return mMasInputType; }
    // The notices the object holds (empty when none is open).
    const std::shared_ptr<host::testguide::DisplayMessage>& generalNotice() const {
        // This is a reference to the member itself, so it turns empty when the notice is dropped.
        // Copy the shared pointer to keep the window alive past that point.
        return mDisplayMessage;
    }
    const std::shared_ptr<host::testguide::DisplayMessage>& sleepNotice() const {
        return mDisplaySleepMessage;
    }
    // The dosimeter's temperature (1 C, 2 F, 3 K) and pressure units (1 inHg ... 6 m of water).
    void dosimeterUnits(std::int32_t temperature, std::int32_t pressure) {
        // Both codes are stored as given, with no range check, and this call sends nothing to a
        // detector. The overload without arguments returns the settings record instead, not these
        // two codes.
        mDosimeterTemperatureUnit = temperature;
        mDosimeterPressureUnit = pressure;
    }

    // The texts of measured values (the second half's private formatting, open to tests).
    float ScaleDoseValue(double raw) const;
    std::string FormatMeasuredValue(std::int32_t code, float value) const;

  private:
    struct NoticeTexts;
    void tavrinSteps(std::uint32_t n);
    // The flag picks which of the two held notices is meant, the sleep notice or the general one;
    // closeNotice must be given the same value to close what was opened here.
    void openNotice(bool sleep, const NoticeTexts& texts);
    void closeNotice(bool sleep);
    void onGeneralNoticeButton();
    void onSleepWakeUp();
    void onSleepCancel();
    void connectionLost(std::size_t index);
    void batteryStep(std::size_t index, std::uint32_t id, const NRDetectorStatus& status);
    // Gives two answers, the return value and partComplete, so the caller needs a variable of its
    // own for the second.
    bool allInOnePart(std::size_t index, std::uint32_t id, bool& partComplete);
    void dosimeterPart(std::size_t index, std::uint32_t id);
    void masPart(std::size_t index, std::uint32_t id, std::int32_t kind);
    // Takes both serials because they differ: an entry's id can carry the kind in front, as in
    // 10001234, where the raw serial is 1234.
    void zeroErrorHandling(std::uint32_t id, std::uint32_t rawSerial);
    void waveformPass(std::size_t upper, std::uint32_t lastId);
    void offerWaveform(bool mas, std::uint32_t id);
    void restartIdleTime();
    // The dosimeter settings for work without an ion chamber, sent to id when it is not 0.
    void workWithoutChamber(std::uint32_t id);
    // One routine serves both public downloads; seconds tells in which unit rMin and rMax are
    // given.
    std::string kvDownload(float rMin, float rMax, std::int32_t ldataPoints, bool seconds,
                           std::uint32_t id, std::int32_t kind);
    std::string masDownload(std::uint32_t id, std::int32_t kind, std::int32_t lValue);
    // The text of the last connected entry that holds the waveform (kV or mA), after the
    // entry checks shared by both downloads; their boxes take the titles of the seconds or
    // the milliseconds download.
    using EntryDownload = std::function<std::string(std::uint32_t id, std::int32_t kind)>;
    // Only rMax and ldataPoints reach the shared checks. A download that also needs rMin or lValue
    // has to capture it, since the callback receives just the entry's id and kind.
    std::string waveformOfEntries(bool seconds, bool kv, float rMax, std::int32_t ldataPoints,
                                  const EntryDownload& download);
    bool fluoroscopy() const;
    bool mammography() const;

    std::string mExposureTimeText;
    std::string mExposureKvpText;
    float mWaveformResolution = 0;
    NRDetectorStatus mStatus{};
    std::shared_ptr<CHalvexQuery> mQuery;
    // The three records are value-initialized, so their accessors are valid to call even before
    // the first ChangeAllsettings.
    AdcfSettings mAdcf{};
    DosimeterModeSettings mDosimeterMode{};
    DosimeterUnitSettings mDosimeterUnits{};
    bool mSensorErrorShown = false;
    // Unsigned, so the difference to a later 32-bit reading of the same clock stays right when the
    // clock wraps to 0: 5 - 0xFFFFFFFB is 10.
    std::uint32_t mLastActivityTime = 0;
    bool mZeroingShown = false;
    std::int32_t mMasInputType = 0;
    bool mSensorResetShown = false;
    bool mDetectorExposureDone = false;
    bool mMasExposureDone = false;
    std::string mPendingText;
    // The kV and mA waveforms have a flag each, so one can be waiting while the other is not.
    bool mWaveformPending = false;
    bool mMasWaveformPending = false;
    std::shared_ptr<host::testguide::DisplayMessage> mDisplayMessage;
    std::shared_ptr<host::testguide::DisplayMessage> mDisplaySleepMessage;
    // Members are destroyed in reverse order, so both connection lists go before the notices
    // declared above them. Keep them below those pointers.
    std::vector<automation::ScopedConnection> mNoticeConnections;
    std::vector<automation::ScopedConnection> mSleepConnections;
    // Starts empty, so an entry's index is valid here only once the list has been sized to the
    // connected detectors.
    std::vector<NRDetectorStatus> mEntryStatus;  // the last status read per entry
    std::int32_t mDoseCode = 0;
    // Both unit codes start at 0, which lies outside the valid 1 to 3 and 1 to 6 and so means that
    // no unit has been set yet.
    std::int32_t mDosimeterTemperatureUnit = 0;
    std::int32_t mDosimeterPressureUnit = 0;
};

}  // namespace instrument
