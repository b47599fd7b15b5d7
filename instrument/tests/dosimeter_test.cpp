/*
 * Exercises the ion chamber side of CHalvexKivo: parsing the chamber file, fetching it through a
 * shared section, settling the selected chamber and factor, and comparing settings. The parser
 * tests hand bytes straight to parseChamberFile. The fixture tests replace driver functions in nr,
 * publish a file with holdsFile and set selection before GetIonChamberInfo, which fills
 * libraryState() for the getters and the setup window. Results are judged by that shared state and
 * by the call texts recorded in nr, which several tests clear between steps.
 */
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <automation/error.h>
#include <platform/shared_section.h>

#include "InstrumentFixture.h"
#include "instrument/CHalvexKivo.h"
#include "instrument/IonChambers.h"
#include "instrument/frmIonChamberSetup.h"

namespace instrument::testing {
namespace {

// The span points into the string and copies nothing, so the string must outlive it. Callers here
// keep the text in a named variable for that reason.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
// The length is bounded by 15, so a name that fills the array without a null byte is still read
// within it.
std::string nameOf(const std::uint8_t (&name)[15]) {
    return std::string(reinterpret_cast<const char*>(name),
                       strnlen(reinterpret_cast<const char*>(name), 15));
}
// One chamber line: name, ID, factor count, default, then name, ID, constant and unit of each.
std::string chamberLine(const std::string& name, int id, int factors, int def = 1) {
    std::string line = name + "\t" + std::to_string(id) + "\t" + std::to_string(factors);
    // A chamber without factors ends right after its count; even the default field is left out.
    if (factors == 0) {
        return line + "\r";
    }
    line += "\t" + std::to_string(def);
    for (int k = 1; k <= factors; ++k) {
        // The unit is 1 + k % 4, so it stays within 1 to 4: factors 1, 2, 3 and 4 get units 2, 3,
        // 4 and 1.
        line += "\tF" + std::to_string(k) + "\t" + std::to_string(k) + "\t1.5E+07\t" +
                std::to_string(1 + k % 4);
    }
    return line + "\r";
}

TEST(ChamberFileTest, FieldsAndCountsAsTheFileLaysThemOut) {
    // The leading 2 announces two chamber lines. RC6 has ID 1, two factors and default 1, and then
    // four fields per factor. The constants use both exponent spellings, E+06 and e7, and the
    // second chamber stops at its count of 0.
    const std::string text =
        "2\rRC6\t1\t2\t1\tRadio\t1\t9.12E+06\t1\tMammo\t2\t1.1e7\t2\r"
        "Mammo 15cc\t3\t0\r";
    const ChamberFile file = parseChamberFile(bytesOf(text));
    ASSERT_EQ(file.count, 2);
    // Asserted rather than expected, because the lines below index the vector.
    ASSERT_EQ(file.chambers.size(), 2u);
    const IonChamberRecord& first = file.chambers[0];
    EXPECT_EQ(nameOf(first.Name), "RC6");
    EXPECT_EQ(first.ChamberID, 1);
    EXPECT_EQ(first.NoOfCalFactors, 2);
    EXPECT_EQ(first.DefaultCalFactorID, 1);
    EXPECT_EQ(nameOf(first.CalFactors[1].Name), "Mammo");
    EXPECT_EQ(first.CalFactors[1].CalFactorID, 2);
    EXPECT_FLOAT_EQ(first.CalFactors[0].CalConstant, 9.12e6F);
    EXPECT_FLOAT_EQ(first.CalFactors[1].CalConstant, 1.1e7F);
    EXPECT_EQ(first.CalFactors[1].CalConstantUnit, 2);
    EXPECT_EQ(nameOf(file.chambers[1].Name), "Mammo 15cc");
    EXPECT_EQ(file.chambers[1].ChamberID, 3);
    EXPECT_EQ(file.chambers[1].NoOfCalFactors, 0);
}

// The 14-character name is cut to 10 characters and the 12 factors to 10, yet the surplus has to
// be read past. If parsing stopped at those limits, the two factors left over would be taken for
// the next chamber, and Next with ID 9 would not be found in second place.
TEST(ChamberFileTest, LongNamesAndTooManyFactorsKeepTheParseInStep) {
    const std::string text =
        "2\r" + chamberLine("ABCDEFGHIJKLMN", 4, 12) + chamberLine("Next", 9, 1);
    const ChamberFile file = parseChamberFile(bytesOf(text));
    ASSERT_EQ(file.chambers.size(), 2u);
    EXPECT_EQ(nameOf(file.chambers[0].Name), "ABCDEFGHIJ");
    EXPECT_EQ(file.chambers[0].NoOfCalFactors, 10);
    EXPECT_EQ(file.chambers[0].CalFactors[9].CalFactorID, 10);
    EXPECT_EQ(nameOf(file.chambers[1].Name), "Next");
    EXPECT_EQ(file.chambers[1].ChamberID, 9);
    EXPECT_EQ(file.chambers[1].CalFactors[0].CalFactorID, 1);
}

// A number grows while it still fits its field, and the characters after that are passed over.
// 14E+4141 therefore ends as 14E+4, or 140000, because 14E+41 is beyond the largest float of about
// 3.4E+38. Factor ID 2 and unit 1 show that the fields after an oversized one still land in their
// places.
TEST(ChamberFileTest, NumbersBeyondTheirFieldsLeaveThemAsTheyWere) {
    const std::string text = "1\rA\t70000\t1\t1E+999\tF\t2\t14E+4141\t1\r";
    const ChamberFile file = parseChamberFile(bytesOf(text));
    ASSERT_EQ(file.chambers.size(), 1u);
    EXPECT_EQ(file.chambers[0].ChamberID, 7000);  // the last value that fitted
    EXPECT_EQ(file.chambers[0].DefaultCalFactorID, 1);
    EXPECT_EQ(file.chambers[0].CalFactors[0].CalFactorID, 2);
    EXPECT_FLOAT_EQ(file.chambers[0].CalFactors[0].CalConstant, 14e4F);
    EXPECT_EQ(file.chambers[0].CalFactors[0].CalConstantUnit, 1);
}

TEST(ChamberFileTest, BadCountLinesGiveNoChambers) {
    // The count line has to be one or two digits directly followed by a carriage return. Three
    // digits, a missing return, a tab, a blank or a letter each make the whole file count as
    // empty, even where a well-formed chamber line follows.
    for (const std::string text : {"123\rA\t1\t0\r", "12", "1\t", "", "\r", "a\r", "1 \r"}) {
        const ChamberFile file = parseChamberFile(bytesOf(text));
        EXPECT_EQ(file.count, 0) << text;
        EXPECT_TRUE(file.chambers.empty()) << text;
    }
}

// With kind 3 this serial is addressed as 30004711, the kind times ten million plus the serial;
// that is the number in the call texts expected below.
constexpr std::uint32_t kSerial = 4711;
constexpr std::uint32_t kId = 30000000 + kSerial;

// Connects one kind 3 detector and lets a test steer it through the members. The handlers look at
// selection and connectedNow when they are called, so changing a member between calls takes effect
// without installing a handler again.
class DosimeterTest : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        connected({detectorRecord(3, kSerial)}, {3});
        kivo = std::make_shared<CHalvexKivo>();
        nr.NRGetDetectorStatus = [this](std::uint32_t) {
            NRDetectorStatus s{};
            s.ConnectionState = connectedNow ? 1 : 0;
            return s;
        };
        // Accepts the write and reports 1 but leaves selection alone, so a later read still
        // reports the pair the test has set.
        nr.NRSetIonChamberCalFactor = [](auto...) { return std::int16_t{1}; };
        nr.NRGetIonChamberCalFactor = [this](std::uint32_t, NRIonChamberCalFactor* out) {
            out->Chamber = selection.first;
            out->CalFactor = selection.second;
            return std::int16_t{1};
        };
    }
    // The dosimeter places this file in its section.
    void holdsFile(const std::string& text) {
        // The text is copied into the handler because callers pass temporaries, while the handler
        // runs later, when the file is asked for.
        nr.NRGetChamberFileInfo = [this, text](std::uint32_t id) {
            char name[16];
            std::snprintf(name, sizeof name, "NR_%08u", id % 100000000u);
            // The old section is given up before one of the same name is created. The new one is
            // kept in the member so that it still exists when the handler has returned and the
            // reader opens it.
            section.reset();
            // An empty text still gets a section of one byte, while the length returned below
            // stays 0.
            section = platform::SharedSection::create(name, std::max<std::size_t>(1, text.size()));
            auto view = section->map(platform::SectionAccess::ReadWrite);
            std::memcpy(view->writableBytes().data(), text.data(), text.size());
            // The length travels as a signed 16-bit number, so a test file has to stay below 32768
            // bytes.
            return static_cast<std::int16_t>(text.size());
        };
    }

    std::shared_ptr<CHalvexKivo> kivo;
    std::optional<platform::SharedSection> section;
    std::pair<std::uint16_t, std::uint16_t> selection{1, 1};
    bool connectedNow = true;
};

TEST_F(DosimeterTest, TenChambersAreKeptAndASelectionInTheFileIsNeverWritten) {
    std::string text = "12\r";
    for (int c = 1; c <= 12; ++c) {
        text += chamberLine("C" + std::to_string(c), c, 2);
    }
    holdsFile(text);
    // Chamber 10 is the last of the ten kept from the twelve in the file. It and its factor 2 are
    // found, so the pair is adopted as reported and nothing is written back.
    selection = {10, 2};
    EXPECT_EQ(kivo->GetIonChamberInfo(), 10);
    EXPECT_EQ(libraryState().IonChambers.size(), 10u);
    EXPECT_EQ(libraryState().SelectedIonChamberID, 10);
    EXPECT_EQ(libraryState().SelectedCalFactorID, 2);
    EXPECT_FALSE(libraryState().DosimeterSettingsSent);
    EXPECT_TRUE(nr.callsOf("NRSetIonChamberCalFactor").empty());
    EXPECT_EQ(kivo->GetIonChamberName(), "C10");
    // Equal counts show that the update thread is not left paused after the read.
    EXPECT_EQ(nr.callsOf("NRPauseUpdateThread").size(), nr.callsOf("NRResumeUpdateThread").size());

    // The 12th selected is beyond the chambers kept: corrected to the first, as a chamber the
    // file lacks, so the name and the constants read.
    nr.calls.clear();
    selection = {12, 2};
    EXPECT_EQ(kivo->GetIonChamberInfo(), 10);
    EXPECT_EQ(libraryState().SelectedIonChamberID, 1);
    EXPECT_EQ(kivo->GetIonChamberName(), "C1");
    EXPECT_NO_THROW(kivo->GetCalConst());
    EXPECT_EQ(nr.callsOf("NRSetIonChamberCalFactor").size(), 1u);
}

TEST_F(DosimeterTest, ASelectionMissingFromTheFileIsCorrectedOnTheDosimeter) {
    holdsFile("2\r" + chamberLine("A", 1, 2, 2) + chamberLine("B", 2, 1));
    struct Case {
        std::pair<std::uint16_t, std::uint16_t> reported;
        std::string written;
    };
    // Chamber 7 is unknown, so the first chamber is written with its default factor: 1,2. Chamber
    // 2 exists but has no factor 5, so the chamber stays and its default is written: 2,1. The pair
    // 0,0 means no chamber is selected; it is left as it is and DosimeterSettingsSent is set.
    for (const Case& c :
         {Case{{7, 1}, "NRSetIonChamberCalFactor(30004711,1,2)"},
          Case{{2, 5}, "NRSetIonChamberCalFactor(30004711,2,1)"}, Case{{0, 0}, ""}}) {
        nr.calls.clear();
        selection = c.reported;
        EXPECT_EQ(kivo->GetIonChamberInfo(), 2);
        const auto writes = nr.callsOf("NRSetIonChamberCalFactor");
        EXPECT_EQ(writes.empty() ? "" : writes.front(), c.written);
        EXPECT_EQ(libraryState().DosimeterSettingsSent, c.reported.first == 0);
    }
}

TEST_F(DosimeterTest, FailedReadsLeaveTheStateResetWithTheirMessages) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    // The cases run in this order on one fixture. The connection dropped in the second is restored
    // by the third, and the later ones depend on that, so moving a case can change what it tests.
    const std::vector<Case> cases{
        {"no file",
         [&] { nr.NRGetChamberFileInfo = [](std::uint32_t) { return std::int16_t{0}; }; },
         "No data points found to read."},
        {"lost half-way",
         [&] {
             holdsFile("1\rA\t1\t0\r");
             connectedNow = false;
         },
         nullptr},
        {"bad count",
         [&] {
             holdsFile("123\rA\t1\t0\r");
             connectedNow = true;
         },
         nullptr},
        {"no section",
         [&] {
             // A length of 40 is announced although the section has been released, so the reader
             // finds nothing to open.
             nr.NRGetChamberFileInfo = [](std::uint32_t) { return std::int16_t{40}; };
             section.reset();
         },
         "Error in reading chamber information."},
        {"short section",
         [&] {
             holdsFile("1\rA\t1\t0\r");
             // The handler made by holdsFile is copied first, because the next assignment replaces
             // it. The wrapper calls the copy to create the 8-byte section and then announces 400
             // bytes.
             auto held = nr.NRGetChamberFileInfo;
             nr.NRGetChamberFileInfo = [held](std::uint32_t id) {
                 held(id);
                 return std::int16_t{400};
             };
         },
         "Error in reading chamber information."}};
    for (const Case& c : cases) {
        c.arrange();
        nr.calls.clear();
        // A null message marks a case for which no answer to a box is prepared.
        if (c.message) {
            op->answerMessageBox(forms::answerOK, c.message);
        }
        EXPECT_EQ(kivo->GetIonChamberInfo(), 0) << c.name;
        EXPECT_EQ(libraryState().NoOfIonChambers, 0) << c.name;
        // One chamber element remains although the count is 0, so the size of the list must not be
        // taken for the number of chambers.
        EXPECT_EQ(libraryState().IonChambers.size(), 1u) << c.name;
        EXPECT_TRUE(libraryState().DosimeterSettingsSent) << c.name;
        // After a failed file read the selection is neither asked for nor corrected.
        EXPECT_TRUE(nr.callsOf("NRGetIonChamberCalFactor").empty()) << c.name;
        EXPECT_TRUE(nr.callsOf("NRSetIonChamberCalFactor").empty()) << c.name;
    }
}

TEST_F(DosimeterTest, GettersFindTheSelectionByItsId) {
    holdsFile(
        "2\rMammo 15cc\t2\t1\t3\tMammo\t3\t1.1E+07\t2\rRC6\t5\t1\t0\tRadio\t4\t9.12E+06\t4\r");
    // The IDs differ from the positions in the file: chamber 2 comes first and chamber 5 second. A
    // lookup by index would pick the wrong entry.
    selection = {2, 3};
    ASSERT_EQ(kivo->GetIonChamberInfo(), 2);
    for (const auto& separators :
         {automation::LocaleSettings::english(), automation::LocaleSettings::fromName("de_DE")}) {
        automation::ScopedLocale scoped{separators};
        EXPECT_EQ(kivo->GetIonChamberName(), "Mammo 15cc");
        EXPECT_EQ(kivo->GetCalFactor(), "Mammo");
        // Inside the locale loop just the unit is compared, the last five characters; unit 2 reads
        // as R/nC. The full text with its number is checked further down, once the scoped locale
        // has ended.
        EXPECT_EQ(kivo->GetCalConst().substr(kivo->GetCalConst().size() - 5), " R/nC");
    }
    libraryState().SelectedIonChamberID = 5;
    libraryState().SelectedCalFactorID = 4;
    EXPECT_EQ(kivo->GetCalConst(), "9.12E+06 Gy/nC");
    // With an unknown factor the chamber name still reads, but the factor lookup throws. With an
    // unknown chamber, as ID 1 below, the name is empty and the constant throws.
    libraryState().SelectedCalFactorID = 9;
    EXPECT_EQ(kivo->GetIonChamberName(), "RC6");
    EXPECT_THROW(kivo->GetCalFactor(), automation::Error);
    libraryState().SelectedIonChamberID = 1;
    EXPECT_EQ(kivo->GetIonChamberName(), "");
    EXPECT_THROW(kivo->GetCalConst(), automation::Error);
    libraryState().SelectedIonChamberID = 0;
    EXPECT_EQ(kivo->GetIonChamberName(), "");
}

TEST_F(DosimeterTest, WorkWithoutAChamberAfterCancel) {
    op->answerMessageBox(forms::answerCancel,
                         "No Ion Chambers are selected / configured in this detector.\r\nClick OK "
                         "to add Ion Chamber details.");
    // No file is published here, so the operator is asked and cancels. Work goes on without a
    // chamber: air density correction is set to 2, units get fixed values, and both records are
    // sent without a chamber selection being written.
    kivo->CongiureDoseDetector();
    ASSERT_EQ(op->messageBoxes().size(), 1u);
    EXPECT_EQ(op->messageBoxes()[0].title, "IC Notification");
    EXPECT_EQ(kivo->adcf().AirDensityCorrection, 2);
    EXPECT_EQ(kivo->dosimeterUnits().DoseUnit, 3);
    EXPECT_EQ(kivo->dosimeterUnits().DoseRateUnit, 5);
    EXPECT_EQ(kivo->dosimeterUnits().TemperatureUnit, 1);
    EXPECT_EQ(kivo->dosimeterUnits().PressureUnit, 2);
    EXPECT_EQ(nr.callsOf("NRSet"), (std::vector<std::string>{"NRSetADCF(30004711,*)",
                                                             "NRSetDosimeterUnit(30004711,*)"}));
    EXPECT_TRUE(libraryState().DosimeterSettingsSent);
}

TEST_F(DosimeterTest, TheWindowsContinueSelectsAndItsCancelChangesNothing) {
    holdsFile("2\rA\t1\t1\t1\tFa\t1\t2\t1\rB\t4\t2\t6\tFb\t5\t2\t1\tFc\t6\t3\t3\r");
    selection = {1, 1};
    ASSERT_EQ(kivo->GetIonChamberInfo(), 2);
    nr.calls.clear();
    op->onModal("frmIonChamberSetup", [](forms::Form& form) {
        auto& window = dynamic_cast<frmIonChamberSetup&>(form);
        EXPECT_EQ(window.lstIonChamber->ListCount(), 4);  // with "No Ion Chamber" and "New"
        // Item 1 is chamber A, so item 2 is chamber B with ID 4. Its second factor, Fc, has ID 6,
        // which gives the pair 4,6 in the write expected below.
        window.lstIonChamber->chooseItem(2);
        EXPECT_EQ(window.lstCalFactor->List(1), "Fc");
        window.lstCalFactor->chooseItem(1);
        window.cmdContinue->click();
    });
    kivo->ShowDosimeterIonChamber();
    EXPECT_EQ(libraryState().SelectedIonChamberID, 4);
    EXPECT_EQ(libraryState().SelectedCalFactorID, 6);
    EXPECT_FALSE(libraryState().DosimeterSettingsSent);
    EXPECT_EQ(nr.callsOf("NRSet"),
              (std::vector<std::string>{"NRSetIonChamberCalFactor(30004711,4,6)"}));

    nr.calls.clear();
    bool cancelled = false;
    op->onModal("frmIonChamberSetup", [&](forms::Form& form) {
        auto& window = dynamic_cast<frmIonChamberSetup&>(form);
        // Another entry is chosen before Cancel, so the unchanged ID 4 afterwards shows that a
        // choice in the window is not stored by itself.
        window.lstIonChamber->chooseItem(0);
        window.cmdCancel->click();
        cancelled = window.pCancelClick();
    });
    kivo->DisplayIonChamber();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(libraryState().SelectedIonChamberID, 4);
    EXPECT_TRUE(nr.calls.empty());
}

TEST_F(DosimeterTest, AWindowWithoutChambersSendsTheNoChamberSettings) {
    op->onModal("frmIonChamberSetup", [](forms::Form& form) {
        auto& window = dynamic_cast<frmIonChamberSetup&>(form);
        EXPECT_FALSE(window.cmdEdit->Enabled());
        EXPECT_FALSE(window.cmdDelete->Enabled());
        window.cmdContinue->click();
    });
    // Continue with no chamber to choose writes the pair 0,0 first and then the correction and
    // unit records, unlike the cancelled message box above, which sends no pair.
    kivo->ShowDosimeterIonChamber();
    EXPECT_TRUE(libraryState().DosimeterSettingsSent);
    EXPECT_EQ(kivo->adcf().ReferenceTemperature, 20.0F);
    EXPECT_EQ(nr.callsOf("NRSet"), (std::vector<std::string>{
                                       "NRSetIonChamberCalFactor(30004711,0,0)",
                                       "NRSetADCF(30004711,*)", "NRSetDosimeterUnit(30004711,*)"}));
}

// The dosimeter's stored settings, and the configuration's as SendCompareData takes them.
struct Settings {
    std::int32_t adcf = 2, setTemp = 0, setPres = 0;
    float temp = 20, pres = 760;
    std::int32_t ref = 20, mode = 1;
    std::uint8_t autoReset = 0;
    std::int32_t dose = 1, rate = 1, frame = 0, tempUnit = 1, presUnit = 2;
    float offPres = 0, offTemp = 0;
    // The dosimeter keeps its reference temperature as a float, while the configuration's ref is
    // an integer; the comparison has to round between them.
    float dosimeterRef = 20;
};

TEST_F(DosimeterTest, CompareShowsTheBoxOnlyForDifferencesThatCount) {
    struct Case {
        const char* name;
        std::function<void(Settings& config, Settings& device)> change;
        bool box;
    };
    // With the correction on (1), a different temperature alone or a different offset alone brings
    // no box. With it off (2), a different pressure does, as do the temperature flag, the frame
    // rate and the mode.
    const std::vector<Case> cases{
        {"identical, ADCF off", [](Settings&, Settings&) {}, false},
        {"ADCF on, other temperature, equal offsets",
         [](Settings& c, Settings& d) {
             c.adcf = d.adcf = 1;
             c.temp = 25;
         },
         false},
        {"ADCF on, equal record, other offsets",
         [](Settings& c, Settings& d) {
             c.adcf = d.adcf = 1;
             c.offTemp = 1;
         },
         false},
        {"ADCF off, other pressure", [](Settings& c, Settings&) { c.pres = 700; }, true},
        {"user temperature flag", [](Settings& c, Settings&) { c.setTemp = 1; }, true},
        {"frame rate alone", [](Settings& c, Settings&) { c.frame = 30; }, true},
        {"mode", [](Settings& c, Settings&) { c.mode = 2; }, true}};
    for (const Case& c : cases) {
        Settings config;
        Settings device;
        c.change(config, device);
        // These handlers refer to the device of the current pass, so they are installed anew in
        // each pass.
        nr.NRGetADCF = [&](std::uint32_t, NRAdcfRecord* out) {
            AdcfSettings a{};
            a.AirDensityCorrection = device.adcf;
            a.TemperatureValue = device.temp;
            a.PressureValue = device.pres;
            a.ReferenceTemperature = device.dosimeterRef;
            *out = recordAs<NRAdcfRecord>(a);
            return std::int16_t{1};
        };
        nr.NRGetDosimeterUnit = [&](std::uint32_t, NRDosimeterUnit* out) {
            DosimeterUnitSettings u{1, 1, 1, 2, 0, {}};
            *out = recordAs<NRDosimeterUnit>(u);
            return std::int16_t{1};
        };
        nr.NRGetDosimeterMode = [&](std::uint32_t, NRDosimeterMode* out) {
            DosimeterModeSettings m{1, 0, {}};
            *out = recordAs<NRDosimeterMode>(m);
            return std::int16_t{1};
        };
        if (c.box) {
            op->answerMessageBox(forms::answerCancel, "Click Cancel to retain the settings");
        }
        // SendCompareData may overwrite its arguments, so it works on a copy and config stays
        // available for the checks.
        Settings s = config;
        EXPECT_FALSE(kivo->SendCompareData(s.adcf, s.setTemp, s.setPres, s.temp, s.pres, s.ref,
                                           s.mode, s.autoReset, s.dose, s.rate, s.frame, s.tempUnit,
                                           s.presUnit, s.offPres, s.offTemp))
            << c.name;
        // Cancel brings the dosimeter's values into the arguments, for example frame 30 back to 0.
        // Without a box they keep the configuration's values, such as temperature 25. The result
        // is false both ways.
        if (c.box) {
            EXPECT_EQ(s.frame, 0) << c.name;
            EXPECT_EQ(s.mode, 1) << c.name;
            EXPECT_EQ(s.setTemp, 0) << c.name;
            EXPECT_EQ(s.pres, device.pres) << c.name;
        } else {
            EXPECT_EQ(s.temp, config.temp) << c.name;
            EXPECT_EQ(s.offTemp, config.offTemp) << c.name;
        }
    }
    EXPECT_TRUE(nr.callsOf("NRSet").empty());
}

TEST_F(DosimeterTest, CompareReferenceHalvesAndOverwrite) {
    // Halves are rounded to the even neighbour: 22.5 gives 22 and 23.5 gives 24. Rounding halves
    // up would give 23 for the first.
    for (const auto& [reference, expected] : {std::pair{22.5F, 22}, std::pair{23.5F, 24}}) {
        nr.NRGetADCF = [temperature = reference](std::uint32_t, NRAdcfRecord* out) {
            AdcfSettings a{};
            a.AirDensityCorrection = 2;
            a.ReferenceTemperature = temperature;
            *out = recordAs<NRAdcfRecord>(a);
            return std::int16_t{1};
        };
        op->answerMessageBox(forms::answerCancel);
        Settings s;
        kivo->SendCompareData(s.adcf, s.setTemp, s.setPres, s.temp, s.pres, s.ref, s.mode,
                              s.autoReset, s.dose, s.rate, s.frame, s.tempUnit, s.presUnit,
                              s.offPres, s.offTemp);
        EXPECT_EQ(s.ref, expected);
    }
    op->answerMessageBox(forms::answerOK);
    Settings s;
    s.setPres = 300;  // no byte: that field keeps what the dosimeter has
    EXPECT_TRUE(kivo->SendCompareData(s.adcf, s.setTemp, s.setPres, s.temp, s.pres, s.ref, s.mode,
                                      s.autoReset, s.dose, s.rate, s.frame, s.tempUnit, s.presUnit,
                                      s.offPres, s.offTemp));
    // The calls were not cleared since the start of the test, so this list also shows that the two
    // cancelled passes wrote nothing.
    EXPECT_EQ(nr.callsOf("NRSet"),
              (std::vector<std::string>{"NRSetADCF(30004711,*)", "NRSetDosimeterMode(30004711,*)",
                                        "NRSetDosimeterUnit(30004711,*)",
                                        "NRSetTempPressureOffset(30004711,*)"}));
    EXPECT_EQ(kivo->adcf().UserSetPressure, 0);
    EXPECT_EQ(kivo->adcf().PressureValue, 760.0F);
}

// The one connected entry is of kind 1, so the comparison returns false before a driver call is
// made.
TEST_F(DosimeterTest, NothingToCompareWithoutADosimeter) {
    connected({detectorRecord(1, 1234)}, {1});
    Settings s;
    EXPECT_FALSE(kivo->SendCompareData(s.adcf, s.setTemp, s.setPres, s.temp, s.pres, s.ref, s.mode,
                                       s.autoReset, s.dose, s.rate, s.frame, s.tempUnit, s.presUnit,
                                       s.offPres, s.offTemp));
    EXPECT_TRUE(nr.calls.empty());
}

TEST_F(DosimeterTest, MasInputReachesOnlyMasCapableEntries) {
    connected({detectorRecord(1, 1), detectorRecord(2, 2), detectorRecord(4, 3),
               detectorRecord(5, 4), detectorRecord(3, 5)},
              {1, 2, 4, 5, 3});
    kivo->SetMasInputtype(false);
    // Kinds 2, 4 and 5 get the write, in list order; kinds 1 and 3 are passed over. False is sent
    // as 2.
    EXPECT_EQ(nr.callsOf("NRSetmAsInput"),
              (std::vector<std::string>{"NRSetmAsInput(20000002,2)", "NRSetmAsInput(40000003,2)",
                                        "NRSetmAsInput(50000004,2)"}));
    EXPECT_EQ(kivo->masInputType(), 2);
}

}  // namespace
}  // namespace instrument::testing
