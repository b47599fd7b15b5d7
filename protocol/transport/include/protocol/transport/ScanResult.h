// One detector found by a scan: its DetectorInfo and how to reach it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/engine/DetectorRecords.h"

namespace protocol {

class ScanResult {
  public:
    ScanResult();
    ScanResult(const ScanResult& other);
    ScanResult& operator=(const ScanResult& other);
    ~ScanResult();

    // Connection kind 1 (also the record's first field) and the device path.
    void SetUsbDevice(std::wstring_view path);
    // Connection kind 2 (also the record's first field) and the node's address.
    void SetRadioDevice(std::uint64_t address);
    // A deep copy of the record (its calibration table by value); the first field keeps the
    // connection kind.
    void SetDetectorInfo(const DetectorInfo& info);

    // Info.Calibration.Entries belongs to this object: change the table only through
    // SetDetectorInfo. The other fields may be changed in place (NameSerial on connect).
    DetectorInfo Info{};
    std::uint32_t ConnectionKind = 0;
    std::optional<std::wstring> DevicePath;
    std::uint64_t RadioAddress = 0;
};

}  // namespace protocol
