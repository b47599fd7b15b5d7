/*
 * Shows a result's comment in a locked text box under a title. The constructor builds and
 * translates the controls, Initialize fills in the text, and layout fits both controls to the new
 * size on a resize.
 */
#include "testlib/XDetailedResult.h"

#include <automation/error.h>
#include <forms/SystemColors.h>
#include <host/IResultData.h>
#include <host/LanguageService.h>

namespace testlib {

XDetailedResult::XDetailedResult() : UserControl("XDetailedResult", 8265, 3240) {
    lblTitle = add<forms::Label>("lblTitle");
    lblTitle->Caption("22303::Comment");
    lblTitle->FontName("Arial");
    lblTitle->FontSize(9.75);
    lblTitle->FontBold(true);
    lblTitle->Move(120, 0, 1545, 240);
    txtComment = add<forms::TextBox>("txtComment");
    txtComment->Move(120, 360, 3375, 1455);
    automation::skipOnError(
        [&] { host::languageService().TranslateControls("Halvex", Controls()); });
    Resize.connect([this] { layout(); });
}

// Data that gives no result fails inside the first step, so the text stays as it was; locking and
// colouring are separate steps and still run.
void XDetailedResult::Initialize(const automation::Variant& data) {
    automation::skipOnError([&] {
        auto result = automation::castObject<host::IResultData>(data.toObject());
        txtComment->Text(automation::objectRef(result).Comment());
    });
    automation::skipOnError([&] { txtComment->Locked(true); });
    automation::skipOnError([&] { txtComment->BackColor(forms::sysButtonFace); });
}

void XDetailedResult::SetFocus() {
    automation::skipOnError([&] { txtComment->SetFocus(); });
}

void XDetailedResult::layout() {
    // A move to a negative width or height fails and leaves the control where it was.
    automation::skipOnError([&] { lblTitle->Move(120, 0, Width() - 120); });
    automation::skipOnError([&] {
        // The title's height is both the box's top and what is taken off its height, so the box
        // ends at the control's lower edge.
        txtComment->Move(120, lblTitle->Height(), Width() - 120, Height() - lblTitle->Height());
    });
}

}  // namespace testlib
