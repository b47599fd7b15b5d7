/*
 * Frames a command and its payload as a byte packet, and takes such packets back out of a byte
 * stream. On the wire a packet is the start byte, a length that counts the command and payload,
 * the command, the payload and an XOR check byte. Sender and reader share packetCheck, so they
 * agree on what the check covers. The reader keeps its state between feeds, so a packet may arrive
 * in any split. The big-endian helpers write and read the numbers inside payloads.
 */
#include "halvex_sim/packet.h"

#include <bit>
#include <stdexcept>

namespace halvex_sim {

namespace {
constexpr std::uint8_t kStart = 0x55;
}

// The start byte is not covered. Length 3, command 0x0C and payload 01 02 give 03^0C=0F, ^01=0E,
// ^02=0C, so the check byte is 0x0C.
std::uint8_t packetCheck(std::uint8_t length, std::uint8_t command,
                         std::span<const std::uint8_t> payload) {
    std::uint8_t check = length ^ command;
    for (auto byte : payload) {
        check ^= byte;
    }
    return check;
}

Bytes encodePacket(std::uint8_t command, std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxPayload) {
        throw std::length_error("packet payload of " + std::to_string(payload.size()) +
                                " bytes is longer than " + std::to_string(kMaxPayload));
    }
    // The command byte counts too, so an empty payload has length 1 and length 0 is never sent.
    // The cast keeps the value only while kMaxPayload is at most 254.
    auto length = static_cast<std::uint8_t>(payload.size() + 1);
    Bytes packet;
    packet.reserve(payload.size() + 4);
    packet.push_back(kStart);
    packet.push_back(length);
    packet.push_back(command);
    packet.insert(packet.end(), payload.begin(), payload.end());
    packet.push_back(packetCheck(length, command, payload));
    return packet;
}

void PacketReader::feed(std::span<const std::uint8_t> bytes, const PacketHandler& onPacket,
                        const Complaint& complain) {
    for (auto byte : bytes) {
        switch (state_) {
            case State::Hunting:
                if (byte == kStart) {
                    state_ = State::Length;
                }
                break;
            case State::Length:
                // A packet without a command byte would leave body_[0] below with nothing to read.
                if (byte == 0) {
                    complain("packet with length 0 dropped");
                    state_ = State::Hunting;
                    break;
                }
                length_ = byte;
                body_.clear();
                state_ = State::Body;
                break;
            case State::Body:
                // A start byte's value in here is plain data; only the length ends the body.
                body_.push_back(byte);
                if (body_.size() == length_) {
                    state_ = State::Check;
                }
                break;
            case State::Check: {
                // Set before the callbacks run, so the next byte starts a new hunt whatever the
                // check says.
                state_ = State::Hunting;
                std::span<const std::uint8_t> payload(body_.data() + 1, body_.size() - 1);
                if (packetCheck(length_, body_[0], payload) != byte) {
                    complain("packet " + hexByte(body_[0]) + " with a wrong check byte dropped");
                    break;
                }
                onPacket(Packet{body_[0], Bytes(payload.begin(), payload.end())});
                break;
            }
        }
    }
}

void PacketReader::reset() {
    state_ = State::Hunting;
    body_.clear();
}

std::string hexByte(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string{'0', 'x', kDigits[value >> 4], kDigits[value & 15]};
}

void putBe16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void putBe24(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    putBe16(out, value);
}

void putBe32(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    putBe24(out, value);
}

void putFloat(Bytes& out, float value) {
    putBe32(out, std::bit_cast<std::uint32_t>(value));
}

// Only the first four bytes count, and fewer give a smaller number: 01 02 reads as 258, an empty
// span as 0.
std::uint32_t readBe(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

float readFloat(std::span<const std::uint8_t, 4> bytes) {
    return std::bit_cast<float>(readBe(bytes));
}

}  // namespace halvex_sim
