// The USB scan: probes every device the USB library lists, one after another, on a thread
// of its own, and reports each detector that answers as a ScanResult.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "protocol/transport/ScanEntries.h"
#include "protocol/transport/ScanSink.h"

namespace protocol {

class CUSBDetector;

// The paths of the plugged USB devices, as the USB library lists them; a list that cannot be
// made for want of descriptors or memory, or a device folder named that is not there, is
// noted for the program.
std::vector<std::wstring> PluggedUsbDevices();

class CUSBEnumerate {
  public:
    using UsbScanEntries = ScanEntries<std::wstring, CUSBDetector>;

    // Starts the scan thread: ScanLoop, then sink.MarkUsbScanDone(). The sink outlives this.
    CUSBEnumerate(std::uint8_t UniqueSerialFlag, ScanSink& sink);
    // Stops the walk at the next entry and waits for the thread.
    virtual ~CUSBEnumerate();
    CUSBEnumerate(const CUSBEnumerate&) = delete;
    CUSBEnumerate& operator=(const CUSBEnumerate&) = delete;

    virtual void ScanLoop();
    // After a device change while the scan runs: drops entries of vanished devices (and
    // their results), appends new devices. Any thread.
    virtual void Recheck();

    // The unique-serial flag the last USB scan was made with.
    static std::uint8_t UsbUniqueSerialFlag();

  private:
    std::atomic<std::uint16_t> run_{0};
    ScanSink& sink_;
    UsbScanEntries found_;
    std::thread thread_;
};

}  // namespace protocol
