/*
 * USB arrivals and removals become broadcast messages and a refresh of the active mode, handled
 * away from the callback that reports them. onUsbDeviceChange just queues a flag and wakes
 * notificationLoop, which takes one event at a time. They share one static state, where lock
 * guards the queue and run, and startStopLock keeps start and stop apart.
 */
#include "NotificationThread.h"

#include <NRUSBInterface.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "NRLibrary.h"
#include "platform/clock.h"
#include "platform/message_bus.h"
#include "protocol/engine/ThreadBody.h"

namespace protocol {

namespace {

struct NotificationState {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<bool> events;  // true: arrival
    bool run = false;
    std::thread thread;
    NRUSBNotification* registration = nullptr;
    std::uint32_t arrivalMessage = 0;
    std::uint32_t removalMessage = 0;
    // Serialises start and stop.
    std::mutex startStopLock;
};

NotificationState& notification() {
    static NotificationState state;
    return state;
}

void onUsbDeviceChange(int arrived, const wchar_t*, void*) {
    auto& state = notification();
    {
        std::lock_guard guard(state.lock);
        state.events.push_back(arrived != 0);
    }
    state.changed.notify_all();
}

void notificationLoop() {
    auto& state = notification();
    std::unique_lock lock(state.lock);
    for (;;) {
        platform::clock().waitFor(lock, state.changed, platform::kInfinite,
                                  [&] { return !state.run || !state.events.empty(); });
        // Tested before the queue is read, so events still waiting at a stop are dropped.
        if (!state.run)
            return;
        const bool arrived = state.events.front();
        state.events.pop_front();
        const std::uint32_t message = arrived ? state.arrivalMessage : state.removalMessage;
        // Handling runs unlocked, so the callback can queue more events meanwhile.
        lock.unlock();
        // A message whose name could not be registered suppresses the broadcast and the
        // refresh of that kind of event.
        if (message != 0) {
            try {
                platform::MessageBus::broadcast({message, 0, 0});
                OnDeviceChanged();
            } catch (...) {
                platform::noteResourceFailure(kLibraryName);
            }
        }
        lock.lock();
    }
}

}  // namespace

void PrepareNotificationThread() {
    notification();
}

void StartNotificationThread() {
    auto& state = notification();
    std::lock_guard startStop(state.startStopLock);
    if (state.thread.joinable())
        return;
    // Both numbers are set before the thread exists, which lets the loop read them without the
    // lock.
    state.arrivalMessage = platform::MessageBus::registerMessage("Nimbrel Device Arrival");
    state.removalMessage = platform::MessageBus::registerMessage("Nimbrel Device Removal");
    {
        std::lock_guard guard(state.lock);
        state.run = true;
        state.events.clear();
    }
    state.thread = std::thread([] { runThreadBody(notificationLoop); });
    // Registered last: clearing the queue after this point could lose a fresh event.
    state.registration = NRUSBRegisterDeviceNotification(onUsbDeviceChange, nullptr);
    if (!state.registration) {
        platform::noteResourceError(
            std::string(kLibraryName) + " cannot watch for USB devices coming and going", errno);
    }
}

// Must not be called from the notification thread, for instance inside OnDeviceChanged, as that
// thread would then join itself.
void StopNotificationThread() {
    auto& state = notification();
    std::lock_guard startStop(state.startStopLock);
    if (state.registration) {
        NRUSBUnregisterDeviceNotification(state.registration);
        state.registration = nullptr;
    }
    if (!state.thread.joinable())
        return;
    {
        // Changed under the lock, or the loop could test run, miss the wake-up and sleep on.
        std::lock_guard guard(state.lock);
        state.run = false;
    }
    state.changed.notify_all();
    state.thread.join();
}

}  // namespace protocol
