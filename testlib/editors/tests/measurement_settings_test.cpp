// The measurement settings editor as a page and a person drive it: codes in and out, the
// fields each mode and source show, the dose-rate list, the stored defaults, locking.
#include <gtest/gtest.h>

#include <host/RegistryAccess.h>

#include "editor_fixture.h"
#include "testlib/ConfigEditors.h"
#include "testlib/MMiscUtils.h"
#include "testlib/XMeasureMentSettings.h"

namespace testlib {
namespace {

// Checks the measurement editor from both sides: numeric codes set and read through seam, and the
// texts, visibility, enabling and positions of the controls they lead to. Mode and settings source
// together decide which fields show and whether they can be edited; dose unit and fluoroscopy type
// decide what the rate list offers. The steps in a test build on each other, since a let of the
// value already held raises nothing and a choice can be kept or replaced when the list is rebuilt.
class MeasurementSettings : public testing::LocaleEditorTest<XMeasureMentSettings> {
  protected:
    void SetUp() override {
        create("OvantHalvexTest.XMeasureMentSettings", "MeasureMentSettings1", 2550, 2910);
        seam = editor.get();
        seam->ChangeEvent.connect([this] { ++changes; });
    }
    // Reads the items in list order, so a comparison catches a missing rate, a wrong prefix and a
    // changed order alike.
    std::vector<std::string> rates() const {
        std::vector<std::string> items;
        for (int i = 0; i < editor->cmbSelectDoseRateUnits->ListCount(); ++i) {
            items.push_back(editor->cmbSelectDoseRateUnits->List(i));
        }
        return items;
    }
    // The ten controls that locking covers. The visibility and locking tests share this list, so a
    // new input of the editor belongs here too.
    std::vector<forms::VisualControl*> inputs() const {
        return {editor->txtDelay.get(),           editor->cmbSelectDoseRateUnits.get(),
                editor->cmbSelectDoseUnits.get(), editor->cmbSelectFluoroType.get(),
                editor->cmbSelectMode.get(),      editor->cmbSelectPercentKV.get(),
                editor->cmbSelectSettings.get(),  editor->cmbSelectTimeUnits.get(),
                editor->chkIncludeDelay.get(),    editor->chkHalvex.get()};
    }

    // Borrowed from editor, which holds the object; set in SetUp before a test body runs.
    MeasurementSettingsEditor* seam = nullptr;
    // Counts since SetUp or since a test last set it to 0; tests clear it just before the step
    // they measure.
    int changes = 0;
};
AUTOMATION_UNDER_BOTH_LOCALES(MeasurementSettings);

TEST_P(MeasurementSettings, FreshReadsCodeOneAndShowsEveryRow) {
    EXPECT_EQ(seam->pMeasurementSettingDetectorMode(), 1);
    EXPECT_EQ(seam->pMeasurementSettingDetectorSettings(), 1);
    EXPECT_EQ(seam->pMeasurementSettingDoseUnits(), 1);
    EXPECT_EQ(seam->pMeasurementSettingDoseRateUnits(), 1);
    EXPECT_EQ(seam->pMeasurementSettingFluoroType(), 1);
    EXPECT_EQ(seam->pMeasurementSettingTimeUnits(), 1);
    EXPECT_EQ(seam->pMeasurementSettingPercentKV(), 0);
    EXPECT_EQ(seam->pMeasurementSettingDelay(), 0);
    EXPECT_FALSE(seam->pMeasurementSettingIncludeDelay());
    EXPECT_FALSE(seam->pAIODetector());
    for (auto* control : inputs()) {
        EXPECT_TRUE(control->Visible()) << control->Name();
    }
    EXPECT_EQ(editor->FraDetector->Top(), 2350);
    EXPECT_EQ(editor->cmbSelectMode->List(1), "FLUORO");
    EXPECT_EQ(rates(), (std::vector<std::string>{"R/Sec", "R/Min", "R/Hour", "R/Pulse"}));
    EXPECT_EQ(editor->chkHalvex->Caption(), "Halvex");
    EXPECT_EQ(changes, 0);
}

TEST_P(MeasurementSettings, CodesSelectTheirItemsAndUnknownOnesTheFallback) {
    // A code is not a list index: FLUORO is code 3 but stands at index 1.
    seam->pMeasurementSettingDetectorMode(3);
    EXPECT_EQ(editor->cmbSelectMode->Text(), "FLUORO");
    EXPECT_EQ(seam->pMeasurementSettingDetectorMode(), 3);
    // No mode has code 7, so RADIO is chosen and the code reads back as 1, not 7. That makes the
    // let of 1 further down a let of the held value.
    seam->pMeasurementSettingDetectorMode(7);
    EXPECT_EQ(editor->cmbSelectMode->Text(), "RADIO");
    EXPECT_EQ(seam->pMeasurementSettingDetectorMode(), 1);

    changes = 0;
    seam->pMeasurementSettingDetectorMode(1);  // the held value: nothing
    EXPECT_EQ(changes, 0);

    // The fallback differs by field: an unknown source ends in DEFAULT, code 3, where an unknown
    // mode ends in code 1.
    seam->pMeasurementSettingDetectorSettings(9);
    EXPECT_EQ(editor->cmbSelectSettings->Text(), "DEFAULT");
    EXPECT_EQ(seam->pMeasurementSettingDetectorSettings(), 3);
    // RADIO in DEFAULT: the stored defaults, read-only.
    for (auto* control : {static_cast<forms::VisualControl*>(editor->cmbSelectDoseUnits.get()),
                          static_cast<forms::VisualControl*>(editor->cmbSelectTimeUnits.get()),
                          static_cast<forms::VisualControl*>(editor->cmbSelectPercentKV.get()),
                          static_cast<forms::VisualControl*>(editor->txtDelay.get()),
                          static_cast<forms::VisualControl*>(editor->chkIncludeDelay.get())}) {
        EXPECT_TRUE(control->Visible()) << control->Name();
        EXPECT_FALSE(control->Enabled()) << control->Name();
    }
    EXPECT_FALSE(editor->cmbSelectDoseRateUnits->Visible());
    EXPECT_FALSE(editor->cmbSelectFluoroType->Visible());
    EXPECT_EQ(editor->chkIncludeDelay->Top(), 2060);
    // The unit label is greyed together with the delay box it stands beside.
    EXPECT_FALSE(editor->lblmSec->Enabled());
}

TEST_P(MeasurementSettings, FluoroManualOffersPerPulseOnlyForPulsed) {
    // Mode 3 with source 2 is FLUORO in MANUAL, the state in which the rate and type fields can be
    // set and the time and delay fields are hidden.
    seam->pMeasurementSettingDetectorMode(3);
    seam->pMeasurementSettingDetectorSettings(2);
    seam->pMeasurementSettingDoseUnits(1);
    seam->pMeasurementSettingFluoroType(1);
    EXPECT_EQ(rates(), (std::vector<std::string>{"R/Sec", "R/Min", "R/Hour"}));
    EXPECT_TRUE(editor->cmbSelectFluoroType->Visible());
    EXPECT_FALSE(editor->cmbSelectTimeUnits->Visible());
    EXPECT_FALSE(editor->txtDelay->Visible());
    // With the time and delay rows gone the detector frame moves up, from 2350 to 1920.
    EXPECT_EQ(editor->FraDetector->Top(), 1920);
    seam->pMeasurementSettingDoseRateUnits(2);
    changes = 0;
    seam->pMeasurementSettingDoseRateUnits(4);  // no per-pulse item: nothing
    EXPECT_EQ(seam->pMeasurementSettingDoseRateUnits(), 2);
    EXPECT_EQ(changes, 0);

    // Per pulse, then Cont: the item goes, per second is chosen; back: it returns.
    seam->pMeasurementSettingFluoroType(2);
    ASSERT_EQ(rates().size(), 4u);
    // Code 4 is accepted now because type 2 brought the fourth item back.
    seam->pMeasurementSettingDoseRateUnits(4);
    EXPECT_EQ(editor->cmbSelectDoseRateUnits->Text(), "R/Pulse");
    seam->pMeasurementSettingFluoroType(1);
    EXPECT_EQ(rates().size(), 3u);
    // The chosen item went with the rebuild, so the choice falls back to code 1 instead of staying
    // empty.
    EXPECT_EQ(seam->pMeasurementSettingDoseRateUnits(), 1);
    // Code 3 is in both the short and the long list, so this choice must outlive the rebuild that
    // adds per pulse.
    seam->pMeasurementSettingDoseRateUnits(3);
    seam->pMeasurementSettingFluoroType(2);
    EXPECT_EQ(rates().size(), 4u);
    EXPECT_EQ(seam->pMeasurementSettingDoseRateUnits(), 3);

    // Gy: every rate gets the Gy prefix, the choice stays.
    seam->pMeasurementSettingDoseUnits(2);
    EXPECT_EQ(rates(), (std::vector<std::string>{"Gy/Sec", "Gy/Min", "Gy/Hour", "Gy/Pulse"}));
    // The code stays 3 while its text changes from R/Hour to Gy/Hour.
    EXPECT_EQ(seam->pMeasurementSettingDoseRateUnits(), 3);
}

TEST_P(MeasurementSettings, DefaultWithoutStoredSettings) {
    // Nothing is stored in this test, so what DEFAULT shows are the editor's own starting values.
    seam->pMeasurementSettingDetectorMode(3);
    seam->pMeasurementSettingDetectorSettings(3);
    EXPECT_EQ(editor->cmbSelectDoseUnits->Text(), "R");
    EXPECT_EQ(editor->cmbSelectDoseRateUnits->Text(), "R/Sec");
    EXPECT_EQ(editor->cmbSelectFluoroType->Text(), "Cont");
    EXPECT_FALSE(editor->cmbSelectDoseRateUnits->Enabled());
    EXPECT_FALSE(editor->cmbSelectFluoroType->Enabled());

    // Changing the mode while DEFAULT holds swaps the fields: rate and type go, time, percentage
    // and delay come, and the frame returns to 2350.
    seam->pMeasurementSettingDetectorMode(1);
    EXPECT_EQ(editor->cmbSelectDoseUnits->Text(), "R");
    EXPECT_EQ(editor->cmbSelectTimeUnits->Text(), "mSec");
    EXPECT_EQ(editor->cmbSelectPercentKV->Text(), "0");
    EXPECT_EQ(editor->txtDelay->Text(), "0");
    EXPECT_FALSE(seam->pMeasurementSettingIncludeDelay());
    EXPECT_FALSE(editor->cmbSelectDoseRateUnits->Visible());
    EXPECT_EQ(editor->FraDetector->Top(), 2350);
}

TEST_P(MeasurementSettings, DefaultReadsTheStoredSettings) {
    // The preferences are written before DEFAULT is chosen, so that the choice finds them.
    setPreference("DoseUnit", 2);
    setPreference("DoseRateUnit", 3);
    setPreference("FluoroType", 2);
    setPreference("TimeUnit", 2);
    setPreference("PercentKV", 85);
    setPreference("Delay", 250);
    setPreference("IncludeDelay", true);
    // Source first and mode second, the reverse of the test above: the stored values must arrive
    // in either order.
    seam->pMeasurementSettingDetectorSettings(3);
    seam->pMeasurementSettingDetectorMode(3);
    // Two preferences meet in one text: dose unit 2 gives the Gy prefix and rate 3 the hour.
    EXPECT_EQ(editor->cmbSelectDoseRateUnits->Text(), "Gy/Hour");
    EXPECT_EQ(editor->cmbSelectFluoroType->Text(), "Pulsed");
    EXPECT_EQ(seam->pMeasurementSettingDoseUnits(), 2);
    EXPECT_EQ(seam->pMeasurementSettingDoseRateUnits(), 3);
    EXPECT_EQ(seam->pMeasurementSettingFluoroType(), 2);

    // The second mode shows the other half of the stored set, which the fluoroscopic mode left
    // out.
    seam->pMeasurementSettingDetectorMode(2);
    EXPECT_EQ(seam->pMeasurementSettingTimeUnits(), 2);
    EXPECT_EQ(seam->pMeasurementSettingPercentKV(), 85);
    EXPECT_EQ(seam->pMeasurementSettingDelay(), 250);
    EXPECT_TRUE(seam->pMeasurementSettingIncludeDelay());
}

TEST_P(MeasurementSettings, StoredSettingsOutOfRangeKeepTheirDefaults) {
    // Neither 300 nor a word is a usable unit code, so the dose unit stays R and the time unit
    // stays mSec.
    setPreference("DoseUnit", 300);
    setPreference("TimeUnit", "pulses");
    setPreference("PercentKV", 80);  // no item
    setPreference("Delay", -5);
    setPreference("DoseRateUnit", 9);
    seam->pMeasurementSettingDetectorMode(1);
    seam->pMeasurementSettingDetectorSettings(3);
    EXPECT_EQ(editor->cmbSelectDoseUnits->Text(), "R");
    EXPECT_EQ(editor->cmbSelectTimeUnits->Text(), "mSec");
    // A percentage without an item leaves the list with no selection; it does not go back to 0.
    EXPECT_EQ(editor->cmbSelectPercentKV->ListIndex(), -1);
    // The stored delay is taken as it is, even below zero, although typing cannot enter a minus
    // sign.
    EXPECT_EQ(seam->pMeasurementSettingDelay(), -5);
    seam->pMeasurementSettingDetectorMode(3);
    EXPECT_EQ(editor->cmbSelectDoseRateUnits->Text(), "R/Sec");  // kept from before
}

TEST_P(MeasurementSettings, DelayTakesDigitsOnlyAndLockingHolds) {
    // MANUAL makes the delay box editable. It is then emptied, because a 0 left in it would take
    // up one of its places.
    seam->pMeasurementSettingDetectorSettings(2);
    editor->txtDelay->Text("");
    editor->txtDelay->focusByOperator();
    editor->txtDelay->typeText("1a.,-2 34");
    // Letters, signs and the blank are dropped, leaving 1, 2, 3 and 4; the box keeps three digits,
    // so the 4 is refused as well.
    EXPECT_EQ(editor->txtDelay->Text(), "123");
    EXPECT_EQ(seam->pMeasurementSettingDelay(), 123);

    seam->pMeasurementSettingDetectorSettings(3);
    // Locking also covers the inputs that the current mode hides.
    seam->Locked(true);
    for (auto* control : inputs()) {
        EXPECT_FALSE(control->Enabled()) << control->Name();
    }
    // Choosing MANUAL while locked enables nothing.
    seam->pMeasurementSettingDetectorSettings(2);
    for (auto* control : inputs()) {
        EXPECT_FALSE(control->Enabled()) << control->Name();
    }
    seam->pMeasurementSettingDetectorSettings(3);
    seam->Locked(false);
    // Unlocking enables the whole set, in DEFAULT too; it does not bring back the read-only state
    // that choosing DEFAULT gives.
    for (auto* control : inputs()) {
        EXPECT_TRUE(control->Enabled()) << control->Name();
    }
}

TEST_P(MeasurementSettings, APersonsChoiceEndsInChangeEvent) {
    editor->cmbSelectMode->chooseItem(1);
    // A choice may raise several events, so only the last is compared.
    EXPECT_EQ(takeEvents().back(), "ChangeEvent");
    editor->chkHalvex->click();
    EXPECT_TRUE(seam->pAIODetector());
    EXPECT_EQ(takeEvents(), testing::Events{"ChangeEvent"});
    // Choosing FLUORO in DEFAULT: several changes, the last after the last change.
    editor->cmbSelectMode->chooseItem(0);
    // chooseItem takes a list index, not a code: index 2 is DEFAULT, whose code is 3.
    editor->cmbSelectSettings->chooseItem(2);
    // Drops the events of the preparation, so the count below belongs to the last choice alone.
    takeEvents();
    int seenRates = -1;
    // The handler overwrites seenRates at each event, so the value left is what the last one could
    // read: 1, the default rate. A -1 would mean that it never ran.
    seam->ChangeEvent.connect([&] { seenRates = seam->pMeasurementSettingDoseRateUnits(); });
    editor->cmbSelectMode->chooseItem(1);
    EXPECT_GT(takeEvents().size(), 3u);
    EXPECT_EQ(seenRates, 1);
}

}  // namespace
}  // namespace testlib
