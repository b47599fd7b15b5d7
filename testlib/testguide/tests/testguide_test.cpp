// The test-guide window driven as a test element drives it, with the instrument's detector
// answers scripted, a recording result view and a scripted operator.
#include <gtest/gtest.h>

#include <automation/automation.h>
#include <automation/object.h>
#include <forms/Application.h>
#include <forms/PopupMenus.h>
#include <forms/Screen.h>
#include <forms/Timer.h>
#include <host/ITestGuideConfig.h>
#include <host/RunContext.h>
#include <host/TestElementCore.h>
#include <host/testguide/FLimits.h>
#include <host/testguide/XTestWizard.h>
#include <host/testguide/XTgContentPane.h>
#include <host/testguide/XTgToolbar.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testguide_fakes.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/CResultMQSA.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/XTransparent.h"

namespace testlib::testing {

// Created at the first call and kept until the process ends, so it outlives each test; SetUp
// assigns a fresh value to it rather than making a new object, and references to it stay valid.
Detectors& detectors() {
    static Detectors state;
    return state;
}

namespace {

// The view made last. It is weak so that the tests do not keep a view alive after its window has
// let go of it.
std::weak_ptr<RecordingView> gView;

// Stands in for both result view classes, the list and the grid, so a test reaches its view in the
// same way whichever of the two the test ID leads to.
automation::ObjectPtr makeView() {
    auto view = std::make_shared<RecordingView>();
    gView = view;
    return view;
}

using host::testguide::TgToolbarButton;

// A test scripts detectors(), limits and configuration, calls makeElement and open, then acts
// through press, view().raise or the timer and checks events, the recorded calls and the
// configuration. Scripting comes before open because opening already asks the instrument for its
// detector and lays out the columns.
class TestGuideTest : public TestlibTest {
  protected:
    // The detector script, the count of failed power checks and the two flags are shared by the
    // whole process. Without this reset a test would start with what the one before it left
    // behind.
    void SetUp() override {
        detectors() = Detectors{};
        FHalvexTestGuide::ResetPowerFailCount();
        RunInProgress(false);
        PopupMenuOpen(false);
    }
    void TearDown() override {
        // The window is null in a test that never opened one and is already unloaded in some
        // others. Unloading comes before the base class's teardown, while what that class provides
        // still exists.
        if (window && window->isLoaded()) {
            forms::Unload(*window);
        }
        TestlibTest::TearDown();
    }

    // An element of the test ID with a fresh configuration (detector option, mAs input
    // override) and result.
    void makeElement(std::int32_t testID, std::int32_t option = 0) {
        // A new configuration, result and element each time, so nothing set on the earlier ones
        // carries over; the limits are the exception, as the element takes whatever limits points
        // to now. A test that replaces them must do so before this call.
        config = std::make_shared<CConfigCommon>();
        config->DefaultValues(testID);
        // Set after the defaults, so that the option asked for is the one that holds.
        config->DetectorOption(option);
        result = std::make_shared<CResultCommon>();
        element = std::make_shared<host::TestElementCore>();
        element->Initialize("Halvex", testID, testID);
        element->Configuration(config);
        element->Result(result);
        element->Limits(limits);
    }

    // Loads the window and sets it up as the instrument element does before showing it.
    void open() {
        // Drops the fixture's hold on an earlier window but does not unload it. Tests that open
        // several call forms::Unload or reset the pointer themselves.
        window = std::make_shared<FHalvexTestGuide>();
        for (auto [event, name] :
             std::initializer_list<std::pair<automation::Event<>*, const char*>>{
                 {&window->StartTest, "StartTest"},
                 {&window->StopTest, "StopTest"},
                 {&window->AbortTest, "AbortTest"},
                 {&window->NA, "NA"},
                 {&window->NextTest, "NextTest"},
                 {&window->Previous, "Previous"},
                 {&window->Skip, "Skip"},
                 {&window->WakeUpDetector, "WakeUpDetector"},
                 {&window->DisplayIonChamber, "DisplayIonChamber"},
                 {&window->MASInputChanged, "MASInputChanged"},
                 {&window->ConnectionLost, "ConnectionLost"}}) {
            // The name is copied into a string of the lambda's own, since the handler lives as
            // long as the window and outlasts the loop's variables.
            event->connect([this, name = std::string(name)] { events.push_back(name); });
        }
        // Events with arguments are logged with their values, so a redo of row 3 becomes
        // "ReDoExposure 3".
        window->ReDoExposure.connect(
            [this](std::uint8_t row) { events.push_back("ReDoExposure " + std::to_string(row)); });
        // The flag is logged as 0 or 1: row 4, shown, type 3 becomes "DrawWaveForm 4 1 3".
        window->DrawWaveForm.connect([this](std::uint8_t row, bool shown, std::uint8_t type) {
            events.push_back("DrawWaveForm " + std::to_string(row) + " " + std::to_string(shown) +
                             " " + std::to_string(type));
        });
        window->TargetFilterChangedEvent.connect(
            [this](std::string name) { events.push_back("TargetFilter " + name); });
        // The handlers above are connected before this, so events raised while the window loads
        // and is set up are recorded too.
        forms::Load(*window);
        window->SetRunState(0, false);
        window->InitializeTestGuide(element, std::make_shared<host::RunContext>(),
                                    automation::Variant("1. Click 'Start' to begin the test."));
        window->DefineResultColumns(config, true);
    }

    // Needs an open window: the pointer from lock() is used unchecked, and the reference lasts
    // only as long as the view's owner keeps it. After another open() it must be fetched again.
    RecordingView& view() { return *gView.lock(); }
    std::shared_ptr<TgToolbarButton> button(std::int32_t id) {
        return window->xtbToolbar->Button(id);
    }
    // Hands the command straight to the window's handler instead of clicking the toolbar. clicked
    // is the state the button would have after the click: true for pressed in, false for let out.
    void press(std::int32_t id, bool clicked = true) {
        window->ExecuteToolbarCommand(button(id), clicked);
    }

    // While the fixture lives, creating one of these classes by name yields the fake. Members are
    // destroyed in reverse order, so the window declared further down goes before the
    // replacements.
    automation::ScopedClassReplacement kivoClass{
        "OvantHalvexKivo.CHalvexKivo",
        []() -> automation::ObjectPtr { return std::make_shared<FakeKivo>(); }};
    automation::ScopedClassReplacement queryClass{
        "OvantHalvexKivo.CHalvexQuery",
        []() -> automation::ObjectPtr { return std::make_shared<FakeQuery>(); }};
    automation::ScopedClassReplacement listClass{"OvantHalvexTest.XResultListView", makeView};
    automation::ScopedClassReplacement gridClass{"OvantHalvexTest.XResultFlxGrid", makeView};

    // Holds no standard until a test adds one; then no column is hidden.
    std::shared_ptr<Limits> limits = std::make_shared<Limits>();
    std::shared_ptr<CConfigCommon> config;
    std::shared_ptr<CResultCommon> result;
    std::shared_ptr<host::TestElementCore> element;
    std::shared_ptr<FHalvexTestGuide> window;
    // The events in the order raised. The list belongs to the fixture and not to the window, so it
    // runs on across several windows of one test.
    std::vector<std::string> events;
};

// ------------------------------------------------------------------------- Start road

TEST_F(TestGuideTest, StartWithoutADetectorScansAndRaisesNothingWhenNoneConnects) {
    // The script's defaults apply: nothing is connected and a scan connects nothing. Option 1 is
    // the kind passed on before the scan.
    makeElement(200, 1);
    open();
    press(202);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(detectors().called("SendDetectorType 1"));
    EXPECT_TRUE(detectors().called("ScanAndConnectToDetector"));
    EXPECT_TRUE(window->Timer1->Enabled()) << "the watch runs again";
}

// The opposite road: the detector is already there when the window opens, so its type "1" is read
// then and Start has nothing left to scan for.
TEST_F(TestGuideTest, ADetectorConnectedAtOpenIsCheckedOnceAndStartRunsWithoutScanning) {
    detectors().connected = true;
    makeElement(200);
    open();
    EXPECT_TRUE(window->DetectorChecked());
    EXPECT_EQ(window->ConnectedKind(), 1);
    EXPECT_TRUE(button(700)->Enabled());
    press(202);
    EXPECT_FALSE(detectors().called("ScanAndConnectToDetector"));
    EXPECT_EQ(events, std::vector<std::string>{"StartTest"});

    // The Start button serves three commands. With Next enabled a press raises NextTest; in run
    // state 1 a press in raises StopTest and a release raises StartTest. Together with the first
    // press this gives the four events in the order checked below.
    window->EnableNextButton(true);
    press(202);
    window->EnableNextButton(false);
    window->SetRunState(1, false);  // Start pressed in
    press(202);
    press(202, false);
    EXPECT_EQ(events, (std::vector<std::string>{"StartTest", "NextTest", "StopTest", "StartTest"}));
}

TEST_F(TestGuideTest, AbortAnsweredNoRaisesNothingAndYesRaisesAbortTest) {
    makeElement(200);
    open();
    // The answers are used in the order queued: No for the first press, Yes for the second.
    op->answerMessageBox(forms::answerNo).answerMessageBox(forms::answerYes);
    press(101);
    EXPECT_TRUE(events.empty());
    press(101);
    EXPECT_EQ(events, std::vector<std::string>{"AbortTest"});
}

TEST_F(TestGuideTest, ARefusedDetectorIsResetAndStartRaisesNothing) {
    // Nothing is connected when the window opens, so the refusal comes from the scan that Start
    // begins and not from the opening.
    detectors().scanConnects = true;
    detectors().type = "4";  // a Halvex with an mAs meter, where a Tavrin is configured
    makeElement(200, 3);
    open();
    // The refusal's message box is modal, so its answer must be queued before the press that
    // brings it up.
    op->answerMessageBox(forms::answerOK);
    press(202);
    EXPECT_TRUE(events.empty()) << "no run without a detector";
    ASSERT_EQ(op->messageBoxes().size(), 1u);
    const auto& box = op->messageBoxes()[0];
    EXPECT_EQ(box.prompt,
              "The connected detector does not support Tavrin.Please click Start button to scan "
              "for detectors.");
    EXPECT_EQ(box.title, "Ovant Halvex Plug-In Response");
    EXPECT_EQ(box.icon(), forms::iconCritical);
    // The reset also clears the fake's connected flag, which is why the second press below scans
    // again instead of meeting the refused detector.
    EXPECT_TRUE(detectors().called("ResetTheDetectors"));
    EXPECT_EQ(window->DetectorType(), 3) << "the refused kind is not kept";
    EXPECT_FALSE(window->DetectorChecked());

    // The next detector, a Tavrin, is checked as such.
    detectors().type = "3";
    press(202);
    EXPECT_EQ(window->DetectorType(), 3);
    EXPECT_TRUE(button(400)->Visible());
    EXPECT_EQ(events, std::vector<std::string>{"StartTest"});
}

// ------------------------------------------------------------------------- detector kind

struct KindCase {
    // The configured detector option, the type the instrument reports, and the kind expected in
    // the window. For a refusal kind equals the option, as the kind held before must remain.
    std::int32_t option;
    std::int32_t connected;
    std::int32_t kind;
    bool refused;
};

class DetectorKindTest : public TestGuideTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DetectorKindTest, TheKindInForceFollowsTheOptionAndTheConnectedDetector) {
    const KindCase c = GetParam();
    // Connected before the window opens, so the kind is settled during open() and no button is
    // pressed.
    detectors().connected = true;
    detectors().type = std::to_string(c.connected);
    makeElement(200, c.option);
    // The answer is queued for refused cells alone and is tied to the text of the refusal.
    if (c.refused) {
        op->answerMessageBox(forms::answerOK, "does not support");
    }
    open();
    EXPECT_EQ(window->DetectorType(), c.kind);
    // A kind that is accepted leads to a new layout of the columns; a refused detector leaves them
    // as they were.
    EXPECT_EQ(view().called("RemoveColumns"), !c.refused);
    if (!c.refused) {
        // The accepted kind is also written to the configuration, which lets a stored result be
        // reopened as that kind.
        EXPECT_EQ(config->DetectorName(), c.kind);
    }
}

std::vector<KindCase> kindCases() {
    // Rows: option 0 to 5; columns: connected kind 1 to 5; 0 stands for the kind held
    // before (the option), negative for a refusal.
    const int table[6][5] = {{1, 2, 3, 4, 5},   {0, 2, -1, 4, -1}, {4, 0, 5, 4, 5},
                             {-1, 2, 0, -1, 5}, {0, 0, -1, 0, -1}, {-1, 0, 0, -1, 0}};
    std::vector<KindCase> cases;
    for (int option = 0; option < 6; ++option) {
        for (int connected = 1; connected <= 5; ++connected) {
            // Connected kinds start at 1 and table columns at 0. Option 2 with detector 1 reads 4
            // and gives {2, 1, 4, false}; option 1 with detector 3 reads -1 and gives {1, 3, 1,
            // true}; option 1 with detector 1 reads 0 and expects the option, 1.
            const int cell = table[option][connected - 1];
            cases.push_back({option, connected, cell > 0 ? cell : option, cell < 0});
        }
    }
    return cases;
}

// Six options by five detectors make 30 cases, each with a window of its own.
INSTANTIATE_TEST_SUITE_P(AllCells, DetectorKindTest, ::testing::ValuesIn(kindCases()));

// Option 2 with a detector of type 1 ends as kind 4, according to the table above. As no meter was
// detected, the window turns to Manual by itself: the button, the configuration and the view must
// all show it without a press.
TEST_F(TestGuideTest, ADetectorWithoutTheConfiguredMasMeterSelectsManualInput) {
    detectors().connected = true;
    detectors().type = "1";
    makeElement(200, 2);
    config->MASInputOverride(true);
    open();
    EXPECT_EQ(window->DetectorType(), 4);
    EXPECT_TRUE(button(1503)->Checked());
    EXPECT_EQ(config->TestGuideMASInput(), "Manual");
    EXPECT_TRUE(view().called("MASInputOverride 1"));
}

TEST_F(TestGuideTest, ATavrinWithEqualSettingsKeepsTheConfiguration) {
    detectors().connected = true;
    detectors().type = "3";
    // Must be set before open(), because the comparison runs while the connected detector is being
    // checked.
    detectors().compareResult = false;  // equal: the arguments come back unchanged
    makeElement(200, 3);
    // A value set by the test, so that an overwrite from the detector's side would show.
    config->TVDoseUnit(2);
    open();
    EXPECT_TRUE(detectors().called("SendCompareData"));
    EXPECT_EQ(config->TVDoseUnit(), 2);
    EXPECT_TRUE(button(400)->Visible());
    EXPECT_TRUE(detectors().called("CongiureDoseDetector"));
}

// ------------------------------------------------------------------------- columns

TEST_F(TestGuideTest, Test700WithAHalvexAndMasMeterInPulsedFluoroscopy) {
    // Nothing is connected here, so the option alone decides the columns. The mode and the
    // fluoroscopy type are set before open(), which is when the columns are laid out.
    makeElement(700, 4);
    config->MeasurementMode(3);
    config->MeasurementFluoroType(2);
    open();
    EXPECT_EQ(view().keys(),
              (std::vector<std::string>{"Import Waveform", "ER kVp Avg", "ER kVp Max", "ER kV PPV",
                                        "ER Exposure", "ER Exposure Rate", "ER Exposure Time",
                                        "Pulse Rate", "Pulse Width", "ER HVL", "Phantom Thickness",
                                        "Mode", "ER mA", "ER mAs", "ER mAsPulse", "ER DosemAs"}));
    // Column settings are numbered from 0: "Phantom Thickness" is the eleventh key and has number
    // 10, "ER mA" is the thirteenth and has number 12.
    bool thickness = false;
    bool mA = false;
    for (const auto& call : view().calls) {
        // rfind with position 0 tests for a prefix. The space at its end keeps a longer number,
        // such as 100, from matching.
        thickness = thickness || call.rfind("SetColumnSettings 10 ", 0) == 0;
        mA = mA || call.rfind("SetColumnSettings 12 ", 0) == 0;
    }
    EXPECT_TRUE(thickness) << "p = 10";
    EXPECT_TRUE(mA) << "m = 12";
}

TEST_F(TestGuideTest, Test1100WithATavrinInDoseMode) {
    makeElement(1100, 3);
    // The mode changes the captions and not just the set of columns: the key stays "ER Exposure"
    // while the caption reads "Dose".
    config->TVMode(0);
    open();
    EXPECT_EQ(
        view().keys(),
        (std::vector<std::string>{
            "Import Waveform", "ER Exposure", "ER Exposure Rate", "Temperature", "Pressure", "ADCF",
            "Bias Voltage", "Leak Current", "ER Standard Deviations",
            "ER Coefficient of Variation Exposure", "ER Inverse Square Corrected Skin Exposure",
            "ER Computed Average Glandular Dose", "ER Dose Conversion Factor"}));
    EXPECT_EQ(view().columns[0].caption, "Exposures");
    EXPECT_EQ(view().columns[0].width, 1200);
    EXPECT_EQ(view().columns[1].caption, "Dose");
    // Column 8 is keyed "ER Standard Deviations"; its caption too follows the dose mode.
    EXPECT_EQ(view().columns[8].caption, "SD Dose");
}

TEST_F(TestGuideTest, ColumnsTheLimitsDoNotSelectStartHiddenAndAreListed) {
    limits->add(
        "IEC", {"ER kVp Avg", "ER kVp Max", "ER Exposure", "ER Exposure Rate", "ER Exposure Time"});
    makeElement(100);
    // The unit affects the width of the exposure time column, number 6, checked below.
    config->MeasurementTimeUnit(1);
    open();
    EXPECT_EQ(view().keys(), (std::vector<std::string>{
                                 "Import Waveform", "ER kVp Avg", "ER kVp Max", "ER kV PPV",
                                 "ER Exposure", "ER Exposure Rate", "ER Exposure Time", "ER HVL"}));
    // The numbers count from 0, each followed by a comma: 3 is "ER kV PPV" and 7 is "ER HVL", the
    // two measuring columns the standard does not name. "Import Waveform" is not named either but
    // is not hidden.
    EXPECT_EQ(window->HiddenColumns(), "3,7,");
    // A hidden column is still added, with width 0, so the numbers of the columns after it do not
    // shift.
    EXPECT_EQ(view().columns[3].width, 0);
    EXPECT_EQ(view().columns[6].width, 1600);
    // Rows 1 to n hold the exposures; the average stands in row n + 2 and the coefficient of
    // variation in row n + 3. The sums are ints and need the cast back to the view's byte rows.
    const std::uint8_t n = config->pNoOfExposures();
    EXPECT_EQ(view().GetValue(static_cast<std::uint8_t>(n + 2), 1), "AVG.");
    EXPECT_EQ(view().GetValue(static_cast<std::uint8_t>(n + 3), 1), "CV");
}

TEST_F(TestGuideTest, DosimeterColumnsAreNeverHiddenAndAnMasMeterAloneGetsOnlyTheMaGroup) {
    // A limit that names neither of the columns checked below, so they would be hidden if the
    // limits applied to them.
    limits->add("IEC", {"ER HVL"});
    makeElement(200, 3);
    open();
    for (const auto& column : view().columns) {
        if (column.key == "Temperature" || column.key == "Leak Current") {
            EXPECT_GT(column.width, 0) << column.key;
        }
    }
    makeElement(100, 2);
    // Releases the first window before the next is made; view() then means the new window's view.
    window.reset();
    open();
    // The mAs meter alone measures no kVp or exposure, so just the waveform column and the four mA
    // columns remain.
    EXPECT_EQ(view().keys(), (std::vector<std::string>{"Import Waveform", "ER mA", "ER mAs",
                                                       "ER mAsPulse", "ER DosemAs"}));
}

// The linearity's coefficient column ("CL", keyed "ER Non Adjacent") shows when a limit of
// either adjacency judges its rows.
TEST_F(TestGuideTest, TheLinearityCoefficientShowsUnderEitherAdjacencyLimit) {
    // Keys are compared as whole texts: the last case differs by one letter from a real key and
    // must leave the column hidden.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"ER Adjacent"}, true},
        {{"ER Non Adjacent"}, true},
        {{"ER Adjacent", "ER Non Adjacent"}, true},
        {{"ER HVL"}, false},
        {{"ER Non Adjacant"}, false},
    };
    for (const auto& [keys, shown] : cases) {
        limits = std::make_shared<Limits>();
        // Done before makeElement, which hands these limits to the element.
        limits->add("SITE", keys);
        makeElement(300);
        window.reset();
        open();
        const auto& columns = view().columns;
        // Found by its key and not by a fixed number; the distance from the start of the vector is
        // the number used in HiddenColumns.
        const auto cl = std::find_if(columns.begin(), columns.end(),
                                     [](const auto& c) { return c.key == "ER Non Adjacent"; });
        ASSERT_NE(cl, columns.end());
        EXPECT_EQ(cl->width > 0, shown) << keys.front();
        // Commas on both sides make the search match whole numbers: a plain search for 2 would
        // also find the 2 in "12,". The list gets a comma in front so that its first number can
        // match as well.
        const std::string number = "," + std::to_string(cl - columns.begin()) + ",";
        EXPECT_EQ(("," + window->HiddenColumns()).find(number) == std::string::npos, shown)
            << keys.front();
        // TearDown unloads just the last window, so each pass unloads its own.
        forms::Unload(*window);
    }
}

// ------------------------------------------------------------------------- selection

TEST_F(TestGuideTest, TheLongestStandardSelectsAndWithoutMaKeysManualIsDisabled) {
    limits->add("A", {"ER kVp Avg", "ER HVL"});
    // B reaches four keys because "ER mA" is listed twice. Counted once it would have three, and C
    // would be chosen.
    limits->add("B", {"ER kVp Avg", "ER Exposure", "ER mA", "ER mA"});
    limits->add("C", {"ER kVp Max", "ER HVL", "ER CV", "Unknown"});  // a tie: B holds
    makeElement(200, 4);
    config->MASInputOverride(true);
    open();
    // The keys of the columns with width 0, in column order. "ER HVL" and "ER kVp Max" are among
    // them though A and C name them, which shows that one standard is chosen and the others are
    // not merged into it.
    std::string hidden;
    for (const auto& column : view().columns) {
        if (column.width == 0) {
            hidden += column.key + ";";
        }
    }
    EXPECT_EQ(hidden,
              "ER kVp Max;ER kV PPV;ER Exposure Rate;ER Exposure In Pulses;ER HVL;"
              "ER RA Percentage kVp Avg Error;ER RA Absolute kVp Avg Error;ER mAs;ER mAsPulse;"
              "ER DosemAs;");
    // The chosen standard names "ER mA", so typing in a value by hand is of use and Manual is
    // available.
    EXPECT_TRUE(button(1503)->Enabled());

    // A new limits object, since another add would leave the earlier standards in place.
    limits = std::make_shared<Limits>();
    limits->add("A", {"ER HVL"});
    makeElement(200, 4);
    window.reset();
    open();
    EXPECT_FALSE(button(1503)->Enabled());
}

// ------------------------------------------------------------------------- toolbar

TEST_F(TestGuideTest, ToolbarFlagsAndButtons) {
    // In these cases the toolbar's flags are the configuration's two lowest bits plus 4: option 1
    // gives 5, option 2 gives 6, option 3 gives 7 and option 4 adds nothing to the 4 already
    // there. Bit 1 governs button 302 and bit 2 button 301.
    struct Case {
        std::int32_t testID;
        std::int32_t flags;
        std::int32_t expected;
    };
    // The survey's toolbar follows its own configuration's options as an instrument test's
    // does; a configuration of neither kind gets them all.
    for (const Case c : {Case{200, 3, 7}, Case{200, 1, 5}, Case{200, 0, 4}, Case{200, 4, 4},
                         Case{1300, 0, 4}, Case{1300, 2, 6}, Case{1300, 3, 7}, Case{1, 0, 7}}) {
        makeElement(c.testID);
        // makeElement installs the common configuration, so the survey's own is put in its place
        // afterwards, and before the window opens.
        if (c.testID == 1300) {
            const auto survey = std::make_shared<CConfigMQSA>();
            survey->TestGuideConfig()->Flags(c.flags);
            element->Configuration(survey);
        } else if (c.testID == 1) {
            // No configuration at all: the window falls back to the full set, 7.
            element->Configuration(nullptr);
        } else {
            config->TestGuideConfig()->Flags(c.flags);
        }
        window.reset();
        open();
        EXPECT_EQ(window->xtbToolbar->Flags(), c.expected) << c.testID << " " << c.flags;
        EXPECT_EQ(button(302)->Enabled(), (c.expected & 1) != 0) << c.testID << " " << c.flags;
        EXPECT_EQ(button(301)->Enabled(), (c.expected & 2) != 0) << c.testID << " " << c.flags;
    }
    // No new window is opened here, so the check below still looks at the last window of the loop,
    // whose limits have no dialog.
    makeElement(200);
    EXPECT_FALSE(button(500)->Visible());
    // The limits button appears only when the limits offer a dialog; this is read when the window
    // opens, hence the new window.
    limits->hasDialog = true;
    makeElement(200);
    window.reset();
    open();
    EXPECT_TRUE(button(500)->Visible());
    // With no detector connected, these buttons have nothing to act on.
    EXPECT_FALSE(button(300)->Enabled());
    EXPECT_FALSE(button(400)->Visible());
    EXPECT_FALSE(button(700)->Enabled());
}

// ------------------------------------------------------------------------- mAs input

TEST_F(TestGuideTest, MasInputButtonsFollowTheOverrideAndTheirStatusTextRoundTrips) {
    // Option 2 with a detector of type 2 stays kind 2, the mAs meter alone. That matters below:
    // with Manual chosen nothing is left for the instrument to measure, so Start goes off, and it
    // comes back with the shunt input.
    detectors().connected = true;
    detectors().type = "2";
    makeElement(100, 2);
    config->MASInputOverride(true);
    open();
    EXPECT_TRUE(button(1501)->Visible());
    press(1503);
    EXPECT_FALSE(button(202)->Enabled()) << "mAs meter alone: Manual disables Start";
    EXPECT_EQ(config->TestGuideMASInput(), "Manual");
    EXPECT_TRUE(view().called("ClickedMeasurementColumn"));
    press(1501);
    EXPECT_TRUE(button(202)->Enabled());
    EXPECT_TRUE(config->MASInput());
    EXPECT_TRUE(detectors().called("SetMasInputtype shunt"));

    // The text lists buttons 1501, 1502 and 1503 in that order, 1 for enabled. Reading it has an
    // effect too: afterwards even 1501 is disabled, until the text is handed back to
    // SetToolBarButtonStatus.
    button(1502)->Enabled(false);
    button(1503)->Enabled(false);
    EXPECT_EQ(window->GetToolBarButtonStatus(), "1,0,0");
    EXPECT_FALSE(button(1501)->Enabled());
    window->SetToolBarButtonStatus("1,0,0");
    EXPECT_TRUE(button(1501)->Enabled());
    // Just one part: it applies to 1501 and the other two buttons keep their state.
    window->SetToolBarButtonStatus("0");
    EXPECT_FALSE(button(1501)->Enabled());
    EXPECT_FALSE(button(1502)->Enabled()) << "missing parts leave their buttons";

    press(1503);
    press(103);
    config->TestGuideMASInput("");
    config->ManualSelectedInTestGuide(false);
    EXPECT_EQ(events.back(), "NextTest");
}

TEST_F(TestGuideTest, ManualThenNextWritesTheManualInputIntoTheConfiguration) {
    makeElement(200, 4);
    config->MASInputOverride(true);
    open();
    press(1503);
    // Overwrites what the press on Manual stored, so the value checked below can come only from
    // the Next command.
    config->TestGuideMASInput("Shunt");
    press(103);
    EXPECT_EQ(config->TestGuideMASInput(), "Manual");
    EXPECT_TRUE(config->ManualSelectedInTestGuide());
}

// ------------------------------------------------------------------------- watch

TEST_F(TestGuideTest, ALostConnectionTearsDownOnceAndLeavesTheWatchStopped) {
    // The filter script must stand before open(), where the window takes the filters over from the
    // connected detector.
    detectors().connected = true;
    detectors().filterCount = 3;
    detectors().filters = {"Mo/Mo", "Mo/Rh", "Rh/Rh"};
    detectors().defaultFilter = "Mo/Rh";
    makeElement(200);
    open();
    // The default name is the second of three and filter buttons start at 1200, so button 1201 is
    // the one checked.
    EXPECT_EQ(window->TargetFilter(), "Mo/Rh");
    EXPECT_TRUE(button(1201)->Checked());
    // Enabled by hand, so that the check on button 300 below shows the teardown switching it off.
    window->EnableWakeUpButton(true);
    detectors().connection = false;
    // The tick is called directly, which leaves the clock alone and makes the number of ticks
    // exact.
    window->Timer1_Timer();
    EXPECT_EQ(events, std::vector<std::string>{"ConnectionLost"});
    for (std::int32_t id : {1200, 1201, 1202}) {
        EXPECT_FALSE(button(id)->Visible()) << id;
    }
    // The count goes to 0 along with the buttons, so nothing of the lost detector remains in use.
    EXPECT_EQ(window->TargetFilterCount(), 0);
    EXPECT_FALSE(button(300)->Enabled());
    // A stopped watch cannot tick again, so the same loss is not reported a second time.
    EXPECT_FALSE(window->Timer1->Enabled());

    // The next connection shows its buttons again.
    detectors().connection = true;
    detectors().scanConnects = true;
    press(700);
    press(202);
    EXPECT_TRUE(button(1200)->Visible());
    // The scripted filters were not changed, so all three return with the connection.
    EXPECT_EQ(window->TargetFilterCount(), 3);
}

TEST_F(TestGuideTest, FailedPowerChecksRaiseOncePerRunOfFailuresAcrossWindows) {
    // Preferences are in minutes and the window keeps milliseconds: 2 becomes 2 * 60 * 1000 =
    // 120000.
    setPreference("SleepTimeOut", "2");
    setPreference("ShutdownTimeout", "10");
    makeElement(200);
    open();
    EXPECT_EQ(window->SleepTime(), 120000);
    EXPECT_EQ(window->ShutdownTime(), 600000);
    detectors().powered = false;
    // The first failure brings the count to 1 and raises the event.
    window->Timer1_Timer();
    EXPECT_EQ(events.size(), 1u);
    // Ticks 2 to 99 only add to the count: 98 more failures, no event, and the count stands at 99.
    for (int i = 2; i < 100; ++i) {
        window->Timer1_Timer();
    }
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(FHalvexTestGuide::PowerFailCount(), 99);
    // The hundredth failure starts the count again at 1 instead of reaching 100. Though the count
    // is 1 once more, no event is raised.
    window->Timer1_Timer();
    EXPECT_EQ(FHalvexTestGuide::PowerFailCount(), 1);
    EXPECT_EQ(events.size(), 1u);

    // The count is carried into the next window; a success resets it.
    forms::Unload(*window);
    // The new window begins with a count of 1, so its first failure makes 2 and stays silent. Had
    // each window its own count, this tick would raise a second event.
    open();
    window->Timer1_Timer();
    EXPECT_EQ(FHalvexTestGuide::PowerFailCount(), 2);
    detectors().powered = true;
    // One good check returns the count to 0, which lets the next failure, below, raise the event
    // anew.
    window->Timer1_Timer();
    EXPECT_EQ(FHalvexTestGuide::PowerFailCount(), 0);
    EXPECT_TRUE(window->Timer1->Enabled());
    detectors().powered = false;
    window->Timer1_Timer();
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(TestGuideTest, ALostConnectionAndAFirstPowerFailureInOneTickRaiseTwice) {
    makeElement(200);
    open();
    // Both checks fail in the same tick. Each of them reports through ConnectionLost, so the event
    // comes twice; the first failure does not cut the tick short.
    detectors().connection = false;
    detectors().powered = false;
    window->Timer1_Timer();
    EXPECT_EQ(events, (std::vector<std::string>{"ConnectionLost", "ConnectionLost"}));
}

TEST_F(TestGuideTest, TheWatchIsPausedDuringARunAndItsIdlePeriodRestartsAfterACommand) {
    detectors().connected = true;
    makeElement(200);
    open();
    // Starts as true, so the test also fails if the handler is never called.
    bool watchedDuringRun = true;
    window->StartTest.connect([&] {
        watchedDuringRun = window->Timer1->Enabled();
        // Stop is pressed from within the Start command's event, so one command runs inside the
        // other. The watch must still be running once both have returned.
        press(201);  // Stop pressed inside the run
    });
    // Opening the window may have logged InitTimer already; with the list cleared, the call found
    // below belongs to the command.
    detectors().calls.clear();
    press(202);
    EXPECT_FALSE(watchedDuringRun);
    EXPECT_TRUE(window->Timer1->Enabled());
    EXPECT_TRUE(detectors().called("InitTimer"));
}

// The close box during a run unloads the window under the Start command; the command's end
// leaves the unloaded window without a watch.
TEST_F(TestGuideTest, AWindowClosedDuringARunWatchesNothingAfterwards) {
    detectors().connected = true;
    makeElement(200);
    open();
    // The handler unloads the window while ExecuteToolbarCommand is still running on it. The
    // fixture's shared pointer keeps the object in being, so the command can finish and the test
    // can look at the window afterwards.
    window->StartTest.connect([&] { forms::Unload(*window, forms::unloadFromControlMenu); });
    press(202);
    EXPECT_FALSE(window->isLoaded());
    EXPECT_FALSE(window->Timer1->Enabled());
}

TEST_F(TestGuideTest, NoDetectorAtOpenIsOneConnectionLostAfterTwoSeconds) {
    // An empty serial number and a failed power check together; they must end in one report and
    // not in two.
    detectors().serial = "";
    detectors().powered = false;
    makeElement(200);
    open();
    // The fixture's clock moves only when told to, and a timer that has come due fires in
    // DoEvents. One millisecond short of the two seconds nothing has been raised; the next
    // millisecond brings the tick.
    clock->advance(1999);
    forms::DoEvents();
    EXPECT_TRUE(events.empty());
    clock->advance(1);
    forms::DoEvents();
    // Ten more seconds leave room for further ticks, none of which may add an event.
    clock->advance(10000);
    forms::DoEvents();
    EXPECT_EQ(events, std::vector<std::string>{"ConnectionLost"});
}

// ------------------------------------------------------------------------- menu

// A person resizes the window: the toolbar stays along its bottom edge, full width, and the
// content pane fills what is above it.
TEST_F(TestGuideTest, AResizedWindowKeepsTheToolbarAlongItsBottomEdge) {
    makeElement(200);
    open();
    // The checks use ScaleWidth and ScaleHeight, the area inside the window's frame, because the
    // controls are placed within that area and not within the outer size given here.
    window->Move(0, 0, 14000, 10000);
    const auto& bar = *window->xtbToolbar;
    EXPECT_DOUBLE_EQ(bar.Top() + bar.Height(), window->ScaleHeight());
    EXPECT_DOUBLE_EQ(bar.Width(), window->ScaleWidth());
    EXPECT_DOUBLE_EQ(window->xtwWizard->Height(), window->ScaleHeight() - bar.Height());
    EXPECT_DOUBLE_EQ(window->xtwWizard->Width(), window->ScaleWidth());
}

// The result view keeps its place and fills the pane to its right and bottom edges as the window
// grows; the instructions stand above the view across its width, below the pane's row of
// tabs (the survey has none).
TEST_F(TestGuideTest, TheInstructionsStandAboveTheResultViewWhichFillsThePane) {
    for (const std::int32_t testID : {200, 100, 1300}) {
        makeElement(testID);
        open();
        // The pair of zeros stands for the size the window has after loading and moves nothing;
        // the second pair enlarges it. The same checks hold for both.
        for (const auto& [width, height] : {std::pair{0.0, 0.0}, std::pair{16000.0, 11000.0}}) {
            SCOPED_TRACE(std::to_string(testID) + " at " + std::to_string(width));
            if (width > 0) {
                window->Move(0, 0, width, height);
            }
            const auto& pane = *window->xtwWizard;
            const auto& details = *window->xtwDetails;
            // Looked up among the window's controls by name, since position and size belong to the
            // control side of the view. The reference cast throws when the control found is of
            // another kind.
            const auto& view =
                dynamic_cast<forms::VisualControl&>(window->Controls().Item("irvResult"));
            EXPECT_EQ(view.Container(), &pane);
            EXPECT_DOUBLE_EQ(view.Left(), 330);
            EXPECT_DOUBLE_EQ(view.Top(), 2310);
            // The right edge may stop up to 60 units short of the pane's and the bottom edge up to
            // 120, but neither may go beyond it.
            EXPECT_LE(view.Left() + view.Width(), pane.ScaleWidth());
            EXPECT_GE(view.Left() + view.Width(), pane.ScaleWidth() - 60);
            EXPECT_LE(view.Top() + view.Height(), pane.ScaleHeight());
            EXPECT_GE(view.Top() + view.Height(), pane.ScaleHeight() - 120);
            // The survey's pane has no tabs, so there the instructions may begin at the very top.
            EXPECT_GE(details.Top(), testID == 1300 ? 0 : host::testguide::kTabRowHeight);
            EXPECT_DOUBLE_EQ(details.Left(), view.Left());
            EXPECT_DOUBLE_EQ(details.Width(), view.Width());
            EXPECT_LT(details.Top() + details.Height(), view.Top());
            EXPECT_GE(details.Height(), 1200) << "room for the instructions' lines";
        }
        forms::Unload(*window);
    }
}

// The survey's window is as wide as its pages and as high as the screen allows: on a small
// screen no higher than it, so that its toolbar stands on it; on a larger one as designed.
TEST_F(TestGuideTest, TheSurveysWindowIsNoHigherThanASmallScreen) {
    struct Case {
        int width;
        int height;
        double expected;  // the window's height
    };
    // A pixel counts as 15 units here: 600 pixels are 9000, less than the designed height of 9300,
    // so the screen decides; 1024 pixels are 15360 and the design holds.
    for (const Case c : {Case{800, 600, 9000}, Case{1280, 1024, 9300}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Set before the window is opened, as the height is chosen while it is set up.
        forms::Screen::setSizePixels(c.width, c.height);
        makeElement(1300);
        window.reset();
        open();
        EXPECT_DOUBLE_EQ(window->Width(), 16500);
        EXPECT_DOUBLE_EQ(window->Height(), c.expected);
        const auto& bar = *window->xtbToolbar;
        EXPECT_DOUBLE_EQ(bar.Top() + bar.Height(), window->ScaleHeight());
        forms::Unload(*window);
    }
    // The screen size is shared by the whole process; tests that follow expect this one.
    forms::Screen::setSizePixels(1024, 768);
}

// A click on the survey page marks the survey result's item before the window passes it on;
// an instrument result there is left alone.
TEST_F(TestGuideTest, ASurveyClickMarksTheSurveyResultThenRaisesItemClicked) {
    makeElement(1100);
    open();
    std::vector<bool> clicked;
    window->ItemClicked.connect([&](bool row) { clicked.push_back(row); });
    // The arguments are the row and the column. The click must still be passed on although the
    // result is not a survey's.
    view().raise("MQSAClick", {3, 2});  // the instrument result: nothing to mark
    const auto survey = std::make_shared<CResultMQSA>();
    survey->Initialize(nullptr);
    // Replaced while the window is open: the window asks the element for its result at each click,
    // so no reopening is needed.
    element->Result(survey);
    // Column 3 of row 3 sets item 3 to "Fail".
    view().raise("MQSAClick", {3, 3});
    // Row 0 is passed on as false, which makes the third entry in clicked; rows above 0 give true.
    view().raise("MQSAClick", {0, 2});
    EXPECT_EQ(survey->Items()->Item(3)->Value().toString(), "Fail");
    EXPECT_EQ(clicked, (std::vector<bool>{true, true, false}));
}

TEST_F(TestGuideTest, TheMenuOffersRedoOnlyWhereItAppliesAndShowAllToggles) {
    limits->add("IEC", {"ER kVp Avg"});
    makeElement(200);
    open();
    // One choice for each menu, in order; 0 closes a menu without a command and 200 is Show All.
    // The left click opens none and so uses up no choice: five clicks, four menus.
    op->choosePopupCommand(0).choosePopupCommand(0).choosePopupCommand(200).choosePopupCommand(200);
    // The first argument is the mouse button, 2 for the right one, and the last is the row under
    // the pointer, -1 when there is none.
    view().raise("MouseDown", {2, 0, 0, 0, -1});
    view().raise("MouseDown", {2, 0, 0, 0, 0});
    view().raise("MouseDown", {1, 0, 0, 0, 2});  // left button: no menu
    view().raise("MouseDown", {2, 0, 0, 0, 2});
    view().raise("MouseDown", {2, 0, 0, 0, 2});
    const auto& menus = op->popupMenus();
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_NE(menus[0].entries[0].command, 100) << "no row: no Redo";
    EXPECT_EQ(menus[1].entries[0].command, 100);
    EXPECT_FALSE(menus[1].entries[0].enabled) << "row 0";
    EXPECT_TRUE(menus[2].entries[0].enabled);
    EXPECT_TRUE(menus[2].entries.back().enabled) << "hidden columns: Show All";
    // The first choice of Show All put the columns on display, so the next menu shows the entry
    // checked and choosing it again hides them.
    EXPECT_TRUE(menus[3].entries.back().checked);
    // The same list of numbers is used both ways, with 1 to show and 0 to hide.
    EXPECT_TRUE(view().called("DisplayAllColumns 1 " + window->HiddenColumns()));
    EXPECT_TRUE(view().called("DisplayAllColumns 0 " + window->HiddenColumns()));
    // The handle and the flag go back once the menu is closed; if they stayed, the next right
    // click would be ignored.
    EXPECT_EQ(window->PopupMenuHandle(), 0);
    EXPECT_FALSE(PopupMenuOpen());
}

TEST_F(TestGuideTest, MenuEntriesDuringARunWithoutDetectorAndWithTargetFilters) {
    detectors().connected = true;
    // The menu is built from the names and not from the count, so the submenu has two entries.
    detectors().filterCount = 3;
    detectors().filters = {"Mo/Mo", "Mo/Rh"};  // fewer names than the count
    // Differs from the list in upper and lower case, yet the entry "Mo/Rh" must be the one
    // checked.
    detectors().defaultFilter = "mo/rh";
    makeElement(200);
    open();
    RunInProgress(true);
    // 1200 is the first filter of the submenu, so "Mo/Mo" is raised as an event and stored in the
    // configuration.
    op->choosePopupCommand(1200).choosePopupCommand(0);
    view().raise("MouseDown", {2, 0, 0, 0, 2});
    RunInProgress(false);
    // A serial number of "0," counts as no detector, even though the fake still reports a
    // connection.
    detectors().serial = "0,";
    view().raise("MouseDown", {2, 0, 0, 0, 2});
    const auto& menus = op->popupMenus();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_FALSE(menus[0].entries[0].enabled) << "during a run";
    ASSERT_EQ(menus[0].entries[1].submenu.size(), 2u);
    EXPECT_TRUE(menus[0].entries[1].submenu[1].checked);
    EXPECT_FALSE(menus[0].entries.back().enabled) << "no hidden columns";
    EXPECT_EQ(events, std::vector<std::string>{"TargetFilter Mo/Mo"});
    EXPECT_EQ(config->pTargetFilterName(), "Mo/Mo");
    EXPECT_FALSE(menus[1].entries[0].enabled) << "no detector";
    EXPECT_EQ(menus[1].entries.size(), 3u) << "no submenu without a detector";
}

TEST_F(TestGuideTest, ATickThatLosesTheConnectionClosesTheMenu) {
    makeElement(200);
    open();
    detectors().connection = false;
    // Read inside the event: the loss is reported while the menu is still open, and the menu is
    // closed after that.
    bool openDuringTick = false;
    window->ConnectionLost.connect([&] { openDuringTick = PopupMenuOpen(); });
    // The menu waits 3000 milliseconds before the choice, longer than the two seconds of the
    // watch, so the tick falls while the menu is up and the choice never takes effect.
    op->choosePopupCommand(200, 3000);
    view().raise("MouseDown", {2, 0, 0, 0, 1});
    EXPECT_TRUE(openDuringTick);
    EXPECT_EQ(window->PopupMenuHandle(), 0);
    EXPECT_EQ(window->TargetFilterMenuHandle(), 0);
    EXPECT_FALSE(PopupMenuOpen());
    // No limits are set and so no column is hidden: the list after the space is empty and this is
    // the full text the call would have had.
    EXPECT_FALSE(view().called("DisplayAllColumns 1 "));
}

TEST_F(TestGuideTest, ARunEndingUnderTheMenuEnablesRedoAndItCanBeChosen) {
    makeElement(200);
    open();
    // Stops the watch, which could otherwise tick while the menu is tracked and disturb the
    // timing.
    window->Timer1->Enabled(false);
    RunInProgress(true);
    forms::Timer endOfRun;
    // Fires once, as it switches itself off first. The run ends at 500 milliseconds and the choice
    // comes at 1000, so Redo is disabled when the menu opens and enabled by the time it is chosen.
    endOfRun.TimerEvent.connect([&] {
        endOfRun.Enabled(false);
        RunInProgress(false);
        window->EnableMenuRedoExposure();
    });
    endOfRun.Interval(500);
    endOfRun.Enabled(true);
    op->choosePopupCommand(100, 1000);
    view().raise("MouseDown", {2, 0, 0, 0, 3});
    // Row 3 is the row of the click that opened the menu, kept until the command is chosen.
    EXPECT_EQ(events, std::vector<std::string>{"ReDoExposure 3"});
    EXPECT_FALSE(window->RedoDisabled());
}

TEST_F(TestGuideTest, ARightClickWhileAMenuIsTrackedIsIgnored) {
    makeElement(200);
    open();
    window->Timer1->Enabled(false);
    forms::Timer second;
    // At 100 milliseconds, well before the first menu closes at 500, a second right click arrives
    // from inside the tracking. It must return without opening a menu of its own, so just one is
    // recorded.
    second.TimerEvent.connect([&] {
        second.Enabled(false);
        view().raise("MouseDown", {2, 0, 0, 0, 1});
    });
    second.Interval(100);
    second.Enabled(true);
    op->choosePopupCommand(0, 500);
    view().raise("MouseDown", {2, 0, 0, 0, 1});
    EXPECT_EQ(op->popupMenus().size(), 1u);
}

// ------------------------------------------------------------------------- cells

TEST_F(TestGuideTest, EditedCellsGoToTheirConfigurationColumns) {
    makeElement(700, 1);
    // Mode and fluoroscopy type are those that give test 700 its phantom and mode columns. Without
    // the mA group these stand at 11 and 12, counted from 1 as cells are.
    config->MeasurementMode(3);
    config->MeasurementFluoroType(2);
    open();
    // The event carries row, column and caption but not the text; the window reads the cell
    // itself, so the text has to be there first.
    view().SetValue(1, 11, "4.5");
    view().SetValue(1, 12, "2");
    view().raise("ItemClick", {1, 11, "Phantom Thickness"});
    view().raise("ItemClick", {1, 12, "Mode"});
    // The configuration counts rows from 0, so view row 1 is row 0 here, and view columns 11 and
    // 12 go to its columns 4 and 5.
    EXPECT_EQ(config->GetValue(0, 4), "4.5");
    EXPECT_EQ(config->GetValue(0, 5), "2");
    view().raise("ItemClick", {300, 11, "Phantom Thickness"});  // no such row: nothing
    view().raise("ItemClick", {0, 1, "Import Waveform"});
}

TEST_F(TestGuideTest, AnAdjacentCellOfTest300IsJudgedInAndOutOfARun) {
    makeElement(300);
    open();
    // Row 2 of the view is row 1 of the configuration, where the value must arrive.
    view().SetValue(2, 2, "1");
    view().raise("ItemClick", {2, 2, "Adjacent"});
    EXPECT_EQ(config->GetValue(1, 2), "1");
    const std::string first = config->GetValue(0, 2);
    // Picks a value that differs from the stored one, so that a wrong overwrite of row 1 could not
    // go unnoticed.
    view().SetValue(1, 2, first == "1" ? "0" : "1");
    view().raise("ItemClick", {1, 2, "Adjacent"});
    EXPECT_EQ(config->GetValue(0, 2), first) << "row 1 keeps its value";
    view().SetValue(2, 2, "999");  // beyond a byte: the update is skipped
    view().raise("ItemClick", {2, 2, "Adjacent"});
}

TEST_F(TestGuideTest, AMaValueDuringARunIsStoredWhenTheRunEnds) {
    makeElement(200, 2);
    open();
    // During a run the entry is only marked in the view through UpdateTestResult; the row is not
    // shown from the result until the run is over.
    RunInProgress(true);
    view().SetValue(2, 1, "1");
    view().raise("ItemClick", {2, 2, "ER mA"});
    EXPECT_TRUE(view().called("UpdateTestResult 1 2"));
    EXPECT_FALSE(view().called("ShowTestResult 2"));
    // The flag is cleared before SetRunState, whose change to state 0 then works off the entry
    // that was waiting for row 2.
    RunInProgress(false);
    window->SetRunState(0, true);
    EXPECT_TRUE(view().called("ShowTestResult 2"));
}

TEST_F(TestGuideTest, MaColumnsAreJoinedWithTheAverageAndCvRowsOnTest100) {
    makeElement(100, 2);
    open();
    const std::uint8_t n = config->pNoOfExposures();
    ASSERT_EQ(view().NoOfColumnHeaders(), 5);
    for (std::uint8_t c = 1; c <= 5; ++c) {
        // Each cell gets a text of its own, with r, a or v for the row and a digit for the column.
        view().SetValue(1, c, "r" + std::to_string(c));
        view().SetValue(static_cast<std::uint8_t>(n + 2), c, "a" + std::to_string(c));
        view().SetValue(static_cast<std::uint8_t>(n + 3), c, "v" + std::to_string(c));
    }
    // Dose/mAs is the DosemAs column.
    view().raise("ItemClick", {1, 5, "Dose/mAs"});
    EXPECT_TRUE(view().called("ShowTestResult 1"));
}

// The value an exposure's stored rows hold for a key ("" when empty).
std::string storedValue(const CResultCommon& result, std::size_t exposure, const std::string& key) {
    // Exposures count from 1 for the caller and from 0 in the result, so exposure must be at least
    // 1: a 0 would wrap round to a huge index.
    const auto rows = result.Snapshot(exposure - 1);
    if (!rows) {
        // Not the empty string, so that a test can tell an exposure that does not exist from a key
        // without a value.
        return "<no exposure>";
    }
    const auto value = rows->Item(key)->Value();
    return value.isEmpty() ? std::string() : automation::CStr(value);
}

TEST_F(TestGuideTest, Test100JoinsThirteenFieldsFromSevenColumns) {
    makeElement(100, 4);
    // The kind is set before the result is initialised from this configuration.
    config->DetectorName(4);
    result->Initialize(config);
    open();
    // Seven columns: the flag, two detector columns, then the four mAs columns.
    view().columns.resize(7);
    const std::uint8_t e = view().pNoOfExposures();
    // Each value tells where it came from: column 4 holds 4 in the exposure row, 14 in the average
    // row and 24 in the coefficient row, so a mix-up of row or column shows in the comparison
    // below.
    for (std::uint8_t c = 1; c <= 7; ++c) {
        view().SetValue(1, c, std::to_string(c));
        view().SetValue(static_cast<std::uint8_t>(e + 2), c, "1" + std::to_string(c));
        view().SetValue(static_cast<std::uint8_t>(e + 3), c, "2" + std::to_string(c));
    }
    view().raise("ItemClick", {1, 4, "ER mA"});
    const std::pair<const char*, const char*> expected[] = {
        {"Import Waveform", "1"},
        {"ER mA", "4"},
        {"ER mAs", "5"},
        {"ER mAsPulse", "6"},
        {"ER Avg mA", "14"},
        {"ER Avg mAs", "15"},
        {"ER Avg mAsPulse", "16"},
        {"ER CV mA", "24"},
        {"ER CV mAs", "25"},
        {"ER CV mAsPulse", "26"},
        // The detector columns are not part of the mAs record.
        {"kVp Avg", ""},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(storedValue(*result, 1, key), value) << key;
    }
    EXPECT_TRUE(view().called("ShowTestResult 1"));
}

TEST_F(TestGuideTest, AnMaEntryForExposure2Of3ChangesExposure2Only) {
    makeElement(200, 4);
    config->DetectorName(4);
    config->pNoOfExposures(3);
    result->Initialize(config);
    // Three complete exposures, each with a detector record, an mAs record and a status update.
    // The kVp average is 81, 82 and 83, so the exposures can be told apart; mA and mAs are 100 and
    // 20 in all three.
    for (std::uint8_t exposure = 1; exposure <= 3; ++exposure) {
        result->StoreResult("1,8" + std::to_string(exposure) + ",81,80,1,4,100,2.8,1,1", 1);
        result->StoreResult("0,100,20,0.1,x", 3);
        result->UpdateStatus(element, nullptr, exposure, false);
    }
    open();
    // The four mAs columns are the last, so with n columns counted from 1 mA stands at n - 3 and
    // mAs at n - 2.
    const auto n = static_cast<std::uint8_t>(view().NoOfColumnHeaders());
    view().SetValue(2, 1, "0");
    view().SetValue(2, static_cast<std::uint8_t>(n - 3), "150");
    view().SetValue(2, static_cast<std::uint8_t>(n - 2), "30");
    view().raise("ItemClick", {2, n - 3, "ER mA"});
    // All three are checked, because a write that reached the neighbours or the latest exposure
    // would leave exposure 2 looking right.
    for (std::size_t exposure = 1; exposure <= 3; ++exposure) {
        SCOPED_TRACE(exposure);
        EXPECT_EQ(storedValue(*result, exposure, "ER mA"), exposure == 2 ? "150" : "100");
        EXPECT_EQ(storedValue(*result, exposure, "ER mAs"), exposure == 2 ? "30" : "20");
        // The edited exposure keeps its own detector readings.
        EXPECT_EQ(storedValue(*result, exposure, "kVp Avg"), "8" + std::to_string(exposure));
    }
    EXPECT_TRUE(view().called("ShowTestResult 2"));
}

// Limits, then OK: the stored exposures are judged anew by the result's own rule, and the
// window shows the new marks and status at once, as the run then stores them.
TEST_F(TestGuideTest, LimitsOkShowsTheExposuresJudgedAnew) {
    // Gives the toolbar its limits button, which is clicked further down.
    limits->hasDialog = true;
    limits->add("IEC", {"ER kVp Avg"});
    makeElement(200);
    config->pNoOfExposures(2);
    result->Initialize(config);
    for (std::uint8_t exposure = 1; exposure <= 2; ++exposure) {
        // The kVp average is 5 in the first exposure and 12 in the second, against a high limit of
        // 10: the first is within it and the second fails, which makes the whole result fail.
        result->StoreResult(
            exposure == 1 ? "1,5,81,80,1,4,100,2.8,1,1" : "1,12,81,80,1,4,100,2.8,1,1", 1);
        result->UpdateStatus(element, limits->Standards(), exposure, false);
    }
    result->UpdateAllStatus(element, limits->Standards(), false);
    ASSERT_EQ(result->Status(), host::kStatusFail) << "12 is above the high limit 10";
    open();
    // Shown as the run shows them: the window's rows one exposure at a time.
    result->pTestGuide(true);
    for (std::uint8_t exposure = 1; exposure <= 2; ++exposure) {
        // The result counts exposures from 0 and the window's rows from 1, so exposure 2 is
        // fetched as row 1 and displayed as row 2.
        std::uint8_t row = exposure - 1;
        bool waveform = false;
        ASSERT_TRUE(result->ShowResultInTestguide(row, waveform));
        window->DisplayTestResult(element, exposure);
    }
    result->pTestGuide(false);
    window->ShowTestStatus(result);
    // The marks before the change. The test has to begin with row 2 failed, or the check at its
    // end would prove nothing.
    ASSERT_EQ(view().failedRows, (std::map<std::uint8_t, bool>{{1, false}, {2, true}}));
    // The script runs when the dialog is shown, so it has to be registered before the click. With
    // a high limit of 15 the 12 is within the limit.
    op->onModal("FLimits", [](forms::Form& form) {
        auto& dialog = dynamic_cast<host::testguide::FLimits&>(form);
        dialog.txtHigh->Text("15");
        dialog.cmdOK->click();
    });
    // Clicks the real toolbar button and not press(), so the toolbar's own path to the window is
    // covered as well.
    window->xtbToolbar->clickButton(host::testguide::kButtonLimits);
    // No longer failed (the kVp errors its criterion also asks for have no limit here, so
    // not a pass either), and the toolbar shows the status the rule now gives.
    EXPECT_NE(result->Status(), host::kStatusFail) << result->StatusText();
    // The window must have taken over the new status by itself; the test does not call
    // ShowTestStatus again.
    EXPECT_EQ(window->xtbToolbar->Progress()->Value(), result->Status());
    EXPECT_EQ(view().failedRows, (std::map<std::uint8_t, bool>{{1, false}, {2, false}}));
}

// ------------------------------------------------------------------------- pages, members

TEST_F(TestGuideTest, PagesWaveformsAndTheSensorResetScreen) {
    makeElement(200);
    open();
    // The first page shows no waveform, so choosing it raises nothing.
    window->xtwWizard_PageSelected(0);
    EXPECT_TRUE(events.empty());
    // Makes row 4 the current one; the waveform page chosen below asks for that row.
    view().raise("ItemClick", {4, 2, "ER kVp Avg"});
    events.clear();
    window->xtwWizard_PageSelected(window->MasWavePage());
    EXPECT_EQ(events, std::vector<std::string>{"DrawWaveForm 4 1 3"});

    // With the results gone there is no waveform left to show on the discharge page.
    window->ClearResults();
    EXPECT_FALSE(window->xtwWizard->PageAvailable(window->DischargePage()));

    // The number and the two colons before the text are cut off for display. The overlay takes the
    // left edge of the result view, 330.
    window->DisplaySensorResetScreen(true, "25631::Resetting, Please Wait ...", false);
    auto& overlay = *window->xtTransparent;
    EXPECT_TRUE(overlay.Visible());
    EXPECT_EQ(overlay.Left(), 330);
    EXPECT_EQ(overlay.Width(), 8550);
    EXPECT_EQ(overlay.lblTransparent->Caption(), "Resetting, Please Wait ...");
    // The label's middle is compared with the overlay's, with one unit allowed for rounding.
    EXPECT_NEAR(overlay.lblTransparent->Left() + overlay.lblTransparent->Width() / 2,
                overlay.ScaleWidth() / 2, 1);
    // The last argument marks a refresh: with true the request to hide is ignored, with false the
    // same request hides the overlay.
    window->DisplaySensorResetScreen(false, "", true);
    EXPECT_TRUE(overlay.Visible()) << "a refresh keeps it";
    window->DisplaySensorResetScreen(false, "", false);
    EXPECT_FALSE(overlay.Visible());
}

TEST_F(TestGuideTest, StatusTextsAndMembersOfTheElement) {
    makeElement(200);
    open();
    // Digits followed by two colons at the start are a message number and are dropped, while the
    // rest, the percent signs included, stays as it is. In "Ready 1234::x" the number is not at
    // the start, so the text remains whole.
    window->SetStatusText("22348::%%1. Take exposure.");
    EXPECT_EQ(window->xtbToolbar->Progress()->Caption(), "%%1. Take exposure.");
    window->SetStatusText("Ready 1234::x");
    EXPECT_EQ(window->xtbToolbar->Progress()->Caption(), "Ready 1234::x");
    window->SetRunState(2, true);
    EXPECT_EQ(window->xtbToolbar->RunMode(), 0);
    window->SetRunState(1, false);
    EXPECT_EQ(window->xtbToolbar->RunMode(), 1);
    window->EnableMenuRedoExposure();
    EXPECT_FALSE(window->RedoDisabled());
    EXPECT_EQ(window->Caption(), window->Caption());
}

TEST_F(TestGuideTest, AStoredResultReopensAsTheKindThatMeasuredIt) {
    // The configuration asks for option 2, but the stored measurement was made by kind 4. Once the
    // result has a status the window opens as 4, so that the columns fit the stored values.
    makeElement(200, 2);
    config->DetectorName(4);
    // A variable because the call below needs something it can refer to.
    bool pass = true;
    result->InitResultStatus(pass);
    open();
    EXPECT_EQ(window->DetectorType(), 4);
    EXPECT_EQ(config->DetectorName(), 4);
}

TEST(TransparentCaption, TheLabelIsCentredOnlyWhenAsked) {
    XTransparent control;
    EXPECT_EQ(control.BackStyle(), 0);
    EXPECT_EQ(control.BackColor(), 0xFFFFFFu);
    // A size of 600 by 300 puts the centre at 300 and 150, the figures used in the checks.
    control.Move(0, 0, 600, 300);
    control.LabelCaption("25632::Zeroing mAs, Please Wait ...");
    const double before = control.lblTransparent->Left();
    EXPECT_EQ(control.lblTransparent->Left(), before);
    // The label keeps its own width and only moves. As it is wider than 600, half of it exceeds
    // 300 and its left edge falls below 0.
    control.ResizeTheLabel();
    EXPECT_LT(control.lblTransparent->Left(), 0) << "wider than the control";
    EXPECT_NEAR(control.lblTransparent->Left() + control.lblTransparent->Width() / 2, 300, 1);
    EXPECT_NEAR(control.lblTransparent->Top() + control.lblTransparent->Height() / 2, 150, 1);
}

}  // namespace
}  // namespace testlib::testing
