/*
 * Checks that caption translation swaps only texts of the form key::default, against a language
 * file written to a temporary folder. The folder and language are set first; then one pass covers
 * the form's controls and a second the tab strip, whose tabs are items rather than controls. The
 * cases are a key found in the file, a key absent from it and a caption without a key.
 */
#include <gtest/gtest.h>

#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Frame.h>
#include <forms/Label.h>
#include <forms/TabStrip.h>
#include <forms/UserControl.h>

#include "host/LanguageService.h"
#include "test_support.h"

namespace host {
namespace {

using testing::TempFolder;
using testing::writeFile;

// A user control with a caption of its own, as the host's help text has.
class CaptionedControl : public forms::UserControl, public forms::Captioned {
  public:
    CaptionedControl() : forms::UserControl("CaptionedControl") {}
};

class TranslatedForm : public forms::Form {
  public:
    TranslatedForm() : forms::Form("TranslatedForm") {
        label = add<forms::Label>("lblMode");
        label->Caption("22465::RADIO");
        button = add<forms::CommandButton>("cmdOk");
        button->Caption("OK");
        frame = add<forms::Frame>("fraUnits");
        // The test's language file has no 22999, so the text after the double colon, Units, must
        // remain.
        frame->Caption("22999::Units");
        tabs = add<forms::TabStrip>("tbsTabStrip");
        tabs->Tabs().Add({}, "a", "22237::Pass");
        tabs->Tabs().Add({}, "b", "Plain");
        help = add<CaptionedControl>("xhtHelp");
        help->Caption("22108::Help");
    }
    std::shared_ptr<forms::Label> label;
    std::shared_ptr<forms::CommandButton> button;
    std::shared_ptr<forms::Frame> frame;
    std::shared_ptr<forms::TabStrip> tabs;
    std::shared_ptr<CaptionedControl> help;
};

TEST(LanguageService, TranslatesTheCaptionsThatHoldKeys) {
    TempFolder folder;
    // Folder and file name must match the Language call and the first argument of both translate
    // calls.
    writeFile(folder / "de" / "Halvex.txt", "22465=Radiographie\n22237=Bestanden\n22108=Hilfe\n");
    LanguageService service;
    service.TextFolder(folder.path());
    service.Language("de");

    auto form = std::make_shared<TranslatedForm>();
    service.TranslateControls("Halvex", form->Controls());
    service.TranslateTabs("Halvex", *form->tabs);
    EXPECT_EQ(form->label->Caption(), "Radiographie");
    EXPECT_EQ(form->button->Caption(), "OK");
    EXPECT_EQ(form->frame->Caption(), "Units");
    EXPECT_EQ(form->help->Caption(), "Hilfe");
    // Tab items count from 1, so Item(1) is the tab added first.
    EXPECT_EQ(form->tabs->Tabs().Item(1).Caption(), "Bestanden");
    EXPECT_EQ(form->tabs->Tabs().Item(2).Caption(), "Plain");
}

}  // namespace
}  // namespace host
