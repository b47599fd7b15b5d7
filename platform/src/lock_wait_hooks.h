// A seam for tests: forgets what the process spent waiting for locks, the locks not taken and
// a signal that ended the waits, so that each case starts as a fresh process would.
#pragma once

namespace platform::detail {

void resetLockWaits();

// Every flock of a lock waited for fails with error (0: none fails), as on a file system that
// keeps no locks (ENOLCK).
void failFlocksWith(int error);

}  // namespace platform::detail
