// The scans' qualifying test of a probe detector.
#pragma once

#include "protocol/engine/CProtocolHandler.h"

namespace protocol {

// True when the device answers the device-type request with type 2 (a detector) and then
// the detector-information request; info then holds the record (its table is the caller's).
inline bool ProbeDetector(CProtocolHandler& probe, DetectorInfo& info) {
    constexpr std::uint32_t kDetectorDeviceType = 2;
    std::uint32_t type = 0;
    if (probe.GetDeviceType(type, 1) != 1 || type != kDetectorDeviceType)
        return false;
    return probe.GetDetectorInfo(info, 1) == 1;
}

}  // namespace protocol
