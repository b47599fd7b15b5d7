/*
 * Rebuilds packets from single bytes: start byte, length, that many body bytes, then a checksum
 * over length and body. push returns true only on the byte that completes a good packet.
 */
#include "protocol/engine/ReceiveAssembler.h"

#include "protocol/engine/Packet.h"

namespace protocol {

bool ReceiveAssembler::push(std::uint8_t b) {
    if (inPacket_) {
        if (count_ < expectedLength_) {
            buffer_[count_++] = b;
            runningCheck_ ^= b;
            return false;
        }
        const bool good = runningCheck_ == b && expectedLength_ > 0;
        inPacket_ = 0;
        count_ = 0;
        runningCheck_ = 0;
        // After a good packet the length stays, as count_ is already cleared.
        if (!good)
            expectedLength_ = 0;
        return good;
    }
    if (startSeen_) {
        expectedLength_ = b;
        runningCheck_ = b;
        count_ = 0;
        inPacket_ = 1;
        startSeen_ = 0;
        return false;
    }
    if (b == kStartByte)
        startSeen_ = 1;
    return false;
}

void ReceiveAssembler::reset() {
    startSeen_ = 0;
    inPacket_ = 0;
    expectedLength_ = 0;
    count_ = 0;
    runningCheck_ = 0;
}

}  // namespace protocol
