// The simulator's single thread: file descriptors, timers and posted work on one poll().
// Everything the detectors do runs on it, so their state needs no lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "devices/unix_socket.h"

namespace halvex_sim {

class EventLoop {
  public:
    using FdHandler = std::function<void(short revents)>;
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Loop thread only.
    void watch(int fd, short events, FdHandler handler);
    void unwatch(int fd);
    TimerId after(std::uint32_t ms, Task task);
    void cancel(TimerId id);

    // Any thread: runs task on the loop thread.
    void post(Task task);

    // Runs until stop(); stop() may be called from any thread.
    void run();
    void stop();

  private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Watch {
        short events;
        std::uint64_t generation;
        FdHandler handler;
    };
    std::map<int, Watch> watches_;
    std::multimap<TimePoint, std::pair<TimerId, Task>> timers_;
    TimerId nextTimer_ = 1;
    std::uint64_t nextGeneration_ = 1;
    devices::Fd wake_;
    std::mutex postedMutex_;
    std::vector<Task> posted_;
    bool stopping_ = false;
};

}  // namespace halvex_sim
