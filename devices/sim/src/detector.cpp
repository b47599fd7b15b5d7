#include "halvex_sim/detector.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <utility>

namespace halvex_sim {

namespace {

// Request and reply codes.
enum : std::uint8_t {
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
constexpr std::array<std::size_t, 10> kMasConstantWireOrder = {8, 9, 0, 1, 2, 3, 4, 5, 6, 7};

// Functions of a device, as the connect command names them.
constexpr std::uint8_t kFunctionDetector = 1;
constexpr std::uint8_t kFunctionDosimeter = 2;
constexpr std::uint8_t kFunctionMas = 4;

// The signal strength the detector reports in its reply 0x69.
constexpr std::uint8_t kSignalStrength = 0x4B;

constexpr std::uint32_t kHandshakeTimeoutMs = 400;
constexpr std::uint32_t kHandshakeTries = 4;
constexpr std::uint32_t kSamplesPerBlock = 60;
constexpr std::size_t kFileBlock = 80;
constexpr std::uint32_t kMergeFlushMs = 200;

std::string fixedName(std::span<const std::uint8_t> bytes) {
    std::string name(bytes.begin(), bytes.end());
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    return name;
}

// Calibrated a little while ago, so a fresh simulator is never overdue.
constexpr int kCalibratedDaysAgo = 30;
constexpr int kMasCalibratedDaysAgo = 25;

CalDate daysAgo(int days) {
    std::time_t then = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm local{};
    localtime_r(&then, &local);
    return CalDate{static_cast<std::uint8_t>(local.tm_mday),
                   static_cast<std::uint8_t>(local.tm_mon + 1),
                   static_cast<std::uint8_t>((local.tm_year + 1900 - 2000) & 0xFF)};
}

Bytes calDateBytes(const CalDate& date) {
    return Bytes{date.day, date.month, date.year};
}

std::string hexDigits(std::uint8_t code) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", unsigned{code});
    return text;
}

std::string floatText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

void putName(Bytes& out, const std::string& name) {
    for (std::size_t i = 0; i < 15; ++i) {
        out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
}

}  // namespace

// The packets of a bulk transfer from the library and the detector's answers to it.
struct BulkSteps {
    std::uint8_t header;
    std::size_t headerLength;
    std::size_t lengthAt;  // where the header carries the data length (BE32)
    std::uint8_t begin, block, end, ready, result;
    const char* name;
};

namespace {
constexpr BulkSteps kUploadSteps{kUploadHeader, 24,         16,           kUploadBegin,
                                 kUploadBlock,  kUploadEnd, kUploadReady, kUploadResult,
                                 "upload"};
constexpr BulkSteps kFirmwareSteps{
    kFirmwareHeader, 22,        2, kFirmwareBegin, kFirmwareBlock, kFirmwareEnd, kFirmwareReady,
    kFirmwareResult, "firmware"};
}  // namespace

Detector::Detector(int number, DetectorConfig config, EventLoop& loop, Hooks hooks)
    : number_(number), config_(std::move(config)), loop_(loop), hooks_(std::move(hooks)) {
    config_.serial &= 0xFFFFFF;
    state_.calDate = config_.calDate.value_or(daysAgo(kCalibratedDaysAgo));
    state_.masCalDate = config_.masCalDate.value_or(daysAgo(kMasCalibratedDaysAgo));
    if (config_.selfTest) {
        state_.selfTest = *config_.selfTest;
    }
    if (config_.filters) {
        state_.filters = *config_.filters;
    } else if (hasDetectorPart()) {
        // A correctly calibrated detector: radiography and fluoroscopy (modes 1 and 3) on
        // tungsten, mammography (mode 2) on molybdenum and rhodium anodes, dental (mode 4),
        // every entry with its value. An entry without one (a calibration fault) is given with
        // filters=.
        state_.filters = {{"W/Al 2.5mm", 0x55, 1}, {"Mo/Mo", 0x22, 2}, {"Mo/Rh", 0x02, 3},
                          {"W/Rh", 0x02, 4},       {"W/Ag", 0x02, 5},  {"Dental W/Al", 0x88, 6}};
    }
    if (hasDosimeterPart() && config_.chambers) {
        for (const auto& chamber : *config_.chambers) {
            addChamber(chamber.name, chamber.factors, 0);
        }
    } else if (hasDosimeterPart()) {
        chambers_ = {{"RC6", 1, 1, {{"Radio", 1, 9.12e6F, 1}, {"Fluoro", 2, 9.05e6F, 1}}},
                     {"Mammo 15cc", 2, 3, {{"Mammo", 3, 1.1e7F, 2}}}};
    }
    if (config_.selected) {
        selectChamber(config_.selected->first, config_.selected->second);
    }
    for (std::uint32_t set = 0; set < 3; ++set) {
        for (std::uint32_t k = 0; k < 10; ++k) {
            state_.masConstants[set][k] = 1000 * (set + 1) + k;
        }
    }
    std::string error;
    lastExposure_ = *makeExposure({}, DetectorMode::Radio, 50, error);
}

Detector::~Detector() {
    for (auto id : pendingTimers_) {
        loop_.cancel(id);
    }
    detachAll();
    stopHandshake();
    if (periodTimer_) {
        loop_.cancel(*periodTimer_);
    }
    if (holdTimer_) {
        loop_.cancel(*holdTimer_);
    }
}

std::uint8_t Detector::deviceCode() const {
    static constexpr std::uint8_t kCodes[] = {0, 1, 4, 2, 5, 6};
    std::uint8_t code = config_.kind >= 1 && config_.kind <= 5 ? kCodes[config_.kind] : 1;
    return config_.variant ? static_cast<std::uint8_t>(code + 8) : code;
}

std::uint64_t Detector::radioAddress() const {
    return 0x4E52000000000000ull | (std::uint64_t{config_.kind} << 24) | config_.serial;
}

void Detector::schedule(std::uint32_t ms, EventLoop::Task task) {
    auto id = std::make_shared<EventLoop::TimerId>(0);
    *id = loop_.after(ms, [this, id, task = std::move(task)] {
        pendingTimers_.erase(*id);
        task();
    });
    pendingTimers_.insert(*id);
}

void Detector::log(const std::string& message) const {
    if (hooks_.log) {
        hooks_.log("detector " + std::to_string(number_) + ": " + message);
    }
}

void Detector::attach(Session& session) {
    for (const auto& [id, state] : sessions_) {
        if (state.session == &session) {
            return;
        }
    }
    sessions_.emplace(nextSession_++, SessionState{&session, 0, {}, {}, 0, std::nullopt});
}

void Detector::detach(Session& session) {
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->second.session == &session) {
            if (it->second.mergeFlush) {
                loop_.cancel(*it->second.mergeFlush);
            }
            if (handshakeActive_ && handshake_.session == it->first) {
                stopHandshake();
            }
            sessions_.erase(it);
            return;
        }
    }
}

void Detector::detachAll() {
    while (!sessions_.empty()) {
        detach(*sessions_.begin()->second.session);
    }
}

void Detector::receive(Session& session, std::span<const std::uint8_t> bytes) {
    auto it = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const auto& entry) { return entry.second.session == &session; });
    if (it == sessions_.end()) {
        return;
    }
    std::uint64_t sessionId = it->first;
    std::vector<Packet> packets;
    it->second.reader.feed(
        bytes, [&](const Packet& packet) { packets.push_back(packet); },
        [this](const std::string& complaint) { log(complaint); });
    // Handling may detach the session, so the packets are handled after reading.
    for (const auto& packet : packets) {
        if (sessions_.count(sessionId) == 0) {
            return;
        }
        handle(sessionId, packet);
    }
}

// --- sending -------------------------------------------------------------------------

void Detector::writeChunk(std::uint64_t sessionId, std::span<const std::uint8_t> bytes) {
    auto it = sessions_.find(sessionId);
    if (it != sessions_.end()) {
        it->second.session->write(bytes);
    }
}

void Detector::flushMerged(std::uint64_t sessionId) {
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end() || it->second.merged.empty()) {
        return;
    }
    if (it->second.mergeFlush) {
        loop_.cancel(*it->second.mergeFlush);
        it->second.mergeFlush.reset();
    }
    Bytes merged = std::move(it->second.merged);
    it->second.merged.clear();
    it->second.mergedPackets = 0;
    writeChunk(sessionId, merged);
}

void Detector::emit(std::uint64_t sessionId, Bytes packet) {
    if (silent_) {
        return;
    }
    if (badCheck_ > 0) {
        --badCheck_;
        packet.back() ^= 0x01;
        log("fault: packet " + hexByte(packet[2]) + " sent with a wrong check byte");
    }
    if (badLength_ > 0) {
        --badLength_;
        packet[1] = static_cast<std::uint8_t>(packet[1] + 1);
        log("fault: packet " + hexByte(packet[2]) + " sent with a wrong length");
    }
    if (delayed_ > 0) {
        --delayed_;
        schedule(delayMs_, [this, sessionId, packet] { writeChunk(sessionId, packet); });
        return;
    }
    if (merge_ > 0) {
        auto& state = sessions_.at(sessionId);
        state.merged.insert(state.merged.end(), packet.begin(), packet.end());
        if (++state.mergedPackets >= mergeSize_) {
            --merge_;
            flushMerged(sessionId);
        } else if (!state.mergeFlush) {
            state.mergeFlush = loop_.after(kMergeFlushMs, [this, sessionId] {
                auto it = sessions_.find(sessionId);
                if (it != sessions_.end()) {
                    it->second.mergeFlush.reset();
                    flushMerged(sessionId);
                }
            });
        }
        return;
    }
    if (split_ > 0) {
        --split_;
        for (auto byte : packet) {
            writeChunk(sessionId, std::span<const std::uint8_t>(&byte, 1));
        }
        return;
    }
    writeChunk(sessionId, packet);
}

void Detector::reply(std::uint64_t sessionId, std::uint8_t command, const Bytes& payload) {
    emit(sessionId, encodePacket(command, payload));
}

void Detector::acknowledge(std::uint64_t sessionId, std::uint8_t command) {
    reply(sessionId, kAcknowledge, Bytes{command});
}

void Detector::sendReading(std::uint8_t function, std::uint8_t command, const Bytes& payload) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, state] : sessions_) {
        if (state.functions == 0 || (state.functions & function) != 0) {
            ids.push_back(id);
        }
    }
    for (auto id : ids) {
        ++readingsSent_[command];
        reply(id, command, payload);
    }
}

void Detector::broadcast(std::uint8_t command, const Bytes& payload) {
    std::vector<std::uint64_t> ids;
    for (const auto& entry : sessions_) {
        ids.push_back(entry.first);
    }
    for (auto id : ids) {
        reply(id, command, payload);
    }
}

// --- handshake of the detector's block transfers --------------------------------------

void Detector::startHandshake(std::uint64_t sessionId, std::deque<Bytes> packets) {
    stopHandshake();
    handshake_.session = sessionId;
    handshake_.packets = std::move(packets);
    handshakeActive_ = true;
    sendHandshakeFront();
}

void Detector::stopHandshake() {
    if (handshake_.timer) {
        loop_.cancel(*handshake_.timer);
    }
    handshake_ = Handshake{};
    handshakeActive_ = false;
}

void Detector::sendHandshakeFront() {
    if (handshake_.timer) {
        loop_.cancel(*handshake_.timer);
        handshake_.timer.reset();
    }
    if (handshake_.packets.empty()) {
        stopHandshake();
        return;
    }
    if (++handshake_.tries > kHandshakeTries) {
        log("transfer abandoned: packet " + hexByte(handshake_.packets.front()[2]) +
            " was not acknowledged");
        stopHandshake();
        return;
    }
    emit(handshake_.session, handshake_.packets.front());
    handshake_.timer = loop_.after(kHandshakeTimeoutMs, [this] {
        handshake_.timer.reset();
        sendHandshakeFront();
    });
}

void Detector::onAcknowledged(std::uint8_t command) {
    if (!handshakeActive_ || handshake_.packets.empty() ||
        handshake_.packets.front()[2] != command) {
        return;
    }
    handshake_.packets.pop_front();
    handshake_.tries = 0;
    bool block = command == kWaveformBlock || command == kMasWaveformBlock ||
                 command == kChamberBlock || command == kAnswerBlock;
    if (block && ++handshake_.blocksAcknowledged == 1 && disconnectArmed_) {
        disconnectArmed_ = false;
        log("fault: link dropped in the middle of a transfer");
        stopHandshake();
        if (hooks_.disconnect) {
            hooks_.disconnect();
        }
        return;
    }
    sendHandshakeFront();
}

void Detector::sendBlocks(std::uint64_t sessionId, Bytes start, const Bytes& data,
                          std::size_t blockSize, std::uint8_t blockCommand,
                          std::uint8_t endCommand) {
    std::deque<Bytes> packets{std::move(start)};
    std::uint8_t block = 0;
    for (std::size_t i = 0; i < data.size(); i += blockSize) {
        Bytes payload{block++};
        auto end = std::min(data.size(), i + blockSize);
        payload.insert(payload.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                       data.begin() + static_cast<std::ptrdiff_t>(end));
        packets.push_back(encodePacket(blockCommand, payload));
    }
    packets.push_back(encodePacket(endCommand));
    startHandshake(sessionId, std::move(packets));
}

void Detector::sendWaveform(std::uint64_t sessionId, bool kv, std::uint32_t first,
                            std::uint32_t step, std::uint32_t count) {
    auto samples = kv ? kvWaveform(lastExposure_) : maWaveform(lastExposure_);
    Bytes chosen;
    std::uint32_t taken = 0;
    step = std::max<std::uint32_t>(step, 1);
    for (std::uint64_t i = first; i < samples.size() && taken < count; i += step, ++taken) {
        putBe32(chosen, static_cast<std::uint32_t>(samples[i]));
    }
    Bytes start;
    putBe32(start, taken);
    if (!kv) {
        start.push_back(0);
    }
    sendBlocks(sessionId, encodePacket(kv ? kWaveformStart : kMasWaveformStart, start), chosen,
               4 * kSamplesPerBlock, kv ? kWaveformBlock : kMasWaveformBlock,
               kv ? kWaveformEnd : kMasWaveformEnd);
}

void Detector::sendChamberFile(std::uint64_t sessionId) {
    Bytes file = chamberFile();
    Bytes start;
    putBe16(start, static_cast<std::uint32_t>(file.size()));
    sendBlocks(sessionId, encodePacket(kChamberFile, start), file, kFileBlock, kChamberBlock,
               kChamberEnd);
}

// --- what the detector sends ----------------------------------------------------------

Bytes Detector::detectorInfoPayload() const {
    Bytes out;
    putBe24(out, config_.serial);
    out.push_back(deviceCode());
    out.insert(out.end(), state_.selfTest.begin(), state_.selfTest.end());
    out.insert(out.end(), state_.hardware.begin(), state_.hardware.end());
    out.insert(out.end(), state_.firmware.begin(), state_.firmware.end());
    return out;
}

Bytes Detector::calibrationPayload() const {
    Bytes out = calDateBytes(state_.calDate);
    out.push_back(static_cast<std::uint8_t>(state_.filters.size()));
    for (const auto& filter : state_.filters) {
        putName(out, filter.name);
        out.push_back(filter.flags);
        out.push_back(filter.value);
    }
    return out;
}

namespace {
// The shortest text that reads back as the same single, with a capital exponent letter.
std::string constantText(float value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    for (char& c : text) {
        c = c == 'e' ? 'E' : c;
    }
    return text;
}
constexpr std::size_t kMaxChambers = 10;
constexpr std::size_t kMaxFactors = 10;
}  // namespace

std::string Detector::chamberState() const {
    std::ostringstream text;
    for (const auto& chamber : chambers_) {
        text << "chamber-" << chamber.id << "=" << chamber.name << "\n";
        for (const auto& factor : chamber.factors) {
            text << "factor-" << chamber.id << "-" << factor.id << "=" << factor.name << ","
                 << constantText(factor.constant) << "," << static_cast<int>(factor.unit) << "\n";
        }
    }
    text << "selected=" << selectedChamber_ << ":" << selectedCal_ << "\n";
    return text.str();
}

Bytes Detector::chamberFile() const {
    std::ostringstream text;
    text << chambers_.size() << '\r';
    for (const auto& chamber : chambers_) {
        text << chamber.name << '\t' << chamber.id << '\t' << chamber.factors.size();
        if (!chamber.factors.empty()) {
            text << '\t' << chamber.defaultCal;
            for (const auto& factor : chamber.factors) {
                text << '\t' << factor.name << '\t' << factor.id << '\t'
                     << constantText(factor.constant) << '\t' << static_cast<int>(factor.unit);
            }
        }
        text << '\r';
    }
    auto content = text.str();
    return Bytes(content.begin(), content.end());
}

DosimeterUnits Detector::dosimeterUnits() const {
    DosimeterUnits units{state_.units[0], state_.units[1], {}, 1};
    for (const auto& chamber : chambers_) {
        for (const auto& factor : chamber.factors) {
            if (chamber.id == selectedChamber_ && factor.id == selectedCal_) {
                units.factor = factor.constant;
                units.factorUnit = factor.unit;
            }
        }
    }
    return units;
}

bool Detector::expose(const Exposure& exposure) {
    if (sessions_.empty()) {
        log("exposure not sent: nothing is connected");
        return false;
    }
    ++exposureCount_;
    // The host's readings hold one exposure: one it has not said it took is replaced.
    if (untaken_) {
        log("exposure " + std::to_string(exposureCount_) + " (" + exposureSummary(exposure) +
            ") replaces exposure " + std::to_string(exposureCount_ - 1) + " (" +
            exposureSummary(lastExposure_) + "), not taken" +
            (holdExpired_ ? " in the hold of " + std::to_string(holdMs_) + " ms" : "") +
            ": the host loses it unless it read it");
    }
    lastExposure_ = exposure;
    untaken_ = true;
    holdExpired_ = false;
    if (holdMs_ > 0) {
        hold();
    }
    if (hasDetectorPart()) {
        sendReading(kFunctionDetector, kStatus, Bytes{0, 1, 0});  // start
        for (std::uint32_t i = 0; i < exposure.readings; ++i) {
            sendReading(kFunctionDetector, kMeasuredData,
                        measuredDataPayload(exposure, state_.doseUnit));
        }
        if (exposure.mode == DetectorMode::Fluoro) {
            sendReading(kFunctionDetector, kStatus, Bytes{0, 3, 0});  // end of fluoroscopy
        }
    }
    if (hasDosimeterPart()) {
        const DosimeterUnits units = dosimeterUnits();
        for (const std::uint8_t status : {2, 3, 4}) {  // start, data, end
            sendReading(kFunctionDosimeter, kDosimeterData,
                        dosimeterDataPayload(status, exposure, units));
        }
    }
    if (hasMasPart() && zeroing_) {
        log("mAs meter zeroing: no mAs readings of the exposure");
    } else if (hasMasPart()) {
        sendReading(kFunctionMas, kMasData, masDataPayload(1, exposure));  // start
        sendReading(kFunctionMas, kMasData, masDataPayload(3, exposure));  // data and end
    }
    return true;
}

void Detector::setExposurePeriod(std::uint32_t ms) {
    periodMs_ = ms;
    scheduleExposure();
}

void Detector::scheduleExposure() {
    due_ = false;
    if (periodTimer_) {
        loop_.cancel(*periodTimer_);
        periodTimer_.reset();
    }
    const bool more = !listed_ || (!wrongMode_ && (queuedLeft() > 0 || !ranOutTold_));
    if (periodMs_ > 0 && measuring_ && state_.powerMode != 1 && more) {
        periodTimer_ = loop_.after(periodMs_, [this] {
            periodTimer_.reset();
            periodicExposure();
        });
    }
}

void Detector::queueExposure(const std::map<std::string, std::string>& options) {
    std::string text;
    for (const auto& [key, value] : options) {
        text += (text.empty() ? "" : " ") + key + "=" + value;
    }
    queued_.add(text);
    listed_ = true;
    ranOutTold_ = false;
    if (!periodTimer_) {
        scheduleExposure();
    }
}

void Detector::queueList(std::shared_ptr<const ExposureList> list) {
    if (!list || list->size() == 0) {
        return;
    }
    list_ = std::move(list);
    listNext_ = 0;
    listed_ = true;
    ranOutTold_ = false;
    if (!periodTimer_) {
        scheduleExposure();
    }
}

std::size_t Detector::queuedLeft() const {
    return (list_ ? list_->size() - listNext_ : 0) + queued_.size() - queuedNext_;
}

std::map<std::string, std::string> Detector::nextQueued() const {
    return list_ && listNext_ < list_->size() ? list_->options(listNext_)
                                              : queued_.options(queuedNext_);
}

void Detector::dropNextQueued() {
    if (list_ && listNext_ < list_->size()) {
        ++listNext_;
    } else {
        ++queuedNext_;
    }
}

void Detector::nameList(const std::string& name) {
    listName_ = "exposure list " + name;
}

void Detector::endList() const {
    const std::size_t left = queuedLeft() + (untaken_ ? 1 : 0);
    if (listed_ && left > 0) {
        log(listName_ + " ended with " + std::to_string(left) + " of its " +
            std::to_string(listSent_ + queuedLeft()) + " exposures not taken");
    }
}

void Detector::setHold(std::uint32_t holdMs) {
    holdMs_ = holdMs;
    if (holdMs_ == 0) {
        release();
    }
}

void Detector::taken() {
    untaken_ = false;
    release();
}

void Detector::hold() {
    if (holdTimer_) {
        loop_.cancel(*holdTimer_);
    }
    held_ = true;
    holdTimer_ = loop_.after(holdMs_, [this] {
        holdTimer_.reset();
        holdExpired_ = true;
        release();
    });
}

void Detector::release() {
    if (holdTimer_) {
        loop_.cancel(*holdTimer_);
        holdTimer_.reset();
    }
    held_ = false;
    // A shot that fell due while held follows a period after the last was taken, not at once:
    // the host gets the time between exposures it has on a quiet machine to finish with it.
    if (due_) {
        scheduleExposure();
    }
}

void Detector::periodicExposure() {
    if (held_) {
        due_ = true;
        return;
    }
    std::string error;
    std::optional<Exposure> exposure;
    if (listed_) {
        if (queuedLeft() == 0) {
            // Told when the next would have come, so that whoever waits for it knows at once.
            ranOutTold_ = true;
            log(listName_ + " ran out after " + std::to_string(listSent_) +
                " exposures; no more will come");
            return;
        }
        const auto options = nextQueued();
        // The detector measures in the mode the host set: an exposure of another mode is not
        // one it takes, and the host would wait for it in vain. Told at once, with both modes.
        if (const auto it = options.find("mode"); it != options.end() && hasDetectorPart() &&
                                                  modeSet_ &&
                                                  parseMode(it->second) != state_.mode) {
            wrongMode_ = true;
            log(listName_ + ": exposure " + std::to_string(listSent_ + 1) + " is " +
                modeWords(parseMode(it->second).value_or(DetectorMode::Radio)) + "; detector " +
                std::to_string(number_) + " waits in " + modeWords(state_.mode) +
                ": it is not sent, and no exposure of the list follows it until the detector is "
                "set to its mode");
            return;
        }
        dropNextQueued();
        ++listSent_;
        exposure = makeExposure(options, state_.mode, 50, error);
        if (!exposure) {
            log("queued exposure dropped: " + error);
        }
    } else if ((exposure =
                    makeExposure({}, state_.mode, (exposureCount_ * 37 + 11) % 100, error))) {
        varyValueCodes(*exposure, exposureCount_);
    }
    if (exposure) {
        expose(*exposure);
    }
    scheduleExposure();
}

void Detector::sendStatus(std::uint8_t statusCode) {
    sendReading(kFunctionDetector, kStatus, Bytes{0, statusCode, 0});
}

void Detector::sendKey(std::uint8_t key) {
    broadcast(kKey, Bytes{key});
}

void Detector::setZeroing(bool on) {
    zeroing_ = on;
    sendReading(kFunctionMas, kMasData, masDataPayload(on ? 8 : 4, lastExposure_));
}

void Detector::setBattery(std::uint8_t state, std::uint8_t percent, std::uint8_t charging) {
    batteryState_ = state;
    batteryPercent_ = percent;
    charging_ = charging;
}

void Detector::clearChambers() {
    chambers_.clear();
}

std::uint16_t Detector::addChamber(const std::string& name, const std::vector<FactorSpec>& factors,
                                   std::uint16_t defaultFactor, std::uint16_t given) {
    std::uint16_t id = 1;
    std::uint16_t factorId = 1;
    for (const auto& chamber : chambers_) {
        id = std::max<std::uint16_t>(id, static_cast<std::uint16_t>(chamber.id + 1));
        if (given != 0 && chamber.id == given) {
            return 0;
        }
        for (const auto& factor : chamber.factors) {
            factorId = std::max<std::uint16_t>(factorId, static_cast<std::uint16_t>(factor.id + 1));
        }
    }
    if (chambers_.size() >= kMaxChambers || factors.size() > kMaxFactors) {
        return 0;
    }
    id = given != 0 ? given : id;
    Chamber chamber{name, id, 0, {}};
    for (std::size_t k = 0; k < factors.size(); ++k) {
        const auto factor = static_cast<std::uint16_t>(factorId + k);
        chamber.factors.push_back({factors[k].name, factor, factors[k].constant, factors[k].unit});
        if (k + 1 == defaultFactor || (defaultFactor == 0 && k == 0)) {
            chamber.defaultCal = factor;
        }
    }
    chambers_.push_back(std::move(chamber));
    return id;
}

void Detector::selectChamber(std::uint16_t chamber, std::uint16_t cal) {
    selectedChamber_ = chamber;
    selectedCal_ = cal;
}

void Detector::applyFault(const FaultRequest& fault) {
    switch (fault.kind) {
        case FaultKind::Silence:
            if (fault.command) {
                silentFrom_ = fault.command;
            } else {
                silent_ = true;
            }
            break;
        case FaultKind::Refuse:
            if (fault.command) {
                refused_.insert(*fault.command);
            }
            break;
        case FaultKind::BadCheck:
            badCheck_ = fault.count;
            break;
        case FaultKind::BadLength:
            badLength_ = fault.count;
            break;
        case FaultKind::Split:
            split_ = fault.count;
            break;
        case FaultKind::Merge:
            merge_ = 1;
            mergeSize_ = std::max<std::uint32_t>(2, fault.count);
            break;
        case FaultKind::Delay:
            delayed_ = fault.count;
            delayMs_ = fault.delayMs;
            break;
        case FaultKind::Disconnect:
            disconnectArmed_ = true;
            break;
        case FaultKind::Clear:
            silent_ = false;
            silentFrom_.reset();
            refused_.clear();
            badCheck_ = badLength_ = split_ = merge_ = delayed_ = 0;
            disconnectArmed_ = false;
            break;
    }
}

std::string Detector::describe() const {
    static const char* kLinks[] = {"usb", "xbee", "stick"};
    std::ostringstream out;
    out << number_ << " kind=" << static_cast<int>(config_.kind) << " serial=" << config_.serial
        << " link=" << kLinks[static_cast<int>(config_.link)]
        << " code=" << static_cast<int>(deviceCode())
        << " measuring=" << (measuring_ ? "yes" : "no") << " mode=" << static_cast<int>(state_.mode)
        << " connections=" << sessions_.size();
    return out.str();
}

std::string Detector::stateText() const {
    const DetectorState& s = state_;
    auto join = [](const auto& values) {
        std::string text;
        for (const auto& v : values) {
            text += (text.empty() ? "" : ",") + std::to_string(+v);
        }
        return text;
    };
    auto date = [](const CalDate& d) {
        char text[16];
        std::snprintf(text, sizeof text, "%02u.%02u.%04u", unsigned{d.day}, unsigned{d.month},
                      2000u + d.year);
        return std::string(text);
    };
    std::ostringstream out;
    out << "serial=" << config_.serial << "\n"
        << "hardware=" << join(s.hardware) << "\n"
        << "firmware=" << join(s.firmware) << "\n"
        << "self-test=" << join(s.selfTest) << "\n"
        << "cal-date=" << date(s.calDate) << "\n"
        << "mas-cal-date=" << date(s.masCalDate) << "\n";
    for (std::size_t i = 0; i < s.filters.size(); ++i) {
        char flags[8];
        std::snprintf(flags, sizeof flags, "%02X", unsigned{s.filters[i].flags});
        out << "filter-" << i + 1 << "=" << s.filters[i].name << ":" << flags << ":"
            << unsigned{s.filters[i].value} << "\n";
    }
    out << "mode=" << static_cast<int>(s.mode) << "\n"
        << "setup=" << unsigned{s.setup} << "\n"
        << "power-mode=" << unsigned{s.powerMode} << "\n"
        << "connect-flag=" << unsigned{s.connectFlag} << "\n"
        << "measuring=" << (measuring_ ? 1 : 0) << "\n"
        << "zeroing=" << (zeroing_ ? 1 : 0) << "\n"
        << "dose-unit=" << unsigned{s.doseUnit} << "\n"
        << "rate-unit=" << unsigned{s.rateUnit} << "\n"
        << "fluoro-type=" << unsigned{s.fluoroType} << "\n"
        << "time-unit=" << unsigned{s.timeUnit} << "\n"
        << "delay=" << s.delay << "\n"
        << "include-delay=" << unsigned{s.includeDelay} << "\n"
        << "percent-kv=" << unsigned{s.percentKv} << "\n"
        << "target-filter=" << s.targetFilter << "\n"
        << "dosimeter-mode=" << unsigned{s.dosimeterMode} << "\n"
        << "dosimeter-flag=" << (s.dosimeterFlag ? 1 : 0) << "\n"
        << "units=" << join(s.units) << "," << s.unitValue << "\n"
        << "offsets=" << floatText(s.tempOffset) << "," << floatText(s.pressureOffset) << "\n"
        << "adcf-mode=" << (s.adcfOn ? 1 : 2) << "\n"
        << "adcf-flags=" << (s.adcfFirstFlag ? 1 : 0) << "," << (s.adcfSecondFlag ? 1 : 0) << "\n"
        << "adcf=";
    for (std::size_t i = 0; i < s.adcf.size(); ++i) {
        out << (i ? "," : "") << floatText(s.adcf[i]);
    }
    out << "\n"
        << "mas-input=" << unsigned{s.masInput} << "\n";
    for (std::size_t set = 0; set < s.masConstants.size(); ++set) {
        out << "mas-constants-" << set << "=" << join(s.masConstants[set]) << "\n";
    }
    for (const auto& [code, count] : readingsSent_) {
        out << "sent-" << hexDigits(code) << "=" << count << "\n";
    }
    for (const auto& [code, count] : acknowledged_) {
        out << "acknowledged-" << hexDigits(code) << "=" << count << "\n";
    }
    if (hasDosimeterPart()) {
        out << chamberState();
    }
    return out.str();
}

// --- requests -------------------------------------------------------------------------

bool Detector::expectLength(const Packet& packet, std::size_t payload) const {
    if (packet.payload.size() == payload) {
        return true;
    }
    log("request " + hexByte(packet.command) + " with " + std::to_string(packet.payload.size()) +
        " payload bytes dropped (it takes " + std::to_string(payload) + ")");
    return false;
}

bool Detector::acceptBlock(Transfer& transfer, const Packet& packet, const char* what) {
    if (!transfer.active || packet.payload.empty()) {
        log(std::string(what) + " block outside a transfer dropped");
        return false;
    }
    if (packet.payload[0] != transfer.nextBlock) {
        log(std::string(what) + " block " + std::to_string(packet.payload[0]) + " out of order (" +
            std::to_string(transfer.nextBlock) + " expected)");
        return false;
    }
    ++transfer.nextBlock;
    std::size_t room =
        transfer.expected > transfer.received ? transfer.expected - transfer.received : 0;
    std::size_t take = std::min(room, packet.payload.size() - 1);
    transfer.data.insert(transfer.data.end(), packet.payload.begin() + 1,
                         packet.payload.begin() + 1 + static_cast<std::ptrdiff_t>(take));
    transfer.received += static_cast<std::uint32_t>(packet.payload.size() - 1);
    return true;
}

void Detector::receiveBulk(std::uint64_t session, const Packet& packet, Transfer& transfer,
                           const BulkSteps& steps) {
    const auto& p = packet.payload;
    if (packet.command == steps.header) {
        if (expectLength(packet, steps.headerLength)) {
            transfer = Transfer{readBe({p.data() + steps.lengthAt, 4}), 0, 0, {}, true};
            acknowledge(session, packet.command);
            startHandshake(session, {encodePacket(steps.ready)});
        }
    } else if (packet.command == steps.begin) {
        acknowledge(session, packet.command);
    } else if (packet.command == steps.block) {
        if (acceptBlock(transfer, packet, steps.name)) {
            acknowledge(session, packet.command);
        }
    } else if (packet.command == steps.end && expectLength(packet, 1)) {
        acknowledge(session, packet.command);
        bool good = transfer.active && p[0] == 1 && transfer.received == transfer.expected;
        transfer.active = false;
        startHandshake(session, {encodePacket(steps.result, Bytes{std::uint8_t(good ? 1 : 2)})});
    }
}

void Detector::handle(std::uint64_t session, const Packet& packet) {
    const auto& p = packet.payload;
    auto onlyFor = [&](bool supported) {
        if (!supported) {
            log("request " + hexByte(packet.command) + " ignored: not a command of kind " +
                std::to_string(config_.kind));
        }
        return supported;
    };
    if (silentFrom_ && packet.command == *silentFrom_) {
        silent_ = true;
        silentFrom_.reset();
        log("silent from request " + hexByte(packet.command) + " on");
    }
    if (silent_ && packet.command != kAcknowledge) {
        return;
    }
    switch (packet.command) {
        case kAcknowledge:
            if (expectLength(packet, 1)) {
                ++acknowledged_[p[0]];
                onAcknowledged(p[0]);
            }
            return;
        // Settings confirmed with an acknowledgement.
        case kSetDetectorMode:
            if (expectLength(packet, 1)) {
                if (p[0] >= 1 && p[0] <= 4) {
                    state_.mode = static_cast<DetectorMode>(p[0]);
                    modeSet_ = true;
                    if (std::exchange(wrongMode_, false)) {
                        scheduleExposure();  // the exposure held may be of this mode
                    }
                }
                acknowledge(session, packet.command);
            }
            return;
        case kSetMeasurementSettings:
            if (expectLength(packet, 21)) {
                // F, E (BE16), G, flags, C, 15 name bytes.
                state_.includeDelay = p[0];
                state_.delay = static_cast<std::uint16_t>(readBe({p.data() + 1, 2}));
                state_.percentKv = p[3];
                state_.doseUnit = (p[4] & 0x01) ? 2 : 1;
                state_.timeUnit = (p[4] & 0x02) ? 2 : 1;
                state_.rateUnit = static_cast<std::uint8_t>(((p[4] >> 2) & 0x03) + 1);
                state_.fluoroType = p[5] == 2 ? 2 : 1;
                state_.targetFilter = fixedName({p.data() + 6, 15});
                acknowledge(session, packet.command);
            }
            return;
        case kSetSetup:
            if (expectLength(packet, 1)) {
                state_.setup = p[0];
                acknowledge(session, packet.command);
            }
            return;
        case kLed:
        case kBuzzer:
        case kStartTest:
        case kStopTest:
        case kStartDownload:
        case kEnableMas:
        case kGain:
        case kConnectA:
        case kChannelParameter:
            if (p.empty() && packet.command != kChannelParameter) {
                expectLength(packet, 1);
                return;
            }
            acknowledge(session, packet.command);
            return;
        case kCalibrationTable:
        case kConnectB:
        case kMasZero:
            acknowledge(session, packet.command);
            return;
        case kEnableMeasurement:
            acknowledge(session, packet.command);
            measuring_ = true;
            scheduleExposure();
            return;
        case kDisableMeasurement:
            acknowledge(session, packet.command);
            measuring_ = false;
            scheduleExposure();
            return;
        case kSetSerial:
            if (expectLength(packet, 3)) {
                config_.serial = readBe(p);
                acknowledge(session, packet.command);
            }
            return;
        case kSetHardware:
            if (expectLength(packet, 3)) {
                // A readout unit takes the first version byte only.
                state_.hardware = config_.deviceType == 1
                                      ? std::array<std::uint8_t, 3>{p[0], 0, 0}
                                      : std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
                acknowledge(session, packet.command);
            }
            return;
        case kPowerMode:
            if (expectLength(packet, 1)) {
                state_.powerMode = p[0];
                acknowledge(session, packet.command);
                scheduleExposure();
                if (state_.powerMode == 3) {
                    log("shut down");
                    broadcast(kDisconnectNotice, Bytes{0});
                    schedule(50, [this] {
                        if (hooks_.disconnect) {
                            hooks_.disconnect();
                        }
                    });
                }
            }
            return;
        case kSetDateTime:
            if (expectLength(packet, 6)) {
                std::tm set{};
                set.tm_mday = p[0];
                set.tm_mon = p[1] - 1;
                set.tm_year = p[2] + 100;
                set.tm_hour = p[3];
                set.tm_min = p[4];
                set.tm_sec = p[5];
                clockOffset_ = static_cast<std::int64_t>(timegm(&set)) -
                               static_cast<std::int64_t>(std::time(nullptr));
                acknowledge(session, packet.command);
            }
            return;
        case kConnection:
            // Sent once, never answered; the flag names the function this session connects.
            state_.connectFlag = p.empty() ? 0 : p[0];
            sessions_.at(session).functions = state_.connectFlag;
            return;
        case kDisconnect:
            measuring_ = false;
            scheduleExposure();
            return;
        // Queries.
        case kDetectorType:
            if (expectLength(packet, 0)) {
                reply(session, kDetectorType, Bytes{deviceCode()});
            }
            return;
        case kSerial:
        case kReadoutSerial:
            if (expectLength(packet, 0)) {
                Bytes out;
                putBe24(out, config_.serial);
                reply(session, packet.command, out);
            }
            return;
        case kVersions:
            if (expectLength(packet, 0)) {
                Bytes out(state_.hardware.begin(), state_.hardware.end());
                out.insert(out.end(), state_.firmware.begin(), state_.firmware.end());
                reply(session, kVersions, out);
            }
            return;
        case kCalibrationInfo:
            if (expectLength(packet, 0)) {
                reply(session, kCalibrationInfo, calibrationPayload());
            }
            return;
        case kSelfTest1:
            if (expectLength(packet, 0)) {
                const auto& t = state_.selfTest;
                reply(session, kSelfTest1, Bytes{t[0], t[1], t[2]});
            }
            return;
        case kSelfTest2:
            if (expectLength(packet, 0)) {
                const auto& t = state_.selfTest;
                reply(session, kSelfTest2, Bytes{t[3], t[5], t[4]});
            }
            return;
        case kBattery:
            if (expectLength(packet, 0)) {
                reply(session, kBattery, Bytes{batteryState_, batteryPercent_, charging_, 0});
            }
            return;
        case kStatus:
            if (expectLength(packet, 0)) {
                reply(session, kStatus, Bytes{0, static_cast<std::uint8_t>(measuring_ ? 6 : 2), 0});
            }
            return;
        case kMeasuredData:
            if (expectLength(packet, 0) && onlyFor(hasDetectorPart())) {
                reply(session, kMeasuredData, measuredDataPayload(lastExposure_, state_.doseUnit));
            }
            return;
        case kDataPoints:
            if (expectLength(packet, 1) && onlyFor(hasDetectorPart())) {
                Bytes out;
                putBe32(out, waveformSamples(lastExposure_));
                reply(session, kDataPoints, out);
            }
            return;
        case kChannelData:
            if (expectLength(packet, 0)) {
                Bytes out;
                for (std::uint32_t channel = 0; channel < 8; ++channel) {
                    putBe32(out, 1000 + channel * 17 + config_.serial % 97);
                    out.push_back(1);
                }
                reply(session, kChannelData, out);
            }
            return;
        case kDeviceType:
            if (expectLength(packet, 0)) {
                reply(session, kDeviceType, Bytes{config_.deviceType});
            }
            return;
        case kDetectorInfo:
            if (expectLength(packet, 0)) {
                reply(session, kDetectorInfo, detectorInfoPayload());
            }
            return;
        case kReadoutVersion:
            if (expectLength(packet, 0)) {
                reply(session, kReadoutVersion, Bytes(readout_, readout_ + 3));
            }
            return;
        case kCalibrationData:
            if (expectLength(packet, 0)) {
                Bytes out;
                for (std::uint32_t k = 0; k < 50; ++k) {
                    putBe32(out, (k < 43 || k > 45) ? 5000 + k * 3 : 0x3F800000u);  // floats: 1.0
                }
                reply(session, kCalibrationData, out);
            }
            return;
        case kOffsetData:
            if (expectLength(packet, 0)) {
                Bytes out;
                for (std::uint32_t k = 0; k < 48; ++k) {
                    putBe32(out, 200 + k);
                }
                reply(session, kOffsetData, out);
            }
            return;
        case kDateTime:
            if (expectLength(packet, 0)) {
                std::time_t now = std::time(nullptr) + clockOffset_;
                std::tm utc{};
                gmtime_r(&now, &utc);
                reply(session, kDateTime,
                      Bytes{static_cast<std::uint8_t>(utc.tm_mday),
                            static_cast<std::uint8_t>(utc.tm_mon + 1),
                            static_cast<std::uint8_t>((utc.tm_year + 1900 - 2000) & 0xFF),
                            static_cast<std::uint8_t>(utc.tm_hour),
                            static_cast<std::uint8_t>(utc.tm_min),
                            static_cast<std::uint8_t>(utc.tm_sec)});
            }
            return;
        case kSignal:
            reply(session, kSignal, Bytes{kSignalStrength});
            return;
        // Waveforms and the chamber file: the detector's transfers.
        case kWaveformParameters:
            if (expectLength(packet, 11) && onlyFor(hasDetectorPart())) {
                acknowledge(session, packet.command);
                sendWaveform(session, true, readBe({p.data() + 1, 4}), readBe({p.data() + 5, 2}),
                             readBe({p.data() + 7, 4}));
            }
            return;
        case kMasWaveformParameters:
            if (expectLength(packet, 10) && onlyFor(hasMasPart())) {
                acknowledge(session, packet.command);
                sendWaveform(session, false, readBe({p.data(), 4}), readBe({p.data() + 4, 2}),
                             readBe({p.data() + 6, 4}));
            }
            return;
        case kChamberFile:
            if (expectLength(packet, 0) && onlyFor(hasDosimeterPart())) {
                sendChamberFile(session);
            }
            return;
        // Byte-array exchange: the simulated device answers with the bytes it was sent.
        case kByteArrayHeader:
            if (expectLength(packet, 2)) {
                byteArray_ = Transfer{readBe(p), 0, 0, {}, true};
                acknowledge(session, packet.command);
            }
            return;
        case kByteArrayBlock:
            if (acceptBlock(byteArray_, packet, "byte-array")) {
                acknowledge(session, packet.command);
            }
            return;
        case kByteArrayEnd:
            acknowledge(session, packet.command);
            if (byteArray_.active) {
                byteArray_.active = false;
                Bytes length;
                putBe16(length, static_cast<std::uint32_t>(byteArray_.data.size()));
                sendBlocks(session, encodePacket(kAnswerStart, length), byteArray_.data, kFileBlock,
                           kAnswerBlock, kAnswerEnd);
            }
            return;
        // Bulk transfers from the library.
        case kUploadHeader:
        case kUploadBegin:
        case kUploadBlock:
        case kUploadEnd:
            receiveBulk(session, packet, upload_, kUploadSteps);
            return;
        case kFirmwareHeader:
        case kFirmwareBegin:
        case kFirmwareBlock:
        case kFirmwareEnd:
            receiveBulk(session, packet, firmwareImage_, kFirmwareSteps);
            return;
        default:
            break;
    }
    // Dosimeter and mAs-meter commands.
    switch (packet.command) {
        case kSetDosimeterMode:
            if (expectLength(packet, 1)) {
                // Bit 0 the flag; 0, 2, 4, 6 for modes 1 to 4.
                state_.dosimeterFlag = (p[0] & 1) != 0;
                state_.dosimeterMode =
                    static_cast<std::uint8_t>(std::min((p[0] >> 1) & 0x7F, 3) + 1);
                reply(session, packet.command);
            }
            return;
        case kDosimeterMode:
            if (expectLength(packet, 0)) {
                reply(session, packet.command,
                      Bytes{static_cast<std::uint8_t>((state_.dosimeterMode - 1) * 2 +
                                                      (state_.dosimeterFlag ? 1 : 0))});
            }
            return;
        case kSetDosimeterUnit:
            if (expectLength(packet, 6)) {
                // Fields 1 and 2, field 5 (BE16), fields 3 and 4.
                state_.units = {p[0], p[1], p[4], p[5]};
                state_.unitValue = static_cast<std::uint16_t>(readBe({p.data() + 2, 2}));
                reply(session, packet.command);
            }
            return;
        case kDosimeterUnit:
            if (expectLength(packet, 0)) {
                Bytes out{state_.units[0], state_.units[1]};
                putBe16(out, state_.unitValue);
                out.push_back(state_.units[2]);
                out.push_back(state_.units[3]);
                reply(session, packet.command, out);
            }
            return;
        case kChamberCount:
            if (expectLength(packet, 0)) {
                reply(session, packet.command, Bytes{static_cast<std::uint8_t>(chambers_.size())});
            }
            return;
        case kDeleteChamber:
            if (expectLength(packet, 2)) {
                auto id = readBe(p);
                std::erase_if(chambers_, [id](const Chamber& c) { return c.id == id; });
                reply(session, packet.command);
            }
            return;
        case kEditChamber:
            if (expectLength(packet, 17)) {
                auto id = readBe({p.data(), 2});
                for (auto& chamber : chambers_) {
                    if (chamber.id == id) {
                        chamber.name = fixedName({p.data() + 2, 15});
                    }
                }
                reply(session, packet.command);
            }
            return;
        case kDeleteCalFactors:
            if (p.size() < 2 || p.size() % 2 != 0) {
                log("request 0x48 with " + std::to_string(p.size()) + " payload bytes dropped");
                return;
            }
            for (auto& chamber : chambers_) {
                if (chamber.id != readBe({p.data(), 2})) {
                    continue;
                }
                for (std::size_t k = 2; k + 1 < p.size(); k += 2) {
                    auto id = readBe({p.data() + k, 2});
                    std::erase_if(chamber.factors, [id](const CalFactor& f) { return f.id == id; });
                }
            }
            reply(session, packet.command);
            return;
        case kEditCalFactor:
            if (expectLength(packet, 24)) {
                for (auto& chamber : chambers_) {
                    for (auto& factor : chamber.factors) {
                        if (chamber.id == readBe({p.data(), 2}) &&
                            factor.id == readBe({p.data() + 2, 2})) {
                            factor.name = fixedName({p.data() + 4, 15});
                            factor.constant =
                                readFloat(std::span<const std::uint8_t, 4>(p.data() + 19, 4));
                            factor.unit = p[23];
                        }
                    }
                }
                reply(session, packet.command);
            }
            return;
        case kSetOffsets:
            if (expectLength(packet, 8)) {
                state_.tempOffset = readFloat(std::span<const std::uint8_t, 4>(p.data(), 4));
                state_.pressureOffset =
                    readFloat(std::span<const std::uint8_t, 4>(p.data() + 4, 4));
                reply(session, packet.command);
            }
            return;
        case kOffsets:
            if (expectLength(packet, 0)) {
                Bytes out;
                putFloat(out, state_.tempOffset);
                putFloat(out, state_.pressureOffset);
                reply(session, packet.command, out);
            }
            return;
        case kSetAdcf:
            if (expectLength(packet, 14)) {
                // Mode byte 1 for ADCF mode 1; flag bit 1 the first flag, bit 0 the second;
                // values 3 to 5.
                state_.adcfOn = p[0] == 1;
                state_.adcfFirstFlag = (p[1] & 0x02) != 0;
                state_.adcfSecondFlag = (p[1] & 0x01) != 0;
                for (std::size_t k = 0; k < 3; ++k) {
                    state_.adcf[2 + k] =
                        readFloat(std::span<const std::uint8_t, 4>(p.data() + 2 + 4 * k, 4));
                }
                reply(session, packet.command);
            }
            return;
        case kAdcf:
            if (expectLength(packet, 0)) {
                Bytes out{static_cast<std::uint8_t>(state_.adcfOn ? 1 : 0),
                          static_cast<std::uint8_t>((state_.adcfFirstFlag ? 2 : 0) |
                                                    (state_.adcfSecondFlag ? 1 : 0))};
                for (float v : state_.adcf) {
                    putFloat(out, v);
                }
                reply(session, packet.command, out);
            }
            return;
        case kSetSelection:
            if (expectLength(packet, 4)) {
                selectedChamber_ = static_cast<std::uint16_t>(readBe({p.data(), 2}));
                selectedCal_ = static_cast<std::uint16_t>(readBe({p.data() + 2, 2}));
                reply(session, packet.command);
            }
            return;
        case kSelection:
            if (expectLength(packet, 0)) {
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
            return;
        case kAddChamber:
            if (expectLength(packet, 15)) {
                std::uint16_t id = 1;
                for (const auto& chamber : chambers_) {
                    id = std::max<std::uint16_t>(id, static_cast<std::uint16_t>(chamber.id + 1));
                }
                if (chambers_.size() >= kMaxChambers || refused_.count(kAddChamber)) {
                    id = 0;
                } else {
                    chambers_.push_back({fixedName(p), id, 0, {}});
                }
                Bytes out;
                putBe16(out, id);
                reply(session, packet.command, out);
            }
            return;
        case kAddCalFactor:
            if (expectLength(packet, 22)) {
                std::uint16_t id = 1;
                for (const auto& chamber : chambers_) {
                    for (const auto& factor : chamber.factors) {
                        id = std::max<std::uint16_t>(id, static_cast<std::uint16_t>(factor.id + 1));
                    }
                }
                bool found = false;
                for (auto& chamber : chambers_) {
                    if (chamber.id == readBe({p.data(), 2}) &&
                        chamber.factors.size() < kMaxFactors && !refused_.count(kAddCalFactor)) {
                        chamber.factors.push_back(
                            {fixedName({p.data() + 2, 15}), id,
                             readFloat(std::span<const std::uint8_t, 4>(p.data() + 17, 4)), p[21]});
                        found = true;
                    }
                }
                Bytes out;
                putBe16(out, found ? id : 0);
                reply(session, packet.command, out);
            }
            return;
        case kDeleteAllChambers:
            chambers_.clear();
            reply(session, packet.command);
            return;
        case kResetExposure:
        case kUnlock:
            reply(session, packet.command);
            return;
        case kDosimeterData:
            if (expectLength(packet, 0) && onlyFor(hasDosimeterPart())) {
                reply(session, packet.command,
                      dosimeterDataPayload(3, lastExposure_, dosimeterUnits()));
            }
            return;
        case kMasData:
            if (expectLength(packet, 0) && onlyFor(hasMasPart())) {
                reply(session, packet.command, masDataPayload(3, lastExposure_));
            }
            return;
        case kSetMasInput:
            if (expectLength(packet, 1)) {
                state_.masInput = p[0];
                reply(session, packet.command);
            }
            return;
        case kMasInput:
            if (expectLength(packet, 0)) {
                reply(session, packet.command, Bytes{state_.masInput});
            }
            return;
        case kMasCalDate:
            if (expectLength(packet, 0)) {
                reply(session, packet.command, calDateBytes(state_.masCalDate));
            }
            return;
        case kSetMasCalDate:
            if (expectLength(packet, 3)) {
                state_.masCalDate = CalDate{p[0], p[1], p[2]};
                reply(session, packet.command);
            }
            return;
        case kMasDataPoints:
            if (expectLength(packet, 0) && onlyFor(hasMasPart())) {
                Bytes out;
                putBe32(out, waveformSamples(lastExposure_));
                putBe16(out, 10);
                reply(session, packet.command, out);
            }
            return;
        case kMasCalConstant:
            if (expectLength(packet, 1)) {
                std::uint8_t set = std::min<std::uint8_t>(p[0], 2);
                Bytes out{set};
                for (std::size_t k : kMasConstantWireOrder) {
                    putBe32(out, state_.masConstants[set][k]);
                }
                reply(session, packet.command, out);
            }
            return;
        case kSetMasCalConstant:
            if (expectLength(packet, 41)) {
                std::uint8_t set = std::min<std::uint8_t>(p[0], 2);
                for (std::size_t i = 0; i < kMasConstantWireOrder.size(); ++i) {
                    state_.masConstants[set][kMasConstantWireOrder[i]] =
                        readBe({p.data() + 1 + 4 * i, 4});
                }
                reply(session, packet.command);
            }
            return;
        case kMasCalSettings:
            if (expectLength(packet, 1)) {
                Bytes out{p[0], 1};
                putBe32(out, calSettingValue_);
                reply(session, packet.command, out);
            }
            return;
        case kMasDiagnostics:
            if (expectLength(packet, 0)) {
                Bytes out;
                putBe32(out, 4096);
                putBe32(out, 12);
                putFloat(out, 3.3f);
                putFloat(out, 25.0f);
                putBe16(out, 1);
                reply(session, packet.command, out);
            }
            return;
        case kMasPoints:
            if (expectLength(packet, 4) && onlyFor(hasMasPart())) {
                auto samples = maWaveform(lastExposure_);
                std::uint32_t first = readBe({p.data(), 2});
                std::uint32_t step = std::max<std::uint8_t>(p[2], 1);
                std::uint32_t count = std::min<std::uint8_t>(p[3], 26);
                Bytes out;
                for (std::uint32_t i = first, n = 0; i < samples.size() && n < count;
                     i += step, ++n) {
                    putBe24(out, static_cast<std::uint32_t>(samples[i]) & 0xFFFFFF);
                }
                reply(session, packet.command, out);
            }
            return;
        default:
            log("unknown request " + hexByte(packet.command) + " ignored");
            return;
    }
}

}  // namespace halvex_sim
