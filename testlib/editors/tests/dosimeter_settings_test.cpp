// The dosimeter settings editor: defaults, the rules that enable its fields, the dose-rate
// list, offsets, units with their base values, and the order a page loads it in.
#include <gtest/gtest.h>

#include <utility>

#include <forms/Label.h>
#include <forms/Operator.h>

#include "editor_fixture.h"
#include "testlib/ConfigEditors.h"
#include "testlib/XTavrinSettings.h"

namespace testlib {
namespace {

using testing::Events;

// Each test sees one object in two ways: editor reaches the child controls, seam the
// DosimeterSettingsEditor interface. Setting through one and checking through the other shows that
// the boxes and the properties agree.
class DosimeterSettings : public testing::LocaleEditorTest<XTavrinSettings> {
  protected:
    void SetUp() override {
        create("OvantHalvexTest.XTavrinSettings", "xTVSettings", 8880, 2880);
        // A borrowed pointer: editor owns the object and must outlive each use of seam.
        seam = editor.get();
    }
    std::vector<std::string> rates() const {
        std::vector<std::string> items;
        for (int i = 0; i < editor->cmbDoseRate->ListCount(); ++i) {
            items.push_back(editor->cmbDoseRate->List(i));
        }
        return items;
    }
    // A person replaces the box's text by typing.
    void type(forms::TextBox& box, const std::string& text) {
        // With the whole text selected, the first typed character replaces it and the others
        // follow, so the box passes through each partial text on the way.
        box.SetFocus();
        box.SelStart(0);
        box.SelLength(static_cast<std::int32_t>(box.Text().size()));
        box.typeText(text);
    }

    DosimeterSettingsEditor* seam = nullptr;
};
AUTOMATION_UNDER_BOTH_LOCALES(DosimeterSettings);

TEST_P(DosimeterSettings, Construction) {
    EXPECT_EQ(editor->cmbAirDenCorrection->Text(), "ON");
    EXPECT_TRUE(seam->AirDensityCorrection());
    EXPECT_EQ(seam->ReferenceTemperature(), 20);
    EXPECT_EQ(editor->cmbMode->Text(), "Dose");
    EXPECT_EQ(editor->cmbDose->Text(), "R");
    EXPECT_EQ(editor->cmbDoseRate->Text(), "R/Sec");
    EXPECT_EQ(editor->cmbTemperature->Text(), "°C");
    EXPECT_EQ(editor->cmbPressure->Text(), "mmHg");
    EXPECT_EQ(seam->TVFrameRate(), "0");
    EXPECT_FALSE(editor->txtFrameRate->Enabled());
    // The defaults are plain literals with a point under both locales, so they do not go through
    // local(); the float read below must still come out as 22.2.
    EXPECT_EQ(editor->txtUserTemperature->Text(), "22.2");
    EXPECT_EQ(editor->txtUserPressure->Text(), "761.5");
    EXPECT_FLOAT_EQ(seam->TemperatureValue(), 22.2f);
    EXPECT_FALSE(editor->txtUserTemperature->Enabled());  // the internal sensor is used
    EXPECT_TRUE(editor->txtOffsetTemp->Enabled());
    // The base value starts empty although the box shows 761.5. Typing fills it, as
    // PressureUnitsConvertFromTheBase shows.
    EXPECT_EQ(editor->StorePressure(), "");
    EXPECT_EQ(editor->lblAutoPressureUnit->Caption(), "mmHg");
    EXPECT_FALSE(seam->TVDetector());
    // Noting starts when create() connects, after the control is made, so this covers placing and
    // showing the editor and the reads above.
    EXPECT_TRUE(takeEvents().empty());
}

// A unit is read with its value: each unit label's line is centred on the box beside it.
TEST_P(DosimeterSettings, UnitLabelsAreCentredOnTheirBoxes) {
    const std::pair<forms::Label*, forms::VisualControl*> units[] = {
        {editor->lblAutoTemperatureUnit.get(), editor->txtUserTemperature.get()},
        {editor->lblAutoPressureUnit.get(), editor->txtUserPressure.get()},
        {editor->lblRefTemperatureUnit.get(), editor->cmbRefTemperature.get()},
        {editor->lblOffTempUnit.get(), editor->txtOffsetTemp.get()},
        {editor->lblOffPresUnit.get(), editor->txtOffsetPres.get()},
    };
    for (const auto& [unit, box] : units) {
        // Middles are compared rather than tops, because a label and its box may differ in height.
        // They may lie up to 22.5 apart.
        EXPECT_NEAR(unit->Top() + unit->Height() / 2, box->Top() + box->Height() / 2, 15 * 1.5)
            << unit->Name();
    }
}

TEST_P(DosimeterSettings, DoseUnitRebuildsTheRates) {
    // Unit 2 leaves a single rate, so the choice falls to code 0. DOSERATE comes before DOSE
    // because the rate list is rebuilt before the unit itself is announced.
    seam->TVDoseUnit(2);
    EXPECT_EQ(rates(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(seam->TVDoseRateUnit(), 0);
    EXPECT_FALSE(editor->txtFrameRate->Enabled());
    EXPECT_EQ(takeEvents(), (Events{"SettingsChanged DOSERATE", "SettingsChanged DOSE"}));
    seam->TVDoseUnit(0);
    EXPECT_EQ(rates(), (std::vector<std::string>{"R/Sec", "R/Min", "R/Hour", "R/Pulse"}));
    EXPECT_EQ(seam->TVDoseRateUnit(), 0);
    // Code 3 is the fourth entry, R/Pulse, the rate that opens the frame rate box.
    seam->TVDoseRateUnit(3);
    EXPECT_TRUE(editor->txtFrameRate->Enabled());
    // Gy keeps per pulse and the frame rate.
    takeEvents();
    seam->TVDoseUnit(1);
    EXPECT_EQ(editor->cmbDoseRate->Text(), "Gy/Pulse");
    EXPECT_TRUE(editor->txtFrameRate->Enabled());
    EXPECT_EQ(takeEvents(), (Events{"SettingsChanged DOSERATE", "SettingsChanged DOSE"}));
    // Codes the lists lack change nothing.
    seam->TVMode(5);
    seam->TVDoseUnit(70000);
    EXPECT_EQ(seam->TVMode(), 0);
    EXPECT_EQ(seam->TVDoseUnit(), 1);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_P(DosimeterSettings, OffsetsStayWithinTen) {
    // A value set from code is silently brought to the nearer limit, 12.5 to 10 and -30 to -10.
    // Only the typed path further down asks for a message box.
    seam->InternalPressureOffset(12.5f);
    EXPECT_EQ(editor->txtOffsetPres->Text(), "10");
    seam->InternalPressureOffset(-30.0f);
    EXPECT_EQ(editor->txtOffsetPres->Text(), "-10");
    EXPECT_TRUE(op->messageBoxes().empty());
    // A stored 1.2 reads back whole under either locale.
    seam->InternalTemperatureOffset(1.2f);
    EXPECT_EQ(editor->txtOffsetTemp->Text(), local("1.2"));
    EXPECT_FLOAT_EQ(seam->InternalTemperatureOffset(), 1.2f);
    takeEvents();

    // The answer has to be ready before the typing, since the box opens inside type(): "1" is in
    // range, "12" is not. Each of the two keys raises its own OFF.TEMP.
    op->answerMessageBox(forms::answerOK, "Temperature Offset should be in between -10 to 10.");
    type(*editor->txtOffsetTemp, "12");
    EXPECT_EQ(editor->txtOffsetTemp->Text(), "12");
    // Both characters are selected and the focus stays, so the next key typed replaces the refused
    // number.
    EXPECT_EQ(editor->txtOffsetTemp->SelLength(), 2);
    EXPECT_TRUE(editor->txtOffsetTemp->hasFocus());
    EXPECT_EQ(op->messageBoxes().at(0).title, "Temperature Offset");
    EXPECT_EQ(takeEvents(), (Events{"SettingsChanged OFF.TEMP", "SettingsChanged OFF.TEMP"}));
    // Reading the property limits the value and also writes it into the box, which still held "12"
    // above. The checks on "12" therefore have to come before this read.
    EXPECT_FLOAT_EQ(seam->InternalTemperatureOffset(), 10.0f);
    EXPECT_EQ(editor->txtOffsetTemp->Text(), "10");
}

TEST_P(DosimeterSettings, PressureUnitsConvertFromTheBase) {
    seam->UserSetPressure(true);
    type(*editor->txtUserPressure, "761" + local(".") + "5");
    EXPECT_EQ(editor->StorePressure(), local("761.5"));
    takeEvents();
    // The base is kept in mmHg. 761.5 / 25.4 is 29.98, shown as 30, and the base is then taken
    // from the shown number: 30 * 25.4 = 762. That is why going back to mmHg gives 762 and not
    // 761.5.
    seam->TVPressureUnit(0);  // inHg
    EXPECT_EQ(editor->txtUserPressure->Text(), "30");
    EXPECT_EQ(editor->lblAutoPressureUnit->Caption(), "inHg");
    EXPECT_EQ(editor->StorePressure(), "762");
    EXPECT_EQ(takeEvents(), (Events{"SettingsChanged EX.PRES", "SettingsChanged PRESSURE"}));
    seam->TVPressureUnit(1);
    EXPECT_EQ(editor->txtUserPressure->Text(), "762");
    // 762 times about 1.333 gives 1016.
    seam->TVPressureUnit(2);
    EXPECT_EQ(editor->txtUserPressure->Text(), "1016");
}

TEST_P(DosimeterSettings, TemperatureUnitsConvertFromTheBase) {
    seam->UserSetTemperature(true);
    type(*editor->txtUserTemperature, "22" + local(".") + "2");
    // The base is in °C. 22.2 * 1.8 + 32 = 71.96 is shown as 72, and (72 - 32) / 1.8 makes the new
    // base 22.22222.
    seam->TVTemperatureUnit(1);
    EXPECT_EQ(editor->txtUserTemperature->Text(), "72");
    EXPECT_EQ(editor->StoreTemperature(), local("22.22222"));
    // 22.22222 + 273.15 = 295.37 is shown as 295.4, and 295.4 - 273.15 leaves 22.25 as the base.
    seam->TVTemperatureUnit(2);
    EXPECT_EQ(editor->txtUserTemperature->Text(), local("295.4"));
    EXPECT_EQ(editor->StoreTemperature(), local("22.25"));
}

TEST_P(DosimeterSettings, APageLoadingInOrder) {
    // As a page loads: the value, then its unit, Initialization held.
    seam->Initialization(true);
    seam->AirDensityCorrection(true);
    seam->UserSetTemperature(true);
    seam->TemperatureValue(72.0f);
    seam->UserSetPressure(true);
    seam->PressureValue(30.0f);
    seam->TVDoseUnit(1);
    // The rate code follows the dose unit, because setting the unit rebuilds the list that the
    // code points into.
    seam->TVDoseRateUnit(3);
    seam->TVTemperatureUnit(1);
    seam->TVPressureUnit(0);
    seam->AutoReset(false);
    seam->Initialization(false);
    // TVDoseUnit accounts for the first DOSERATE and for DOSE, TVDoseRateUnit for the second
    // DOSERATE. No EX.PRES appears, unlike a pressure unit change outside the hold, since the box
    // keeps its number.
    EXPECT_EQ(takeEvents(),
              (Events{"SettingsChanged USTT", "SettingsChanged USTP", "SettingsChanged DOSERATE",
                      "SettingsChanged DOSE", "SettingsChanged DOSERATE", "SettingsChanged TEMP",
                      "SettingsChanged PRESSURE"}));
    // The loaded numbers stay; the bases follow from their units.
    EXPECT_EQ(editor->txtUserPressure->Text(), "30");
    EXPECT_EQ(editor->lblAutoPressureUnit->Caption(), "inHg");
    EXPECT_EQ(editor->StorePressure(), "762");
    EXPECT_EQ(editor->StoreTemperature(), local("22.22222"));
    // With the hold lifted a unit change converts again, starting from the base of 762.
    seam->TVPressureUnit(1);
    EXPECT_EQ(editor->txtUserPressure->Text(), "762");
    EXPECT_EQ(seam->TVDoseRateUnit(), 3);
    EXPECT_TRUE(editor->txtFrameRate->Enabled());
}

TEST_P(DosimeterSettings, RulesAndLocking) {
    seam->AirDensityCorrection(false);
    EXPECT_FALSE(editor->chkExternalTemperature->Enabled());
    EXPECT_FALSE(editor->txtOffsetPres->Enabled());
    EXPECT_FALSE(editor->cmbRefTemperature->Enabled());
    takeEvents();
    // The user's own value can be entered even with the correction off, while the offset and the
    // external sensor choice stay closed.
    seam->UserSetTemperature(true);
    EXPECT_TRUE(editor->txtUserTemperature->Enabled());
    EXPECT_FALSE(editor->txtOffsetTemp->Enabled());
    EXPECT_FALSE(editor->chkExternalTemperature->Enabled());
    seam->UserSetTemperature(false);  // checked: the change, then once more
    seam->UserSetTemperature(false);  // unchecked: once
    // One event from the call with true, two from the first false and one from the second make
    // four.
    EXPECT_EQ(takeEvents(), (Events{"SettingsChanged USTT", "SettingsChanged USTT",
                                    "SettingsChanged USTT", "SettingsChanged USTT"}));
    seam->AirDensityCorrection(true);
    EXPECT_TRUE(editor->txtOffsetTemp->Enabled());

    // Locked: no rule enables anything until it is lifted.
    seam->Locked(true);
    // The setters still take their values under the lock; only the enabling is held back.
    seam->AirDensityCorrection(false);
    seam->AirDensityCorrection(true);
    seam->UserSetPressure(true);
    seam->TVDoseRateUnit(3);
    EXPECT_FALSE(editor->txtUserPressure->Enabled());
    EXPECT_FALSE(editor->txtOffsetTemp->Enabled());
    EXPECT_FALSE(editor->txtFrameRate->Enabled());
    seam->TVDoseRateUnit(0);
    seam->Locked(false);
    // The rate went back to 0 just before, so this pins that lifting the lock enables the box with
    // that rate too.
    EXPECT_TRUE(editor->txtFrameRate->Enabled());
    EXPECT_TRUE(editor->chkTavrin->Enabled());

    seam->AutoReset(true);
    seam->AutoReset(false);
    EXPECT_FALSE(seam->AutoReset());

    takeEvents();
    editor->LockUpdate(true);
    editor->chkTavrin->click();
    // Under LockUpdate a click does not alter the setting. The click and the setter below raise
    // one TVDETEC between them.
    EXPECT_FALSE(seam->TVDetector());
    editor->LockUpdate(false);
    seam->TVDetector(false);
    EXPECT_EQ(takeEvents(), (Events{"SettingsChanged TVDETEC"}));
}

TEST_P(DosimeterSettings, KeysOfTheNumberBoxes) {
    seam->UserSetTemperature(true);
    const std::string own = local(".");
    const std::string other = comma() ? "." : ",";
    // The minus, the letter, the other locale's separator and the second separator are dropped,
    // which leaves 1, separator, 5, 2.
    type(*editor->txtUserTemperature, "1-a" + other + own + "5" + own + "2");
    EXPECT_EQ(editor->txtUserTemperature->Text(), "1" + own + "52");
    // A separator may replace the selected one.
    editor->txtUserTemperature->SelStart(1);
    // The selection covers the separator and the 5, so the typed separator is accepted and the 5
    // goes with the old one.
    editor->txtUserTemperature->SelLength(2);
    editor->txtUserTemperature->typeText(own);
    EXPECT_EQ(editor->txtUserTemperature->Text(), "1" + own + "2");
    // The offset box takes a minus, and not just in first place: keys are filtered here, not the
    // number as a whole.
    type(*editor->txtOffsetPres, "-1-");
    EXPECT_EQ(editor->txtOffsetPres->Text(), "-1-");
}

}  // namespace
}  // namespace testlib
