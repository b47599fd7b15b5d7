/*
 * Acts as a module driven by the mode it is in. In command mode the host's bytes are gathered into
 * text lines; otherwise they go through the frame reader, which passes on whole frames and hands
 * over stray bytes that are watched for the command sequence. Text commands and AT frames write
 * the same register map, but a new AP value changes the mode only when CN ends command mode. Modem
 * status and received data reach the host in API mode only.
 */
#include "xbee/xbee_module.h"

#include <algorithm>
#include <cctype>

namespace xbee {

namespace {

// Identifiers below 0x80 come from the host; those from 0x80 up are sent to it.
enum : std::uint8_t {
    kTx64 = 0x00,
    kTx16 = 0x01,
    kAtCommand = 0x08,
    kAtQueue = 0x09,
    kRx64 = 0x80,
    kRx16 = 0x81,
    kAtResponse = 0x88,
    kTxStatus = 0x89,
    kModemStatus = 0x8A,
};

enum : std::uint8_t { kHardwareReset = 0, kAssociated = 2, kDisassociated = 3 };

constexpr std::size_t kMaxTextCommand = 64;
// Written as separate characters so that no terminating zero is sent along.
constexpr std::uint8_t kOk[] = {'O', 'K', '\r'};
constexpr std::uint8_t kError[] = {'E', 'R', 'R', 'O', 'R', '\r'};

}  // namespace

// hooks.toHost must be set, as it is called without a test; the other hooks are tested first and
// may be empty.
Module::Module(std::uint64_t address, Hooks hooks) : address_(address), hooks_(std::move(hooks)) {
    powerUp();
}

// Replaces the whole register map, so names the host added are gone too. A software reset calls
// this from inside reader_.feed(), which has finished with its frame by then.
void Module::powerUp() {
    mode_ = Mode::Transparent;
    reader_.reset();
    text_.clear();
    pluses_ = 0;
    registers_ = {{"AP", {0}}, {"BD", {3}},    {"CE", {0}},          {"A1", {0}},
                  {"A2", {0}}, {"CH", {0x0C}}, {"ID", {0x33, 0x32}}, {"MY", {0xFF, 0xFE}}};
}

void Module::log(const std::string& message) const {
    if (hooks_.log) {
        hooks_.log("xbee: " + message);
    }
}

// Register values may hold several bytes, most significant first, so the last one decides: 01 and
// 00 01 both count.
bool Module::coordinator() const {
    auto it = registers_.find("CE");
    return it != registers_.end() && !it->second.empty() && it->second.back() == 1;
}

// Tests bit 2 alone: 0x06 permits association, 0x03 does not.
bool Module::associationPermitted() const {
    auto it = registers_.find("A2");
    return it != registers_.end() && !it->second.empty() && (it->second.back() & 0x04) != 0;
}

void Module::fromHost(std::span<const std::uint8_t> bytes) {
    if (mode_ == Mode::Command) {
        for (auto byte : bytes) {
            if (byte == '\r') {
                textCommand(text_);
                text_.clear();
                continue;
            }
            // With 64 characters and no carriage return the buffer is emptied, and the current
            // byte starts a new line.
            if (text_.size() == kMaxTextCommand) {
                log("text command too long, dropped");
                text_.clear();
            }
            text_.push_back(static_cast<char>(byte));
            if (text_ == "+++") {
                // The command sequence again, as a second probe sends it: answered as well.
                text_.clear();
                hooks_.toHost(kOk);
            }
        }
        return;
    }
    reader_.feed(
        bytes, [this](const Frame& frame) { apiFrame(frame); },
        [this](std::uint8_t byte) { outsideFrame(byte); },
        [this](const std::string& complaint) { log(complaint); });
}

void Module::outsideFrame(std::uint8_t byte) {
    // The command-mode sequence; anything else outside a frame is dropped (the module has
    // nobody to send transparent data to).
    pluses_ = byte == '+' ? pluses_ + 1 : 0;
    // The three must follow each other outside frames: after "++x+" the count is 1.
    if (pluses_ == 3) {
        pluses_ = 0;
        mode_ = Mode::Command;
        text_.clear();
        hooks_.toHost(kOk);
    }
}

// "ATAP1" splits into the name "AP" and the value "1". Upper case is required for "AT".
void Module::textCommand(const std::string& line) {
    if (line.size() < 4 || line[0] != 'A' || line[1] != 'T') {
        log("text command '" + line.substr(0, 16) + "' refused");
        hooks_.toHost(kError);
        return;
    }
    std::string name = line.substr(2, 2);
    std::string value = line.substr(4);
    if (name == "CN") {
        hooks_.toHost(kOk);
        // API mode needs AP to be exactly the one byte 1; any other value leads back to
        // transparent mode.
        mode_ = registers_["AP"] == Bytes{1} ? Mode::Api : Mode::Transparent;
        reader_.reset();
        return;
    }
    if (!value.empty()) {
        // Checked before std::stoul, which throws on text that is not a number. The cast to
        // unsigned char matters because std::isxdigit is undefined for negative values.
        if (value.size() > 4 || !std::all_of(value.begin(), value.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0;
            })) {
            log("text command '" + line.substr(0, 16) + "' has a bad value");
            hooks_.toHost(kError);
            return;
        }
        Bytes parameter{static_cast<std::uint8_t>(std::stoul(value, nullptr, 16))};
        if (hooks_.accept && !hooks_.accept(name, parameter)) {
            log("text command '" + line.substr(0, 16) + "' refused: wrong set-up");
            hooks_.toHost(kError);
            return;
        }
        registers_[name] = parameter;
    }
    hooks_.toHost(kOk);
}

void Module::toHost(std::uint8_t apiId, std::span<const std::uint8_t> data) {
    hooks_.toHost(encodeFrame(apiId, data));
}

void Module::modemStatus(std::uint8_t status) {
    if (mode_ == Mode::Api) {
        Bytes data{status};
        toHost(kModemStatus, data);
    }
}

// Each chunk repeats the full header: 250 bytes go out as frames of 100, 100 and 50. Empty data
// produces no frame. The longer header is 10 bytes, so a frame stays far below the limit at which
// encodeFrame throws.
void Module::received(std::uint8_t apiId, const Bytes& header, std::span<const std::uint8_t> data) {
    if (mode_ != Mode::Api) {
        return;
    }
    for (std::size_t i = 0; i < data.size(); i += kMaxRfData) {
        Bytes frame = header;
        auto chunk = data.subspan(i, std::min(kMaxRfData, data.size() - i));
        frame.insert(frame.end(), chunk.begin(), chunk.end());
        toHost(apiId, frame);
    }
}

void Module::received64(std::uint64_t source, std::uint8_t rssi,
                        std::span<const std::uint8_t> data) {
    Bytes header;
    // Most significant byte first; with the signal strength and options this makes a 10-byte
    // header.
    for (int shift = 56; shift >= 0; shift -= 8) {
        header.push_back(static_cast<std::uint8_t>(source >> shift));
    }
    header.push_back(rssi);
    header.push_back(0);  // options
    received(kRx64, header, data);
}

void Module::received16(std::uint16_t source, std::uint8_t rssi,
                        std::span<const std::uint8_t> data) {
    received(
        kRx16,
        Bytes{static_cast<std::uint8_t>(source >> 8), static_cast<std::uint8_t>(source), rssi, 0},
        data);
}

void Module::apiFrame(const Frame& frame) {
    switch (frame.apiId) {
        case kAtCommand:
        case kAtQueue:
            atFrame(frame);
            return;
        case kTx64:
            transmitFrame(frame, true);
            return;
        case kTx16:
            transmitFrame(frame, false);
            return;
        default:
            log("API frame " + std::to_string(frame.apiId) + " not supported, dropped");
            return;
    }
}

// The data holds a frame id, two name characters and an optional value; without a value the
// command is a query. The branch order matters: SH, SL, FR and DA are handled before the value is
// looked at, so they are never stored as registers.
void Module::atFrame(const Frame& frame) {
    if (frame.data.size() < 3) {
        log("AT frame shorter than its header dropped");
        return;
    }
    std::uint8_t frameId = frame.data[0];
    std::string name{static_cast<char>(frame.data[1]), static_cast<char>(frame.data[2])};
    Bytes value(frame.data.begin() + 3, frame.data.end());
    std::uint8_t status = 0;
    Bytes answer;
    if (name == "SH" || name == "SL") {
        // For address 0x0102030405060708, SH answers 01 02 03 04 and SL answers 05 06 07 08.
        std::uint32_t half = static_cast<std::uint32_t>(name == "SH" ? address_ >> 32 : address_);
        answer = {static_cast<std::uint8_t>(half >> 24), static_cast<std::uint8_t>(half >> 16),
                  static_cast<std::uint8_t>(half >> 8), static_cast<std::uint8_t>(half)};
    } else if (name == "FR") {
        // Software reset: back to the power-up state, as the settings were never written.
        Bytes response{frameId, 'F', 'R', 0};
        // The response and status must go out before powerUp(), which leaves API mode and would
        // silence modemStatus(). The return skips the common response below.
        if (frameId != 0) {
            toHost(kAtResponse, response);
        }
        modemStatus(kHardwareReset);
        powerUp();
        return;
    } else if (name == "DA") {
        registers_["A1"] = {0};
        modemStatus(kDisassociated);
    } else if (value.empty()) {
        // An unknown register reads as a single 0; the count test keeps the query from creating an
        // entry.
        answer = registers_.count(name) != 0 ? registers_[name] : Bytes{0};
    } else if (value.size() > 8) {
        status = 2;  // invalid parameter
    } else if (hooks_.accept && !hooks_.accept(name, value)) {
        log("AT " + name + " refused: wrong set-up");
        status = 1;  // error
    } else {
        registers_[name] = value;
        // value is not empty here, so back() is valid. A coordinator does not try to join. A
        // failed join shows only as a missing modem status: the command itself still answers 0.
        if (name == "A1" && (value.back() & 0x04) != 0 && !coordinator()) {
            if (hooks_.associate && hooks_.associate()) {
                modemStatus(kAssociated);
            }
        } else if (name == "A2" && hooks_.permit) {
            hooks_.permit((value.back() & 0x04) != 0);
        }
    }
    // Frame id 0 means the host wants no response. Any modem status raised above has already been
    // sent, so it precedes the response.
    if (frameId != 0 && frame.apiId == kAtCommand) {
        Bytes response{frameId, static_cast<std::uint8_t>(name[0]),
                       static_cast<std::uint8_t>(name[1]), status};
        // answer is empty after a write. A query of CH at its power-up value with frame id 1 gives
        // 01 43 48 00 0C.
        response.insert(response.end(), answer.begin(), answer.end());
        toHost(kAtResponse, response);
    }
}

void Module::transmitFrame(const Frame& frame, bool wide) {
    // 1 + 8 + 1 bytes for a 64-bit destination, 1 + 2 + 1 for a 16-bit one.
    std::size_t header = wide ? 10 : 4;  // frame id, destination, options
    if (frame.data.size() < header) {
        log("transmit request shorter than its header dropped");
        return;
    }
    std::uint8_t frameId = frame.data[0];
    std::uint64_t destination = 0;
    // Stops before the options byte, which is not read. The bytes 12 34 become 0x1234.
    for (std::size_t i = 1; i < header - 1; ++i) {
        destination = (destination << 8) | frame.data[i];
    }
    // A view into the frame, valid only during this call; a hook that keeps the data must copy it.
    std::span<const std::uint8_t> data(frame.data.data() + header, frame.data.size() - header);
    bool delivered = true;
    // A broadcast has no acknowledgement to wait for, so it is reported as delivered.
    if (wide && destination == kBroadcast) {
        if (hooks_.broadcast) {
            hooks_.broadcast(data);
        }
    } else if (wide) {
        // Without a hook nobody can acknowledge, so the request counts as undelivered.
        delivered = hooks_.transmit64 && hooks_.transmit64(destination, data);
    } else {
        delivered =
            hooks_.transmit16 && hooks_.transmit16(static_cast<std::uint16_t>(destination), data);
    }
    if (frameId != 0) {
        Bytes status{frameId, static_cast<std::uint8_t>(delivered ? 0 : 1)};
        toHost(kTxStatus, status);
    }
}

}  // namespace xbee
