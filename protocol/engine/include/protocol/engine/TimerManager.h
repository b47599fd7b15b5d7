// One periodic 50 ms timer that drives every request time-out of the library.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/periodic_timer.h"

namespace protocol {

class TimerManager {
  public:
    using Callback = void (*)(void* owner, std::uint16_t id);
    static constexpr std::uint32_t kTickMs = 50;

    // The library's one manager, made on first use.
    static std::shared_ptr<TimerManager> GetTimerManager();
    // Deletes the manager; no callback runs after this returns. A later Get makes a new one.
    static void DestroyTimerManager();
    // The manager when one exists; never makes one.
    static std::shared_ptr<TimerManager> ExistingTimerManager();

    ~TimerManager();
    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;

    // Arms a time-out of ms / 50 ticks; returns its id (1..65535, never 0).
    std::uint16_t AddTimeout(Callback callback, std::uint32_t ms, void* owner,
                             std::uint16_t periodic);
    // Removes an armed time-out; an unknown id changes nothing. Once this returns, the
    // callback of that id is not running and will not run.
    void RemoveTimeout(std::uint16_t id);

    // One 50 ms tick; callbacks run under the table lock.
    void TimerTick();

    std::size_t armedCount();

  private:
    struct Key {};

  public:
    explicit TimerManager(Key);

  private:
    struct TimerEntry {
        std::uint16_t id;
        Callback callback;
        std::uint32_t limit;
        std::uint32_t count;
        std::uint16_t periodic;
        void* owner;
    };

    std::mutex tableLock_;
    std::map<std::uint16_t, TimerEntry> table_;
    std::int32_t nextId_ = 1;
    std::unique_ptr<platform::PeriodicTimer> timer_;
};

}  // namespace protocol
