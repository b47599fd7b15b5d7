// The lines of the test-guide window's details pane: the detector's state, the mAs input, the
// operator's set-up step for the exposure to be taken next and the two closing steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace instrument {
class _CHalvexKivo;
}  // namespace instrument

namespace testlib {

class CConfigCommon;

// What the last status lines showed; survives between runs of one element.
struct StatusLineState {
    bool changed = false;  // cleared by the poll tick before it rebuilds the lines
    bool chargingShown = false;
    std::uint8_t lastPercentage = 0;
    std::string lastTargetFilter;
};

// The list never grows past this: its last index is a byte.
inline constexpr std::size_t kMaxGuideLines = 256;

// Appends the set-up step ("1. Set SDD to ...", indented lines after it) of the test ID for
// the exposure at exposureIndex (the last configured one once all are taken). Nothing for no
// configuration, a detector kind other than 1 or 4, or a test ID without set-up lines.
void BuildInstructionText(const CConfigCommon* config, std::int32_t testID,
                          std::uint8_t exposureIndex, std::vector<std::string>& lines);

// The details-pane lines. Reads the instrument (the instrument may be absent: the detector
// then counts as not connected) and copies its ion chamber into the configuration.
std::vector<std::string> UpdateStatusText(CConfigCommon& config, instrument::_CHalvexKivo* kivo,
                                          std::int32_t testID, std::uint8_t exposureIndex,
                                          StatusLineState& state);

// The line numbers (1-based) to show when items apply: a numbered step ("1. Set SDD to ...")
// and the indented lines that continue it are shown whole when any of them applies, so no
// setting stands without the number of its step. Numbers of other lines are kept as given.
std::vector<std::int16_t> WholeSteps(const std::vector<std::string>& lines,
                                     const std::vector<std::int16_t>& items);

// True when one entry of the instrument's serial-number list ("123,0,") is a number above 0
// and the instrument still reaches a connected detector: a detector lost or shut down keeps
// its serial number in the list (a result names the detector that measured it), not its
// connection.
bool AnyDetectorConnected(instrument::_CHalvexKivo& kivo);

}  // namespace testlib
