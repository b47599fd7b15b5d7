/*
 * Hands a message to the installed hook, or writes it to stderr as "caption: text" when the hook
 * is empty.
 */
#include "platform/system_message.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex& hookLock() {
    static std::mutex lock;
    return lock;
}

SystemMessageHook& hook() {
    static SystemMessageHook installed;
    return installed;
}

}  // namespace

void setSystemMessageHook(SystemMessageHook newHook) {
    std::lock_guard guard(hookLock());
    hook() = std::move(newHook);
}

void showSystemMessage(const std::string& text, const std::string& caption) {
    SystemMessageHook current;
    {
        std::lock_guard guard(hookLock());
        // Copied so that the call runs outside the lock: a hook that sets a hook or shows a
        // message itself would otherwise lock the same mutex twice.
        current = hook();
    }
    if (current) {
        current(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace platform
