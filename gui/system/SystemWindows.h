// Every window of the system in the states a person meets, staged one after another without
// a detector: the gallery pictures them, the window table test checks their layout.
#pragma once

#include <functional>
#include <string>

namespace forms {
class ControlHost;
}

namespace gui {
class Session;
}

namespace gallery {

// Called while a window stands in one state, shown and in line with its model. A page docked
// into a host window is looked at as well, as a host of its own (not a form).
using Look = std::function<void(const std::string& state, forms::ControlHost& window)>;

// Stages each window in turn, calls look, and unloads it. Protocol-library calls go to a
// stand-in that lists two detectors; the instrument objects of the test-guide window find
// none.
void showSystemWindows(gui::Session& session, const Look& look);

}  // namespace gallery
