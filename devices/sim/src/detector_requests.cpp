// The detector's answer to each request of the library: one function per request, found by
// its code in one table that also says what payload the request carries and which part of the
// device takes it, so the checks are made once, before any answer.
#include <algorithm>
#include <array>
#include <ctime>
#include <string>
#include <utility>

#include "detector_wire.h"
#include "halvex_sim/detector.h"

namespace halvex_sim {

// The packets of a bulk transfer from the library and the detector's answers to it.
struct BulkSteps {
    // Code of the packet that opens a transfer. receiveBulk compares each packet's command with
    // this and the codes below to tell which step it has in hand.
    std::uint8_t header;
    // The exact payload size of the header packet. The request table lets any size through for
    // bulk packets, so receiveBulk checks this one itself before it reads the data length.
    std::size_t headerLength;
    // Four bytes are read from this offset, so lengthAt + 4 must not exceed headerLength.
    std::size_t lengthAt;  // where the header carries the data length (BE32)
    // The library sends begin, block and end; the detector sends ready after an accepted header
    // and result after the end packet.
    std::uint8_t begin, block, end, ready, result;
    // Goes into the log lines of acceptBlock, to tell an upload block from a firmware block.
    const char* name;
};

// The part of a device that takes a request.
enum class DevicePart { Any, Detector, Dosimeter, Mas };

namespace {

// The data length sits in bytes 16 to 19 of the 24-byte header.
constexpr BulkSteps kUploadSteps{kUploadHeader, 24,         16,           kUploadBegin,
                                 kUploadBlock,  kUploadEnd, kUploadReady, kUploadResult,
                                 "upload"};
// Here the data length comes early, in bytes 2 to 5 of the 22-byte header.
constexpr BulkSteps kFirmwareSteps{
    kFirmwareHeader, 22,        2, kFirmwareBegin, kFirmwareBlock, kFirmwareEnd, kFirmwareReady,
    kFirmwareResult, "firmware"};

// The signal strength the detector reports in its reply 0x69.
constexpr std::uint8_t kSignalStrength = 0x4B;

// Any payload a packet can carry.
constexpr std::size_t kAny = kMaxPayload;

// Reads four bytes without a bounds check, so the caller must know that at + 4 lies within the
// payload. The exact lengths in the request table give that: editCalFactor reads at 19 from a
// payload of 24 bytes, setOffsets at 0 and 4 from one of 8.
float singleAt(const Bytes& payload, std::size_t at) {
    return readFloat(std::span<const std::uint8_t, 4>(payload.data() + at, 4));
}

}  // namespace

// The payload lengths a request may carry, and the part of the device that must have it.
struct Detector::RequestRule {
    // The code ruleFor uses as its index. Each code should have one row, since a later row with
    // the same code would replace the earlier one in the lookup.
    std::uint8_t command;
    // Both bounds are inclusive. Many answers index the payload without a check of their own and
    // rely on least, so lowering it here can make such an answer read past the end.
    std::size_t least, most;
    // Any skips the test for a part; the other values make servesPart drop the request on a device
    // without that part.
    DevicePart part;
    // Runs after the length and the part have passed. The answer itself decides whether to
    // acknowledge, reply or stay quiet.
    void (Detector::*answer)(std::uint64_t session, const Packet& packet);
};

// Every request the detector knows: code, payload bytes (least, most), part, answer.
const Detector::RequestRule Detector::kRequestRules[] = {
    {kAcknowledge, 1, 1, DevicePart::Any, &Detector::takeAcknowledgement},
    // Settings confirmed with an acknowledgement.
    {kSetDetectorMode, 1, 1, DevicePart::Any, &Detector::setDetectorMode},
    {kSetMeasurementSettings, 21, 21, DevicePart::Any, &Detector::setMeasurementSettings},
    {kSetSetup, 1, 1, DevicePart::Any, &Detector::setSetup},
    {kLed, 1, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kBuzzer, 1, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kStartTest, 1, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kStopTest, 1, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kStartDownload, 1, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kEnableMas, 1, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kGain, 1, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kConnectA, 1, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kChannelParameter, 0, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kCalibrationTable, 0, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kConnectB, 0, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kMasZero, 0, kAny, DevicePart::Any, &Detector::acknowledgeOnly},
    {kEnableMeasurement, 0, kAny, DevicePart::Any, &Detector::enableMeasurement},
    {kDisableMeasurement, 0, kAny, DevicePart::Any, &Detector::disableMeasurement},
    {kSetSerial, 3, 3, DevicePart::Any, &Detector::setSerial},
    {kSetHardware, 3, 3, DevicePart::Any, &Detector::setHardware},
    {kPowerMode, 1, 1, DevicePart::Any, &Detector::setPowerMode},
    {kSetDateTime, 6, 6, DevicePart::Any, &Detector::setDateTime},
    {kConnection, 0, kAny, DevicePart::Any, &Detector::connectFunctions},
    {kDisconnect, 0, kAny, DevicePart::Any, &Detector::endMeasuring},
    // Queries.
    {kDetectorType, 0, 0, DevicePart::Any, &Detector::answerDeviceCode},
    {kSerial, 0, 0, DevicePart::Any, &Detector::answerSerial},
    {kReadoutSerial, 0, 0, DevicePart::Any, &Detector::answerSerial},
    {kVersions, 0, 0, DevicePart::Any, &Detector::answerVersions},
    {kCalibrationInfo, 0, 0, DevicePart::Any, &Detector::answerCalibrationTable},
    {kSelfTest1, 0, 0, DevicePart::Any, &Detector::answerFirstSelfTests},
    {kSelfTest2, 0, 0, DevicePart::Any, &Detector::answerLastSelfTests},
    {kBattery, 0, 0, DevicePart::Any, &Detector::answerBattery},
    {kStatus, 0, 0, DevicePart::Any, &Detector::answerStatus},
    {kMeasuredData, 0, 0, DevicePart::Detector, &Detector::answerMeasuredData},
    {kDataPoints, 1, 1, DevicePart::Detector, &Detector::answerDataPoints},
    {kChannelData, 0, 0, DevicePart::Any, &Detector::answerChannelData},
    {kDeviceType, 0, 0, DevicePart::Any, &Detector::answerDeviceType},
    {kDetectorInfo, 0, 0, DevicePart::Any, &Detector::answerDetectorInfo},
    {kReadoutVersion, 0, 0, DevicePart::Any, &Detector::answerReadoutVersion},
    {kCalibrationData, 0, 0, DevicePart::Any, &Detector::answerCalibrationData},
    {kOffsetData, 0, 0, DevicePart::Any, &Detector::answerOffsetData},
    {kDateTime, 0, 0, DevicePart::Any, &Detector::answerDateTime},
    {kSignal, 0, kAny, DevicePart::Any, &Detector::answerSignal},
    // Waveforms and the chamber file: the detector's transfers.
    {kWaveformParameters, 11, 11, DevicePart::Detector, &Detector::sendKvWaveform},
    {kMasWaveformParameters, 10, 10, DevicePart::Mas, &Detector::sendMaWaveform},
    {kChamberFile, 0, 0, DevicePart::Dosimeter, &Detector::sendChamberFile},
    // Byte-array exchange: the simulated device answers with the bytes it was sent.
    {kByteArrayHeader, 2, 2, DevicePart::Any, &Detector::startByteArray},
    {kByteArrayBlock, 0, kAny, DevicePart::Any, &Detector::takeByteArrayBlock},
    {kByteArrayEnd, 0, kAny, DevicePart::Any, &Detector::answerByteArray},
    // Bulk transfers from the library.
    {kUploadHeader, 0, kAny, DevicePart::Any, &Detector::takeUpload},
    {kUploadBegin, 0, kAny, DevicePart::Any, &Detector::takeUpload},
    {kUploadBlock, 0, kAny, DevicePart::Any, &Detector::takeUpload},
    {kUploadEnd, 0, kAny, DevicePart::Any, &Detector::takeUpload},
    {kFirmwareHeader, 0, kAny, DevicePart::Any, &Detector::takeFirmware},
    {kFirmwareBegin, 0, kAny, DevicePart::Any, &Detector::takeFirmware},
    {kFirmwareBlock, 0, kAny, DevicePart::Any, &Detector::takeFirmware},
    {kFirmwareEnd, 0, kAny, DevicePart::Any, &Detector::takeFirmware},
    // Dosimeter.
    {kSetDosimeterMode, 1, 1, DevicePart::Any, &Detector::setDosimeterMode},
    {kDosimeterMode, 0, 0, DevicePart::Any, &Detector::answerDosimeterMode},
    {kSetDosimeterUnit, 6, 6, DevicePart::Any, &Detector::setDosimeterUnits},
    {kDosimeterUnit, 0, 0, DevicePart::Any, &Detector::answerDosimeterUnits},
    {kChamberCount, 0, 0, DevicePart::Any, &Detector::answerChamberCount},
    {kDeleteChamber, 2, 2, DevicePart::Any, &Detector::deleteChamber},
    {kEditChamber, 17, 17, DevicePart::Any, &Detector::renameChamber},
    {kDeleteCalFactors, 0, kAny, DevicePart::Any, &Detector::deleteCalFactors},
    {kEditCalFactor, 24, 24, DevicePart::Any, &Detector::editCalFactor},
    {kSetOffsets, 8, 8, DevicePart::Any, &Detector::setOffsets},
    {kOffsets, 0, 0, DevicePart::Any, &Detector::answerOffsets},
    {kSetAdcf, 14, 14, DevicePart::Any, &Detector::setAdcf},
    {kAdcf, 0, 0, DevicePart::Any, &Detector::answerAdcf},
    {kSetSelection, 4, 4, DevicePart::Any, &Detector::setSelection},
    {kSelection, 0, 0, DevicePart::Any, &Detector::answerSelection},
    {kAddChamber, 15, 15, DevicePart::Any, &Detector::addChamberRequested},
    {kAddCalFactor, 22, 22, DevicePart::Any, &Detector::addCalFactorRequested},
    {kDeleteAllChambers, 0, kAny, DevicePart::Any, &Detector::deleteAllChambers},
    {kResetExposure, 0, kAny, DevicePart::Any, &Detector::confirm},
    {kUnlock, 0, kAny, DevicePart::Any, &Detector::confirm},
    {kDosimeterData, 0, 0, DevicePart::Dosimeter, &Detector::answerDosimeterData},
    // mAs meter.
    {kMasData, 0, 0, DevicePart::Mas, &Detector::answerMasData},
    {kSetMasInput, 1, 1, DevicePart::Any, &Detector::setMasInput},
    {kMasInput, 0, 0, DevicePart::Any, &Detector::answerMasInput},
    {kMasCalDate, 0, 0, DevicePart::Any, &Detector::answerMasCalDate},
    {kSetMasCalDate, 3, 3, DevicePart::Any, &Detector::setMasCalDate},
    {kMasDataPoints, 0, 0, DevicePart::Mas, &Detector::answerMasDataPoints},
    {kMasCalConstant, 1, 1, DevicePart::Any, &Detector::answerMasCalConstants},
    {kSetMasCalConstant, 41, 41, DevicePart::Any, &Detector::setMasCalConstants},
    {kMasCalSettings, 1, 1, DevicePart::Any, &Detector::answerMasCalSettings},
    {kMasDiagnostics, 0, 0, DevicePart::Any, &Detector::answerMasDiagnostics},
    {kMasPoints, 4, 4, DevicePart::Mas, &Detector::answerMasPoints},
};

// Finds the rule by direct index instead of a search through the rows. Returns null for a code
// that has no row, which handle must test before use.
const Detector::RequestRule* Detector::ruleFor(std::uint8_t command) {
    // Built once, on the first call, and shared by all detectors, which is sound because the rules
    // hold no state of a single device.
    static const auto byCode = [] {
        // One slot for each value of a byte, so the lookup below cannot run out of range; the
        // braces set all slots to null first.
        std::array<const RequestRule*, 256> rules{};
        for (const auto& rule : kRequestRules) {
            // Points into kRequestRules, which lives as long as the program, so the pointers stay
            // valid.
            rules[rule.command] = &rule;
        }
        return rules;
    }();
    return byCode[command];
}

// Takes a packet through the gates in order: silence, known code, payload length, device part. A
// packet that fails one gets no answer from here; what the device did not expect shows up in the
// log instead.
void Detector::handle(std::uint64_t session, const Packet& packet) {
    // A one-time trigger. It comes before the silence test, so the triggering request already goes
    // unanswered, and it is then cleared so that it does not switch silence on again later.
    if (silentFrom_ && packet.command == *silentFrom_) {
        silent_ = true;
        silentFrom_.reset();
        log("silent from request " + hexByte(packet.command) + " on");
    }
    // Acknowledgements still pass while the device is silent, because takeAcknowledgement sends
    // nothing itself and its counts go on being kept.
    if (silent_ && packet.command != kAcknowledge) {
        return;
    }
    const RequestRule* rule = ruleFor(packet.command);
    if (rule == nullptr) {
        log("unknown request " + hexByte(packet.command) + " ignored");
    } else if (expectLength(packet, rule->least, rule->most) && servesPart(*rule, packet)) {
        (this->*rule->answer)(session, packet);
    }
}

// Accepts sizes from least to most, both included. A most below least counts as least, so the
// bounds 24 and 0 accept exactly 24 bytes. On a mismatch it logs and returns false, and the
// callers then drop the packet without an answer.
bool Detector::expectLength(const Packet& packet, std::size_t least, std::size_t most) const {
    const std::size_t size = packet.payload.size();
    if (size >= least && size <= std::max(least, most)) {
        return true;
    }
    log("request " + hexByte(packet.command) + " with " + std::to_string(size) +
        " payload bytes dropped (it takes " + std::to_string(least) + ")");
    return false;
}

// Tells whether the device has the part the rule asks for. A request for an absent part is logged
// with the device kind and gets no refusal packet, so the library sees no answer at all.
bool Detector::servesPart(const RequestRule& rule, const Packet& packet) const {
    const bool has = rule.part == DevicePart::Any ||
                     (rule.part == DevicePart::Detector && hasDetectorPart()) ||
                     (rule.part == DevicePart::Dosimeter && hasDosimeterPart()) ||
                     (rule.part == DevicePart::Mas && hasMasPart());
    if (!has) {
        log("request " + hexByte(packet.command) + " ignored: not a command of kind " +
            std::to_string(config_.kind));
    }
    return has;
}

// Answers with a reply under the request's own code and no data. The dosimeter and mAs setters
// call it last, once their change is stored, while the settings further up use acknowledge
// instead.
void Detector::confirm(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command);
}

// --- settings, acknowledged -------------------------------------------------------------

void Detector::takeAcknowledgement(std::uint64_t, const Packet& packet) {
    // The payload byte is the code being acknowledged, and the count is kept per code. It is
    // raised before onAcknowledged runs, so that call already sees the new total. Nothing is sent
    // back, or two sides could acknowledge each other without end.
    ++acknowledged_[packet.payload[0]];
    onAcknowledged(packet.payload[0]);
}

// For requests whose content the simulation does not use: the payload is accepted within the
// table's bounds, left unread, and no state changes.
void Detector::acknowledgeOnly(std::uint64_t session, const Packet& packet) {
    acknowledge(session, packet.command);
}

void Detector::setDetectorMode(std::uint64_t session, const Packet& packet) {
    const std::uint8_t mode = packet.payload[0];
    // A value outside 1 to 4 leaves the mode and modeSet_ as they were, yet the request is still
    // acknowledged below.
    if (mode >= 1 && mode <= 4) {
        state_.mode = static_cast<DetectorMode>(mode);
        modeSet_ = true;
        // Reads the flag and clears it in one step, so the exposure is rescheduled once per held
        // exposure and not on each later mode change.
        if (std::exchange(wrongMode_, false)) {
            scheduleExposure();  // the exposure held may be of this mode
        }
    }
    acknowledge(session, packet.command);
}

void Detector::setMeasurementSettings(std::uint64_t session, const Packet& packet) {
    // F, E (BE16), G, flags, C, 15 name bytes.
    const auto& p = packet.payload;
    state_.includeDelay = p[0];
    // Bytes 1 and 2, high byte first: 01 2C gives 300.
    state_.delay = static_cast<std::uint16_t>(readBe({p.data() + 1, 2}));
    state_.percentKv = p[3];
    // The flag byte packs three units: bit 0 dose, bit 1 time, bits 2 and 3 rate, each stored
    // counting from 1. For 0x0B (binary 1011) the dose unit is 2, the time unit 2 and the rate
    // unit 2 + 1 = 3.
    state_.doseUnit = (p[4] & 0x01) ? 2 : 1;
    state_.timeUnit = (p[4] & 0x02) ? 2 : 1;
    state_.rateUnit = static_cast<std::uint8_t>(((p[4] >> 2) & 0x03) + 1);
    // Any value other than 2 falls back to type 1.
    state_.fluoroType = p[5] == 2 ? 2 : 1;
    // The name fills bytes 6 to 20, the rest of the 21 bytes the table demands.
    state_.targetFilter = fixedName({p.data() + 6, 15});
    acknowledge(session, packet.command);
}

void Detector::setSetup(std::uint64_t session, const Packet& packet) {
    state_.setup = packet.payload[0];
    acknowledge(session, packet.command);
}

// The acknowledgement is issued first, ahead of anything scheduleExposure sets going. measuring_
// must be set before that call, so that it works with the new state.
void Detector::enableMeasurement(std::uint64_t session, const Packet& packet) {
    acknowledge(session, packet.command);
    measuring_ = true;
    scheduleExposure();
}

// Acknowledges here and not in endMeasuring, because the disconnect request shares endMeasuring
// and must stay unanswered.
void Detector::disableMeasurement(std::uint64_t session, const Packet& packet) {
    acknowledge(session, packet.command);
    endMeasuring(session, packet);
}

// Also the library's disconnect, which is not answered.
void Detector::endMeasuring(std::uint64_t, const Packet&) {
    // Changed before scheduleExposure, which is called on the way out of measuring as well as on
    // the way in, so that the schedule follows the flag both ways.
    measuring_ = false;
    scheduleExposure();
}

void Detector::setSerial(std::uint64_t session, const Packet& packet) {
    // Three bytes, high byte first, so 01 E2 40 becomes 123456. answerSerial writes three bytes
    // back, and the figures of answerChannelData change with the serial too.
    config_.serial = readBe(packet.payload);
    acknowledge(session, packet.command);
}

void Detector::setHardware(std::uint64_t session, const Packet& packet) {
    // The array keeps three bytes for both kinds of device, with zeros filling the unused places,
    // so the firmware bytes in answerVersions always start at the same offset.
    const auto& p = packet.payload;
    // A readout unit takes the first version byte only.
    state_.hardware = config_.deviceType == 1 ? std::array<std::uint8_t, 3>{p[0], 0, 0}
                                              : std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
    acknowledge(session, packet.command);
}

void Detector::setPowerMode(std::uint64_t session, const Packet& packet) {
    state_.powerMode = packet.payload[0];
    acknowledge(session, packet.command);
    // Called on each power mode request, after the new mode is stored, so the schedule is worked
    // out again with that mode in place.
    scheduleExposure();
    // Mode 3 shuts the device down: the notice goes to the sessions first and the connection is
    // closed later from a scheduled callback, which leaves room for the acknowledgement and the
    // notice to go out before it.
    if (state_.powerMode == 3) {
        log("shut down");
        broadcast(kDisconnectNotice, Bytes{0});
        // The callback keeps a bare pointer to this detector, so it must not run after the
        // detector is destroyed. The hook is tested when the callback runs, since a device may
        // have none set.
        schedule(50, [this] {
            if (hooks_.disconnect) {
                hooks_.disconnect();
            }
        });
    }
}

// Leaves the host clock alone and stores only how far the requested time lies from it.
// answerDateTime adds that difference back, so the simulated clock keeps running between requests.
void Detector::setDateTime(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    std::tm set{};
    set.tm_mday = p[0];
    // The packet counts months from 1, std::tm from 0.
    set.tm_mon = p[1] - 1;
    // The packet counts years from 2000, std::tm from 1900: 24 becomes 124, which is 2024.
    set.tm_year = p[2] + 100;
    set.tm_hour = p[3];
    set.tm_min = p[4];
    set.tm_sec = p[5];
    // timegm reads the fields as UTC, matching gmtime_r in answerDateTime; mktime would shift the
    // result by the local time zone. With the host at 12:00:00 and 12:05:00 requested on the same
    // day, the offset is 300 seconds.
    clockOffset_ =
        static_cast<std::int64_t>(timegm(&set)) - static_cast<std::int64_t>(std::time(nullptr));
    acknowledge(session, packet.command);
}

// Sent once, never answered; the flag names the function this session connects.
void Detector::connectFunctions(std::uint64_t session, const Packet& packet) {
    // The table allows an empty payload here, so the first byte is read only if there is one;
    // without it the flag is 0.
    state_.connectFlag = packet.payload.empty() ? 0 : packet.payload[0];
    // The session must already be registered, as at() throws for an unknown one. state_ holds the
    // flag of the latest request from any session, while this field keeps the session's own.
    sessions_.at(session).functions = state_.connectFlag;
}

// --- queries ----------------------------------------------------------------------------

void Detector::answerDeviceCode(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, Bytes{deviceCode()});
}

void Detector::answerSerial(std::uint64_t session, const Packet& packet) {
    Bytes out;
    putBe24(out, config_.serial);
    reply(session, packet.command, out);
}

// Hardware bytes come first, then firmware; a reader tells them apart by position, as no lengths
// are sent.
void Detector::answerVersions(std::uint64_t session, const Packet& packet) {
    Bytes out(state_.hardware.begin(), state_.hardware.end());
    out.insert(out.end(), state_.firmware.begin(), state_.firmware.end());
    reply(session, packet.command, out);
}

void Detector::answerCalibrationTable(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, calibrationPayload());
}

void Detector::answerFirstSelfTests(std::uint64_t session, const Packet& packet) {
    const auto& t = state_.selfTest;
    reply(session, packet.command, Bytes{t[0], t[1], t[2]});
}

void Detector::answerLastSelfTests(std::uint64_t session, const Packet& packet) {
    const auto& t = state_.selfTest;
    // The last two results travel in swapped order, element 5 before element 4. Sending them in
    // index order would exchange their meaning for the reader.
    reply(session, packet.command, Bytes{t[3], t[5], t[4]});
}

void Detector::answerBattery(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, Bytes{batteryState_, batteryPercent_, charging_, 0});
}

void Detector::answerStatus(std::uint64_t session, const Packet& packet) {
    // The middle byte carries the state: 6 while measuring, 2 otherwise.
    reply(session, packet.command, Bytes{0, static_cast<std::uint8_t>(measuring_ ? 6 : 2), 0});
}

void Detector::answerMeasuredData(std::uint64_t session, const Packet& packet) {
    // The dose unit is taken at the time of the query, so a change of settings after the exposure
    // also changes how that exposure is reported.
    reply(session, packet.command, measuredDataPayload(lastExposure_, state_.doseUnit));
}

void Detector::answerDataPoints(std::uint64_t session, const Packet& packet) {
    Bytes out;
    putBe32(out, waveformSamples(lastExposure_));
    reply(session, packet.command, out);
}

void Detector::answerChannelData(std::uint64_t session, const Packet& packet) {
    Bytes out;
    for (std::uint32_t channel = 0; channel < 8; ++channel) {
        // Made-up but repeatable figures that depend on the channel and the serial. For serial
        // 123456 the remainder is 72, so channel 2 reports 1000 + 34 + 72 = 1106. With the byte
        // that follows, eight channels make 40 bytes.
        putBe32(out, 1000 + channel * 17 + config_.serial % 97);
        out.push_back(1);
    }
    reply(session, packet.command, out);
}

void Detector::answerDeviceType(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, Bytes{config_.deviceType});
}

void Detector::answerDetectorInfo(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, detectorInfoPayload());
}

void Detector::answerReadoutVersion(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, Bytes(readout_, readout_ + 3));
}

void Detector::answerCalibrationData(std::uint64_t session, const Packet& packet) {
    Bytes out;
    for (std::uint32_t k = 0; k < 50; ++k) {
        // Entries 43 to 45 are floats, sent as the bit pattern of 1.0; the others are integers
        // rising by 3, such as 5126 for entry 42 and 5138 for entry 46. All 50 take four bytes,
        // 200 in total.
        putBe32(out, (k < 43 || k > 45) ? 5000 + k * 3 : 0x3F800000u);  // floats: 1.0
    }
    reply(session, packet.command, out);
}

void Detector::answerOffsetData(std::uint64_t session, const Packet& packet) {
    Bytes out;
    for (std::uint32_t k = 0; k < 48; ++k) {
        // Fixed values from 200 to 247, four bytes each, so the answer is 192 bytes long.
        putBe32(out, 200 + k);
    }
    reply(session, packet.command, out);
}

void Detector::answerDateTime(std::uint64_t session, const Packet& packet) {
    // Applies the offset kept by setDateTime. The conversions below undo the ones made there:
    // month from 0 back to 1, and year 124 back to 24.
    std::time_t now = std::time(nullptr) + clockOffset_;
    std::tm utc{};
    gmtime_r(&now, &utc);
    reply(session, packet.command,
          Bytes{static_cast<std::uint8_t>(utc.tm_mday), static_cast<std::uint8_t>(utc.tm_mon + 1),
                static_cast<std::uint8_t>((utc.tm_year + 1900 - 2000) & 0xFF),
                static_cast<std::uint8_t>(utc.tm_hour), static_cast<std::uint8_t>(utc.tm_min),
                static_cast<std::uint8_t>(utc.tm_sec)});
}

void Detector::answerSignal(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, Bytes{kSignalStrength});
}

// --- the detector's transfers -----------------------------------------------------------

void Detector::sendKvWaveform(std::uint64_t session, const Packet& packet) {
    // Byte 0 is not used here, so the three values start at byte 1: four bytes, two bytes, four
    // bytes, 11 in all with the first. The acknowledgement comes before the waveform.
    const auto& p = packet.payload;
    acknowledge(session, packet.command);
    sendWaveform(session, true, readBe({p.data() + 1, 4}), readBe({p.data() + 5, 2}),
                 readBe({p.data() + 7, 4}));
}

void Detector::sendMaWaveform(std::uint64_t session, const Packet& packet) {
    // The same three values as in sendKvWaveform but with no byte in front, so the offsets are one
    // lower and the payload is 10 bytes.
    const auto& p = packet.payload;
    acknowledge(session, packet.command);
    sendWaveform(session, false, readBe({p.data(), 4}), readBe({p.data() + 4, 2}),
                 readBe({p.data() + 6, 4}));
}

void Detector::startByteArray(std::uint64_t session, const Packet& packet) {
    // Replaces whatever an earlier exchange had gathered and starts again at block 0. The
    // announced length comes from two bytes, so it is at most 65535.
    byteArray_ = Transfer{readBe(packet.payload), 0, 0, {}, true};
    acknowledge(session, packet.command);
}

void Detector::takeByteArrayBlock(std::uint64_t session, const Packet& packet) {
    // A block that is refused gets no acknowledgement, which is how the library can notice that it
    // was not taken.
    if (acceptBlock(byteArray_, packet, "byte-array")) {
        acknowledge(session, packet.command);
    }
}

void Detector::answerByteArray(std::uint64_t session, const Packet& packet) {
    acknowledge(session, packet.command);
    // The end packet is acknowledged in either case, but the bytes go back only for an open
    // exchange. Closing it first keeps a repeated end packet from sending them twice.
    if (byteArray_.active) {
        byteArray_.active = false;
        Bytes length;
        // Two bytes are enough: acceptBlock does not store more than the announced length, and
        // that came from two bytes itself.
        putBe16(length, static_cast<std::uint32_t>(byteArray_.data.size()));
        sendBlocks(session, encodePacket(kAnswerStart, length), byteArray_.data, kFileBlock,
                   kAnswerBlock, kAnswerEnd);
    }
}

// --- transfers from the library ---------------------------------------------------------

bool Detector::acceptBlock(Transfer& transfer, const Packet& packet, const char* what) {
    // The first payload byte is the block number and the rest is data. Rejecting an empty payload
    // here also keeps the size() - 1 below from wrapping around.
    if (!transfer.active || packet.payload.empty()) {
        log(std::string(what) + " block outside a transfer dropped");
        return false;
    }
    // Blocks must arrive in sequence. A repeated block fails this test too, so its data is not
    // appended twice; the expected number stays as it is and the right block can still follow.
    if (packet.payload[0] != transfer.nextBlock) {
        log(std::string(what) + " block " + std::to_string(packet.payload[0]) + " out of order (" +
            std::to_string(transfer.nextBlock) + " expected)");
        return false;
    }
    ++transfer.nextBlock;
    // The comparison comes before the subtraction because the counts are unsigned: once more has
    // been received than announced, the difference would wrap to a huge number.
    std::size_t room =
        transfer.expected > transfer.received ? transfer.expected - transfer.received : 0;
    std::size_t take = std::min(room, packet.payload.size() - 1);
    transfer.data.insert(transfer.data.end(), packet.payload.begin() + 1,
                         packet.payload.begin() + 1 + static_cast<std::ptrdiff_t>(take));
    // Counts all the data bytes that came, including those not stored. With 10 announced and
    // blocks of 8 and 4, the second stores 2, data holds 10 bytes, and received is 12; receiveBulk
    // then sees the mismatch and reports failure.
    transfer.received += static_cast<std::uint32_t>(packet.payload.size() - 1);
    return true;
}

// One state machine for uploads and firmware, with the codes taken from steps. The order is
// header, begin, blocks, end; the transfer is opened by the header and closed by the end packet.
// Length checks are made here, since the table accepts any size for these codes.
void Detector::receiveBulk(std::uint64_t session, const Packet& packet, Transfer& transfer,
                           const BulkSteps& steps) {
    const auto& p = packet.payload;
    if (packet.command == steps.header) {
        if (expectLength(packet, steps.headerLength)) {
            // A new header discards an unfinished transfer of the same kind and starts at block 0.
            transfer = Transfer{readBe({p.data() + steps.lengthAt, 4}), 0, 0, {}, true};
            acknowledge(session, packet.command);
            // The acknowledgement of the header comes first, then the ready packet, which is the
            // detector's own message and goes through the handshake.
            startHandshake(session, {encodePacket(steps.ready)});
        }
    } else if (packet.command == steps.begin) {
        // Acknowledged without a look at the transfer; a begin without a header shows up later,
        // when its blocks are refused.
        acknowledge(session, packet.command);
    } else if (packet.command == steps.block) {
        if (acceptBlock(transfer, packet, steps.name)) {
            acknowledge(session, packet.command);
        }
    } else if (packet.command == steps.end && expectLength(packet, 1)) {
        acknowledge(session, packet.command);
        // Success needs an open transfer, a 1 from the library and exactly the announced number of
        // bytes, neither fewer nor more.
        bool good = transfer.active && p[0] == 1 && transfer.received == transfer.expected;
        transfer.active = false;
        // Result 1 means success and 2 failure. As the transfer has just been closed, a second end
        // packet gets 2.
        startHandshake(session, {encodePacket(steps.result, Bytes{std::uint8_t(good ? 1 : 2)})});
    }
}

// Uploads and firmware keep separate Transfer objects, so a header of one kind does not disturb a
// transfer of the other.
void Detector::takeUpload(std::uint64_t session, const Packet& packet) {
    receiveBulk(session, packet, upload_, kUploadSteps);
}

void Detector::takeFirmware(std::uint64_t session, const Packet& packet) {
    receiveBulk(session, packet, firmwareImage_, kFirmwareSteps);
}

// --- dosimeter --------------------------------------------------------------------------

void Detector::setDosimeterMode(std::uint64_t session, const Packet& packet) {
    // Bit 0 the flag; 0, 2, 4, 6 for modes 1 to 4.
    const std::uint8_t mode = packet.payload[0];
    state_.dosimeterFlag = (mode & 1) != 0;
    // Drops the flag bit and caps the rest at 3 before counting from 1. Request 5 gives flag set
    // and mode 3, which answerDosimeterMode turns back into (3 - 1) * 2 + 1 = 5. Request 10 is
    // capped to mode 4 and reads back as 6.
    state_.dosimeterMode = static_cast<std::uint8_t>(std::min((mode >> 1) & 0x7F, 3) + 1);
    confirm(session, packet);
}

void Detector::answerDosimeterMode(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command,
          Bytes{static_cast<std::uint8_t>((state_.dosimeterMode - 1) * 2 +
                                          (state_.dosimeterFlag ? 1 : 0))});
}

void Detector::setDosimeterUnits(std::uint64_t session, const Packet& packet) {
    // Fields 1 and 2, field 5 (BE16), fields 3 and 4.
    const auto& p = packet.payload;
    state_.units = {p[0], p[1], p[4], p[5]};
    state_.unitValue = static_cast<std::uint16_t>(readBe({p.data() + 2, 2}));
    confirm(session, packet);
}

// Puts the fields in the order setDosimeterUnits reads them, with the two-byte value in the
// middle, so a setting reads back byte for byte.
void Detector::answerDosimeterUnits(std::uint64_t session, const Packet& packet) {
    Bytes out{state_.units[0], state_.units[1]};
    putBe16(out, state_.unitValue);
    out.push_back(state_.units[2]);
    out.push_back(state_.units[3]);
    reply(session, packet.command, out);
}

void Detector::answerChamberCount(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, Bytes{static_cast<std::uint8_t>(chambers_.size())});
}

void Detector::deleteChamber(std::uint64_t session, const Packet& packet) {
    const auto id = readBe(packet.payload);
    // The calibration factors are stored inside the chamber and go with it. An unknown id removes
    // nothing and is still confirmed, and the current selection is left as it was.
    std::erase_if(chambers_, [id](const Chamber& c) { return c.id == id; });
    confirm(session, packet);
}

void Detector::renameChamber(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    const auto id = readBe({p.data(), 2});
    for (auto& chamber : chambers_) {
        // An id that matches no chamber changes nothing, but the request is confirmed all the
        // same.
        if (chamber.id == id) {
            chamber.name = fixedName({p.data() + 2, 15});
        }
    }
    confirm(session, packet);
}

void Detector::deleteCalFactors(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    // The number of ids varies, so the table sets no length and the check is made here: a two-byte
    // chamber id, then any number of two-byte factor ids. An odd size would leave half an id.
    if (p.size() < 2 || p.size() % 2 != 0) {
        log("request 0x48 with " + std::to_string(p.size()) + " payload bytes dropped");
        return;
    }
    for (auto& chamber : chambers_) {
        if (chamber.id != readBe({p.data(), 2})) {
            continue;
        }
        // Starts behind the chamber id. The payload 00 01 00 02 00 03 removes factors 2 and 3 from
        // chamber 1; a payload of just two bytes removes nothing.
        for (std::size_t k = 2; k + 1 < p.size(); k += 2) {
            auto id = readBe({p.data() + k, 2});
            std::erase_if(chamber.factors, [id](const CalFactor& f) { return f.id == id; });
        }
    }
    confirm(session, packet);
}

void Detector::editCalFactor(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    for (auto& chamber : chambers_) {
        for (auto& factor : chamber.factors) {
            // Both ids must match. The 24 bytes are chamber id, factor id, 15 name bytes from 4,
            // the constant from 19 and the unit at 23.
            if (chamber.id == readBe({p.data(), 2}) && factor.id == readBe({p.data() + 2, 2})) {
                factor.name = fixedName({p.data() + 4, 15});
                factor.constant = singleAt(p, 19);
                factor.unit = p[23];
            }
        }
    }
    confirm(session, packet);
}

void Detector::setOffsets(std::uint64_t session, const Packet& packet) {
    state_.tempOffset = singleAt(packet.payload, 0);
    state_.pressureOffset = singleAt(packet.payload, 4);
    confirm(session, packet);
}

void Detector::answerOffsets(std::uint64_t session, const Packet& packet) {
    Bytes out;
    putFloat(out, state_.tempOffset);
    putFloat(out, state_.pressureOffset);
    reply(session, packet.command, out);
}

void Detector::setAdcf(std::uint64_t session, const Packet& packet) {
    // Mode byte 1 for ADCF mode 1; flag bit 1 the first flag, bit 0 the second; values 3 to 5.
    const auto& p = packet.payload;
    state_.adcfOn = p[0] == 1;
    state_.adcfFirstFlag = (p[1] & 0x02) != 0;
    state_.adcfSecondFlag = (p[1] & 0x01) != 0;
    for (std::size_t k = 0; k < 3; ++k) {
        // Writes elements 2 to 4 from payload offsets 2, 6 and 10. Elements 0 and 1 are not part
        // of this request and keep their values, though answerAdcf sends them along with the rest.
        state_.adcf[2 + k] = singleAt(p, 2 + 4 * k);
    }
    confirm(session, packet);
}

void Detector::answerAdcf(std::uint64_t session, const Packet& packet) {
    Bytes out{static_cast<std::uint8_t>(state_.adcfOn ? 1 : 0),
              static_cast<std::uint8_t>((state_.adcfFirstFlag ? 2 : 0) |
                                        (state_.adcfSecondFlag ? 1 : 0))};
    for (float v : state_.adcf) {
        putFloat(out, v);
    }
    reply(session, packet.command, out);
}

void Detector::setSelection(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    // Stored without a check that the chamber or factor exists; answerSelection copes with a pair
    // that matches nothing.
    selectedChamber_ = static_cast<std::uint16_t>(readBe({p.data(), 2}));
    selectedCal_ = static_cast<std::uint16_t>(readBe({p.data() + 2, 2}));
    confirm(session, packet);
}

// Looks the names up at the time of the query, so a rename shows at once. If the pair no longer
// exists, even if just the factor is gone, the stored ids are sent with both names empty.
void Detector::answerSelection(std::uint64_t session, const Packet& packet) {
    std::string chamberName, calName;
    for (const auto& chamber : chambers_) {
        for (const auto& factor : chamber.factors) {
            if (chamber.id == selectedChamber_ && factor.id == selectedCal_) {
                chamberName = chamber.name;
                calName = factor.name;
            }
        }
    }
    Bytes out;
    putBe16(out, selectedChamber_);
    putName(out, chamberName);
    putBe16(out, selectedCal_);
    putName(out, calName);
    reply(session, packet.command, out);
}

void Detector::addChamberRequested(std::uint64_t session, const Packet& packet) {
    std::uint16_t id = 1;
    for (const auto& chamber : chambers_) {
        // One above the highest id in use, starting from 1: chambers 1 and 4 lead to 5. Gaps are
        // not filled, but the id of a deleted highest chamber is given out again.
        id = std::max<std::uint16_t>(id, static_cast<std::uint16_t>(chamber.id + 1));
    }
    // Id 0 tells the library that no chamber was added, because the list is full or this request
    // is set to be refused. Real ids start at 1, so the two cannot be confused.
    if (chambers_.size() >= kMaxChambers || refused_.count(kAddChamber)) {
        id = 0;
    } else {
        chambers_.push_back({fixedName(packet.payload), id, 0, {}});
    }
    Bytes out;
    putBe16(out, id);
    reply(session, packet.command, out);
}

void Detector::addCalFactorRequested(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    std::uint16_t id = 1;
    for (const auto& chamber : chambers_) {
        for (const auto& factor : chamber.factors) {
            // Runs over the factors of all chambers, so a factor id is unique on the device and
            // not just within its chamber.
            id = std::max<std::uint16_t>(id, static_cast<std::uint16_t>(factor.id + 1));
        }
    }
    bool found = false;
    for (auto& chamber : chambers_) {
        // The chamber must exist and have room, and the request must not be set to be refused;
        // otherwise the reply carries id 0, as for chambers.
        if (chamber.id == readBe({p.data(), 2}) && chamber.factors.size() < kMaxFactors &&
            !refused_.count(kAddCalFactor)) {
            // Same fields as in editCalFactor but without a factor id, so each offset is two
            // lower: name from 2, constant from 17, unit at 21.
            chamber.factors.push_back({fixedName({p.data() + 2, 15}), id, singleAt(p, 17), p[21]});
            found = true;
        }
    }
    Bytes out;
    putBe16(out, found ? id : 0);
    reply(session, packet.command, out);
}

void Detector::deleteAllChambers(std::uint64_t session, const Packet& packet) {
    chambers_.clear();
    confirm(session, packet);
}

void Detector::answerDosimeterData(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, dosimeterDataPayload(3, lastExposure_, dosimeterUnits()));
}

// --- mAs meter --------------------------------------------------------------------------

void Detector::answerMasData(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, masDataPayload(3, lastExposure_));
}

void Detector::setMasInput(std::uint64_t session, const Packet& packet) {
    state_.masInput = packet.payload[0];
    confirm(session, packet);
}

void Detector::answerMasInput(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, Bytes{state_.masInput});
}

void Detector::answerMasCalDate(std::uint64_t session, const Packet& packet) {
    reply(session, packet.command, calDateBytes(state_.masCalDate));
}

void Detector::setMasCalDate(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    state_.masCalDate = CalDate{p[0], p[1], p[2]};
    confirm(session, packet);
}

void Detector::answerMasDataPoints(std::uint64_t session, const Packet& packet) {
    Bytes out;
    putBe32(out, waveformSamples(lastExposure_));
    putBe16(out, 10);
    reply(session, packet.command, out);
}

void Detector::answerMasCalConstants(std::uint64_t session, const Packet& packet) {
    // Keeps the index within sets 0 to 2. The reply carries the capped number, so a request for
    // set 7 is answered as set 2.
    const std::uint8_t set = std::min<std::uint8_t>(packet.payload[0], 2);
    Bytes out{set};
    // The wire order differs from the storage order; the table gives the stored index for each
    // place in the packet.
    for (std::size_t k : kMasConstantWireOrder) {
        putBe32(out, state_.masConstants[set][k]);
    }
    reply(session, packet.command, out);
}

void Detector::setMasCalConstants(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    const std::uint8_t set = std::min<std::uint8_t>(p[0], 2);
    for (std::size_t i = 0; i < kMasConstantWireOrder.size(); ++i) {
        // Uses the same order table as answerMasCalConstants, so constants read back as they were
        // sent. Behind the set number the 41 bytes hold ten values, so the table must not have
        // more than ten entries.
        state_.masConstants[set][kMasConstantWireOrder[i]] = readBe({p.data() + 1 + 4 * i, 4});
    }
    confirm(session, packet);
}

void Detector::answerMasCalSettings(std::uint64_t session, const Packet& packet) {
    Bytes out{packet.payload[0], 1};
    putBe32(out, calSettingValue_);
    reply(session, packet.command, out);
}

void Detector::answerMasDiagnostics(std::uint64_t session, const Packet& packet) {
    Bytes out;
    // Fixed figures that do not depend on the device state, 18 bytes in all.
    putBe32(out, 4096);
    putBe32(out, 12);
    putFloat(out, 3.3f);
    putFloat(out, 25.0f);
    putBe16(out, 1);
    reply(session, packet.command, out);
}

void Detector::answerMasPoints(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    const auto samples = maWaveform(lastExposure_);
    // Picks samples from the last exposure: start 10, step 5 and count 3 give samples 10, 15 and
    // 20.
    const std::uint32_t first = readBe({p.data(), 2});
    // A step of 0 becomes 1; otherwise the same sample would be repeated.
    const std::uint32_t step = std::max<std::uint8_t>(p[2], 1);
    // At most 26 samples of three bytes, which keeps the answer to 78 bytes.
    const std::uint32_t count = std::min<std::uint8_t>(p[3], 26);
    Bytes out;
    // Stops at the end of the waveform too, so the answer may hold fewer samples than asked for,
    // and none when the start lies beyond the end.
    for (std::uint32_t i = first, n = 0; i < samples.size() && n < count; i += step, ++n) {
        putBe24(out, static_cast<std::uint32_t>(samples[i]) & 0xFFFFFF);
    }
    reply(session, packet.command, out);
}

}  // namespace halvex_sim
