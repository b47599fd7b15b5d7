// A small wrapper over one serial port (a terminal device opened by path). Every operation
// returns an error code and keeps it in the object: 0 success, 6 no port open, 1247 already
// open, 0x80070057 bad handshake code, otherwise the system's error number.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class SerialPort;
}

namespace protocol {

class CSerial {
  public:
    static constexpr std::uint32_t kNoPort = 6;
    static constexpr std::uint32_t kAlreadyOpen = 1247;
    static constexpr std::uint32_t kInvalidArgument = 0x80070057;

    CSerial();
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Opens the port; reads then return at once with whatever has arrived.
    virtual std::uint32_t Open(const std::string& portName);
    virtual std::uint32_t Close();
    // dataBits 5 to 8; parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stopBits 0 one, 1 one and
    // a half (5-bit bytes only), 2 two; handshake 0 none, 1 hardware, 2 software. A framing the
    // port cannot take leaves it as it was and returns the system's error.
    virtual std::uint32_t Setup(std::uint32_t baudRate, std::uint8_t dataBits, std::uint8_t parity,
                                std::uint8_t stopBits, std::uint8_t handshake);
    virtual std::uint32_t Write(const std::uint8_t* bytes, std::uint32_t count,
                                std::uint32_t* written = nullptr);
    virtual std::uint32_t Read(std::uint8_t* buffer, std::uint32_t size,
                               std::uint32_t* read = nullptr);

    std::uint32_t LastError() const { return lastError_; }
    bool IsOpen() const { return port_ != nullptr; }

    // The rate the port was last set to; the coordinator keeps it, this class never writes it.
    std::uint32_t BaudRate = 0;

  private:
    // One read or write: io returns the bytes moved, or -1 when the port failed.
    std::uint32_t transfer(std::uint32_t* count, const std::function<long()>& io);

    // Written by the reading and the writing thread alike.
    std::atomic<std::uint32_t> lastError_{0};
    std::unique_ptr<platform::SerialPort> port_;
};

}  // namespace protocol
