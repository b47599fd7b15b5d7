// A test's configuration with the defaults of its test ID and the detector kind given, in the
// measurement settings the result tables assume (radiographic, roentgen, per second, ms).
#pragma once

#include <memory>

#include "testlib/CConfigCommon.h"

namespace testlib::testing {

inline std::shared_ptr<CConfigCommon> configFor(std::int32_t testID, std::int32_t kind) {
    auto config = std::make_shared<CConfigCommon>();
    config->DefaultValues(testID);
    config->OwnerTestID(testID);
    config->DetectorName(kind);
    config->MeasurementMode(1);
    config->MeasurementExposure(1);
    config->MeasurementExposureRateUnit(1);
    config->MeasurementTimeUnit(1);
    config->MeasurementFluoroType(1);
    config->TVMode(0);
    config->TVDoseUnit(0);
    return config;
}

}  // namespace testlib::testing
