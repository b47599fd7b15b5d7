/*
 * Passes a message to the installed hook, or prints it to stderr when there is none. One lock
 * guards the hook for both functions.
 */
#include "protocol/transport/TransportMessages.h"

#include <cstdio>
#include <mutex>

namespace protocol {

namespace {

std::mutex& hookLock() {
    static std::mutex lock;
    return lock;
}

TransportMessageHook& hook() {
    static TransportMessageHook installed;
    return installed;
}

}  // namespace

void SetTransportMessageHook(TransportMessageHook newHook) {
    std::lock_guard guard(hookLock());
    hook() = std::move(newHook);
}

void ShowTransportMessage(const std::string& text, const std::string& caption) {
    TransportMessageHook current;
    {
        std::lock_guard guard(hookLock());
        // The hook is called on a copy after the lock is released, so it may install another hook
        // without deadlocking.
        current = hook();
    }
    if (current) {
        current(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace protocol
