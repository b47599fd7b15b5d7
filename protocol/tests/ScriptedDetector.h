// A detector engine whose transport is a scripted peer on its own thread, and the fixture
// that runs it on a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <platform/testing/Futures.h>

#include "platform/clock.h"
#include "protocol/engine/CProtocolHandler.h"
#include "protocol/engine/TimerManager.h"

namespace protocol::test {

using Bytes = std::vector<std::uint8_t>;

// How long a test waits in real time for the engine's threads before it fails.
inline constexpr auto kRealTimeBound = std::chrono::seconds(20);

// The value of a call run by EngineTest::async, waited for at most kRealTimeBound.
template <class T>
T waitFor(std::future<T>& call, const char* what) {
    return platform::testing::waitFor(call, kRealTimeBound, what);
}

// A framed packet: 0x55, L, code, payload, check.
Bytes Packet(std::uint8_t code, const Bytes& payload = {});
// The acknowledgement a detector sends for a command.
Bytes Ack(std::uint8_t command);
Bytes Concat(std::initializer_list<Bytes> parts);

struct Written {
    Bytes packet;
    std::uint32_t tick;
};

class ScriptedDetector : public CProtocolHandler {
  public:
    // Given a written packet, the bytes the peer sends back (empty: silence).
    using Responder = std::function<Bytes(const Bytes& packet)>;

    explicit ScriptedDetector(std::uint8_t uniqueSerialFlag = 1, const DetectorInfo& info = {});
    ~ScriptedDetector() override;

    std::unique_ptr<ProtocolRequest> MakeRequest(std::span<const std::uint8_t> packet) override;
    std::uint16_t WriteBytes(const std::uint8_t* bytes, std::uint16_t length) override;
    void CancelTransmission(std::uint8_t) override {}
    void GiveUp() override { SetConnectionStatus(kConnectionLost, 0); }

    void respond(Responder responder);
    // Answers each command in the table with its bytes; everything else stays unanswered.
    void respondWith(std::map<std::uint8_t, Bytes> replies);
    // Confirms every command with its acknowledgement.
    void acknowledgeEverything();
    // Hands bytes to the engine as the transport's receive thread would.
    void receive(const Bytes& bytes);

    std::vector<Written> writes();
    std::vector<Bytes> writesOf(std::uint8_t command);
    // How many acknowledgements of a reply code were written.
    std::size_t acknowledgementsOf(std::uint8_t code);
    // Waits (real time, bounded) until n packets were written; false on time-out.
    bool waitForWrites(std::size_t n);
    // Waits until the peer has answered everything written so far.
    void drain();

  private:
    void peerLoop();

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Written> writes_;
    std::deque<Bytes> pending_;
    std::size_t answered_ = 0;
    Responder responder_;
    bool stop_ = false;
    std::thread peer_;
};

// Every test runs on its own virtual clock with its own timer manager.
class EngineTest : public ::testing::Test {
  protected:
    EngineTest();
    ~EngineTest() override;

    // Runs a blocking member on another thread.
    template <class F>
    auto async(F&& f) {
        return std::async(std::launch::async, std::forward<F>(f));
    }
    void advance(std::uint32_t ms) { clock->advance(ms); }
    // Waits (real time, bounded) until n threads are parked in bounded waits of the clock.
    bool waitForWaiters(int n);
    // A serial unique to this process, so parallel tests use different sections.
    static std::uint32_t uniqueSerial();

    std::shared_ptr<platform::VirtualClock> clock;
    platform::ScopedClock scopedClock;
    std::shared_ptr<TimerManager> timers;
    std::unique_ptr<ScriptedDetector> detector;
};

}  // namespace protocol::test
