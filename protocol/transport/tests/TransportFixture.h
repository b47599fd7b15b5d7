// What the transport tests share: a private runtime per test, the simulator as the peer, a
// scripted XBee module on a pseudo-terminal, a recording scan sink and bounded waits.
#pragma once

#include <platform/testing/PrivateRuntime.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "halvex_sim/simulator.h"
#include "platform/serial_port.h"
#include "protocol/transport/CZigBeeDetector.h"
#include "protocol/transport/ScanSink.h"

namespace transport_test {

using Bytes = std::vector<std::uint8_t>;

// Generous bound for what should happen at once.
inline constexpr std::uint32_t kPatienceMs = 5000;

// Waits (bounded, without sleeping) until pred holds.
bool waitUntil(const std::function<bool()>& pred, std::uint32_t ms = kPatienceMs);

using platform::testing::PrivateRuntime;

// Releases the process-wide coordinator after each test.
class TransportTest : public ::testing::Test {
  protected:
    ~TransportTest() override;
    void startSimulator(std::vector<halvex_sim::DetectorConfig> detectors);

    PrivateRuntime runtime_;
    std::unique_ptr<halvex_sim::Simulator> simulator_;
};

// An XBee module played by the test on a pseudo-terminal listed in the registry: answers
// "OK" to "+++", records what the coordinator writes and sends the frames it is given.
class ScriptedModule {
  public:
    // link: the registry names a link to the terminal instead of the terminal.
    // onAnswered runs right after the first "OK" answer.
    explicit ScriptedModule(std::optional<std::filesystem::path> link = std::nullopt,
                            std::function<void()> onAnswered = {});
    ~ScriptedModule();
    void send(const Bytes& bytes);
    Bytes written();

  private:
    void run();
    const std::function<void()> onAnswered_;
    std::unique_ptr<platform::PseudoTerminal> pty_;
    std::mutex mutex_;
    Bytes written_;
    std::size_t searchFrom_ = 0;
    bool answeredOnce_ = false;
    bool stop_ = false;
    int wakeFd_[2] = {-1, -1};
    std::thread thread_;
};

// An XBee API frame around frameData (API identifier first).
Bytes frame(const Bytes& frameData);
// A detector packet (0x55, length, command, payload, XOR check).
Bytes packet(std::uint8_t command, const Bytes& payload = {});

// The device type a detector last reported (0 before any reply): what the tests route to
// detectors is an unsolicited device-type reply, packet(0x12, {type}).
std::uint32_t reportedType(protocol::CProtocolHandler& detector);

class RecordingSink : public protocol::ScanSink {
  public:
    std::uint16_t AddFoundDetector(const protocol::ScanResult& result) override;
    void RemoveFoundByPath(const std::wstring& path) override;
    void RemoveFoundByRadioAddress(std::uint32_t low, std::uint32_t high) override;
    void MarkUsbScanDone() override;
    void MarkRadioScanDone() override;
    bool RadioDetectorSeen() override;

    std::vector<protocol::ScanResult> results();
    bool waitUsbDone(std::uint32_t ms = kPatienceMs);
    bool waitRadioDone(std::uint32_t ms);
    int usbDoneCount();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<protocol::ScanResult> results_;
    int usbDone_ = 0;
    int radioDone_ = 0;
};

}  // namespace transport_test
