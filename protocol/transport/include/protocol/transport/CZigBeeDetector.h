// The protocol engine of one detector reached over the radio link. Each packet travels as
// the data of one link frame addressed to the detector's node; replies come back through the
// coordinator's routing to OnBytesReceived.
#pragma once

#include <cstdint>
#include <memory>

#include "protocol/engine/CProtocolHandler.h"

namespace protocol {

class CZigBeeHandler;

class CZigBeeDetector : public CProtocolHandler {
  public:
    // Attaches to the node with that address (0: the coordinator of the detector's own
    // network, reached at 16-bit address 0x0000) and starts the worker.
    CZigBeeDetector(std::uint64_t radioAddress, std::uint8_t UniqueSerialFlag);
    CZigBeeDetector(const DetectorInfo& info, std::uint64_t radioAddress,
                    std::uint8_t UniqueSerialFlag);
    ~CZigBeeDetector() override;

    void OpenTransport() override;
    void CloseTransport() override;
    std::unique_ptr<ProtocolRequest> MakeRequest(std::span<const std::uint8_t> packet) override;
    std::uint16_t WriteBytes(const std::uint8_t* bytes, std::uint16_t length) override;
    void CancelTransmission(std::uint8_t radioHandle) override;
    // Not sent over the radio: 0.
    std::uint16_t SetCalibrationTable() override;
    void GiveUp() override;

    std::uint64_t GetRadioAddress() const { return radioAddress_; }

  private:
    std::shared_ptr<CZigBeeHandler> coordinator_;
    std::uint64_t radioAddress_ = 0;
};

}  // namespace protocol
