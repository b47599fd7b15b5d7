/*
 * Holds the device under test and moves it one way from USB to radio: once a radio test has begun,
 * USB selection does nothing for the rest of the handler's life. Type reads and radio tests keep
 * the lock until the device has answered, so Device() and PickUsbDevice() wait for them.
 */
#include "CTestHandler.h"

#include <utility>
#include <vector>

#include "NRLibrary.h"
#include "platform/clock.h"
#include "protocol/engine/TimerManager.h"
#include "protocol/transport/CUSBDetector.h"
#include "protocol/transport/CZigBeeDetector.h"
#include "protocol/transport/CZigBeeHandler.h"

namespace protocol {

CTestHandler::~CTestHandler() {
    std::shared_ptr<CProtocolHandler> device;
    {
        std::lock_guard guard(lock_);
        device = std::move(device_);
    }
    device.reset();
    TimerManager::DestroyTimerManager();
}

std::shared_ptr<CProtocolHandler> CTestHandler::Device() {
    std::lock_guard guard(lock_);
    return device_;
}

void CTestHandler::PickUsbDevice() {
    // A replaced device is deleted after the lock is released.
    std::shared_ptr<CProtocolHandler> released;
    std::lock_guard guard(lock_);
    if (link_ != UsbLink)
        return;
    released = std::exchange(
        device_, SelectFirstUsbDevice(std::dynamic_pointer_cast<CUSBDetector>(device_)));
}

std::uint32_t CTestHandler::ReadDeviceType() {
    PickUsbDevice();
    // Fetched before the lock below is taken: lock_ is not recursive, and Device() locks it
    // itself.
    auto device = Device();
    std::lock_guard guard(lock_);
    if (device) {
        std::uint32_t type = 0;
        device->GetDeviceType(type, 0);
        if (type == 0) {
            device->ResetState();
            device->GetDeviceType(type, 1);
        }
        deviceType_ = type;
    }
    // Without a device this is the type stored last, or 0 if there was none.
    return deviceType_;
}

std::uint16_t CTestHandler::TestRadioLink(std::uint32_t kind) {
    std::shared_ptr<CProtocolHandler> released;
    std::lock_guard guard(lock_);
    // Set before the first step that can fail, so even a failed test ends USB selection. The old
    // device goes too, and an early return leaves none.
    link_ = RadioLink;
    released = std::move(device_);
    released.reset();
    if (!DevicesReachable())
        return 0;
    auto coordinator = CZigBeeHandler::GetZigBeeHandler();
    if (!coordinator || coordinator->StartLink(static_cast<std::uint16_t>(kind)) != 1)
        return 0;

    std::uint32_t expectedType = 0;
    std::uint64_t address = 0;
    if (kind == CZigBeeHandler::Coordinator) {
        platform::sleepMs(kAssociationMs);
        coordinator->CloseAssociation();
        platform::sleepMs(kAfterCloseMs);
        coordinator->SendDiscovery("NR");
        platform::sleepMs(kDiscoveryMs);
        std::vector<std::uint64_t> nodes;
        if (coordinator->GetNodeAddresses(nodes) == 0 || nodes.empty())
            return 0;
        address = nodes.front();
        expectedType = 2;
    } else if (kind == CZigBeeHandler::EndDevice) {
        if (coordinator->GetEndDeviceLink(address) == 0)
            return 0;
        platform::sleepMs(kEndDeviceSettleMs);
        device_ = std::make_shared<CZigBeeDetector>(address, 0);
        platform::sleepMs(kEndDeviceSettleMs);
        expectedType = 1;
    } else {
        return 0;
    }
    // The end-device branch has already made its device between its two waits; only the
    // coordinator branch gets here without one.
    if (!device_)
        device_ = std::make_shared<CZigBeeDetector>(address, 0);
    const std::uint16_t answered = device_->GetDeviceType(deviceType_, 1);
    return answered == 1 && deviceType_ == expectedType ? 1 : 0;
}

}  // namespace protocol
