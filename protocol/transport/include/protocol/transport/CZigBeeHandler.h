// The PC side of the radio link, one per process: an XBee module on a serial port or the
// radio stick loaded at run time. It keeps the radio nodes, routes each node's data to the
// detector attached to it, and serialises every write to the link.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "protocol/engine/ProtocolRequest.h"
#include "protocol/transport/CSerial.h"
#include "protocol/transport/XBeeFrameParser.h"

namespace platform {
class DynamicLibrary;
class Event;
}  // namespace platform

namespace protocol {

class CZigBeeDetector;

struct RadioNode {
    CZigBeeDetector* Detector = nullptr;  // not owned; none until AttachDetector
    std::uint16_t NodeNumber = 0;
    std::uint64_t ExtendedAddress = 0;
};

class CZigBeeHandler {
  public:
    enum Role : std::uint16_t { EndDevice = 1, Coordinator = 2 };

    // The process-wide coordinator, made on first use.
    static std::shared_ptr<CZigBeeHandler> GetZigBeeHandler();
    // The process-wide coordinator when one exists; never makes one.
    static std::shared_ptr<CZigBeeHandler> ExistingZigBeeHandler();
    // Closes an open link and forgets the coordinator; it is destroyed when its last user
    // (a radio detector) lets go.
    static void ReleaseZigBeeHandler();

    // Starts the housekeeping thread. Use GetZigBeeHandler; direct construction is for tests
    // and fuzzing of the receive side.
    CZigBeeHandler();
    virtual ~CZigBeeHandler();
    CZigBeeHandler(const CZigBeeHandler&) = delete;
    CZigBeeHandler& operator=(const CZigBeeHandler&) = delete;

    // 1 when a link is ready, else 0 (a module whose port fails to open counts as no link).
    std::uint16_t StartLink(std::uint16_t role);
    // The stick's disconnect result, else 0.
    std::int32_t CloseLink();
    // Makes a running StartLink give up at its next check.
    void AbortStart();
    std::uint16_t IsXBeeLink() const;
    // Link up; the coordinator of the detector's network is then address 0.
    std::uint16_t GetEndDeviceLink(std::uint64_t& coordinatorAddress) const;
    // -1 over the XBee link and when nothing could be written; the stick's send result.
    std::int32_t RawWrite(const std::uint8_t* bytes, std::uint16_t length);
    // A request whose buffer is the whole link frame carrying data; none when the data does
    // not fit one frame.
    std::unique_ptr<ProtocolRequest> MakeTx64Request(std::uint64_t destination,
                                                     std::span<const std::uint8_t> data);
    std::unique_ptr<ProtocolRequest> MakeTx16Request(std::uint16_t destination,
                                                     std::span<const std::uint8_t> data);
    void SendAssociateRequest(std::uint8_t channel, std::uint16_t panId,
                              std::uint16_t coordinatorAddress);
    void SetAssociationPermit(std::uint16_t on);
    void CloseAssociation();
    // Broadcasts the marker ("NR") and the own extended address.
    void SendDiscovery(std::string_view marker);
    void AdmitNode(std::uint64_t extendedAddress);
    void NodeLost(std::uint64_t extendedAddress);
    // 1 when the node exists and had no detector; the detector is attached.
    std::uint16_t AttachDetector(std::uint64_t extendedAddress, CZigBeeDetector* detector);
    // 1 when the node exists; its detector is cleared. With a detector given, only when that
    // detector is the one attached.
    std::uint16_t DetachDetector(std::uint64_t extendedAddress,
                                 const CZigBeeDetector* detector = nullptr);
    // out must be empty (else 0 and nothing done); fills it in list order; the node count.
    std::uint8_t GetNodeAddresses(std::vector<std::uint64_t>& out);
    // Removes every node without a detector; closes the link when none is left. 1.
    std::uint16_t PruneNodes();

    // --- XBee module link ---
    // Device paths of the registry's serial-port list whose value name contains "\VCP".
    std::vector<std::string> ListVcpPorts();
    // The path of the first port whose module answers "OK"; empty when none did.
    std::string FindCoordinatorPort();
    std::uint16_t ProbePort(const std::string& portName);
    void ConfigureModule(std::uint16_t role);
    void SerialReceiveLoop();
    void ParseXBeeBytes(const std::uint8_t* bytes, std::uint32_t count);

    // --- radio stick ---
    // 0 when connected, else non-zero.
    std::int32_t ConnectStick();
    std::int32_t ResetStick();
    // Waits at most 1000 ms for the stick's confirmation; nothing over the XBee link.
    void PurgeTransmission(std::uint8_t radioHandle);
    void SetRxOnWhenIdle(std::uint16_t on);
    void SetShortAddress();
    void StartNetwork();
    // A message from the stick: 5 header bytes (byte 0: the length from byte 5 on), the
    // code and its fields. Read only within that length.
    void HandleStickMessage(const std::uint8_t* message);

    // --- state, for the scan and for tests ---
    std::vector<RadioNode> Nodes() const;
    std::uint64_t OwnExtendedAddress() const { return ownExtendedAddress_; }
    std::uint16_t LinkUp() const { return linkUp_; }
    std::uint16_t AssociationPermitted() const { return associationPermitted_; }
    std::size_t PendingBufferCount() const;
    std::uint8_t LastAtStatus() const { return lastAtStatus_; }
    std::string LastAtCommand() const;
    bool IsStickLoaded() const;
    bool IsPortOpen() const { return portOpen_ != 0; }

    static constexpr std::uint16_t kCoordinatorPan = 0x15;
    static constexpr std::uint8_t kCoordinatorChannel = 0x15;
    static constexpr std::uint16_t kEndDevicePan = 0x0E;
    static constexpr std::uint8_t kEndDeviceChannel = 0x0E;
    // Longest detector data one frame carries.
    static constexpr std::size_t kMaxXBeeTx64Data = 244;
    static constexpr std::size_t kMaxXBeeTx16Data = 250;
    static constexpr std::size_t kMaxStickTx64Data = 228;
    static constexpr std::size_t kMaxStickTx16Data = 234;

  private:
    struct PendingBuffer {
        std::vector<std::uint8_t> Bytes;
        std::uint8_t Age = 0;
    };
    struct StickLibrary;

    static std::unique_ptr<StickLibrary> LoadStickLibrary();
    void RadioHousekeepingLoop();
    // Writes a coordinator message and keeps it until housekeeping frees it.
    void writePending(std::vector<std::uint8_t> message);
    void writeAtCommand(std::string_view command, std::uint8_t frameId,
                        std::span<const std::uint8_t> parameter);
    void writeText(std::string_view text);
    bool aborted() const { return abort_ != 0; }
    bool pauseAndCheck(std::uint32_t ms);
    std::uint8_t nextRadioHandle();
    void clearNodes();
    void appendNode(std::uint16_t number, std::uint64_t extendedAddress);
    // Hands data to the detector of the first node that matches; under the node lock, so a
    // detector is never detached while its data is delivered.
    void routeData(bool (*match)(const RadioNode&, std::uint64_t), std::uint64_t source,
                   std::span<const std::uint8_t> data);
    void dispatchXBeeFrame(const XBeeFrame& frame);
    void answerAnnouncement();
    void startStickCoordinator();
    void startStickEndDevice();
    void startXBeeEndDevice();
    void closePort();
    std::int32_t unloadStick();
    std::unique_ptr<ProtocolRequest> makeRequest(std::vector<std::uint8_t> frame,
                                                 std::uint8_t radioHandle);

    mutable std::mutex nodesLock_;
    std::list<RadioNode> nodes_;
    std::atomic<std::uint16_t> panId_{kCoordinatorPan};
    std::uint16_t ownShortAddress_ = 0;
    std::atomic<std::uint64_t> ownExtendedAddress_{0};
    std::atomic<std::uint8_t> radioHandleCounter_{0};
    mutable std::mutex pendingLock_;
    std::list<PendingBuffer> pending_;
    std::unique_ptr<platform::Event> purgeConfirm_;
    std::unique_ptr<platform::Event> housekeepingWake_;
    mutable std::mutex writeMutex_;  // every write to the link; also guards the stick library
    std::atomic<std::uint16_t> associationPermitted_{0};
    std::unique_ptr<StickLibrary> stick_;
    // The stick library, loaded and resolved when the coordinator is made (on the caller's
    // thread), so that no thread of ours enters the loader later: an unload of this library
    // runs its close while holding the loader's lock. Lent to stick_ while a link is up.
    std::unique_ptr<StickLibrary> stickAtHand_;
    std::atomic<std::uint16_t> housekeepingRun_{0};
    std::thread housekeepingThread_;
    std::unique_ptr<platform::Event> linkEvent_;
    std::atomic<std::uint16_t> linkUp_{0};
    std::atomic<std::uint16_t> portOpen_{0};
    CSerial serial_;
    XBeeFrameParser parser_;
    std::atomic<std::uint8_t> lastAtStatus_{1};
    std::array<char, 2> lastAtCommand_{};
    std::atomic<std::uint16_t> xbeeLink_{0};
    std::thread receiveThread_;
    std::mutex portMutex_;
    std::atomic<std::uint16_t> abort_{0};
    // Serialises whole starts and closes of the link (scan, production test, release).
    std::recursive_mutex linkLock_;
};

}  // namespace protocol
