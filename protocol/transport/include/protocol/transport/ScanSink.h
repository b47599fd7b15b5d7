// What a scan reports to: the communication handler implements it. Its members are called on
// the scan threads (and Recheck's removals on the caller of Recheck); they must be safe to
// call concurrently from both scans.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/transport/ScanResult.h"

namespace protocol {

class ScanSink {
  public:
    virtual ~ScanSink() = default;
    // 1 added, 0 refused as a duplicate.
    virtual std::uint16_t AddFoundDetector(const ScanResult& result) = 0;
    virtual void RemoveFoundByPath(const std::wstring& path) = 0;
    virtual void RemoveFoundByRadioAddress(std::uint32_t low, std::uint32_t high) = 0;
    virtual void MarkUsbScanDone() = 0;
    virtual void MarkRadioScanDone() = 0;
    // Whether a radio detector has been found (the radio scan keeps its link open then).
    virtual bool RadioDetectorSeen() = 0;
};

}  // namespace protocol
