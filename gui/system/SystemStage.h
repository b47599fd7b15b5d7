// What the stages of the system's windows share: letting a window settle before it is looked
// at. Internal to gui/system.
#pragma once

#include <string>

#include "SystemWindows.h"

namespace gallery {

// Lets the loop and the views catch up with the models.
void settle(gui::Session& session);
// Settles, then looks at window in state.
void lookAt(gui::Session& session, const Look& look, const std::string& state,
            forms::ControlHost& window);

// The survey configuration page at its design and its least height, the survey window's
// pages, the configuration editors and each test's configuration page.
void showPages(gui::Session& session, const Look& look);

}  // namespace gallery
