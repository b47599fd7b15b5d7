/*
 * Plays the detector's side of the protocol for an engine under test. WriteBytes records each
 * packet and queues it; the peer thread takes it, asks the current responder for an answer and
 * feeds that back through OnBytesReceived. One mutex guards the records, the queue, the responder
 * and the stop flag, and one condition variable announces changes to them. EngineTest surrounds
 * this with a virtual clock and a fresh timer manager, set up before the detector and taken down
 * after it.
 */
#include "ScriptedDetector.h"

#include <unistd.h>

#include <chrono>

#include "protocol/engine/Packet.h"

namespace protocol::test {

Bytes Packet(std::uint8_t code, const Bytes& payload) {
    return PacketBuilder(code).bytes(payload).finish();
}

// Ack(0x29) has the body 1B 29, so the confirmed command is byte 3 of the packet, after 0x55, the
// length 2 and 0x1B.
Bytes Ack(std::uint8_t command) {
    return Packet(0x1B, {command});
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The peer thread starts before the body runs. That works because peer_ is the last member
// declared, so the lock, queue and flag it uses already exist; it sleeps until the first write.
ScriptedDetector::ScriptedDetector(std::uint8_t uniqueSerialFlag, const DetectorInfo& info)
    : CProtocolHandler(info), peer_([this] { peerLoop(); }) {
    Initialize(uniqueSerialFlag);
    OpenTransport();
    setConnectionKind(kUsbConnection);
    StartThreads();
}

ScriptedDetector::~ScriptedDetector() {
    // Release every waiting request, as disconnecting does, so the worker can drain.
    SetConnectionStatus(kConnectionLost, 0);
    // The engine's threads stop while the peer still runs and this class's overrides still exist.
    StopThreads();
    {
        // Set under the lock, so the peer cannot test the flag, miss the notification and then
        // sleep for good.
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    peer_.join();
}

std::unique_ptr<ProtocolRequest> ScriptedDetector::MakeRequest(
    std::span<const std::uint8_t> packet) {
    auto request = std::make_unique<ProtocolRequest>();
    request->Packet.assign(packet.begin(), packet.end());
    request->Length = static_cast<std::uint16_t>(packet.size());
    return request;
}

std::uint16_t ScriptedDetector::WriteBytes(const std::uint8_t* bytes, std::uint16_t length) {
    {
        // Both containers grow under one lock, so writes_ and pending_ keep the same order and
        // drain can compare counts.
        std::lock_guard guard(lock_);
        writes_.push_back({Bytes(bytes, bytes + length), platform::tickCount()});
        pending_.emplace_back(bytes, bytes + length);
    }
    changed_.notify_all();
    return length;
}

// The peer copies the responder for each packet it takes, so a new one applies from the next
// packet taken, even if that was written earlier.
void ScriptedDetector::respond(Responder responder) {
    std::lock_guard guard(lock_);
    responder_ = std::move(responder);
}

void ScriptedDetector::respondWith(std::map<std::uint8_t, Bytes> replies) {
    respond([replies = std::move(replies)](const Bytes& packet) {
        const auto it = replies.find(packet[2]);
        return it == replies.end() ? Bytes{} : it->second;
    });
}

void ScriptedDetector::acknowledgeEverything() {
    respond([](const Bytes& packet) {
        const std::uint8_t command = packet[2];
        // 0x1B is itself an acknowledgement; it and the codes 0x19 and 0x28 get silence.
        return command == 0x1B || command == 0x19 || command == 0x28 ? Bytes{} : Ack(command);
    });
}

void ScriptedDetector::receive(const Bytes& bytes) {
    OnBytesReceived(bytes);
}

void ScriptedDetector::peerLoop() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stop_ || !pending_.empty(); });
        // Checked before the queue, so packets still pending at shutdown stay unanswered.
        if (stop_)
            return;
        const Bytes packet = std::move(pending_.front());
        pending_.pop_front();
        const Responder responder = responder_;
        // The responder and the engine run without the lock, because either may come back into
        // writes() or WriteBytes, which take it.
        guard.unlock();
        const Bytes answer = responder ? responder(packet) : Bytes{};
        if (!answer.empty())
            OnBytesReceived(answer);
        guard.lock();
        // Counted only after the engine has taken the answer, and for silence as well; otherwise
        // drain would wait for packets that get no reply.
        ++answered_;
        changed_.notify_all();
    }
}

std::vector<Written> ScriptedDetector::writes() {
    std::lock_guard guard(lock_);
    return writes_;
}

std::vector<Bytes> ScriptedDetector::writesOf(std::uint8_t command) {
    std::vector<Bytes> packets;
    for (const Written& written : writes()) {
        if (written.packet[2] == command)
            packets.push_back(written.packet);
    }
    return packets;
}

std::size_t ScriptedDetector::acknowledgementsOf(std::uint8_t code) {
    std::size_t n = 0;
    for (const Bytes& packet : writesOf(0x1B))
        n += packet[3] == code;
    return n;
}

bool ScriptedDetector::waitForWrites(std::size_t n) {
    std::unique_lock guard(lock_);
    // Counts everything written since construction, acknowledgements included, not just what
    // follows this call.
    return changed_.wait_for(guard, kRealTimeBound, [&] { return writes_.size() >= n; });
}

void ScriptedDetector::drain() {
    std::unique_lock guard(lock_);
    // The write count is read afresh at each check, so packets written during the wait must be
    // answered too.
    changed_.wait_for(guard, kRealTimeBound, [&] { return answered_ >= writes_.size(); });
}

EngineTest::EngineTest()
    : clock(std::make_shared<platform::VirtualClock>()),
      scopedClock(clock),
      timers(TimerManager::GetTimerManager()) {
    detector = std::make_unique<ScriptedDetector>();
    detector->SetNameSerial(uniqueSerial());
}

// The detector goes first because its requests use the timers. The fixture then gives up its own
// reference before the manager is destroyed, and the virtual clock outlasts both.
EngineTest::~EngineTest() {
    detector.reset();
    timers.reset();
    TimerManager::DestroyTimerManager();
}

bool EngineTest::waitForWaiters(int n) {
    const auto deadline = std::chrono::steady_clock::now() + kRealTimeBound;
    while (clock->waiters() < n) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

std::uint32_t EngineTest::uniqueSerial() {
    // Process 12345 gives 10012345; the result always has eight digits and is the same for every
    // test in the process.
    return 10000000u + static_cast<std::uint32_t>(::getpid()) % 10000000u;
}

}  // namespace protocol::test
