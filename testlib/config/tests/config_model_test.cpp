/*
 * Checks an in-memory test configuration: the defaults it gets per test ID, how exposure columns
 * are read, written and filled in, what its computed values report as lacking, and how it is
 * cloned and shown in a dialog. Most tests build a configuration through the fixture's helper,
 * which constructs it and then applies the defaults of one test ID, and edit it before reading it
 * back. Many run a table of cases, with a new configuration for each case so that no edit carries
 * over. Expected numbers follow the decimal sign of the active locale where the value is shown
 * text. The clone tests depend on stored preferences being set before the clone is made, since
 * cloning is what reads them. The dialog tests put a stub in place of the real page class, and the
 * replacement has to stay in scope while the dialog is created.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/locale.h>
#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <host/ErrorReporter.h>
#include <host/ITestGuideConfig.h>
#include <host/Sequence.h>
#include <host/TestElementCore.h>

#include "../../foundation/tests/stub_page.h"
#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CConfigCommon.h"
#include "testlib/FDialogWrapper.h"

namespace testlib {
namespace {

using automation::LocaleSettings;
using automation::ScopedLocale;
using testing::kLocales;
using testing::TestlibTest;
using Texts = std::vector<std::string>;

// An undimensioned column is turned into an empty list without asking it for its values, so a
// comparison with Texts covers both states.
Texts texts(const TextColumn& column) {
    return column.isDimensioned() ? column.values() : Texts{};
}
TextColumn columnOf(const Texts& values) {
    return TextColumn::fromVector(values);
}

class ConfigModel : public TestlibTest {
  protected:
    // DefaultValues is what gives the object its test ID. A CConfigCommon that is only constructed
    // keeps OwnerTestID 0 and has no exposure columns of a particular test, so tests of per-test
    // behaviour go through here.
    std::shared_ptr<CConfigCommon> made(std::int32_t testID) {
        auto config = std::make_shared<CConfigCommon>();
        config->DefaultValues(testID);
        return config;
    }
};

TEST_F(ConfigModel, ANewConfigurationHoldsTheConstructionDefaults) {
    writeTexts("en", "22357=Mo\n23123=5 cm\n");
    for (const char* locale : kLocales) {
        // The locale is in force only for this pass of the loop, and the configuration is built
        // inside it because its default texts already carry the decimal sign: 4.2 under "C", 4,2
        // under the others.
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        // Any locale in kLocales other than "C" is expected to write a decimal comma. Adding a dot
        // locale to that list would break the expectations built on this flag.
        const bool comma = std::string(locale) != "C";
        CConfigCommon config;
        EXPECT_EQ(config.pNoOfExposures(), 2);
        EXPECT_EQ(config.MeasurementMode(), 0);
        EXPECT_EQ(config.OwnerTestID(), 0);
        EXPECT_EQ(config.DetectorName(), 1);
        EXPECT_EQ(texts(config.column(CConfigCommon::ExposureFocalSpot)), Texts({"", ""}));
        EXPECT_EQ(texts(config.column(CConfigCommon::ExposurePhantomThickness)),
                  Texts({"5 cm", "5 cm"}));
        EXPECT_EQ(config.pBreastThickness(), comma ? "4,2" : "4.2");
        EXPECT_EQ(config.pGlandularFraction(), comma ? "0,5" : "0.5");
        EXPECT_EQ(config.pMachineAnode(), "Mo");
        ASSERT_TRUE(config.TestGuideConfig());
        EXPECT_EQ(config.TestGuideConfig()->Flags(), 3);
        // With no test ID applied, the columns 1 to 6 all answer "0" for the first row, although
        // some exposure columns do hold texts.
        for (std::uint8_t col = 1; col <= 6; ++col) {
            EXPECT_EQ(config.GetValue(0, col), "0");
        }
    }
}

TEST_F(ConfigModel, DefaultsPerTestID) {
    auto c200 = made(200);
    EXPECT_EQ(c200->pNoOfExposures(), 1);
    EXPECT_EQ(c200->GetValue(0, 4), "80");
    EXPECT_EQ(c200->GetValue(0, 5), "10");  // mAs while the generator is set by mAs
    // Column 5 of test 200 has two sources, chosen by the generator set-up. Switching to 2 changes
    // the answer from 10 to 100 with no edit of the column, because the mA is now read in place of
    // the mAs.
    c200->GeneratorSetup(2);
    EXPECT_EQ(c200->GetValue(0, 5), "100");
    EXPECT_EQ(c200->pMachineMA(), 200);

    auto c500 = made(500);
    EXPECT_EQ(c500->pNoOfExposures(), 1);
    EXPECT_EQ(c500->MeasurementMode(), 3);
    // A column's length is not tied to the exposure count: here the count is 1 and the column
    // holds two rows.
    EXPECT_EQ(texts(c500->column(CConfigCommon::ExposureImportWaveform)), Texts({"0", "0"}));

    auto c400 = made(400);
    EXPECT_EQ(c400->OwnerTestID(), 400);
    EXPECT_EQ(c400->pNoOfExposures(), 2);
    EXPECT_EQ(c400->MeasurementMode(), 0);

    auto c900 = made(900);
    EXPECT_EQ(texts(c900->column(CConfigCommon::ExposureImportWaveform)),
              Texts({"0", "0", "0", "0"}));
    EXPECT_EQ(c900->pMachineKV(), 25);
    // The kV held for the whole test (25) and the kV column per exposure (80) are separate values
    // with separate defaults.
    EXPECT_EQ(texts(c900->column(CConfigCommon::ExposureKV)), Texts({"80", "80"}));

    auto c300 = made(300);
    EXPECT_EQ(texts(c300->column(CConfigCommon::ExposureMA)), Texts({"100", "100"}));
    EXPECT_EQ(texts(c300->column(CConfigCommon::ExposureFocalSpot)), Texts({"1", "1"}));
    auto c1200 = made(1200);
    EXPECT_EQ(c1200->pMachineKV(), 28);
    EXPECT_EQ(texts(c1200->column(CConfigCommon::ExposureSID)), Texts({"10", "10"}));
}

TEST_F(ConfigModel, ColumnsByTestIDWithTheirFallbacks) {
    // One case applies change to a configuration that already has its defaults, then compares what
    // read returns. Single cells and whole arrays are both reduced to a string, so one table
    // serves both.
    struct Case {
        const char* what;
        std::int32_t testID;
        std::function<void(CConfigCommon&)> change;
        std::function<std::string(CConfigCommon&)> read;
        std::string expected;
    };
    using C = CConfigCommon;
    // The row and column are captured by copy because the returned function runs later, after this
    // helper's parameters are gone.
    const auto get = [](std::uint8_t row, std::uint8_t col) {
        return [=](C& c) { return c.GetValue(row, col); };
    };
    const auto array = [](std::uint8_t col) {
        return [=](C& c) {
            // The array starts with a marker so that a call that leaves it alone can be told from
            // one that empties it: the first gives "untouched|", the second an empty string.
            TextColumn out = columnOf({"untouched"});
            c.GetArrayData(col, out);
            std::string joined;
            for (const auto& t : out.values()) {
                // The bar after each entry keeps empty entries countable: "||||" is four empty
                // rows, while no rows at all give an empty string.
                joined += t + "|";
            }
            return joined;
        };
    };
    const auto none = [](C&) {};
    const auto noExposures = [](C& c) { c.pNoOfExposures(0); };
    // With a count of 0 the answer depends on the test and column, not on the row: test 200 gives
    // "1" for columns 2 and 3, even at row 5, while column 2 of test 300 gives "0". Once the count
    // exceeds the rows held, the missing rows take a fallback. In the 1100 case the count is 3,
    // and column 2 gives 10, 10 and then 0.
    const std::vector<Case> cases = {
        {"no exposures: 0", 100, noExposures, get(0, 1), "0"},
        {"no exposures: 200 column 2", 200, noExposures, get(0, 2), "1"},
        {"no exposures: 200 column 3", 200, noExposures, get(5, 3), "1"},
        {"no exposures: 300 column 3", 300, noExposures, get(0, 3), "1"},
        {"no exposures: 300 column 2", 300, noExposures, get(0, 2), "0"},
        {"no exposures: array untouched", 200, noExposures, array(1), "untouched|"},
        {"no exposures: no CV", 200, noExposures, [](C& c) { return c.GetmASCV(); }, ""},
        {"raised count: row 3", 100, [](C& c) { c.pNoOfExposures(4); }, get(3, 1), "0"},
        {"raised count: column 1", 100, [](C& c) { c.pNoOfExposures(4); }, array(1), "0|0|0|0|"},
        {"100 has column 1 only", 100, none, get(0, 2), "0"},
        {"900 has column 1 only", 900, none, array(2), "||||"},
        {"500 mA fallback", 500,
         [](C& c) {
             c.pNoOfExposures(3);
             // The column now has one row for a count of 3. Row 0 gives the stored 15, and rows 1
             // and 2 give the fallback 200, hence "15|200|200|".
             c.column(C::ExposureMA) = columnOf({"15"});
         },
         array(3), "15|200|200|"},
        {"500 kV fallback", 500, [](C& c) { c.pNoOfExposures(2); }, array(2), "80|80|"},
        {"1100 mAs get fallback", 1100, [](C& c) { c.pNoOfExposures(3); }, array(2), "10|10|0|"},
        {"unlisted column", 700, none, get(0, 9), "0"},
        {"200 mA or mAs", 200, [](C& c) { c.GeneratorSetup(2); }, array(5), "100|"},
    };
    for (const auto& c : cases) {
        auto config = made(c.testID);
        c.change(*config);
        EXPECT_EQ(c.read(*config), c.expected) << c.what;
    }
}

TEST_F(ConfigModel, EditsAreStoredWhateverTheDetector) {
    auto config = made(700);
    config->DetectorName(3);
    config->SetValue(0, 2, "90");
    config->SetValue(0, 1, "1");
    config->SetValue(1, 2, "95");  // beyond the count: nothing
    // The column still has exactly one row, so the write to row 1 neither stored its value nor
    // lengthened the column.
    EXPECT_EQ(texts(config->column(CConfigCommon::ExposureKV)), Texts({"90"}));
    EXPECT_EQ(config->GetValue(0, 1), "1");

    // Whole columns: column 1 first, then the others; the caller's array may be short.
    auto c500 = made(500);
    c500->pNoOfExposures(4);
    c500->SetArrayData(1, columnOf({"1", "0", "1", "0"}));
    // Two values are given for four exposures. The first two rows become 70 and 75, and the rest
    // are filled with 80 instead of being left empty or cut off.
    c500->SetArrayData(2, columnOf({"70", "75"}));
    EXPECT_EQ(texts(c500->column(CConfigCommon::ExposureImportWaveform)),
              Texts({"1", "0", "1", "0"}));
    EXPECT_EQ(texts(c500->column(CConfigCommon::ExposureKV)), Texts({"70", "75", "80", "80"}));
    c500->SetArrayData(9, columnOf({"x"}));  // unlisted: nothing

    auto c1200 = made(1200);
    c1200->pNoOfExposures(3);
    c1200->SetArrayData(3, columnOf({"5"}));
    EXPECT_EQ(texts(c1200->column(CConfigCommon::ExposureMAS)), Texts({"5", "10", "10"}));
    // ReDimArrayData numbers its columns differently from SetArrayData: 3 is the time here, but 3
    // was the mAs in the call above. The short array is again filled up to the count of 3, giving
    // 250, 100, 100.
    c1200->ReDimArrayData(3, columnOf({"250"}));
    EXPECT_EQ(texts(c1200->column(CConfigCommon::ExposureTime)), Texts({"250", "100", "100"}));
    c1200->ReDimArrayData(4, columnOf({"1"}));
    c1200->pNoOfExposures(0);
    // With no exposures the call changes nothing. The mA column keeps its two default rows, which
    // also shows that raising the count to 3 earlier did not lengthen it.
    c1200->ReDimArrayData(1, columnOf({"1"}));
    EXPECT_EQ(texts(c1200->column(CConfigCommon::ExposureMA)), Texts({"10", "10"}));
}

TEST_F(ConfigModel, MasCoefficientOfVariation) {
    struct Case {
        Texts mas;
        int count;
        std::string cv;
    };
    // The result is the sample standard deviation over the mean. For 10 and 12 the mean is 11 and
    // the deviation, dividing by n - 1, is 1.41421, so 1.41421 / 11 = 0.128565; dividing by n
    // would give 0.0909. No result is given for a single row, a mean of 0 or a row that is not a
    // number.
    const std::vector<Case> cases = {
        {{"10", "10"}, 2, "0.0"},
        {{"10", "12"}, 2, "0.128565"},
        {{"10", "OL"}, 2, ""},
        {{"0", "0"}, 2, ""},
        {{"10"}, 1, ""},
        // Mean and deviation over the rows held, up to the count.
        {{"10", "12", "1000"}, 2, "0.128565"},
        {{"10", "12"}, 5, "0.128565"},
        // A set-point left empty (left out, or one that did not read) is no 0.
        {{"10", ""}, 2, ""},
    };
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        const std::string comma = std::string(locale) == "C" ? "." : ",";
        for (const auto& c : cases) {
            auto config = made(200);
            config->pNoOfExposures(static_cast<std::uint8_t>(c.count));
            config->column(CConfigCommon::ExposureMAS) = columnOf(c.mas);
            std::string expected = c.cv;
            // Only a result that has a decimal point is adapted to the locale. The empty string,
            // which stands for no result, passes through unchanged.
            if (auto dot = expected.find('.'); dot != std::string::npos) {
                expected.replace(dot, 1, comma);
            }
            EXPECT_EQ(config->GetmASCV(), expected) << c.mas.size() << " " << locale;
        }
    }
}

// Test 1100's glandular dose: what keeps it from being computed is named as the operator mends
// it, the pair or the distance, every one at once; a configuration that allows it names
// nothing. A pair is known whatever its case.
TEST_F(ConfigModel, WhatTheGlandularDoseLacksIsNamed) {
    struct Case {
        const char* target;
        const char* filter;
        const char* bucky;
        const char* thickness;
        // The expected code of the pair: 1 for Mo/Mo, 2 for Mo/Rh, 3 for Rh/Rh and 0 for no known
        // pair. It depends on target and filter alone, so it stays 1 in the rows where only a
        // distance or the thickness is at fault.
        std::int32_t pair;
        std::string gap;
    };
    // The distance has to be strictly greater than the thickness, so 4.5 against 4.5 is a gap. The
    // two are compared only when both are usable: a thickness of "none" or "0" is reported by
    // itself, with no second message about the distance.
    const std::vector<Case> cases = {
        {"Mo", "Mo", "66", "4.5", 1, ""},
        {"mo", "RH", "66", "4.5", 2, ""},
        {"Rh", "Rh", "66", "4.5", 3, ""},
        {"Rh", "Mo", "66", "4.5", 0,
         "the target/filter pair \"Rh/Mo\" has no dose conversion factor (Mo/Mo, Mo/Rh and "
         "Rh/Rh have one)"},
        {"W", "", "66", "4.5", 0,
         "the target/filter pair \"W/\" has no dose conversion factor (Mo/Mo, Mo/Rh and Rh/Rh "
         "have one)"},
        {"Mo", "Mo", "", "4.5", 1, "the source-to-bucky distance is missing"},
        {"Mo", "Mo", "66", "none", 1, "the breast thickness \"none\" is 0 or below"},
        {"Mo", "Mo", "66", "0", 1, "the breast thickness \"0\" is 0 or below"},
        {"Mo", "Mo", "4", "4.5", 1,
         "the source-to-bucky distance 4 is not beyond the breast thickness 4.5"},
        {"Mo", "Mo", "4.5", "4.5", 1,
         "the source-to-bucky distance 4.5 is not beyond the breast thickness 4.5"},
        // Every gap at once.
        {"Mo", "Al", "", "0", 0,
         "the target/filter pair \"Mo/Al\" has no dose conversion factor (Mo/Mo, Mo/Rh and "
         "Rh/Rh have one), and the source-to-bucky distance is missing, and the breast "
         "thickness \"0\" is 0 or below"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + "/" + c.filter + " " + c.bucky + " " + c.thickness);
        auto config = made(1100);
        config->pTargetMaterial(c.target);
        config->pFilter(c.filter);
        // The detector distance here and the HVL below are also needed for the dose. They are
        // given good values so that the gap text can come only from the fields the case varies.
        config->pSourceToDetectorDistance("65");
        config->pSourceToBuckyDistance(c.bucky);
        config->pBreastThickness(c.thickness);
        config->pMeasuredHVL("0.3");
        EXPECT_EQ(glandularDosePair(*config), c.pair);
        EXPECT_EQ(AecGap(*config, "ER Computed Average Glandular Dose"), c.gap);
    }
}

// Each of test 1100's computed values names what it lacks of the configuration: only what it
// is computed from, every gap at once, nothing where the configuration holds it all.
TEST_F(ConfigModel, EachAecValueNamesWhatItLacks) {
    struct Case {
        const char* name;
        std::function<void(CConfigCommon&)> make;
        const char* row;
        std::string gap;
    };
    const char* mean = "ER Energy Corrected Mean Values";
    const char* skin = "ER Inverse Square Corrected Skin Exposure";
    const char* factor = "ER Dose Conversion Factor";
    const char* dose = "ER Computed Average Glandular Dose";
    // Several faults appear twice with different rows, to show that a value reports only its own
    // inputs: a correction factor of 0 stops the mean but not the dose conversion factor, and a
    // fraction of 1.5 stops the dose but not the skin exposure.
    const Case cases[] = {
        {"whole", [](CConfigCommon&) {}, dose, ""},
        {"a factor of 0", [](CConfigCommon& c) { c.pEnergyCorrectionFactor("0"); }, mean,
         "the energy correction factor \"0\" is 0 or below"},
        {"a factor of 0, for the dose conversion factor",
         [](CConfigCommon& c) { c.pEnergyCorrectionFactor("0"); }, factor, ""},
        {"a fraction beyond 1", [](CConfigCommon& c) { c.pGlandularFraction("1.5"); }, dose,
         "the glandular fraction \"1.5\" is not from 0 to 1"},
        {"a fraction beyond 1, for the skin exposure",
         [](CConfigCommon& c) { c.pGlandularFraction("1.5"); }, skin, ""},
        {"no HVL", [](CConfigCommon& c) { c.pMeasuredHVL(""); }, factor,
         "the measured HVL is missing"},
        {"a distance of 0 and no kV",
         [](CConfigCommon& c) {
             c.pSourceToDetectorDistance("0");
             // A blank text counts as missing, while "0" counts as present but out of range, so
             // the two get different wording. The kV is named first although it is set second: the
             // message order does not follow the order of edits.
             c.pNominalKV(" ");
         },
         dose,
         "the nominal kV is missing, and the source-to-detector distance \"0\" is 0 or below"},
        {"a charge",
         [](CConfigCommon& c) {
             c.DetectorName(3);
             c.TVDoseUnit(2);
         },
         dose,
         "the dosimeter reads its dose as a charge (C), which gives no glandular dose: set its "
         "dose unit to R or Gy"},
        {"a charge, for the skin exposure",
         [](CConfigCommon& c) {
             c.DetectorName(3);
             c.TVDoseUnit(2);
         },
         skin, ""},
        {"an mAs left out", [](CConfigCommon& c) { c.SetValue(1, 2, ""); },
         "ER Coefficient of Variation mAs", "the set-point \"MachinemAs1\" is left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = made(1100);
        config->pTargetMaterial("Mo");
        config->pFilter("Mo");
        config->pNominalKV("28");
        config->pMeasuredHVL("0.35");
        config->pSourceToDetectorDistance("60");
        config->pSourceToBuckyDistance("65");
        // The case's edit comes after the complete set of good values, so it overrides them and
        // leaves one known fault, or the few it asks for.
        c.make(*config);
        EXPECT_EQ(AecGap(*config, c.row), c.gap);
    }
}

TEST_F(ConfigModel, LimitNoticesCarryTheRow) {
    CConfigCommon config;
    std::vector<std::int32_t> added, deleted;
    config.LimitAdded.connect([&](std::int32_t item) { added.push_back(item); });
    config.LimitDeleted.connect([&](std::int32_t item) { deleted.push_back(item); });
    config.SetAddLimitStatus(3);
    // 255 is the largest value of 8 bits; it has to reach the listener as 255 and not as -1.
    config.SetDeleteLimitStatus(255);
    EXPECT_EQ(added, std::vector<std::int32_t>{3});
    EXPECT_EQ(deleted, std::vector<std::int32_t>{255});
}

class ConfigClone : public ConfigModel {};

TEST_F(ConfigClone, PreferencesReachSourceAndCopyOnce) {
    setPreference("DoseUnit", 2);
    setPreference("DoseRateUnit", 3);
    setPreference("FluoroType", 2);
    setPreference("TimeUnit", 0);
    auto source = made(100);
    auto copy = std::dynamic_pointer_cast<CConfigCommon>(source->Clone());
    ASSERT_TRUE(copy);
    // Cloning writes the preferences into the source as well as the copy, so both are checked.
    for (const auto& c : {source, copy}) {
        EXPECT_EQ(c->MeasurementExposure(), 2);
        EXPECT_EQ(c->MeasurementExposureRateUnit(), 3);
        EXPECT_EQ(c->MeasurementFluoroType(), 2);
        // The stored time unit of 0 is not passed on; both objects end up with 1.
        EXPECT_EQ(c->MeasurementTimeUnit(), 1);
    }
    EXPECT_TRUE(copy->pReadFromRegStatus());
    // Only the copy is marked as having read the preferences. The mark is what keeps a later clone
    // of that copy from reading them again.
    EXPECT_FALSE(source->pReadFromRegStatus());

    // A clone of the copy does not read the registry again.
    setPreference("DoseUnit", 1);
    copy->MeasurementSettings(2);
    auto again = std::dynamic_pointer_cast<CConfigCommon>(copy->Clone());
    // The stored dose unit is 1 by now, so a 2 here shows that the value came from the copy and
    // not from the preferences.
    EXPECT_EQ(again->MeasurementExposure(), 2);
    EXPECT_EQ(again->MeasurementFluoroType(), 2);
    copy->MeasurementSettings(1);
    copy->Clone();
    // The returned clone is dropped on purpose: the check is on the object that was cloned, whose
    // fluoro type has gone from 2 to 1 along with its measurement settings.
    EXPECT_EQ(copy->MeasurementFluoroType(), 1);
}

TEST_F(ConfigClone, BadOrMissingPreferencesAreSkipped) {
    auto none = made(100);
    // The value 7 is a marker. Finding it again after the clone shows that a missing preference
    // leaves the current value alone instead of resetting it.
    none->MeasurementPercentKV(7);
    ASSERT_TRUE(none->Clone());  // no key at all
    EXPECT_EQ(none->MeasurementExposure(), 1);
    EXPECT_EQ(none->MeasurementPercentKV(), 7);

    // The reporter is shared, so it is emptied first; the count of 3 at the end then covers just
    // the three unreadable preferences below.
    host::errorReporter().Clear();
    setPreference("PercentKV", "much");
    setPreference("Delay", 70000);       // beyond 16 bits
    setPreference("DoseRateUnit", 300);  // beyond 8 bits
    // Text is accepted where it reads as the wanted type: "2" is taken as a number and "True" as a
    // flag, and neither adds an error.
    setPreference("SDDUnit", "2");
    setPreference("IncludeDelay", "True");
    auto source = made(100);
    auto copy = std::dynamic_pointer_cast<CConfigCommon>(source->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->MeasurementPercentKV(), 0);
    EXPECT_EQ(copy->MeasurementDelay(), 0);
    EXPECT_EQ(copy->MeasurementExposureRateUnit(), 1);
    EXPECT_EQ(copy->SDDUnit(), 2);
    EXPECT_TRUE(copy->MeasurementIncludeDelay());
    EXPECT_EQ(host::errorReporter().Entries().size(), 3u);
}

TEST_F(ConfigClone, CopiesHoldTheExposureTableAndBothGeneratorColumns) {
    auto source = made(200);
    source->pNoOfExposures(2);
    // The mA and mAs columns get different values so that a copy that carried only the column in
    // use, or mixed the two, would show up.
    source->column(CConfigCommon::ExposureMA) = columnOf({"150", "160"});
    source->column(CConfigCommon::ExposureMAS) = columnOf({"12", "14"});
    source->GeneratorSetup(2);
    source->InternalPressureOffset(2.5f);
    source->TestGuideConfig()->Flags(1);
    auto copy = std::dynamic_pointer_cast<CConfigCommon>(source->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(source->GeneratorSetup(), 2);
    EXPECT_EQ(copy->GeneratorSetup(), 2);
    EXPECT_EQ(texts(copy->column(CConfigCommon::ExposureMA)), Texts({"150", "160"}));
    EXPECT_EQ(texts(copy->column(CConfigCommon::ExposureMAS)), Texts({"12", "14"}));
    // The time column was not set here. Its default has one row for a count of 2, and the copy
    // arrives with the missing second row filled in as 0.
    EXPECT_EQ(texts(copy->column(CConfigCommon::ExposureTime)), Texts({"100", "0"}));
    EXPECT_EQ(copy->InternalPressureOffset(), 2.5f);
    EXPECT_EQ(copy->TestGuideConfig()->Flags(), 1);
    // The guide settings are copied into an object of their own. If both configurations shared
    // one, changing the flags of either would change the other.
    EXPECT_NE(copy->TestGuideConfig(), source->TestGuideConfig());

    source->GeneratorSetup(7);  // neither: the copy arrives at 1
    copy = std::dynamic_pointer_cast<CConfigCommon>(source->Clone());
    EXPECT_EQ(copy->GeneratorSetup(), 1);
    // The clone also corrects its source: the 7 set above has become 1 there too.
    EXPECT_EQ(source->GeneratorSetup(), 1);
}

class ConfigDialog : public ConfigModel {};

TEST_F(ConfigDialog, EachTestIDHasItsPage) {
    // IDs without a page, such as 0 and 400, give an empty name and not an error.
    const std::vector<std::pair<std::int32_t, std::string>> pages = {
        {100, "OvantHalvexTest.XRadioReproConfig"},
        {200, "OvantHalvexTest.XRadioAccuracyConfig"},
        {300, "OvantHalvexTest.XRadioLinearityConfig"},
        {500, "OvantHalvexTest.XFluoroAccuracyConfig"},
        {700, "OvantHalvexTest.XFluoroExposureConfig"},
        {900, "OvantHalvexTest.XMammoAccReproConfig"},
        {1100, "OvantHalvexTest.XMammoAECConfig"},
        {1200, "OvantHalvexTest.XMammoRadiationConfig"},
        {0, ""},
        {400, ""},
    };
    for (const auto& [id, page] : pages) {
        EXPECT_EQ(ConfigPageProgId(id), page) << id;
    }
    // The stub stands in for the page class of test 100 until the end of this test, so
    // CreateDialog below gets a StubPage.
    const automation::ScopedClassReplacement stub(ConfigPageProgId(100),
                                                  testing::StubPage::factory);
    auto config = made(100);
    auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(config->CreateDialog());
    ASSERT_TRUE(dialog);
    auto page = std::dynamic_pointer_cast<testing::StubPage>(dialog->page());
    ASSERT_TRUE(page);
    // The page holds the very same configuration object, not a copy, so edits made on the page
    // reach the configuration directly.
    EXPECT_EQ(page->data.toObject(), config);
    dialog->Unload();

    auto without = std::dynamic_pointer_cast<FDialogWrapper>(
        std::make_shared<CConfigCommon>()->CreateDialog());
    ASSERT_TRUE(without);
    // A configuration with no test ID still gives a dialog wrapper, only without a page. HasDialog
    // is true for it all the same, so callers have to check the page itself.
    EXPECT_EQ(without->page(), nullptr);
    EXPECT_TRUE(CConfigCommon().HasDialog());
}

TEST_F(ConfigDialog, TheHostShowsThePageDockedInItsWindow) {
    const automation::ScopedClassReplacement stub(ConfigPageProgId(100),
                                                  testing::StubPage::factory);
    auto element = std::make_shared<host::TestElementCore>();
    element->Initialize("Halvex", 100, 100);
    element->Configuration(made(100));
    // A weak reference lets the test watch the page without keeping it alive; a shared one would
    // make the expiry check at the end fail.
    std::weak_ptr<testing::StubPage> shown;
    // The handler has to be registered before configureElement, which shows the window. The
    // handler then plays the operator while the window is open.
    op->onModal(host::kConfigureWindow, [&](forms::Form& window) {
        auto page = testing::StubPage::last.lock();
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->Visible());
        EXPECT_EQ(page->Container(), &window);
        // Two buttons are pressed in turn: OK on the page itself, then OK on the host's window
        // around it.
        page->cmdOK->click();
        shown = page;
        dynamic_cast<forms::CommandButton&>(window.Controls().Item(automation::Variant("cmdOK")))
            .click();
    });
    EXPECT_TRUE(host::configureElement(element));
    EXPECT_TRUE(shown.expired());  // unloaded with its dialog host
}

}  // namespace
}  // namespace testlib
