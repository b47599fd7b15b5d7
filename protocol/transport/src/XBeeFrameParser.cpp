/*
 * Builds and reads the module's API frames: start byte, two length bytes, frame data and checksum.
 * The parser takes one byte at a time and moves through its states, returning a frame only when
 * the checksum fits; a bad one is dropped and it hunts for the next start byte.
 */
#include "protocol/transport/XBeeFrameParser.h"

namespace protocol {

namespace {
constexpr std::uint8_t kFrameStart = 0x7E;
}

// For 0x08, 0x01, 0x53, 0x48 the sum is 0xA4 and the checksum 0x5B. Sum and checksum together give
// 0xFF, which is what push tests.
std::uint8_t XBeeChecksum(std::span<const std::uint8_t> frameData) {
    std::uint8_t sum = 0;
    for (const std::uint8_t b : frameData)
        sum = static_cast<std::uint8_t>(sum + b);
    return static_cast<std::uint8_t>(0xFF - sum);
}

// The length covers the frame data only, so the result is four bytes longer. It is sent in 16
// bits, high byte first.
std::vector<std::uint8_t> MakeXBeeFrame(std::span<const std::uint8_t> frameData) {
    std::vector<std::uint8_t> frame;
    frame.reserve(frameData.size() + 4);
    frame.push_back(kFrameStart);
    frame.push_back(static_cast<std::uint8_t>(frameData.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(frameData.size()));
    frame.insert(frame.end(), frameData.begin(), frameData.end());
    frame.push_back(XBeeChecksum(frameData));
    return frame;
}

std::optional<XBeeFrame> XBeeFrameParser::push(std::uint8_t b) {
    switch (state_) {
        case Hunting:
            if (b == kFrameStart) {
                lengthIndex_ = 0;
                frameLength_ = 0;
                checksum_ = 0;
                dataCount_ = 0;
                apiId_ = 0;
                buffer_.fill(0);
                state_ = Length;
            }
            return std::nullopt;
        case Length:
            if (lengthIndex_ == 0) {
                frameLength_ = static_cast<std::uint16_t>(b << 8);
                lengthIndex_ = 1;
                return std::nullopt;
            }
            frameLength_ = static_cast<std::uint16_t>(frameLength_ | b);
            // An empty frame has no API identifier, and no frame data beyond the buffer fits
            // the one-byte count of the link: both are not frames.
            state_ = (frameLength_ == 0 || frameLength_ > buffer_.size()) ? Hunting : ApiIdentifier;
            return std::nullopt;
        case ApiIdentifier:
            apiId_ = b;
            checksum_ = b;
            // The length counts the API identifier, so a frame of length 1 has no data and goes
            // straight to its checksum.
            state_ = frameLength_ == 1 ? Checksum : Data;
            return std::nullopt;
        case Data:
            checksum_ = static_cast<std::uint8_t>(checksum_ + b);
            // The length was checked against the buffer size, so this index stays inside it.
            buffer_[dataCount_++] = b;
            if (dataCount_ == frameLength_ - 1)
                state_ = Checksum;
            return std::nullopt;
        case Checksum:
            state_ = Hunting;
            checksum_ = static_cast<std::uint8_t>(checksum_ + b);
            if (checksum_ != 0xFF)
                return std::nullopt;
            // The data is a view of buffer_, which is cleared at the next start byte; a caller
            // that keeps it longer must copy it.
            return XBeeFrame{apiId_, {buffer_.data(), dataCount_}};
    }
    state_ = Hunting;
    return std::nullopt;
}

}  // namespace protocol
