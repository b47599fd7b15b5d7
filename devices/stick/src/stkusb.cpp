// The radio-stick library on a socket to the simulator's stick.
#include "STKUSB.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/runtime_folder.h"
#include "devices/unix_socket.h"

namespace {

constexpr int32_t kStick = 2;
constexpr std::uint8_t kAddressMessage = 0x00;
constexpr std::uint8_t kResetMessage = 0x01;
constexpr std::size_t kHeader = 5;
constexpr int kConnectTimeoutMs = 2000;

// One instance serves the whole process. The mutex guards what the callers share with the receive
// thread; that thread takes it too, so it must not be held while joining the thread.
struct Stick {
    std::mutex mutex;
    devices::Fd socket;
    devices::Fd wake;
    std::thread thread;
    STKReceiveCallback receive = nullptr;
    bool connected = false;
    char text[STKUSB_TEXT_CHARS] = {};
    // Messages handed to the callback and not yet handed back.
    std::map<std::uint8_t*, std::unique_ptr<std::uint8_t[]>> outstanding;

    ~Stick() {
        // A process that ends without disconnecting: stop the thread before it is destroyed.
        if (thread.joinable()) {
            // The thread waits in poll without a time limit, so it must be woken before the join.
            devices::signalWakeFd(wake.get());
            thread.join();
        }
    }
};

Stick& stick() {
    static Stick instance;
    return instance;
}

// Splits the byte stream into messages (count byte, then count bytes).
class MessageReader {
  public:
    template <typename Handler>
    void feed(const std::uint8_t* bytes, std::size_t count, Handler&& handle) {
        // A read may end inside a message, so new bytes are added to what the last call left over:
        // after 02 0B nothing is handed on, and a following 01 completes the message 0B 01 of
        // length 2.
        buffer_.insert(buffer_.end(), bytes, bytes + count);
        std::size_t offset = 0;
        while (offset < buffer_.size()) {
            std::size_t length = buffer_[offset];
            if (length == 0) {
                ++offset;  // an empty message carries nothing
                continue;
            }
            if (offset + 1 + length > buffer_.size()) {
                break;
            }
            // The handler gets a pointer into buffer_, good only during the call, because the
            // bytes used up are erased below.
            handle(buffer_.data() + offset + 1, length);
            offset += 1 + length;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
    }

  private:
    std::vector<std::uint8_t> buffer_;
};

void deliver(const std::uint8_t* message, std::size_t length) {
    auto& s = stick();
    // make_unique zeroes the array, which gives header bytes 1 to 4 their 0. The count byte keeps
    // length at 255 or less, so it fits byte 0.
    auto buffer = std::make_unique<std::uint8_t[]>(kHeader + length);
    buffer[0] = static_cast<std::uint8_t>(length);
    std::memcpy(buffer.get() + kHeader, message, length);
    std::uint8_t* raw = buffer.get();
    STKReceiveCallback receive = nullptr;
    {
        std::lock_guard lock(s.mutex);
        receive = s.receive;
        if (receive == nullptr) {
            return;
        }
        // The buffer is registered before the callback runs, since the callback may hand it back
        // at once. The callback itself runs outside the lock, so it can call STKNSend or STKNFree,
        // which take the same mutex.
        s.outstanding.emplace(raw, std::move(buffer));
    }
    receive(0, raw);
}

void receiveLoop(int socket, int wake, MessageReader reader) {
    std::uint8_t buffer[1024];
    while (true) {
        pollfd entries[2] = {{wake, POLLIN, 0}, {socket, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (entries[0].revents != 0) {
            break;
        }
        ssize_t n = ::recv(socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            break;  // the stick went away
        }
        reader.feed(buffer, static_cast<std::size_t>(n), deliver);
    }
    // When the stick has gone away, sends fail from here on, but the ended thread and the
    // descriptors stay until a disconnect or the next connect deals with them.
    std::lock_guard lock(stick().mutex);
    stick().connected = false;
}

// Waits for the stick's address message; the rest of what arrived stays in the reader.
bool readAddress(int socket, MessageReader& reader, char* text) {
    bool found = false;
    std::uint8_t buffer[256];
    while (!found) {
        pollfd entry{socket, POLLIN, 0};
        if (::poll(&entry, 1, kConnectTimeoutMs) <= 0) {
            return false;
        }
        ssize_t n = ::recv(socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n <= 0) {
            return false;
        }
        reader.feed(buffer, static_cast<std::size_t>(n),
                    [&](const std::uint8_t* message, std::size_t length) {
                        // Nine bytes are the code and eight address bytes; the text takes 16
                        // digits, 7 colons and the NUL, 24 of the 32 characters.
                        if (!found && length == 9 && message[0] == kAddressMessage) {
                            std::snprintf(text, STKUSB_TEXT_CHARS,
                                          "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", message[1],
                                          message[2], message[3], message[4], message[5],
                                          message[6], message[7], message[8]);
                            found = true;
                        }
                    });
    }
    return true;
}

}  // namespace

extern "C" {

int32_t STKNConnect(int32_t device, int32_t, STKReceiveCallback receive, STKEventCallback,
                    char* text, int32_t) {
    auto& s = stick();
    std::unique_lock lock(s.mutex);
    if (text != nullptr) {
        text[0] = '\0';
    }
    if (device != kStick) {
        return STKUSB_NOT_FOUND;
    }
    if (s.connected) {
        if (text != nullptr) {
            std::memcpy(text, s.text, STKUSB_TEXT_CHARS);
        }
        s.receive = receive;
        return STKUSB_CONNECTED;
    }
    // A thread that ended by itself is still joinable, and assigning a new one over it would end
    // the process. The lock is let go for the join because the thread's last step takes it.
    if (s.thread.joinable() && s.thread.get_id() != std::this_thread::get_id()) {
        lock.unlock();
        s.thread.join();
        lock.lock();
    }
    devices::Fd socket = devices::connectUnix(devices::stickSocketPath());
    MessageReader reader;
    char address[STKUSB_TEXT_CHARS] = {};
    if (!socket || !readAddress(socket.get(), reader, address)) {
        return STKUSB_NOT_FOUND;
    }
    s.socket = std::move(socket);
    s.wake = devices::makeWakeFd();
    s.receive = receive;
    s.connected = true;
    std::memcpy(s.text, address, STKUSB_TEXT_CHARS);
    if (text != nullptr) {
        std::memcpy(text, address, STKUSB_TEXT_CHARS);
    }
    // Started last, when the fields it uses are set; the reader goes along, so a message cut off
    // behind the address is completed there.
    s.thread = std::thread(receiveLoop, s.socket.get(), s.wake.get(), std::move(reader));
    return STKUSB_CONNECTED;
}

int32_t STKNSend(int32_t device, uint8_t length, const uint8_t* message) {
    auto& s = stick();
    // The shortest message is a count of 1 and a code, so length 0 never reaches the subtraction.
    if (device != kStick || message == nullptr || length < 2 || message[0] != length - 1) {
        return -1;
    }
    // Held through the write, so messages from several threads do not mix on the socket.
    std::lock_guard lock(s.mutex);
    if (!s.connected || !s.socket) {
        return -1;
    }
    if (!devices::writeAll(s.socket.get(), std::span<const std::uint8_t>(message, length))) {
        return -1;
    }
    return length;
}

int32_t STKNReset(int32_t device) {
    static constexpr uint8_t kReset[] = {1, kResetMessage};
    return STKNSend(device, sizeof(kReset), kReset) < 0 ? -1 : 0;
}

int32_t STKNDisconnect(int32_t device) {
    auto& s = stick();
    std::unique_lock lock(s.mutex);
    // The test is on the socket rather than on connected, which the thread clears when the stick
    // goes away; the descriptors still need closing then.
    if (device != kStick || !s.socket) {
        return -1;
    }
    // With receive cleared first, deliver drops messages not yet handed out.
    s.receive = nullptr;
    s.connected = false;
    devices::signalWakeFd(s.wake.get());
    ::shutdown(s.socket.get(), SHUT_RDWR);
    // The descriptors are closed only after the join, because the loop uses their bare numbers
    // until it ends.
    if (s.thread.joinable() && s.thread.get_id() != std::this_thread::get_id()) {
        lock.unlock();
        s.thread.join();
        lock.lock();
        s.socket.reset();
        s.wake.reset();
    }
    // Called from the callback: the thread ends when the callback returns; the next
    // connect joins it and replaces the descriptors.
    return 0;
}

int32_t STKNConfig(int32_t, int32_t, int32_t) {
    return 0;
}
int32_t STKPnpEvent(int32_t, int32_t) {
    return 0;
}
int32_t STKPowerEvent(int32_t, int32_t) {
    return 0;
}

int32_t STKNFree(int32_t, uint8_t* message) {
    auto& s = stick();
    std::lock_guard lock(s.mutex);
    // The pointer is only looked up, never read, so null gives -1; erasing the entry frees the
    // buffer.
    return s.outstanding.erase(message) == 1 ? 0 : -1;
}

}  // extern "C"
