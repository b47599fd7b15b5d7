// The protocol engine of one detector attached by USB. Packets travel over the USB interface
// library unchanged; a read thread of its own feeds every received chunk to the engine.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "protocol/engine/CProtocolHandler.h"

namespace platform {
class Event;
}

namespace protocol {

class CUSBDetector : public CProtocolHandler {
  public:
    // Opens the device at once and starts the worker and the read thread. A device that
    // cannot be opened leaves a detector whose connection status is 2 (lost).
    CUSBDetector(std::wstring_view devicePath, std::uint8_t UniqueSerialFlag);
    // The same, starting from a record found by a scan.
    CUSBDetector(const DetectorInfo& info, std::wstring_view devicePath,
                 std::uint8_t UniqueSerialFlag);
    ~CUSBDetector() override;

    void OpenTransport() override;
    void StartThreads() override;
    void ReleaseResources() override;
    void StopThreads() override;
    std::unique_ptr<ProtocolRequest> MakeRequest(std::span<const std::uint8_t> packet) override;
    std::uint16_t WriteBytes(const std::uint8_t* bytes, std::uint16_t length) override;
    void CancelTransmission(std::uint8_t radioHandle) override;
    // Ends reads and writes and closes the device; the read thread is joined only by
    // StopThreads. Used alone by the device-change check before GiveUp.
    void CloseTransport() override;
    void GiveUp() override;

    virtual void UsbReadLoop();
    // Starts the firmware transfer of that section on the engine's bulk-transfer thread.
    virtual std::uint16_t UpgradeFirmware(std::uint32_t section, std::uint32_t imageSize,
                                          std::uint8_t argument);

    const std::wstring& GetDevicePath() const { return devicePath_; }

  private:
    // Opens the device and starts the threads, or leaves nothing running.
    void start(std::uint8_t UniqueSerialFlag);
    void* handle() const;

    std::atomic<std::uint16_t> readRun_{0};
    std::thread readThread_;
    std::unique_ptr<platform::Event> ioEvent_;
    std::wstring devicePath_;
    // Guards the handle and the count of calls inside the library: a close invalidates the
    // handle, sets the event and waits until no call is left before it closes the device.
    mutable std::mutex handleLock_;
    std::atomic<void*> deviceHandle_;
    int busyCalls_ = 0;
    std::condition_variable callsDone_;
};

}  // namespace protocol
