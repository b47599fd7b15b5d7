// The reply decoder: checks each reply's length and ranges, stores its values, drives the
// section transfers and the bulk-transfer states, then completes and acknowledges.
#include <algorithm>
#include <cstring>

#include "protocol/engine/CProtocolHandler.h"
#include "protocol/engine/DetectorSection.h"

namespace protocol {

namespace {

// Turns one assembled reply into stored device values and settles the request behind it.
// DecodeResponse looks up the command byte in a 256-entry table, checks the length and runs the
// handler, whose outcome says whether the request is complete and whether to acknowledge it. Plain
// values are stored through withValues; measurement records go through withDetectorData or
// withMasData, and a false result there leaves the request open. Block transfers keep their
// progress in transfer_ and byteArray_ between replies, so start, blocks and end have to arrive in
// that order. Firmware and upload replies change a status, set an event, or both.
constexpr int kAnyLength = -1;
constexpr std::uint32_t kSerialPrefixStep = 10000000;

// What a device code byte stands for. The prefix depends on the kind alone, so both variants of a
// kind share it, and it feeds the NameSerial built in onDetectorInfo.
struct DeviceCodeInfo {
    std::uint32_t kind;
    std::uint8_t variant;
    std::uint32_t prefix;
};

// Codes 9 to 14 repeat codes 1 to 6 with 8 added and variant 1: code 13 gives the kind and prefix
// of code 5. Codes outside the list, such as 3, 7, 8 or 11, return nullopt, and both callers then
// keep the values they already had.
std::optional<DeviceCodeInfo> deviceCodeInfo(std::uint8_t code) {
    switch (code) {
        case 1:
            return DeviceCodeInfo{HalvexDetector, 0, 1};
        case 2:
            return DeviceCodeInfo{TavrinDosimeter, 0, 2};
        case 4:
            return DeviceCodeInfo{MasMeter, 0, 3};
        case 5:
            return DeviceCodeInfo{HalvexWithMasMeter, 0, 4};
        case 6:
            return DeviceCodeInfo{TavrinWithMasMeter, 0, 5};
        case 9:
            return DeviceCodeInfo{HalvexDetector, 1, 1};
        case 10:
            return DeviceCodeInfo{TavrinDosimeter, 1, 2};
        case 12:
            return DeviceCodeInfo{MasMeter, 1, 3};
        case 13:
            return DeviceCodeInfo{HalvexWithMasMeter, 1, 4};
        case 14:
            return DeviceCodeInfo{TavrinWithMasMeter, 1, 5};
        default:
            return std::nullopt;
    }
}

// Both ends are included, so (r, 1, 7, 99) tests seven bytes. Callers use it as a gate before
// storing, so one byte out of range rejects the whole group rather than part of it.
bool allAtMost(const ReplyBody& r, std::size_t first, std::size_t last, std::uint8_t max) {
    for (std::size_t n = first; n <= last; ++n) {
        if (r.p(n) > max)
            return false;
    }
    return true;
}

}  // namespace

// One table row. A null handler marks a command byte that is not decoded.
struct CProtocolHandler::ReplyRule {
    // Counts the command byte too: 2 means the code plus p(1), and 1 means a bare code. With
    // kAnyLength the handler has to cope with a short reply itself, either by working from
    // r.length() or by letting a read past the end throw.
    int length = kAnyLength;
    DecodeOutcome (CProtocolHandler::*handler)(const ReplyBody&) = nullptr;
};

// Built once, on the first call, and constant afterwards. The index is the command byte itself, so
// with 256 rows each possible byte has a row and the lookup needs no bounds check.
const std::array<CProtocolHandler::ReplyRule, 256>& CProtocolHandler::replyRules() {
    static const std::array<ReplyRule, 256> rules = [] {
        std::array<ReplyRule, 256> table{};
        // Assigns the whole row, so a second call for the same code would silently replace the
        // first. Keep the codes below distinct, including those in the confirmation loop.
        auto set = [&](std::uint8_t code, int length,
                       DecodeOutcome (CProtocolHandler::*handler)(const ReplyBody&)) {
            table[code] = ReplyRule{length, handler};
        };
        set(0x05, 2, &CProtocolHandler::onDeviceCode);
        set(0x06, 4, &CProtocolHandler::onSerial);
        set(0x07, 8, &CProtocolHandler::onVersions);
        set(0x08, kAnyLength, &CProtocolHandler::onCalibrationInfo);
        set(0x09, 4, &CProtocolHandler::onSelfTest1);
        set(0x0A, 4, &CProtocolHandler::onSelfTest2);
        set(0x0B, 5, &CProtocolHandler::onBattery);
        set(0x0C, 4, &CProtocolHandler::onMeasurementStatus);
        set(0x0D, 36, &CProtocolHandler::onMeasuredData);
        set(0x0E, 5, &CProtocolHandler::onNumberOfDataPoints);
        set(0x0F, 5, &CProtocolHandler::onWaveformStart);
        set(0x11, 41, &CProtocolHandler::onChannelData);
        set(0x12, 2, &CProtocolHandler::onDeviceType);
        set(0x1A, 18, &CProtocolHandler::onDetectorInfo);
        set(0x1B, 2, &CProtocolHandler::onAcknowledge);
        set(0x1C, 2, &CProtocolHandler::onDisconnect);
        set(0x1D, kAnyLength, &CProtocolHandler::onReadOutVersion);
        set(0x1E, 4, &CProtocolHandler::onReadOutSerial);
        set(0x23, kAnyLength, &CProtocolHandler::onWaveformBlock);
        set(0x24, 1, &CProtocolHandler::onTransferEnd);
        set(0x25, 2, &CProtocolHandler::onFirmwareResult);
        set(0x26, 1, &CProtocolHandler::onFirmwareReady);
        set(0x2D, 201, &CProtocolHandler::onCalibrationData);
        set(0x30, 1, &CProtocolHandler::onUploadReady);
        set(0x31, 2, &CProtocolHandler::onUploadResult);
        set(0x32, 193, &CProtocolHandler::onOffsetData);
        set(0x35, 2, &CProtocolHandler::onKeyPress);
        set(0x38, 7, &CProtocolHandler::onDateTime);
        set(0x3C, 3, &CProtocolHandler::onByteArrayStart);
        set(0x3D, kAnyLength, &CProtocolHandler::onByteArrayBlock);
        set(0x3E, 1, &CProtocolHandler::onByteArrayDone);
        set(0x40, 2, &CProtocolHandler::onDosimeterMode);
        set(0x42, 7, &CProtocolHandler::onDosimeterUnit);
        set(0x43, 2, &CProtocolHandler::onIonChamberCount);
        set(0x44, 3, &CProtocolHandler::onChamberFileStart);
        set(0x4B, 9, &CProtocolHandler::onTempPressureOffsets);
        set(0x4D, 23, &CProtocolHandler::onAdcf);
        set(0x4F, 35, &CProtocolHandler::onIonChamberCalFactor);
        set(0x50, 3, &CProtocolHandler::onNewIonChamber);
        set(0x51, 3, &CProtocolHandler::onNewCalFactor);
        set(0x56, 81, &CProtocolHandler::onDosimeterData);
        set(0x57, 21, &CProtocolHandler::onMasData);
        set(0x59, kAnyLength, &CProtocolHandler::onChamberFileBlock);
        set(0x5A, 1, &CProtocolHandler::onChamberFileEnd);
        set(0x5C, 2, &CProtocolHandler::onMasInput);
        set(0x5D, kAnyLength, &CProtocolHandler::onMasCalDate);
        set(0x5F, 7, &CProtocolHandler::onMasNumberOfDataPoints);
        set(0x61, 6, &CProtocolHandler::onWaveformStart);
        set(0x62, kAnyLength, &CProtocolHandler::onWaveformBlock);
        set(0x63, 1, &CProtocolHandler::onTransferEnd);
        set(0x65, kAnyLength, &CProtocolHandler::onMasCalConstants);
        set(0x67, kAnyLength, &CProtocolHandler::onMasCalSettings);
        set(0x68, kAnyLength, &CProtocolHandler::onMasDiagData);
        set(0x69, kAnyLength, &CProtocolHandler::onRadioSignal);
        set(0x6A, kAnyLength, &CProtocolHandler::onMasWaveformPoints);
        // These replies carry nothing that is stored; their arrival alone completes the request.
        for (const std::uint8_t code : {0x3F, 0x41, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4C, 0x4E, 0x52,
                                        0x53, 0x54, 0x5B, 0x5E, 0x66}) {
            set(code, kAnyLength, &CProtocolHandler::onConfirmation);
        }
        return table;
    }();
    return rules;
}

// Runs on the receive thread with the receive lock held (OnBytesReceived).
void CProtocolHandler::DecodeResponse() {
    const std::span<const std::uint8_t> body = assembler_.body();
    if (body.empty())
        return;  // a packet without a command byte
    const ReplyBody reply(body);
    DecodeOutcome outcome;
    // Handlers with a free length have to read their fields before they store or advance anything.
    // A read past the end then throws while the old values are still whole, and the request stays
    // open because CompleteRequest is not reached.
    try {
        outcome = decode(reply);
    } catch (const std::out_of_range&) {
        return;  // shorter than its fields: dropped like a wrong length
    }
    // Runs after the handler has returned, so the values are already stored when the request is
    // reported complete.
    if (outcome.complete)
        CompleteRequest(reply.code(), outcome.acknowledge);
}

// An empty outcome means neither completion nor acknowledgement. An unknown code and a wrong
// length both end that way, before a handler can touch any state.
CProtocolHandler::DecodeOutcome CProtocolHandler::decode(const ReplyBody& reply) {
    const ReplyRule& rule = replyRules()[reply.code()];
    if (rule.handler == nullptr)
        return {};
    // This exact check is what lets the fixed-length handlers read their fields inside the storing
    // lambdas: once it has passed, their offsets are known to exist. Changing a length in the
    // table means rechecking the highest offset its handler reads.
    if (rule.length != kAnyLength && reply.length() != static_cast<std::size_t>(rule.length)) {
        return {};
    }
    return (this->*rule.handler)(reply);
}

// --- identity ---

CProtocolHandler::DecodeOutcome CProtocolHandler::onDeviceCode(const ReplyBody& r) {
    if (const auto info = deviceCodeInfo(r.p(1))) {
        withValues([&] {
            detectorInfo_.Kind = info->kind;
            detectorInfo_.VariantFlag = info->variant;
        });
    }
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onSerial(const ReplyBody& r) {
    const std::uint32_t serial = r.be24(1);
    withValues([&] {
        detectorInfo_.RawSerial = serial;
        // With the flag at 1, NameSerial carries a device prefix that this reply does not contain.
        // Writing the bare serial would undo the value built by onDetectorInfo and change the
        // section name that openSection derives from it.
        if (uniqueSerialFlag_ != 1)
            detectorInfo_.NameSerial = serial;
    });
    return {true, false};
}

// Unlike onSerial, this sets both serials whatever uniqueSerialFlag_ says, so no prefix is added
// here.
CProtocolHandler::DecodeOutcome CProtocolHandler::onReadOutSerial(const ReplyBody& r) {
    const std::uint32_t serial = r.be24(1);
    withValues([&] {
        detectorInfo_.RawSerial = serial;
        detectorInfo_.NameSerial = serial;
    });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onVersions(const ReplyBody& r) {
    // All seven version bytes have to be at most 99; otherwise the earlier versions stay. The
    // request completes either way.
    if (allAtMost(r, 1, 7, 99)) {
        withValues([&] {
            // The first and third bytes share the word, first byte low, and the second is kept
            // apart. Bytes 1, 2, 3 give Word 0x0301 and Byte 2. onDetectorInfo packs its bytes 11
            // to 13 the same way, and the two have to stay in step.
            detectorInfo_.HardwareVersion.Word = static_cast<std::uint16_t>(r.p(1) | r.p(3) << 8);
            detectorInfo_.HardwareVersion.Byte = r.p(2);
            detectorInfo_.FirmwareVersion = r.be32(4);
        });
    }
    return {true, false};
}

// The entries are parsed into a local vector first. A reply shorter than its count promises throws
// in the loop, and the previous calibration list stays in place.
CProtocolHandler::DecodeOutcome CProtocolHandler::onCalibrationInfo(const ReplyBody& r) {
    constexpr std::size_t kEntryBytes = 17;
    const CalibrationDate date{r.p(1), r.p(2), static_cast<std::uint16_t>(r.p(3) + 2000)};
    const std::size_t count = r.p(4);
    std::vector<TargetFilterEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Entries follow the four header bytes without gaps. Entry 1 starts at 5 + 17 = 22: its
        // name is bytes 22 to 36, its flags byte 37 and its value byte 38.
        const std::size_t at = 5 + i * kEntryBytes;
        const auto name = r.bytes(at, 15);
        TargetFilterEntry& entry = entries[i];
        std::memcpy(entry.Name, name.data(), name.size());
        entry.Flags = r.p(at + 15);
        entry.Value = r.p(at + 16);
    }
    const CalibrationInfo info = withValues([&] {
        // The move has to come before the pointer below is taken, because it replaces the buffer
        // that Entries points into. List, count and pointer change within one withValues call, so
        // they stay consistent with each other.
        calibrationEntries_ = std::move(entries);
        detectorInfo_.Calibration.Date = date;
        detectorInfo_.Calibration.Count = static_cast<std::uint32_t>(count);
        detectorInfo_.Calibration.Entries =
            calibrationEntries_.empty() ? nullptr : calibrationEntries_.data();
        return detectorInfo_.Calibration;
    });
    // The entries stay alive: only this thread replaces them.
    LoadTargetFilters(info);
    return {true, false};
}

// Fills results 0 to 2, and onSelfTest2 fills 3 to 5. Each accepts only bytes of 0 or 1 and
// otherwise keeps its half of the older results.
CProtocolHandler::DecodeOutcome CProtocolHandler::onSelfTest1(const ReplyBody& r) {
    if (allAtMost(r, 1, 3, 1)) {
        withValues([&] {
            auto& words = detectorInfo_.SelfTest.Results;
            words[0] = r.p(1);
            words[1] = r.p(2);
            words[2] = r.p(3);
        });
    }
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onSelfTest2(const ReplyBody& r) {
    if (allAtMost(r, 1, 3, 1)) {
        withValues([&] {
            auto& words = detectorInfo_.SelfTest.Results;
            words[3] = r.p(1);
            // The last two results are swapped on the wire: the second byte belongs to slot 5 and
            // the third to slot 4. onDetectorInfo applies the same swap to its bytes 9 and 10.
            words[5] = r.p(2);
            words[4] = r.p(3);
        });
    }
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onDeviceType(const ReplyBody& r) {
    if (r.p(1) == 1 || r.p(1) == 2)
        withValues([&] { deviceType_ = r.p(1); });
    return {true, false};
}

// Delivers in one reply what the device code, serial, version and self-test replies deliver
// singly. It is all or nothing: an unknown device code or a firmware byte above 99 leaves the
// whole record unchanged, though the request still completes.
CProtocolHandler::DecodeOutcome CProtocolHandler::onDetectorInfo(const ReplyBody& r) {
    const auto info = deviceCodeInfo(r.p(4));
    if (info && allAtMost(r, 14, 17, 99)) {
        withValues([&] {
            DetectorInfo& d = detectorInfo_;
            d.RawSerial = r.be24(1);
            // Puts the device prefix in front of the serial so that equal serials of different
            // kinds get different names. Code 5 has prefix 4, so serial 123456 becomes 4 *
            // 10000000 + 123456 = 40123456. The largest result, with prefix 5 and a full 24-bit
            // serial, still fits in 32 bits.
            d.NameSerial = uniqueSerialFlag_ == 1 ? d.RawSerial + info->prefix * kSerialPrefixStep
                                                  : d.RawSerial;
            d.Kind = info->kind;
            d.VariantFlag = info->variant;
            d.FirmwareVersion = r.be32(14);
            d.HardwareVersion.Word = static_cast<std::uint16_t>(r.p(11) | r.p(13) << 8);
            d.HardwareVersion.Byte = r.p(12);
            auto& words = d.SelfTest.Results;
            words[0] = r.p(5);
            words[1] = r.p(6);
            words[2] = r.p(7);
            words[3] = r.p(8);
            words[4] = r.p(10);
            words[5] = r.p(9);
        });
    }
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onAcknowledge(const ReplyBody& r) {
    // The empty outcome returned below keeps DecodeResponse from completing a second request under
    // this reply's own code.
    CompleteRequest(r.p(1), 0);  // completes the acknowledged command, not 0x1B
    return {};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onDisconnect(const ReplyBody&) {
    // Set before the request completes, so whoever waits for that completion finds the connection
    // already marked as lost.
    connectionState_ = kConnectionLost;
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onReadOutVersion(const ReplyBody& r) {
    const ReadOutVersion version{{r.p(1), r.p(2), r.p(3)}};
    withValues([&] { readOutVersion_ = version; });
    return {true, false};
}

// --- status and measurements ---

CProtocolHandler::DecodeOutcome CProtocolHandler::onBattery(const ReplyBody& r) {
    const std::uint8_t state = r.p(1), percent = r.p(2), charging = r.p(3);
    // The four battery values are replaced together or not at all, so a reply with, say, 101
    // percent cannot leave a new state beside an old percentage.
    if (state >= 1 && state <= 3 && percent <= 100 && charging <= 1) {
        withValues([&] {
            battery_.BatteryState = state;
            battery_.Charging = charging;
            battery_.BatteryByte = r.p(4);
            battery_.BatteryPercent = percent;
        });
    }
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onMeasurementStatus(const ReplyBody& r) {
    const std::uint8_t flag = r.p(1), status = r.p(2), value = r.p(3);
    // An out-of-range status is still completed and acknowledged; it just changes nothing. That
    // differs from a failed store below, which does neither.
    if (flag > 1 || status < 1 || status > 7 || value > 100)
        return {true, true};
    // The latches remember events until something outside this handler clears them, so a status
    // that is soon overwritten is not lost. Example: status 3 sets EndLatch; a status 1 that
    // follows sets only DeferredStart; the next status other than 1 moves it into StartLatch,
    // provided StartLatch is clear.
    const bool stored = withDetectorData([&] {
        MeasurementStatus& m = measurementStatus_;
        m.StatusCode = status;
        m.StatusFlag = flag;
        m.StatusValue = value;
        if (status == 1) {
            // A start before the previous end was read waits until the end has been seen.
            if (m.EndLatch) {
                m.DeferredStart = 1;
            } else {
                m.StartLatch = 1;
                m.DeferredStart = 0;
            }
        } else if (!m.StartLatch) {
            m.StartLatch = m.DeferredStart;
            m.DeferredStart = 0;
        }
        if (status == 3)
            m.EndLatch = 1;
        if (status == 4)
            m.Status4Latch = 1;
    });
    return stored ? DecodeOutcome{true, true} : DecodeOutcome{};
}

// The record is built completely before withDetectorData is entered, so the stored one is replaced
// in a single assignment and DataLatch is raised in the same step. A reader that sees the latch
// there also finds the matching data.
CProtocolHandler::DecodeOutcome CProtocolHandler::onMeasuredData(const ReplyBody& r) {
    MeasuredData m{};
    m.KvpAverage = static_cast<std::uint16_t>(r.be16(1));
    m.KvpAverageCode = r.p(3);
    m.KvpMaximum = static_cast<std::uint16_t>(r.be16(4));
    m.KvpMaximumCode = r.p(6);
    m.KvPractical = static_cast<std::uint16_t>(r.be16(7));
    m.KvPracticalCode = r.p(9);
    m.Dose = r.be32(10);
    m.DoseCode = r.p(14);
    m.DoseRate = r.be32(15);
    m.DoseRateCode = r.p(19);
    m.ExposureTime = r.be24(20);
    m.ExposureTimeCode = r.p(23);
    m.ExtraByte = r.p(24);
    m.Pulses = static_cast<std::uint16_t>(r.be16(25));
    m.PulsesCode = r.p(27);
    m.PulseRate = static_cast<std::uint16_t>(r.be16(28));
    m.PulseRateCode = r.p(30);
    m.PulseWidth = static_cast<std::uint16_t>(r.be16(31));
    m.PulseWidthCode = r.p(33);
    m.Hvl = r.p(34);
    m.HvlCode = r.p(35);
    const bool stored = withDetectorData([&] {
        measuredData_ = m;
        measurementStatus_.DataLatch = 1;
    });
    return stored ? DecodeOutcome{true, true} : DecodeOutcome{};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onChannelData(const ReplyBody& r) {
    ChannelData data{};
    for (std::size_t i = 0; i < 8; ++i) {
        // Each channel takes five bytes, a 32-bit value and then its code. Channel 7 has its value
        // at bytes 36 to 39 and its code at 40, the last byte of the 41-byte reply.
        data.Channels[i].Value = r.be32(1 + 5 * i);
        data.Channels[i].Code = r.p(5 + 5 * i);
    }
    // Channel data counts only in detector mode 6. In other modes the reply is completed and
    // acknowledged, but the stored data and DataLatch stay as they are.
    if (withValues([&] { return detectorMode_; }) != 6)
        return {true, true};
    const bool stored = withDetectorData([&] {
        channelData_ = data;
        measurementStatus_.DataLatch = 1;
    });
    return stored ? DecodeOutcome{true, true} : DecodeOutcome{};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onOffsetData(const ReplyBody& r) {
    // Maps a slot of the stored record to its word on the wire: slots 0 to 2 take the even words
    // and slots 3 to 5 the odd ones. For channel 1, slot 3 reads word 1, at byte 1 + 24 + 4 = 29.
    static constexpr std::size_t kRecordOrder[6] = {0, 2, 4, 1, 3, 5};
    OffsetData data{};
    for (std::size_t channel = 0; channel < 8; ++channel) {
        for (std::size_t i = 0; i < 6; ++i) {
            data.Channels[channel][i] = r.be32(1 + channel * 24 + kRecordOrder[i] * 4);
        }
    }
    const bool stored = withDetectorData([&] { offsetData_ = data; });
    return stored ? DecodeOutcome{true, true} : DecodeOutcome{};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onCalibrationData(const ReplyBody& r) {
    CalibrationData data{};
    // Five tables of eight 32-bit words lie back to back from byte 1 to byte 160. Single fields
    // follow up to byte 188, and the last 12 bytes are copied raw. Fields 173 and 181 are floats
    // among integers, so the reads cannot be folded into one loop.
    for (std::size_t i = 0; i < 8; ++i) {
        data.FromP97[i] = r.be32(97 + 4 * i);
        data.FromP129[i] = r.be32(129 + 4 * i);
        data.FromP1[i] = r.be32(1 + 4 * i);
        data.FromP33[i] = r.be32(33 + 4 * i);
        data.FromP65[i] = r.be32(65 + 4 * i);
    }
    data.FromP161 = r.be32(161);
    data.FromP165 = r.be32(165);
    data.FromP169 = r.be32(169);
    data.FromP177 = r.be32(177);
    data.FromP185 = r.be32(185);
    data.FromP173 = r.flt(173);
    data.FromP181 = r.flt(181);
    const auto tail = r.bytes(189, 12);
    std::copy(tail.begin(), tail.end(), data.FromP189);
    // The data is stored in any mode, but DataLatch is raised only in mode 5. The mode is fetched
    // beforehand, so withValues is not called from inside withDetectorData.
    const bool latch = withValues([&] { return detectorMode_; }) == 5;
    const bool stored = withDetectorData([&] {
        calibrationData_ = data;
        if (latch)
            measurementStatus_.DataLatch = 1;
    });
    return stored ? DecodeOutcome{true, true} : DecodeOutcome{};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onDosimeterData(const ReplyBody& r) {
    DosimeterMeasuredData d{};
    d.FromP31 = r.p(31);
    d.FromP40 = r.p(40);
    d.Status = r.p(1);
    // The first five values are each followed by a code byte, hence the step of 5. After that the
    // spacing is uneven because single bytes sit at 31 and 40, which is why the offsets are listed
    // rather than computed.
    static constexpr std::size_t kCodes[5] = {6, 11, 16, 21, 26};
    static constexpr std::size_t kValues[10] = {2, 7, 12, 17, 22, 27, 32, 36, 41, 45};
    for (std::size_t i = 0; i < 5; ++i)
        d.Codes[i] = r.p(kCodes[i]);
    for (std::size_t i = 0; i < 10; ++i)
        d.Values[i] = r.flt(kValues[i]);
    for (std::size_t i = 0; i < 7; ++i)
        d.MoreValues[i] = r.flt(53 + 4 * i);
    d.FromP49 = static_cast<std::uint16_t>(r.be16(49));
    d.FromP51 = static_cast<std::uint16_t>(r.be16(51));
    const std::uint32_t s = d.Status;
    // The new record replaces the old one as a whole, so each latch has to be carried over or set
    // here first; one left out would fall back to zero. old refers to the stored record itself and
    // must be read before the assignment at the end.
    const bool stored = withDetectorData([&] {
        const DosimeterMeasuredData& old = dosimeterData_;
        // A start is latched at once unless an end is still latched. In that case it is only noted
        // in DeferredStart, and a later status other than 2 moves it into StartLatch once that is
        // clear.
        if (s == 2) {
            d.StartLatch = old.EndLatch != 1 ? 1 : old.StartLatch;
            d.DeferredStart = old.EndLatch != 1 ? 0 : 1;
        } else if (old.StartLatch == 0) {
            d.StartLatch = old.DeferredStart;
            d.DeferredStart = 0;
        } else {
            d.StartLatch = old.StartLatch;
            d.DeferredStart = old.DeferredStart;
        }
        d.EndLatch = s == 4 ? 1 : old.EndLatch;
        // Uses the StartLatch just worked out above, not the old one, so this line has to stay
        // below that block. A start that becomes visible with this reply therefore raises
        // DataLatch as well.
        d.DataLatch = (s == 3 || d.StartLatch == 1) ? 1 : old.DataLatch;
        d.SecondEndLatch = s == 6 ? 1 : old.SecondEndLatch;
        dosimeterData_ = d;
    });
    return stored ? DecodeOutcome{true, true} : DecodeOutcome{};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onMasData(const ReplyBody& r) {
    MasMeasuredData m{};
    m.Status = r.p(1);
    for (std::size_t i = 0; i < 3; ++i) {
        m.Codes[i] = r.p(6 + 5 * i);
        m.Values[i] = r.flt(2 + 5 * i);
    }
    m.FromP17 = r.be32(17);
    // As with the dosimeter record, the latches are copied from the old record before the status
    // changes them, because the assignment at the end overwrites everything.
    const bool stored = withMasData([&] {
        const MasMeasuredData& old = masData_;
        m.StartLatch = old.StartLatch;
        m.DataLatch = old.DataLatch;
        m.EndLatch = old.EndLatch;
        m.StartPending = old.StartPending;
        switch (m.Status) {
            case 4:
                m.StartPending = 0;
                break;
            case 1:
                // StartPending makes a run of status 1 replies count as one start. With statuses
                // 4, 1, 1, 3 the first 1 sets StartLatch; if it is cleared in between, the second
                // 1 does not set it again. Status 3 or 4 ends the run.
                if (old.StartPending == 0)
                    m.StartLatch = 1;
                m.DataLatch = 1;
                m.EndLatch = 0;
                m.StartPending = 1;
                break;
            case 3:
                // Status 3 straight after status 4 means no status 1 was seen for this
                // measurement, so the start is latched together with the end. old.Status is the
                // status of the last stored reply.
                if (old.Status == 4)
                    m.StartLatch = 1;
                m.DataLatch = 1;
                m.EndLatch = 1;
                m.StartPending = 0;
                break;
            default:
                break;
        }
        masData_ = m;
    });
    return stored ? DecodeOutcome{true, true} : DecodeOutcome{};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onMasDiagData(const ReplyBody& r) {
    MasDiagData d{};
    d.FromP1 = r.be32(1);
    d.FromP5 = r.be32(5);
    d.FromP9 = r.flt(9);
    d.FromP13 = r.flt(13);
    d.FromP17 = static_cast<std::uint16_t>(r.be16(17));
    const bool stored = withMasData([&] { masDiagData_ = d; });
    // Completes without an acknowledgement, unlike onMasData.
    return stored ? DecodeOutcome{true, false} : DecodeOutcome{};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onNumberOfDataPoints(const ReplyBody& r) {
    withValues([&] { numberOfDataPoints_ = r.be32(1); });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onMasNumberOfDataPoints(const ReplyBody& r) {
    withValues([&] {
        numberOfDataPoints_ = r.be32(1);
        masPointValue_ = static_cast<std::uint16_t>(r.be16(5));
    });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onKeyPress(const ReplyBody& r) {
    // Flag byte of keys 1 to 6.
    static constexpr std::size_t kKeyByte[6] = {0, 5, 1, 2, 4, 3};
    const std::uint8_t key = r.p(1);
    // Maps the key number to its flag: key 2 sets flag 5 and key 6 sets flag 3. Flags are only set
    // here, so several presses add up until they are cleared elsewhere. Other key numbers are
    // acknowledged and ignored.
    if (key >= 1 && key <= 6)
        withValues([&] { keyPad_.Keys[kKeyByte[key - 1]] = 1; });
    return {true, true};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onDateTime(const ReplyBody& r) {
    withValues([&] {
        dateTime_.Day = r.p(1);
        dateTime_.Month = r.p(2);
        // The device sends the year as an offset from 2000, as it does in the calibration dates.
        dateTime_.Year = r.p(3) + 2000u;
        dateTime_.Hour = r.p(4);
        dateTime_.Minute = r.p(5);
        dateTime_.Second = r.p(6);
    });
    return {true, true};
}

// --- settings read back ---

CProtocolHandler::DecodeOutcome CProtocolHandler::onDosimeterMode(const ReplyBody& r) {
    const std::uint8_t byte = r.p(1);
    // The lowest bit is the flag and the bits above it select the mode. Byte 5 gives even = 4, so
    // mode 3 with flag 1. Pairs other than 2, 4 and 6 fall back to mode 1, so 0 and 8 both give
    // mode 1.
    const std::uint32_t even = byte & ~1u;
    const std::uint32_t mode = even == 2 ? 2 : even == 4 ? 3 : even == 6 ? 4 : 1;
    withValues([&] {
        dosimeterMode_.Mode = mode;
        dosimeterMode_.Flag = byte & 1u;
    });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onDosimeterUnit(const ReplyBody& r) {
    withValues([&] {
        // The initialiser follows the order of the struct, not that of the wire: the 16-bit value
        // at bytes 3 and 4 comes after the bytes at 5 and 6.
        dosimeterUnit_ =
            DosimeterUnit{r.p(1), r.p(2), r.p(5), r.p(6), static_cast<std::uint16_t>(r.be16(3)), 0};
    });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onIonChamberCount(const ReplyBody& r) {
    withValues([&] { ionChamberCount_ = r.p(1); });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onTempPressureOffsets(const ReplyBody& r) {
    withValues([&] { tempPressureOffsets_ = TempPressureOffsets{r.flt(1), r.flt(5)}; });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onAdcf(const ReplyBody& r) {
    AdcfRecord a{};
    // A zero byte maps to 2 and any other value to 1. The two flags below share one byte: a value
    // of 2 sets only FirstFlag, a value of 1 only SecondFlag.
    a.Mode = r.p(1) == 0 ? 2 : 1;
    a.FirstFlag = (r.p(2) >> 1) & 1u;
    a.SecondFlag = r.p(2) & 1u;
    for (std::size_t i = 0; i < 5; ++i)
        a.Values[i] = r.flt(3 + 4 * i);
    withValues([&] { adcf_ = a; });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onIonChamberCalFactor(const ReplyBody& r) {
    IonChamberCalFactor f{};
    f.Chamber = static_cast<std::uint16_t>(r.be16(1));
    f.CalFactor = static_cast<std::uint16_t>(r.be16(18));
    // Two groups of a 16-bit number and a 15-byte name: 1 to 2 with 3 to 17, then 18 to 19 with 20
    // to 34. The names are copied as raw bytes and no terminator is added here.
    const auto chamberName = r.bytes(3, 15);
    const auto factorName = r.bytes(20, 15);
    std::memcpy(f.ChamberName, chamberName.data(), chamberName.size());
    std::memcpy(f.CalFactorName, factorName.data(), factorName.size());
    withValues([&] { ionChamberCalFactor_ = f; });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onNewIonChamber(const ReplyBody& r) {
    withValues([&] { newChamberId_ = static_cast<std::uint16_t>(r.be16(1)); });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onNewCalFactor(const ReplyBody& r) {
    withValues([&] { newCalFactorId_ = static_cast<std::uint16_t>(r.be16(1)); });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onMasInput(const ReplyBody& r) {
    withValues([&] { masInput_ = r.p(1); });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onMasCalDate(const ReplyBody& r) {
    const CalibrationDate date{r.p(1), r.p(2), static_cast<std::uint16_t>(r.p(3) + 2000)};
    withValues([&] { detectorInfo_.Calibration.MasDate = date; });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onMasCalConstants(const ReplyBody& r) {
    MasCalConstants c{};
    // Keeps 0 and 1 as sent and folds anything larger to 2.
    c.SetNumber = r.p(1) > 1 ? 2 : r.p(1);
    for (std::size_t i = 0; i < 6; ++i)
        c.Constants[i] = r.be32(10 + 4 * i);
    c.Factor = r.flt(34);
    c.FromP38 = r.be32(38);
    c.FromP2 = r.be32(2);
    c.FromP6 = r.be32(6);
    withValues([&] { masCalConstants_ = c; });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onMasCalSettings(const ReplyBody& r) {
    const std::uint8_t first = r.p(1), second = r.p(2);
    const std::uint32_t value = r.be32(3);
    withValues([&] {
        // Each selector is checked on its own. One out of range keeps its former value, while the
        // other selector and Value are still updated.
        if (first >= 1 && first <= 4)
            masCalSettings_.FirstSelector = first;
        if (second >= 1 && second <= 2)
            masCalSettings_.SecondSelector = second;
        masCalSettings_.Value = value;
    });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onRadioSignal(const ReplyBody& r) {
    withValues([&] { radioSignal_ = r.p(1); });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onMasWaveformPoints(const ReplyBody& r) {
    // Three bytes per point after the command byte. A length of 11 gives 10 / 3 = 3 points, and
    // the odd last byte is ignored. The cap keeps the loop inside the points array.
    const std::size_t count = std::min((r.length() - 1) / 3, kMaxMasWaveformPoints);
    withValues([&] {
        // Only the first reply is kept until the received flag is cleared elsewhere. The return
        // leaves just the lambda, so later replies still complete their request.
        if (masWaveformPointsReceived_)
            return;
        masWaveformPointsReceived_ = true;
        for (std::size_t i = 0; i < count; ++i)
            masWaveformPoints_.Points[i] = r.be24(1 + 3 * i);
        masWaveformPointCount_ = static_cast<std::uint8_t>(count);
    });
    return {true, false};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onConfirmation(const ReplyBody&) {
    return {true, false};
}

// --- section transfers (receive lock held) ---

CProtocolHandler::DecodeOutcome CProtocolHandler::onWaveformStart(const ReplyBody& r) {
    const std::uint64_t samples = r.be32(1);
    return startTransfer(static_cast<std::uint32_t>(4 * samples), 16 * samples);
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onChamberFileStart(const ReplyBody& r) {
    // Checked here as well as in startTransfer, because otherwise chamberFileLength_ would be
    // reset while an earlier transfer is still filling its section.
    if (transfer_.TransferActive)
        return {true, false};
    const std::uint16_t length = static_cast<std::uint16_t>(r.be16(1));
    chamberFileLength_ = 0;
    const DecodeOutcome outcome = startTransfer(length, length);
    if (length > 0)
        chamberFileLength_ = length;
    return outcome;
}

CProtocolHandler::DecodeOutcome CProtocolHandler::startTransfer(std::uint32_t expectedBytes,
                                                                std::uint64_t sectionBytes) {
    // A start while a transfer is open completes its request, but changes nothing and is not
    // acknowledged.
    if (transfer_.TransferActive)
        return {true, false};
    // The counters restart before the section is opened, so blocks are judged against the new
    // transfer. A size of zero opens no section and leaves TransferActive at 0, yet the start is
    // still acknowledged.
    transfer_.ExpectedBytes = expectedBytes;
    transfer_.NextBlock = 0;
    transfer_.ReceivedBytes = 0;
    if (sectionBytes > 0)
        openSection(sectionBytes);
    return {true, true};
}

// Each early return leaves TransferActive at 0 with no section held, which marks the transfer as
// not open.
void CProtocolHandler::openSection(std::uint64_t size) {
    // Drops the section of the previous transfer, which endTransfer kept open. The view goes first
    // because it maps that section.
    transfer_.view.reset();
    transfer_.section.reset();
    if (size > kMaxDetectorSectionBytes)
        return;
    // The name comes from NameSerial, so a reader has to use the same serial, prefix included, to
    // find the section.
    const std::string name =
        DetectorSectionName(withValues([&] { return detectorInfo_.NameSerial; }));
    auto section = platform::SharedSection::create(name, static_cast<std::size_t>(size));
    // An older section a reader still holds comes back with its own size: not ours to fill.
    if (!section || section->size() != size)
        return;
    auto view = section->map(platform::SectionAccess::ReadWrite, 0, static_cast<std::size_t>(size));
    if (!view)
        return;
    // A section that already existed may still hold the previous transfer's bytes, and the part
    // that no block overwrites would show them to the reader.
    if (section->existed()) {
        std::fill(view->writableBytes().begin(), view->writableBytes().end(), std::byte{0});
    }
    transfer_.section = std::move(section);
    transfer_.view = std::move(view);
    // Set last, once section and view are both in place, since acceptBlock and endTransfer take it
    // as the sign of an open transfer.
    transfer_.TransferActive = 1;
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onWaveformBlock(const ReplyBody& r) {
    return acceptBlock(r, BlockOrder::Reversed);
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onChamberFileBlock(const ReplyBody& r) {
    return acceptBlock(r, BlockOrder::Unchanged);
}

CProtocolHandler::DecodeOutcome CProtocolHandler::acceptBlock(const ReplyBody& r,
                                                              BlockOrder order) {
    SectionTransfer& t = transfer_;
    // A repeated or out-of-order block, or one beyond the expected size, gets neither completion
    // nor acknowledgement and leaves the counters alone.
    if (t.ReceivedBytes >= t.ExpectedBytes || r.p(1) != t.NextBlock)
        return {};
    if (t.TransferActive && t.view) {
        ++t.NextBlock;
        const std::span<std::byte> section = t.view->writableBytes();
        // Data starts after the command byte and the block number. The loop also stops at
        // ExpectedBytes, so padding in the last block is not written.
        for (std::size_t n = 2; n < r.length() && t.ReceivedBytes < t.ExpectedBytes; ++n) {
            const std::uint32_t k = t.ReceivedBytes++;
            // Each big-endian 32-bit sample lands in host order.
            const std::uint32_t offset =
                order == BlockOrder::Reversed ? k - k % 4 + (3 - k % 4) : k;
            if (offset < section.size())
                section[offset] = std::byte{r.p(n)};
        }
    }
    return {true, true};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onTransferEnd(const ReplyBody&) {
    return endTransfer(false);
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onChamberFileEnd(const ReplyBody&) {
    return endTransfer(true);
}

CProtocolHandler::DecodeOutcome CProtocolHandler::endTransfer(bool ackOnlyWhenActive) {
    const bool wasActive = transfer_.TransferActive != 0;
    if (wasActive) {
        // The handle stays open so the name lives until the reader has copied it.
        transfer_.view.reset();
        if (transfer_.TransferDone)
            transfer_.TransferDone->set();
        transfer_.TransferActive = 0;
    }
    // A waveform end is acknowledged in any case, a chamber file end only if a transfer was open.
    // Both complete their request.
    return {true, ackOnlyWhenActive ? wasActive : true};
}

// --- byte-array answer (receive lock held) ---

CProtocolHandler::DecodeOutcome CProtocolHandler::onByteArrayStart(const ReplyBody& r) {
    ByteArrayReply& a = byteArray_;
    // The announced length is limited to the buffer size, which also keeps the clearing below
    // within bounds. A length of 0 makes onByteArrayBlock skip each block that follows.
    a.length = static_cast<std::uint16_t>(std::min<std::uint32_t>(r.be16(1), a.bytes.size()));
    a.received = 0;
    a.nextBlock = 0;
    std::fill_n(a.bytes.begin(), a.length, std::uint8_t{0});
    return {true, true};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onByteArrayBlock(const ReplyBody& r) {
    constexpr std::size_t kBlockBytes = 80;
    ByteArrayReply& a = byteArray_;
    const std::uint8_t block = r.p(1);
    // Unlike acceptBlock, a block that does not fit the sequence is still completed and
    // acknowledged; its bytes are just not stored.
    if (a.received < a.length && block == a.nextBlock) {
        const std::size_t data = r.length() - 2;
        for (std::size_t i = 0; i < data; ++i) {
            // The place follows from the block number, not from the bytes received so far: byte 5
            // of block 2 lands at 2 * 80 + 5 = 165. Each block but the last therefore has to carry
            // a full 80 bytes, or a gap of zeros remains.
            const std::size_t position = block * kBlockBytes + i;
            if (position < a.bytes.size())
                a.bytes[position] = r.p(2 + i);
        }
        a.received = static_cast<std::uint16_t>(a.received + data);
        ++a.nextBlock;
    }
    return {true, true};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onByteArrayDone(const ReplyBody&) {
    if (byteArray_.done)
        byteArray_.done->set();
    return {true, true};
}

// --- bulk-transfer responses (receive lock held) ---

CProtocolHandler::DecodeOutcome CProtocolHandler::onFirmwareResult(const ReplyBody& r) {
    const std::uint8_t result = r.p(1);
    // Results outside 1 to 7 leave the status as it was.
    if (result == 1)
        FirmwareStatus = FirmwareSucceeded;
    if (result >= 2 && result <= 7)
        FirmwareStatus = FirmwareFailed;
    return {true, true};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onFirmwareReady(const ReplyBody&) {
    std::uint32_t waiting = FirmwareWaiting;
    // Only the step from waiting to sending sets the event. A repeated ready reply, or one that
    // arrives when no transfer is waiting, is acknowledged but cannot wake the sender again or
    // overwrite a result.
    if (FirmwareStatus.compare_exchange_strong(waiting, FirmwareSending) &&
        firmwareTransfer_.event) {
        firmwareTransfer_.event->set();
    }
    return {true, true};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onUploadReady(const ReplyBody&) {
    if (uploadTransfer_.event)
        uploadTransfer_.event->set();
    return {true, true};
}

CProtocolHandler::DecodeOutcome CProtocolHandler::onUploadResult(const ReplyBody& r) {
    // The status is written before the event is set, so a woken waiter reads the new result.
    // onUploadReady sets the same event without touching the status, which is how the two wake-ups
    // can be told apart.
    UploadStatus = r.p(1) == 1 ? UploadAccepted : UploadRefused;
    if (uploadTransfer_.event)
        uploadTransfer_.event->set();
    return {true, true};
}

}  // namespace protocol
