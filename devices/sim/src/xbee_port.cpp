/*
 * Presents an XBee module on a pseudo-terminal and lists it in the registry as a serial port.
 * open() sets up the terminal, the module with its hooks, the loop watch and the registry value;
 * the destructor removes the watch and the value. Host bytes pass through readHost() into the
 * module, which reaches the nodes through the hooks. Node output enters the module through
 * toHost(), and the module's own output is written to the terminal by the hook of the same name.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>

#include "halvex_sim/links.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/serial_port.h"

namespace halvex_sim {

namespace {
// The key under which Windows lists its serial ports, one value per port.
const char* const kSerialPorts = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr std::uint64_t kModuleAddress = 0x4E52584245450001ull;
}  // namespace

XBeePort::XBeePort(EventLoop& loop, Logger log) : RadioLink(loop, std::move(log)) {}

// The set-up the link gives the PC's module: 57600 baud (BD 6), API mode 1, channel and PAN
// identifier 0x15, no sleep. Any other value of these is refused.
bool XBeePort::acceptSetup(const std::string& name, const xbee::Bytes& value) const {
    static const std::map<std::string, xbee::Bytes> kExpected = {
        {"BD", {6}}, {"AP", {1}}, {"CH", {0x15}}, {"ID", {0x15}}, {"SM", {0}}};
    // A name outside the table is accepted with any value. CH with 0x15 passes, while CH with 0x14
    // is refused.
    auto it = kExpected.find(name);
    return it == kExpected.end() || it->second == value;
}

XBeePort::~XBeePort() {
    if (terminal_) {
        loop_.unwatch(terminal_->controllerFd());
    }
    leaveAll();
    // An empty name means nothing was listed, so there is nothing to delete.
    if (!valueName_.empty()) {
        try {
            // An exception leaving a destructor would end the program, so a failure is only
            // logged.
            platform::Registry::deleteValue(platform::Hive::LocalMachine, kSerialPorts, valueName_);
        } catch (const platform::PlatformError& error) {
            log_(std::string("xbee: cannot remove the serial port from the registry: ") +
                 error.what());
        }
    }
}

bool XBeePort::open(std::string& error) {
    terminal_ = platform::PseudoTerminal::create();
    if (!terminal_) {
        error = "cannot make a pseudo-terminal for the XBee module";
        return false;
    }
    devicePath_ = terminal_->devicePath();
    // Held open so the terminal does not report a hang-up whenever no other program has the port
    // open. O_NOCTTY keeps it from becoming this process's controlling terminal.
    deviceEnd_ = devices::Fd(::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (deviceEnd_) {
        // Raw mode turns off echo, line buffering and character translation, which would corrupt
        // binary frames.
        termios raw{};
        if (::tcgetattr(deviceEnd_.get(), &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(deviceEnd_.get(), TCSANOW, &raw);
        }
    }
    // Adds non-blocking mode while keeping the other flags; the write loop below depends on
    // getting EAGAIN when the terminal is full.
    int flags = ::fcntl(terminal_->controllerFd(), F_GETFL);
    ::fcntl(terminal_->controllerFd(), F_SETFL, flags | O_NONBLOCK);

    xbee::Module::Hooks hooks;
    hooks.toHost = [this](std::span<const std::uint8_t> bytes) {
        // A serial line drops what its reader does not take in time, as a UART overruns.
        constexpr int kReaderPatienceMs = 50;
        std::size_t done = 0;
        // Goes on after partial writes and interrupted calls. When the terminal is full it waits
        // up to 50 ms for room, holding up the event loop meanwhile, then gives up on the rest.
        while (done < bytes.size()) {
            ssize_t n =
                ::write(terminal_->controllerFd(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd entry{terminal_->controllerFd(), POLLOUT, 0};
                if (::poll(&entry, 1, kReaderPatienceMs) <= 0) {
                    log_("xbee: the host does not read its port; output dropped");
                    return;
                }
            } else if (n < 0 && errno != EINTR) {
                return;
            }
        }
    };
    hooks.transmit64 = [this](std::uint64_t address, std::span<const std::uint8_t> data) {
        Node* node = findByAddress(address);
        if (node == nullptr) {
            return false;
        }
        fromHost(*node, data);
        return true;
    };
    // Address 0 is the coordinator's, the only short address that reaches a node.
    hooks.transmit16 = [this](std::uint16_t address, std::span<const std::uint8_t> data) {
        Node* node = address == 0 ? endDeviceCoordinator() : nullptr;
        if (node == nullptr) {
            return false;
        }
        fromHost(*node, data);
        return true;
    };
    // Answers the same NR query as the stick's data request, each joined node replying under its
    // own 64-bit address.
    hooks.broadcast = [this](std::span<const std::uint8_t> data) {
        if (data.size() < 2 || data[0] != 'N' || data[1] != 'R') {
            return;
        }
        for (auto& node : nodes_) {
            if (node.joined) {
                auto answer = announcement(node.detector->radioAddress());
                module_->received64(node.detector->radioAddress(), kRssi, answer);
            }
        }
    };
    hooks.associate = [this] {
        if (!startEndDeviceNetwork()) {
            return false;
        }
        // The network's coordinator announces itself once the module has joined.
        loop_.after(10, [this] {
            // Looked up when the timer fires, since the coordinator may have left in the meantime.
            if (Node* node = endDeviceCoordinator()) {
                module_->received16(0, kRssi, announcement(node->detector->radioAddress()));
            }
        });
        return true;
    };
    // Turning this on also joins the nodes already present; turning it off only clears the flag.
    hooks.permit = [this](bool on) {
        permitJoin_ = on;
        if (on) {
            joinAllPresent();
        }
    };
    hooks.accept = [this](const std::string& name, const xbee::Bytes& value) {
        return acceptSetup(name, value);
    };
    hooks.log = log_;
    module_ = std::make_unique<xbee::Module>(kModuleAddress, std::move(hooks));
    // Watched only once module_ exists, because readHost() uses it without a check.
    loop_.watch(terminal_->controllerFd(), POLLIN, [this](short) { readHost(); });

    // Listed as a virtual COM port; the value's data is the port's device path.
    static std::atomic<int> ports{0};
    // The process id separates running simulators and the counter separates ports within one: the
    // first port of process 1234 is \Device\VCP1234_1.
    valueName_ = "\\Device\\VCP" + std::to_string(::getpid()) + "_" + std::to_string(++ports);
    try {
        platform::Registry::setValue(platform::Hive::LocalMachine, kSerialPorts, valueName_,
                                     platform::RegistryValue(devicePath_));
    } catch (const platform::PlatformError& failure) {
        error = std::string("cannot list the XBee port in the registry: ") + failure.what();
        // Cleared so that the destructor does not try to delete a value that was not set.
        valueName_.clear();
        return false;
    }
    return true;
}

void XBeePort::readHost() {
    std::uint8_t buffer[512];
    ssize_t n = ::read(terminal_->controllerFd(), buffer, sizeof(buffer));
    // Nothing to read and a failed read are both ignored, and the watch stays in place.
    if (n > 0) {
        module_->fromHost(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    }
}

void XBeePort::toHost(const Node& node, std::span<const std::uint8_t> bytes) {
    // The coordinator is reported under short address 0, the address transmit16 accepts for
    // replies; other nodes use their 64-bit address, as transmit64 expects. The comparison needs
    // the stored node, not a copy.
    if (endDeviceCoordinator() == &node) {
        module_->received16(0, kRssi, bytes);
    } else {
        module_->received64(node.detector->radioAddress(), kRssi, bytes);
    }
}

}  // namespace halvex_sim
