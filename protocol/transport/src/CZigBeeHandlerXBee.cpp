// The XBee module link: port probe, module set-up, receive loop and frame dispatch.
#include <algorithm>
#include <cstdio>

#include "RadioMessages.h"
#include "platform/environment_problem.h"
#include "platform/registry.h"
#include "platform/serial_port.h"
#include "platform/sync.h"
#include "platform/trace.h"
#include "protocol/transport/CZigBeeDetector.h"

namespace protocol {

namespace {

constexpr char kSerialCommKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr std::size_t kMaxPortNameBytes = 1023;
// With one kStepMs pause per attempt, a silent port is given up after at least 25 * 50 = 1250 ms.
constexpr int kProbeAttempts = 25;
constexpr std::uint32_t kStepMs = 50;
constexpr std::uint32_t kReceivePollMs = 5;

enum ApiId : std::uint8_t {
    Rx64 = 0x80,
    Rx16 = 0x81,
    AtResponse = 0x88,
    ModemStatus = 0x8A,
};

// Both header sizes count the bytes that follow the API identifier, which the parser has already
// split off. The radio data starts right after them.
constexpr std::size_t kRx64Header = 10;  // source (8), RSSI, options
constexpr std::size_t kRx16Header = 4;   // source (2), RSSI, options
constexpr std::uint8_t kRssiReply = 0x69;

// The size is tested first, so an empty or one-byte payload is never indexed past its end.
bool isAnnouncement(std::span<const std::uint8_t> rf) {
    return rf.size() >= 2 && rf[0] == 'N' && rf[1] == 'R';
}

// Each step moves the earlier bytes up by eight bits, so {0x12, 0x34} gives 0x1234. The callers
// pass 2, 4 or 8 bytes; more than 8 would push the first ones out of the value.
std::uint64_t bigEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (const std::uint8_t b : bytes)
        value = (value << 8) | b;
    return value;
}

}  // namespace

namespace xbee {

// Starts with the highest of the requested bytes: 0x1234 in 2 bytes is shifted by 8 and then by 0,
// giving 0x12, 0x34. Bits above the requested width are dropped.
void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The command must hold at least two characters, since both are read unchecked. An empty parameter
// makes the frame a query. Frame id 0 tells the module to send no response; another id comes back
// in the AtResponse frame.
std::vector<std::uint8_t> AtCommandFrame(std::string_view command, std::uint8_t frameId,
                                         std::span<const std::uint8_t> parameter) {
    std::vector<std::uint8_t> data{0x08, frameId, static_cast<std::uint8_t>(command[0]),
                                   static_cast<std::uint8_t>(command[1])};
    data.insert(data.end(), parameter.begin(), parameter.end());
    return MakeXBeeFrame(data);
}

// The second zero is the frame id, so the module reports no transmit status; the zero after the
// address is the options byte.
std::vector<std::uint8_t> Tx64Frame(std::uint64_t destination, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame{0x00, 0x00};
    appendBigEndian(frame, destination, 8);
    frame.push_back(0x00);
    frame.insert(frame.end(), data.begin(), data.end());
    return MakeXBeeFrame(frame);
}

// Same layout as Tx64Frame, but with API identifier 0x01 and two address bytes in place of eight.
std::vector<std::uint8_t> Tx16Frame(std::uint16_t destination, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame{0x01, 0x00};
    appendBigEndian(frame, destination, 2);
    frame.push_back(0x00);
    frame.insert(frame.end(), data.begin(), data.end());
    return MakeXBeeFrame(frame);
}

}  // namespace xbee

void CZigBeeHandler::writeAtCommand(std::string_view command, std::uint8_t frameId,
                                    std::span<const std::uint8_t> parameter) {
    writePending(xbee::AtCommandFrame(command, frameId, parameter));
}

void CZigBeeHandler::writeText(std::string_view text) {
    RawWrite(reinterpret_cast<const std::uint8_t*>(text.data()),
             static_cast<std::uint16_t>(text.size()));
}

// Shares nodesLock_ with the AtResponse branch of dispatchXBeeFrame, so the two letters are never
// read half updated.
std::string CZigBeeHandler::LastAtCommand() const {
    std::lock_guard guard(nodesLock_);
    return {lastAtCommand_.begin(), lastAtCommand_.end()};
}

std::vector<std::string> CZigBeeHandler::ListVcpPorts() {
    std::vector<std::string> ports;
    try {
        for (const std::string& name :
             platform::Registry::valueNames(platform::Hive::LocalMachine, kSerialCommKey)) {
            // The filter looks at the value's name, such as \Device\VCP0; the port to open is the
            // value's text.
            if (name.find("\\VCP") == std::string::npos)
                continue;
            const auto path =
                platform::Registry::text(platform::Hive::LocalMachine, kSerialCommKey, name);
            // A value can be gone by the time its text is read; it is then left out.
            if (path)
                ports.push_back(path->substr(0, kMaxPortNameBytes));
        }
    } catch (const std::exception& error) {
        // A hive that cannot be read (corrupt, no file of the user's, memory that ran out)
        // lists no port, and is told for the program: the scan would otherwise end with no
        // detector found and no word of why. One with no such key lists none, told of nothing.
        if (!platform::noteResourceFailure("the radio link's serial ports")) {
            platform::noteEnvironmentProblem(platform::Refused::runtimeFile, error.what());
        }
    }
    return ports;
}

// Returns the first port whose probe is answered. An empty string means either that none answered
// or that the search was aborted.
std::string CZigBeeHandler::FindCoordinatorPort() {
    const std::vector<std::string> ports = ListVcpPorts();
    if (aborted())
        return {};
    // The module accepts "+++" only after a silence on the line, one second by default, so this
    // wait has to come before the first probe.
    platform::sleepMs(1100);
    for (const std::string& port : ports) {
        if (aborted())
            return {};
        // A port that cannot be opened is skipped without a probe.
        if (!platform::SerialPort::open(port))
            continue;
        if (ProbePort(port))
            return port;
    }
    return {};
}

// Returns 1 when the module answers "OK" to "+++" and 0 otherwise. Once opened, the port is closed
// again on every return path, so the caller has to open it anew to use it.
std::uint16_t CZigBeeHandler::ProbePort(const std::string& portName) {
    if (serial_.Open(portName) != 0)
        return 0;
    portOpen_ = 1;
    // Closing takes writeMutex_, as the baud change in ConfigureModule does, so neither happens
    // while another holder of that lock is using the port.
    auto endProbe = [this](std::uint16_t answered) {
        std::lock_guard write(writeMutex_);
        serial_.Close();
        portOpen_ = 0;
        return answered;
    };
    // ConfigureModule reads BaudRate to decide whether the module still has to be moved to the
    // higher speed.
    serial_.BaudRate = 9600;
    serial_.Setup(9600, 8, 0, 0, 0);
    if (aborted())
        return endProbe(0);
    writeText("+++");
    if (aborted())
        return endProbe(0);
    bool answered = false;
    // The module also waits for silence after "+++" before it answers, so the first reads normally
    // find nothing and the loop keeps polling.
    for (int attempt = 1; attempt <= kProbeAttempts && !answered; ++attempt) {
        platform::sleepMs(kStepMs);
        char line[32];
        std::snprintf(line, sizeof line, "Count = %d", attempt);
        platform::traceLine(line, 0);
        std::uint8_t reply[2] = {};
        std::uint32_t count = 0;
        serial_.Read(reply, sizeof reply, &count);
        answered = count == 2 && reply[0] == 'O' && reply[1] == 'K';
    }
    return endProbe(answered ? 1 : 0);
}

// Works in two phases: text commands while the module is in the command mode entered by "+++",
// then API frames once that mode is left. Each step is followed by a pause, and a failed
// pauseAndCheck ends the set-up there, leaving the later settings unsent. A role other than
// Coordinator is set up as an end device.
void CZigBeeHandler::ConfigureModule(std::uint16_t role) {
    const bool coordinator = role == Coordinator;
    auto at = [this](std::string_view command, std::uint8_t frameId,
                     std::initializer_list<std::uint8_t> parameter) {
        // The span points into the initializer list, which lives until the call has returned.
        writeAtCommand(command, frameId, {parameter.begin(), parameter.size()});
    };
    const bool changeBaud = serial_.BaudRate == 9600;
    if (changeBaud) {
        writeText("ATBD6\r");
        if (!pauseAndCheck(kStepMs))
            return;
    }
    // API mode has to be on before ATCN leaves command mode, because everything after that is sent
    // as API frames.
    writeText("ATAP1\r");
    if (!pauseAndCheck(kStepMs))
        return;
    writeText("ATCN\r");
    if (!pauseAndCheck(kStepMs))
        return;
    // The module keeps its old speed until it leaves command mode, so this side changes over only
    // after ATCN. Doing it earlier would send ATAP1 and ATCN at a speed the module does not yet
    // listen at.
    if (changeBaud) {
        std::lock_guard write(writeMutex_);
        serial_.Setup(57600, 8, 0, 0, 0);
        serial_.BaudRate = 57600;
    }
    if (coordinator) {
        at("A2", 0, {0x00});
    } else {
        // SC takes a bit mask of channels; 0x0008 has one bit set, so a single channel is scanned.
        at("SC", 1, {0x00, 0x08});
        at("SD", 1, {0x02});
    }
    if (!pauseAndCheck(kStepMs))
        return;
    // SH and SL go out without a parameter and with frame id 1, so the module answers with the two
    // halves of its own address. dispatchXBeeFrame adds them into ownExtendedAddress_, SH shifted
    // up by 32 bits.
    at("SH", 1, {});
    if (!pauseAndCheck(kStepMs))
        return;
    at("SL", 1, {});
    if (!pauseAndCheck(kStepMs))
        return;
    at("MM", 0, {0x02});
    if (!pauseAndCheck(kStepMs))
        return;
    at("CE", 0, {static_cast<std::uint8_t>(coordinator ? 0x01 : 0x00)});
    if (!pauseAndCheck(kStepMs))
        return;
    // The coordinator takes short address 0x0000, the one answerAnnouncement sends to. 0xFFFE
    // marks an end device as having no short address of its own.
    if (coordinator)
        at("MY", 0, {0x00, 0x00});
    else
        at("MY", 0, {0xFF, 0xFE});
    if (!pauseAndCheck(kStepMs))
        return;
    if (coordinator) {
        at("CH", 0, {kCoordinatorChannel});
        at("ID", 0, {static_cast<std::uint8_t>(kCoordinatorPan)});
        if (!pauseAndCheck(kStepMs))
            return;
    }
    at("SM", 0, {0x00});
    if (!pauseAndCheck(kStepMs))
        return;
    at("RR", 0, {0x03});
    if (!pauseAndCheck(kStepMs))
        return;
    if (coordinator) {
        at("RN", 0, {0x02});
        pauseAndCheck(kStepMs);
    }
}

// Runs until portOpen_ is cleared. The flag is tested again under portMutex_ because it can change
// while the loop waits for the lock. Parsing and dispatch also run with that lock held; the pause
// is outside it so that other threads get a turn at the port.
void CZigBeeHandler::SerialReceiveLoop() {
    std::array<std::uint8_t, 256> buffer{};
    while (portOpen_) {
        {
            std::lock_guard port(portMutex_);
            if (!portOpen_)
                return;
            std::uint32_t count = 0;
            serial_.Read(buffer.data(), 255, &count);
            if (count > 0)
                ParseXBeeBytes(buffer.data(), count);
        }
        platform::sleepMs(kReceivePollMs);
    }
}

void CZigBeeHandler::ParseXBeeBytes(const std::uint8_t* bytes, std::uint32_t count) {
    // The module's "OK" to a text command.
    if (count >= 2 && bytes[0] == 'O' && bytes[1] == 'K')
        return;
    // parser_ keeps its state between calls, so a frame split over two reads is still put
    // together. The returned frame points into the parser's buffer and must be dispatched before
    // the next byte is pushed.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const auto frame = parser_.push(bytes[i]))
            dispatchXBeeFrame(*frame);
    }
}

// The message is 'P', 'T' and the own address in 8 bytes, 10 bytes in all. linkEvent_ is set even
// when no request could be built.
void CZigBeeHandler::answerAnnouncement() {
    std::vector<std::uint8_t> data{'P', 'T'};
    xbee::appendBigEndian(data, ownExtendedAddress_, 8);
    if (const auto request = MakeTx16Request(0x0000, data))
        RawWrite(request->Packet.data(), request->Length);
    linkEvent_->set();
}

// Runs on the receive loop's thread. Frames with an API identifier not listed here are dropped.
void CZigBeeHandler::dispatchXBeeFrame(const XBeeFrame& frame) {
    const std::span<const std::uint8_t> data = frame.Data;
    switch (frame.ApiId) {
        case Rx64: {
            // A frame shorter than its header carries no data.
            if (data.size() < kRx64Header)
                return;
            const std::uint64_t source = bigEndian(data.first(8));
            const std::uint8_t rssi = data[8];
            // A copy is needed because the signal strength is written into it below, while the
            // frame's data is read-only.
            std::vector<std::uint8_t> rf(data.begin() + kRx64Header, data.end());
            if (isAnnouncement(rf)) {
                AdmitNode(source);
                return;
            }
            // The signal strength as this module heard the reply; the check byte follows.
            if (rf.size() >= 5 && rf[2] == kRssiReply) {
                // The check byte is an XOR, so it can be corrected without going over the packet
                // again: XOR with the old byte removes it and XOR with the new one adds it. With
                // old 0x00, rssi 0x28 and check 0x3A, the new check is 0x12.
                const std::uint8_t old = rf[3];
                rf[3] = rssi;
                rf[4] = static_cast<std::uint8_t>(rf[4] ^ old ^ rssi);
            }
            routeData([](const RadioNode& node,
                         std::uint64_t from) { return node.ExtendedAddress == from; },
                      source, rf);
            return;
        }
        case Rx16: {
            if (data.size() < kRx16Header)
                return;
            const std::uint64_t source = bigEndian(data.first(2));
            const auto rf = data.subspan(kRx16Header);
            // Ten bytes are the two marker letters and an 8-byte address. An announcement that
            // comes before the link is up is dropped without an answer.
            if (rf.size() == 10 && isAnnouncement(rf)) {
                if (linkUp_ == 1) {
                    appendNode(0, 0);
                    answerAnnouncement();
                }
                return;
            }
            // A short source address is matched against NodeNumber, where the 64-bit case matches
            // ExtendedAddress.
            routeData(
                [](const RadioNode& node, std::uint64_t from) { return node.NodeNumber == from; },
                source, rf);
            return;
        }
        case AtResponse: {
            // The layout is frame id, two command letters, status, then the value if there is one.
            // Letters and status are recorded even for a failed command; a value is read only with
            // status 0 and at least four value bytes.
            if (data.size() < 4)
                return;
            {
                std::lock_guard guard(nodesLock_);
                lastAtCommand_ = {static_cast<char>(data[1]), static_cast<char>(data[2])};
            }
            lastAtStatus_ = data[3];
            if (data.size() < 8 || data[3] != 0)
                return;
            const std::uint64_t value = bigEndian(data.subspan(4, 4));
            if (data[1] == 'S' && data[2] == 'H')
                ownExtendedAddress_ += value << 32;
            else if (data[1] == 'S' && data[2] == 'L')
                ownExtendedAddress_ += value;
            return;
        }
        case ModemStatus:
            // Modem status 2 reports that the module has associated with a coordinator; from then
            // on Rx16 announcements are answered.
            if (!data.empty() && data[0] == 2) {
                linkUp_ = 1;
                linkEvent_->set();
            }
            return;
        default:
            return;
    }
}

}  // namespace protocol
