// Firmware-upgrade mode: the first USB device the USB library lists, re-selected when devices
// come and go, its type, and the transfer of one firmware section.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "protocol/engine/DetectorRecords.h"

namespace protocol {

class CUSBDetector;

class CDeviceUpgrade {
  public:
    CDeviceUpgrade();  // selects the device at once
    virtual ~CDeviceUpgrade();
    CDeviceUpgrade(const CDeviceUpgrade&) = delete;
    CDeviceUpgrade& operator=(const CDeviceUpgrade&) = delete;

    void PickUsbDevice();
    std::uint32_t ReadDeviceType();
    std::uint16_t UpgradeFirmware(std::uint32_t section, std::uint32_t imageSize,
                                  std::uint8_t argument);
    FirmwareUpgradeStatus GetFirmwareUpgradationStatus();
    void AbortFirmwareUpgrade();
    std::uint16_t SetHardwareVersion(const HardwareVersion& version);

  private:
    // The selected device; it stays alive for the caller even when a device change replaces
    // it meanwhile.
    std::shared_ptr<CUSBDetector> device();

    std::uint32_t deviceType_ = 0;
    std::mutex lock_;
    std::shared_ptr<CUSBDetector> device_;
};

}  // namespace protocol
