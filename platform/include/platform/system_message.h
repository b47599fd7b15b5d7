// Messages that native code shows the person without a window of its own (the protocol
// library's missing radio-stick library). A user interface installs a hook that shows them;
// without one they go to standard error.
#pragma once

#include <functional>
#include <string>

namespace platform {

using SystemMessageHook = std::function<void(const std::string& text, const std::string& caption)>;

// Installs the hook (an empty one restores standard error). Any thread.
void setSystemMessageHook(SystemMessageHook hook);
// Shows text under caption through the hook; any thread.
void showSystemMessage(const std::string& text, const std::string& caption);

}  // namespace platform
