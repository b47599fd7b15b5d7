// One queued packet of a detector's request queue.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sync.h"

namespace protocol {

enum RequestState : std::int32_t {
    Done = 0,          // completed or released by a connection loss; its waiting caller or the
                       // worker removes it
    Sent = 1,          // written, awaiting its reply or time-out
    ToSend = 2,        // to be written, first time or again after a time-out
    SendOnce = 3,      // written once and removed; no reply awaited
    SendOnceLong = 4,  // written once with a 1500 ms time-out; a time-out gives up
};

struct ProtocolRequest {
    std::vector<std::uint8_t> Packet;  // exactly Length bytes, as the transport writes them
    std::uint8_t Command = 0;
    RequestState State = ToSend;
    std::uint16_t TimeoutId = 0;
    std::uint8_t Tries = 0;
    std::uint16_t Length = 0;
    std::uint8_t RadioHandle = 0;
    std::shared_ptr<platform::Event> CompletionEvent;  // only for a waiting caller
};

}  // namespace protocol
