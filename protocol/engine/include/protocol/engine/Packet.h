// The detector packet: 0x55, length L (command plus payload), command, payload, XOR check.
// Multi-byte wire numbers are big-endian.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace protocol {

inline constexpr std::uint8_t kStartByte = 0x55;
inline constexpr std::size_t kMaxPacketSize = 258;  // length byte 255

// XOR of packet bytes 1 to size - 2: everything between the start and the check byte.
// size is the whole packet (up to 258 bytes, so it is not cut to 8 bits).
std::uint8_t XorChecksum(const std::uint8_t* packet, std::size_t size);

// Builds one outgoing packet. Payload beyond 254 bytes is a programming error.
class PacketBuilder {
  public:
    explicit PacketBuilder(std::uint8_t command);

    PacketBuilder& u8(std::uint32_t value);
    PacketBuilder& be16(std::uint32_t value);
    PacketBuilder& be24(std::uint32_t value);
    PacketBuilder& be32(std::uint32_t value);
    PacketBuilder& beFloat(float value);
    PacketBuilder& bytes(std::span<const std::uint8_t> data);
    // Exactly n bytes of text: shorter text is padded with NULs, longer is cut.
    PacketBuilder& text(std::string_view value, std::size_t n);

    // The finished packet with its length and check byte.
    std::vector<std::uint8_t> finish() const;

  private:
    std::vector<std::uint8_t> bytes_;
};

// A received packet body: body[0] is the reply code, body[n] payload byte pn.
// Reads past the body throw std::out_of_range, which the decoder turns into a dropped reply.
class ReplyBody {
  public:
    explicit ReplyBody(std::span<const std::uint8_t> body) : body_(body) {}

    std::size_t length() const { return body_.size(); }  // L
    std::uint8_t code() const { return at(0); }
    std::uint8_t p(std::size_t n) const { return at(n); }
    std::uint32_t be16(std::size_t n) const { return (std::uint32_t{at(n)} << 8) | at(n + 1); }
    std::uint32_t be24(std::size_t n) const { return (be16(n) << 8) | at(n + 2); }
    std::uint32_t be32(std::size_t n) const { return (be24(n) << 8) | at(n + 3); }
    float flt(std::size_t n) const;
    // Payload bytes n .. n + count - 1.
    std::span<const std::uint8_t> bytes(std::size_t n, std::size_t count) const;

  private:
    std::uint8_t at(std::size_t i) const {
        if (i >= body_.size())
            throw std::out_of_range("reply shorter than its fields");
        return body_[i];
    }
    std::span<const std::uint8_t> body_;
};

}  // namespace protocol
