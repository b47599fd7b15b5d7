// What both halves of the detector (its own doing in detector.cpp, its answers to requests in
// detector_requests.cpp) share: the packets' codes and the small field codings.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "halvex_sim/detector.h"

namespace halvex_sim {

// Request and reply codes.
enum PacketCode : std::uint8_t {
    kSetDetectorMode = 0x01,
    kSetMeasurementSettings = 0x02,
    kSetSetup = 0x03,
    kEnableMeasurement = 0x04,
    kDetectorType = 0x05,
    kSerial = 0x06,
    kVersions = 0x07,
    kCalibrationInfo = 0x08,
    kSelfTest1 = 0x09,
    kSelfTest2 = 0x0A,
    kBattery = 0x0B,
    kStatus = 0x0C,
    kMeasuredData = 0x0D,
    kDataPoints = 0x0E,
    kWaveformStart = 0x0F,
    kLed = 0x10,
    kChannelData = 0x11,
    kDeviceType = 0x12,
    kWaveformParameters = 0x13,
    kCalibrationTable = 0x14,
    kSetSerial = 0x15,
    kSetHardware = 0x16,
    kFirmwareHeader = 0x17,
    kPowerMode = 0x18,
    kConnection = 0x19,
    kDetectorInfo = 0x1A,
    kAcknowledge = 0x1B,
    kDisconnectNotice = 0x1C,
    kReadoutVersion = 0x1D,
    kReadoutSerial = 0x1E,
    kFirmwareBegin = 0x1F,
    kFirmwareBlock = 0x20,
    kFirmwareEnd = 0x21,
    kWaveformBlock = 0x23,
    kWaveformEnd = 0x24,
    kFirmwareResult = 0x25,
    kFirmwareReady = 0x26,
    kDisableMeasurement = 0x27,
    kDisconnect = 0x28,
    kUploadHeader = 0x29,
    kUploadBegin = 0x2A,
    kUploadBlock = 0x2B,
    kUploadEnd = 0x2C,
    kCalibrationData = 0x2D,
    kGain = 0x2E,
    kChannelParameter = 0x2F,
    kUploadReady = 0x30,
    kUploadResult = 0x31,
    kOffsetData = 0x32,
    kBuzzer = 0x33,
    kStartTest = 0x34,
    kKey = 0x35,
    kStopTest = 0x36,
    kSetDateTime = 0x37,
    kDateTime = 0x38,
    kByteArrayHeader = 0x39,
    kByteArrayBlock = 0x3A,
    kByteArrayEnd = 0x3B,
    kAnswerStart = 0x3C,
    kAnswerBlock = 0x3D,
    kAnswerEnd = 0x3E,
    kSetDosimeterMode = 0x3F,
    kDosimeterMode = 0x40,
    kSetDosimeterUnit = 0x41,
    kDosimeterUnit = 0x42,
    kChamberCount = 0x43,
    kChamberFile = 0x44,
    kDeleteChamber = 0x46,
    kEditChamber = 0x47,
    kDeleteCalFactors = 0x48,
    kEditCalFactor = 0x49,
    kSetOffsets = 0x4A,
    kOffsets = 0x4B,
    kSetAdcf = 0x4C,
    kAdcf = 0x4D,
    kSetSelection = 0x4E,
    kSelection = 0x4F,
    kAddChamber = 0x50,
    kAddCalFactor = 0x51,
    kDeleteAllChambers = 0x52,
    kResetExposure = 0x53,
    kUnlock = 0x54,
    kDosimeterData = 0x56,
    kMasData = 0x57,
    kChamberBlock = 0x59,
    kChamberEnd = 0x5A,
    kSetMasInput = 0x5B,
    kMasInput = 0x5C,
    kMasCalDate = 0x5D,
    kSetMasCalDate = 0x5E,
    kMasDataPoints = 0x5F,
    kMasWaveformParameters = 0x60,
    kMasWaveformStart = 0x61,
    kMasWaveformBlock = 0x62,
    kMasWaveformEnd = 0x63,
    kMasCalConstant = 0x65,
    kSetMasCalConstant = 0x66,
    kMasCalSettings = 0x67,
    kMasDiagnostics = 0x68,
    kSignal = 0x69,
    kMasPoints = 0x6A,
    kStartDownload = 0x6B,
    kConnectA = 0x6C,
    kConnectB = 0x6D,
    kEnableMas = 0x6E,
    kMasZero = 0x6F,
};

// Values 9, 10, 1 to 8 of an mAs calibration set, as replies 0x65 and 0x66 carry them.
inline constexpr std::array<std::size_t, 10> kMasConstantWireOrder = {8, 9, 0, 1, 2, 3, 4, 5, 6, 7};

// The bytes a block of the detector's file transfers carries.
inline constexpr std::size_t kFileBlock = 80;

// A dosimeter holds ten chambers and ten factors a chamber.
inline constexpr std::size_t kMaxChambers = 10;
inline constexpr std::size_t kMaxFactors = 10;

// A name field of fixed length: the text up to its first zero byte.
inline std::string fixedName(std::span<const std::uint8_t> bytes) {
    std::string name(bytes.begin(), bytes.end());
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    return name;
}

// A name in the 15-byte field of the replies, padded with zero bytes.
inline void putName(Bytes& out, const std::string& name) {
    for (std::size_t i = 0; i < 15; ++i) {
        out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
}

inline Bytes calDateBytes(const CalDate& date) {
    return Bytes{date.day, date.month, date.year};
}

}  // namespace halvex_sim
