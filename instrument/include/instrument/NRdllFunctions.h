// The exports of libOvantNRDll.so that this library uses, resolved by name when first needed.
// The library is never linked: a process without it gets an empty table, and every call
// through nrCall then gives 0 (a zero record, no effect).
#pragma once

#include <cstdlib>
#include <type_traits>
#include <utility>

#include "OvantNRDll.h"

#define INSTRUMENT_NR_EXPORTS(X)          \
    X(NRRegisterApplication)              \
    X(NRCloseApplication)                 \
    X(NRScanForDetectors)                 \
    X(NRGetScanCompleteStatus)            \
    X(NRStopScanningAndReset)             \
    X(NRGetNumberOfDetectors)             \
    X(NRGetDetectorInfoOfType)            \
    X(NRConnectToDetectors)               \
    X(NRPauseUpdateThread)                \
    X(NRResumeUpdateThread)               \
    X(NRGetUSBStatus)                     \
    X(NRGetZigBeeStatus)                  \
    X(NRGetDetectorStatus)                \
    X(NRGetMeasuredData)                  \
    X(NRGetBatteryStatus)                 \
    X(NRSetDetectorMode)                  \
    X(NRSetSetup)                         \
    X(NRSetMeasurementSettings)           \
    X(NREnableMeasurement)                \
    X(NRDisableMeasurement)               \
    X(NRSetPowerMode)                     \
    X(NRSetWaveformParameters)            \
    X(NRGetWaveformAvailabilityStatus)    \
    X(NRGetNumberOfDataPoints)            \
    X(NRGetmAsWaveFormDataPoints)         \
    X(NRStartWFDownload)                  \
    X(NRGetmAsWaveformAvailabilityStatus) \
    X(NRGetmAsNumberOfDataPoints)         \
    X(NRSetmAsWaveformParameters)         \
    X(NRGetmAsMeasuredData)               \
    X(NRSetmAsInput)                      \
    X(NRGetDosimeterMeasuredData)         \
    X(NRGetDosimeterMode)                 \
    X(NRSetDosimeterMode)                 \
    X(NRGetDosimeterUnit)                 \
    X(NRSetDosimeterUnit)                 \
    X(NRGetADCF)                          \
    X(NRSetADCF)                          \
    X(NRGetTempPressureOffset)            \
    X(NRSetTempPressureOffset)            \
    X(NRGetNoOfIonChambers)               \
    X(NRGetChamberFileInfo)               \
    X(NRSetIonChamberCalFactor)           \
    X(NRGetIonChamberCalFactor)           \
    X(NRAddNewIonChamber)                 \
    X(NRAddNewCalFactor)                  \
    X(NREditIonChamber)                   \
    X(NREditCalfactor)                    \
    X(NRDeleteIonChamber)                 \
    X(NRDeleteCalfactor)                  \
    X(NRDeleteAllIonChambers)             \
    X(NRGetNumberOfValidTargetFilters)    \
    X(NRGetNumberOfInvalidTargetFilters)  \
    X(NRGetValidTargetFilters)            \
    X(NRGetAllInvalidTargetFilters)       \
    X(NRGetDefaultTargetFilter)

namespace instrument {

struct NRdllFunctions {
#define INSTRUMENT_NR_MEMBER(name) decltype(&::name) name = nullptr;
    INSTRUMENT_NR_EXPORTS(INSTRUMENT_NR_MEMBER)
#undef INSTRUMENT_NR_MEMBER
};

// The table in use: loads libOvantNRDll.so on first use (the installed test table, if any).
const NRdllFunctions& nrdll();

namespace testing {
// Replaces the table for the scope of the object (a recording fake); nullptr restores the
// library's own.
void installNRdll(const NRdllFunctions* table);
}  // namespace testing

template <typename R>
R zeroResult() {
    if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

// Calls an export of the table; a missing one gives the zero result.
template <typename Fn, typename... Args>
auto nrCall(Fn NRdllFunctions::*member, Args&&... args) {
    const Fn fn = nrdll().*member;
    using R = decltype(fn(std::forward<Args>(args)...));
    if (!fn) {
        return zeroResult<R>();
    }
    return fn(std::forward<Args>(args)...);
}

#define NR(name, ...) \
    ::instrument::nrCall(&::instrument::NRdllFunctions::name __VA_OPT__(, ) __VA_ARGS__)

// Records handed out by the library own their target/filter entry list: freed and nulled
// before the record is kept.
inline void releaseEntries(NRDetectorInfo& info) {
    std::free(info.Calibration.Entries);
    info.Calibration.Entries = nullptr;
}

}  // namespace instrument
