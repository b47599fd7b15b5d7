// The radio scan: starts the link as coordinator, opens the network for 5 s, broadcasts a
// discovery, then probes every node that announced itself, on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "protocol/transport/ScanEntries.h"
#include "protocol/transport/ScanSink.h"

namespace platform {
class Event;
}

namespace protocol {

class CZigBeeDetector;
class CZigBeeHandler;

class CZigBeeEnumerate {
  public:
    using RadioScanEntries = ScanEntries<std::uint64_t, CZigBeeDetector>;

    // Starts the scan thread: ScanLoop, then sink.MarkRadioScanDone(). The sink outlives this.
    CZigBeeEnumerate(std::uint8_t UniqueSerialFlag, ScanSink& sink);
    // Stops the scan (a running link start gives up, a wait ends at once) and waits for it.
    virtual ~CZigBeeEnumerate();
    CZigBeeEnumerate(const CZigBeeEnumerate&) = delete;
    CZigBeeEnumerate& operator=(const CZigBeeEnumerate&) = delete;

    virtual void ScanLoop();
    // Drops entries whose node has gone (and their results), appends new nodes. Any thread.
    virtual void Recheck();

    static std::uint8_t RadioUniqueSerialFlag();

  private:
    bool waitStop(std::uint32_t ms);  // true when the scan is to end

    std::atomic<std::uint16_t> run_{0};
    std::unique_ptr<platform::Event> stopEvent_;
    ScanSink& sink_;
    RadioScanEntries found_;
    std::mutex coordinatorLock_;  // the coordinator against the stop
    std::shared_ptr<CZigBeeHandler> coordinator_;
    std::thread thread_;
};

}  // namespace protocol
