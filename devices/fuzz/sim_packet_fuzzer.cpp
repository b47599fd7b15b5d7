// The simulated detector's side of the wire: any bytes from the library, in two chunks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "halvex_sim/detector.h"

namespace {

// Feeds each input to a fresh detector of two kinds, through a session that only counts the bytes
// sent back.
class DiscardingSession : public halvex_sim::Session {
  public:
    void write(std::span<const std::uint8_t> bytes) override { written += bytes.size(); }
    std::size_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Never run here, so timers the detectors set do not fire.
    static halvex_sim::EventLoop loop;
    // Kind 4 has the detector and mAs parts, kind 5 the dosimeter and mAs parts.
    for (std::uint8_t kind : {std::uint8_t{4}, std::uint8_t{5}}) {
        halvex_sim::Detector detector(1, {kind, 4242, halvex_sim::Link::Usb}, loop, {});
        DiscardingSession session;
        detector.attach(session);
        // Rounds down: 7 bytes split into 3 and 4, a single byte into 0 and 1.
        std::size_t half = size / 2;
        detector.receive(session, std::span<const std::uint8_t>(data, half));
        detector.receive(session, std::span<const std::uint8_t>(data + half, size - half));
    }
    return 0;
}
