#pragma once

#include <memory>
#include <string>

class QApplication;

namespace gui {

// Starts Qt on the first platform that will show the windows, each checked before Qt is asked:
// Qt ends the process by a signal when its platform cannot start. The platforms are those
// QT_QPA_PLATFORM names, in turn ("xcb;offscreen"), else the session's as Qt takes them
// (wayland first in a Wayland session, then xcb). One that cannot be checked beforehand and
// ends Qt all the same ends the process with exit code 1 and the system's words. Raises
// (automation's error 5) with why none will start and what would.
std::unique_ptr<QApplication> startQt();

// The platform Qt runs on when it draws where no one sees the windows (offscreen, minimal, or
// one that draws on a display device the machine does not have); empty otherwise.
std::string unseenQtPlatform();

// Where the windows are when Qt serves them over the network (its VNC platform), in words
// naming the port; empty otherwise.
std::string networkedQtPlatform();

}  // namespace gui
