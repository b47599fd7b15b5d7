/*
 * Ties one radio node, named by its 64-bit address, to the shared coordinator so that the general
 * protocol handler can talk to it. Opening attaches the object to the coordinator's entry for the
 * node, and bytes from that node are then routed to it. Requests are built by the coordinator in
 * the format of the link in use. The transport is opened before the threads start, and the
 * destructor stops the threads before it closes the transport.
 */
#include "protocol/transport/CZigBeeDetector.h"

#include "protocol/transport/CZigBeeHandler.h"

namespace protocol {

CZigBeeDetector::CZigBeeDetector(std::uint64_t radioAddress, std::uint8_t UniqueSerialFlag)
    : coordinator_(CZigBeeHandler::GetZigBeeHandler()), radioAddress_(radioAddress) {
    Initialize(UniqueSerialFlag);
    CZigBeeDetector::OpenTransport();
    StartThreads();
}

CZigBeeDetector::CZigBeeDetector(const DetectorInfo& info, std::uint64_t radioAddress,
                                 std::uint8_t UniqueSerialFlag)
    : CProtocolHandler(info),
      coordinator_(CZigBeeHandler::GetZigBeeHandler()),
      radioAddress_(radioAddress) {
    Initialize(UniqueSerialFlag);
    setConnectionKind(kRadioConnection);
    CZigBeeDetector::OpenTransport();
    StartThreads();
}

CZigBeeDetector::~CZigBeeDetector() {
    StopThreads();
    CZigBeeDetector::CloseTransport();
    ReleaseResources();
}

void CZigBeeDetector::OpenTransport() {
    setConnectionKind(kRadioConnection);
    CProtocolHandler::OpenTransport();
    // AttachDetector refuses an address that is not listed or whose entry is taken; this object
    // then gets no routed bytes.
    if (coordinator_)
        coordinator_->AttachDetector(radioAddress_, this);
}

void CZigBeeDetector::CloseTransport() {
    CProtocolHandler::CloseTransport();
    // Only this detector's own attachment: another object for the same node keeps its own.
    if (coordinator_)
        coordinator_->DetachDetector(radioAddress_, this);
}

std::unique_ptr<ProtocolRequest> CZigBeeDetector::MakeRequest(
    std::span<const std::uint8_t> packet) {
    if (!coordinator_)
        return nullptr;
    // Address 0 is what GetEndDeviceLink reports for the coordinator, which is reached by its
    // 16-bit address 0x0000.
    if (radioAddress_ == 0)
        return coordinator_->MakeTx16Request(0x0000, packet);
    return coordinator_->MakeTx64Request(radioAddress_, packet);
}

std::uint16_t CZigBeeDetector::WriteBytes(const std::uint8_t* bytes, std::uint16_t length) {
    if (coordinator_)
        coordinator_->RawWrite(bytes, length);
    return length;
}

void CZigBeeDetector::CancelTransmission(std::uint8_t radioHandle) {
    if (coordinator_)
        coordinator_->PurgeTransmission(radioHandle);
}

std::uint16_t CZigBeeDetector::SetCalibrationTable() {
    return 0;
}

// NodeLost calls this with the node lock held, so it has to stay short.
void CZigBeeDetector::GiveUp() {
    SetConnectionStatus(kConnectionLost, 0);
}

}  // namespace protocol
