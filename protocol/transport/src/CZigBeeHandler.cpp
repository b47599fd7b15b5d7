// The radio coordinator: its life cycle, the link start and close, the node list, routing,
// writes and the housekeeping of coordinator messages. The two link kinds are in
// CZigBeeHandlerXBee.cpp and CZigBeeHandlerStick.cpp.
#include "protocol/transport/CZigBeeHandler.h"

#include <algorithm>

#include "RadioMessages.h"
#include "platform/dynamic_library.h"
#include "platform/sync.h"
#include "protocol/engine/ThreadBody.h"
#include "protocol/transport/CZigBeeDetector.h"

namespace protocol {

namespace {

constexpr std::uint32_t kHousekeepingStepMs = 300;
// A new message wakes the sweep, which raises its age from 0 to 1; two more sweeps bring it to 3
// and the fourth erases it. That is about 3 * 300 = 900 ms, or less when other messages wake the
// sweep in between.
constexpr std::uint8_t kPendingMaxAge = 3;
// An end device waits at most 6 * 2000 ms = 12 s for its association, then up to 5 s more once
// linked.
constexpr int kEndDeviceAssociateTries = 6;
constexpr std::uint32_t kAssociateWaitMs = 2000;
constexpr std::uint32_t kAnnouncementWaitMs = 5000;

std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<CZigBeeHandler>& processHandler() {
    static std::shared_ptr<CZigBeeHandler> handler;
    return handler;
}

}  // namespace

// The process pointer keeps the object alive until ReleaseZigBeeHandler. A call after that makes a
// new coordinator, even while others still hold the old one.
std::shared_ptr<CZigBeeHandler> CZigBeeHandler::GetZigBeeHandler() {
    std::lock_guard guard(handlerLock());
    if (!processHandler())
        processHandler() = std::make_shared<CZigBeeHandler>();
    return processHandler();
}

// Returns null when there is no coordinator and does not create one, so asking does not load the
// stick library or start a thread.
std::shared_ptr<CZigBeeHandler> CZigBeeHandler::ExistingZigBeeHandler() {
    std::lock_guard guard(handlerLock());
    return processHandler();
}

// The pointer is taken out under the lock, but the link is closed after it is released, because
// CloseLink can sleep and join a thread. The object itself lives on until its last holder lets go.
void CZigBeeHandler::ReleaseZigBeeHandler() {
    std::shared_ptr<CZigBeeHandler> handler;
    {
        std::lock_guard guard(handlerLock());
        handler = std::move(processHandler());
    }
    if (handler && (handler->IsStickLoaded() || handler->IsPortOpen()))
        handler->CloseLink();
}

CZigBeeHandler::CZigBeeHandler()
    : purgeConfirm_(std::make_unique<platform::Event>(platform::ResetMode::Auto)),
      housekeepingWake_(std::make_unique<platform::Event>(platform::ResetMode::Auto)),
      linkEvent_(std::make_unique<platform::Event>(platform::ResetMode::Auto)) {
    stickAtHand_ = LoadStickLibrary();
    // Set before the thread starts, since the loop ends as soon as it reads zero.
    housekeepingRun_ = 1;
    housekeepingThread_ =
        std::thread([this] { runThreadBody([this] { RadioHousekeepingLoop(); }); });
}

CZigBeeHandler::~CZigBeeHandler() {
    if (IsStickLoaded() || IsPortOpen())
        CloseLink();
    // The flag is cleared before the wake: with nothing pending the loop waits without a time
    // limit and looks at the flag only after waking.
    housekeepingRun_ = 0;
    housekeepingWake_->set();
    if (housekeepingThread_.joinable())
        housekeepingThread_.join();
    linkEvent_->set();
    if (receiveThread_.joinable())
        receiveThread_.join();
}

// Returns true when the start may go on. An abort during the sleep is noticed only when the sleep
// is over.
bool CZigBeeHandler::pauseAndCheck(std::uint32_t ms) {
    platform::sleepMs(ms);
    return !aborted();
}

// Returns 1 with a link and 0 without one or after an abort. The stick is tried first and the
// serial module only if that fails. linkLock_ is held throughout and CloseLink takes it again on
// the same thread, so it has to be a recursive lock. An abort leaves what was already opened in
// place, to be closed by the next StartLink, a release or the destructor.
std::uint16_t CZigBeeHandler::StartLink(std::uint16_t role) {
    std::lock_guard link(linkLock_);
    abort_ = 0;
    if (IsStickLoaded() || IsPortOpen())
        CloseLink();
    xbeeLink_ = 0;
    portOpen_ = 0;
    ownExtendedAddress_ = 0;
    if (aborted())
        return 0;

    std::uint16_t result = 0;
    bool ready = false;
    if (ConnectStick() == 0) {
        result = 1;
        ready = true;
    } else {
        // Puts the stick that failed to connect back into stickAtHand_, so that a later start can
        // try it again.
        CloseLink();
        if (aborted())
            return 0;
        xbeeLink_ = 1;
        const std::string port = FindCoordinatorPort();
        if (aborted())
            return 0;
        // A module whose port then fails to open or to take its settings is no link: the
        // caller would wait for detectors that can never be reached.
        if (!port.empty() && serial_.Open(port) == 0) {
            portOpen_ = 1;
            // A BaudRate of 57600 is kept and any other value becomes 9600; 19200, for example,
            // gives 9600.
            const std::uint32_t baud = serial_.BaudRate == 57600 ? 57600 : 9600;
            if (serial_.Setup(baud, 8, 0, 0, 0) == 0) {
                // Started before ConfigureModule, so that what the module sends during its
                // configuration is already being read.
                receiveThread_ =
                    std::thread([this] { runThreadBody([this] { SerialReceiveLoop(); }); });
                if (aborted())
                    return 0;
                ConfigureModule(role);
                if (aborted())
                    return 0;
                ready = true;
                result = 1;
                associationPermitted_ = 0;
            } else {
                closePort();
            }
        }
    }

    if (result == 0) {
        clearNodes();
        return 0;
    }
    if (aborted())
        return 0;
    if (role == Coordinator) {
        if (associationPermitted_ == 0 && ready) {
            if (xbeeLink_) {
                // The list is emptied before association opens; the other way round, a node that
                // announces itself at once could be wiped out again.
                clearNodes();
                SetAssociationPermit(1);
                associationPermitted_ = 1;
            } else {
                startStickCoordinator();
            }
        }
    } else if (xbeeLink_) {
        startXBeeEndDevice();
    } else {
        startStickEndDevice();
    }
    return aborted() ? 0 : result;
}

// Sends a single request and then waits in up to six steps of 2 s, ending at the first signal. The
// stick version below repeats its request at each step instead.
void CZigBeeHandler::startXBeeEndDevice() {
    clearNodes();
    linkUp_ = 0;
    SendAssociateRequest(kEndDeviceChannel, kEndDevicePan, 0x0000);
    for (int i = 0; i < kEndDeviceAssociateTries; ++i) {
        if (linkEvent_->wait(kAssociateWaitMs))
            break;
    }
    if (linkUp_) {
        // Drops a signal left over from the association, so that the next wait ends on a later one
        // or after 5 s.
        linkEvent_->reset();
        linkEvent_->wait(kAnnouncementWaitMs);
    }
}

void CZigBeeHandler::startStickEndDevice() {
    ResetStick();
    SetRxOnWhenIdle(1);
    panId_ = kEndDevicePan;
    clearNodes();
    // The link mark and the event are cleared before the first request, so that a confirmation
    // from an earlier association is not taken for this one.
    linkUp_ = 0;
    linkEvent_->reset();
    for (int i = 0; i < kEndDeviceAssociateTries; ++i) {
        SendAssociateRequest(kEndDeviceChannel, kEndDevicePan, 0x0000);
        if (linkEvent_->wait(kAssociateWaitMs))
            break;
    }
    if (linkUp_) {
        linkEvent_->reset();
        linkEvent_->wait(kAnnouncementWaitMs);
    }
}

// Brings the stick up in fixed steps with pauses of 50 + 100 + 300 + 300 = 750 ms in all. An abort
// ends the sequence after the pause in which it came, and the network is then not started.
void CZigBeeHandler::startStickCoordinator() {
    ResetStick();
    if (!pauseAndCheck(50))
        return;
    clearNodes();
    SetShortAddress();
    if (!pauseAndCheck(100))
        return;
    panId_ = kCoordinatorPan;
    SetAssociationPermit(1);
    if (!pauseAndCheck(300))
        return;
    SetRxOnWhenIdle(1);
    if (!pauseAndCheck(300))
        return;
    // Set before the network starts, because on the stick link AdmitNode turns new devices away
    // with status 2 while this is 0.
    associationPermitted_ = 1;
    StartNetwork();
}

// Closes whichever link is up and does nothing when there is none. The return value is that of the
// stick's disconnect, or 0 without a stick. On the serial link the pauses leave 50 ms after each
// command; without the last one the port would close right behind the final write.
std::int32_t CZigBeeHandler::CloseLink() {
    std::lock_guard link(linkLock_);
    const std::int32_t result = unloadStick();
    if (IsPortOpen()) {
        static constexpr std::uint8_t kLeave[] = {0x03};
        if (linkUp_ == 1) {
            writeAtCommand("A1", 1, kLeave);
            platform::sleepMs(50);
            writeAtCommand("DA", 1, {});
            platform::sleepMs(50);
        }
        writeAtCommand("FR", 0x46, {});
        platform::sleepMs(50);
    }
    closePort();
    return result;
}

// Takes the port lock before the write lock, an order that other code needing both must keep. Both
// are released before the join, since a receive thread waiting for one of them could never end.
// The thread id test keeps the receive thread from joining itself.
void CZigBeeHandler::closePort() {
    {
        std::lock_guard port(portMutex_);
        std::lock_guard write(writeMutex_);
        serial_.Close();
        portOpen_ = 0;
    }
    // The receive thread ends once it sees the port closed.
    if (receiveThread_.joinable() && receiveThread_.get_id() != std::this_thread::get_id())
        receiveThread_.join();
}

// Takes no lock: StartLink holds linkLock_ for its whole run, so waiting for it here would delay
// the abort until the start was over.
void CZigBeeHandler::AbortStart() {
    abort_ = 1;
}

std::uint16_t CZigBeeHandler::IsXBeeLink() const {
    return xbeeLink_;
}

// Leaves the caller's address untouched when there is no link. The 0 it sets matches the node
// entry added on an association confirm, and CZigBeeDetector::MakeRequest turns it into the short
// address 0x0000.
std::uint16_t CZigBeeHandler::GetEndDeviceLink(std::uint64_t& coordinatorAddress) const {
    if (linkUp_)
        coordinatorAddress = 0;
    return linkUp_;
}

std::int32_t CZigBeeHandler::RawWrite(const std::uint8_t* bytes, std::uint16_t length) {
    // Keeps writes from different threads apart, and keeps stick_ and the port from being taken
    // away during a write.
    std::lock_guard guard(writeMutex_);
    if (xbeeLink_) {
        if (portOpen_)
            serial_.Write(bytes, length);
        return -1;
    }
    // The stick takes a one-byte length.
    if (stick_ && stick_->Send != nullptr && length <= 0xFF)
        return stick_->Send(2, static_cast<std::uint8_t>(length), bytes);
    return -1;
}

std::unique_ptr<ProtocolRequest> CZigBeeHandler::makeRequest(std::vector<std::uint8_t> frame,
                                                             std::uint8_t radioHandle) {
    auto request = std::make_unique<ProtocolRequest>();
    // The length is read before the frame is moved, as the moved vector no longer holds the bytes.
    request->Length = static_cast<std::uint16_t>(frame.size());
    request->Packet = std::move(frame);
    request->RadioHandle = radioHandle;
    return request;
}

// Sends the message at once and then keeps it in the pending list. The write must come first
// because the message is moved into the list. Housekeeping only ages and drops the entry; it does
// not send it again.
void CZigBeeHandler::writePending(std::vector<std::uint8_t> message) {
    RawWrite(message.data(), static_cast<std::uint16_t>(message.size()));
    {
        std::lock_guard guard(pendingLock_);
        pending_.push_back({std::move(message), 0});
    }
    housekeepingWake_->set();
}

std::size_t CZigBeeHandler::PendingBufferCount() const {
    std::lock_guard guard(pendingLock_);
    return pending_.size();
}

void CZigBeeHandler::RadioHousekeepingLoop() {
    while (housekeepingRun_) {
        bool empty = false;
        {
            std::lock_guard guard(pendingLock_);
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->Age >= kPendingMaxAge) {
                    it = pending_.erase(it);
                } else {
                    ++it->Age;
                    ++it;
                }
            }
            // Noted under the lock, while the wait runs outside it so that writePending can add
            // messages. One added in between sets the event, and the wait then returns at once.
            empty = pending_.empty();
        }
        // Nothing to age: sleep until a message is added or the coordinator goes.
        housekeepingWake_->wait(empty ? platform::kInfinite : kHousekeepingStepMs);
    }
    std::lock_guard guard(pendingLock_);
    pending_.clear();
}

void CZigBeeHandler::CloseAssociation() {
    std::uint16_t permitted = 1;
    // Sends the message only if this call changed the mark from 1 to 0. A second call, or one
    // after AdmitNode has cleared the mark, sends nothing.
    if (associationPermitted_.compare_exchange_strong(permitted, 0))
        SetAssociationPermit(0);
}

void CZigBeeHandler::clearNodes() {
    std::lock_guard guard(nodesLock_);
    nodes_.clear();
}

void CZigBeeHandler::appendNode(std::uint16_t number, std::uint64_t extendedAddress) {
    std::lock_guard guard(nodesLock_);
    nodes_.push_back({nullptr, number, extendedAddress});
}

// Returns a copy, so callers can walk it without the lock. A Detector pointer in it may outlive
// its object, as a detector can detach at any time.
std::vector<RadioNode> CZigBeeHandler::Nodes() const {
    std::lock_guard guard(nodesLock_);
    return {nodes_.begin(), nodes_.end()};
}

// On the stick link a known device is accepted again without a second entry, and a new one only
// while association is open; the answer carries status 0 for yes and 2 for no. It is written after
// the node lock is released.
void CZigBeeHandler::AdmitNode(std::uint64_t extendedAddress) {
    bool known = false;
    {
        std::lock_guard guard(nodesLock_);
        known = std::any_of(nodes_.begin(), nodes_.end(), [&](const RadioNode& node) {
            return node.ExtendedAddress == extendedAddress;
        });
        // The module has accepted the association already: every announcing node is admitted.
        const bool permitted = xbeeLink_ || associationPermitted_;
        if (permitted && !known) {
            // Picks the lowest free number from 1 up: with 1, 2 and 4 taken, the new node gets 3.
            std::uint16_t number = 1;
            while (std::any_of(nodes_.begin(), nodes_.end(),
                               [&](const RadioNode& node) { return node.NodeNumber == number; }))
                ++number;
            nodes_.push_back({nullptr, number, extendedAddress});
            known = true;
        }
    }
    if (xbeeLink_) {
        associationPermitted_ = 0;
        return;
    }
    writePending(stick::AssociateResponse(extendedAddress, known ? 0 : 2));
}

void CZigBeeHandler::NodeLost(std::uint64_t extendedAddress) {
    std::lock_guard guard(nodesLock_);
    const auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const RadioNode& node) {
        return node.ExtendedAddress == extendedAddress;
    });
    if (it == nodes_.end())
        return;
    // Copied out first, because erasing the entry destroys it. While association is open, a loss
    // only removes the entry and the detector is not told.
    CZigBeeDetector* detector = it->Detector;
    nodes_.erase(it);
    // Under the node lock: the detector cannot be destroyed meanwhile.
    if (!associationPermitted_ && detector != nullptr)
        detector->GiveUp();
}

// Returns 1 only if the address is listed and its entry is free. The first detector keeps the
// entry; a later attach gets 0, even from the same object.
std::uint16_t CZigBeeHandler::AttachDetector(std::uint64_t extendedAddress,
                                             CZigBeeDetector* detector) {
    std::lock_guard guard(nodesLock_);
    for (RadioNode& node : nodes_) {
        if (node.ExtendedAddress != extendedAddress)
            continue;
        if (node.Detector != nullptr)
            return 0;
        node.Detector = detector;
        return 1;
    }
    return 0;
}

// A null detector clears the entry whoever holds it. The result is 1 whenever the node is listed,
// also when another detector's attachment was left alone. Because routeData delivers under the
// same lock, no delivery to the detached object is still running when this returns.
std::uint16_t CZigBeeHandler::DetachDetector(std::uint64_t extendedAddress,
                                             const CZigBeeDetector* detector) {
    std::lock_guard guard(nodesLock_);
    for (RadioNode& node : nodes_) {
        if (node.ExtendedAddress != extendedAddress)
            continue;
        if (detector == nullptr || node.Detector == detector)
            node.Detector = nullptr;
        return 1;
    }
    return 0;
}

// Needs an empty vector; otherwise it returns 0 and leaves the contents alone. The count is one
// byte, so of 300 nodes only the first 255 are given.
std::uint8_t CZigBeeHandler::GetNodeAddresses(std::vector<std::uint64_t>& out) {
    if (!out.empty())
        return 0;
    std::lock_guard guard(nodesLock_);
    const std::size_t count = std::min<std::size_t>(nodes_.size(), 0xFF);
    for (auto it = nodes_.begin(); out.size() < count; ++it)
        out.push_back(it->ExtendedAddress);
    return static_cast<std::uint8_t>(count);
}

// Drops the nodes that no detector holds and closes the link if none remain. The close happens
// after the node lock is released, since message handlers take that lock while CloseLink waits for
// the receive side to finish.
std::uint16_t CZigBeeHandler::PruneNodes() {
    bool empty = false;
    {
        std::lock_guard guard(nodesLock_);
        nodes_.remove_if([](const RadioNode& node) { return node.Detector == nullptr; });
        empty = nodes_.empty();
    }
    if (empty)
        CloseLink();
    return 1;
}

// Delivers to the first node that match accepts; each link supplies its own rule for what
// identifies a sender. Data for a node without a detector is dropped. The lock is held during
// delivery, so the detector cannot detach and be destroyed meanwhile.
void CZigBeeHandler::routeData(bool (*match)(const RadioNode&, std::uint64_t), std::uint64_t source,
                               std::span<const std::uint8_t> data) {
    std::lock_guard guard(nodesLock_);
    const auto it = std::find_if(nodes_.begin(), nodes_.end(),
                                 [&](const RadioNode& node) { return match(node, source); });
    if (it != nodes_.end() && it->Detector != nullptr)
        it->Detector->OnBytesReceived(data);
}

// Hands out 1 to 255 and skips 0, which module requests carry. At 255 the counter wraps to 0; the
// next call reads that 0, returns 1 and stores 2. A failed exchange reloads the counter, so two
// threads do not get the same step.
std::uint8_t CZigBeeHandler::nextRadioHandle() {
    std::uint8_t counter = radioHandleCounter_.load();
    std::uint8_t handle = 0;
    do {
        handle = counter == 0 ? 1 : counter;
    } while (
        !radioHandleCounter_.compare_exchange_weak(counter, static_cast<std::uint8_t>(handle + 1)));
    return handle;
}

// Returns null when the data exceeds the limit of the link in use, so callers must test the
// result. Module requests carry handle 0, as PurgeTransmission does nothing on that link.
std::unique_ptr<ProtocolRequest> CZigBeeHandler::MakeTx64Request(
    std::uint64_t destination, std::span<const std::uint8_t> data) {
    if (xbeeLink_) {
        if (data.size() > kMaxXBeeTx64Data)
            return nullptr;
        return makeRequest(xbee::Tx64Frame(destination, data), 0);
    }
    if (data.size() > kMaxStickTx64Data)
        return nullptr;
    const std::uint8_t handle = nextRadioHandle();
    return makeRequest(stick::DataRequest64(panId_, ownExtendedAddress_, destination, data, handle),
                       handle);
}

std::unique_ptr<ProtocolRequest> CZigBeeHandler::MakeTx16Request(
    std::uint16_t destination, std::span<const std::uint8_t> data) {
    if (xbeeLink_) {
        if (data.size() > kMaxXBeeTx16Data)
            return nullptr;
        return makeRequest(xbee::Tx16Frame(destination, data), 0);
    }
    if (data.size() > kMaxStickTx16Data)
        return nullptr;
    const std::uint8_t handle = nextRadioHandle();
    return makeRequest(stick::DataRequest16(panId_, ownExtendedAddress_, destination, data, handle),
                       handle);
}

// The module link uses none of the arguments. On the stick link the first byte, 9, counts the
// bytes after it, and 16-bit values go low byte first: PAN 0x1234 is sent as 0x34, 0x12.
void CZigBeeHandler::SendAssociateRequest(std::uint8_t channel, std::uint16_t panId,
                                          std::uint16_t coordinatorAddress) {
    if (xbeeLink_) {
        static constexpr std::uint8_t kAssociate[] = {0x07};
        writeAtCommand("A1", 1, kAssociate);
        return;
    }
    writePending({9, 0x45, channel, 2, static_cast<std::uint8_t>(panId),
                  static_cast<std::uint8_t>(panId >> 8),
                  static_cast<std::uint8_t>(coordinatorAddress),
                  static_cast<std::uint8_t>(coordinatorAddress >> 8), 0x08, 0x00});
}

void CZigBeeHandler::SetAssociationPermit(std::uint16_t on) {
    if (xbeeLink_) {
        const std::uint8_t value[] = {static_cast<std::uint8_t>(on ? 0x04 : 0x00)};
        writeAtCommand("A2", 0, value);
        return;
    }
    writePending({3, 0x5B, 0x41, static_cast<std::uint8_t>(on ? 1 : 0)});
}

void CZigBeeHandler::SendDiscovery(std::string_view marker) {
    if (xbeeLink_) {
        // The eight bytes before 0x04 are the destination 0x000000000000FFFF, the module's
        // broadcast address. The marker argument is not used on this link, where the text is
        // fixed.
        std::vector<std::uint8_t> data{0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x04, 'N', 'R'};
        xbee::appendBigEndian(data, ownExtendedAddress_, 8);
        writePending(MakeXBeeFrame(data));
        return;
    }
    writePending(
        stick::Discovery(marker, ownShortAddress_, ownExtendedAddress_, nextRadioHandle()));
}

}  // namespace protocol
