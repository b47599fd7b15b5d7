/*
 * Runs timers, descriptor handlers and posted tasks one after another around a single poll call. A
 * pass of run fires due timers, polls until the next one is due, calls the ready handlers and then
 * runs posted tasks. The posted queue has a mutex and a wake-up descriptor, so other threads may
 * call post and stop; timers and watches have no lock and belong to the loop's thread.
 */
#include "halvex_sim/event_loop.h"

#include <poll.h>

#include <cerrno>
#include <stdexcept>

namespace halvex_sim {

EventLoop::EventLoop() : wake_(devices::makeWakeFd()) {
    if (!wake_) {
        throw std::runtime_error("cannot make the simulator's wake-up descriptor");
    }
}

void EventLoop::watch(int fd, short events, FdHandler handler) {
    // A new generation lets run tell this watch from an older one on the same descriptor number.
    watches_[fd] = Watch{events, nextGeneration_++, std::move(handler)};
}

void EventLoop::unwatch(int fd) {
    watches_.erase(fd);
}

EventLoop::TimerId EventLoop::after(std::uint32_t ms, Task task) {
    TimerId id = nextTimer_++;
    timers_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                    std::make_pair(id, std::move(task)));
    return id;
}

void EventLoop::cancel(TimerId id) {
    // The map is ordered by due time, so an id needs a search; one that has already fired matches
    // nothing.
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.first == id) {
            timers_.erase(it);
            return;
        }
    }
}

void EventLoop::post(Task task) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(task));
    }
    // Signalled after the push, so the woken loop finds the task.
    devices::signalWakeFd(wake_.get());
}

void EventLoop::stop() {
    // Setting the flag as a posted task wakes a sleeping poll and lets work posted earlier run
    // first.
    post([this] { stopping_ = true; });
}

void EventLoop::run() {
    while (!stopping_) {
        // Timers that are due, in time order.
        auto now = std::chrono::steady_clock::now();
        while (!timers_.empty() && timers_.begin()->first <= now) {
            // Taken out before the call, so the task may itself add or cancel timers.
            auto task = std::move(timers_.begin()->second.second);
            timers_.erase(timers_.begin());
            task();
        }
        int timeout = -1;
        if (!timers_.empty()) {
            // Rounded up: 0.4 ms left waits 1 ms, where 0 would spin until the timer is due.
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                timers_.begin()->first - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
        }
        std::vector<pollfd> entries{{wake_.get(), POLLIN, 0}};
        std::vector<std::pair<int, std::uint64_t>> keys;
        for (const auto& [fd, watch] : watches_) {
            entries.push_back({fd, watch.events, 0});
            keys.emplace_back(fd, watch.generation);
        }
        if (::poll(entries.data(), entries.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("simulator poll failed");
        }
        for (std::size_t i = 1; i < entries.size(); ++i) {
            if (entries[i].revents == 0) {
                continue;
            }
            // A handler may have removed or replaced this watch meanwhile.
            auto it = watches_.find(keys[i - 1].first);
            if (it == watches_.end() || it->second.generation != keys[i - 1].second) {
                continue;
            }
            // A copy, since the handler may unwatch its own descriptor and so destroy the stored
            // one.
            auto handler = it->second.handler;
            handler(entries[i].revents);
        }
        // Posted work after the descriptors: a command sees every connection that was
        // made before it was posted.
        if (entries[0].revents != 0) {
            devices::drainWakeFd(wake_.get());
            std::vector<Task> tasks;
            {
                std::lock_guard lock(postedMutex_);
                // Swapped out so that tasks run without the lock and may post more, which waits
                // for the next pass.
                tasks.swap(posted_);
            }
            for (auto& task : tasks) {
                task();
            }
        }
    }
}

}  // namespace halvex_sim
