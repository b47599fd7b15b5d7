/*
 * Relays Unix-domain socket connections between their clients and the real listener, keeping a
 * transcript of each. The constructor swaps the socket path and starts one thread; run() then
 * polls, accepts and forwards until the destructor writes to the wake pipe, joins the thread and
 * puts the original socket back. The descriptors in pairs_ belong to that thread until the join
 * and so need no lock, while connections_ is shared with the tests and is only touched under
 * lock_.
 */
#include "UsbTap.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace nrdll_test {

namespace {

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // Equality is refused too, because the copy below includes the terminating zero: with Linux's
    // 108-byte sun_path the longest path is 107 characters.
    if (text.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

}  // namespace

UsbTap::UsbTap(std::filesystem::path device)
    : device_(std::move(device)),
      aside_(device_.parent_path() / ("." + device_.filename().string() + ".tapped")) {
    std::filesystem::rename(device_, aside_);
    // Listen under a hidden name and move it into place once ready, as a device appears.
    const auto hidden = device_.parent_path() / ("." + device_.filename().string() + ".tap");
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(hidden);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::pipe(wake_) != 0)
        throw std::runtime_error("cannot listen in place of " + device_.string());
    // A bound socket stays reachable after a rename, so clients meet the device name only once it
    // accepts connections.
    std::filesystem::rename(hidden, device_);
    // Started last, since run() uses the listener and the pipe at once.
    thread_ = std::thread([this] { run(); });
}

UsbTap::~UsbTap() {
    const char stop = 1;
    [[maybe_unused]] auto ignored = ::write(wake_[1], &stop, 1);
    thread_.join();
    for (auto& pair : pairs_)
        closePair(pair);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    // The error_code overloads keep the destructor from throwing if either path has gone.
    std::error_code error;
    std::filesystem::remove(device_, error);
    std::filesystem::rename(aside_, device_, error);
}

std::vector<UsbTap::Connection> UsbTap::connections() {
    std::lock_guard guard(lock_);
    return connections_;
}

void UsbTap::closePair(Pair& pair) {
    if (pair.library >= 0)
        ::close(pair.library);
    if (pair.device >= 0)
        ::close(pair.device);
    pair.library = pair.device = -1;
    // Callers must not hold lock_, which is not recursive.
    std::lock_guard guard(lock_);
    connections_[pair.index].closed = true;
}

void UsbTap::run() {
    for (;;) {
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& pair : pairs_) {
            fds.push_back({pair.library, POLLIN, 0});
            fds.push_back({pair.device, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        // The stop byte is never read: any event on the pipe ends the thread.
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents & POLLIN) {
            Pair pair;
            pair.library = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            pair.device = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = addressOf(aside_);
            if (pair.library >= 0 && pair.device >= 0 &&
                ::connect(pair.device, reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) == 0) {
                std::lock_guard guard(lock_);
                // Entries of connections_ are never erased, so this index stays valid after pairs_
                // shrinks and a closed connection keeps its bytes.
                pair.index = connections_.size();
                connections_.emplace_back();
                pairs_.push_back(pair);
            } else {
                if (pair.library >= 0)
                    ::close(pair.library);
                if (pair.device >= 0)
                    ::close(pair.device);
            }
        }
        // Pass bytes on in both directions; a side that ends ends the pair.
        for (std::size_t i = 0; i < pairs_.size() && 2 + 2 * i < fds.size(); ++i) {
            Pair& pair = pairs_[i];
            for (int side = 0; side < 2; ++side) {
                // The library test skips side 1 when side 0 has just closed the pair.
                if (fds[2 + 2 * i + side].revents == 0 || pair.library < 0)
                    continue;
                const int from = side == 0 ? pair.library : pair.device;
                const int to = side == 0 ? pair.device : pair.library;
                std::uint8_t buffer[4096];
                const ssize_t n = ::read(from, buffer, sizeof buffer);
                if (n <= 0) {
                    closePair(pair);
                    continue;
                }
                {
                    // Recorded before it is sent, so bytes that a receiver has seen are already in
                    // connections().
                    std::lock_guard guard(lock_);
                    Bytes& record = side == 0 ? connections_[pair.index].toDevice
                                              : connections_[pair.index].fromDevice;
                    record.insert(record.end(), buffer, buffer + n);
                }
                // send may take only part of the buffer; MSG_NOSIGNAL turns a vanished peer into
                // an error instead of a SIGPIPE that would kill the test process.
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t w =
                        ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                    if (w <= 0)
                        break;
                    sent += w;
                }
            }
        }
        // Erased only after the loop, because positions in pairs_ must match those in fds until
        // then.
        std::erase_if(pairs_, [](const Pair& pair) { return pair.library < 0; });
    }
}

}  // namespace nrdll_test
