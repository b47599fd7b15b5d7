// How the simulated detectors reach the library: USB devices (sockets in the device
// folder), the XBee module (a pseudo-terminal listed in the registry's serial ports) and the
// radio stick's far end (a socket that libSTKUSB.so connects to).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <platform/bound_socket.h>

#include "devices/unix_socket.h"
#include "halvex_sim/detector.h"
#include "halvex_sim/event_loop.h"
#include "xbee/xbee_module.h"

namespace platform {
class PseudoTerminal;
}

namespace halvex_sim {

using Logger = std::function<void(const std::string&)>;

// A listening socket at path, bound by the one writer (platform/bound_socket.h): never in the
// place of anything but an ended socket of the user's own, removed at its end only while it
// is still the socket made. Invalid, with the reason in error, when it cannot be.
platform::BoundSocket listenAt(const std::filesystem::path& path, std::string& error);

// One USB device: a listening socket whose connections are the detector's sessions.
class UsbDevice {
  public:
    UsbDevice(EventLoop& loop, Detector& detector, std::filesystem::path path, Logger log);
    ~UsbDevice();
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    bool plug(std::string& error);
    void unplug();
    bool plugged() const { return listener_.valid(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    class Connection;
    void accept();
    void closeConnection(Connection* connection);

    EventLoop& loop_;
    Detector& detector_;
    std::filesystem::path path_;
    Logger log_;
    platform::BoundSocket listener_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

// The radio network as the detectors see it: who is present, who has joined, and the
// announcements they send. The XBee module and the stick are its two ways to the host.
class RadioLink {
  public:
    explicit RadioLink(EventLoop& loop, Logger log);
    virtual ~RadioLink();
    RadioLink(const RadioLink&) = delete;
    RadioLink& operator=(const RadioLink&) = delete;

    void addDetector(Detector& detector);
    void setPresent(const Detector& detector, bool present);

  protected:
    class Session;
    struct Node {
        Detector* detector = nullptr;
        bool present = true;
        bool joined = false;
        std::unique_ptr<Session> session;
    };
    // The signal strength the PC's module reports in its receive frames; the detector's own
    // answer to 0x69 carries another value, so the two can be told apart.
    static constexpr std::uint8_t kRssi = 0x28;

    // Sends a detector's bytes to the host.
    virtual void toHost(const Node& node, std::span<const std::uint8_t> bytes) = 0;

    void join(Node& node);
    void leave(Node& node);
    void joinAllPresent();
    void leaveAll();
    Node* findByAddress(std::uint64_t address);
    Node* endDeviceCoordinator();
    // Makes the first present detector the network coordinator that the host joins as an
    // end device; false when there is none.
    bool startEndDeviceNetwork();
    // Data from the host for a node; the host's answers to announcements are not packets.
    void fromHost(Node& node, std::span<const std::uint8_t> data);
    static xbee::Bytes announcement(std::uint64_t address);

    EventLoop& loop_;
    Logger log_;
    std::vector<Node> nodes_;
    bool permitJoin_ = false;
    std::optional<std::size_t> coordinatorNode_;
};

// The XBee module on a pseudo-terminal, listed under HKEY_LOCAL_MACHINE
// "HARDWARE\DEVICEMAP\SERIALCOMM" with a value name containing "\VCP".
class XBeePort final : public RadioLink {
  public:
    XBeePort(EventLoop& loop, Logger log);
    ~XBeePort() override;

    bool open(std::string& error);
    const std::string& devicePath() const { return devicePath_; }
    const std::string& registryValueName() const { return valueName_; }

  private:
    void toHost(const Node& node, std::span<const std::uint8_t> bytes) override;
    void readHost();
    bool acceptSetup(const std::string& name, const xbee::Bytes& value) const;

    std::unique_ptr<platform::PseudoTerminal> terminal_;
    devices::Fd deviceEnd_;  // held open so the controller end never sees a hang-up
    std::string devicePath_;
    std::string valueName_;
    std::unique_ptr<xbee::Module> module_;
};

// The far end of the radio stick: MAC messages (count byte, code, fields) over a socket.
class StickServer final : public RadioLink {
  public:
    StickServer(EventLoop& loop, std::filesystem::path path, Logger log);
    ~StickServer() override;

    bool open(std::string& error);
    std::uint64_t address() const { return address_; }

  private:
    void toHost(const Node& node, std::span<const std::uint8_t> bytes) override;
    void accept();
    void readClient();
    void dropClient();
    void handle(std::span<const std::uint8_t> message);
    void dataRequest(std::span<const std::uint8_t> fields);
    void send(const xbee::Bytes& message);
    void indicateAssociations();

    std::filesystem::path path_;
    platform::BoundSocket listener_;
    devices::Fd client_;
    xbee::Bytes pending_;
    std::uint64_t address_ = 0x4E52535449434B01ull;
    std::uint16_t pan_ = 0;
    std::uint16_t shortAddress_ = 0;
    bool started_ = false;
};

}  // namespace halvex_sim
