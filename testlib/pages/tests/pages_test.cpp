// Each configuration page's own controls, list binding and layout tail, with stand-in editors.
#include <automation/locale.h>
#include <forms/Layout.h>
#include <host/DataDocument.h>
#include <host/LoadLog.h>

#include "page_fixture.h"

namespace testlib {
namespace {

using testing::editorLog;
using testing::kLocales;
using testing::kPageIDs;
using testing::PageTest;
using Texts = std::vector<std::string>;

class ConfigPages : public PageTest {
  protected:
    template <typename P>
    P& as() {
        // Casting to a reference throws std::bad_cast when the page made for the test ID is of
        // another class, so the test ends there instead of going on with a null pointer.
        return dynamic_cast<P&>(*page);
    }
    // Lays the page out so that the frames get the height H (help panel 495 high).
    void layOutFor(double H) {
        // The page height is made up of the frame, 120 and the help panel. For H = 2000 and a
        // panel of 495 this gives 2615.
        const double h = H + 120 + help->panelHeight;
        if (h < 2055) {
            // The page is not made lower than 2055, so for a small H the panel grows to take up
            // the rest. For H = 1320 the sum is 1935; the panel becomes 615, and 2055 - 615 - 120
            // is again 1320. The grown panel stays for later calls, whose sum counts it in.
            help->panelHeight = 2055 - 120 - H;
        }
        page->Move(0, 0, page->Width(), std::max(h, 2055.0));
        page->raiseResize();
    }
    Texts cells(std::uint8_t column) {
        // Both pointers are cast from the page's one list control, so a page has either the list
        // or the grid. Needs one of them; the result is a copy and does not follow later changes.
        return iw ? iw->cells.column(column) : fg->cells.column(column);
    }
};

TEST_F(ConfigPages, ReproducibilityShowsTheSetPointsOfItsGeneratorSetup) {
    // Uses make rather than open, so that the values below are in the configuration before the
    // page is first bound to it.
    make(100);
    config->GeneratorSetup(2);
    config->pMachineMA(150);
    config->pMachineTime(80);
    // Neither this 0 nor the one for the SDD unit belongs to an option of the page; the checks
    // below expect both to be settled when the page is bound.
    config->FocalSpotSize(0);
    config->SDDUnit(0);
    initialize();
    auto& p = as<XRadioReproConfig>();
    EXPECT_TRUE(p.txtMachinemA->Visible());
    EXPECT_TRUE(p.txtMachinemsec->Visible());
    EXPECT_FALSE(p.txtMachinemAs->Visible());
    EXPECT_TRUE(p.optmATime->Value());
    EXPECT_TRUE(p.optSmall->Value());
    EXPECT_TRUE(p.optCentimerters->Value());
    // The page does not just show a choice for the stored 0, it also writes the code of that
    // choice, 2, back to the configuration.
    EXPECT_EQ(config->FocalSpotSize(), 2);
    EXPECT_EQ(config->SDDUnit(), 2);

    // The operator's click on each unit stores its code (1 inches, 2 centimetres).
    p.optInches->click();
    EXPECT_EQ(config->SDDUnit(), 1);
    p.optCentimerters->click();
    EXPECT_EQ(config->SDDUnit(), 2);

    p.optmAs->Value(true);  // the operator chooses mAs
    EXPECT_EQ(config->GeneratorSetup(), 1);
    EXPECT_FALSE(p.txtMachinemA->Visible());
    EXPECT_TRUE(p.txtMachinemAs->Visible());
    // Switching to mAs hides the mA and time boxes but must not clear their values, neither in the
    // configuration nor in the box.
    EXPECT_EQ(config->pMachineMA(), 150);
    EXPECT_EQ(config->pMachineTime(), 80);
    EXPECT_EQ(p.txtMachinemA->Text(), "150");

    // The list's buttons carry the count and the flags.
    iw->add();
    // Written straight into the third cell, which raises no event. The mark reaches the
    // configuration with the next add, whose event makes the page read the column again.
    iw->cells.column(1)[2] = "1";
    iw->add();
    EXPECT_EQ(config->pNoOfExposures(), 4);
    EXPECT_EQ(column(CConfigCommon::ExposureImportWaveform), (Texts{"0", "0", "1", "0"}));
    // The mark moves from the third place to the second, so the flags follow their exposures and
    // not their row numbers.
    iw->remove(1);
    EXPECT_EQ(config->pNoOfExposures(), 3);
    EXPECT_EQ(column(CConfigCommon::ExposureImportWaveform), (Texts{"0", "1", "0"}));
}

TEST_F(ConfigPages, ReproducibilityShowsNumbersInTheLocale) {
    for (const char* name : kLocales) {
        SCOPED_TRACE(name);
        // Set before the page is made and kept until the end of the turn, so that showing and
        // reading back happen in the same locale.
        const automation::ScopedLocale locale(automation::LocaleSettings::fromName(name));
        make(100);
        config->pMachineKV(80.5f);
        initialize();
        // The names in kLocales other than "C" are taken to write a decimal comma.
        const bool comma = std::string(name) != "C";
        EXPECT_EQ(box("txtMachinekV")->Text(), comma ? "80,5" : "80.5");
        // 80.5 has an exact float value, so plain equality holds. Two bindings have passed by now,
        // and a text read back with the wrong separator would show here.
        EXPECT_EQ(config->pMachineKV(), 80.5f);
    }
}

TEST_F(ConfigPages, ReproducibilityListKeepsItsHeightWithoutRoom) {
    open(100);
    layOutFor(2000);
    EXPECT_EQ(page->XImportWaveform1->Height(), 680);
    // Here layOutFor has to grow the help panel from 495 to 615. The list still keeps 680, the
    // height it had with the taller frame.
    layOutFor(1320);
    EXPECT_EQ(page->XImportWaveform1->Height(), 680);
    EXPECT_EQ(page->fraTestGuideSettings->Top(), 0);
}

TEST_F(ConfigPages, LinearityShowsANewElement) {
    open(300);
    auto& p = as<XRadioLinearityConfig>();
    // A new configuration of this ID starts with two exposures, so the columns below have two
    // cells each.
    EXPECT_EQ(fg->pNoOfExposures(), 2);
    EXPECT_EQ(cells(1), (Texts{"0", "0"}));
    EXPECT_EQ(cells(2), (Texts{"0", "0"}));
    EXPECT_EQ(cells(3), (Texts{"1", "1"}));
    EXPECT_EQ(cells(4), (Texts{"10", "10"}));
    // The caption tells what column 4 holds; with generator set-up 1 it is the mAs values, and the
    // time box is hidden to match.
    EXPECT_EQ(fg->cells.captions[4], "Set mAs");
    EXPECT_EQ(p.txtMachinekV->Text(), "80");
    EXPECT_EQ(p.txtSDD->Text(), "26");
    EXPECT_TRUE(p.optInches->Value());
    EXPECT_FALSE(p.txtMachineTime->Visible());
    EXPECT_EQ(config->GeneratorSetup(), 1);
}

TEST_F(ConfigPages, LinearityKeepsBothValueSetsAcrossTheSwitch) {
    for (const char* name : kLocales) {
        SCOPED_TRACE(name);
        const automation::ScopedLocale locale(automation::LocaleSettings::fromName(name));
        make(300);
        // A set-up of 0 is settled as 1 on binding, so the test starts from mAs.
        config->GeneratorSetup(0);
        initialize();
        EXPECT_EQ(config->GeneratorSetup(), 1);
        auto& p = as<XRadioLinearityConfig>();
        const std::string typed = std::string(name) == "C" ? "12.5" : "12,5";
        fg->cells.column(4)[0] = typed;  // typed in the value cell, stored as typed
        // The write to the cell raised nothing; this event, for row 1 and column 4, is what makes
        // the page store it. The configuration must then hold the text with the separator it was
        // typed with.
        fg->ItemClickEvent.raise(1, 4);
        EXPECT_EQ(column(CConfigCommon::ExposureMAS)[0], typed);
        p.optmATime->Value(true);
        EXPECT_EQ(config->GeneratorSetup(), 2);
        EXPECT_TRUE(p.txtMachineTime->Visible());
        // Column 4 now shows the other value set, with its own defaults. The text typed for mAs
        // must not appear here.
        EXPECT_EQ(cells(4), (Texts{"100", "100"}));
        fg->cells.column(4)[1] = "150";
        fg->ItemClickEvent.raise(2, 4);
        p.optmAs->Value(true);
        // Back under mAs the first set returns, with the typed text in row 1 and without the 150
        // entered for mA.
        EXPECT_EQ(cells(4), (Texts{typed, "10"}));
        p.optmATime->Value(true);
        EXPECT_EQ(cells(4), (Texts{"100", "150"}));

        // A row added under mA × time shows mA 100 and keeps mAs 10 hidden.
        fg->add();
        EXPECT_EQ(config->pNoOfExposures(), 3);
        EXPECT_EQ(column(CConfigCommon::ExposureMA), (Texts{"100", "150", "100"}));
        EXPECT_EQ(column(CConfigCommon::ExposureMAS), (Texts{typed, "10", "10"}));
        p.optmAs->Value(true);
        fg->add();  // under mAs: shown 10, hidden mA 10
        EXPECT_EQ(column(CConfigCommon::ExposureMAS), (Texts{typed, "10", "10", "10"}));
        EXPECT_EQ(column(CConfigCommon::ExposureMA), (Texts{"100", "150", "100", "10"}));
        // Removing a row has to drop the second value from the shown and the hidden set alike. The
        // mA values 100, 150, 100, 10 become 100, 100, 10; were the hidden set left alone, later
        // rows would pair with the wrong values.
        fg->remove(2);
        EXPECT_EQ(column(CConfigCommon::ExposureMAS), (Texts{typed, "10", "10"}));
        EXPECT_EQ(column(CConfigCommon::ExposureMA), (Texts{"100", "100", "10"}));
    }
}

TEST_F(ConfigPages, LinearityTurnsTheMarksItself) {
    open(300);
    fg->add();
    fg->ItemClickEvent.raise(3, 2);
    EXPECT_EQ(column(CConfigCommon::ExposureAdjacent)[2], "1");
    EXPECT_EQ(cells(2)[2], "1");
    fg->ItemClickEvent.raise(3, 2);
    EXPECT_EQ(column(CConfigCommon::ExposureAdjacent)[2], "0");
    // The arguments are row 1, column 3 and the chosen code 0. This event brings its value along,
    // so the page stores it and toggles nothing.
    fg->FSSClick.raise(1, 3, 0);
    EXPECT_EQ(column(CConfigCommon::ExposureFocalSpot)[0], "0");
    fg->ItemClickEvent.raise(0, 1);  // no row: nothing
}

TEST_F(ConfigPages, AccuracyKeepsTheHiddenGeneratorValuesInStep) {
    make(200);
    config->GeneratorSetup(0);
    config->pNoOfExposures(4);
    config->SetArrayData(1, TextColumn::fromVector({"0", "0", "0", "0"}));
    // Columns 1, 2 and 3 here are the mA, mAs and time values, as the checks after the removal
    // show. The three number ranges differ, so a value that ends up in the wrong column is seen at
    // once.
    config->ReDimArrayData(1, TextColumn::fromVector({"101", "102", "103", "104"}));
    config->ReDimArrayData(2, TextColumn::fromVector({"11", "12", "13", "14"}));
    config->ReDimArrayData(3, TextColumn::fromVector({"201", "202", "203", "204"}));
    initialize();
    EXPECT_EQ(config->GeneratorSetup(), 1);
    EXPECT_EQ(iw->cells.captions[5], "mAs");
    EXPECT_EQ(cells(5), (Texts{"11", "12", "13", "14"}));
    // The list shows the mAs values alone, yet the second value has to go from the hidden mA and
    // time columns too: 101, 102, 103, 104 becomes 101, 103, 104.
    iw->remove(2);
    EXPECT_EQ(column(CConfigCommon::ExposureMA), (Texts{"101", "103", "104"}));
    EXPECT_EQ(column(CConfigCommon::ExposureTime), (Texts{"201", "203", "204"}));
    EXPECT_EQ(column(CConfigCommon::ExposureMAS), (Texts{"11", "13", "14"}));

    iw->PFCriterionClick.raise(3, 4, 3);  // "% OR Absolute kVp Avg. Error" for exposure 3
    // The event counts rows from 1 and GetValue from 0, so exposure 3 is read as 2. The column
    // numbers are not the same either: the list's column 4 is stored as 3.
    EXPECT_EQ(config->GetValue(2, 3), "3");
    iw->FSSClick.raise(3, 2, 1);
    EXPECT_EQ(config->GetValue(2, 2), "1");

    // To mA × time and back: nothing is lost; an added row gets the hidden defaults.
    auto& p = as<XRadioAccuracyConfig>();
    // The list itself fills just the shown mAs cell; the mA of 10 and the time of 100 for the new
    // row have to come from the page or its configuration.
    iw->add();
    EXPECT_EQ(column(CConfigCommon::ExposureMA).back(), "10");
    EXPECT_EQ(column(CConfigCommon::ExposureTime).back(), "100");
    p.optmATime->Value(true);
    // Under mA × time the mA values take over column 5, which held mAs before, and the time values
    // use column 6.
    EXPECT_EQ(cells(5), (Texts{"101", "103", "104", "10"}));
    EXPECT_EQ(cells(6), (Texts{"201", "203", "204", "100"}));
    p.optmAs->Value(true);
    EXPECT_EQ(cells(5), (Texts{"11", "13", "14", "10"}));
}

TEST_F(ConfigPages, FluoroAccuracyTakesTheSddInTheLocaleAndNoCellsWithoutExposures) {
    // In this locale 26.5 is shown as "26,5", and what is typed with a comma has to be read the
    // same way.
    const automation::ScopedLocale locale(automation::LocaleSettings::fromName("de_DE.UTF-8"));
    make(500);
    config->pSDDValue(26.5f);
    config->FocalSpotSize(0);
    // No exposures is a valid start: the page must bind without touching a first row, and the add
    // button must lead from none to one.
    config->pNoOfExposures(0);
    initialize();
    EXPECT_EQ(page->txtSDDValue->Text(), "26,5");
    EXPECT_EQ(config->pSDDValue(), 26.5f);
    EXPECT_TRUE(page->optSmall->Value());
    EXPECT_EQ(config->FocalSpotSize(), 2);
    EXPECT_EQ(iw->pNoOfExposures(), 0);
    EXPECT_TRUE(cells(2).empty());
    iw->add();
    EXPECT_EQ(config->pNoOfExposures(), 1);
    // 30.25 has an exact float value, so the comparison below needs no tolerance.
    type("txtSDDValue", "30,25");
    EXPECT_EQ(config->pSDDValue(), 30.25f);
}

TEST_F(ConfigPages, FluoroExposureTellsTheConfigurationOfAddedAndRemovedExposures) {
    open(700);
    EXPECT_EQ(cells(2), Texts{"80"});
    EXPECT_EQ(cells(3), Texts{"10"});
    EXPECT_EQ(cells(4), Texts{"5 cm"});
    EXPECT_EQ(cells(5), Texts{"Normal"});
    std::vector<std::int32_t> added, deleted;
    // Connected after the page was opened, so the lists hold what the buttons cause and nothing
    // from the binding.
    config->LimitAdded.connect([&](std::int32_t n) { added.push_back(n); });
    config->LimitDeleted.connect([&](std::int32_t n) { deleted.push_back(n); });
    iw->remove(1);  // at one row: nothing
    EXPECT_TRUE(deleted.empty());
    for (int i = 0; i < 3; ++i) {
        iw->add();
        // Comes after add has raised its events, so the page has seen the new row with this cell
        // still empty.
        iw->cells.column(2).back() = std::to_string(81 + i);
    }
    EXPECT_EQ(added, (std::vector<std::int32_t>{2, 3, 4}));
    // A click in column 2 of the last row lets the page read the column again, so that the 83
    // written after the last add is stored too.
    iw->ItemClickEvent.raise(4, 2);
    iw->remove(2);
    // The event names the removed exposure, 2, and not the new count of 3. The row with 81 is gone
    // and the values after it have moved up.
    EXPECT_EQ(deleted, std::vector<std::int32_t>{2});
    EXPECT_EQ(config->pNoOfExposures(), 3);
    EXPECT_EQ(column(CConfigCommon::ExposureKV), (Texts{"80", "82", "83"}));
}

TEST_F(ConfigPages, MammoAccuracyShowsANewElementAndKeepsFourExposures) {
    open(900);
    auto& p = as<XMammoAccReproConfig>();
    EXPECT_EQ(p.txtMachinekV->Text(), "25");
    EXPECT_EQ(p.txtMachinemA->Text(), "100");
    EXPECT_EQ(p.txtMachinemAs->Text(), "10");
    EXPECT_EQ(p.txtMachineExposureTime->Text(), "100");
    EXPECT_TRUE(p.optLarge->Value());
    EXPECT_EQ(iw->pNoOfExposures(), 4);
    // The list refuses without an event at its minimum, so the configuration's count stays as
    // well.
    iw->remove(1);  // the minimum is 4
    EXPECT_EQ(config->pNoOfExposures(), 4);
    iw->add();
    EXPECT_EQ(config->pNoOfExposures(), 5);
    // The stored column has to grow with the count; a count of 5 over four values would leave the
    // last exposure without a flag.
    EXPECT_EQ(column(CConfigCommon::ExposureImportWaveform).size(), 5u);
    layOutFor(2000);
    EXPECT_EQ(page->XImportWaveform1->Height(), 680);
    EXPECT_EQ(page->fraTestGuideSettings->Top(), 120);  // keeps its own
}

TEST_F(ConfigPages, AecShowsAndStoresItsTextsAsTyped) {
    for (const char* name : kLocales) {
        SCOPED_TRACE(name);
        const automation::ScopedLocale locale(automation::LocaleSettings::fromName(name));
        const bool comma = std::string(name) != "C";
        make(1100);
        // Read before the page is bound: the box still has its own text from the form, which
        // Initialize must replace by the empty stored value.
        const auto before = box("txtFilmType")->Text();
        EXPECT_EQ(before, "FilmType");
        initialize();
        EXPECT_EQ(box("txtMachinekV")->Text(), "25");
        EXPECT_EQ(box("txtSourceDetDist")->Text(), "26");
        EXPECT_EQ(box("txtEnergyCorrectionFactor")->Text(), "1");
        EXPECT_EQ(box("txtDensityControlSettings")->Text(), "0");
        EXPECT_EQ(box("txtGlandularFraction")->Text(), comma ? "0,5" : "0.5");
        EXPECT_EQ(box("txtBreastThickness")->Text(), comma ? "4,2" : "4.2");
        EXPECT_EQ(box("txtFilter")->Text(), "Mo");
        EXPECT_EQ(box("txtTargetMaterial")->Text(), "Mo");
        for (const char* empty : {"txtSID", "txtFilmType", "txtAECMode", "txtPhantom",
                                  "txtMeasuredHVL", "txtCassettesize", "txtSourceBuckyDist"}) {
            EXPECT_EQ(box(empty)->Text(), "") << empty;
        }
        EXPECT_EQ(cells(2), (Texts{"10", "10"}));
        EXPECT_EQ(iw->cells.captions[2], "mAs");
        EXPECT_EQ(page->fraDoseSettings->Caption(), "Tavrin Settings");

        type("txtSID", "6x5");  // the letter is dropped
        EXPECT_EQ(config->pSID(), "65");
        type("txtFilmType", "Kodak");
        EXPECT_EQ(config->pFilmType(), "Kodak");
        // Held as text, so the trailing zero and the point have to survive binding in a locale
        // with a decimal comma too; shown as a number it would turn into another text.
        config->pMeasuredHVL("4.20");
        type("txtCassettesize", "");
        box("txtCassettesize")->Text("");
        // Binds the page once more to the same configuration, which shows the new text and proves
        // that the emptied box is not filled again.
        initialize(1);
        EXPECT_EQ(box("txtMeasuredHVL")->Text(), "4.20");
        EXPECT_EQ(config->pCassetteSize(), "");

        // Saved and loaded: the cleared numeric field comes back empty, not as 0.
        auto document = std::make_shared<host::DataDocument>();
        auto element = config->Save(document);
        auto loaded = std::make_shared<CConfigCommon>();
        // The loaded configuration first gets the defaults of the same test ID, as the saved one
        // did, so that a difference comes from saving or loading.
        loaded->DefaultValues(1100);
        loaded->Load(element, std::make_shared<host::LoadLog>());
        EXPECT_EQ(loaded->pCassetteSize(), "");

        iw->cells.column(2)[1] = "12";
        iw->ItemClickEvent.raise(2, 2);
        // Row 2 of the event is row 1 here, as GetValue counts rows from 0.
        EXPECT_EQ(config->GetValue(1, 2), "12");
        iw->add();
        // Column 2 is captioned mAs on this page, so the list's add puts "10" into the new row,
        // and the 12 stays where it was.
        EXPECT_EQ(column(CConfigCommon::ExposureMAS), (Texts{"10", "12", "10"}));
    }
}

TEST_F(ConfigPages, AecWidensItsSetupFrameOnceAndFitsTheList) {
    make(1100);
    const double frame = page->fraSetup->Width();
    // Binds three times: the 100 must be added on the first and not again on the others, or the
    // frame would grow with each opening.
    initialize(3);
    EXPECT_EQ(page->fraSetup->Width(), frame + 100);
    layOutFor(600);
    const double kept = page->XImportWaveform1->Height();
    layOutFor(500);
    // With 500 the frame has no more to give than with 600, so the list keeps its height and does
    // not shrink to nothing.
    EXPECT_EQ(page->XImportWaveform1->Height(), kept);
    layOutFor(1800);
    // The list gets the frame's height less 600: 1800 - 600 = 1200. By the same sum, frames of 600
    // and 500 leave it no room.
    EXPECT_EQ(page->XImportWaveform1->Height(), 1200);
}

TEST_F(ConfigPages, TheListsControlHoldsTheListWhole) {
    struct Case {
        std::int32_t id;
        double width;  // of the list's control after Initialize
    };
    // The width each page gives its list, grown where the list's frame (375 right of its
    // buttons) reached past.
    const Case cases[] = {{100, 2300}, {200, 7150},  {500, 3500}, {700, 6250},
                          {900, 2230}, {1100, 2890}, {1200, 3730}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        open(c.id);
        EXPECT_EQ(page->XImportWaveform1->Width(), c.width);
    }
}

TEST_F(ConfigPages, RadiationOutputFiltersItsNumbersOnly) {
    open(1200);
    auto& p = as<XMammoRadiationConfig>();
    // The letter is dropped and the digits on both sides of it join, so "2a8" is stored as 28.
    type("txtMachinekV", "2a8");
    type("txtSDDValue", "6b5");
    type("txtExposureTime", "c120");
    type("txtAnode", "W/Rh 2");
    // Anode and filter are free texts: letters, comma, point and blanks must come through
    // unchanged, although the boxes beside them filter.
    type("txtFilter", "Ag, 0.05 mm");
    EXPECT_EQ(config->pMachineKV(), 28);
    EXPECT_EQ(config->pMachineSDD(), 65);
    EXPECT_EQ(config->pMachineTime(), 120);
    EXPECT_EQ(config->pMachineAnode(), "W/Rh 2");
    EXPECT_EQ(config->pMachineFilter(), "Ag, 0.05 mm");
    EXPECT_EQ(p.txtMachinekV->MaxLength(), 7);
    layOutFor(3195);
    // On this page the list gets the frame's height less 720, here 2475.
    EXPECT_EQ(page->XImportWaveform1->Height(), 3195 - 720);
    EXPECT_EQ(p.Picture1->Height(), page->frameMachineSettings->Height());
}

// Stored configurations a page must survive: no crash, the page works on.
TEST_F(ConfigPages, OddStoredConfigurationsOpenAndStayUsable) {
    const std::string longText(10000, 'x');
    const std::vector<std::pair<const char*, std::function<void(CConfigCommon&)>>> odd = {
        {"no exposures", [](CConfigCommon& c) { c.pNoOfExposures(0); }},
        {"255 exposures, short columns", [](CConfigCommon& c) { c.pNoOfExposures(255); }},
        {"set-up codes out of range",
         [](CConfigCommon& c) {
             // None of these codes matches an option button, so the page has to choose a setting
             // itself.
             c.GeneratorSetup(7);
             c.SDDUnit(9);
             c.FocalSpotSize(-3);
             c.MeasurementMode(7);
         }},
        {"long texts",
         [&](CConfigCommon& c) {
             c.pFilmType(longText);
             c.pMachineAnode(longText);
             c.TVFrameRate(longText);
         }},
    };
    for (const std::int32_t id : kPageIDs) {
        for (const auto& [what, change] : odd) {
            SCOPED_TRACE(std::to_string(id) + " " + what);
            make(id);
            // Applied between make and initialize, as a stored configuration would already have
            // these values when the page is bound to it.
            change(*config);
            initialize();
            if (iw) {
                // Does nothing for a list already at 30 rows or more, as with 255 exposures; the
                // removal after it still takes place there.
                iw->add();
                iw->remove(1);
                // No value is compared afterwards; the check is that the page takes the click and
                // still lays itself out below.
                iw->ItemClickEvent.raise(255, 9);
            } else {
                fg->add();
                fg->remove(1);
                fg->ItemClickEvent.raise(255, 9);
            }
            layOutFor(2500);
            EXPECT_FALSE(page->configuration() == nullptr);
            // Codes such as 7 must be settled as 1 or 2 on the pages 100, 200 and 300. For the
            // other IDs the last condition holds, so the check asks nothing of them.
            EXPECT_TRUE(config->GeneratorSetup() == 1 || config->GeneratorSetup() == 2 ||
                        (id != 100 && id != 200 && id != 300));
        }
    }
}

// A page whose editors are missing is still made and works on.
TEST_F(ConfigPages, APageWithoutItsEditorsWorksOn) {
    // Not a control: Controls.Add refuses it, as it does an identifier it cannot create.
    const automation::ClassFactory notAControl = []() -> automation::ObjectPtr {
        return std::make_shared<automation::Object>();
    };
    const automation::ScopedClassReplacement noList("OvantHalvexTest.XImportWaveform", notAControl);
    const automation::ScopedClassReplacement noGrid("OvantHalvexTest.XFlexGrid", notAControl);
    const automation::ScopedClassReplacement noMeasurement("OvantHalvexTest.XMeasureMentSettings",
                                                           notAControl);
    for (const std::int32_t id : kPageIDs) {
        SCOPED_TRACE(id);
        open(id);
        EXPECT_EQ(page->XImportWaveform1, nullptr);
        EXPECT_EQ(page->MeasureMentSettings1, nullptr);
        tv->TVDetector(true);
        EXPECT_EQ(config->DetectorOption(), 3);
        // Locking and layout both reach for the editors, so they show whether the page copes with
        // the null pointers.
        page->Locked(true);
        layOutFor(2000);
    }
}

}  // namespace
}  // namespace testlib

namespace testlib {
namespace {

// Each page as the configure window shows it, every frame in turn: nothing overlaps, leaves
// its container or is cut, and Tab reaches every control.
TEST_F(ConfigPages, EveryFrameOfEveryPageIsLaidOutForAPerson) {
    // Replaces the fixture's help panel by the real one, whose size follows its own rules. The
    // fixture's help pointer is then null, so this test moves the page itself and does not call
    // layOutFor.
    const automation::ScopedClassReplacement realHelp(
        "ovantView.XHelpText",
        []() -> automation::ObjectPtr { return std::make_shared<host::testguide::XHelpText>(); });
    for (const std::int32_t id : kPageIDs) {
        open(id);
        // Gives the page at least the width 9480, more if its own is larger, so nothing is cut
        // merely because the window is too narrow.
        page->Move(0, 0, std::max(page->Width(), 9480.0), 6700);
        for (std::int32_t frame = 0; frame < 4; ++frame) {
            // Choosing an entry brings its frame to the front, so the four frames are checked one
            // after the other on the same page.
            page->lstSelectConfiguration->ListIndex(frame);
            // Comparing the description with an empty text, rather than counting problems, makes a
            // failure print what is wrong.
            EXPECT_EQ(forms::describe(forms::layoutProblems(*page)), "")
                << id << " frame " << frame;
        }
    }
}

}  // namespace
}  // namespace testlib

namespace testlib {
namespace {

// The same with the real editors and help panel: a page as a person meets it.
class RealPages : public testing::TestlibTest {};

// RealPages holds no ScopedFakeEditors, so the identifiers lead to the real classes and the page
// is built with them.
TEST_F(RealPages, EveryFrameOfEveryPageWithItsEditorsIsLaidOutForAPerson) {
    for (const std::int32_t id : kPageIDs) {
        auto config = std::make_shared<CConfigCommon>();
        config->DefaultValues(id);
        auto page = automation::createObjectAs<ConfigPage>(ConfigPageProgId(id));
        page->Initialize(automation::Variant(config));
        // Binds a second time, as PageTest::initialize does by default, so that the layout is
        // judged in the state the host leaves it in.
        page->Initialize(automation::Variant(config));
        page->Move(0, 0, std::max(page->Width(), 9480.0), 6700);
        for (std::int32_t frame = 0; frame < 4; ++frame) {
            page->lstSelectConfiguration->ListIndex(frame);
            EXPECT_EQ(forms::describe(forms::layoutProblems(*page)), "")
                << id << " frame " << frame;
        }
    }
}

}  // namespace
}  // namespace testlib
