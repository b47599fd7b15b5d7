// The UI thread: one message queue that other threads post to, the timers of every form,
// DoEvents, nested modal loops and pop-up menu tracking. Time is platform's clock: real in
// use; with a VirtualClock installed the UI thread moves virtual time itself whenever it
// would otherwise wait, so timers fire in order without sleeping.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "forms/Operator.h"

namespace forms {

// The events of a window system that the loop serves as well (the Qt renderer's): every
// pump runs the ready ones, and an idle loop waits for them as it waits for posted messages
// and timers. The loop stays the master; nothing else runs a loop of its own.
class NativeEvents {
  public:
    virtual ~NativeEvents() = default;
    // Runs the native events that are ready; true when any ran.
    virtual bool processReady() = 0;
    // Blocks until a native event is ready, wake() is called or timeoutMs passes
    // (platform::kInfinite: no bound). True when something may be ready.
    virtual bool waitFor(std::uint32_t timeoutMs) = 0;
    // Ends a waitFor; safe from any thread.
    virtual void wake() = 0;
    // The models may have changed (a pump did work, or code ran before the loop waits): the
    // views catch up. Not called while nothing can have changed, so an idle loop stays idle.
    virtual void catchUp() {}
};

class Application {
  public:
    using TimerId = std::uint64_t;
    using Message = std::function<void()>;

    // The process's one application (its loop runs on whichever thread drives it: the UI
    // thread).
    static Application& instance();

    // Queues a message for the UI thread; safe from any thread.
    void post(Message message);

    // A periodic timer on the UI thread; the first tick follows intervalMs (> 0) after now.
    // A timer does not fire again while its own tick runs.
    TimerId setTimer(std::uint32_t intervalMs, Message tick);
    // Runs once, afterMs from now.
    TimerId setTimeout(std::uint32_t afterMs, Message action);
    void killTimer(TimerId id);
    std::size_t timerCount() const;

    // Runs the posted messages and the due timers once. Under a virtual clock, a DoEvents
    // that finds nothing to do right after another that found nothing lets time run to the
    // next timer (1 ms when there is none): a loop that yields is how the system waits. On
    // the real clock such a DoEvents sleeps until a post or the next timer, 10 ms at most.
    void DoEvents();

    // Runs messages and timers until done() is true: a modal loop. waitingFor names what it
    // waits for; under a virtual clock a loop with nothing left that could end it raises
    // OperatorError instead of hanging.
    void runUntil(const std::function<bool()>& done, const std::string& waitingFor);
    // Runs messages and timers for ms of clock time.
    void runFor(std::uint32_t ms);

    // Shows a pop-up menu and tracks it: timers and messages run while the operator takes
    // its time. Returns the chosen command, 0 when dismissed or when stillOpen() turns
    // false meanwhile (the menu was destroyed). With current, the operator's choice is judged
    // against the menu as current() gives it at the moment the choice is made.
    std::int32_t trackPopupMenu(const PopupMenuRequest& request,
                                const std::function<bool()>& stillOpen = {},
                                const std::function<PopupMenuRequest()>& current = {});
    // True while a pop-up menu is being tracked.
    bool popupMenuOpen() const { return popupDepth_ > 0; }

    // Installs the native events the loop serves (empty: none).
    void setNativeEvents(std::shared_ptr<NativeEvents> events);
    const std::shared_ptr<NativeEvents>& nativeEvents() const { return native_; }

    // A new window handle number (never 0).
    std::int32_t newWindowHandle();
    // Depth of nested modal loops.
    int modalDepth() const { return modalDepth_; }

  private:
    Application() = default;

    struct Timer {
        std::uint32_t intervalMs = 0;  // 0: one-shot
        std::uint32_t due = 0;
        Message tick;
        bool running = false;
    };

    bool pumpOnce();
    void catchUp(NativeEvents& native);
    // Runs messages and timers until deadline (timers due at it included) or stop().
    void runUntilDeadline(std::uint32_t deadline, const std::function<bool()>& stop);
    bool runPosted();
    bool runDueTimers();
    std::uint32_t now() const;
    // Waits (or moves virtual time) until work may be ready, at most until deadline; false
    // when nothing can ever arrive.
    bool waitForWork(const std::uint32_t* deadline);
    const Timer* nextTimer(TimerId* id) const;

    mutable std::mutex mutex_;  // guards posted_
    std::condition_variable posted_cv_;
    std::deque<Message> posted_;

    std::map<TimerId, Timer> timers_;
    TimerId nextTimerId_ = 1;
    std::int32_t nextHandle_ = 0x10000;
    int modalDepth_ = 0;
    int popupDepth_ = 0;
    bool lastDoEventsIdle_ = false;
    // Code outside the loop may have changed models since the views last caught up.
    bool modelsMayHaveChanged_ = true;
    std::uint32_t lastCatchUp_ = 0;
    std::shared_ptr<NativeEvents> native_;
};

// DoEvents: the application's, as the code writes it.
inline void DoEvents() {
    Application::instance().DoEvents();
}

}  // namespace forms
