// Bytes from the XBee module, in chunks, through the frame parser and the dispatcher.
#include <cstddef>
#include <cstdint>

#include "protocol/transport/CZigBeeHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static protocol::CZigBeeHandler handler;
    // The first byte cuts the rest into chunks, as reads deliver them.
    const std::size_t chunk = size > 0 ? std::size_t{data[0]} + 1 : 1;
    for (std::size_t at = 1; at < size; at += chunk) {
        const std::size_t n = std::min(chunk, size - at);
        handler.ParseXBeeBytes(data + at, static_cast<std::uint32_t>(n));
    }
    handler.PruneNodes();
    return 0;
}
