// Device notification: USB arrivals and removals are broadcast as "Nimbrel Device Arrival"
// and "Nimbrel Device Removal" to every listener of the user, then the active mode re-checks
// its devices. Both run on the notification thread, one event after the other.
#pragma once

namespace protocol {

// Makes the thread's process-wide state, so that it outlives an exit handler registered after.
void PrepareNotificationThread();
// Starts the thread unless it runs already.
void StartNotificationThread();
// Stops watching and waits for the thread; an event being handled is finished first.
void StopNotificationThread();

}  // namespace protocol
