// Library-wide state of the protocol library: registration, the application mode and the
// handler of each mode, made on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace protocol {

class CCommunicationHandler;
class CDeviceUpgrade;
class CTestHandler;
class CUSBDetector;

enum ApplicationMode : std::uint8_t {
    NoApplicationMode = 0,
    DetectorMode = 1,
    FirmwareUpgradeMode = 2,
    ProductionTestMode = 3,
};

std::uint8_t CurrentApplicationMode();

// The handlers, made when missing (null only when making one failed).
std::shared_ptr<CCommunicationHandler> GetCommunicationHandler();
std::shared_ptr<CDeviceUpgrade> GetDeviceUpgrade();
std::shared_ptr<CTestHandler> GetTestHandler();
// The handlers when they exist; never make one.
std::shared_ptr<CCommunicationHandler> ExistingCommunicationHandler();
std::shared_ptr<CDeviceUpgrade> ExistingDeviceUpgrade();

// Whether this process holds the library's lock, and so may reach detectors. A library cut
// off serves its program all the same, as a system without detectors: a scan ends at once
// finding none, and every export answers as for a detector not connected.
bool DevicesReachable();

void RegisterApplication(std::uint8_t mode);
void CloseApplication();

// The refresh of the active mode after a USB device came or went.
void OnDeviceChanged();

// The one USB device of the firmware-upgrade and production-test modes: the current one while
// its path stays plugged, else a new detector object for the first plugged path; none when
// nothing is plugged.
std::shared_ptr<CUSBDetector> SelectFirstUsbDevice(const std::shared_ptr<CUSBDetector>& current);

}  // namespace protocol
