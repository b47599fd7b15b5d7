#include "protocol/engine/TimerManager.h"

namespace protocol {

namespace {
struct Instance {
    std::mutex lock;
    std::shared_ptr<TimerManager> manager;
};

// Made on first use, so that a library can have it made before it registers exit handlers.
Instance& instance() {
    static Instance state;
    return state;
}
}  // namespace

std::shared_ptr<TimerManager> TimerManager::GetTimerManager() {
    Instance& state = instance();
    std::lock_guard guard(state.lock);
    if (!state.manager)
        state.manager = std::make_shared<TimerManager>(Key{});
    return state.manager;
}

std::shared_ptr<TimerManager> TimerManager::ExistingTimerManager() {
    Instance& state = instance();
    std::lock_guard guard(state.lock);
    return state.manager;
}

void TimerManager::DestroyTimerManager() {
    std::shared_ptr<TimerManager> old;
    {
        Instance& state = instance();
        std::lock_guard guard(state.lock);
        old.swap(state.manager);
    }
    // A worker that still holds the manager keeps it alive; stop its ticks now all the same.
    if (old)
        old->timer_->kill();
}

TimerManager::TimerManager(Key)
    : timer_(std::make_unique<platform::PeriodicTimer>(kTickMs, [this] { TimerTick(); })) {}

TimerManager::~TimerManager() {
    timer_->kill();
    std::lock_guard guard(tableLock_);
    table_.clear();
}

std::uint16_t TimerManager::AddTimeout(Callback callback, std::uint32_t ms, void* owner,
                                       std::uint16_t periodic) {
    std::lock_guard guard(tableLock_);
    // Ids wrap after 65535; one that is still armed is skipped so no time-out is lost.
    std::uint16_t id = 0;
    do {
        id = static_cast<std::uint16_t>(nextId_);
        nextId_ = nextId_ >= 65535 ? 1 : nextId_ + 1;
    } while (table_.contains(id) && table_.size() < 65535);
    table_[id] = TimerEntry{id, callback, ms / kTickMs, 0, periodic, owner};
    return id;
}

void TimerManager::RemoveTimeout(std::uint16_t id) {
    std::lock_guard guard(tableLock_);
    table_.erase(id);
}

void TimerManager::TimerTick() {
    std::lock_guard guard(tableLock_);
    for (auto it = table_.begin(); it != table_.end();) {
        TimerEntry& entry = it->second;
        if (++entry.count < entry.limit) {
            ++it;
            continue;
        }
        entry.callback(entry.owner, entry.id);
        entry.count = 0;
        it = entry.periodic ? std::next(it) : table_.erase(it);
    }
}

std::size_t TimerManager::armedCount() {
    std::lock_guard guard(tableLock_);
    return table_.size();
}

}  // namespace protocol
