// Messages from the radio stick: a count byte says how many bytes follow the 5-byte header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/transport/CZigBeeHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static protocol::CZigBeeHandler handler;
    // The library hands over exactly 5 + count bytes; the fuzzer's bytes are the code and
    // its fields.
    if (size > 255)
        return 0;
    std::vector<std::uint8_t> message(5 + size);
    message[0] = static_cast<std::uint8_t>(size);
    std::copy(data, data + size, message.begin() + 5);
    handler.HandleStickMessage(message.data());
    handler.PruneNodes();
    return 0;
}
