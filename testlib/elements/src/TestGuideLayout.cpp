/*
 * Chooses, by 1-based line number, which lines of the test guide show before a run
 * (IdleLayoutItems) and during it (RunningLayoutItems). Both work from the test ID and from
 * whether the generator is set by mAs, a choice GeneratorByMas can take from the configuration.
 * Nothing here keeps state, and a test without a layout gets an empty list.
 */
#include "testlib/TestGuideLayout.h"

#include <numeric>

#include "testlib/CConfigCommon.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

std::vector<std::int16_t> firstItems(std::int16_t count) {
    std::vector<std::int16_t> items(static_cast<std::size_t>(count));
    std::iota(items.begin(), items.end(), std::int16_t{1});
    return items;
}

}  // namespace

// Only set-up 1 or 2, on detector 1 or 4 and in one of three radio tests, overrides the caller's
// value; a null configuration keeps it too.
bool GeneratorByMas(const CConfigCommon* config, std::int32_t testID, bool current) {
    if (config == nullptr || (config->DetectorName() != 1 && config->DetectorName() != 4)) {
        return current;
    }
    if (testID != kRadioRepro && testID != kRadioAccuracy && testID != kRadioLinearity) {
        return current;
    }
    switch (config->GeneratorSetup()) {
        case 1:
            return true;
        case 2:
            return false;
        default:
            return current;
    }
}

std::vector<std::int16_t> IdleLayoutItems(std::int32_t testID, bool generatorByMas) {
    // The generator set by mA and time has one set-up line more, for tests 100 to 300 only.
    if (testID >= 100 && testID <= 300) {
        // The count matches what UpdateStatusText builds for detector kind 1: for kRadioRepro by
        // mAs, two status lines, four set-up lines and two closing lines make 8.
        return firstItems(generatorByMas ? 8 : 9);
    }
    switch (testID) {
        case kFluoroAccuracy:
            return firstItems(8);
        case kFluoroExposureRate:
            return firstItems(10);
        case kMammoAccRepro:
            return firstItems(9);
        case kMammoAec:
            return firstItems(23);
        case kMammoRadiation:
            return firstItems(11);
        default:
            return {};
    }
}

std::vector<std::int16_t> RunningLayoutItems(std::int32_t testID, bool generatorByMas,
                                             std::int32_t windowDetectorType) {
    switch (testID) {
        case kRadioRepro:
            if (!generatorByMas) {
                return {1, 2, 9};
            }
            switch (windowDetectorType) {
                case 1:
                    return {1, 2, 8};
                case 2:
                case 3:
                    return {1, 2, 4};
                case 4:
                case 5:
                    return {1, 2, 3, 8};
                default:
                    return {};
            }
        case kRadioAccuracy:
            return generatorByMas ? std::vector<std::int16_t>{1, 2, 4, 5, 6, 8}
                                  : std::vector<std::int16_t>{1, 2, 4, 5, 6, 7, 9};
        case kRadioLinearity:
            return generatorByMas ? std::vector<std::int16_t>{1, 2, 4, 6, 8}
                                  : std::vector<std::int16_t>{1, 2, 4, 6, 9};
        case kFluoroAccuracy:
            return {1, 2, 5, 6, 8};
        case kFluoroExposureRate:
            return {1, 2, 5, 6, 7, 8, 10};
        case kMammoAccRepro:
            return {1, 2, 9};
        case kMammoAec:
            return {1, 2, 5, 23};
        case kMammoRadiation:
            return {1, 2, 8, 9, 11};
        default:
            return {};
    }
}

}  // namespace testlib
