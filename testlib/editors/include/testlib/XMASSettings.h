// The mAs meter's settings: input type (Shunt or Clamp), the mAs option and the override of
// the input type in the test-guide window. SettingsChanged names what changed: "MASINPUT",
// "MASINOVER" or "MASOPTION".
#pragma once

#include <memory>

#include <forms/CheckBox.h>
#include <forms/Frame.h>
#include <forms/OptionButton.h>
#include <forms/PictureBox.h>
#include <forms/UserControl.h>

#include "testlib/ConfigEditors.h"

namespace testlib {

class XMASSettings : public forms::UserControl, public MasSettingsEditor {
  public:
    XMASSettings();

    bool MASInput() const override;
    void MASInput(bool value) override;
    bool MASInputOverride() const override;
    void MASInputOverride(bool value) override;
    bool MASOption() const override;
    void MASOption(bool value) override;
    void Locked(bool value) override;

    std::shared_ptr<forms::Frame> framAs;
    std::shared_ptr<forms::PictureBox> picTransparent;
    std::shared_ptr<forms::OptionButton> optShunt;  // optmAsInput(0)
    std::shared_ptr<forms::OptionButton> optClamp;  // optmAsInput(1)
    std::shared_ptr<forms::CheckBox> chkmAsOption;
    std::shared_ptr<forms::CheckBox> chkOverridemAs;
};

}  // namespace testlib
