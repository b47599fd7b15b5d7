// XBee API frames with escaping off: 0x7E, 16-bit length (most significant first), the
// frame data (API identifier first), checksum 0xFF minus the low byte of the data's sum.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace xbee {

using Bytes = std::vector<std::uint8_t>;

// Longest frame data the module takes; longer frames are refused.
inline constexpr std::size_t kMaxFrameData = 512;
// Longest RF data of one received frame; longer data goes out in several frames.
inline constexpr std::size_t kMaxRfData = 100;

std::uint8_t frameChecksum(std::span<const std::uint8_t> frameData);
Bytes encodeFrame(std::uint8_t apiId, std::span<const std::uint8_t> data);

struct Frame {
    std::uint8_t apiId = 0;
    Bytes data;  // after the API identifier
};

// Rebuilds frames from bytes in any chunking. Bytes outside frames are offered to
// outside() (the module's text commands travel there). A frame with a bad checksum, a zero
// length or a length above kMaxFrameData is reported and dropped.
class FrameReader {
  public:
    using FrameHandler = std::function<void(const Frame&)>;
    using ByteHandler = std::function<void(std::uint8_t)>;
    using Complaint = std::function<void(const std::string&)>;

    void feed(std::span<const std::uint8_t> bytes, const FrameHandler& onFrame,
              const ByteHandler& outside, const Complaint& complain);
    bool inFrame() const { return state_ != State::Hunting; }
    void reset();

  private:
    enum class State { Hunting, LengthHigh, LengthLow, Data, Checksum };
    State state_ = State::Hunting;
    std::size_t length_ = 0;
    Bytes data_;
};

}  // namespace xbee
