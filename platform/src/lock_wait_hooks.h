// A seam for tests: forgets what the process spent waiting for locks, the locks not taken and
// a signal that ended the waits, so that each case starts as a fresh process would.
#pragma once

namespace platform::detail {

void resetLockWaits();

}  // namespace platform::detail
