/*
 * Checks the operator guide text. UpdateStatusText joins the detector's lines, the set-up lines of
 * the test and the closing steps into one list, while BuildInstructionText gives the set-up lines
 * alone; for detector 1 its index 0 is therefore the third line of the full list. A
 * StatusLineState carried from call to call lets UpdateStatusText report whether something
 * changed, and WholeSteps widens a choice of line numbers to complete steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <automation/locale.h>
#include <host/DataDocument.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "scripted_kivo.h"
#include "testlib/CConfigCommon.h"
#include "testlib/TestGuideLines.h"

namespace testlib {
namespace {

using automation::LocaleSettings;
using automation::ScopedLocale;
using testing::kLocales;
using testing::ScriptedKivo;
using Lines = std::vector<std::string>;

class GuideLines : public testing::TestlibTest {
  protected:
    GuideLines() {
        config.DetectorName(1);
        config.pTargetFilterName("W/Al");
        config.pSDDValue(40);
        config.SDDUnit(1);
        config.FocalSpotSize(1);
        config.pMachineKV(80);
        config.pMachineMAS(10);
        config.GeneratorSetup(1);
    }
    // The index picks the exposure for tests with per-exposure columns; 0 is the first.
    Lines setup(std::int32_t testID, std::uint8_t index = 0) {
        Lines lines;
        BuildInstructionText(&config, testID, index, lines);
        return lines;
    }
    CConfigCommon config;
    ScriptedKivo kivo;
    StatusLineState state;
};

TEST_F(GuideLines, ConnectedAllInOneGivesBatteryTargetSetupAndSteps) {
    const Lines expected = {" Battery Status: 80%",
                            " Target/Filter: W/Al",
                            "1. Set SDD to 40 Inches.",
                            "    Set FSS to Large.",
                            "    Set Machine kVp to 80 KV.",
                            "    Set Machine mAs to 10.",
                            "2. Click 'Start' to begin the test.",
                            "3. Take exposure."};
    EXPECT_EQ(UpdateStatusText(config, &kivo, 100, 0, state), expected);
    EXPECT_TRUE(state.changed);
    // Cleared by hand so that the next check reflects the second call alone. The same state object
    // must be passed again, as it carries what the new lines are compared with.
    state.changed = false;
    UpdateStatusText(config, &kivo, 100, 0, state);
    EXPECT_FALSE(state.changed) << "nothing changed between two calls";
    config.pTargetFilterName("Mo/Mo");
    UpdateStatusText(config, &kivo, 100, 0, state);
    EXPECT_TRUE(state.changed);
}

TEST_F(GuideLines, ChargingReportsOneChange) {
    kivo.charging = true;
    EXPECT_EQ(UpdateStatusText(config, &kivo, 0, 0, state)[0], " Battery Status: Charging");
    EXPECT_TRUE(state.changed);
    state.changed = false;
    UpdateStatusText(config, &kivo, 0, 0, state);
    EXPECT_FALSE(state.changed);
}

TEST_F(GuideLines, NotConnectedGivesNoticeAndEmptyLine) {
    for (const std::string serials : {"", "0,0,", "abc,"}) {
        kivo.serialNumbers = serials;
        state = {};
        const Lines lines = UpdateStatusText(config, &kivo, 0, 0, state);
        // The single-space entry stands where the target line is when connected. Test 0 has no
        // set-up lines, yet the numbering still starts at 2 for this detector kind, unlike kind 5,
        // which starts at 1.
        EXPECT_EQ(lines, (Lines{" Detector not connected", " ",
                                "2. Click 'Start' to begin the test.", "3. Take exposure."}));
        EXPECT_FALSE(state.changed);
    }
    EXPECT_EQ(UpdateStatusText(config, nullptr, 0, 0, state).size(), 4u);
}

TEST_F(GuideLines, DosimeterAndMasMeterKinds) {
    config.DetectorName(5);
    config.CalConstant("old");
    Lines lines = UpdateStatusText(config, &kivo, 100, 0, state);
    EXPECT_EQ(lines,
              (Lines{" Battery Status: 80%", "Ion Chamber : No Ion Chamber", "mAs Input  : %%1",
                     "1. Click 'Start' to begin the test.", "2. Take exposure."}));
    EXPECT_EQ(config.CalConstant(), "old") << "no ion chamber leaves the calibration";
    // With a chamber named, UpdateStatusText also writes to the config: the chamber name and both
    // calibration values are stored, so "old" becomes "1.5".
    kivo.ionChamber = "IC-6";
    config.TestGuideMASInput("Direct");
    lines = UpdateStatusText(config, &kivo, 100, 0, state);
    EXPECT_EQ(lines[1], "Ion Chamber : IC-6");
    EXPECT_EQ(lines[2], "mAs Input  : Direct");
    EXPECT_EQ(config.IonChamberName(), "IC-6");
    EXPECT_EQ(config.CalConstant(), "1.5");
    EXPECT_EQ(config.CalFactor(), "0.9");
    for (std::int32_t kind : {2, 3, 5}) {
        config.DetectorName(kind);
        EXPECT_TRUE(setup(100).empty()) << kind;
    }
}

TEST_F(GuideLines, SetupLinesPerTest) {
    config.GeneratorSetup(2);
    config.pMachineMA(200);
    config.pMachineTime(100);
    config.SDDUnit(2);
    EXPECT_EQ(setup(100), (Lines{"1. Set SDD to 40 Centimeters.", "    Set FSS to Large.",
                                 "    Set Machine kVp to 80 KV.", "    Set Machine mA to 200 mA.",
                                 "    Set Machine Time to 100 ms."}));
    config.GeneratorSetup(7);  // neither set-up: the lines of set-up 1
    EXPECT_EQ(setup(100).size(), 4u);
    EXPECT_EQ(setup(100)[3], "    Set Machine mAs to 10.");
    // Test 900 lists mA, mAs and time together, although set-up 7 has just reduced test 100 to the
    // mAs line.
    EXPECT_EQ(setup(900), (Lines{"1. Set Machine kVp to 80 KV.", "    Set Machine mA to 200 mA.",
                                 "    Set Machine mAs to 10.", "    Set Machine Time to 100 ms.",
                                 "    Set FSS to Large."}));
    // Two detector lines before and two closing steps after turn these 19 lines into 23, the last
    // item number in the layout of test 1100.
    EXPECT_EQ(setup(1100).size(), 19u);
    EXPECT_TRUE(setup(0).empty());
    EXPECT_TRUE(setup(400).empty());
}

// A set-point that did not read is told as written: the operator is never asked to set the
// value left in its place.
TEST_F(GuideLines, ASetPointThatDidNotReadIsToldAsWritten) {
    host::DataDocument document;
    // "70 kV" is not a plain number, so the numeric field stays at the fixture's 80 while the
    // guide quotes the loaded text. The line then adds its own unit, hence "70 kV KV".
    document.LoadXml("<PlugInData PlugIn=\"Halvex\"><MachineKV>70 kV</MachineKV></PlugInData>",
                     "config");
    config.OwnerTestID(100);
    config.Load(document.RootElement(), nullptr);
    EXPECT_EQ(config.pMachineKV(), 80);
    EXPECT_EQ(setup(100)[2], "    Set Machine kVp to 70 kV KV.");
}

TEST_F(GuideLines, PerExposureEntriesFollowTheExposureIndex) {
    config.OwnerTestID(200);
    config.pNoOfExposures(3);
    // For test 200 column 4 holds the kVp values and column 2 the focal spot codes, 1 for Large
    // and 2 for Small. Index 3 is past the three exposures and repeats the last kVp, 80; the code
    // "x" gives Small.
    config.SetArrayData(4, TextColumn::fromVector({"60", "70", "80"}));
    config.SetArrayData(2, TextColumn::fromVector({"1", "2", "x"}));
    const char* expected[] = {"60", "70", "80", "80"};
    const char* spot[] = {"Large", "Small", "Small", "Small"};
    for (std::uint8_t i = 0; i < 4; ++i) {
        const Lines lines = setup(200, i);
        EXPECT_EQ(lines[2], std::string("    Set Machine kVp to ") + expected[i] + " KV.");
        EXPECT_EQ(lines[1], std::string("    Set Focal Spot Size to ") + spot[i] + ".");
    }
}

TEST_F(GuideLines, PhantomThicknessFollowsTheLocale) {
    config.OwnerTestID(700);
    // For test 700 column 4 is the phantom thickness, not the kVp, so a column's meaning follows
    // the owner test. "2.5 cm" is written back with the locale's own decimal separator.
    config.SetArrayData(4, TextColumn::fromVector({"2.5 cm"}));
    config.SetArrayData(5, TextColumn::fromVector({"Normal"}));
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        const Lines lines = setup(700);
        // Holds only while each locale in kLocales other than "C" uses a decimal comma.
        const bool comma = std::string(locale) != "C";
        EXPECT_EQ(lines[4], comma ? "    Set Phantom Thickness to 2,5 cm."
                                  : "    Set Phantom Thickness to 2.5 cm.");
        EXPECT_EQ(lines[5], "    Set Mode to Normal.");
    }
}

TEST_F(GuideLines, MammographySetupNumbersReadInvariantly) {
    config.OwnerTestID(1100);
    // The comma is read as a decimal mark whatever the locale: "4,5" is told as 4.5 under "C" and
    // as 4,5 under the others.
    config.pBreastThickness("4,5");
    config.pSourceToBuckyDistance("");
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        const Lines lines = setup(1100);
        const std::string sep = std::string(locale) == "C" ? "." : ",";
        EXPECT_EQ(lines[3], "    Set Breast Thickness to 4" + sep + "5 cm.");
        // Left empty, it is told as nothing: never a 0 nobody set.
        EXPECT_EQ(lines[4], "    Set SBD to  cm.");
    }
}

// A numbered step and the indented lines that continue it are shown whole when any of them
// applies; the detector's lines before the steps, indented too, belong to no step.
TEST(WholeSteps, AStepIsShownWithAllItsLinesOrNotAtAll) {
    const Lines lines = {" Battery Status: 80%",
                         " Target/Filter: W/Al",
                         "1. Set SDD to 40 Inches.",
                         "    Set Focal Spot Size to Large.",
                         "    Set Machine kVp to 80 KV.",
                         "    Set Machine mAs to 10.",
                         "2. Click 'Start' to begin the test.",
                         "3. Take exposure."};
    using Items = std::vector<std::int16_t>;
    struct Case {
        const char* what;
        Items items;
        Items shown;
    };
    const Case cases[] = {
        {"a run's settings without their step's number", {1, 2, 4, 5, 6, 8}, {1, 2, 3, 4, 5, 6, 8}},
        {"the number without its settings", {3, 8}, {3, 4, 5, 6, 8}},
        {"no line of the step", {1, 2, 8}, {1, 2, 8}},
        {"a detector line alone", {2}, {2}},
        {"numbers naming no line pass through", {7, 0, 9}, {7, 0, 9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WholeSteps(lines, c.items), c.shown) << c.what;
    }
}

}  // namespace
}  // namespace testlib
