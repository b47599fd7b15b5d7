// What every configuration page shares, run on each page it applies to.
#include <algorithm>

#include <automation/locale.h>

#include "page_fixture.h"

namespace testlib {
namespace {

using testing::editorLog;
using testing::kPageIDs;
using testing::PageTest;

// Checks the behaviour that the configuration pages have in common, by driving a page from the
// fixture and reading back its configuration, its controls and a shared log. Tests build a page
// with make(id), or get one through open(id), and where a stored value matters they set it on
// config before initialize() reads it. Edits then go in through the editors or the controls, and
// the result is looked up in config. The editors write their calls to the one log behind
// editorLog(), so a test that checks entries clears it just before the step under test.
class PageSkeleton : public PageTest {
  protected:
    // Position of the first log entry that starts with prefix; npos when none.
    std::size_t at(const std::string& prefix) const {
        const auto& log = editorLog();
        for (std::size_t i = 0; i < log.size(); ++i) {
            // rfind with position 0 can match only at the start of the entry, so this is a
            // starts-with test. A prefix cut off inside the arguments, such as "IW.Add_Columns(2",
            // matches whatever follows it.
            if (log[i].rfind(prefix, 0) == 0) {
                return i;
            }
        }
        return std::string::npos;
    }
    // The order is that of the items in lstSelectConfiguration, so position i here is the frame
    // that ListIndex(i) must show. The pointers are borrowed from the page and are fetched again
    // on each call, because tests replace the page inside their loops.
    std::vector<forms::Frame*> frames() const {
        return {page->fraSetup.get(), page->fraDoseSettings.get(), page->fraMASSettings.get(),
                page->fraTestGuideSettings.get()};
    }
    std::vector<bool> shownFrames() const {
        std::vector<bool> shown;
        for (auto* frame : frames()) {
            shown.push_back(frame->Visible());
        }
        return shown;
    }
};

TEST_F(PageSkeleton, ACreatedPageShowsItsFirstFrameAndTheListChoosesFrames) {
    for (const std::int32_t id : kPageIDs) {
        SCOPED_TRACE(id);
        make(id);
        const auto& list = *page->lstSelectConfiguration;
        // Stops the test here when the count is wrong, since the lines below read items up to
        // index 3.
        ASSERT_EQ(list.ListCount(), 4);
        EXPECT_EQ(list.List(0), "Halvex Settings");
        EXPECT_EQ(list.List(1), "Tavrin Settings");
        EXPECT_EQ(list.List(2), "mAs Settings");
        EXPECT_EQ(list.List(3), "Test guide & Print Settings");
        EXPECT_EQ(shownFrames(), (std::vector<bool>{true, false, false, false}));
        page->lstSelectConfiguration->ListIndex(3);
        EXPECT_EQ(shownFrames(), (std::vector<bool>{false, false, false, true}));
        page->lstSelectConfiguration->ListIndex(-1);  // no item: the frame stays
        EXPECT_EQ(shownFrames(), (std::vector<bool>{false, false, false, true}));
        // The list item is written with "&" and the frame's caption with "and", so neither text
        // can be checked against the other.
        EXPECT_EQ(page->fraTestGuideSettings->Caption(), "Test guide and Print Settings");
        EXPECT_EQ(page->fraDoseSettings->Caption(), "Tavrin Settings");
    }
}

TEST_F(PageSkeleton, InitializeFillsTheEditorsInThePagesOrder) {
    // The entries each page's Initialize passes, in the order they must come.
    struct Case {
        std::int32_t id;
        // Prefixes for at(), not whole entries. Entries that may stand between two of them in the
        // log are not checked.
        std::vector<std::string> order;
    };
    // The pages differ in where the columns are set up relative to the measurement settings, and
    // in how many are added. Pages 100 and 900 list no Add_Columns entry, and page 300 works with
    // the FG grid and dose rate units in place of IW and time units. The tail TG, TV, MAS is the
    // same throughout.
    const std::vector<Case> cases = {
        {100,
         {"MS.pMeasurementSettingTimeUnits", "IW.SetWidth", "chkOverride", "TG.Initialize",
          "TV.Initialization=T", "MAS.MASInput"}},
        {200,
         {"IW.SetWidth", "IW.Add_Columns(2", "MS.pMeasurementSettingTimeUnits", "chkOverride",
          "TG.Initialize", "TV.Initialization=T", "MAS.MASInput"}},
        {300,
         {"FG.Initialize", "FG.Add_Columns(4", "MS.pMeasurementSettingDoseRateUnits", "chkOverride",
          "MS.pMeasurementSettingDelay", "TG.Initialize", "TV.Initialization=T", "MAS.MASInput"}},
        {500,
         {"IW.SetWidth", "IW.Add_Columns(3", "MS.pMeasurementSettingTimeUnits", "chkOverride",
          "TG.Initialize", "TV.Initialization=T", "MAS.MASInput"}},
        {700,
         {"IW.SetWidth", "IW.Add_Columns(5", "MS.pMeasurementSettingTimeUnits", "chkOverride",
          "TG.Initialize", "TV.Initialization=T", "MAS.MASInput"}},
        {900,
         {"MS.pMeasurementSettingTimeUnits", "chkOverride", "IW.SetWidth", "TG.Initialize",
          "TV.Initialization=T", "MAS.MASInput"}},
        {1100,
         {"MS.pMeasurementSettingTimeUnits", "chkOverride", "IW.SetWidth", "IW.Add_Columns(2",
          "TG.Initialize", "TV.Initialization=T", "MAS.MASInput"}},
        {1200,
         {"MS.pMeasurementSettingTimeUnits", "chkOverride", "IW.SetWidth", "IW.Add_Columns(3",
          "TG.Initialize", "TV.Initialization=T", "MAS.MASInput"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        make(c.id);
        // The check box is a plain control, so its Click is hooked to put an entry in the same log
        // as the editors. It must be connected before initialize(), or the click raised while
        // filling would leave no trace.
        page->chkOverride->Click.connect([] { testing::record("chkOverride"); });
        editorLog().clear();
        initialize(1);
        std::size_t last = 0;
        for (const auto& entry : c.order) {
            const std::size_t here = at(entry);
            // Must come before the order check: npos is the largest size_t, so a missing entry
            // would pass as "later" and then make the entries after it fail instead.
            ASSERT_NE(here, std::string::npos) << entry;
            EXPECT_GE(here, last) << entry;
            last = here;
        }
    }
}

TEST_F(PageSkeleton, TheStoredDetectorChoiceSurvivesTheHostsTwoInitializeCalls) {
    struct Case {
        // The codes as the cases use them: 0 no detector, 1 Halvex, 2 mAs alone, 3 Tavrin, 4
        // Halvex with mAs, 5 Tavrin with mAs.
        std::int32_t option;
        bool masOption;
        std::int32_t expectedOption;
        bool expectedMas;
        bool halvex, tavrin;  // the boxes shown
    };
    // The option and the mAs flag are stored apart and may disagree. A set flag is merged into the
    // code, so 1 becomes 4 and 0 becomes 2. A clear flag gives way to a stored 2, which turns mAs
    // on, but wins over a stored 4, which falls back to 1.
    const Case cases[] = {
        {1, false, 1, false, true, false},
        {1, true, 4, true, true, false},
        {3, false, 3, false, false, true},
        {5, true, 5, true, false, true},
        {0, true, 2, true, false, false},
        {4, true, 4, true, true, false},
        {2, false, 2, true, false, false},
        // Kept: a stored 4 without the mAs meter loses it.
        {4, false, 1, false, true, false},
        // Not a detector code: no box.
        {-1, false, -1, false, false, false},
        {9, false, 9, false, false, false},
    };
    for (const std::int32_t id : kPageIDs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(id) + " stored " + std::to_string(c.option) +
                         (c.masOption ? " with mAs" : ""));
            make(id);
            config->DetectorOption(c.option);
            config->MASOption(c.masOption);
            // The second pass reads what the first one wrote, so the merged result must be stable:
            // 1 with mAs becomes 4, and 4 with mAs must then stay 4.
            initialize(2);
            EXPECT_EQ(config->DetectorOption(), c.expectedOption);
            EXPECT_EQ(config->MASOption(), c.expectedMas);
            EXPECT_EQ(ms->pAIODetector(), c.halvex);
            EXPECT_EQ(tv->TVDetector(), c.tavrin);
            EXPECT_EQ(mas->MASOption(), c.expectedMas);
        }
    }
}

TEST_F(PageSkeleton, TheDetectorBoxesCombineByTheRules) {
    for (const std::int32_t id : kPageIDs) {
        SCOPED_TRACE(id);
        make(id);
        config->DetectorOption(4);
        config->MASOption(true);
        initialize();
        // Tavrin and Halvex exclude each other while mAs is independent of both. Ticking Tavrin
        // therefore turns 4 into 5 and clears the Halvex box, and dropping mAs afterwards leaves
        // 3.
        tv->TVDetector(true);  // the operator ticks the Tavrin box
        EXPECT_EQ(config->DetectorOption(), 5);
        EXPECT_FALSE(ms->pAIODetector());
        mas->MASOption(false);
        EXPECT_EQ(config->DetectorOption(), 3);
        EXPECT_FALSE(config->MASOption());
        // From nothing: mAs, Halvex, Tavrin on, mAs off, Tavrin off.
        config->DetectorOption(0);
        config->MASOption(false);
        // The two lines above changed the configuration directly, so the editors still hold the
        // earlier choice until they are filled again. From here the code runs 0, 2, 4, 5, 3, 0.
        initialize(1);
        mas->MASOption(true);
        EXPECT_EQ(config->DetectorOption(), 2);
        ms->pAIODetector(true);
        EXPECT_EQ(config->DetectorOption(), 4);
        tv->TVDetector(true);
        EXPECT_EQ(config->DetectorOption(), 5);
        mas->MASOption(false);
        EXPECT_EQ(config->DetectorOption(), 3);
        tv->TVDetector(false);
        EXPECT_EQ(config->DetectorOption(), 0);
    }
}

TEST_F(PageSkeleton, DosimeterKeysCompareExactly) {
    open(100);
    config->TVDoseUnit(0);
    config->TVDoseRateUnit(0);
    tv->TVDoseRateUnit_ = 3;  // held by the editor, not yet told
    tv->TVDoseUnit(2);        // raises "DOSE": both units
    EXPECT_EQ(config->TVDoseUnit(), 2);
    EXPECT_EQ(config->TVDoseRateUnit(), 3);
    tv->TVMode_ = 7;
    // Set through the fields, so no event is raised and the configuration still holds the old
    // values. If one of the keys below were accepted, the dose unit would turn from 2 to 1 or the
    // mode would become 7.
    tv->TVDoseUnit_ = 1;
    for (const char* key : {"dose", "XYZ", "mode", ""}) {
        tv->SettingsChanged.raise(key);
    }
    EXPECT_EQ(config->TVDoseUnit(), 2);
    EXPECT_NE(config->TVMode(), 7);
    tv->SettingsChanged.raise("MODE");
    EXPECT_EQ(config->TVMode(), 7);
    mas->MASInputOverride_ = false;
    mas->SettingsChanged.raise("masinover");
    // The editor already holds false, so a configuration that still says true shows that the
    // lower-case key was ignored.
    EXPECT_TRUE(config->MASInputOverride());
    mas->SettingsChanged.raise("MASINOVER");
    EXPECT_FALSE(config->MASInputOverride());
}

TEST_F(PageSkeleton, OnlyATestGuideChangeAfterInitializeTellsTheHost) {
    for (const std::int32_t id : kPageIDs) {
        SCOPED_TRACE(id);
        make(id);
        const auto callBack = std::make_shared<host::DefaultCallBack>();
        tg->Change.raise();  // no call-back yet: nothing, no failure
        page->CallBack(callBack);
        EXPECT_EQ(page->CallBack(), callBack);
        // Makes the test guide raise Change during its own Initialize. The empty list after
        // initialize() shows that the page does not pass such a change on to the host.
        tg->changeWhileInitializing = true;
        initialize();
        EXPECT_TRUE(callBack->Notifications().empty());
        tg->Change.raise();
        EXPECT_EQ(callBack->Notifications(), std::vector<std::string>{"Change"});
        // Other edits write the configuration and tell nobody.
        ms->pMeasurementSettingDelay(12);
        tv->TVMode(3);
        mas->MASInput(false);
        page->chkOverride->Value(0);
        EXPECT_EQ(config->MeasurementDelay(), 12);
        EXPECT_EQ(config->TVMode(), 3);
        EXPECT_FALSE(config->MASInput());
        EXPECT_FALSE(config->OverridePrintReport());
        // Still the single "Change" from the test guide, so the four edits above added nothing.
        EXPECT_EQ(callBack->Notifications().size(), 1u);
    }
}

TEST_F(PageSkeleton, EditsBeforeInitializeOrWithoutAConfigurationReachNothing) {
    make(100);
    ms->pMeasurementSettingDelay(40);  // before Initialize: nothing, no failure
    EXPECT_EQ(config->MeasurementDelay(), 0);
    // Initializing with a null object is allowed and leaves the page without a configuration, so
    // the edit that follows has nowhere to go.
    page->Initialize(automation::Variant(automation::ObjectPtr{}));
    EXPECT_EQ(page->configuration(), nullptr);
    tv->TVMode(5);
    EXPECT_EQ(config->TVMode(), 0);

    initialize(1);
    const auto bound = page->configuration();
    ASSERT_EQ(bound, config);
    // A foreign object keeps the binding and fills again from it.
    editorLog().clear();
    page->Initialize(automation::Variant(std::make_shared<automation::Object>()));
    EXPECT_EQ(page->configuration(), config);
    EXPECT_NE(std::find(editorLog().begin(), editorLog().end(), "TG.Initialize"),
              editorLog().end());
    // A value that is no object at all is treated like a foreign object: the binding stays. Only
    // the null object below releases it.
    page->Initialize(automation::Variant(42));
    EXPECT_EQ(page->configuration(), config);
    // Nothing unbinds.
    page->Initialize(automation::Variant(automation::ObjectPtr{}));
    EXPECT_EQ(page->configuration(), nullptr);
    ms->pMeasurementSettingDelay(41);
    EXPECT_NE(config->MeasurementDelay(), 41);
}

TEST_F(PageSkeleton, OverrideAndLockedFollowTheirRules) {
    for (const std::int32_t id : kPageIDs) {
        SCOPED_TRACE(id);
        open(id);
        page->chkOverride->Value(1);
        EXPECT_TRUE(config->OverridePrintReport());
        // Of the box's three states only 1 counts as an override; 2 must clear the flag that the 1
        // has just set.
        page->chkOverride->Value(2);  // greyed
        EXPECT_FALSE(config->OverridePrintReport());

        page->Locked(true);
        EXPECT_TRUE(page->Locked());
        EXPECT_FALSE(page->chkOverride->Enabled());
        EXPECT_TRUE(ms->locked && tg->locked && tv->locked && mas->locked);
        // A page has either the IW list or the FG grid, so the null one must not be touched.
        EXPECT_TRUE(iw ? iw->locked : fg->locked);
        const std::size_t logged = editorLog().size();
        page->Locked(true);  // the same value: nothing
        EXPECT_EQ(editorLog().size(), logged);
        // The list stays usable on a locked page, so that its frames can still be looked through.
        EXPECT_TRUE(page->lstSelectConfiguration->Enabled());
        page->lstSelectConfiguration->ListIndex(2);
        EXPECT_TRUE(page->fraMASSettings->Visible());
        // A locked page opened again keeps its test-guide editor locked.
        initialize(1);
        EXPECT_TRUE(tg->locked);
        page->Locked(false);
        EXPECT_TRUE(page->chkOverride->Enabled());
        EXPECT_FALSE(ms->locked || tg->locked || tv->locked || mas->locked);
    }
}

TEST_F(PageSkeleton, NumericBoxesTakeDigitsAndTheLocalesSeparator) {
    struct Case {
        const char* locale;
        const char* typed;
        float stored;
        const char* shown;
    };
    // Under "C" the comma is dropped, so "81,5" is read as 815. Under the German locale both the
    // comma and the point are taken, and the box keeps the one that was typed.
    const Case cases[] = {
        {"C", "81.5", 81.5f, "81.5"},
        {"C", "81,5", 815, "815"},
        {"C", "8a1", 81, "81"},
        {"de_DE.UTF-8", "81,5", 81.5f, "81,5"},
        {"de_DE.UTF-8", "81.5", 81.5f, "81.5"},
        {"de_DE.UTF-8", "x", 80, "80"},  // dropped: the text stays
        // Digits past a single's range: the last value that fit (1e38) stays.
        {"C", "1000000000000000000000000000000000000000000", 1e38f,
         "1000000000000000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        // Has to stand before open() so that the page is opened and typed into under this locale.
        // The guard puts the former locale back at the end of each turn.
        const automation::ScopedLocale locale(automation::LocaleSettings::fromName(c.locale));
        open(100);
        type("txtMachinekV", c.typed);
        EXPECT_EQ(box("txtMachinekV")->Text(), c.shown);
        // Text and stored number are checked apart because they can differ: the box keeps the
        // digits that no longer fit, while the configuration keeps the last number that did.
        EXPECT_EQ(config->pMachineKV(), c.stored);
    }
}

TEST_F(PageSkeleton, AClickedCellGoesToTheConfigurationsRowBefore) {
    // Page 300 is left out because it has the FG grid and no iw to click in.
    for (const std::int32_t id : {100, 200, 500, 700, 900, 1100, 1200}) {
        SCOPED_TRACE(id);
        make(id);
        config->pNoOfExposures(3);
        for (std::uint8_t c = 1; c <= 3; ++c) {
            config->SetArrayData(c, TextColumn::fromVector({"0", "0", "0"}));
        }
        initialize();
        iw->cells.column(1)[2] = "1";
        iw->cells.column(2)[2] = "65";
        // The event counts rows from 1, the cell vectors and GetValue from 0. A click on row 3
        // therefore takes element [2] and stores it in row 2, while columns count from 1 on both
        // sides.
        iw->ItemClickEvent.raise(3, 1);
        iw->ItemClickEvent.raise(3, 2);
        EXPECT_EQ(config->GetValue(2, 1), "1");
        if (id != 100 && id != 900) {  // pages with a second column
            EXPECT_EQ(config->GetValue(2, 2), "65");
        }
        iw->ItemClickEvent.raise(0, 1);  // no row 0: nothing, no failure
        // With no exposures there is no row to write to. The cell now holds "0", so the "1" read
        // back after the count is restored shows that the click stored nothing.
        config->pNoOfExposures(0);
        iw->cells.column(1)[2] = "0";
        iw->ItemClickEvent.raise(3, 1);
        config->pNoOfExposures(3);
        EXPECT_EQ(config->GetValue(2, 1), "1");
        // The list's lost focus closes its editors.
        editorLog().clear();
        page->XImportWaveform1->ExitFocus.raise();
        EXPECT_EQ(editorLog(), std::vector<std::string>{"IW.XImportLostFocus"});
    }
}

TEST_F(PageSkeleton, LayoutFloorsTheHeightAndStopsWithoutRoom) {
    for (const std::int32_t id : kPageIDs) {
        SCOPED_TRACE(id);
        open(id);
        editorLog().clear();
        // A height of 1000 is below the floor, so the layout works with 2055. The list gets 2055 -
        // 495 - 120 = 1440, and the measurement editor inside its frame 1440 - 240 - 120 = 1080.
        page->Move(0, 0, page->Width(), 1000);
        ASSERT_FALSE(editorLog().empty());
        // The help panel is fitted first, because the heights of the other controls depend on
        // where it begins.
        EXPECT_EQ(editorLog().front(), "Help.FitHeight=2055");
        EXPECT_EQ(page->lstSelectConfiguration->Height(), 2055 - 495 - 120);
        EXPECT_EQ(page->fraSetup->Left(), 2055 + 120);
        EXPECT_EQ(page->fraSetup->Top(), 0);
        EXPECT_EQ(page->fraDoseSettings->Height(), 2055 - 495 - 120);
        EXPECT_EQ(page->MeasureMentSettings1->Height(), 2055 - 495 - 120 - 240 - 120);

        // A help panel that ends at Top 120 or less: nothing else moves.
        const double list = page->lstSelectConfiguration->Height();
        const double frame = page->fraSetup->Height();
        help->panelHeight = 1935;  // Top 2055 - 1935 = 120
        page->Move(0, 0, page->Width(), 1200);
        EXPECT_EQ(page->xhtHelpText->Top(), 120);
        EXPECT_EQ(page->lstSelectConfiguration->Height(), list);
        EXPECT_EQ(page->fraSetup->Height(), frame);
    }
}

}  // namespace
}  // namespace testlib
