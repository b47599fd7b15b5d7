// Received bytes in any chunking through the receive assembler and the reply decoder.
// Input: one configuration byte (detector mode, whether a waveform transfer was asked for,
// chunk size), then the bytes as the transport received them.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/engine/CProtocolHandler.h"

namespace {

using protocol::CProtocolHandler;
using protocol::ProtocolRequest;
using protocol::RequestState;

// Sends nothing: requests and acknowledgements are dropped, so no worker is needed.
class SilentDetector final : public CProtocolHandler {
  public:
    SilentDetector() {
        Initialize(1);
        SetNameSerial(90000000u + static_cast<std::uint32_t>(::getpid()) % 10000000u);
    }
    ~SilentDetector() override { StopThreads(); }

    std::uint16_t SendAndWait(std::span<const std::uint8_t>, std::uint8_t, RequestState,
                              std::uint16_t) override {
        return 1;
    }
    std::unique_ptr<ProtocolRequest> MakeRequest(std::span<const std::uint8_t>) override {
        return nullptr;
    }
    std::uint16_t WriteBytes(const std::uint8_t*, std::uint16_t length) override { return length; }
    void CancelTransmission(std::uint8_t) override {}
    void GiveUp() override { SetConnectionStatus(protocol::kConnectionLost, 0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentDetector detector;
    if (size == 0)
        return 0;
    const std::uint8_t config = data[0];
    detector.SetDetectorMode(config % 7);
    if (config & 0x08)
        detector.SetWaveformParameters(0, 16, 1, 0);
    const std::size_t chunk = (config >> 4) == 0 ? 255 : (config >> 4) * 7;
    for (std::size_t offset = 1; offset < size; offset += chunk) {
        detector.OnBytesReceived({data + offset, std::min(chunk, size - offset)});
    }
    detector.ResetState();
    return 0;
}
