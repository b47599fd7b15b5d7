// Event<Args...>: a component event. Handlers are called synchronously, in the order they
// were connected, on the raising thread. Raising is re-entrant: a handler may raise the same
// event again, connect handlers (called from the next raise on) or disconnect any handler,
// itself included (a disconnected handler is not called again, even within the current
// raise). Arguments declared as references (Event<int&>) reach every handler by reference,
// so handlers may change them and the raiser sees the change. An exception from a handler
// ends the raise and reaches the raiser.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace automation {

namespace detail {
struct EventSlotBase {
    bool connected = true;
};
struct EventState {
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<EventSlotBase>>> slots;

    void disconnect(std::uint64_t id) {
        for (auto it = slots.begin(); it != slots.end(); ++it) {
            if (it->first == id) {
                it->second->connected = false;
                slots.erase(it);
                return;
            }
        }
    }
};
}  // namespace detail

// Names one connection; disconnecting after the event is gone does nothing.
class Connection {
  public:
    Connection() = default;
    void disconnect() {
        if (auto state = state_.lock()) {
            state->disconnect(id_);
        }
        state_.reset();
    }
    bool connected() const {
        auto state = state_.lock();
        if (!state) {
            return false;
        }
        for (const auto& slot : state->slots) {
            if (slot.first == id_) {
                return true;
            }
        }
        return false;
    }

  private:
    template <typename... Args>
    friend class Event;
    Connection(std::weak_ptr<detail::EventState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}

    std::weak_ptr<detail::EventState> state_;
    std::uint64_t id_ = 0;
};

// Disconnects when it goes out of scope (a handler bound to an object that dies first).
class ScopedConnection {
  public:
    ScopedConnection() = default;
    ScopedConnection(Connection connection) : connection_(std::move(connection)) {}
    ScopedConnection(ScopedConnection&& other) noexcept
        : connection_(std::exchange(other.connection_, Connection{})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            connection_.disconnect();
            connection_ = std::exchange(other.connection_, Connection{});
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { connection_.disconnect(); }

    void disconnect() { connection_.disconnect(); }
    bool connected() const { return connection_.connected(); }

  private:
    Connection connection_;
};

template <typename... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    // An event belongs to its object: a copy of the object starts without listeners, a moved
    // object keeps them.
    Event(const Event&) {}
    Event& operator=(const Event&) { return *this; }
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;

    Connection connect(Handler handler) {
        if (!state_) {
            state_ = std::make_shared<detail::EventState>();
        }
        const std::uint64_t id = state_->nextId++;
        state_->slots.emplace_back(id, std::make_shared<Slot>(std::move(handler)));
        return Connection(state_, id);
    }
    void disconnect(Connection& connection) { connection.disconnect(); }
    void disconnectAll() {
        if (!state_) {
            return;
        }
        for (auto& slot : state_->slots) {
            slot.second->connected = false;
        }
        state_->slots.clear();
    }
    std::size_t handlerCount() const { return state_ ? state_->slots.size() : 0; }

    // RaiseEvent: calls every handler connected when the raise starts and still connected
    // when its turn comes.
    void raise(Args... args) const {
        // Keep the state and the handlers alive even if a handler destroys the event's owner.
        const std::shared_ptr<detail::EventState> state = state_;
        if (!state) {
            return;
        }
        std::vector<std::shared_ptr<detail::EventSlotBase>> snapshot;
        snapshot.reserve(state->slots.size());
        for (const auto& slot : state->slots) {
            snapshot.push_back(slot.second);
        }
        for (const auto& slot : snapshot) {
            if (slot->connected) {
                static_cast<const Slot&>(*slot).handler(args...);
            }
        }
    }
    void operator()(Args... args) const { raise(std::forward<Args>(args)...); }

  private:
    struct Slot : detail::EventSlotBase {
        explicit Slot(Handler h) : handler(std::move(h)) {}
        Handler handler;
    };

    std::shared_ptr<detail::EventState> state_;  // made by the first connect
};

}  // namespace automation
