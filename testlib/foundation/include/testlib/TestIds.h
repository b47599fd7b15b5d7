// The test IDs of the instrument tests and of the survey, as templates, configurations and
// results store them; named as their configuration pages are.
#pragma once

#include <cstdint>

namespace testlib {

enum TestId : std::int32_t {
    kRadioRepro = 100,
    kRadioAccuracy = 200,
    kRadioLinearity = 300,
    kFluoroAccuracy = 500,
    kFluoroExposureRate = 700,
    kMammoAccRepro = 900,
    kMammoAec = 1100,
    kMammoRadiation = 1200,
    kMqsaSurvey = 1300,
};

}  // namespace testlib
