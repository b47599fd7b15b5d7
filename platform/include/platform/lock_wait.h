// Waiting for a file lock another process may hold for ever (stopped with Ctrl+Z in the middle
// of a change, a person's flock): each lock is waited for a bounded time per process, the wait
// is told once it lasts, and a program's signal to end ends it at once. A lock that was not
// taken is kept for the program to tell, since the layers between the wait and the program may
// go on without what the lock guarded.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

// A lock that was not taken: another process held it for the whole wait, the process had spent
// its wait for that lock already, or a signal to end came. The text names the lock, its holder
// (as /proc/locks tells it) and what was left as it was.
class LockNotTaken : public PlatformError {
  public:
    using PlatformError::PlatformError;
};

// What is waited for: the open lock file, and the words that name it.
struct FileLock {
    int fd = -1;
    std::filesystem::path path;
    std::string name;       // "the registry's lock"
    std::string unchanged;  // what a failure leaves as it was: "the registry was not changed"
    // Where the file system keeps no locks (flock: ENOLCK, a network file system without its
    // lock service): empty, the lock is refused as any that cannot be taken; else what goes on
    // without it, told once a process ("the registry is changed unguarded ...").
    std::string withoutLocks;
};

// Takes flock(LOCK_EX) on lock.fd. While another process holds it, waits, looking every 20 ms
// on platform::clock(); the process waits for one lock OVANT_LOCK_WAIT_MS (milliseconds) in all,
// else 10 s. After a second (a tenth of a shorter bound) the standard error says "<program>:
// another process (process 1234) holds <name> <path>; waiting". Raises LockNotTaken at the end of
// the wait, at once once the process's wait for that lock is spent, and at once after endLockWaits;
// the first failure of each lock is also kept for takeLocksNotTaken(). Raises PlatformError when
// the file cannot be locked at all, unless its file system keeps no locks and lock.withoutLocks
// says what goes on without it: then that is told once, and the wait ends as if it were taken.
void takeFileLock(const FileLock& lock);

// Tells a person of a lock wait besides the standard error (a program's windows): called on
// the waiting thread with the text told ("another process (process 1234) holds the registry's
// lock PATH; waiting up to 9 s") once the wait is told and again at every later look while it
// lasts, so that a window can keep drawing it, then with the empty text when that wait ends,
// taken or not. Empty: nobody besides the standard error. Set it while no lock is waited for.
using LockWaitTeller = std::function<void(const std::string& told)>;
void setLockWaitTeller(LockWaitTeller teller);

// Ends every wait for a lock, the one in progress at its next look and every later one at
// once, naming the signal. For the handler of a signal to end: async-signal-safe.
void endLockWaits(int signal) noexcept;

// Lets waits wait again after endLockWaits, for a program that goes on after the signal was
// handled (a test's next command).
void resumeLockWaits() noexcept;

// Whether a thread of the process waits for a lock now. Async-signal-safe.
bool waitingForALock() noexcept;

// The errors of the locks not taken since the last call, the first of each lock, oldest first.
std::vector<std::string> takeLocksNotTaken();

// While it lives, a lock this thread does not take because another process held it is its
// owner's to tell, not kept for takeLocksNotTaken(): a save a person may try again tells its
// own failure, and only the one that stands at the end. The wait spent still counts, and a
// wait a signal ended is kept as ever.
class LocksNotTakenToldHere {
  public:
    LocksNotTakenToldHere();
    ~LocksNotTakenToldHere();
    LocksNotTakenToldHere(const LocksNotTakenToldHere&) = delete;
    LocksNotTakenToldHere& operator=(const LocksNotTakenToldHere&) = delete;

  private:
    LocksNotTakenToldHere* outer_;
};

// "SIGTERM", "SIGHUP", ..., "signal 64".
std::string signalName(int signal);

}  // namespace platform
