// Receive side of the XBee API frames (escaping off): 0x7E, 16-bit length, API identifier,
// frame data, checksum. Bytes may arrive in any chunking.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace protocol {

struct XBeeFrame {
    std::uint8_t ApiId = 0;
    std::span<const std::uint8_t> Data;  // after the API identifier; valid until the next push
};

// The checksum of frame data: 0xFF minus the low byte of its sum.
std::uint8_t XBeeChecksum(std::span<const std::uint8_t> frameData);
// A whole frame around frameData (API identifier first).
std::vector<std::uint8_t> MakeXBeeFrame(std::span<const std::uint8_t> frameData);

class XBeeFrameParser {
  public:
    enum State : std::uint8_t {
        Hunting = 1,
        Length = 2,
        ApiIdentifier = 3,
        Data = 4,
        Checksum = 5
    };

    // Takes one byte; a frame whose checksum is right when it completed one.
    std::optional<XBeeFrame> push(std::uint8_t b);
    void reset() { state_ = Hunting; }
    State state() const { return state_; }

  private:
    State state_ = Hunting;
    std::uint8_t lengthIndex_ = 0;
    std::uint16_t frameLength_ = 0;
    std::uint8_t checksum_ = 0;
    std::uint8_t apiId_ = 0;
    std::uint16_t dataCount_ = 0;
    std::array<std::uint8_t, 256> buffer_{};
};

}  // namespace protocol
