/*
 * Plays the detector's side of the conversation with its hosts. Bytes from a session pass through
 * that session's packet reader to handle, and answers and readings go back through emit, where
 * armed faults may spoil, delay, merge or split them. Exposures come from a period timer or from a
 * caller, go out as readings to the sessions whose functions match, and the last one stays behind
 * as the source for waveform requests. Block transfers run one at a time per detector, each packet
 * waiting for its acknowledgement. Nothing here locks, so calls must not overlap with the event
 * loop's callbacks.
 */
#include "halvex_sim/detector.h"

#include "detector_wire.h"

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

// Functions of a device, as the connect command names them.
constexpr std::uint8_t kFunctionDetector = 1;
// The function values are single bits, tested against a session's functions in sendReading: a
// session with 3 gets detector and dosimeter readings but no mAs readings.
constexpr std::uint8_t kFunctionDosimeter = 2;
constexpr std::uint8_t kFunctionMas = 4;

// A packet is sent at 0, 400, 800 and 1200 ms, and the transfer is given up at 1600 ms.
constexpr std::uint32_t kHandshakeTimeoutMs = 400;
constexpr std::uint32_t kHandshakeTries = 4;
// 60 samples of 4 bytes make 240, and the block number makes 241, which stays within the 254 bytes
// a payload can hold.
constexpr std::uint32_t kSamplesPerBlock = 60;
constexpr std::uint32_t kMergeFlushMs = 200;

// Calibrated a little while ago, so a fresh simulator is never overdue.
constexpr int kCalibratedDaysAgo = 30;
constexpr int kMasCalibratedDaysAgo = 25;

// The month is counted from 0 in std::tm and from 1 in CalDate; the year is kept as its distance
// from 2000, so tm_year 124 becomes 24.
CalDate daysAgo(int days) {
    std::time_t then = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm local{};
    localtime_r(&then, &local);
    return CalDate{static_cast<std::uint8_t>(local.tm_mday),
                   static_cast<std::uint8_t>(local.tm_mon + 1),
                   static_cast<std::uint8_t>((local.tm_year + 1900 - 2000) & 0xFF)};
}

std::string hexDigits(std::uint8_t code) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", unsigned{code});
    return text;
}

// The stream's default of six significant digits is enough for display but can lose part of a
// single; constantText is the one to use where the value must read back the same.
std::string floatText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

Detector::Detector(int number, DetectorConfig config, EventLoop& loop, Hooks hooks)
    : number_(number), config_(std::move(config)), loop_(loop), hooks_(std::move(hooks)) {
    // The serial travels as three bytes and fills the low 24 bits of radioAddress, where a larger
    // number would run into the kind.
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
        // Factor ids run on across chambers instead of starting again in each, the numbering that
        // addChamber continues. The third field is the id of the chamber's default factor, hence 3
        // for the second chamber.
        chambers_ = {{"RC6", 1, 1, {{"Radio", 1, 9.12e6F, 1}, {"Fluoro", 2, 9.05e6F, 1}}},
                     {"Mammo 15cc", 2, 3, {{"Mammo", 3, 1.1e7F, 2}}}};
    }
    if (config_.selected) {
        selectChamber(config_.selected->first, config_.selected->second);
    }
    for (std::uint32_t set = 0; set < 3; ++set) {
        for (std::uint32_t k = 0; k < 10; ++k) {
            // Each value shows its set and place: set 1, entry 4 holds 2004.
            state_.masConstants[set][k] = 1000 * (set + 1) + k;
        }
    }
    std::string error;
    // Waveform requests and zeroing messages read lastExposure_, so it has to hold an exposure
    // before the first one is sent.
    lastExposure_ = *makeExposure({}, DetectorMode::Radio, 50, error);
}

// The timers cancelled here have callbacks that capture this and would otherwise run on a
// destroyed detector. Merge timers belong to the sessions and go with detachAll.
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

// A kind outside 1 to 5 is given code 1. Kind 4 gives 5, and its variant 5 + 8 = 13.
std::uint8_t Detector::deviceCode() const {
    static constexpr std::uint8_t kCodes[] = {0, 1, 4, 2, 5, 6};
    std::uint8_t code = config_.kind >= 1 && config_.kind <= 5 ? kCodes[config_.kind] : 1;
    return config_.variant ? static_cast<std::uint8_t>(code + 8) : code;
}

// The kind sits just above the 24-bit serial: kind 4 with serial 100001 (0x0186A1) gives
// 0x4E520000040186A1.
std::uint64_t Detector::radioAddress() const {
    return 0x4E52000000000000ull | (std::uint64_t{config_.kind} << 24) | config_.serial;
}

// Runs a task later and keeps its timer id so that the destructor can cancel it. The callback is
// built before after() returns the id, so both share it through a pointer that is filled in
// afterwards; this relies on after() not running the task itself.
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

// Sessions are known by a running number rather than by their address, so a late timer that still
// holds an old number cannot reach a newer session. Attaching the same session twice changes
// nothing. Functions start at 0, which lets all readings through.
void Detector::attach(Session& session) {
    for (const auto& [id, state] : sessions_) {
        if (state.session == &session) {
            return;
        }
    }
    sessions_.emplace(nextSession_++, SessionState{&session, 0, {}, {}, 0, std::nullopt});
}

// Ends what still refers to the session: its merge timer, with any gathered bytes lost, and the
// block transfer if it was this session's. A session that is not attached is ignored.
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
    // Starts from begin() each time because detach erases the entry and would leave a loop
    // iterator dangling.
    while (!sessions_.empty()) {
        detach(*sessions_.begin()->second.session);
    }
}

// Bytes from a session that is not attached are ignored. An incomplete packet stays in the
// session's own reader until later bytes finish it, so chunks from two hosts never mix.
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
    // A delayed packet may come due after its session has gone; the lookup then fails and the
    // bytes are dropped quietly.
    auto it = sessions_.find(sessionId);
    if (it != sessions_.end()) {
        it->second.session->write(bytes);
    }
}

// Sends the gathered packets as one write. The timer is cancelled because the batch can fill up
// before it fires, and the session's state is reset before the write, so nothing in it is touched
// afterwards.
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
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    it->second.merged.clear();
    it->second.mergedPackets = 0;
    writeChunk(sessionId, merged);
}

// The way out for whole packets, in the layout start byte, length, command, payload, check byte.
// The order of the faults matters: silence uses up none of the counts, a wrong check byte or
// length is applied first and the packet then still passes on, and of delay, merge and split only
// the first one armed takes it.
void Detector::emit(std::uint64_t sessionId, Bytes packet) {
    if (silent_) {
        return;
    }
    if (badCheck_ > 0) {
        --badCheck_;
        // One flipped bit in the check byte is enough for a mismatch and leaves length, command
        // and payload as they were.
        packet.back() ^= 0x01;
        log("fault: packet " + hexByte(packet[2]) + " sent with a wrong check byte");
    }
    if (badLength_ > 0) {
        --badLength_;
        // The packet itself does not grow. An acknowledgement with length 2 now claims 3, so a
        // receiver takes the check byte as payload and waits for one byte more.
        packet[1] = static_cast<std::uint8_t>(packet[1] + 1);
        log("fault: packet " + hexByte(packet[2]) + " sent with a wrong length");
    }
    if (delayed_ > 0) {
        --delayed_;
        // The task writes its copy directly and does not return to emit, so no fault is applied
        // twice. Packets sent in the meantime can overtake it.
        schedule(delayMs_, [this, sessionId, packet] { writeChunk(sessionId, packet); });
        return;
    }
    if (merge_ > 0) {
        auto& state = sessions_.at(sessionId);
        state.merged.insert(state.merged.end(), packet.begin(), packet.end());
        // Only a full batch uses up the fault. With a size of 3, two packets followed by a pause
        // of 200 ms go out together through the timer, and merging stays armed for the next ones.
        if (++state.mergedPackets >= mergeSize_) {
            --merge_;
            flushMerged(sessionId);
        } else if (!state.mergeFlush) {
            state.mergeFlush = loop_.after(kMergeFlushMs, [this, sessionId] {
                auto it = sessions_.find(sessionId);
                if (it != sessions_.end()) {
                    // This timer has just fired, so its id is cleared before flushMerged, which
                    // would otherwise cancel it.
                    it->second.mergeFlush.reset();
                    flushMerged(sessionId);
                }
            });
        }
        return;
    }
    if (split_ > 0) {
        --split_;
        // Each byte becomes a write of its own, so the host has to rebuild the packet from single
        // bytes.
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

// Sends one reading to each session that asked for the function. The ids are collected first, so
// that no iterator into sessions_ is held while packets are being written.
void Detector::sendReading(std::uint8_t function, std::uint8_t command, const Bytes& payload) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, state] : sessions_) {
        if (state.functions == 0 || (state.functions & function) != 0) {
            ids.push_back(id);
        }
    }
    for (auto id : ids) {
        // Counted per session and before emit, so one reading to two sessions counts 2, and a
        // silenced one counts as well.
        ++readingsSent_[command];
        reply(id, command, payload);
    }
}

// Unlike sendReading, this ignores the sessions' functions and leaves readingsSent_ alone.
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

// Assigning a fresh Handshake also clears the tries and the count of acknowledged blocks, which
// the next transfer relies on.
void Detector::stopHandshake() {
    if (handshake_.timer) {
        loop_.cancel(*handshake_.timer);
    }
    handshake_ = Handshake{};
    handshakeActive_ = false;
}

// Serves the first sending as well as each repeat: the front packet stays in the queue until
// onAcknowledged removes it, and an empty queue means that the transfer is complete.
void Detector::sendHandshakeFront() {
    if (handshake_.timer) {
        loop_.cancel(*handshake_.timer);
        handshake_.timer.reset();
    }
    if (handshake_.packets.empty()) {
        stopHandshake();
        return;
    }
    // Counts this sending too: calls one to four send the packet, the fifth gives up.
    if (++handshake_.tries > kHandshakeTries) {
        log("transfer abandoned: packet " + hexByte(handshake_.packets.front()[2]) +
            " was not acknowledged");
        stopHandshake();
        return;
    }
    // Each try passes through the faults again, so a single wrong check byte spoils the first try
    // and the repeat goes out intact.
    emit(handshake_.session, handshake_.packets.front());
    handshake_.timer = loop_.after(kHandshakeTimeoutMs, [this] {
        handshake_.timer.reset();
        sendHandshakeFront();
    });
}

// Moves the transfer on when the acknowledged command is that of the front packet; other
// acknowledgements are ignored. The match is by command alone, as the acknowledgement does not
// give a block number here.
void Detector::onAcknowledged(std::uint8_t command) {
    if (!handshakeActive_ || handshake_.packets.empty() ||
        handshake_.packets.front()[2] != command) {
        return;
    }
    handshake_.packets.pop_front();
    handshake_.tries = 0;
    bool block = command == kWaveformBlock || command == kMasWaveformBlock ||
                 command == kChamberBlock || command == kAnswerBlock;
    // The count goes up for blocks only and equals 1 just once in a transfer. The link therefore
    // drops after the first block has been acknowledged, with the rest unsent; a fault armed later
    // than that waits for the next transfer.
    if (block && ++handshake_.blocksAcknowledged == 1 && disconnectArmed_) {
        disconnectArmed_ = false;
        log("fault: link dropped in the middle of a transfer");
        // The transfer is ended before the hook runs, so no repeat timer is left behind when the
        // link goes.
        stopHandshake();
        if (hooks_.disconnect) {
            hooks_.disconnect();
        }
        return;
    }
    sendHandshakeFront();
}

// Queues the start packet, the data in numbered blocks and an end packet without payload. 500
// bytes in blocks of 240 give blocks 0, 1 and 2 with 240, 240 and 20 bytes; empty data gives only
// start and end. blockSize must be 1 to 253, as the block number takes one byte of the payload.
// The number is a single byte and starts again at 0 after 255.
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

// Sends every step-th sample of the last exposure from first on, at most count of them. Of 1000
// samples, first 100, step 10 and count 200 select 100 to 990: 90 samples or 360 bytes, sent as
// blocks of 240 and 120. The start packet gives the 90 found, not the 200 asked for.
void Detector::sendWaveform(std::uint64_t sessionId, bool kv, std::uint32_t first,
                            std::uint32_t step, std::uint32_t count) {
    auto samples = kv ? kvWaveform(lastExposure_) : maWaveform(lastExposure_);
    Bytes chosen;
    std::uint32_t taken = 0;
    // A step of 0 would repeat the same sample until count is reached.
    step = std::max<std::uint32_t>(step, 1);
    // The index has 64 bits, so a large step cannot wrap it round to the beginning of the samples.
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

void Detector::sendChamberFile(std::uint64_t sessionId, const Packet&) {
    Bytes file = chamberFile();
    Bytes start;
    // The size goes ahead in 16 bits, so the host knows how many bytes the blocks add up to.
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
    // The entries have no end mark; this count tells the host how many follow.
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
    // Without a format, to_chars picks the shorter of plain and exponent notation: 9.12e6 becomes
    // 9120000 and 1.1e7 becomes 1.1e+07. It writes no terminating zero, so the string is built
    // from the end pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    for (char& c : text) {
        c = c == 'e' ? 'E' : c;
    }
    return text;
}
}  // namespace

// Gives one key=value line per chamber and factor, such as "factor-1-2=Fluoro,9050000,1", and
// closes with the selection, which is shown even when it matches no chamber.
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

// Records end with a carriage return and fields are separated by tabs; the first record is the
// number of chambers. The second built-in chamber reads Mammo 15cc, 2, 1, 3, Mammo, 3, 1.1E+07, 2.
// The default factor's id is left out when a chamber has no factors, so a reader must look at the
// factor count first.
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

// Chamber and factor must both match the selection. When none does, the initial factor and unit 1
// remain.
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

// Sends one exposure's readings to the connected hosts and remembers it for later requests. False
// means that nothing was connected and nothing changed; true does not promise delivery, since
// functions and faults are applied further on.
bool Detector::expose(const Exposure& exposure) {
    if (sessions_.empty()) {
        log("exposure not sent: nothing is connected");
        return false;
    }
    // Raised before the message below, which therefore names the exposure being replaced as
    // exposureCount_ - 1.
    ++exposureCount_;
    // The host's readings hold one exposure: one it has not said it took is replaced.
    if (untaken_) {
        log("exposure " + std::to_string(exposureCount_) + " (" + exposureSummary(exposure) +
            ") replaces exposure " + std::to_string(exposureCount_ - 1) + " (" +
            exposureSummary(lastExposure_) + "), not taken" +
            (holdExpired_ ? " in the hold of " + std::to_string(holdMs_) + " ms" : "") +
            ": the host loses it unless it read it");
    }
    // Replaced only after the message above has described the old exposure.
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

// Arms the period timer afresh and cancels the earlier one, so at most one is running. It does
// nothing more while the period is 0, measuring is off or the power mode is 1.
void Detector::scheduleExposure() {
    due_ = false;
    if (periodTimer_) {
        loop_.cancel(*periodTimer_);
        periodTimer_.reset();
    }
    // After the last listed exposure the timer runs once more, only to report the end: two
    // exposures at a period of 5000 ms come at 5 and 10 seconds, the message at 15. An exposure in
    // the wrong mode stops the list.
    const bool more = !listed_ || (!wrongMode_ && (queuedLeft() > 0 || !ranOutTold_));
    if (periodMs_ > 0 && measuring_ && state_.powerMode != 1 && more) {
        periodTimer_ = loop_.after(periodMs_, [this] {
            periodTimer_.reset();
            periodicExposure();
        });
    }
}

// Turns the options back into the text form that the list takes. From the first call on, periodic
// exposures come from the list and are no longer made up.
void Detector::queueExposure(const std::map<std::string, std::string>& options) {
    std::string text;
    for (const auto& [key, value] : options) {
        text += (text.empty() ? "" : " ") + key + "=" + value;
    }
    queued_.add(text);
    listed_ = true;
    ranOutTold_ = false;
    // A timer that is already running is left alone, so adding exposures does not put off the next
    // one.
    if (!periodTimer_) {
        scheduleExposure();
    }
}

// Replaces an earlier list and starts at its beginning; a null or empty list changes nothing. The
// list is shared and read-only, and the position in it is this detector's own.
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

// With 4 of 10 list entries used and 1 of 3 queued ones, 6 + 2 = 8 are left.
std::size_t Detector::queuedLeft() const {
    return (list_ ? list_->size() - listNext_ : 0) + queued_.size() - queuedNext_;
}

// The list comes before anything queued singly. dropNextQueued must choose by the same condition,
// or it would remove another exposure than the one read here. Call it only while queuedLeft() is
// above 0.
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

// The last exposure sent counts as left when the host has not taken it. With 10 listed, 4 sent and
// the fourth not taken, the message says 7 of 10.
void Detector::endList() const {
    const std::size_t left = queuedLeft() + (untaken_ ? 1 : 0);
    if (listed_ && left > 0) {
        log(listName_ + " ended with " + std::to_string(left) + " of its " +
            std::to_string(listSent_ + queuedLeft()) + " exposures not taken");
    }
}

// A new length applies from the next exposure on; a hold that is already running keeps its timer,
// except that 0 ends it at once.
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
        // untaken_ stays set, so the next exposure still reports this one as replaced and can say
        // that the hold ran out.
        holdExpired_ = true;
        release();
    });
}

// Ends the hold, whether by "taken", by time or by a hold of 0. With a period of 5000 ms and an
// exposure at 0, taking it at 3000 leaves the next at 5000, while taking it at 7000 moves the next
// to 12000.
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

// Runs when the period timer fires. The early returns leave the timer off: a held detector is
// started again by release, a finished list by new exposures.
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
        // Only read here, not removed, so an exposure refused for its mode stays in the list and
        // endList counts it among those not taken.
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
        // Removed and counted before it is built, so an exposure that cannot be made is passed
        // over instead of being tried again each period.
        dropNextQueued();
        ++listSent_;
        exposure = makeExposure(options, state_.mode, 50, error);
        if (!exposure) {
            log("queued exposure dropped: " + error);
        }
    } else if ((exposure =
                    makeExposure({}, state_.mode, (exposureCount_ * 37 + 11) % 100, error))) {
        // The number passed to makeExposure above goes through all of 0 to 99 before it repeats,
        // as 37 and 100 share no factor: counts 0 to 3 give 11, 48, 85 and 22.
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

// While the flag is set, expose leaves out the mAs readings. The message itself goes out in both
// cases, with status 8 for on and 4 for off.
void Detector::setZeroing(bool on) {
    zeroing_ = on;
    sendReading(kFunctionMas, kMasData, masDataPayload(on ? 8 : 4, lastExposure_));
}

void Detector::setBattery(std::uint8_t state, std::uint8_t percent, std::uint8_t charging) {
    batteryState_ = state;
    batteryPercent_ = percent;
    charging_ = charging;
}

// The selection is kept, so it may point at no chamber until one with the same ids is added.
void Detector::clearChambers() {
    chambers_.clear();
}

// Returns the new chamber's id, or 0 when the given id is taken or a limit is exceeded. Free ids
// follow the highest in use, and factor ids are counted across all chambers: after the built-in
// two, the next chamber gets 3 and its factors start at 4.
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
        // defaultFactor is a position counted from 1; 0 means the first factor.
        if (k + 1 == defaultFactor || (defaultFactor == 0 && k == 0)) {
            chamber.defaultCal = factor;
        }
    }
    chambers_.push_back(std::move(chamber));
    return id;
}

// Stored without a check against the chambers; dosimeterUnits deals with a selection that matches
// none.
void Detector::selectChamber(std::uint16_t chamber, std::uint16_t cal) {
    selectedChamber_ = chamber;
    selectedCal_ = cal;
}

// Only arms the fault; emit and onAcknowledged carry out most of them later. A new count replaces
// the old one and is not added to it.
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
            // Here the count is the number of packets in the one merged write, not the number of
            // merges, and below 2 there would be nothing to merge.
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
            // Packets already delayed or gathered for merging are not lost: their timers still
            // send them.
            badCheck_ = badLength_ = split_ = merge_ = delayed_ = 0;
            disconnectArmed_ = false;
            break;
    }
}

std::string Detector::describe() const {
    // Indexed by the link's enum value, so the order must follow the enum.
    static const char* kLinks[] = {"usb", "xbee", "stick"};
    std::ostringstream out;
    out << number_ << " kind=" << static_cast<int>(config_.kind) << " serial=" << config_.serial
        << " link=" << kLinks[static_cast<int>(config_.link)]
        << " code=" << static_cast<int>(deviceCode())
        << " measuring=" << (measuring_ ? "yes" : "no") << " mode=" << static_cast<int>(state_.mode)
        << " connections=" << sessions_.size();
    return out.str();
}

// Writes the state as key=value lines. Part of the keys depends on the detector: filters, reading
// counts and chambers appear only where there are some to show.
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
    // Filters are numbered from 1, unlike the mAs constant sets below, which start at 0. Flags are
    // hexadecimal and the value decimal, as in "filter-1=W/Al 2.5mm:55:1".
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
    // Only commands that have been counted get a line, so a missing one means that none was sent.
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

}  // namespace halvex_sim
