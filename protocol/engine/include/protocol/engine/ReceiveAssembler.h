// Rebuilds whole packets from received bytes in any chunking and checks their check byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace protocol {

class ReceiveAssembler {
  public:
    // Takes one byte. True when it completed a packet whose check byte is right; the packet's
    // body (command and payload, L bytes) is then body() until the next call.
    // A packet with length 0 has no command byte and is dropped.
    bool push(std::uint8_t b);

    std::span<const std::uint8_t> body() const { return {buffer_.data(), expectedLength_}; }

    void reset();

  private:
    std::uint16_t startSeen_ = 0;
    std::uint16_t inPacket_ = 0;
    std::uint8_t expectedLength_ = 0;
    std::uint8_t count_ = 0;
    std::uint8_t runningCheck_ = 0;
    std::array<std::uint8_t, 255> buffer_{};
};

}  // namespace protocol
