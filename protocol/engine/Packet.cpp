/*
 * Builds outgoing packets and reads values from reply bodies. Fields are appended high byte first
 * behind a start byte, a provisional length and the command; finish then sets the length and adds
 * the checksum.
 */
#include "protocol/engine/Packet.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace protocol {

std::uint8_t XorChecksum(const std::uint8_t* packet, std::size_t size) {
    std::uint8_t check = 0;
    // Skips the start byte and the last byte, the checksum's own place: length 0x01 and command
    // 0x44 give 0x45.
    for (std::size_t i = 1; i + 1 < size; ++i)
        check ^= packet[i];
    return check;
}

PacketBuilder::PacketBuilder(std::uint8_t command) : bytes_{kStartByte, 1, command} {}

PacketBuilder& PacketBuilder::u8(std::uint32_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    return *this;
}

PacketBuilder& PacketBuilder::be16(std::uint32_t value) {
    return u8(value >> 8).u8(value);
}

PacketBuilder& PacketBuilder::be24(std::uint32_t value) {
    return u8(value >> 16).be16(value);
}

PacketBuilder& PacketBuilder::be32(std::uint32_t value) {
    return u8(value >> 24).be24(value);
}

PacketBuilder& PacketBuilder::beFloat(float value) {
    return be32(std::bit_cast<std::uint32_t>(value));
}

PacketBuilder& PacketBuilder::bytes(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

PacketBuilder& PacketBuilder::text(std::string_view value, std::size_t n) {
    // Writes exactly n bytes, cutting longer text and padding shorter text with zeros.
    for (std::size_t i = 0; i < n; ++i)
        u8(i < value.size() ? std::uint8_t(value[i]) : 0);
    return *this;
}

std::vector<std::uint8_t> PacketBuilder::finish() const {
    assert(bytes_.size() <= kMaxPacketSize - 1);
    // Works on a copy, so the builder stays unchanged. The length counts neither itself nor the
    // start byte.
    std::vector<std::uint8_t> packet = bytes_;
    packet[1] = static_cast<std::uint8_t>(packet.size() - 2);
    packet.push_back(0);
    packet.back() = XorChecksum(packet.data(), packet.size());
    return packet;
}

float ReplyBody::flt(std::size_t n) const {
    return std::bit_cast<float>(be32(n));
}

std::span<const std::uint8_t> ReplyBody::bytes(std::size_t n, std::size_t count) const {
    // Checks the last index through at(), since subspan does no checking; a count of 0 has none.
    if (count > 0)
        at(n + count - 1);
    return body_.subspan(n, count);
}

}  // namespace protocol
