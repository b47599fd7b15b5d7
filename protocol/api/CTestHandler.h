// Production-test mode: one device under test, reached over USB (the first listed device) or,
// from the first radio test on, over the radio link.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "protocol/engine/CProtocolHandler.h"

namespace protocol {

class CTestHandler {
  public:
    enum Link : std::uint32_t { UsbLink = 1, RadioLink = 2 };

    CTestHandler() = default;
    virtual ~CTestHandler();
    CTestHandler(const CTestHandler&) = delete;
    CTestHandler& operator=(const CTestHandler&) = delete;

    void PickUsbDevice();
    std::uint32_t ReadDeviceType();
    std::uint16_t TestRadioLink(std::uint32_t kind);

    // The device under test; null until one is selected.
    std::shared_ptr<CProtocolHandler> Device();

    // Fixed waits of the radio test, in ms: the network is open, then closed, then the
    // discovery is answered (coordinator); the link settles before and after the device is
    // made (end device).
    static constexpr std::uint32_t kAssociationMs = 5000;
    static constexpr std::uint32_t kAfterCloseMs = 1000;
    static constexpr std::uint32_t kDiscoveryMs = 4000;
    static constexpr std::uint32_t kEndDeviceSettleMs = 3000;

  private:
    std::mutex lock_;
    std::uint32_t deviceType_ = 0;
    std::uint32_t link_ = UsbLink;
    std::shared_ptr<CProtocolHandler> device_;
};

}  // namespace protocol
