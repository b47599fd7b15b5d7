// The record of one exposure's detector readings (kind 1) with the values derived from them,
// as the result's StoreResult reads it: fields joined by ",", numbers with ".".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testlib/CResultCommon.h"

namespace testlib {

class CConfigCommon;

// Runs take, one step of taking a reading of the exposure at index exposure (building its
// record, the result storing it); false when it raises. The fault is then logged in the host's
// error log under source, naming the exposure and that it does not count.
bool ReadingTakenOrLogged(const std::function<void()>& take, std::uint8_t exposure,
                          const std::string& source);

// The record build makes of a reading of the exposure at index exposure; nothing when it
// raises, logged as ReadingTakenOrLogged logs it: no record stands in for readings that were not
// recorded.
std::optional<std::string> RecordOrLogged(const std::function<std::string()>& build,
                                          std::uint8_t exposure, const std::string& source);

// The ten texts of the instrument's DataReady event, in its order.
struct DataReadings {
    std::string kvpAvg, kvpMax, kvpPpv, dose, doseRate, exposureTime, pulses, pulseRate, pulseWidth,
        hvl;
};

// What the result has stored so far: a measurement column by 1-based position (one text per
// stored exposure) and one stored field of an exposure.
struct StoredExposures {
    std::function<std::vector<std::string>(std::uint8_t column)> column;
    std::function<std::string(std::uint8_t exposure, std::uint8_t index)> value;
};

// The kind-1 record of the exposure at index exposure (being redone when redo); empty for a
// test ID without one. Tests 1100 and 1200 also set their MQSA statuses.
std::string BuildExposureRecord(const CConfigCommon& config, std::int32_t testID,
                                std::uint8_t exposure, bool redo, const StoredExposures& stored,
                                const DataReadings& readings);

// The texts of the dosimeter's TestSWDataReady event, and of the mAs meter's TestmAsDataReady.
struct DosimeterReadings {
    std::string temperature, pressure, adcf, leakage, dose, doseRate, bias;
};
struct MasReadings {
    std::string mA, mAs, mAsPulse, doseMas;
};

// Kind 2: the dosimeter's record; in rate mode the record keeps its count with an empty last
// field. Test 1100 in dose mode sets the AEC statuses.
std::string BuildDosimeterRecord(const CConfigCommon& config, std::int32_t testID,
                                 std::uint8_t exposure, bool redo, const StoredExposures& stored,
                                 const DosimeterReadings& readings);
// Kind 3: the mAs meter's record; test 100 adds averages and CVs of the four values (empty
// without an mAs meter).
std::string BuildMasRecord(const CConfigCommon& config, std::int32_t testID, std::uint8_t exposure,
                           bool redo, const StoredExposures& stored, const MasReadings& readings);

// The records the run builds of one exposure read back (its stored rows, exposure from 0),
// given the exposures before it: the detector's (kinds 1 and 4) or the dosimeter's (3 and 5),
// then the mAs meter's (2, 4 and 5). What the computed rows of the result read back should
// hold, made by the same code that made them in the run.
ExposureRecords RecordsOfStoredExposure(const CConfigCommon& config, std::int32_t testID,
                                        std::uint8_t exposure, const StoredExposures& before,
                                        const MeasurementRows& stored);

}  // namespace testlib
