#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/locale.h>
#include <automation/strings.h>
#include <host/ErrorReporter.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CConfigCommon.h"
#include "testlib/ExposureRecord.h"
#include "testlib/RegistrySettings.h"

namespace testlib {
namespace {

using automation::LocaleSettings;
using automation::ScopedLocale;
using testing::kLocales;
using Fields = std::vector<std::string>;

// The result's stored exposures: columns by position and the fields of earlier records.
struct FakeStore {
    std::map<std::uint8_t, Fields> columns;
    std::map<std::pair<int, int>, std::string> values;
    StoredExposures view() {
        return {[this](std::uint8_t c) { return columns[c]; },
                [this](std::uint8_t e, std::uint8_t i) {
                    return values[{e, i}];
                }};
    }
};

Fields fieldsOf(const std::string& record) {
    return automation::Split(record, ",").values();
}

class ExposureRecordTest : public testing::TestlibTest {
  protected:
    Fields build(std::int32_t testID, const DataReadings& r, std::uint8_t exposure = 0) {
        config.OwnerTestID(testID);
        const std::string record =
            BuildExposureRecord(config, testID, exposure, false, store.view(), r);
        if (record.empty()) {
            return {};
        }
        return automation::Split(record, ",").values();
    }
    static DataReadings kv(const std::string& kvp, const std::string& dose = "1",
                           const std::string& time = "100") {
        return {kvp, kvp, kvp, dose, "2", time, "3", "4", "5", "0.3"};
    }
    CConfigCommon config;
    FakeStore store;
};

TEST_F(ExposureRecordTest, FieldCountsByTest) {
    const std::pair<std::int32_t, std::size_t> cases[] = {
        {100, 22}, {200, 10}, {300, 11}, {500, 9}, {700, 10}, {900, 16}, {1100, 15}, {1200, 10}};
    for (const auto& [id, count] : cases) {
        EXPECT_EQ(build(id, kv("80")).size(), count) << id;
    }
    EXPECT_TRUE(build(400, kv("80")).empty());
    config.GeneratorSetup(2);
    EXPECT_EQ(build(200, kv("80")).size(), 11u);
    config.MeasurementMode(3);
    config.MeasurementFluoroType(2);
    Fields pulsed = build(500, kv("80"));
    ASSERT_EQ(pulsed.size(), 11u);
    EXPECT_EQ(pulsed[7], "4") << "pulse rate after the time";
    EXPECT_EQ(pulsed[8], "5");
    EXPECT_EQ(build(700, kv("80")).size(), 12u);
}

TEST_F(ExposureRecordTest, ReadingsKeepTheirTextWithAPoint) {
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        DataReadings r = kv("1,5");
        r.kvpMax = "OL";
        const Fields f = build(100, r);
        EXPECT_EQ(f[1], "1.5");
        EXPECT_EQ(f[2], "OL");
        EXPECT_EQ(f[8], "1.5") << "average of one reading";
        EXPECT_EQ(f[9], "") << "no average over a mark";
        EXPECT_EQ(f[15], "") << "no coefficient of variation over one reading";
        EXPECT_EQ(f[16], "");
        config.pNoOfExposures(0);
        EXPECT_EQ(build(100, r)[0], "");
        config.pNoOfExposures(2);
    }
}

TEST_F(ExposureRecordTest, Reproducibility) {
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        store = {};
        Fields f = build(100, kv("80.12", "0"));
        EXPECT_EQ(f[8], "80.12");
        EXPECT_EQ(f[11], "0") << "a reading of 0 averages plain";
        EXPECT_EQ(f[18], "") << "and has no CV";
        store.columns[2] = {"80.12"};
        f = build(100, kv("80.50"), 1);
        EXPECT_EQ(f[8], "80.31");
        EXPECT_EQ(f[15], "0.003346");
    }
}

TEST_F(ExposureRecordTest, AccuracyAndLinearity) {
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        config.GeneratorSetup(1);
        config.pNoOfExposures(2);
        config.OwnerTestID(200);
        config.SetValue(0, 4, "80");
        config.SetValue(0, 6, "100");
        Fields f = build(200, kv("78.4", "1", "105"));
        EXPECT_EQ(f[8], "-2.0");
        EXPECT_EQ(f[9], "-1.6");
        config.GeneratorSetup(2);
        f = build(200, kv("78.4", "1", "105"));
        EXPECT_EQ(f[10], "5.0");

        config.GeneratorSetup(1);
        config.OwnerTestID(300);
        config.SetValue(0, 4, "10");
        config.SetValue(1, 4, "20");
        store = {};
        f = build(300, kv("80", "1.234"));
        EXPECT_EQ(f[9], "0.12");
        EXPECT_EQ(f[10], "");
        f = build(300, kv("80", "2.6"), 1);
        EXPECT_EQ(f[9], "0.13");
        EXPECT_EQ(f[10], "") << "no stored dose per mAs: no coefficient";
        store.values[{0, 10}] = "0.12";
        f = build(300, kv("80", "2.6"), 1);
        EXPECT_EQ(f[10], "0.04");
    }
}

TEST_F(ExposureRecordTest, MammographicKvp) {
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        config.pMachineKV(28);
        store.columns[2] = {"27.5", "28.0", "28.5", "28.0"};
        const Fields f = build(900, kv("27.9"), 4);
        const Fields expected = {"28.0",  "0.41", "27.98", "0.36",
                                 "-0.02", "1.4",  "-0.07", "0.012737"};
        EXPECT_EQ(Fields(f.begin() + 8, f.end()), expected);
        store.columns[2] = {"27.5", "28.0", "28.5", "28.0", "OL"};
        const Fields marked = build(900, kv("OL"), 4);
        EXPECT_EQ(marked[8], "28.0") << "the first four stay valid";
        EXPECT_EQ(marked[10], "");
    }
}

// Derived values ending in 5 at the third decimal print rounded up, halves away from zero,
// as the physicist reads them: each from its decimal value, never from the binary neighbour
// just below it that a subtraction leaves (28.525 - 28 is 0.52499999999999858 in binary).
TEST_F(ExposureRecordTest, HalvesRoundAwayFromZeroInEveryDerivedRow) {
    struct Case {
        const char* what;
        std::int32_t testID;
        std::function<void(CConfigCommon&, FakeStore&)> set;
        DataReadings readings;
        std::uint8_t exposure;
        std::size_t field;
        std::string shown;
    };
    const Case cases[] = {
        {"average of 80.12 and 80.13", 100,
         [](CConfigCommon&, FakeStore& s) { s.columns[2] = {"80.12"}; }, kv("80.13"), 1, 8,
         "80.13"},
        {"absolute kVp error 70.035 - 70", 200,
         [](CConfigCommon& c, FakeStore&) { c.SetValue(0, 4, "70"); }, kv("70.035"), 0, 9, "0.04"},
        {"coefficient of linearity (0.09 - 0.07) / 0.16, to six decimals", 300,
         [](CConfigCommon& c, FakeStore& s) {
             c.SetValue(1, 4, "10");
             s.values[{0, 10}] = "0.07";
         },
         kv("80", "0.9"), 1, 10, "0.125"},
        {"fluoroscopic kVp error 60.315 against 60", 500,
         [](CConfigCommon& c, FakeStore&) { c.SetValue(0, 2, "60"); }, kv("60.315"), 0, 8, "0.53"},
        {"mean kVp 28.525", 900,
         [](CConfigCommon& c, FakeStore& s) {
             c.pMachineKV(28);
             s.columns[2] = {"28.5", "28.55", "28.5"};
         },
         kv("28.55"), 3, 10, "28.53"},
        {"mean kVp - nominal kVp 28.525 - 28", 900,
         [](CConfigCommon& c, FakeStore& s) {
             c.pMachineKV(28);
             s.columns[2] = {"28.5", "28.55", "28.5"};
         },
         kv("28.55"), 3, 12, "0.53"},
        {"exposure rate 0.0525 mR in 0.1 s", 1200,
         [](CConfigCommon& c, FakeStore&) { c.MeasurementExposure(1); }, kv("28", "0.0525", "100"),
         0, 8, "0.53"},
    };
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        for (const auto& c : cases) {
            config.pNoOfExposures(4);
            config.GeneratorSetup(1);
            config.OwnerTestID(c.testID);
            store = {};
            c.set(config, store);
            const Fields f = build(c.testID, c.readings, c.exposure);
            ASSERT_GT(f.size(), c.field) << c.what;
            EXPECT_EQ(f[c.field], c.shown) << c.what << " (" << locale << ")";
        }
    }
}

// A result saved during the run (the host's progress look) holds its marks as text keys: the
// records built on them are those built on the marks as read.
TEST_F(ExposureRecordTest, SavedMarksAreMarksInEveryRecord) {
    struct Case {
        std::int32_t testID;
        Fields stored;  // kVp of the earlier exposures, "@" where the mark stands
        std::uint8_t exposure;
        std::size_t field;  // a field computed over the stored exposures
    };
    const Case cases[] = {{100, {"80", "@"}, 2, 8},
                          {900, {"28.0", "@", "28.0", "28.5"}, 4, 8},
                          {900, {"28.0", "@", "28.0", "28.5"}, 4, 10},
                          {200, {"80", "@"}, 2, 8}};
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        for (const auto& c : cases) {
            for (const char* mark : {"OL", "UL"}) {
                const auto withMark = [&](const std::string& form) {
                    store = {};
                    config.pMachineKV(c.testID == 900 ? 28 : 80);
                    for (const auto& kvp : c.stored) {
                        store.columns[2].push_back(kvp == "@" ? form : kvp);
                    }
                    return build(c.testID, kv(c.testID == 900 ? "28.0" : "80"), c.exposure);
                };
                const Fields read = withMark(mark);
                const Fields saved =
                    withMark(std::string(mark) == "OL" ? "22420::OL" : "22421::UL");
                ASSERT_GT(read.size(), c.field) << c.testID;
                EXPECT_EQ(saved, read) << c.testID << " " << mark;
                EXPECT_EQ(saved[c.field], "") << c.testID << " " << mark;
            }
        }
    }
}

// Test 1100's settings: Mo/Mo at 28 kV (target and filter in any case), 65 cm to the
// detector, 60 cm to the bucky, a breast of 4.2 cm.
void setAec(CConfigCommon& config) {
    config.pEnergyCorrectionFactor("1");
    config.pSourceToDetectorDistance("65");
    config.pSourceToBuckyDistance("60");
    config.pBreastThickness("4.2");
    config.pNominalKV("28");
    config.pMeasuredHVL("0.32");
    config.pGlandularFraction("0.5");
    config.pTargetMaterial("mo");
    config.pFilter("MO");
}

TEST_F(ExposureRecordTest, AecAndGlandularDose) {
    config.MeasurementExposure(1);  // mR
    setAec(config);
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        store.columns[5] = {"500", "9999"};  // a later exposure is not counted
        const Fields f = build(1100, kv("28", "520"), 1);
        // The mean, its deviation, the skin exposure and the factor keep seven significant
        // digits: the glandular dose is the printed skin exposure times the printed factor
        // (114.2202), to two decimals.
        EXPECT_EQ(f[8], "0.51");
        EXPECT_EQ(f[9], "0.01414214");
        EXPECT_EQ(f[10], "0.02773");
        EXPECT_EQ(f[12], "0.6920357");
        EXPECT_EQ(f[13], "165.0459");
        EXPECT_EQ(f[14], "114.22");
        EXPECT_EQ(RegistrySettings::Dose78(), 2);
        EXPECT_EQ(RegistrySettings::Dose80(), 1);
    }
    // In the gray family the dose is taken back to R before the factor applies, and the
    // glandular dose is in mGy as its row shows it: 111.98 mrad. The survey's threshold of
    // 300 mrad stands.
    config.MeasurementExposure(2);
    store.columns[5] = {"4365"};
    Fields f = build(1100, kv("28", "4365"), 1);
    EXPECT_EQ(f[8], "0.004365");
    EXPECT_EQ(f[12], "0.005923011");
    EXPECT_EQ(f[14], "1.1198") << "as 0.5 R would, in mGy, to the places of mrad";
    EXPECT_EQ(RegistrySettings::Dose80(), 1);
    store.columns[5] = {"13095"};
    f = build(1100, kv("28", "13095"), 1);
    EXPECT_EQ(f[14], "3.3593") << "335.93 mrad";
    EXPECT_EQ(RegistrySettings::Dose80(), 2);
    // Nothing to compute: fields empty, statuses not evaluated.
    config.pTargetMaterial("W");
    config.pSourceToBuckyDistance("4");
    f = build(1100, kv("28", "OL"));
    EXPECT_EQ(f[8], "");
    EXPECT_EQ(f[14], "");
    EXPECT_EQ(RegistrySettings::Dose78(), 0);
    EXPECT_EQ(RegistrySettings::Dose80(), 0);
}

// A coefficient is written to the six decimals a limit judges it by: a coefficient of variation
// of 100 and 107.34 is 0.050064, just over a limit of 0.05, never written as 0.05 at it; over a
// single reading it varies about nothing and is written as none. The coefficient of linearity
// likewise (0.01 / 0.27).
TEST_F(ExposureRecordTest, CoefficientsKeepSixDecimalsAndNoneOverOneReading) {
    struct Case {
        const char* what;
        std::uint8_t column;  // of the reading the coefficient is of
        std::size_t field;    // of the coefficient
        std::function<Fields(const std::string& reading, std::uint8_t exposure)> build;
    };
    const auto dosimeter = [&](const std::string& reading, std::uint8_t exposure) {
        config.TVMode(0);
        config.OwnerTestID(100);
        return fieldsOf(BuildDosimeterRecord(config, 100, exposure, false, store.view(),
                                             {"22", "760", "1", "0.1", reading, "1", "300"}));
    };
    const auto masMeter = [&](const std::string& reading, std::uint8_t exposure) {
        config.DetectorName(2);
        config.OwnerTestID(100);
        return fieldsOf(
            BuildMasRecord(config, 100, exposure, false, store.view(), {reading, "1", "1", "1"}));
    };
    const Case cases[] = {
        {"a kV reading of test 100", 2, 15,
         [&](const std::string& r, std::uint8_t n) { return build(100, kv(r), n); }},
        {"the dosimeter's dose", 2, 10, dosimeter},
        {"the mAs meter's mA", 2, 9, masMeter},
        {"test 900's kVp", 2, 15,
         [&](const std::string& r, std::uint8_t n) { return build(900, kv(r), n); }},
        {"test 1100's exposure", 5, 10,
         [&](const std::string& r, std::uint8_t n) {
             setAec(config);
             return build(1100, kv("28", r), n);
         }},
    };
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + locale);
            store = {};
            Fields f = c.build("100", 0);
            ASSERT_GT(f.size(), c.field);
            EXPECT_EQ(f[c.field], "") << "over one reading";
            store.columns[c.column] = {"100"};
            f = c.build("107.34", 1);
            ASSERT_GT(f.size(), c.field);
            EXPECT_EQ(f[c.field], "0.050064");
        }
        config.DetectorName(1);
        config.GeneratorSetup(1);
        config.pNoOfExposures(2);
        config.OwnerTestID(300);
        config.SetValue(1, 4, "20");
        store = {};
        store.values[{0, 10}] = "0.13";
        EXPECT_EQ(build(300, kv("80", "2.8"), 1)[10], "0.037037");
    }
}

TEST_F(ExposureRecordTest, RadiationOutput) {
    struct Case {
        std::int32_t mode, exposureUnit;
        std::string dose, time, rate, kerma;
        int dose82, dose75;
    };
    // A dose in gray gives the rate its roentgen gives: 8.3 mGy (950.74 mR) in 1.1 s.
    const Case cases[] = {{2, 1, "120", "100", "1200.0", "10.48", 1, 1},
                          {2, 1, "60", "100", "600.0", "5.24", 2, 1},
                          {2, 1, "60", "0", "", "", 2, 2},
                          {2, 1, "950.74", "1100", "864.31", "7.55", 1, 1},
                          {2, 2, "8300", "1100", "864.31", "7.55", 1, 1},
                          {3, 2, "8.3", "1.1", "864.31", "7.55", 1, 1},
                          {3, 1, "0.95074", "1.1", "864.31", "7.55", 1, 1},
                          {2, 2, "6700", "900", "852.74", "7.44", 1, 1}};
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        for (const auto& c : cases) {
            config.MeasurementMode(c.mode);
            config.MeasurementExposure(c.exposureUnit);
            const Fields f = build(1200, kv("28", c.dose, c.time));
            EXPECT_EQ(f[8], c.rate);
            EXPECT_EQ(f[9], c.kerma);
            EXPECT_EQ(RegistrySettings::Dose82(), c.dose82);
            EXPECT_EQ(RegistrySettings::Dose75(), c.dose75);
        }
    }
}

TEST_F(ExposureRecordTest, BadReadingsGiveEmptyOrFiniteValues) {
    const std::string bad[] = {"", "garbage", "1E308", "-1E308", "ul", "1,2,3"};
    for (const auto& text : bad) {
        store.columns[2] = {text, "1E308"};
        store.columns[5] = {text};
        for (std::int32_t id : {100, 200, 300, 500, 700, 900, 1100, 1200}) {
            // A redo past the stored exposures must not read beyond them.
            config.OwnerTestID(id);
            const std::string record =
                BuildExposureRecord(config, id, 9, true, store.view(), kv(text, text, text));
            EXPECT_EQ(record.find("inf"), std::string::npos) << id << " " << text;
            EXPECT_EQ(record.find("nan"), std::string::npos) << id << " " << text;
        }
    }
}

// The dosimeter's and the mAs meter's averages keep the seven significant digits of their
// readings, in C near 1e-8 as in R; their coefficients of variation, judged by "CV" limits,
// have six decimals as the detector's (none over one reading): no arithmetic noise in fifteen
// digits.
TEST_F(ExposureRecordTest, DosimeterStatisticsKeepTheReadingsDigits) {
    struct Case {
        const char* name;
        Fields stored;
        std::string current, average, cv;
    };
    const Case cases[] = {
        {"C", {"1.482084e-08", "1.507204e-08"}, "1.532324E-08", "1.507204E-08", "0.016667"},
        {"R", {"0.1351661", "0.137457"}, "0.139748", "0.137457", "0.016667"},
        {"A", {"1.482084E-07", "1.507204E-07"}, "1.532324E-07", "1.507204E-07", "0.016667"},
        {"one reading", {}, "0.1351661", "0.1351661", ""},
    };
    config.TVMode(0);
    config.OwnerTestID(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.columns[2] = c.stored;  // the dose
        store.columns[3] = c.stored;  // and the rate, alike
        const auto exposure = static_cast<std::uint8_t>(c.stored.size());
        const Fields f =
            fieldsOf(BuildDosimeterRecord(config, 100, exposure, false, store.view(),
                                          {"22", "760", "1", "0.1", c.current, c.current, "300"}));
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ((Fields{f[8], f[9], f[10], f[11]}), (Fields{c.average, c.average, c.cv, c.cv}));
        // The mAs meter's mAs, in the place of the second of its four columns.
        store.columns[3] = c.stored;
        config.DetectorName(2);
        const Fields m = fieldsOf(
            BuildMasRecord(config, 100, exposure, false, store.view(), {"1", c.current, "1", "1"}));
        config.DetectorName(3);
        ASSERT_EQ(m.size(), 13u);
        EXPECT_EQ(m[6], c.average);
        EXPECT_EQ(m[10], c.cv);
    }
}

// Test 1100 on a dosimeter gives what it gives on the detector for the same doses: the
// dosimeter's are in R or Gy as its rows show them, the detector's in mR or uGy.
TEST_F(ExposureRecordTest, DosimeterAecAsTheDetectors) {
    setAec(config);
    config.TVMode(0);
    struct Case {
        std::int32_t exposureUnit, doseUnit;
        Fields detector, dosimeter;
    };
    const Case cases[] = {{1, 0, {"500", "520"}, {"0.5", "0.52"}},
                          {2, 1, {"4365", "4565"}, {"0.004365", "0.004565"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doseUnit);
        config.MeasurementExposure(c.exposureUnit);
        store.columns[5] = c.detector;
        const Fields detector = build(1100, kv("28", c.detector[1]), 1);
        const int dose78 = RegistrySettings::Dose78(), dose80 = RegistrySettings::Dose80();
        config.TVDoseUnit(c.doseUnit);
        config.OwnerTestID(1100);
        store.columns[2] = c.dosimeter;
        const Fields dosimeter =
            fieldsOf(BuildDosimeterRecord(config, 1100, 1, false, store.view(),
                                          {"22", "760", "1", "0.1", c.dosimeter[1], "1", "300"}));
        ASSERT_EQ(detector.size(), 15u);
        ASSERT_EQ(dosimeter.size(), 13u);
        // Deviation, coefficient, skin exposure, factor, glandular dose.
        EXPECT_EQ((Fields(dosimeter.begin() + 8, dosimeter.end())),
                  (Fields{detector[9], detector[10], detector[12], detector[13], detector[14]}));
        EXPECT_NE(detector[14], "");
        EXPECT_EQ(RegistrySettings::Dose78(), dose78);
        EXPECT_EQ(RegistrySettings::Dose80(), dose80);
    }
}

TEST_F(ExposureRecordTest, DosimeterAndMasMeterRecords) {
    const DosimeterReadings d{"22", "760", "1,01", "0.1", "100", "50", "300"};
    struct Case {
        std::int32_t testID, tvMode;
        std::size_t count;
    };
    const Case cases[] = {{100, 0, 12}, {100, 1, 9}, {300, 0, 9}, {1100, 0, 13},
                          {1100, 1, 8}, {500, 0, 8}, {500, 1, 8}};
    for (const auto& c : cases) {
        config.TVMode(c.tvMode);
        config.OwnerTestID(c.testID);
        const Fields f =
            fieldsOf(BuildDosimeterRecord(config, c.testID, 0, false, store.view(), d));
        EXPECT_EQ(f.size(), c.count) << c.testID << " mode " << c.tvMode;
    }
    config.TVMode(0);
    config.OwnerTestID(100);
    Fields f = fieldsOf(BuildDosimeterRecord(config, 100, 0, false, store.view(), d));
    EXPECT_EQ(f[5], "1.01");
    EXPECT_EQ(f[8], "100") << "average dose";
    EXPECT_EQ(f[10], "") << "no CV of one value, as the detector's";

    // The linearity record takes the adjacent flag as the configuration holds it.
    config.OwnerTestID(300);
    config.pNoOfExposures(1);
    config.SetValue(0, 2, "1,0");
    f = fieldsOf(BuildDosimeterRecord(config, 300, 0, false, store.view(), d));
    ASSERT_GT(f.size(), 3u);
    EXPECT_EQ(f[1], "1");
    EXPECT_EQ(f[2], "0") << "the flag's own separator stays";

    // AEC in R: 100 and 110 vary by far more than half a percent.
    config.TVDoseUnit(0);
    config.OwnerTestID(1100);
    store.columns[2] = {"100"};
    BuildDosimeterRecord(config, 1100, 1, false, store.view(),
                         {"22", "760", "1", "0", "110", "5", "300"});
    EXPECT_EQ(RegistrySettings::Dose78(), 2);

    const MasReadings m{"100", "10,5", "1", "2"};
    for (std::int32_t kind : {1, 2, 4, 5}) {
        config.DetectorName(kind);
        config.OwnerTestID(100);
        f = fieldsOf(BuildMasRecord(config, 100, 0, false, store.view(), m));
        ASSERT_EQ(f.size(), 13u);
        EXPECT_EQ(f[2], "10.5");
        EXPECT_EQ(f[6], kind == 1 ? "" : "10.5") << "no mAs meter: no statistics";
    }
    EXPECT_EQ(fieldsOf(BuildMasRecord(config, 200, 0, false, store.view(), m)).size(), 5u);
}

// A record that cannot be built or that the result refuses to store (memory ran out, an error
// of the run-time) gives none: the host's error log names the exposure and that it does not
// count. A record that builds is given as it is, and nothing is logged.
TEST_F(ExposureRecordTest, ARecordThatCannotBeBuiltOrStoredIsLoggedAndGivesNone) {
    const std::string source = "OvantHalvexTest.CTestRadioRepro";
    host::errorReporter().Clear();
    EXPECT_EQ(RecordOrLogged([] { return std::string("0,80"); }, 0, source), "0,80");
    EXPECT_TRUE(ReadingTakenOrLogged([] {}, 0, source));
    EXPECT_TRUE(host::errorReporter().Entries().empty()) << host::errorReporter().Text();
    const std::function<std::string()> failing[] = {
        []() -> std::string { throw std::bad_alloc(); },
        []() -> std::string { automation::raise(automation::err::kOverflow); }};
    for (const bool storing : {false, true}) {
        for (const auto& build : failing) {
            SCOPED_TRACE(storing ? "storing" : "building");
            host::errorReporter().Clear();
            if (storing) {
                EXPECT_FALSE(ReadingTakenOrLogged([&] { build(); }, 2, source));
            } else {
                EXPECT_EQ(RecordOrLogged(build, 2, source), std::nullopt);
            }
            const auto entries = host::errorReporter().Entries();
            ASSERT_EQ(entries.size(), 1u) << host::errorReporter().Text();
            EXPECT_FALSE(entries[0].raised);
            EXPECT_EQ(entries[0].source, source);
            EXPECT_TRUE(entries[0].description.starts_with(
                "a reading of exposure 3 could not be recorded ("))
                << entries[0].description;
            EXPECT_TRUE(entries[0].description.ends_with("): the exposure does not count"))
                << entries[0].description;
        }
    }
    host::errorReporter().Clear();
}

}  // namespace
}  // namespace testlib
