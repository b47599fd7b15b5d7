// The mAs-input editor: defaults, property lets that raise as clicks do, locking.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "testlib/ConfigEditors.h"
#include "testlib/XMASSettings.h"

namespace testlib {
namespace {

using testing::Events;

// Drives the mAs-input editor through its MasSettingsEditor interface and checks the controls
// behind it. SetUp makes a new editor for each test, so no value carries over. Values go in
// through lets or clicks, and takeEvents hands over what was raised since its last call, so where
// it is called decides which steps a comparison covers.
class MasSettings : public testing::EditorTest<XMASSettings> {
  protected:
    void SetUp() override { create("OvantHalvexTest.XMASSettings", "xMsSettings", 2580, 2025); }
};

TEST_F(MasSettings, NewEditorShowsShuntWithTheOverride) {
    MasSettingsEditor& seam = *editor;
    EXPECT_TRUE(seam.MASInput());
    EXPECT_TRUE(seam.MASInputOverride());
    EXPECT_FALSE(seam.MASOption());
    EXPECT_EQ(editor->optShunt->Caption(), "Shunt");
    EXPECT_EQ(editor->chkOverridemAs->Caption(), "Override mAs Input");
    EXPECT_EQ(editor->framAs->Caption(), "mAs Input");
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(MasSettings, LetsRaiseAsClicksDoAndTheHeldValueNothing) {
    MasSettingsEditor& seam = *editor;
    std::vector<std::string> typed;
    seam.SettingsChanged.connect([&](std::string key) { typed.push_back(key); });

    // The two option buttons hold one value: false selects optClamp, true goes back to optShunt.
    // The second true finds the value held, so three lets give two MASINPUT events.
    seam.MASInput(false);
    EXPECT_FALSE(seam.MASInput());
    EXPECT_TRUE(editor->optClamp->Value());
    seam.MASInput(true);
    seam.MASInput(true);
    EXPECT_TRUE(seam.MASInput());
    seam.MASOption(true);
    seam.MASOption(true);
    seam.MASInputOverride(false);
    EXPECT_EQ(takeEvents(), (Events{"SettingsChanged MASINPUT", "SettingsChanged MASINPUT",
                                    "SettingsChanged MASOPTION", "SettingsChanged MASINOVER"}));
    // The typed signal must carry the same keys, in the same order, as the events recorded by
    // name.
    EXPECT_EQ(typed, (std::vector<std::string>{"MASINPUT", "MASINPUT", "MASOPTION", "MASINOVER"}));

    // A person's clicks.
    editor->optClamp->click();
    // The option was left true above, so this click turns it off.
    editor->chkmAsOption->click();
    EXPECT_EQ(takeEvents(), (Events{"SettingsChanged MASINPUT", "SettingsChanged MASOPTION"}));
    EXPECT_FALSE(seam.MASOption());
}

TEST_F(MasSettings, LockedDisablesTheFourInputsOnly) {
    MasSettingsEditor& seam = *editor;
    seam.Locked(true);
    // The casts give the list one element type, which the differing control classes need before
    // the loop can deduce it.
    for (auto* control : {static_cast<forms::VisualControl*>(editor->optShunt.get()),
                          static_cast<forms::VisualControl*>(editor->optClamp.get()),
                          static_cast<forms::VisualControl*>(editor->chkmAsOption.get()),
                          static_cast<forms::VisualControl*>(editor->chkOverridemAs.get())}) {
        EXPECT_FALSE(control->Enabled()) << control->Name();
    }
    EXPECT_TRUE(editor->framAs->Enabled());
    seam.MASOption(true);  // values still set and read
    EXPECT_TRUE(seam.MASOption());
    seam.Locked(false);
    EXPECT_TRUE(editor->chkmAsOption->Enabled());
    EXPECT_TRUE(editor->optClamp->Enabled());
}

}  // namespace
}  // namespace testlib
