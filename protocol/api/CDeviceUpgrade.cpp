/*
 * Keeps one selected USB device behind a lock and passes firmware transfers, status queries and
 * version writes on to it. Each of these calls takes its own shared reference first and talks to
 * the device with the lock free, so a device change can replace the selection while a call is
 * under way. Without a device they return 0, report FirmwareNever or do nothing.
 */
#include "CDeviceUpgrade.h"

#include <utility>

#include "NRLibrary.h"
#include "protocol/engine/TimerManager.h"
#include "protocol/transport/CUSBDetector.h"

namespace protocol {

CDeviceUpgrade::CDeviceUpgrade() {
    PickUsbDevice();
}

CDeviceUpgrade::~CDeviceUpgrade() {
    std::shared_ptr<CUSBDetector> device;
    {
        std::lock_guard guard(lock_);
        device = std::move(device_);
    }
    device.reset();
    TimerManager::DestroyTimerManager();
}

void CDeviceUpgrade::PickUsbDevice() {
    // A replaced device is deleted after the lock is released.
    std::shared_ptr<CUSBDetector> released;
    // Locals die in reverse order, so guard unlocks before released drops the old device; swapping
    // the two declarations would run its teardown under the lock.
    std::lock_guard guard(lock_);
    deviceType_ = 0;
    released = std::exchange(device_, SelectFirstUsbDevice(device_));
}

std::shared_ptr<CUSBDetector> CDeviceUpgrade::device() {
    std::lock_guard guard(lock_);
    return device_;
}

std::uint32_t CDeviceUpgrade::ReadDeviceType() {
    PickUsbDevice();
    auto selected = device();
    if (!selected)
        return 0;
    std::uint32_t type = 0;
    selected->GetDeviceType(type, 0);
    // Zero counts as no type: the state is reset and the device asked once more, now with 1.
    if (type == 0) {
        selected->ResetState();
        selected->GetDeviceType(type, 1);
    }
    std::lock_guard guard(lock_);
    deviceType_ = type;
    return type;
}

std::uint16_t CDeviceUpgrade::UpgradeFirmware(std::uint32_t section, std::uint32_t imageSize,
                                              std::uint8_t argument) {
    auto selected = device();
    return selected ? selected->UpgradeFirmware(section, imageSize, argument) : 0;
}

FirmwareUpgradeStatus CDeviceUpgrade::GetFirmwareUpgradationStatus() {
    FirmwareUpgradeStatus status{0, FirmwareNever};
    if (auto selected = device())
        selected->GetFirmwareUpgradationStatus(status);
    return status;
}

void CDeviceUpgrade::AbortFirmwareUpgrade() {
    if (auto selected = device())
        selected->AbortFirmwareUpgrade();
}

std::uint16_t CDeviceUpgrade::SetHardwareVersion(const HardwareVersion& version) {
    auto selected = device();
    return selected ? selected->SetHardwareVersion(version) : 0;
}

}  // namespace protocol
