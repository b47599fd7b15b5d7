// The coordinator's outgoing messages on both link kinds, and the loaded stick library.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "STKUSB.h"
#include "platform/dynamic_library.h"
#include "protocol/transport/CZigBeeHandler.h"

namespace protocol {

namespace xbee {

// bytes may be at most 8, since a larger count would shift the 64-bit value by 64 bits or more.
void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes);
// Returns a complete frame with start byte, length and checksum, ready to be written to the port.
// The same holds for the two Tx builders below.
std::vector<std::uint8_t> AtCommandFrame(std::string_view command, std::uint8_t frameId,
                                         std::span<const std::uint8_t> parameter);
// The caller picks the builder by the kind of address it has for the node; data is copied into the
// frame, so it need not outlive the call.
std::vector<std::uint8_t> Tx64Frame(std::uint64_t destination, std::span<const std::uint8_t> data);
std::vector<std::uint8_t> Tx16Frame(std::uint16_t destination, std::span<const std::uint8_t> data);

}  // namespace xbee

namespace stick {

// Differs from DataRequest16 in the width of the destination only; the source is a 64-bit address
// in both.
std::vector<std::uint8_t> DataRequest64(std::uint16_t panId, std::uint64_t source,
                                        std::uint64_t destination,
                                        std::span<const std::uint8_t> data, std::uint8_t handle);
std::vector<std::uint8_t> DataRequest16(std::uint16_t panId, std::uint64_t source,
                                        std::uint16_t destination,
                                        std::span<const std::uint8_t> data, std::uint8_t handle);
std::vector<std::uint8_t> Discovery(std::string_view marker, std::uint16_t ownShortAddress,
                                    std::uint64_t ownExtendedAddress, std::uint8_t handle);
std::vector<std::uint8_t> AssociateResponse(std::uint64_t device, std::uint8_t status);
// The own address from the connect text: hexadecimal bytes separated by colons, the first
// one least significant.
std::uint64_t ParseConnectText(std::string_view text);

}  // namespace stick

// The function pointers are usable only while Library stays loaded, so both have to be kept and
// dropped together. Each one is null until it has been filled in.
struct CZigBeeHandler::StickLibrary {
    std::unique_ptr<platform::DynamicLibrary> Library;
    STKNSendFn Send = nullptr;
    STKNConnectFn Connect = nullptr;
    STKNDisconnectFn Disconnect = nullptr;
    STKNResetFn Reset = nullptr;
    STKNConfigFn Config = nullptr;
    STKNFreeFn Free = nullptr;
    STKPnpEventFn PnpEvent = nullptr;
    STKPowerEventFn PowerEvent = nullptr;
};

}  // namespace protocol
