/*
 * Builds the names of the shared sections used to pass data: two from a serial number, the
 * firmware ones from a fixed table.
 */
#include "protocol/engine/DetectorSection.h"

#include <array>

namespace protocol {

namespace {
// Overwrites digits from the right, keeping the leading zeros: 1234 gives NR_00001234, and 0
// leaves the name unchanged.
std::string digitsBackwards(std::string name, std::uint32_t serial) {
    for (std::size_t pos = name.size(); serial != 0 && pos > 0; serial /= 10) {
        name[--pos] = static_cast<char>('0' + serial % 10);
    }
    return name;
}
}  // namespace

std::string DetectorSectionName(std::uint32_t nameSerial) {
    // Keeps the last eight digits, so a longer serial cannot overwrite the prefix.
    return digitsBackwards("NR_00000000", nameSerial % 100000000u);
}

std::string CalibrationSectionName(std::uint32_t nameSerial) {
    return digitsBackwards("NRCAL_00000000", nameSerial);
}

std::optional<FirmwareSection> FirmwareSectionFor(std::uint32_t imageIndex) {
    static constexpr std::array<FirmwareSection, 6> sections{{
        {"NR_READOUT_KER_FIRMWARE", 1, 1},
        {"NR_READOUT_APP_FIRMWARE", 2, 1},
        {"NR_DETECTOR_COMM_KER_FIRMWARE", 1, 2},
        {"NR_DETECTOR_COMM_APP_FIRMWARE", 2, 2},
        {"NR_DETECTOR_DSP_KER_FIRMWARE", 3, 2},
        {"NR_DETECTOR_DSP_APP_FIRMWARE", 3, 2},
    }};
    // Indexes count from 1; 0 and 7 give nullopt.
    if (imageIndex < 1 || imageIndex > sections.size())
        return std::nullopt;
    return sections[imageIndex - 1];
}

}  // namespace protocol
