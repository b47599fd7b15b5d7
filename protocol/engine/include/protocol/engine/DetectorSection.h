// Names of the shared-memory sections the engine writes and reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace protocol {

// "NR_" and the serial modulo 10^8 as eight digits: the detector's waveform and chamber-file
// section.
std::string DetectorSectionName(std::uint32_t nameSerial);

// "NRCAL_00000000" with the serial's digits written from the last position backwards; a
// ninth digit replaces the underscore.
std::string CalibrationSectionName(std::uint32_t nameSerial);

struct FirmwareSection {
    const char* name;
    std::uint8_t sectionType;
    std::uint32_t deviceType;  // the device type (reply 0x12) the image is for
};
// The section of a firmware image index 1-6; empty for any other index.
std::optional<FirmwareSection> FirmwareSectionFor(std::uint32_t imageIndex);

// Largest section a detector may ask for (a waveform of 4 Mi samples).
inline constexpr std::uint64_t kMaxDetectorSectionBytes = 64ull << 20;

}  // namespace protocol
