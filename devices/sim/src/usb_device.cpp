/*
 * Offers a detector on a listening local socket and treats each accepted connection as a session
 * of that detector. plug() starts listening, accept() attaches and watches the connections, and
 * unplug() closes everything. Received bytes go to the detector, which answers through
 * Connection::write(). listenAt() is shared with the stick server.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <platform/atomic_file.h>

#include "halvex_sim/links.h"

namespace halvex_sim {

class UsbDevice::Connection final : public Session {
  public:
    explicit Connection(devices::Fd fd) : fd_(std::move(fd)) {}
    void write(std::span<const std::uint8_t> bytes) override {
        if (!devices::writeAll(fd_.get(), bytes)) {
            // Only marks the failure, because the detector may still be using this session; the
            // read handler in accept() closes it later.
            broken_ = true;
        }
    }
    int fd() const { return fd_.get(); }
    bool broken() const { return broken_; }

  private:
    devices::Fd fd_;
    bool broken_ = false;
};

// A FileError becomes a message and an invalid socket, which callers test with valid(). The socket
// is non-blocking so that accepting with nobody waiting cannot stall the event loop.
platform::BoundSocket listenAt(const std::filesystem::path& path, std::string& error) {
    try {
        return platform::BoundSocket::bind(path, SOCK_STREAM | SOCK_NONBLOCK);
    } catch (const platform::FileError& failure) {
        error = "cannot listen on " + path.string() + ": " + failure.reason();
        return {};
    }
}

UsbDevice::UsbDevice(EventLoop& loop, Detector& detector, std::filesystem::path path, Logger log)
    : loop_(loop), detector_(detector), path_(std::move(path)), log_(std::move(log)) {}

UsbDevice::~UsbDevice() {
    unplug();
}

bool UsbDevice::plug(std::string& error) {
    if (plugged()) {
        return true;
    }
    listener_ = listenAt(path_, error);
    if (!listener_.valid()) {
        return false;
    }
    loop_.watch(listener_.fd(), POLLIN, [this](short) { accept(); });
    return true;
}

void UsbDevice::unplug() {
    if (!plugged()) {
        return;
    }
    loop_.unwatch(listener_.fd());
    listener_.close();
    // closeConnection() erases the entry, so the last one is fetched afresh each time rather than
    // iterated over.
    while (!connections_.empty()) {
        closeConnection(connections_.back().get());
    }
}

void UsbDevice::accept() {
    while (true) {
        auto fd = devices::acceptUnix(listener_.fd());
        if (!fd) {
            return;
        }
        auto connection = std::make_unique<Connection>(std::move(fd));
        // The pointer stays good while connections_ grows, since the object is held through a
        // unique_ptr.
        auto* raw = connection.get();
        connections_.push_back(std::move(connection));
        detector_.attach(*raw);
        loop_.watch(raw->fd(), POLLIN, [this, raw](short) {
            std::uint8_t buffer[4096];
            ssize_t n = ::recv(raw->fd(), buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0) {
                detector_.receive(
                    *raw, std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
            }
            // Tested after receive(), whose reply may just have failed to write. Closing destroys
            // raw, so nothing may use it afterwards.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || raw->broken()) {
                closeConnection(raw);
            }
        });
    }
}

void UsbDevice::closeConnection(Connection* connection) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [connection](const auto& c) { return c.get() == connection; });
    if (it == connections_.end()) {
        return;
    }
    // The detector and the loop must let go before erase() destroys the connection and its
    // descriptor.
    detector_.detach(*connection);
    loop_.unwatch(connection->fd());
    connections_.erase(it);
}

}  // namespace halvex_sim
