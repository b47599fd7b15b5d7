// Detector packets on the detectors' side: 0x55, length, command, payload, XOR check byte.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace halvex_sim {

using Bytes = std::vector<std::uint8_t>;

// Longest payload a packet can carry: the length byte counts the command byte too.
inline constexpr std::size_t kMaxPayload = 254;

// XOR of the length byte, the command byte and the payload.
std::uint8_t packetCheck(std::uint8_t length, std::uint8_t command,
                         std::span<const std::uint8_t> payload);

// A whole packet. Raises std::length_error for a payload above kMaxPayload.
Bytes encodePacket(std::uint8_t command, std::span<const std::uint8_t> payload = {});

struct Packet {
    std::uint8_t command = 0;
    Bytes payload;
};

// Rebuilds packets from bytes in any chunking. A packet with a wrong check byte or a zero
// length is reported through the complaint and dropped; bytes between packets other than
// the start byte are skipped.
class PacketReader {
  public:
    using PacketHandler = std::function<void(const Packet&)>;
    using Complaint = std::function<void(const std::string&)>;

    void feed(std::span<const std::uint8_t> bytes, const PacketHandler& onPacket,
              const Complaint& complain);
    void reset();

  private:
    enum class State { Hunting, Length, Body, Check };
    State state_ = State::Hunting;
    std::uint8_t length_ = 0;
    Bytes body_;
};

// "0x0C": a byte as log messages show it.
std::string hexByte(std::uint8_t value);

// Big-endian writers used by every reply.
void putBe16(Bytes& out, std::uint32_t value);
void putBe24(Bytes& out, std::uint32_t value);
void putBe32(Bytes& out, std::uint32_t value);
void putFloat(Bytes& out, float value);  // IEEE-754 single, most significant byte first
std::uint32_t readBe(std::span<const std::uint8_t> bytes);  // up to 4 bytes
float readFloat(std::span<const std::uint8_t, 4> bytes);

}  // namespace halvex_sim
