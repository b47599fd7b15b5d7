#include "forms/Application.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <automation/error.h>
#include <platform/clock.h>
#include <platform/system_message.h>
#include <platform/trace.h>

#include "forms/OperatorError.h"

namespace forms {
namespace {

// Real time a virtual-clock loop with nothing scheduled waits for another thread to post.
constexpr auto kIdlePostWait = std::chrono::seconds(1);
// Longest sleep of an idle DoEvents on the real clock.
constexpr std::uint32_t kIdleYieldMs = 10;
// A loop that yields with DoEvents lets the views catch up with what its own code changed at
// most this often: often enough for a person, rarely enough that waiting costs nothing.
constexpr std::uint32_t kYieldCatchUpMs = 100;

bool reached(std::uint32_t now, std::uint32_t due) {
    return static_cast<std::int32_t>(due - now) <= 0;
}

platform::VirtualClock* virtualClock(const std::shared_ptr<platform::Clock>& clock) {
    return dynamic_cast<platform::VirtualClock*>(clock.get());
}

// A message or tick that fails with a run-time error must not end the loop (nothing
// throws into the event loop); the error is traced. Anything else (an operator script
// failure) reaches the code that runs the loop.
void runGuarded(const Application::Message& message) {
    try {
        message();
    } catch (const automation::Error& error) {
        platform::traceLine("forms: unhandled error " + std::to_string(error.number()) + " " +
                            error.description());
    }
}

}  // namespace

namespace {

// Native code's messages (the protocol library's missing radio-stick library) become message
// boxes on the UI thread. They are posted, not shown at once: the thread that reports one may
// be a thread the UI thread is waiting for.
const bool systemMessagesShownAsBoxes = [] {
    platform::setSystemMessageHook([](const std::string& text, const std::string& caption) {
        Application::instance().post([text, caption] { MsgBox(text, okOnly, caption); });
    });
    return true;
}();

}  // namespace

Application& Application::instance() {
    static Application application;
    return application;
}

void Application::post(Message message) {
    std::shared_ptr<NativeEvents> native;
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(message));
        native = native_;
    }
    posted_cv_.notify_all();
    if (native) {
        native->wake();
    }
}

void Application::setNativeEvents(std::shared_ptr<NativeEvents> events) {
    std::lock_guard lock(mutex_);
    native_ = std::move(events);
}

Application::TimerId Application::setTimer(std::uint32_t intervalMs, Message tick) {
    if (intervalMs == 0) {
        automation::raise(automation::err::kInvalidProcedureCall);
    }
    const TimerId id = nextTimerId_++;
    timers_[id] = Timer{intervalMs, now() + intervalMs, std::move(tick), false};
    return id;
}

Application::TimerId Application::setTimeout(std::uint32_t afterMs, Message action) {
    const TimerId id = nextTimerId_++;
    timers_[id] = Timer{0, now() + afterMs, std::move(action), false};
    return id;
}

void Application::killTimer(TimerId id) {
    timers_.erase(id);
}

std::size_t Application::timerCount() const {
    return timers_.size();
}

std::uint32_t Application::now() const {
    return platform::tickCount();
}

bool Application::runPosted() {
    std::deque<Message> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
    }
    for (const Message& message : batch) {
        runGuarded(message);
    }
    return !batch.empty();
}

bool Application::runDueTimers() {
    // Due timers in order of their due time (then of creation); each fires at most once
    // per pass, so a handler that pumps again cannot starve the others.
    std::vector<std::pair<std::uint32_t, TimerId>> due;
    const std::uint32_t t = now();
    for (const auto& [id, timer] : timers_) {
        if (!timer.running && reached(t, timer.due)) {
            due.emplace_back(timer.due - t, id);
        }
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return static_cast<std::int32_t>(a.first) < static_cast<std::int32_t>(b.first);
        }
        return a.second < b.second;
    });
    bool fired = false;
    for (const auto& entry : due) {
        auto found = timers_.find(entry.second);
        if (found == timers_.end() || found->second.running || !reached(now(), found->second.due)) {
            continue;  // killed or re-armed by an earlier tick of this pass
        }
        Timer& timer = found->second;
        Message tick = timer.tick;  // the timer may be killed while it runs
        if (timer.intervalMs == 0) {
            timers_.erase(found);
            runGuarded(tick);
        } else {
            std::uint32_t next = timer.due + timer.intervalMs;
            if (reached(now(), next)) {
                next = now() + timer.intervalMs;  // late: no burst of catch-up ticks
            }
            timer.due = next;
            timer.running = true;
            const TimerId id = entry.second;
            try {
                runGuarded(tick);
            } catch (...) {
                if (auto again = timers_.find(id); again != timers_.end()) {
                    again->second.running = false;
                }
                throw;
            }
            if (auto again = timers_.find(id); again != timers_.end()) {
                again->second.running = false;
            }
        }
        fired = true;
    }
    return fired;
}

bool Application::pumpOnce() {
    const auto native = native_;  // the hook may be removed by what runs
    const bool nativeRan = native && native->processReady();
    const bool posted = runPosted();
    const bool fired = runDueTimers();
    const bool worked = nativeRan || posted || fired;
    if (worked && native) {
        catchUp(*native);
    }
    return worked;
}

void Application::catchUp(NativeEvents& native) {
    modelsMayHaveChanged_ = false;
    lastCatchUp_ = now();
    native.catchUp();
}

const Application::Timer* Application::nextTimer(TimerId* id) const {
    const Timer* best = nullptr;
    const std::uint32_t t = now();
    for (const auto& [timerId, timer] : timers_) {
        if (timer.running) {
            continue;
        }
        if (!best ||
            static_cast<std::int32_t>(timer.due - t) < static_cast<std::int32_t>(best->due - t)) {
            best = &timer;
            if (id) {
                *id = timerId;
            }
        }
    }
    return best;
}

bool Application::waitForWork(const std::uint32_t* deadline) {
    const auto clock = platform::currentClock();
    const std::uint32_t t = clock->tickCount();
    const Timer* next = nextTimer(nullptr);
    std::optional<std::uint32_t> target;
    if (next) {
        target = next->due;
    }
    if (deadline && (!target || static_cast<std::int32_t>(*deadline - t) <
                                    static_cast<std::int32_t>(*target - t))) {
        target = *deadline;
    }
    std::unique_lock lock(mutex_);
    if (!posted_.empty()) {
        return true;
    }
    const auto native = native_;
    if (native && !(virtualClock(clock) && target)) {
        // The window system's wait also ends on a post (post() wakes it). Real time: up to
        // the next timer; virtual time with nothing scheduled: the usual idle bound. What code
        // changed before the wait shows during it.
        lock.unlock();
        if (modelsMayHaveChanged_) {
            catchUp(*native);
        }
        if (virtualClock(clock)) {
            return native->waitFor(static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(kIdlePostWait).count()));
        }
        const std::uint32_t timeout = target ? static_cast<std::uint32_t>(std::max<std::int32_t>(
                                                   0, static_cast<std::int32_t>(*target - t)))
                                             : platform::kInfinite;
        native->waitFor(timeout);
        return true;
    }
    if (auto* vc = virtualClock(clock)) {
        if (target) {
            lock.unlock();
            const auto delta = static_cast<std::int32_t>(*target - t);
            if (delta > 0) {
                vc->advance(static_cast<std::uint32_t>(delta));
            }
            return true;
        }
        // Nothing scheduled: only another thread can still post.
        return posted_cv_.wait_for(lock, kIdlePostWait, [this] { return !posted_.empty(); });
    }
    const std::uint32_t timeout = target ? static_cast<std::uint32_t>(std::max<std::int32_t>(
                                               0, static_cast<std::int32_t>(*target - t)))
                                         : platform::kInfinite;
    clock->waitFor(lock, posted_cv_, timeout, [this] { return !posted_.empty(); });
    return true;
}

void Application::DoEvents() {
    if (reached(now(), lastCatchUp_ + kYieldCatchUpMs)) {
        modelsMayHaveChanged_ = true;
    }
    if (pumpOnce()) {
        lastDoEventsIdle_ = false;
        return;
    }
    const auto clock = platform::currentClock();
    auto* vc = virtualClock(clock);
    if (vc && lastDoEventsIdle_) {
        const Timer* next = nextTimer(nullptr);
        const auto delta =
            next ? static_cast<std::int32_t>(next->due - clock->tickCount()) : std::int32_t{1};
        vc->advance(static_cast<std::uint32_t>(std::max<std::int32_t>(1, delta)));
        lastDoEventsIdle_ = !pumpOnce();
        return;
    }
    if (!vc && lastDoEventsIdle_) {
        // A yielding loop on the real clock sleeps until a post or the next timer (bounded,
        // for state another thread changes without posting) instead of spinning a core.
        const std::uint32_t deadline = clock->tickCount() + kIdleYieldMs;
        waitForWork(&deadline);
        lastDoEventsIdle_ = !pumpOnce();
        return;
    }
    lastDoEventsIdle_ = true;
}

void Application::runUntil(const std::function<bool()>& done, const std::string& waitingFor) {
    modelsMayHaveChanged_ = true;
    ++modalDepth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{modalDepth_};
    while (!done()) {
        if (pumpOnce()) {
            continue;
        }
        if (done()) {
            break;
        }
        if (!waitForWork(nullptr)) {
            throw OperatorError("the UI thread waits for " + waitingFor +
                                " and nothing is left that could end the wait");
        }
    }
}

void Application::runFor(std::uint32_t ms) {
    runUntilDeadline(now() + ms, {});
}

void Application::runUntilDeadline(std::uint32_t deadline, const std::function<bool()>& stop) {
    modelsMayHaveChanged_ = true;
    for (;;) {
        const bool worked = pumpOnce();
        if (reached(now(), deadline) || (stop && stop())) {
            break;
        }
        if (!worked) {
            waitForWork(&deadline);
        }
    }
}

std::int32_t Application::trackPopupMenu(const PopupMenuRequest& request,
                                         const std::function<bool()>& stillOpen,
                                         const std::function<PopupMenuRequest()>& current) {
    ++popupDepth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{popupDepth_};
    PopupMenuRequest tracked = request;
    tracked.stillOpen = stillOpen;
    const PopupMenuAnswer answer = currentOperator().popupMenu(tracked);
    const auto closed = [&] { return stillOpen && !stillOpen(); };
    if (answer.afterMs > 0) {
        runUntilDeadline(now() + answer.afterMs, closed);
    }
    if (closed()) {
        return 0;
    }
    if (answer.command != 0) {
        return currentOperator().popupChoiceMade(current ? current() : request, answer.command);
    }
    return 0;
}

std::int32_t Application::newWindowHandle() {
    return nextHandle_ += 4;
}

}  // namespace forms
