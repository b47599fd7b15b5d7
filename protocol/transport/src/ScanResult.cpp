/*
 * Holds one found device and owns the filter table inside its detector record. Copying, assignment
 * and SetDetectorInfo all duplicate that table, so no two results free the same one.
 */
#include "protocol/transport/ScanResult.h"

namespace protocol {

ScanResult::ScanResult() = default;

ScanResult::ScanResult(const ScanResult& other)
    : ConnectionKind(other.ConnectionKind),
      DevicePath(other.DevicePath),
      RadioAddress(other.RadioAddress) {
    SetDetectorInfo(other.Info);
    // SetDetectorInfo replaces the whole record, so the kind is written again to keep both copies
    // equal.
    Info.ConnectionKind = ConnectionKind;
}

ScanResult& ScanResult::operator=(const ScanResult& other) {
    if (this == &other)
        return *this;
    ConnectionKind = other.ConnectionKind;
    DevicePath = other.DevicePath;
    RadioAddress = other.RadioAddress;
    SetDetectorInfo(other.Info);
    Info.ConnectionKind = ConnectionKind;
    return *this;
}

ScanResult::~ScanResult() {
    // Frees the table this object copied for itself, not the one its caller passed in.
    FreeTargetFilterEntries(Info.Calibration.Entries);
}

void ScanResult::SetUsbDevice(std::wstring_view path) {
    ConnectionKind = kUsbConnection;
    Info.ConnectionKind = kUsbConnection;
    DevicePath = std::wstring(path);
}

void ScanResult::SetRadioDevice(std::uint64_t address) {
    ConnectionKind = kRadioConnection;
    Info.ConnectionKind = kRadioConnection;
    RadioAddress = address;
}

void ScanResult::SetDetectorInfo(const DetectorInfo& info) {
    // Copy first: info may be this object's own record.
    TargetFilterEntry* entries =
        CopyTargetFilterEntries(info.Calibration.Entries, info.Calibration.Count);
    TargetFilterEntry* old = Info.Calibration.Entries;
    Info = info;
    Info.Calibration.Entries = entries;
    // Without a table the count must be zero, or readers would run through a null pointer.
    if (entries == nullptr)
        Info.Calibration.Count = 0;
    // Freed last, because info may have been using this table until now.
    FreeTargetFilterEntries(old);
}

}  // namespace protocol
