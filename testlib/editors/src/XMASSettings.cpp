/*
 * Offers a choice between shunt and clamp for the mAs input and two check boxes, and reports a
 * click on them through one event, SettingsChanged, with a word that names the setting. Owners
 * read and write the settings as plain booleans; the controls themselves hold the state, so there
 * is no copy to keep in step.
 */
#include "testlib/XMASSettings.h"

#include <automation/error.h>
#include <host/LanguageService.h>

namespace testlib {

XMASSettings::XMASSettings() : UserControl("XMASSettings", 2580, 2025) {
    framAs = add<forms::Frame>("framAs");
    framAs->Move(0, 0, 2415, 1215);
    framAs->Caption("25600::mAs Input");
    picTransparent = add<forms::PictureBox>("picTransparent", framAs.get());
    picTransparent->Move(120, 240, 2175, 900);
    picTransparent->BorderStyle(0);
    // Both buttons share one name with the indexes 0 and 1 and sit in the same picture box, which
    // makes them one group: selecting one clears the other.
    optShunt = add<forms::OptionButton>("optmAsInput", picTransparent.get(), 0);
    optShunt->Move(0, 120, 2055, 255);
    optShunt->Caption("25601::Shunt");
    optClamp = add<forms::OptionButton>("optmAsInput", picTransparent.get(), 1);
    optClamp->Move(0, 480, 2055, 375);
    optClamp->Caption("25602::Clamp");
    chkmAsOption = add<forms::CheckBox>("chkmAsOption");
    chkmAsOption->Move(120, 1320, 2295, 255);
    chkmAsOption->Caption("25603::mAs Option");
    chkOverridemAs = add<forms::CheckBox>("chkOverridemAs");
    chkOverridemAs->Move(120, 1680, 2295, 255);
    chkOverridemAs->Caption("25604::Override mAs Input");
    std::int16_t tab = 0;
    // The order of this list is the tab order, from 0 to 5.
    for (forms::VisualControl* control :
         {static_cast<forms::VisualControl*>(framAs.get()),
          static_cast<forms::VisualControl*>(picTransparent.get()),
          static_cast<forms::VisualControl*>(optShunt.get()),
          static_cast<forms::VisualControl*>(optClamp.get()),
          static_cast<forms::VisualControl*>(chkmAsOption.get()),
          static_cast<forms::VisualControl*>(chkOverridemAs.get())}) {
        control->TabIndex(tab++);
    }

    // Until this call the captions are keys with a number and a default text. If the translation
    // fails, they stay as they are and the control still works.
    automation::skipOnError(
        [&] { host::languageService().TranslateControls("Halvex", Controls()); });
    optShunt->Value(true);
    chkOverridemAs->Value(forms::checkChecked);

    // Connected after the defaults: they reach nobody yet.
    optShunt->Click.connect(
        [this] { RaiseEvent(SettingsChanged, "SettingsChanged", std::string("MASINPUT")); });
    optClamp->Click.connect(
        [this] { RaiseEvent(SettingsChanged, "SettingsChanged", std::string("MASINPUT")); });
    chkOverridemAs->Click.connect(
        [this] { RaiseEvent(SettingsChanged, "SettingsChanged", std::string("MASINOVER")); });
    chkmAsOption->Click.connect(
        [this] { RaiseEvent(SettingsChanged, "SettingsChanged", std::string("MASOPTION")); });
}

bool XMASSettings::MASInput() const {
    return optShunt->Value();
}

// False selects Clamp instead of clearing Shunt, so one of the two is on after either value.
void XMASSettings::MASInput(bool value) {
    (value ? optShunt : optClamp)->Value(true);
}

bool XMASSettings::MASInputOverride() const {
    // Any state other than checked reads as false.
    return chkOverridemAs->Value() == forms::checkChecked;
}

void XMASSettings::MASInputOverride(bool value) {
    chkOverridemAs->Value(value ? forms::checkChecked : forms::checkUnchecked);
}

bool XMASSettings::MASOption() const {
    return chkmAsOption->Value() == forms::checkChecked;
}

void XMASSettings::MASOption(bool value) {
    chkmAsOption->Value(value ? forms::checkChecked : forms::checkUnchecked);
}

// Only input by the user is blocked; the setters above do not test for the lock, so code can still
// load values.
void XMASSettings::Locked(bool value) {
    optShunt->Enabled(!value);
    optClamp->Enabled(!value);
    chkmAsOption->Enabled(!value);
    chkOverridemAs->Enabled(!value);
}

}  // namespace testlib
