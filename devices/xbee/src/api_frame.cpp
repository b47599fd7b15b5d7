/*
 * Turns API identifiers and data into wire frames and turns a byte stream back into them. Both
 * directions run frameChecksum over the same bytes, the identifier and what follows it. The reader
 * handles one byte at a time, and its state, length and collected data stay in members between
 * calls, so a frame may begin in one feed() and end in another.
 */
#include "xbee/api_frame.h"

#include <stdexcept>

namespace xbee {

namespace {
constexpr std::uint8_t kStart = 0x7E;
}

// The sum wraps at 8 bits. For 08 01 41 50 it is 0x9A, so the checksum is 0x65.
std::uint8_t frameChecksum(std::span<const std::uint8_t> frameData) {
    std::uint8_t sum = 0;
    for (auto byte : frameData) {
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    return static_cast<std::uint8_t>(0xFF - sum);
}

Bytes encodeFrame(std::uint8_t apiId, std::span<const std::uint8_t> data) {
    // The identifier counts towards the limit, which leaves 511 bytes for data.
    if (data.size() + 1 > kMaxFrameData) {
        throw std::length_error("frame data longer than " + std::to_string(kMaxFrameData));
    }
    Bytes frameData;
    frameData.reserve(data.size() + 1);
    frameData.push_back(apiId);
    frameData.insert(frameData.end(), data.begin(), data.end());
    Bytes frame;
    frame.reserve(frameData.size() + 4);
    frame.push_back(kStart);
    // The length covers the identifier and data but not the start byte, length or checksum: 300
    // goes out as 01 2C.
    frame.push_back(static_cast<std::uint8_t>(frameData.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(frameData.size()));
    frame.insert(frame.end(), frameData.begin(), frameData.end());
    frame.push_back(frameChecksum(frameData));
    return frame;
}

void FrameReader::feed(std::span<const std::uint8_t> bytes, const FrameHandler& onFrame,
                       const ByteHandler& outside, const Complaint& complain) {
    for (auto byte : bytes) {
        switch (state_) {
            case State::Hunting:
                if (byte == kStart) {
                    state_ = State::LengthHigh;
                } else {
                    outside(byte);
                }
                break;
            case State::LengthHigh:
                length_ = std::size_t{byte} << 8;
                state_ = State::LengthLow;
                break;
            case State::LengthLow:
                length_ |= byte;
                // Zero has to be refused here: the Data state compares sizes after adding a byte,
                // so it would never reach a length of 0.
                if (length_ == 0 || length_ > kMaxFrameData) {
                    complain("API frame with length " + std::to_string(length_) + " dropped");
                    state_ = State::Hunting;
                    break;
                }
                data_.clear();
                state_ = State::Data;
                break;
            case State::Data:
                data_.push_back(byte);
                if (data_.size() == length_) {
                    state_ = State::Checksum;
                }
                break;
            case State::Checksum:
                // The reader is hunting again before the handler runs, so a handler may call
                // reset().
                state_ = State::Hunting;
                if (frameChecksum(data_) != byte) {
                    complain("API frame with a bad checksum dropped");
                    break;
                }
                // The handler gets a copy, which a reset() cannot empty. data_[0] exists because
                // the length was at least 1.
                onFrame(Frame{data_[0], Bytes(data_.begin() + 1, data_.end())});
                break;
        }
    }
}

void FrameReader::reset() {
    state_ = State::Hunting;
    data_.clear();
}

}  // namespace xbee
