// A renderer that shows the forms to a person at a screen. The Qt one lives in libOvantGui.so
// and is created by identifier ("OvantGui.Session"), so nothing below it links a window system:
// while the object lives, every loaded form has a window, the loop serves the window system's
// events, and the person operator answers what a script leaves.
#pragma once

#include <memory>
#include <string>

#include <automation/object.h>

#include "forms/Operator.h"

namespace forms {

class Renderer : public virtual automation::Object {
  public:
    // The operator for a person: message boxes, pop-up menus and modal windows at the screen.
    virtual std::shared_ptr<Operator> person() = 0;
    // Saves a picture of each window when it is shown and of each box and menu into folder
    // (empty: none), made when missing by the platform's maker of own folders; variable names
    // the setting that named it (empty: the command line), for the words of a refusal.
    virtual void setShotsFolder(const std::string& folder, const std::string& variable) = 0;
    // True once the window system is gone (its connection broke: the display server ended, the
    // window killed): nothing is shown or answered at the screen any more.
    virtual bool displayLost() const { return false; }
    // The window system's name when no one can see the windows (Qt's offscreen platform): no
    // person will answer what a script leaves. Empty at a screen.
    virtual std::string unseenPlatform() const { return {}; }
    // Where the windows are when the window system serves them over the network, in words
    // naming how to reach them; empty at a screen.
    virtual std::string networkedPlatform() const { return {}; }
    // How many pictures of the shots folder could not be saved (each told where it failed):
    // output not written, which the command's exit code counts.
    virtual int picturesNotSaved() const { return 0; }
};

}  // namespace forms
