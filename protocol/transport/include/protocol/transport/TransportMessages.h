// The one message the transports show themselves (the missing radio-stick library). A user
// interface installs a hook; without one the message goes to standard error.
#pragma once

#include <functional>
#include <string>

namespace protocol {

using TransportMessageHook =
    std::function<void(const std::string& text, const std::string& caption)>;

// Installs the hook (an empty one restores standard error). Any thread.
void SetTransportMessageHook(TransportMessageHook hook);
void ShowTransportMessage(const std::string& text, const std::string& caption);

}  // namespace protocol
