// Serial ports on termios, and pseudo-terminal pairs for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Hardware: RTS/CTS; Software: XON/XOFF.
enum class FlowControl { None, Hardware, Software };
enum class Parity { None, Odd, Even, Mark, Space };
// OneAndHalf goes only with 5-bit bytes, Two only with 6 to 8 bits, as a UART frames them.
enum class StopBits { One, OneAndHalf, Two };

// The terminal flags of a frame: in c_cflag the byte size (CS5 to CS8), the parity enable
// (PARENB), its sense (PARODD), a fixed parity bit (CMSPAR) and the second stop bit (CSTOPB);
// in c_iflag the check of received parity (INPCK). Empty for a frame a UART cannot take.
struct FramingFlags {
    unsigned cflag = 0;
    unsigned iflag = 0;
    bool operator==(const FramingFlags&) const = default;
};
std::optional<FramingFlags> framingFlags(unsigned dataBits, Parity parity, StopBits stopBits);

class SerialPort {
  public:
    // Opens a terminal device by path, raw, 8N1, non-blocking reads. Empty when the path is
    // not a terminal or cannot be opened.
    static std::unique_ptr<SerialPort> open(const std::string& path);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    bool setSpeed(std::uint32_t baud);  // false for a speed the terminal cannot take
    bool setFlowControl(FlowControl flow);
    // Byte size 5 to 8. False (errno EINVAL, settings unchanged) for a size or a stop-bit
    // count the frame cannot take.
    bool setFraming(unsigned dataBits, Parity parity, StopBits stopBits);
    // Discards what is queued in both directions.
    void purge();

    // Returns at once with what is there (0 when nothing); -1 when the port failed.
    long read(std::span<std::uint8_t> buffer);
    // Writes all of data before returning; false when the port failed.
    bool write(std::span<const std::uint8_t> data);

    const std::string& path() const;
    int fd() const;

  private:
    SerialPort(int fd, std::string path);
    int fd_;
    std::string path_;
};

// A pseudo-terminal: the device end has a path a SerialPort can open; the controller end
// is what a simulated module reads and writes.
class PseudoTerminal {
  public:
    static std::unique_ptr<PseudoTerminal> create();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& devicePath() const;
    int controllerFd() const;

  private:
    PseudoTerminal(int fd, std::string path);
    int fd_;
    std::string path_;
};

}  // namespace platform
