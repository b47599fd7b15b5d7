#include "protocol/transport/CSerial.h"

#include <cerrno>
#include <functional>
#include <iterator>

#include "platform/serial_port.h"

namespace protocol {

namespace {

// The system's error of the failing call, never 0.
std::uint32_t systemError() {
    return errno != 0 ? static_cast<std::uint32_t>(errno) : static_cast<std::uint32_t>(EIO);
}

}  // namespace

CSerial::CSerial() = default;

CSerial::~CSerial() {
    if (port_)
        Close();
}

std::uint32_t CSerial::Open(const std::string& portName) {
    lastError_ = 0;
    if (port_) {
        lastError_ = kAlreadyOpen;
        return lastError_;
    }
    errno = 0;
    port_ = platform::SerialPort::open(portName);
    if (!port_)
        lastError_ = systemError();
    return lastError_;
}

std::uint32_t CSerial::Close() {
    lastError_ = 0;
    port_.reset();
    return lastError_;
}

std::uint32_t CSerial::Setup(std::uint32_t baudRate, std::uint8_t dataBits, std::uint8_t parity,
                             std::uint8_t stopBits, std::uint8_t handshake) {
    lastError_ = 0;
    if (!port_) {
        lastError_ = kNoPort;
        return lastError_;
    }
    platform::FlowControl flow = platform::FlowControl::None;
    switch (handshake) {
        case 0:
            flow = platform::FlowControl::None;
            break;
        case 1:
            flow = platform::FlowControl::Hardware;
            break;
        case 2:
            flow = platform::FlowControl::Software;
            break;
        default:
            lastError_ = kInvalidArgument;
            return lastError_;
    }
    // Parity and stop bits come as the Windows codes: none, odd, even, mark, space; one, one and
    // a half, two. A code outside them is refused as the system refuses it.
    constexpr platform::Parity kParities[] = {platform::Parity::None, platform::Parity::Odd,
                                              platform::Parity::Even, platform::Parity::Mark,
                                              platform::Parity::Space};
    constexpr platform::StopBits kStopBits[] = {
        platform::StopBits::One, platform::StopBits::OneAndHalf, platform::StopBits::Two};
    if (parity >= std::size(kParities) || stopBits >= std::size(kStopBits)) {
        lastError_ = EINVAL;
        return lastError_;
    }
    errno = 0;
    // The framing first: it is what a port refuses most often, and then nothing has changed.
    if (!port_->setFraming(dataBits, kParities[parity], kStopBits[stopBits]) ||
        !port_->setSpeed(baudRate) || !port_->setFlowControl(flow))
        lastError_ = systemError();
    return lastError_;
}

std::uint32_t CSerial::transfer(std::uint32_t* count, const std::function<long()>& io) {
    lastError_ = 0;
    std::uint32_t local = 0;
    std::uint32_t& out = count != nullptr ? *count : local;
    out = 0;
    if (!port_) {
        lastError_ = kNoPort;
        return lastError_;
    }
    errno = 0;
    const long n = io();
    if (n < 0)
        lastError_ = systemError();
    else
        out = static_cast<std::uint32_t>(n);
    return lastError_;
}

std::uint32_t CSerial::Write(const std::uint8_t* bytes, std::uint32_t count,
                             std::uint32_t* written) {
    return transfer(written, [&]() -> long {
        if (count > 0 && !port_->write({bytes, count}))
            return -1;
        return count;
    });
}

std::uint32_t CSerial::Read(std::uint8_t* buffer, std::uint32_t size, std::uint32_t* read) {
    return transfer(read, [&] { return port_->read({buffer, size}); });
}

}  // namespace protocol
