// The XBee module's input: text commands and API frames from the host, in any chunking.
#include <cstddef>
#include <cstdint>
#include <span>

#include "xbee/xbee_module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t output = 0;
    xbee::Module::Hooks hooks;
    hooks.toHost = [&](std::span<const std::uint8_t> bytes) { output += bytes.size(); };
    hooks.transmit64 = [](std::uint64_t, std::span<const std::uint8_t>) { return true; };
    hooks.transmit16 = [](std::uint16_t, std::span<const std::uint8_t>) { return false; };
    hooks.broadcast = [](std::span<const std::uint8_t>) {};
    hooks.associate = [] { return true; };
    hooks.permit = [](bool) {};
    xbee::Module module(0x0102030405060708ull, hooks);
    // Start in API mode so most inputs reach the frame parser.
    static const std::uint8_t kSetUp[] = {'+', '+',  '+', 'A', 'T', 'A', 'P',
                                          '1', '\r', 'A', 'T', 'C', 'N', '\r'};
    module.fromHost(kSetUp);
    std::size_t third = size / 3;
    module.fromHost(std::span<const std::uint8_t>(data, third));
    module.fromHost(std::span<const std::uint8_t>(data + third, size - third));
    module.received64(0x1122334455667788ull, 0x28, std::span<const std::uint8_t>(data, size));
    return 0;
}
