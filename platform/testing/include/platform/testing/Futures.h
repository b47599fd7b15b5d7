// Bounded waits for a call a test runs on a thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

namespace platform::testing {

// The value of the call, waited for at most bound. A call that has not returned by then fails
// the test naming what was waited for, and ends the process: the call still uses the test's
// locals, so the test can neither leave it nor wait on.
template <class T>
T waitFor(std::future<T>& call, std::chrono::milliseconds bound, const char* what) {
    if (call.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return within " << bound.count() << " ms";
        std::abort();
    }
    return call.get();
}

}  // namespace platform::testing
