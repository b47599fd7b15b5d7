/*
 * Plays a radio stick for one client at a time over a local socket, with each message preceded by
 * its length in one byte. accept() greets the client with the stick's address, and readClient()
 * cuts the incoming bytes into messages for handle(), which changes the network state or passes
 * data on to a node through dataRequest(). Bytes from a node come back through toHost(). All
 * output goes through send(), where a failed write drops the client and resets the network, so
 * code that sends must expect client_ to be empty afterwards.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "halvex_sim/links.h"
#include "halvex_sim/packet.h"

namespace halvex_sim {

namespace {

// MAC message codes; 0x00 and 0x01 are the stick's own (address report, reset).
enum : std::uint8_t {
    kStickAddress = 0x00,
    kStickReset = 0x01,
    kDataRequest = 0x40,
    kDataConfirm = 0x41,
    kDataIndication = 0x42,
    kPurgeRequest = 0x43,
    kPurgeConfirm = 0x44,
    kAssociateRequest = 0x45,
    kAssociateConfirm = 0x46,
    kAssociateIndication = 0x47,
    kAssociateResponse = 0x48,
    kSetRequest = 0x5B,
    kStartRequest = 0x5D,
};

// The mode decides how wide an address field is: two bytes for short, eight for long.
enum : std::uint8_t { kShortMode = 2, kLongMode = 3 };
// Attribute number in the first byte of a set request; the byte after it opens or closes joining.
enum : std::uint8_t { kPermitJoin = 0x41 };

constexpr std::uint16_t kEndDevicePan = 0x0E;
constexpr std::uint16_t kAssignedShortAddress = 0x0001;

// Appends the lowest byte first, so 0x0001 in two bytes becomes 01 00. The count must not exceed
// 8, or the shift would be wider than the value.
void putLe(xbee::Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Works from the last byte down, so 34 12 gives 0x1234. An empty span gives 0, which dataRequest()
// meets when the mode carries no address.
std::uint64_t readLe(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

StickServer::StickServer(EventLoop& loop, std::filesystem::path path, Logger log)
    : RadioLink(loop, std::move(log)), path_(std::move(path)) {}

StickServer::~StickServer() {
    dropClient();
    if (listener_.valid()) {
        loop_.unwatch(listener_.fd());
    }
}

bool StickServer::open(std::string& error) {
    listener_ = listenAt(path_, error);
    if (!listener_.valid()) {
        return false;
    }
    loop_.watch(listener_.fd(), POLLIN, [this](short) { accept(); });
    return true;
}

void StickServer::accept() {
    auto fd = devices::acceptUnix(listener_.fd());
    if (!fd) {
        return;
    }
    // The new descriptor is not stored, so the client already being served keeps its connection
    // and network state.
    if (client_) {
        log_("stick: a second library connected while the stick is in use; refused");
        return;
    }
    client_ = std::move(fd);
    // Bytes left from an earlier client would otherwise be taken as the start of this one's first
    // message.
    pending_.clear();
    loop_.watch(client_.get(), POLLIN, [this](short) { readClient(); });
    xbee::Bytes message{kStickAddress};
    putLe(message, address_, 8);
    send(message);
}

// Does nothing without a client, so it can be called from both the read and the write path. The
// watch is removed while the descriptor is still open, since its number could be reused once
// closed. The next client then finds a stick with no network started.
void StickServer::dropClient() {
    if (!client_) {
        return;
    }
    loop_.unwatch(client_.get());
    client_.reset();
    leaveAll();
    started_ = false;
    permitJoin_ = false;
}

// The length must fit in one byte, so empty messages and those over 255 bytes are discarded. For
// example, 44 00 goes out as 02 44 00.
void StickServer::send(const xbee::Bytes& message) {
    if (!client_ || message.empty() || message.size() > 255) {
        return;
    }
    xbee::Bytes framed{static_cast<std::uint8_t>(message.size())};
    framed.insert(framed.end(), message.begin(), message.end());
    if (!devices::writeAll(client_.get(), framed)) {
        dropClient();
    }
}

void StickServer::readClient() {
    std::uint8_t buffer[1024];
    ssize_t n = ::recv(client_.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
    // A result of zero means the client closed its end; EAGAIN and EINTR only mean there is
    // nothing to read yet.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        dropClient();
        return;
    }
    if (n < 0) {
        return;
    }
    pending_.insert(pending_.end(), buffer, buffer + n);
    std::size_t offset = 0;
    while (offset < pending_.size()) {
        std::size_t count = pending_[offset];
        // handle() reads the code from the first byte, so a message with no bytes must never reach
        // it.
        if (count == 0) {
            log_("stick: empty message dropped");
            ++offset;
            continue;
        }
        // The rest of this message has not arrived. With 02 43 07 03 40 pending, the first message
        // moves offset to 3; the next needs 3 + 1 + 3 = 7 bytes but there are 5, so 03 40 waits
        // for the next read.
        if (offset + 1 + count > pending_.size()) {
            break;
        }
        handle(std::span<const std::uint8_t>(pending_.data() + offset + 1, count));
        // Handling a message can send a reply, and a failed send drops the client.
        if (!client_) {
            return;
        }
        offset += 1 + count;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Called after both the start and the permit request, so the client may send them in either order.
// Nodes are only offered here; joining waits for the associate response, and a node not yet joined
// is offered again on the next call.
void StickServer::indicateAssociations() {
    if (!started_ || !permitJoin_) {
        return;
    }
    for (auto& node : nodes_) {
        if (node.present && !node.joined) {
            xbee::Bytes message{kAssociateIndication};
            putLe(message, node.detector->radioAddress(), 8);
            message.push_back(0x08);  // capability
            send(message);
        }
    }
}

void StickServer::handle(std::span<const std::uint8_t> message) {
    std::uint8_t code = message[0];
    auto fields = message.subspan(1);
    auto tooShort = [&](std::size_t need) {
        if (fields.size() < need) {
            log_("stick: message " + hexByte(code) + " shorter than its fields dropped");
            return true;
        }
        return false;
    };
    switch (code) {
        case kStickReset:
            leaveAll();
            started_ = false;
            permitJoin_ = false;
            return;
        case kSetRequest:
            if (tooShort(2)) {
                return;
            }
            if (fields[0] == kPermitJoin) {
                permitJoin_ = fields[1] != 0;
                indicateAssociations();
            }
            return;
        case kStartRequest:
            if (tooShort(2)) {
                return;
            }
            pan_ = static_cast<std::uint16_t>(readLe(fields.subspan(0, 2)));
            started_ = true;
            indicateAssociations();
            return;
        case kAssociateResponse:
            // Eight bytes of node address, two that are not read, then the status at index 10,
            // where zero admits the node.
            if (tooShort(11)) {
                return;
            }
            if (fields[10] == 0) {
                std::uint64_t address = readLe(fields.subspan(0, 8));
                for (auto& node : nodes_) {
                    if (node.detector->radioAddress() == address) {
                        join(node);
                    }
                }
            }
            return;
        case kAssociateRequest: {
            bool joined = startEndDeviceNetwork();
            pan_ = kEndDevicePan;
            xbee::Bytes confirm{kAssociateConfirm};
            putLe(confirm, kAssignedShortAddress, 2);
            confirm.push_back(joined ? 0 : 0xEA);  // success or no beacon
            send(confirm);
            if (joined) {
                shortAddress_ = kAssignedShortAddress;
                // The announcement is put off so that the confirm reaches the client first. The
                // coordinator is looked up when the timer fires because it may have gone by then.
                loop_.after(10, [this] {
                    if (Node* node = endDeviceCoordinator()) {
                        toHost(*node, announcement(node->detector->radioAddress()));
                    }
                });
            }
            return;
        }
        case kPurgeRequest:
            // dataRequest() delivers data at once and queues nothing, so there is nothing to purge
            // and the answer is success.
            send(xbee::Bytes{kPurgeConfirm, 0});
            return;
        case kDataRequest:
            dataRequest(fields);
            return;
        default:
            return;  // settings the far end does not need
    }
}

void StickServer::dataRequest(std::span<const std::uint8_t> fields) {
    // source mode, source PAN, source address, destination mode, destination PAN,
    // destination address, length, data, handle, options
    std::size_t at = 0;
    // Checks the bytes left from the current position without moving it; at is captured by
    // reference, so each call sees its latest value.
    auto need = [&](std::size_t count) { return at + count <= fields.size(); };
    auto addressBytes = [](std::uint8_t mode) -> std::size_t {
        return mode == kLongMode ? 8 : mode == kShortMode ? 2 : 0;
    };
    if (!need(3)) {
        log_("stick: data request shorter than its header dropped");
        return;
    }
    std::size_t sourceBytes = addressBytes(fields[0]);
    // Skips the source mode, PAN and address. With long addresses on both sides this is 3 + 8 =
    // 11, the destination address starts at 14, the length is at 22 and the data starts at 23.
    at = 3 + sourceBytes;
    if (!need(3)) {
        log_("stick: data request shorter than its header dropped");
        return;
    }
    std::uint8_t destinationMode = fields[at];
    std::size_t destinationBytes = addressBytes(destinationMode);
    at += 3;
    if (!need(destinationBytes + 1)) {
        log_("stick: data request shorter than its header dropped");
        return;
    }
    std::uint64_t destination = readLe(fields.subspan(at, destinationBytes));
    at += destinationBytes;
    std::size_t length = fields[at++];
    // The extra byte is the handle. The options after it are not read, so they may be absent.
    if (!need(length + 1)) {
        log_("stick: data request whose data is longer than the message dropped");
        return;
    }
    auto data = fields.subspan(at, length);
    std::uint8_t handle = fields[at + length];
    // A broadcast starting with NR makes each joined node announce itself; other broadcasts are
    // ignored.
    if (destinationMode == kShortMode && destination == 0xFFFF) {
        if (data.size() >= 2 && data[0] == 'N' && data[1] == 'R') {
            for (auto& node : nodes_) {
                if (node.joined) {
                    toHost(node, announcement(node.detector->radioAddress()));
                }
            }
        }
        return;
    }
    Node* node = nullptr;
    if (destinationMode == kLongMode) {
        node = findByAddress(destination);
    } else if (destinationMode == kShortMode && destination == 0) {
        node = endDeviceCoordinator();
    }
    // The confirm goes out before the data is delivered, so the client sees it ahead of any reply
    // from the node. It repeats the handle so the client can match it to its request.
    send(xbee::Bytes{kDataConfirm, handle, static_cast<std::uint8_t>(node ? 0 : 0xE9)});
    if (node != nullptr) {
        fromHost(*node, data);
    }
}

void StickServer::toHost(const Node& node, std::span<const std::uint8_t> bytes) {
    // One data indication carries at most this much; longer data goes in several.
    constexpr std::size_t kMaxData = 100;
    // Compares addresses, so node must be the stored element itself and not a copy.
    bool fromCoordinator = endDeviceCoordinator() == &node;
    // 250 bytes go out as 100, 100 and 50. Even with long addresses the header takes 24 bytes, so
    // a full chunk makes a 124-byte message, within the limit of send().
    for (std::size_t i = 0; i < bytes.size(); i += kMaxData) {
        auto chunk = bytes.subspan(i, std::min(kMaxData, bytes.size() - i));
        xbee::Bytes message{kDataIndication};
        if (fromCoordinator) {
            message.push_back(kShortMode);
            putLe(message, pan_, 2);
            putLe(message, 0, 2);
            message.push_back(kShortMode);
            putLe(message, pan_, 2);
            putLe(message, shortAddress_, 2);
        } else {
            message.push_back(kLongMode);
            putLe(message, pan_, 2);
            putLe(message, node.detector->radioAddress(), 8);
            message.push_back(kLongMode);
            putLe(message, pan_, 2);
            putLe(message, address_, 8);
        }
        message.push_back(static_cast<std::uint8_t>(chunk.size()));
        message.insert(message.end(), chunk.begin(), chunk.end());
        send(message);
    }
}

}  // namespace halvex_sim
