/*
 * Shows a translated, bold "please wait" label on a control with a transparent background; the
 * constructor builds the label, and the other methods change its caption or centre it.
 */
#include "testlib/XTransparent.h"

#include <host/LanguageService.h>

namespace testlib {

XTransparent::XTransparent() : forms::UserControl("XTransparent") {
    BackStyle(0);
    BackColor(0xFFFFFF);
    lblTransparent = add<forms::Label>("lblTransparent");
    lblTransparent->Caption("25631::Resetting, Please Wait ...");
    lblTransparent->Alignment(forms::alignCenter);
    lblTransparent->AutoSize(true);
    forms::Font font;
    font.Name = "MS Sans Serif";
    font.Size = 9.75;
    font.Bold = true;
    lblTransparent->Font(font);
    lblTransparent->BackColor(BackColor());
    host::languageService().TranslateControls("Halvex", Controls());
}

// With a width of 400 and a label of 100, left is 200 - 50 = 150. The label sizes itself to its
// text, so call this again after LabelCaption.
void XTransparent::ResizeTheLabel() {
    // Single precision, as the label's coordinates are.
    float left = static_cast<float>(ScaleWidth()) / 2;
    left = left - static_cast<float>(lblTransparent->Width()) / 2;
    lblTransparent->Left(left);
    float top = static_cast<float>(ScaleHeight()) / 2;
    top = top - static_cast<float>(lblTransparent->Height()) / 2;
    lblTransparent->Top(top);
}

void XTransparent::LabelCaption(const std::string& key) {
    lblTransparent->Caption(host::languageService().GetText("Halvex", key));
}

}  // namespace testlib
