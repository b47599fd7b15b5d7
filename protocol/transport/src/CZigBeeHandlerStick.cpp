// The radio-stick link: the library loaded by name, its MAC messages and the receive side.
#include <array>
#include <cctype>
#include <mutex>

#include "RadioMessages.h"
#include "platform/sync.h"
#include "platform/system_message.h"
#include "protocol/transport/CZigBeeDetector.h"

namespace protocol {

namespace {

constexpr std::int32_t kStickDevice = 2;
constexpr std::uint32_t kPurgeWaitMs = 1000;
// Received messages carry this many bytes before the message code, and the length in byte 0 does
// not count them.
constexpr std::size_t kHeaderBytes = 5;

// Outgoing messages have the code as their second byte, behind the length; received ones have it
// first after the header.
enum StickCode : std::uint8_t {
    DataRequest = 0x40,
    DataIndication = 0x42,
    PurgeRequest = 0x43,
    PurgeConfirm = 0x44,
    AssociateConfirm = 0x46,
    AssociateIndication = 0x47,
    AssociateResponseCode = 0x48,
    DisassociateIndication = 0x4B,
    SetRequest = 0x5B,
    StartRequest = 0x5D,
};

// Writes the low bytes first and drops the rest: 0x1234 with two bytes gives 0x34, 0x12.
void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Destination mode 3 means an 8-byte address and mode 2 a 2-byte one. Byte 0 is filled in last
// with the count of bytes after it: 10 data bytes in mode 3 make 37 bytes in all, so it becomes
// 36. This count and the data size are single bytes, so callers must limit the data beforehand.
std::vector<std::uint8_t> dataRequest(std::uint16_t panId, std::uint64_t source,
                                      std::uint8_t destinationMode, std::uint64_t destination,
                                      std::span<const std::uint8_t> data, std::uint8_t handle) {
    const int destinationBytes = destinationMode == 3 ? 8 : 2;
    std::vector<std::uint8_t> m{0, DataRequest, 3};
    appendLittleEndian(m, panId, 2);
    appendLittleEndian(m, source, 8);
    m.push_back(destinationMode);
    appendLittleEndian(m, panId, 2);
    appendLittleEndian(m, destination, destinationBytes);
    m.push_back(static_cast<std::uint8_t>(data.size()));
    m.insert(m.end(), data.begin(), data.end());
    m.push_back(handle);
    m.push_back(0x01);
    m[0] = static_cast<std::uint8_t>(m.size() - 1);
    return m;
}

// Reads a received message strictly within its length.
class MessageReader {
  public:
    explicit MessageReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Reads must be preceded by this test, as u8, little and take do not check by themselves.
    // While that holds, pos_ stays within the size and the subtraction cannot wrap.
    bool has(std::size_t n) const { return bytes_.size() - pos_ >= n; }
    std::uint8_t u8() { return bytes_[pos_++]; }
    std::uint64_t little(int n) {
        std::uint64_t value = 0;
        for (int i = 0; i < n; ++i)
            value |= std::uint64_t{bytes_[pos_++]} << (8 * i);
        return value;
    }
    std::span<const std::uint8_t> take(std::size_t n) {
        const auto part = bytes_.subspan(pos_, n);
        pos_ += n;
        return part;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

struct MacAddress {
    std::uint8_t Mode = 0;
    std::uint16_t Pan = 0;
    std::uint64_t Address = 0;
};

// Mode and PAN take three bytes, followed by 2 address bytes in mode 2, 8 in mode 3 and none in
// other modes, where the address becomes 0. On false, out may be partly filled and the reader has
// moved on, so the message must be given up.
bool readAddress(MessageReader& reader, MacAddress& out) {
    if (!reader.has(3))
        return false;
    out.Mode = reader.u8();
    out.Pan = static_cast<std::uint16_t>(reader.little(2));
    const int bytes = out.Mode == 2 ? 2 : out.Mode == 3 ? 8 : 0;
    if (!reader.has(static_cast<std::size_t>(bytes)))
        return false;
    out.Address = reader.little(bytes);
    return true;
}

// The coordinator that has the stick connected; the library's callback reaches it here.
std::mutex& stickOwnerLock() {
    static std::mutex lock;
    return lock;
}

// Read and changed only with stickOwnerLock held.
CZigBeeHandler*& stickOwner() {
    static CZigBeeHandler* owner = nullptr;
    return owner;
}

// The lock is held while the message is handled, so messages are worked off one at a time and
// unloadStick cannot clear the owner in the middle of one.
void StickReceiveCallback(std::int32_t /*value*/, std::uint8_t* message) {
    std::lock_guard guard(stickOwnerLock());
    if (stickOwner() != nullptr && message != nullptr)
        stickOwner()->HandleStickMessage(message);
}

void StickEventCallback(std::int32_t /*value*/, std::int32_t /*event*/) {}

}  // namespace

namespace stick {

std::vector<std::uint8_t> DataRequest64(std::uint16_t panId, std::uint64_t source,
                                        std::uint64_t destination,
                                        std::span<const std::uint8_t> data, std::uint8_t handle) {
    return dataRequest(panId, source, 3, destination, data, handle);
}

std::vector<std::uint8_t> DataRequest16(std::uint16_t panId, std::uint64_t source,
                                        std::uint16_t destination,
                                        std::span<const std::uint8_t> data, std::uint8_t handle) {
    return dataRequest(panId, source, 2, destination, data, handle);
}

// Builds a broadcast of fixed size: PAN and destination are 0xFFFF, and the 10 data bytes are the
// two marker characters and the own address. A shorter marker is filled with zeros and a longer
// one cut. The own address goes high byte first here, unlike the addresses in dataRequest.
std::vector<std::uint8_t> Discovery(std::string_view marker, std::uint16_t ownShortAddress,
                                    std::uint64_t ownExtendedAddress, std::uint8_t handle) {
    std::vector<std::uint8_t> m{0x1E, DataRequest, 2, 0xFF, 0xFF};
    appendLittleEndian(m, ownShortAddress, 2);
    m.insert(m.end(), {2, 0xFF, 0xFF, 0xFF, 0xFF, 10});
    for (std::size_t i = 0; i < 2; ++i)
        m.push_back(i < marker.size() ? static_cast<std::uint8_t>(marker[i]) : 0);
    xbee::appendBigEndian(m, ownExtendedAddress, 8);
    m.push_back(handle);
    m.push_back(0x00);
    // The fields so far take 25 bytes; zeros fill the message up to the 30 bytes after the first
    // that 0x1E announces.
    m.resize(31, 0);
    return m;
}

// 0x0D counts the code, the 8 address bytes and the 4 that follow. The short address 0xFFFE tells
// the device, under IEEE 802.15.4, to go on using its 64-bit address.
std::vector<std::uint8_t> AssociateResponse(std::uint64_t device, std::uint8_t status) {
    std::vector<std::uint8_t> m{0x0D, AssociateResponseCode};
    appendLittleEndian(m, device, 8);
    m.insert(m.end(), {0xFE, 0xFF, status, 0x00});
    return m;
}

// Reads hex groups parted by colons, the first being the lowest byte: "01:02:03" gives 0x030201.
// Other characters are skipped without ending a group. Of a longer group only the last two digits
// count, so "1A2" gives 0xA2, and groups after the eighth are ignored.
std::uint64_t ParseConnectText(std::string_view text) {
    std::uint64_t address = 0;
    std::uint8_t accumulator = 0;
    unsigned shift = 0;
    for (const char c : text) {
        if (c == '\0')
            break;
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            const int digit = std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            accumulator = static_cast<std::uint8_t>(accumulator * 16 + digit);
        } else if (c == ':') {
            if (shift < 64)
                address += std::uint64_t{accumulator} << shift;
            accumulator = 0;
            shift += 8;
        }
    }
    // The last group has no colon behind it, so it is added here. The test avoids a shift by 64 or
    // more, which is undefined.
    if (shift < 64)
        address += std::uint64_t{accumulator} << shift;
    return address;
}

}  // namespace stick

bool CZigBeeHandler::IsStickLoaded() const {
    std::lock_guard guard(writeMutex_);
    return stick_ != nullptr;
}

// Returns null if the library cannot be loaded. The function pointers are not checked here, so
// code that calls one tests it first or relies on the check in ConnectStick.
std::unique_ptr<CZigBeeHandler::StickLibrary> CZigBeeHandler::LoadStickLibrary() {
    auto library = platform::DynamicLibrary::load("libSTKUSB.so");
    if (!library)
        return nullptr;
    auto loaded = std::make_unique<StickLibrary>();
    loaded->Send = library->function<STKNSendFn>("STKNSend");
    loaded->Connect = library->function<STKNConnectFn>("STKNConnect");
    loaded->Disconnect = library->function<STKNDisconnectFn>("STKNDisconnect");
    loaded->Reset = library->function<STKNResetFn>("STKNReset");
    loaded->Config = library->function<STKNConfigFn>("STKNConfig");
    loaded->Free = library->function<STKNFreeFn>("STKNFree");
    loaded->PnpEvent = library->function<STKPnpEventFn>("STKPnpEvent");
    loaded->PowerEvent = library->function<STKPowerEventFn>("STKPowerEvent");
    // Moved in last, since the lookups above still use it; the pointers are valid only while the
    // library stays loaded.
    loaded->Library = std::move(library);
    // Freeing nothing is harmless; it makes the library's own state now, before the process
    // registers the exit handler that closes a link still up.
    if (loaded->Free != nullptr)
        loaded->Free(0, nullptr);
    { std::lock_guard guard(stickOwnerLock()); }
    return loaded;
}

// Returns 0 when connected, -1 when there is no usable stick, and otherwise the library's own
// code. After a failure stick_ can still be set, and StartLink calls CloseLink to put it back.
std::int32_t CZigBeeHandler::ConnectStick() {
    ownExtendedAddress_ = 0;
    if (stick_)
        return -1;
    if (!stickAtHand_) {
        platform::showSystemMessage("Cannot connect to STK Library", "Lib Error");
        return -1;
    }
    {
        // IsStickLoaded and RawWrite read stick_ under this lock, possibly from other threads.
        std::lock_guard guard(writeMutex_);
        stick_ = std::move(stickAtHand_);
    }
    ResetStick();
    // A library without a way to connect, send or hand back messages is not a usable stick.
    if (stick_->Connect == nullptr || stick_->Send == nullptr || stick_->Free == nullptr)
        return -1;
    {
        // The owner is set before Connect, so that a message arriving during the call finds it.
        // The lock is released first, because the callback takes it.
        std::lock_guard guard(stickOwnerLock());
        stickOwner() = this;
    }
    std::array<char, STKUSB_TEXT_CHARS> text{};
    const std::int32_t r =
        stick_->Connect(kStickDevice, 0, StickReceiveCallback, StickEventCallback, text.data(), 0);
    // Ends the text even if the library filled the whole array, so that parsing stops inside it.
    text.back() = '\0';
    if (r == 1 || r == 2 || r == 0x30 || r == 0x40) {
        ownExtendedAddress_ = stick::ParseConnectText(text.data());
        return 0;
    }
    if (r == STKUSB_NOT_FOUND)
        return -1;
    return r;
}

// Disconnects first and clears the owner afterwards, without holding the owner lock during the
// disconnect, as a callback still at work needs it. The library is moved back to stickAtHand_ and
// stays loaded, ready for the next connect.
std::int32_t CZigBeeHandler::unloadStick() {
    if (!stick_)
        return 0;
    // No callback runs once the disconnect has returned.
    const std::int32_t result =
        stick_->Disconnect != nullptr ? stick_->Disconnect(kStickDevice) : 0;
    {
        std::lock_guard guard(stickOwnerLock());
        // Another coordinator may have registered itself since, and its entry must stay.
        if (stickOwner() == this)
            stickOwner() = nullptr;
    }
    std::lock_guard guard(writeMutex_);
    stickAtHand_ = std::move(stick_);
    return result;
}

std::int32_t CZigBeeHandler::ResetStick() {
    if (!stick_ || stick_->Reset == nullptr)
        return -1;
    return stick_->Reset(kStickDevice);
}

// Blocks for up to one second until the stick confirms. It must not run inside a stick callback:
// the confirmation has to pass the owner lock which that callback holds, so the full second would
// go by.
void CZigBeeHandler::PurgeTransmission(std::uint8_t radioHandle) {
    if (xbeeLink_ || !stick_)
        return;
    // Reset before sending, so that a confirmation left from an earlier purge does not end this
    // wait.
    purgeConfirm_->reset();
    const std::uint8_t message[] = {2, PurgeRequest, radioHandle};
    RawWrite(message, sizeof message);
    purgeConfirm_->wait(kPurgeWaitMs);
}

void CZigBeeHandler::SetRxOnWhenIdle(std::uint16_t on) {
    writePending({3, SetRequest, 0x52, static_cast<std::uint8_t>(on ? 1 : 0)});
}

void CZigBeeHandler::SetShortAddress() {
    std::vector<std::uint8_t> m{4, SetRequest, 0x53};
    appendLittleEndian(m, ownShortAddress_, 2);
    writePending(std::move(m));
}

void CZigBeeHandler::StartNetwork() {
    // The 6 counts the code, two PAN bytes and the three bytes added below.
    std::vector<std::uint8_t> m{6, StartRequest};
    appendLittleEndian(m, panId_, 2);
    m.insert(m.end(), {kCoordinatorChannel, 0xFF, 0x01});
    writePending(std::move(m));
}

// Handles one message in the library's own buffer, which is given back at the end. Cases therefore
// leave by break and not by return, and whoever receives the data must use or copy it before
// returning.
void CZigBeeHandler::HandleStickMessage(const std::uint8_t* message) {
    // A length byte of 12 means 5 + 12 = 17 bytes in the buffer, of which the reader sees the last
    // 12.
    const std::span<const std::uint8_t> whole(message, kHeaderBytes + message[0]);
    MessageReader reader(whole.subspan(kHeaderBytes));
    if (reader.has(1)) {
        switch (reader.u8()) {
            case DataIndication: {
                MacAddress source;
                MacAddress destination;
                if (!readAddress(reader, source) || !readAddress(reader, destination) ||
                    !reader.has(1))
                    break;
                const std::uint8_t length = reader.u8();
                if (!reader.has(length))
                    break;
                const auto data = reader.take(length);
                // Only traffic from our own PAN counts, addressed either to that PAN or to the
                // broadcast PAN 0xFFFF.
                if (source.Pan != panId_ ||
                    (destination.Pan != panId_ && destination.Pan != 0xFFFF))
                    break;
                // This is the 10-byte content that stick::Discovery builds. It is tested before
                // the address check below because it is sent to the broadcast address, which that
                // check would turn away. It is answered only while linkUp_ is set and is not
                // passed to a detector.
                if (data.size() == 10 && data[0] == 'N' && data[1] == 'R') {
                    if (linkUp_ != 0)
                        answerAnnouncement();
                    break;
                }
                const bool forUs =
                    (destination.Mode == 2 && destination.Address == ownShortAddress_) ||
                    (destination.Mode == 3 && destination.Address == ownExtendedAddress_);
                if (!forUs)
                    break;
                routeData(
                    [](const RadioNode& node, std::uint64_t from) {
                        // A sender may use its 64-bit address or its short one: source 0x0003
                        // finds the node numbered 3. The limit keeps long addresses from being
                        // compared with node numbers.
                        return node.ExtendedAddress == from ||
                               (from < 0x10000 && node.NodeNumber == from);
                    },
                    source.Address, data);
                break;
            }
            case PurgeConfirm:
                purgeConfirm_->set();
                break;
            case AssociateConfirm:
                // Two bytes of short address and one of status; only status 0 is a success.
                if (reader.has(3)) {
                    const auto shortAddress = static_cast<std::uint16_t>(reader.little(2));
                    if (reader.u8() == 0) {
                        // The link mark and the node entry come before the event, since the thread
                        // waiting in startStickEndDevice reads linkUp_ as soon as it wakes.
                        linkUp_ = 1;
                        appendNode(shortAddress, 0);
                        linkEvent_->set();
                    }
                }
                break;
            case AssociateIndication:
                if (reader.has(8))
                    AdmitNode(reader.little(8));
                break;
            case DisassociateIndication:
                if (reader.has(8))
                    NodeLost(reader.little(8));
                break;
            default:
                break;
        }
    }
    if (stick_ && stick_->Free != nullptr)
        stick_->Free(kStickDevice, const_cast<std::uint8_t*>(message));
}

}  // namespace protocol
