// Single instrument test elements carried out against the simulator, one process per case.
#include <host/ITestEquipment.h>
#include <host/ITestEquipmentList.h>
#include <host/RunContext.h>

#include "element_sim_fixture.h"

namespace testlib::testing {
namespace {

constexpr std::int32_t kFluoroMode = 3;

// An empty cell becomes -1 and never reaches the parser. It then fails the checks below as a plain
// wrong value, being neither above 0 nor near 4.5.
double number(const std::string& text) {
    return text.empty() ? -1 : ParseInvariantNumber(text);
}

// A fluoroscopic exposure the detector does not end: the operator's Stop counts it.
TEST_F(ElementSimTest, FluoroscopicExposureEndedByStop) {
    startSimulator({device(1, 1234)});
    const auto element = makeElement(700, 1, 1);
    std::dynamic_pointer_cast<CConfigCommon>(element->Configuration())
        ->MeasurementMode(kFluoroMode);
    // The watch is called again every 50 ms, so these two flags make each action happen once: one
    // exposure is sent, and one Stop is pressed however long the run takes to react.
    bool exposing = false;
    bool stopped = false;
    perform(element, [&](FHalvexTestGuide& window) {
        // Stop waits for two conditions: the button must already act as Stop, and a kVp reading
        // must have come in. Pressed earlier, it would end an exposure that has no reading to
        // count.
        if (!exposing) {
            exposing = true;
            // Start and readings, no end: the beam stays on.
            sim("expose mode=radio kvp=80 dose=1.2 time=500");
        } else if (!stopped && element->Run().stopButtonOn && !element->Run().lastKvp.empty()) {
            stopped = true;
            press(window, host::testguide::kButtonStart);  // pressed in: Stop
        }
    });
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(element->ExposureIndex(), 1) << "counted by the stop";
    EXPECT_TRUE(element->Run().ignoreData);
    EXPECT_FALSE(element->Flags().stopRequested) << "the stop ended the exposure, not the run";
    ASSERT_TRUE(resultOf(element));
    EXPECT_NE(resultOf(element)->Status(), 0) << "evaluated";
    EXPECT_EQ(context->DoneElements().size(), 1u);
    // An assertion and not an expectation, because front() on an empty list below would be
    // undefined.
    ASSERT_EQ(context->TestEquipment()->Count(), 1);
    const auto detector = context->TestEquipment()->NewEnum().front();
    EXPECT_EQ(detector->SerialNumber(), "1234");
    EXPECT_EQ(detector->FirmwareVersion(), "3.12 - 0.7") << "the simulator's versions";
    EXPECT_FALSE(RunInProgress());
}

TEST_F(ElementSimTest, DosimeterReproducibility) {
    startSimulator({device(3, 4321)});
    // The element's kind 3 has to match the kind of the simulated device above; the last argument
    // asks for three exposures.
    const auto element = makeElement(100, 3, 3);
    // The simulator is told to expose once at index 0, once at index 1 and once at index 2, each
    // time only after the element has counted the exposure before.
    perform(element, exposeEach(element, "dose=1.2 rate=2.5 temp=22 pressure=760"));
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(element->ExposureIndex(), 3);
    ASSERT_TRUE(resultOf(element));
    const auto doses = column(element, 2);
    ASSERT_EQ(doses.size(), 3u);
    for (const auto& dose : doses) {
        EXPECT_GT(number(dose), 0) << dose;
    }
    EXPECT_NE(resultOf(element)->Status(), 0);
    EXPECT_EQ(context->DoneElements().size(), 1u);
}

// The all-in-one detector with its mAs meter: the meter's readings land on the mA rows.
TEST_F(ElementSimTest, FluoroscopyWithMasMeter) {
    startSimulator({device(4, 5678)});
    const auto element = makeElement(700, 4, 2);
    std::dynamic_pointer_cast<CConfigCommon>(element->Configuration())
        ->MeasurementMode(kFluoroMode);
    // The mA and mAs values differ on purpose of the check below: a column filled with 2.25
    // instead of 4.5 falls outside 4.45 to 4.55 and fails.
    perform(element, exposeEach(element, "mode=fluoro kvp=80 dose=1.2 time=500 ma=4.5 mas=2.25"));
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(element->ExposureIndex(), 2);
    const auto mA = column(element, 9);
    ASSERT_EQ(mA.size(), 2u);
    for (const auto& value : mA) {
        EXPECT_NEAR(number(value), 4.5, 0.05) << value;
    }
    EXPECT_EQ(context->DoneElements().size(), 1u);
}

}  // namespace
}  // namespace testlib::testing
