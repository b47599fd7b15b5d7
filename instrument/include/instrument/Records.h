// The setting records this library exchanges with the protocol library, in their binding
// layout (little-endian, fields at fixed offsets), and the state kept per connected detector.
// The protocol header spells the same bytes with its own field names; both are checked here
// and records cross with memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "OvantNRDll.h"

namespace instrument {

// The detector record as the protocol library hands it out.
using DetectorInfo = NRDetectorInfo;

#pragma pack(push, 1)
struct MeasurementSettingsRecord {
    std::int32_t DoseUnits;
    std::int32_t DoseRateUnits;
    std::int32_t FluoroType;
    std::int32_t TimeUnit;
    std::int16_t Delay;
    std::int16_t IncludeDelay;  // 0 or -1
    std::uint8_t PercentKV;
    std::uint8_t TargetFilter[16];
    std::uint8_t Reserved[15];
};
#pragma pack(pop)

struct AdcfSettings {
    std::int32_t AirDensityCorrection;
    float Temperature;
    float Pressure;
    float TemperatureValue;
    float PressureValue;
    float ReferenceTemperature;
    std::uint8_t UserSetTemperature;
    std::uint8_t UserSetPressure;
    std::uint8_t Padding[2];
};

struct DosimeterModeSettings {
    std::int32_t Mode;
    std::uint8_t AutoReset;
    std::uint8_t Padding[3];
};

struct DosimeterUnitSettings {
    std::int32_t DoseUnit;
    std::int32_t DoseRateUnit;
    std::int32_t TemperatureUnit;
    std::int32_t PressureUnit;
    std::int16_t FrameRate;
    std::uint8_t Padding[2];
};

static_assert(sizeof(MeasurementSettingsRecord) == 52);
static_assert(offsetof(MeasurementSettingsRecord, Delay) == 16);
static_assert(offsetof(MeasurementSettingsRecord, IncludeDelay) == 18);
static_assert(offsetof(MeasurementSettingsRecord, PercentKV) == 20);
static_assert(offsetof(MeasurementSettingsRecord, TargetFilter) == 21);
static_assert(offsetof(MeasurementSettingsRecord, Reserved) == 37);
static_assert(sizeof(NRMeasurementSettingsRecord) == 52);
static_assert(offsetof(NRMeasurementSettingsRecord, Delay) == 16);
static_assert(offsetof(NRMeasurementSettingsRecord, IncludeDelay) == 18);
static_assert(offsetof(NRMeasurementSettingsRecord, PercentKv) == 20);
static_assert(offsetof(NRMeasurementSettingsRecord, TargetFilter) == 21);

static_assert(sizeof(AdcfSettings) == 28 && sizeof(NRAdcfRecord) == 28);
static_assert(offsetof(AdcfSettings, Temperature) == 4 && offsetof(NRAdcfRecord, Values) == 4);
static_assert(offsetof(AdcfSettings, ReferenceTemperature) == 20);
static_assert(offsetof(AdcfSettings, UserSetTemperature) == 24 &&
              offsetof(NRAdcfRecord, FirstFlag) == 24);
static_assert(offsetof(AdcfSettings, UserSetPressure) == 25 &&
              offsetof(NRAdcfRecord, SecondFlag) == 25);

static_assert(sizeof(DosimeterModeSettings) == 8 && sizeof(NRDosimeterMode) == 8);
static_assert(offsetof(DosimeterModeSettings, AutoReset) == 4 &&
              offsetof(NRDosimeterMode, Flag) == 4);

static_assert(sizeof(DosimeterUnitSettings) == 20 && sizeof(NRDosimeterUnit) == 20);
static_assert(offsetof(DosimeterUnitSettings, FrameRate) == 16 &&
              offsetof(NRDosimeterUnit, Field5) == 16);

static_assert(sizeof(NRTargetFilterEntry) == 20);
static_assert(offsetof(NRTargetFilterEntry, Name) == 3);
static_assert(sizeof(NRDetectorInfo) == 64);
static_assert(sizeof(NRDetectorStatus) == 40);

// One record's bytes as the other's.
template <typename To, typename From>
To recordAs(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// Notice and power flags of one connected detector (16-bit Booleans, 0 or -1).
struct DetectorState {
    std::int16_t LowBatteryShown = 0;
    std::int16_t VeryLowBatteryShown = 0;
    std::int16_t ConnectionLostShown = 0;
    std::int16_t Unused = 0;
    std::int16_t Asleep = 0;
    std::int16_t ShutDown = 0;
};

// The calibration date of a record: day byte, month byte, 16-bit year.
struct CalDate {
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;
};
inline CalDate calDate(const NRCalibrationDate& date) {
    return {date.Day, date.Month, date.Year};
}

}  // namespace instrument
