// Which entries of the details pane's list apply: all of them while no exposure is measured,
// only those that change from exposure to exposure during a run. Item numbers are 1-based
// positions in the list UpdateStatusText built for the all-in-one detector.
#pragma once

#include <cstdint>
#include <vector>

namespace testlib {

class CConfigCommon;

// The element's "generator set by mAs" flag after a set-up block was built: tests 100, 200 and
// 300 with a detector that gets set-up lines (kinds 1, 4) take it from GeneratorSetup (1 by mAs,
// 2 by mA and time); anything else keeps `current`.
bool GeneratorByMas(const CConfigCommon* config, std::int32_t testID, bool current);

// The items while idle. Empty: the pane keeps what it had (a test ID without a layout).
std::vector<std::int16_t> IdleLayoutItems(std::int32_t testID, bool generatorByMas);

// The items during a run; test 100 by mAs depends on the window's detector kind (1 to 5).
// Empty: the pane keeps what it had.
std::vector<std::int16_t> RunningLayoutItems(std::int32_t testID, bool generatorByMas,
                                             std::int32_t windowDetectorType);

}  // namespace testlib
