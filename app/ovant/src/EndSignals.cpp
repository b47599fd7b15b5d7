#include "EndSignals.h"

#include <platform/lock_wait.h>

namespace ovant {

namespace {

volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t heldAlways = 0;

void onEndSignal(int signal) {
    if (received == 0) {
        received = signal;
    }
    platform::endLockWaits(signal);
    if (heldAlways == 0 && !platform::waitingForALock()) {
        // The handler gave way to the default on entry: the signal, pending until this
        // returns, ends the program as it would have without the handler.
        ::raise(signal);
    }
}

}  // namespace

EndSignals::EndSignals(Held held) {
    received = 0;
    heldAlways = held == Held::always ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &previous_[i]);
        if (previous_[i].sa_handler == SIG_IGN) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
}

EndSignals::~EndSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    platform::resumeLockWaits();
}

int EndSignals::take() {
    if (taken_ || received == 0) {
        return 0;
    }
    taken_ = true;
    return received;
}

}  // namespace ovant
