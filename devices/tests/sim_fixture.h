// What the device tests share: a private runtime folder per test, a simulator on it, and
// bounded waits that never sleep.
#pragma once

#include <platform/testing/PrivateRuntime.h>

#include <gtest/gtest.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NRUSBInterface.h"
#include "devices/unix_socket.h"
#include "halvex_sim/detector.h"
#include "halvex_sim/packet.h"
#include "halvex_sim/simulator.h"

namespace devices_test {

using halvex_sim::Bytes;

// Generous bound for anything that should happen at once.
inline constexpr std::uint32_t kPatienceMs = 5000;

using platform::testing::PrivateRuntime;

// A timer descriptor that becomes readable after ms: the event of a bounded USB read.
class Deadline {
  public:
    explicit Deadline(std::uint32_t ms);
    int fd() const { return fd_.get(); }

  private:
    devices::Fd fd_;
};

// A simulator on a private runtime with its messages collected.
class SimFixture : public ::testing::Test {
  protected:
    // The simulator logs as it ends: it goes before the messages it logs into.
    ~SimFixture() override { simulator_.reset(); }
    void startSimulator(std::vector<halvex_sim::DetectorConfig> detectors,
                        std::uint32_t periodMs = 0, std::uint32_t holdMs = 0);
    std::string run(const std::string& command) { return simulator_->execute(command); }
    std::vector<std::string> messages();
    bool waitForMessage(const std::string& part);

    PrivateRuntime runtime_;
    std::unique_ptr<halvex_sim::Simulator> simulator_;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
};

// A session that records every chunk a detector writes, for a detector driven in-process.
class RecordingSession : public halvex_sim::Session {
  public:
    void write(std::span<const std::uint8_t> bytes) override {
        chunks.emplace_back(bytes.begin(), bytes.end());
    }
    std::vector<Bytes> chunks;
};

// One USB device opened through the USB interface library.
class UsbDevice {
  public:
    explicit UsbDevice(const std::filesystem::path& path);
    ~UsbDevice();
    bool open() const { return handle_ != NRUSB_INVALID_HANDLE; }
    void write(const Bytes& bytes);
    // The next packet from the detector, whole; empty when none came in time.
    Bytes nextPacket(std::uint32_t ms = kPatienceMs);
    // Acknowledges a packet of the detector as the library does.
    void acknowledge(std::uint8_t command);
    NRUSB_HANDLE handle() const { return handle_; }

  private:
    NRUSB_HANDLE handle_;
    Bytes pending_;
};

// A request packet built by hand, so the tests do not share the simulator's coder.
Bytes request(std::uint8_t command, const Bytes& payload = {});
std::string hex(const Bytes& bytes);
// A packet of the detector as "CC PAYLOAD" (a payload above 48 bytes as its length and check
// sum), or "not a packet: ..." when its framing is wrong.
std::string packetText(const Bytes& packet);

}  // namespace devices_test
