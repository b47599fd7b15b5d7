// A caption over whatever lies beneath it: a user control with a transparent background that
// draws only its label. The test-guide window covers its result view with one while the
// detectors reset or the mAs meter zeroes.
#pragma once

#include <memory>
#include <string>

#include <forms/Label.h>
#include <forms/UserControl.h>

namespace testlib {

class XTransparent : public forms::UserControl {
  public:
    XTransparent();

    // Centres the label in the control; a label larger than the control gets a negative left
    // or top, its centre still on the control's centre.
    void ResizeTheLabel();
    // The label shows the localized text of the key; it is not centred again.
    void LabelCaption(const std::string& key);

    std::shared_ptr<forms::Label> lblTransparent;
};

}  // namespace testlib
