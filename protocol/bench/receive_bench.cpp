// Bytes per second through the receive assembler and the reply decoder for the reply mix of a
// measurement (status reports, readings, battery, waveform blocks), beside a plain memcpy of
// the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "protocol/engine/CProtocolHandler.h"
#include "protocol/engine/Packet.h"
#include "protocol/engine/TimerManager.h"

namespace {

using protocol::PacketBuilder;

// A detector whose transport discards what the worker writes (the acknowledgements).
class DiscardingDetector final : public protocol::CProtocolHandler {
  public:
    // Initialize creates the queue lock and the wake event that the worker uses, so it has to come
    // before StartThreads.
    DiscardingDetector() {
        Initialize(1);
        SetNameSerial(80000000);
        StartThreads();
    }
    // Stops the worker while this class still exists. In the base destructor its calls to
    // WriteBytes and GiveUp would no longer reach these overrides.
    ~DiscardingDetector() override { StopThreads(); }

    // Copies the packet, because an acknowledgement is sent without waiting and the caller's bytes
    // may be gone before the worker writes it.
    std::unique_ptr<protocol::ProtocolRequest> MakeRequest(
        std::span<const std::uint8_t> packet) override {
        auto request = std::make_unique<protocol::ProtocolRequest>();
        request->Packet.assign(packet.begin(), packet.end());
        request->Length = static_cast<std::uint16_t>(packet.size());
        return request;
    }
    // Reports the full length as written.
    std::uint16_t WriteBytes(const std::uint8_t*, std::uint16_t length) override { return length; }
    void CancelTransmission(std::uint8_t) override {}
    void GiveUp() override { SetConnectionStatus(protocol::kConnectionLost, 0); }
};

// One exposure has 1092 payload bytes, 964 of them in the four waveform blocks of 241, so the
// blocks dominate the result at about 88 percent.
std::vector<std::uint8_t> replyMix() {
    std::vector<std::uint8_t> bytes;
    auto add = [&](const PacketBuilder& packet) {
        const auto p = packet.finish();
        bytes.insert(bytes.end(), p.begin(), p.end());
    };
    for (int exposure = 0; exposure < 20; ++exposure) {
        add(PacketBuilder(0x0C).u8(0).u8(1).u8(0));
        add(PacketBuilder(0x0C).u8(0).u8(2).u8(50));
        add(PacketBuilder(0x0C).u8(0).u8(3).u8(100));
        PacketBuilder measured(0x0D);
        for (int i = 0; i < 35; ++i)
            measured.u8(i);
        add(measured);
        PacketBuilder dosimeter(0x56);
        for (int i = 0; i < 80; ++i)
            dosimeter.u8(i == 0 ? 3 : i);
        add(dosimeter);
        add(PacketBuilder(0x0B).u8(1).u8(80).u8(0).u8(0));
        // Waveform blocks without an open transfer: assembled and checked, not stored.
        for (int block = 0; block < 4; ++block) {
            PacketBuilder waveform(0x23);
            waveform.u8(block);
            for (int i = 0; i < 240; ++i)
                waveform.u8(i);
            add(waveform);
        }
    }
    return bytes;
}

void BM_OnBytesReceived(benchmark::State& state) {
    const auto bytes = replyMix();
    // Declared before the detector, so that this handle is released only after the detector has
    // stopped its worker.
    const auto timers = protocol::TimerManager::GetTimerManager();
    DiscardingDetector detector;
    for (auto _ : state) {
        // Feeds pieces of 255 bytes, the last one shorter. Packets straddle the cuts, so the
        // assembler has to carry a partial packet from one call to the next.
        for (std::size_t offset = 0; offset < bytes.size(); offset += 255) {
            const std::size_t n = std::min<std::size_t>(255, bytes.size() - offset);
            detector.OnBytesReceived({bytes.data() + offset, n});
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OnBytesReceived);

// Copies the same mix, so that its rate can be set directly against the one above.
void BM_Memcpy(benchmark::State& state) {
    const auto bytes = replyMix();
    std::vector<std::uint8_t> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        // These two calls make the copy count as used. Without them the compiler could drop it and
        // the loop would measure nothing.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Memcpy);

}  // namespace
