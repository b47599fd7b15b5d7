/*
 * Tests the general members of CHalvexKivo against the replaceable driver functions in nr:
 * identity texts, number parsing, measurement settings, target filters and the repair of dosimeter
 * records. A test connects detectors of chosen kinds, sets values through the p-members, which
 * store them in libraryState(), and then calls a Change member that sends them. The checks compare
 * the recorded call texts, where a record shows as an asterisk, and look at record contents
 * through copies taken by the handlers. Kind 1 entries receive modes and measurement settings, and
 * kind 3 entries receive the dosimeter records.
 */
#include <cstring>

#include <automation/object.h>

#include "InstrumentFixture.h"
#include "instrument/CHalvexKivo.h"

namespace instrument::testing {
namespace {

// Supplies a fresh CHalvexKivo for each test and optional handlers that a test installs when it
// needs them. No detector is connected here, so a test that needs one calls connected itself.
class KivoTest : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        kivo = std::make_shared<CHalvexKivo>();
    }
    // Static so that the handler can fill it without capturing the fixture. It keeps its content
    // from one test to the next, so it says something about a test after a send in that test.
    static NRMeasurementSettingsRecord lastSettings;
    void recordSettings() {
        nr.NRSetMeasurementSettings = [](std::uint32_t,
                                         const NRMeasurementSettingsRecord* settings) {
            lastSettings = *settings;
            return std::int16_t{1};
        };
    }
    // Reports six valid filters, so that the mode counts as having some, and the given default.
    // The handler keeps just the pointer, so the name has to outlive it, as a literal does, and
    // has to be shorter than the entry's field.
    void defaultFilter(const char* name) {
        nr.NRGetNumberOfValidTargetFilters = [](std::uint32_t, std::uint16_t) {
            return std::uint8_t{6};
        };
        nr.NRGetDefaultTargetFilter = [name](std::uint32_t, NRTargetFilterEntry* out) {
            // Clearing the entry first supplies the null byte that the copy below leaves out.
            std::memset(out, 0, sizeof *out);
            std::memcpy(out->Name, name, std::strlen(name));
        };
    }
    std::shared_ptr<CHalvexKivo> kivo;
};
NRMeasurementSettingsRecord KivoTest::lastSettings{};

TEST_F(KivoTest, ANewObjectSeesNoDetector) {
    EXPECT_EQ(kivo->pSerialNumber(), "0,");
    EXPECT_EQ(kivo->pFirmWareVersion(), "0.0 - 0.0,");
    EXPECT_FALSE(kivo->IsDetectorConnected());
    EXPECT_EQ(kivo->GetDetectorType(), "");
    EXPECT_EQ(kivo->pDetectorName(0), "");  // no kind list yet: no name
    EXPECT_TRUE(nr.calls.empty());
    // With no detector to enable, the status stays false even though true was asked for.
    kivo->EnableMeasurements(true);
    EXPECT_FALSE(kivo->pMeasurementStatus());
}

TEST_F(KivoTest, IdentityAndNamesOfTheConnectedDetectors) {
    DetectorInfo first = detectorRecord(1, 1234567);
    // The four bytes are printed in pairs: 01 and 04 give 1.4, and 02 and 00 give 2.0.
    first.FirmwareVersion = 0x01040200;
    connected({first, detectorRecord(2, 2345678)}, {1, 2});
    EXPECT_EQ(kivo->pSerialNumber(), "1234567,2345678,");
    EXPECT_EQ(kivo->pFirmWareVersion(), "1.4 - 2.0,3.12 - 0.7,");
    EXPECT_EQ(kivo->pDetectorName(0), "HalvexWD");
    EXPECT_EQ(kivo->pDetectorName(1), "mAs");
    EXPECT_EQ(kivo->pDetectorName(2), "");
    EXPECT_EQ(kivo->pDetectorName(-1), "");
    EXPECT_EQ(kivo->GetDetectorType(), "4");

    // A second object shares the state.
    libraryState().BatteryPercentage = 85;
    EXPECT_EQ(std::make_shared<CHalvexKivo>()->pPercentageCharge(), 85);
    EXPECT_EQ(kivo->pSerialNumber(), "1234567,2345678,");
}

TEST_F(KivoTest, ValOsReadsEitherSeparatorInEveryLocale) {
    struct Case {
        const char* text;
        double value;
    };
    // Blanks are skipped, so "2 5" is 25. Comma and period both count as the decimal separator and
    // a second one ends the number, so "1,234.5" is 1.234. Text without a number and overflow such
    // as 1e999 give 0.
    const Case cases[] = {{"2 5", 25}, {"1,234.5", 1.234}, {"12,5", 12.5},  {"OL", 0},
                          {"", 0},     {"1e999", 0},       {"-3.25", -3.25}};
    for (const char* name : {"C", "de_DE.UTF-8"}) {
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(name));
        for (const Case& c : cases) {
            EXPECT_DOUBLE_EQ(kivo->Val_OS(c.text), c.value) << c.text << " " << name;
        }
    }
}

TEST_F(KivoTest, MeasurementsAndWakeUpReachEveryConnectedDetector) {
    DetectorInfo emptied = detectorRecord(1, 11);
    // An entry whose NameSerial is 0 counts as empty, so it gets none of the calls although it is
    // in the list.
    emptied.NameSerial = 0;
    connected({detectorRecord(1, 1234), emptied}, {1, 1});
    // True is stored as -1 in these state fields, and waking the detector sets the field to 0.
    libraryState().DetectorStates[0].Asleep = -1;
    kivo->EnableMeasurements(true);
    EXPECT_TRUE(kivo->pMeasurementStatus());
    kivo->DetectorWakeUp();
    EXPECT_EQ(libraryState().DetectorStates[0].Asleep, 0);
    kivo->EnableMeasurements(false);
    EXPECT_FALSE(kivo->pMeasurementStatus());
    EXPECT_EQ(nr.calls, (std::vector<std::string>{"NREnableMeasurement(10001234)",
                                                  "NRSetPowerMode(10001234,2)",
                                                  "NRDisableMeasurement(10001234)"}));
}

TEST_F(KivoTest, SettingLetsKeepTheirRules) {
    auto& s = libraryState().CurrentMeasurementSettings;
    // Dose unit 3, dose rate unit 7 and fluoro type 0 are not accepted and read as 1, while dose
    // rate unit 3 further down is. Percentage 200 and delay -5 are stored unchecked at this point.
    kivo->pDoseUnits(3);
    kivo->pDoseRateUnits(7);
    kivo->pFluoroType(0);
    kivo->pTimeUnit(2);
    kivo->pPercentKV(200);
    kivo->pDelay(-5);
    kivo->pIncludeDelay(true);
    EXPECT_EQ(s.DoseUnits, 1);
    EXPECT_EQ(s.DoseRateUnits, 1);
    EXPECT_EQ(s.FluoroType, 1);
    EXPECT_EQ(s.TimeUnit, 2);
    EXPECT_EQ(s.PercentKV, 200);
    EXPECT_EQ(s.Delay, -5);
    EXPECT_EQ(s.IncludeDelay, -1);
    kivo->pDoseRateUnits(3);
    EXPECT_EQ(s.DoseRateUnits, 3);

    struct Case {
        std::string name;
        std::string stored;
    };
    // The field holds 16 bytes. The long name is cut to exactly 16 characters, the last being a
    // blank, which leaves no room for a null byte; hence the bounded strnlen in the check.
    const Case cases[] = {
        {"", ""}, {"Mo/Rh", "Mo/Rh"}, {"W/Al 2.5mm plus more", "W/Al 2.5mm plus "}};
    for (Case c : cases) {
        kivo->pTargetFilter(c.name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.TargetFilter),
                              strnlen(reinterpret_cast<const char*>(s.TargetFilter), 16)),
                  c.stored);
        EXPECT_EQ(s.Reserved[0], 0);  // nothing written past the field
    }
}

TEST_F(KivoTest, ModeSetUpAndSettingsReachTheHalvexDetectors) {
    connected({detectorRecord(1, 1234)}, {1});
    recordSettings();
    // With AUTO, the delay, its flag and the percentage are sent as 0 and the fluoro type and time
    // unit as 1, whatever was set before. The target filter is kept. The mode word is accepted in
    // lower case, and mode, setup and settings go out in that order.
    kivo->pCurrentMode("fluoro");
    kivo->pCurrentSettings("AUTO");
    kivo->pDelay(300);
    kivo->pIncludeDelay(true);
    kivo->pPercentKV(5);
    kivo->pFluoroType(2);
    kivo->pTimeUnit(2);
    std::string name = "Mo/Mo";
    kivo->pTargetFilter(name);
    kivo->ChangeAllsettings();
    EXPECT_EQ(nr.calls,
              (std::vector<std::string>{"NRSetDetectorMode(10001234,3)", "NRSetSetup(10001234,1)",
                                        "NRSetMeasurementSettings(10001234,*)"}));
    EXPECT_EQ(lastSettings.Delay, 0);
    EXPECT_EQ(lastSettings.IncludeDelay, 0);
    EXPECT_EQ(lastSettings.PercentKv, 0);
    EXPECT_EQ(lastSettings.FluoroType, 1);
    EXPECT_EQ(lastSettings.TimeUnit, 1);
    EXPECT_STREQ(lastSettings.TargetFilter, "Mo/Mo");

    nr.calls.clear();
    kivo->pCurrentSettings("MANUAL");
    kivo->ChangeSettings();  // the reset values stay until the lets run again
    EXPECT_EQ(lastSettings.Delay, 0);
    EXPECT_EQ(lastSettings.FluoroType, 1);

    struct Case {
        const char* settings;
        const char* mode;
        const char* expected[2];
    };
    // DEFAULT is sent as setup 2, while an empty or unknown settings word is sent as 1. An empty
    // mode gives 1 even though the case before it left mode 2.
    const Case cases[] = {
        {"DEFAULT", "MAMMO", {"NRSetDetectorMode(10001234,2)", "NRSetSetup(10001234,2)"}},
        {"", "", {"NRSetDetectorMode(10001234,1)", "NRSetSetup(10001234,1)"}},
        {"other", "dental", {"NRSetDetectorMode(10001234,4)", "NRSetSetup(10001234,1)"}},
    };
    for (const Case& c : cases) {
        nr.calls.clear();
        kivo->pCurrentSettings(c.settings);
        kivo->pCurrentMode(c.mode);
        kivo->ChangeDetectorMode();
        kivo->ChangeDetectorSetup();
        EXPECT_EQ(nr.calls, (std::vector<std::string>{c.expected[0], c.expected[1]})) << c.settings;
    }
}

TEST_F(KivoTest, WithoutATargetFilterTheDetectorsDefaultIsSent) {
    connected({detectorRecord(1, 1234)}, {1});
    recordSettings();
    defaultFilter("W/Al 2.5mm");
    kivo->pCurrentMode("RADIO");
    // No filter has been set, so the one reported by the detector is put into the record that is
    // sent.
    kivo->ChangeSettings();
    EXPECT_STREQ(lastSettings.TargetFilter, "W/Al 2.5mm");
    EXPECT_EQ(kivo->GetDefaultTargetFilterName(), "W/Al 2.5mm");
}

TEST_F(KivoTest, TargetFilterMembersAskOnlyHalvexEntries) {
    // Kinds 3 and 2 have no target filters: the calls return 0 or an empty text, leave the
    // caller's array alone and do not reach the driver.
    connected({detectorRecord(3, 31), detectorRecord(2, 21)}, {3, 2});
    automation::Array<std::string> names(0, 0);
    names(0) = "kept";
    EXPECT_EQ(kivo->GetNumberOfTargetFilters(), 0);
    kivo->GetValidTargetFilters(names, 3);
    EXPECT_EQ(names(0), "kept");
    EXPECT_EQ(kivo->GetDefaultTargetFilterName(), "");
    kivo->UpdateDefaultTargetFilterInSettings();
    EXPECT_TRUE(nr.calls.empty());

    connected({detectorRecord(1, 1234)}, {1});
    nr.NRGetValidTargetFilters = [](std::uint32_t, NRTargetFilterEntry* out, std::uint8_t* count) {
        EXPECT_EQ(*count, 3);
        std::memcpy(out[0].Name, " Mo/Mo ", 7);
        std::memcpy(out[1].Name, "W/Rh", 4);
    };
    // The array grows from one element to the three asked for, with indexes 0 to 2. Names are
    // trimmed, and the third is empty because the handler fills two entries.
    kivo->GetValidTargetFilters(names, 3);
    ASSERT_EQ(names.UBound(), 2);
    EXPECT_EQ(names(0), "Mo/Mo");
    EXPECT_EQ(names(1), "W/Rh");
    EXPECT_EQ(names(2), "");
    kivo->GetValidTargetFilters(names, 0);  // nothing asked: the list stays
    EXPECT_EQ(names.UBound(), 2);

    std::string name = "Mo/Mo";
    kivo->pTargetFilter(name);
    kivo->UpdateDefaultTargetFilterInSettings();  // no valid filter in the mode: cleared
    EXPECT_EQ(libraryState().CurrentMeasurementSettings.TargetFilter[0], 0);
}

TEST_F(KivoTest, TavrinRecordsAreRepairedAndWrittenBack) {
    connected({detectorRecord(3, 31)}, {3});
    NRAdcfRecord written{};
    // Reference temperature 21 is the one value here that gets corrected, to 20. The whole record
    // is then written back, so the measured and set values must come through unchanged. Mode and
    // units are acceptable as read and cause no write.
    nr.NRGetADCF = [](std::uint32_t, NRAdcfRecord* out) {
        out->Mode = 1;
        out->Values[0] = 21;   // temperature
        out->Values[1] = 600;  // pressure
        out->Values[2] = 22;   // set temperature
        out->Values[3] = 700;  // set pressure
        out->Values[4] = 21;   // reference temperature
        out->FirstFlag = 1;
        return std::int16_t{1};
    };
    nr.NRSetADCF = [&](std::uint32_t, const NRAdcfRecord* adcf) {
        written = *adcf;
        return std::int16_t{1};
    };
    nr.NRGetDosimeterMode = [](std::uint32_t, NRDosimeterMode* out) {
        out->Mode = 1;
        return std::int16_t{1};
    };
    nr.NRGetDosimeterUnit = [](std::uint32_t, NRDosimeterUnit* out) {
        *out = NRDosimeterUnit{1, 1, 1, 2, 0, 0};
        return std::int16_t{1};
    };
    kivo->ChangeAllsettings();
    EXPECT_EQ(nr.callsOf("NRSet"), (std::vector<std::string>{"NRSetADCF(30000031,*)"}));
    EXPECT_EQ(written.Values[4], 20.0F);
    EXPECT_EQ(written.Values[0], 21.0F);
    EXPECT_EQ(written.Values[3], 700.0F);
    EXPECT_EQ(written.Mode, 1u);
    EXPECT_EQ(written.FirstFlag, 1);
    EXPECT_EQ(libraryState().CurrentModeText, "Dose");
}

TEST_F(KivoTest, TavrinRecordsThatCannotBeReadAreWrittenAsDefaults) {
    connected({detectorRecord(3, 31)}, {3});
    // No handler supplies the three records, so defaults are stored and written for each of them:
    // correction 2, pressure 522, reference 20, mode 1 and units 1, 1, 1 and 2.
    kivo->ChangeAllsettings();
    EXPECT_EQ(nr.callsOf("NRSet"),
              (std::vector<std::string>{"NRSetADCF(30000031,*)", "NRSetDosimeterMode(30000031,*)",
                                        "NRSetDosimeterUnit(30000031,*)"}));
    const AdcfSettings& adcf = kivo->adcf();
    EXPECT_EQ(adcf.AirDensityCorrection, 2);
    EXPECT_EQ(adcf.UserSetTemperature, 0);
    EXPECT_EQ(adcf.UserSetPressure, 0);
    EXPECT_EQ(adcf.PressureValue, 522.0F);
    EXPECT_EQ(adcf.Pressure, 522.0F);
    EXPECT_EQ(adcf.ReferenceTemperature, 20.0F);
    EXPECT_EQ(kivo->dosimeterMode().Mode, 1);
    const DosimeterUnitSettings& units = kivo->dosimeterUnits();
    EXPECT_EQ(units.DoseUnit, 1);
    EXPECT_EQ(units.DoseRateUnit, 1);
    EXPECT_EQ(units.TemperatureUnit, 1);
    EXPECT_EQ(units.PressureUnit, 2);

    nr.calls.clear();
    // Once the settings count as sent, the same call just reads the mode and repairs nothing.
    libraryState().DosimeterSettingsSent = true;
    kivo->ChangeAllsettings();
    EXPECT_EQ(nr.calls, (std::vector<std::string>{"NRGetDosimeterMode(30000031,*)"}));
}

TEST_F(KivoTest, NaNSettingsFromTheDosimeterAreRepaired) {
    connected({detectorRecord(3, 31)}, {3});
    nr.NRGetADCF = [](std::uint32_t, NRAdcfRecord* out) {
        out->Mode = 1;
        for (float& v : out->Values) {
            // Comparisons with NaN are false, so a range check that looks for values too low or
            // too high would let it pass. The checks below require defaults in its place.
            v = std::numeric_limits<float>::quiet_NaN();
        }
        return std::int16_t{1};
    };
    kivo->ChangeAllsettings();
    EXPECT_EQ(kivo->adcf().Temperature, 0.0F);
    EXPECT_EQ(kivo->adcf().PressureValue, 522.0F);
    EXPECT_EQ(kivo->adcf().ReferenceTemperature, 20.0F);
}

TEST_F(KivoTest, MasInputReachesOnlyMasCapableEntries) {
    connected({detectorRecord(1, 11), detectorRecord(2, 21)}, {1, 2});
    kivo->SetMasInputtype(true);
    kivo->SetMasInputtype(false);
    // True is sent as 1 and false as 2, and the kind 1 entry gets neither.
    EXPECT_EQ(nr.calls,
              (std::vector<std::string>{"NRSetmAsInput(20000021,1)", "NRSetmAsInput(20000021,2)"}));
    EXPECT_EQ(kivo->masInputType(), 2);
}

TEST_F(KivoTest, BothClassesAreCreatedByIdentifier) {
    auto kivoObject = automation::createObjectAs<_CHalvexKivo>("OvantHalvexKivo.CHalvexKivo");
    auto query = automation::createObject("OvantHalvexKivo.CHalvexQuery");
    auto store = automation::createObject("OvantHalvexKivo.CStoreDetectorType");
    // Asserted because the pointer is used below; the other two objects need just to exist.
    ASSERT_TRUE(kivoObject);
    EXPECT_TRUE(query);
    EXPECT_TRUE(store);
    EXPECT_EQ(kivoObject->pSerialNumber(), "0,");
}

}  // namespace
}  // namespace instrument::testing
