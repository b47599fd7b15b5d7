/*
 * Checks the one-based line numbers that pick which guide lines are shown while idle and during a
 * run. The fixture tests build the status lines from a config and a scripted device, derive the
 * generator flag from that same config, and hold the layouts against the result, so text and
 * numbers cannot drift apart unnoticed. The table test needs neither config nor device, because
 * the running layout takes just a test ID, the flag and a detector kind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../foundation/tests/testlib_fixture.h"
#include "scripted_kivo.h"
#include "testlib/CConfigCommon.h"
#include "testlib/TestGuideLayout.h"
#include "testlib/TestGuideLines.h"

namespace testlib {
namespace {

using Items = std::vector<std::int16_t>;

class GuideLayout : public testing::TestlibTest {
  protected:
    GuideLayout() {
        config.DetectorName(1);
        config.pTargetFilterName("W/Al");
        config.pSDDValue(40);
        config.pMachineKV(80);
        config.pMachineMAS(10);
        config.pMachineMA(200);
        config.pMachineTime(100);
    }
    CConfigCommon config;
    testing::ScriptedKivo kivo;
};

// The idle layout names every entry of the list the all-in-one detector shows, the last being
// "Take exposure": a layout out of step with the set-up lines would hide or invent entries.
TEST_F(GuideLayout, IdleLayoutCoversTheWholeList) {
    for (const std::int32_t setup : {1, 2}) {
        config.GeneratorSetup(setup);
        // Set-up 1 gives test 100 eight lines and set-up 2 gives nine, since the mAs line becomes
        // an mA and a time line. An ID added here needs a non-empty running layout for kind 1,
        // because back() is called on it unchecked.
        for (const std::int32_t testID : {100, 200, 300, 500, 700, 900, 1100, 1200}) {
            SCOPED_TRACE("test " + std::to_string(testID) + ", set-up " + std::to_string(setup));
            config.OwnerTestID(testID);
            StatusLineState state;
            const auto lines = UpdateStatusText(config, &kivo, testID, 0, state);
            const bool byMas = GeneratorByMas(&config, testID, false);
            const Items items = IdleLayoutItems(testID, byMas);
            // Must stop the test, not just record a failure: front() and back() on an empty vector
            // are undefined.
            ASSERT_FALSE(items.empty());
            EXPECT_EQ(items.front(), 1);
            EXPECT_EQ(static_cast<std::size_t>(items.back()), lines.size());
            EXPECT_EQ(items.size(), lines.size());
            EXPECT_NE(lines.back().find("Take exposure"), std::string::npos);
            for (const std::int16_t item : RunningLayoutItems(testID, byMas, 1)) {
                EXPECT_LE(static_cast<std::size_t>(item), lines.size());
            }
            EXPECT_EQ(RunningLayoutItems(testID, byMas, 1).back(), items.back())
                << "a run always shows \"Take exposure\"";
        }
    }
}

TEST(GuideLayoutTable, RunningLayoutPerTestFlagAndDetectorKind) {
    struct Case {
        std::int32_t testID;
        bool byMas;
        std::int32_t detectorType;
        Items items;
    };
    // Item numbers point into the list for the same flag: test 200 by mAs ends at 8, while without
    // the flag the list is one line longer and ends at 9. For test 100 by mAs, kinds 0 and 6 give
    // nothing, yet kind 7 still gets {1, 2, 9} once the flag is off.
    const Case cases[] = {
        {100, true, 1, {1, 2, 8}},
        {100, true, 2, {1, 2, 4}},
        {100, true, 3, {1, 2, 4}},
        {100, true, 4, {1, 2, 3, 8}},
        {100, true, 5, {1, 2, 3, 8}},
        {100, true, 0, {}},
        {100, true, 6, {}},
        {100, false, 7, {1, 2, 9}},
        {200, false, 1, {1, 2, 4, 5, 6, 7, 9}},
        {200, true, 1, {1, 2, 4, 5, 6, 8}},
        {300, true, 1, {1, 2, 4, 6, 8}},
        {300, false, 3, {1, 2, 4, 6, 9}},
        {500, false, 1, {1, 2, 5, 6, 8}},
        {1100, true, 1, {1, 2, 5, 23}},
        {1000, true, 1, {}},
        {250, false, 1, {}},
        {0, false, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunningLayoutItems(c.testID, c.byMas, c.detectorType), c.items)
            << "test " << c.testID << " by mAs " << c.byMas << " kind " << c.detectorType;
    }
    // The idle layout tests a range where the running one tests three IDs.
    EXPECT_EQ(IdleLayoutItems(250, false).size(), 9u);
    EXPECT_TRUE(IdleLayoutItems(1000, true).empty());
    EXPECT_TRUE(IdleLayoutItems(99, true).empty());
}

TEST_F(GuideLayout, GeneratorFlagFollowsSetupOnlyWhereItApplies) {
    config.GeneratorSetup(2);
    // The flag passed in is the opposite of the expected answer, so the result can only come from
    // the set-up: 2 clears it, 1 sets it.
    EXPECT_FALSE(GeneratorByMas(&config, 200, true));
    config.GeneratorSetup(1);
    EXPECT_TRUE(GeneratorByMas(&config, 300, false));
    config.GeneratorSetup(7);  // neither set-up: the flag keeps its value
    EXPECT_TRUE(GeneratorByMas(&config, 100, true));
    EXPECT_FALSE(GeneratorByMas(&config, 100, false));
    config.GeneratorSetup(1);
    EXPECT_FALSE(GeneratorByMas(&config, 500, false)) << "other tests keep the flag";
    EXPECT_FALSE(GeneratorByMas(nullptr, 100, false));
    config.DetectorName(3);  // no set-up lines for the dosimeter
    EXPECT_FALSE(GeneratorByMas(&config, 100, false));
    config.DetectorName(4);
    EXPECT_TRUE(GeneratorByMas(&config, 100, false));
}

}  // namespace
}  // namespace testlib
