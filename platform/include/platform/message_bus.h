// Registered messages and broadcast: a message name gets a number that every process of the
// user agrees on; a broadcast reaches every listener in this process and in the user's
// other processes. Sockets live in $XDG_RUNTIME_DIR/ovant/bus (or OVANT_BUS_DIR).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"

namespace platform {

struct BusMessage {
    std::uint32_t id = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
};

class MessageBus {
  public:
    // The number of a registered message (0xC000 to 0xFFFF), the same for the same name
    // (case-insensitive) in every process of the user; 0 for an empty name, a name longer
    // than 255 characters, or when the bus folder cannot be used or its table's lock was not
    // taken (lock_wait.h: kept for takeLocksNotTaken).
    static std::uint32_t registerMessage(const std::string& name);

    // Sends message to every listener in every process; returns the number of listeners
    // reached. Never blocks: a listener whose queue is full misses the message.
    static int broadcast(const BusMessage& message);

    // A listener: callback runs on the listener's own thread for every broadcast, until the
    // listener is destroyed. No callback runs after the destructor returns. Only processes
    // of the same user reach it. Raises PlatformError when the bus folder cannot be used.
    class Listener {
      public:
        explicit Listener(std::function<void(const BusMessage&)> callback);
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;

      private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };
};

}  // namespace platform
