// The signals that ask a program to end: SIGTERM (kill, timeout, service managers), SIGHUP (a
// closed terminal) and SIGINT (Ctrl+C).
#pragma once

#include <signal.h>

#include <array>
#include <csignal>

namespace ovant {

// While an object lives, each signal to end ends every wait for a lock at once
// (platform::endLockWaits: the wait says whose lock it was) and is noted, as a signal handler
// may do no more. A run holds every one: its loop takes it and stops the run as its time-out
// does, one that comes later is taken once the results are saved. Any other command holds one
// only while it waits for a lock; at any other time the signal ends it as it would without the
// object. A second of a kind ends the program at once (the handler gives way to the default
// after the first). A signal the program was started to ignore (nohup) stays ignored.
class EndSignals {
  public:
    enum class Held { always, duringLockWaits };

    explicit EndSignals(Held held);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The first signal that came, once: 0 while none did, or once it was taken.
    int take();

  private:
    bool taken_ = false;
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
    std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace ovant
