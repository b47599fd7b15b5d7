/*
 * Carries out the simple half of the instrument object: stored choices, the push to the detectors,
 * target filters, identity and names. Setters write to the thread's LibraryState, and the Change
 * methods turn that state into codes and records and send them through NR, which does nothing when
 * an export is missing. Halvex detectors receive what the state holds, while a Tavrin dosimeter is
 * read first and written back just where a value had to be repaired. The detector list and the
 * kind list run in parallel by index, and a zero entry stands for "no detector", so most loops
 * test the id before calling the library.
 */
#include "instrument/CHalvexKivo.h"

#include <automation/error.h>
#include <cmath>
#include <cstring>

#include <automation/numbers.h>
#include <automation/strings.h>
#include <platform/clock.h>

#include "instrument/CHalvexQuery.h"
#include "instrument/LibraryState.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"

namespace instrument {

namespace {
// Mode and settings texts are held as displayed, so the comparison is with the translated text of
// the key, ignoring case. Comparing with the literal key would never match.
bool sameText(const std::string& text, const std::string& key) {
    return automation::StrComp(text, T(key), automation::CompareMode::Text) == 0;
}

// Kinds 1 and 4 are the Halvex detector alone and with an mAs meter, matching the names in
// pDetectorName.
bool isHalvexKind(std::int32_t kind) {
    return kind == 1 || kind == 4;
}
// Calls f(DetectorId) for every connected detector with an id above 0, in list order.
template <typename F>
void forEachConnected(F f) {
    // Walks the live list by reference, so f must not add or remove detectors.
    for (const DetectorInfo& info : connectedDetectors()) {
        if (signedId(info) > 0) {
            f(info.NameSerial);
        }
    }
}

// Calls f(DetectorId) for every Halvex detector with an id above 0, in list order.
template <typename F>
void forEachHalvex(F f) {
    // Works on a copy, so a change to the connected list inside f cannot invalidate the loop. The
    // kind is still looked up live; an entry without one counts as 0 and is skipped.
    const auto detectors = connectedDetectors();
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        if (isHalvexKind(connectedKind(i)) && signedId(detectors[i]) > 0) {
            f(detectors[i].NameSerial);
        }
    }
}

// In range, ends included; NaN is out of range.
bool inRange(float value, float low, float high) {
    return value >= low && value <= high;
}

std::string nameText(const NRTargetFilterEntry& entry) {
    // The length is given explicitly because a name filling all 16 characters has no closing zero.
    return ByteArrayToString(std::span<const char>(entry.Name, 16));
}
}  // namespace

CHalvexKivo::CHalvexKivo() {
    LibraryState& state = libraryState();
    // Just the first object of a thread sets up the list; later ones must leave detectors already
    // connected alone. The single zero entry has id 0, so loops that test the id pass over it, and
    // the state list gets the same length.
    if (!state.ConnectedDetectors) {
        state.ConnectedDetectors = std::vector<DetectorInfo>(1, DetectorInfo{});
        state.DetectorStates.assign(1, DetectorState{});
    }
}

CHalvexKivo::~CHalvexKivo() = default;

bool CHalvexKivo::pChargingStatus() {
    return libraryState().ChargingStatus;
}
std::uint8_t CHalvexKivo::pPercentageCharge() {
    return libraryState().BatteryPercentage;
}
float CHalvexKivo::pResolution() {
    return mWaveformResolution;
}
void CHalvexKivo::pCurrentMode(const std::string& value) {
    libraryState().CurrentModeText = value;
}
void CHalvexKivo::pCurrentSettings(const std::string& value) {
    libraryState().CurrentSettingsText = value;
}
double CHalvexKivo::pGetExposureTime() {
    return Val_OS(mExposureTimeText);
}
double CHalvexKivo::pGetExposurekVp() {
    return Val_OS(mExposureKvpText);
}
void CHalvexKivo::InitTimer() {
    mLastActivityTime = platform::tickCount();
}

void CHalvexKivo::DetectorWakeUp() {
    LibraryState& state = libraryState();
    auto& detectors = connectedDetectors();
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        if (signedId(detectors[i]) <= 0) {
            continue;
        }
        // The state list is separate from the detector list and may be shorter, so the index is
        // checked before the sleep flag is cleared.
        if (i < state.DetectorStates.size()) {
            state.DetectorStates[i].Asleep = 0;
        }
        NR(NRSetPowerMode, detectors[i].NameSerial, std::uint32_t{2});
        // Restarted inside the loop, so the idle clock keeps its value when no detector was
        // addressed.
        mLastActivityTime = platform::tickCount();
    }
}

void CHalvexKivo::EnableMeasurements(bool fVal) {
    LibraryState& state = libraryState();
    forEachConnected([&](std::uint32_t id) {
        if (fVal) {
            NR(NREnableMeasurement, id);
            // The flag follows a request sent to a detector; with nothing but the zero entry in
            // the list it keeps its former value.
            state.MeasurementsEnabled = true;
        } else {
            NR(NRDisableMeasurement, id);
            state.MeasurementsEnabled = false;
        }
    });
}

std::uint8_t CHalvexKivo::GetNumberOfTargetFilters() {
    std::uint8_t count = 0;
    forEachHalvex([&](std::uint32_t id) {
        // Each Halvex detector overwrites the count, so it is the last one's and not a sum: 5 and
        // then 7 gives 7. Without a Halvex detector it stays 0.
        count = NR(NRGetNumberOfValidTargetFilters, id, std::uint16_t{1});
    });
    return count;
}

void CHalvexKivo::GetValidTargetFilters(automation::Array<std::string>& sValidTargetFilters,
                                        std::uint8_t bNoOfTargetFilter) {
    if (bNoOfTargetFilter == 0) {
        return;
    }
    forEachHalvex([&](std::uint32_t id) {
        // An error with one detector ends its own turn and the next is still asked. Each turn
        // refills the array, so the last successful one is what the caller sees.
        automation::skipOnError([&] {
            // ReDim takes the upper bound: a count of 5 gives elements 0 to 4.
            sValidTargetFilters.ReDim(bNoOfTargetFilter - 1);
            // Zero filled, so entries the library does not write become empty names. The count it
            // may change is not read afterwards; the loop converts as many entries as the caller
            // asked for.
            std::vector<NRTargetFilterEntry> table(bNoOfTargetFilter, NRTargetFilterEntry{});
            std::uint8_t count = bNoOfTargetFilter;
            NR(NRGetValidTargetFilters, id, table.data(), &count);
            for (std::int32_t j = 0; j < bNoOfTargetFilter; ++j) {
                sValidTargetFilters(j) = nameText(table[static_cast<std::size_t>(j)]);
            }
        });
    });
}

std::string CHalvexKivo::GetDefaultTargetFilterName() {
    std::string name;
    // Starts as zeros, so the name comes out empty when the export is missing.
    NRTargetFilterEntry record{};
    forEachHalvex([&](std::uint32_t id) {
        NR(NRGetDefaultTargetFilter, id, &record);
        name = nameText(record);
    });
    return name;
}

void CHalvexKivo::UpdateDefaultTargetFilterInSettings() {
    // The reference keeps the array type, so sizeof target below is 16. A plain auto would decay
    // to a pointer, and the copy and clear would cover just the pointer's size.
    auto& target = libraryState().CurrentMeasurementSettings.TargetFilter;
    NRTargetFilterEntry record{};
    forEachHalvex([&](std::uint32_t id) {
        const std::uint8_t n = NR(NRGetNumberOfValidTargetFilters, id, std::uint16_t{1});
        if (n > 0) {
            NR(NRGetDefaultTargetFilter, id, &record);
            std::memcpy(target, record.Name, sizeof target);
        } else {
            // Without a valid filter an earlier name must not remain in the record, so the field
            // is cleared to the "no name" pattern that ChangeSettings tests for.
            std::memset(target, 0, sizeof target);
        }
    });
}

// Each Change method below loops over the Halvex detectors itself, so with two of them the whole
// set goes out twice to each. Kind 2, an mAs meter alone, gets nothing here.
void CHalvexKivo::ChangeAllsettings() {
    mSensorErrorShown = false;
    mSensorResetShown = false;
    const auto detectors = connectedDetectors();
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        const std::int32_t kind = connectedKind(i);
        if (isHalvexKind(kind)) {
            // Separate guards let the setup and the settings still go out when the mode fails.
            automation::skipOnError([&] { ChangeDetectorMode(); });
            automation::skipOnError([&] { ChangeDetectorSetup(); });
            automation::skipOnError([&] { ChangeSettings(); });
        } else if (isTavrinKind(kind)) {
            automation::skipOnError([&] { tavrinSteps(detectors[i].NameSerial); });
        }
    }
}

// Reads, checks and repairs the dosimeter's own settings. Correction and unit settings are handled
// while DosimeterSettingsSent is false; the mode is read on every call, because CurrentModeText is
// derived from it. The flag is tested here but not set.
void CHalvexKivo::tavrinSteps(std::uint32_t n) {
    LibraryState& state = libraryState();
    if (!state.DosimeterSettingsSent) {
        // The buffer starts from the values already held, so a missing export leaves those to be
        // checked instead of zeros. The mode and unit reads below work the same way.
        NRAdcfRecord raw = recordAs<NRAdcfRecord>(mAdcf);
        NR(NRGetADCF, n, &raw);
        mAdcf = recordAs<AdcfSettings>(raw);
        bool changed = false;
        // When the correction code is neither 1 nor 2, the user-set marks are dropped along with
        // it.
        if (mAdcf.AirDensityCorrection != 1 && mAdcf.AirDensityCorrection != 2) {
            mAdcf.AirDensityCorrection = 2;
            mAdcf.UserSetTemperature = 0;
            mAdcf.UserSetPressure = 0;
            changed = true;
        }
        // A value out of range on either side goes to the lower limit, not the nearest one: 800
        // becomes 522, not 795. NaN fails the test too and is replaced.
        if (!inRange(mAdcf.PressureValue, 522, 795)) {
            mAdcf.PressureValue = 522.0F;
            changed = true;
        }
        if (!inRange(mAdcf.Pressure, 522, 795)) {
            mAdcf.Pressure = 522.0F;
            changed = true;
        }
        if (!inRange(mAdcf.TemperatureValue, 0, 50)) {
            mAdcf.TemperatureValue = 0;
            changed = true;
        }
        if (!inRange(mAdcf.Temperature, 0, 50)) {
            mAdcf.Temperature = 0;
            changed = true;
        }
        // Exact comparison works because 20 and 22 have exact float values; 21 would become 20.
        if (mAdcf.ReferenceTemperature != 20.0F && mAdcf.ReferenceTemperature != 22.0F) {
            mAdcf.ReferenceTemperature = 20.0F;
            changed = true;
        }
        // A dosimeter whose values all pass is not written to.
        if (changed) {
            const NRAdcfRecord out = recordAs<NRAdcfRecord>(mAdcf);
            NR(NRSetADCF, n, &out);
        }
    }

    NRDosimeterMode rawMode = recordAs<NRDosimeterMode>(mDosimeterMode);
    NR(NRGetDosimeterMode, n, &rawMode);
    mDosimeterMode = recordAs<DosimeterModeSettings>(rawMode);
    bool modeChanged = false;
    if (mDosimeterMode.AutoReset > 1) {
        mDosimeterMode.AutoReset = 0;
        modeChanged = true;
    }
    // This repair must stay ahead of the key lookup below, which indexes four entries with Mode -
    // 1; a mode of 0 or 9 would read outside the array.
    if (mDosimeterMode.Mode < 1 || mDosimeterMode.Mode > 4) {
        mDosimeterMode.Mode = 1;
        modeChanged = true;
    }
    if (modeChanged) {
        const NRDosimeterMode out = recordAs<NRDosimeterMode>(mDosimeterMode);
        NR(NRSetDosimeterMode, n, &out);
    }
    // Ordered by mode 1 to 4, not by key number: mode 1 gives Dose and mode 4 gives Power.
    static const char* const modeKeys[] = {"25216::Dose", "25217::Rate", "25218::Low Rate",
                                           "25215::Power"};
    // A failed text lookup keeps the old mode text and lets the unit settings below still be
    // handled.
    automation::skipOnError([&] { state.CurrentModeText = T(modeKeys[mDosimeterMode.Mode - 1]); });

    if (!state.DosimeterSettingsSent) {
        NRDosimeterUnit rawUnit = recordAs<NRDosimeterUnit>(mDosimeterUnits);
        NR(NRGetDosimeterUnit, n, &rawUnit);
        mDosimeterUnits = recordAs<DosimeterUnitSettings>(rawUnit);
        bool changed = false;
        if (mDosimeterUnits.DoseUnit < 1 || mDosimeterUnits.DoseUnit > 3) {
            mDosimeterUnits.DoseUnit = 1;
            changed = true;
        }
        if (mDosimeterUnits.DoseRateUnit < 1 || mDosimeterUnits.DoseRateUnit > 5) {
            mDosimeterUnits.DoseRateUnit = 1;
            changed = true;
        }
        // An invalid pressure unit falls back to 2, unlike the other units, which fall back to 1.
        if (mDosimeterUnits.PressureUnit < 1 || mDosimeterUnits.PressureUnit > 6) {
            mDosimeterUnits.PressureUnit = 2;
            changed = true;
        }
        if (mDosimeterUnits.TemperatureUnit < 1 || mDosimeterUnits.TemperatureUnit > 3) {
            mDosimeterUnits.TemperatureUnit = 1;
            changed = true;
        }
        if (mDosimeterUnits.FrameRate < 0 || mDosimeterUnits.FrameRate > 1200) {
            mDosimeterUnits.FrameRate = 0;
            changed = true;
        }
        if (changed) {
            const NRDosimeterUnit out = recordAs<NRDosimeterUnit>(mDosimeterUnits);
            NR(NRSetDosimeterUnit, n, &out);
        }
        // Runs even when nothing was repaired, and after the checks, so it receives unit codes
        // that are in range.
        dosimeterUnits(mDosimeterUnits.TemperatureUnit, mDosimeterUnits.PressureUnit);
    }
}

void CHalvexKivo::ChangeDetectorMode() {
    forEachHalvex([&](std::uint32_t id) {
        const std::string& mode = libraryState().CurrentModeText;
        // A text matching none of the four modes, an empty one included, sends the same code as
        // RADIO.
        std::uint32_t code = 1;
        if (sameText(mode, "22464::FLUORO")) {
            code = 3;
        } else if (sameText(mode, "22465::RADIO")) {
            code = 1;
        } else if (sameText(mode, "22466::MAMMO")) {
            code = 2;
        } else if (sameText(mode, "22467::DENTAL")) {
            code = 4;
        }
        NR(NRSetDetectorMode, id, code);
    });
}

void CHalvexKivo::ChangeDetectorSetup() {
    forEachHalvex([&](std::uint32_t id) {
        const std::string& settings = libraryState().CurrentSettingsText;
        // MANUAL and DEFAULT share setup 2; an unknown text is treated like AUTO.
        std::uint32_t setup = 1;
        if (sameText(settings, "22469::AUTO")) {
            setup = 1;
        } else if (sameText(settings, "22470::MANUAL") || sameText(settings, "22471::DEFAULT")) {
            setup = 2;
        }
        NR(NRSetSetup, id, setup);
    });
}

void CHalvexKivo::ChangeSettings() {
    forEachHalvex([&](std::uint32_t id) {
        MeasurementSettingsRecord& settings = libraryState().CurrentMeasurementSettings;
        // The whole record is sent, reserved bytes included, so they are zeroed first.
        std::memset(settings.Reserved, 0, sizeof settings.Reserved);
        // Sixteen zero bytes mean that no filter was chosen, as pTargetFilter leaves them for an
        // empty text.
        bool noName = true;
        for (const std::uint8_t b : settings.TargetFilter) {
            noName = noName && b == 0;
        }
        if (noName) {
            // The default goes into the shared record, so later detectors in this loop find a name
            // there and keep it.
            automation::skipOnError([&] { UpdateDefaultTargetFilterInSettings(); });
        }
        if (sameText(libraryState().CurrentSettingsText, "22469::AUTO")) {
            // AUTO overwrites the shared record itself. A delay or percent kV entered earlier is
            // gone and must be set again after a change to MANUAL; dose units, dose rate units and
            // target filter are kept.
            settings.IncludeDelay = 0;
            settings.PercentKV = 0;
            settings.FluoroType = 1;
            settings.TimeUnit = 1;
            settings.Delay = 0;
        }
        const NRMeasurementSettingsRecord out = recordAs<NRMeasurementSettingsRecord>(settings);
        NR(NRSetMeasurementSettings, id, &out);
    });
}

void CHalvexKivo::pDoseUnits(std::uint8_t value) {
    libraryState().CurrentMeasurementSettings.DoseUnits = value == 2 ? 2 : 1;
}
void CHalvexKivo::pDoseRateUnits(std::uint8_t value) {
    // Codes 1 to 4 pass unchanged; 0 or 5 is stored as 1.
    libraryState().CurrentMeasurementSettings.DoseRateUnits = value >= 1 && value <= 4 ? value : 1;
}
void CHalvexKivo::pFluoroType(std::uint8_t value) {
    libraryState().CurrentMeasurementSettings.FluoroType = value == 2 ? 2 : 1;
}
void CHalvexKivo::pTimeUnit(std::uint8_t value) {
    libraryState().CurrentMeasurementSettings.TimeUnit = value == 2 ? 2 : 1;
}
void CHalvexKivo::pPercentKV(std::uint8_t value) {
    libraryState().CurrentMeasurementSettings.PercentKV = value;
}
void CHalvexKivo::pDelay(std::int16_t value) {
    libraryState().CurrentMeasurementSettings.Delay = value;
}
void CHalvexKivo::pIncludeDelay(bool value) {
    // The record's 16-bit Boolean uses -1 for true, so the C++ bool cannot be stored directly.
    libraryState().CurrentMeasurementSettings.IncludeDelay = value ? -1 : 0;
}

void CHalvexKivo::pTargetFilter(std::string& value) {
    auto& target = libraryState().CurrentMeasurementSettings.TargetFilter;
    // Cleared even for an empty text, so no part of an earlier, longer name survives.
    std::memset(target, 0, sizeof target);
    if (!value.empty()) {
        const std::int32_t length = automation::Len(value);
        // The length parameter is one byte, hence the cap: 300 would otherwise wrap to 44.
        // Characters past the 16-byte field are dropped by StringToByteArray.
        StringToByteArray(value, static_cast<std::uint8_t>(std::min(length, 255)), target);
    }
}

std::string CHalvexKivo::pSerialNumber() {
    std::string text;
    for (const DetectorInfo& info : connectedDetectors()) {
        // Serials 101 and 102 give "101,102,"; the zero entry for "no detector" gives "0,".
        text += std::to_string(static_cast<std::int32_t>(info.RawSerial)) + ",";
    }
    return text;
}

std::string CHalvexKivo::pFirmWareVersion() {
    std::string text;
    for (const DetectorInfo& info : connectedDetectors()) {
        const std::uint32_t v = info.FirmwareVersion;
        // Takes byte i, counted from the lowest: 0x01020304 comes out as "1.2 - 3.4,".
        const auto byte = [v](int i) { return std::to_string((v >> (8 * i)) & 0xFF); };
        text += byte(3) + "." + byte(2) + " - " + byte(1) + "." + byte(0) + ",";
    }
    return text;
}

bool CHalvexKivo::IsDetectorConnected() {
    bool result = false;
    for (const DetectorInfo& info : connectedDetectors()) {
        if (signedId(info) > 0) {
            // Goes through the shared reader, not straight to the library, because reading clears
            // the one-shot latches; the reader keeps them for the measurement poll.
            mStatus = readDetectorStatus(info.NameSerial);
            result = mStatus.ConnectionState == 1;
        } else {
            result = false;
        }
    }
    return result;
}

bool CHalvexKivo::pMeasurementStatus() {
    return libraryState().MeasurementsEnabled;
}

double CHalvexKivo::Val_OS(const std::string& sValue) {
    try {
        // The text "1,5" is read as "1.5", so values formatted with a decimal comma keep their
        // fraction.
        return automation::Val(automation::Replace(sValue, ",", "."));
    } catch (...) {
        automation::recordIfFault();
        return 0;
    }
}

std::string CHalvexKivo::pDetectorName(std::int32_t lIndexCount) {
    const LibraryState& state = libraryState();
    // The optional is tested first because the size of an empty one must not be read.
    if (!state.ConnectedDetectorKinds || lIndexCount < 0 ||
        static_cast<std::size_t>(lIndexCount) >= state.ConnectedDetectorKinds->size()) {
        return {};
    }
    // The trailing blank is part of each key and must stay; RTrim below removes it from the text.
    // Kind 3 picks entry 2, the Tavrin name.
    static const char* const keys[] = {"25703::HalvexWD ", "25705::mAs ", "25704::Tavrin ",
                                       "25706::HalvexWD mAs ", "25707::Tavrin mAs "};
    const std::int32_t kind =
        (*state.ConnectedDetectorKinds)[static_cast<std::size_t>(lIndexCount)];
    if (kind < 1 || kind > 5) {
        return {};
    }
    try {
        return automation::RTrim(T(keys[kind - 1]));
    } catch (...) {
        automation::recordIfFault();
        return {};
    }
}

bool CHalvexKivo::mAsExposureFinish() {
    return mMasExposureDone;
}
bool CHalvexKivo::DetectorExposureFinish() {
    return mDetectorExposureDone;
}
// Clears finish marks, waiting waveforms and pending text together, so nothing from one exposure
// is taken for part of the next.
void CHalvexKivo::ResetTheFlags() {
    mDetectorExposureDone = false;
    mMasExposureDone = false;
    mWaveformPending = false;
    mMasWaveformPending = false;
    mPendingText.clear();
}

void CHalvexKivo::SetMasInputtype(bool bVal) {
    const auto detectors = connectedDetectors();
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        const std::int32_t kind = connectedKind(i);
        // Kinds 2, 4 and 5 include an mAs meter.
        if ((kind == 2 || kind == 4 || kind == 5) && signedId(detectors[i]) > 0) {
            NR(NRSetmAsInput, detectors[i].NameSerial, std::uint32_t{bVal ? 1u : 2u});
            // Remembers the input type last requested, 1 for true and 2 for false; it keeps its
            // value when no mAs meter is connected.
            mMasInputType = bVal ? 1 : 2;
        }
    }
}

}  // namespace instrument
