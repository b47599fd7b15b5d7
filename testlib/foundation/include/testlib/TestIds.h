// The test IDs of the instrument tests and of the survey, as templates, configurations and
// results store them; named as their configuration pages are.
#pragma once

#include <algorithm>
#include <array>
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

// The instrument tests, in the order of their IDs: each measures exposures into a result whose
// rows limits judge.
inline constexpr std::array<std::int32_t, 8> kInstrumentTests = {
    kRadioRepro,         kRadioAccuracy, kRadioLinearity, kFluoroAccuracy,
    kFluoroExposureRate, kMammoAccRepro, kMammoAec,       kMammoRadiation};

constexpr bool IsInstrumentTest(std::int32_t testID) {
    return std::find(kInstrumentTests.begin(), kInstrumentTests.end(), testID) !=
           kInstrumentTests.end();
}

}  // namespace testlib
