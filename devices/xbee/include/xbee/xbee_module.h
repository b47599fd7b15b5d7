// The simulated XBee 802.15.4 module: what sits at the far end of the serial port. It
// answers "+++" and its text commands, then speaks API frames: AT commands with their
// responses, modem status, transmit requests handed to the air, received data handed back
// as receive frames.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "xbee/api_frame.h"

namespace xbee {

inline constexpr std::uint64_t kBroadcast = 0xFFFF;

class Module {
  public:
    // What the module reaches: the host (the serial port) and the air.
    struct Hooks {
        std::function<void(std::span<const std::uint8_t>)> toHost;
        // Data sent to a 64-bit or 16-bit address; false when nobody acknowledged it.
        std::function<bool(std::uint64_t, std::span<const std::uint8_t>)> transmit64;
        std::function<bool(std::uint16_t, std::span<const std::uint8_t>)> transmit16;
        // The broadcast of a discovery.
        std::function<void(std::span<const std::uint8_t>)> broadcast;
        // Asked to join a network as an end device; true when a coordinator answered.
        std::function<bool()> associate;
        // Association permit changed (coordinator role).
        std::function<void(bool)> permit;
        // Asked before a register is written (text command or AT frame); false refuses the
        // value: the register keeps its value and the command is answered with an error.
        std::function<bool(const std::string&, const Bytes&)> accept;
        std::function<void(const std::string&)> log;
    };

    Module(std::uint64_t address, Hooks hooks);

    // Bytes the host wrote to the port.
    void fromHost(std::span<const std::uint8_t> bytes);

    // Data received over the air, handed to the host as receive frames of at most
    // kMaxRfData bytes each.
    void received64(std::uint64_t source, std::uint8_t rssi, std::span<const std::uint8_t> data);
    void received16(std::uint16_t source, std::uint8_t rssi, std::span<const std::uint8_t> data);
    void modemStatus(std::uint8_t status);

    bool apiMode() const { return mode_ == Mode::Api; }
    bool coordinator() const;
    bool associationPermitted() const;
    std::uint64_t address() const { return address_; }

  private:
    enum class Mode { Transparent, Command, Api };

    void outsideFrame(std::uint8_t byte);
    void textCommand(const std::string& line);
    void apiFrame(const Frame& frame);
    void atFrame(const Frame& frame);
    void transmitFrame(const Frame& frame, bool wide);
    void toHost(std::uint8_t apiId, std::span<const std::uint8_t> data);
    // Receive frames of one API identifier: the header, then at most kMaxRfData bytes each.
    void received(std::uint8_t apiId, const Bytes& header, std::span<const std::uint8_t> data);
    void powerUp();
    void log(const std::string& message) const;

    std::uint64_t address_;
    Hooks hooks_;
    Mode mode_ = Mode::Transparent;
    FrameReader reader_;
    std::string text_;
    int pluses_ = 0;
    std::map<std::string, Bytes> registers_;
};

}  // namespace xbee
