// The events a configuration page meets when it fills the real editors in its Initialize
// order: what each event lets the page read at that moment.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <automation/object.h>
#include <forms/Form.h>
#include <forms/UserControl.h>
#include <host/TestGuideConfig.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/ConfigEditors.h"

namespace testlib {
namespace {

class RecordingPage : public testing::TestlibTest {
  protected:
    template <typename Editor>
    std::shared_ptr<Editor> add(const char* progId, const char* name) {
        auto control = page->Controls().Add(progId, name);
        control->Visible(true);
        return std::dynamic_pointer_cast<Editor>(control->object());
    }

    std::shared_ptr<forms::Form> page = std::make_shared<forms::Form>("XRadioAccuracyConfig");
    std::vector<std::string> log;
};

TEST_F(RecordingPage, InitializeOrderPinsTheEventsPagesMeet) {
    auto measurement = add<MeasurementSettingsEditor>("OvantHalvexTest.XMeasureMentSettings",
                                                      "MeasureMentSettings1");
    auto testGuide =
        add<TestGuideSettingsEditor>("OvantHalvexTest.XTestGuideSettings", "xtgTestGuideConfig");
    auto dosimeter = add<DosimeterSettingsEditor>("OvantHalvexTest.XTavrinSettings", "xTVSettings");
    auto mas = add<MasSettingsEditor>("OvantHalvexTest.XMASSettings", "xMsSettings");
    ASSERT_TRUE(measurement && testGuide && dosimeter && mas);
    page->Show();
    measurement->ChangeEvent.connect([&] {
        log.push_back("Change rate " +
                      std::to_string(measurement->pMeasurementSettingDoseRateUnits()));
    });
    testGuide->Change.connect([&] { log.push_back("TestGuide Change"); });
    dosimeter->SettingsChanged.connect([&](std::string key) {
        log.push_back(key + " rate " + std::to_string(dosimeter->TVDoseRateUnit()));
    });
    mas->SettingsChanged.connect([&](std::string key) { log.push_back(key); });

    // A stored fluoroscopic configuration: MANUAL, Gy per pulse, pulsed; the dosimeter in
    // Gy per pulse at 30 inHg; mAs option on.
    measurement->pMeasurementSettingDetectorMode(3);
    measurement->pMeasurementSettingDetectorSettings(2);
    measurement->pMeasurementSettingDoseUnits(2);
    measurement->pMeasurementSettingDoseRateUnits(4);
    measurement->pMeasurementSettingDelay(0);
    measurement->pMeasurementSettingFluoroType(2);
    measurement->pMeasurementSettingIncludeDelay(false);
    measurement->pMeasurementSettingPercentKV(0);
    measurement->pMeasurementSettingTimeUnits(1);
    const std::vector<std::string> measured = std::exchange(log, {});
    // The dose unit written before the fluoroscopy type offers per pulse, so the stored rate
    // survives the page's order.
    EXPECT_EQ(measurement->pMeasurementSettingDoseRateUnits(), 4);
    EXPECT_GE(measured.size(), 4u);

    auto flags = std::make_shared<host::TestGuideConfig>();
    testGuide->Initialize(flags);
    EXPECT_TRUE(log.empty());

    dosimeter->Initialization(true);
    dosimeter->AirDensityCorrection(true);
    dosimeter->UserSetTemperature(false);
    dosimeter->TemperatureValue(22.2f);
    dosimeter->UserSetPressure(true);
    dosimeter->PressureValue(30.0f);
    dosimeter->ReferenceTemperature(20);
    dosimeter->TVMode(1);
    dosimeter->AutoReset(false);
    dosimeter->TVDoseUnit(1);
    dosimeter->TVDoseRateUnit(3);
    dosimeter->TVFrameRate("15");
    dosimeter->TVTemperatureUnit(0);
    dosimeter->TVPressureUnit(0);
    dosimeter->InternalPressureOffset(0);
    dosimeter->InternalTemperatureOffset(0);
    dosimeter->Initialization(false);
    mas->MASInput(true);
    mas->MASInputOverride(false);
    mas->MASOption(true);
    // Gy rebuilds the rates and tells "DOSE" with rate 0 before the page sets the rate: a page
    // storing at each key must read every value before its first write.
    EXPECT_EQ(log, (std::vector<std::string>{"USTT rate 0", "USTP rate 0", "MODE rate 0",
                                             "DOSERATE rate 0", "DOSE rate 0", "DOSERATE rate 3",
                                             "FR.RATE rate 3", "PRESSURE rate 3", "OFF.PRES rate 3",
                                             "OFF.TEMP rate 3", "MASINOVER", "MASOPTION"}));
    EXPECT_EQ(dosimeter->TVDoseRateUnit(), 3);
    EXPECT_FLOAT_EQ(dosimeter->PressureValue(), 30.0f);
}

}  // namespace
}  // namespace testlib
