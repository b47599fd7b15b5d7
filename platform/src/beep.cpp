/*
 * Records beep requests in one process-wide list, in call order, and makes no sound; one mutex
 * guards every access to the list.
 */
#include "platform/beep.h"

#include <mutex>

namespace platform {

namespace {

struct BeepLog {
    std::mutex mutex;
    std::vector<BeepRequest> requests;
};

BeepLog& log() {
    static BeepLog instance;
    return instance;
}

}  // namespace

void beep(std::uint32_t frequency, std::uint32_t durationMs) {
    std::lock_guard guard(log().mutex);
    log().requests.push_back({frequency, durationMs});
}

std::vector<BeepRequest> beepLog() {
    std::lock_guard guard(log().mutex);
    // The copy is made before the guard releases the mutex.
    return log().requests;
}

void clearBeepLog() {
    std::lock_guard guard(log().mutex);
    log().requests.clear();
}

}  // namespace platform
