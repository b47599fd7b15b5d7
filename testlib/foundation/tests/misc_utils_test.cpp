/*
 * Checks the helpers that turn settings into codes and texts, read numbers, judge readings, read
 * time-outs from the registry and merge test comments into a configuration. The results depend on
 * shared state: the translated texts, the report language, the locale and registry values. Each
 * test therefore sets that state first and then calls the helper, often from a table of cases
 * whose label or input is printed on failure. Some helpers keep a value between calls, such as the
 * run flags and the exposure label, so there the order of calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/locale.h>
#include <automation/numbers.h>
#include <host/ErrorReporter.h>
#include <host/TestElementCore.h>
#include <host/report/testing/RecordingReport.h>
#include <platform/registry.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"
#include "testlib/RegistrySettings.h"
#include "testlib_fixture.h"

namespace testlib {
namespace {

using testing::errorNumberOf;
using testing::kLocales;
using testing::TestlibTest;

using automation::LocaleSettings;
using automation::ScopedLocale;

class MiscUtils : public TestlibTest {};

TEST_F(MiscUtils, ValueSetsGiveTheirCodesAndReadThemBack) {
    // Each line of the text table is an ID, an equals sign and the translation. IDs left out fall
    // back to built-in texts, such as "RADIO" below.
    writeTexts("en", "22110=mA\n22136=Time\n25116=/Sec\n");
    struct Case {
        const char* what;
        std::string got;
        std::string expected;
    };
    // Modes 2 and 3 swap places when saved, and so do distance units 1 and 2. A value outside its
    // set gives a default code or text, or an empty text for the TV units.
    const std::vector<Case> cases = {
        {"mammography is saved as 3", DetectorModeCode(2), "3"},
        {"fluoroscopy is saved as 2", DetectorModeCode(3), "2"},
        {"a mode outside the set", DetectorModeCode(0), "1"},
        {"inches are saved as 2", SDDUnitCode(1), "2"},
        {"centimetres are saved as 1", SDDUnitCode(2), "1"},
        {"a small focal spot", FocalSpotCode(2), "2"},
        {"any other focal spot", FocalSpotCode(7), "2"},
        {"delay not included", IncludeDelayCode(false), "0"},
        {"rate unit outside the set", ExposureRateUnitText(5), "Sec"},
        {"mode outside the set", DetectorModeText(0), "RADIO"},
        {"generator by mA and time", GeneratorSetupText(2), "mA*Time"},
        {"dose rate -1", TVDoseRateUnitText(-1), ""},
        {"pressure 6", TVPressureUnitText(6), ""},
        {"dose rate 0", TVDoseRateUnitText(0), "/Sec"},
        {"temperature 0", TVTemperatureUnitText(0),
         "\xC2\xB0"
         "C"},
        {"Boolean", BooleanText(true), "True"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
    struct FromCode {
        const char* what;
        std::function<std::int32_t(std::int32_t)> read;
        std::int32_t code;
        std::int32_t value;
    };
    // The same swaps in reverse. An unknown code falls back to a default that differs by setting:
    // mode 9 gives 1, distance 0 gives 2 and focal spot 5 gives 2.
    const std::vector<FromCode> reads = {
        {"mode 2", DetectorModeFromCode, 2, 3},
        {"mode 3", DetectorModeFromCode, 3, 2},
        {"mode 9", DetectorModeFromCode, 9, 1},
        {"distance 0", SDDUnitFromCode, 0, 2},
        {"distance 2", SDDUnitFromCode, 2, 1},
        {"focal 1", FocalSpotFromCode, 1, 1},
        {"focal 5", FocalSpotFromCode, 5, 2},
        {"settings 3", DetectorSettingsFromCode, 3, 3},
        {"generator 7", GeneratorSetupFromCode, 7, 1},
        {"rate 4", ExposureRateUnitFromCode, 4, 4},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(r.read(r.code), r.value) << r.what;
    }
    // Code 1 means included; 2 does not count as true although it is not zero.
    EXPECT_FALSE(IncludeDelayFromCode(2));
    EXPECT_TRUE(IncludeDelayFromCode(1));
    // Saving and reading back must return the same mode, for example 2 to "3" to 2. This holds
    // only without a report, when the code is a digit that stoi can read.
    for (std::int32_t mode = 1; mode <= 4; ++mode) {
        EXPECT_EQ(DetectorModeFromCode(std::stoi(DetectorModeCode(mode))), mode);
    }
}

TEST_F(MiscUtils, WithAReportCodesAreTheReportsTexts) {
    writeTexts("en", "22466=Mammography\n");
    writeTexts("de", "22466=Mammographie\n23001=Gro\xC3\x9F\n22110=mA\n22136=Zeit\n");
    // Screen texts stay English while the report is German, so the same mode gives two different
    // words below.
    host::languageService().ReportLanguage("de");
    const auto report = std::make_shared<host::report::RecordingReport>(host::languageService());
    EXPECT_EQ(DetectorModeText(2), "Mammography");
    EXPECT_EQ(DetectorModeText(2, report), "Mammographie");
    // With a report, the Code functions return its translated text instead of a digit, so the
    // result cannot be read back as a code.
    EXPECT_EQ(DetectorModeCode(2, report), "Mammographie");
    EXPECT_EQ(FocalSpotCode(1, report), "Gro\xC3\x9F");
    EXPECT_EQ(GeneratorSetupCode(2, report), "mA*Zeit");
    // The language service is one shared object, so the report language is set back to English.
    host::languageService().ReportLanguage("en");
    EXPECT_EQ(TVDoseUnitText(1), "Gy");  // dosimeter units never use the report
}

TEST_F(MiscUtils, NumbersReadTheSameUnderEveryLocale) {
    struct Case {
        const char* text;
        double value;
    };
    // Comma and point both count as the decimal sign, and reading stops at the first character
    // that does not fit: "1,234.5" becomes 1.234 and "85%" becomes 85. Blanks are skipped, D works
    // as an exponent sign like e, and &HFFFF is taken as a signed 16-bit value, hence -1. Text
    // without a number, or beyond the double range like 1e999, gives 0.
    const std::vector<Case> cases = {
        {"12,5", 12.5}, {"12.5", 12.5}, {"85%", 85},   {"1,234.5", 1.234}, {" 1 2,5 ", 12.5},
        {"-,5", -0.5},  {"1D2", 100},   {"1e3", 1000}, {"&HFFFF", -1},     {"OL", 0},
        {"", 0},        {"1e999", 0},   {"&H", 0},     {"-", 0},
    };
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        for (const auto& c : cases) {
            EXPECT_DOUBLE_EQ(ParseInvariantNumber(c.text), c.value) << c.text << " " << locale;
        }
        using Texts = automation::Array<std::string>;
        // The sample formula divides by n - 1: the mean is 2.5, the squares add up to 5, and the
        // root of 5 / 3 is 1.29099.
        EXPECT_NEAR(StandardDeviation(Texts::fromVector({"1", "2", "3", "4"})), 1.2909944487, 1e-9);
        // An empty text counts as 0 and is not left out: the mean is 1, the squares add up to 2,
        // and the root of 2 / 1 is 1.41421.
        EXPECT_NEAR(StandardDeviation(Texts::fromVector({"2", ""})), 1.4142135624, 1e-9);
        // A single value would mean dividing by 0, so the result is 0.
        EXPECT_EQ(StandardDeviation(Texts::fromVector({"5"})), 0);
        // This array runs from 1 to 3, so the function has to go by the array's own bounds instead
        // of starting at 0.
        Texts fromOne(1, 3);
        fromOne(1) = "1", fromOne(2) = "2", fromOne(3) = "3";
        EXPECT_DOUBLE_EQ(StandardDeviation(fromOne), 1);
        // Errors reach the caller: no bounds, and a deviation beyond the double range.
        EXPECT_EQ(errorNumberOf([] { StandardDeviation(Texts()); }), 9);
        // The mean is 0 and each squared deviation would be 1e616, far above the double limit of
        // about 1.8e308, so error 6, overflow, is raised.
        EXPECT_EQ(errorNumberOf([] {
                      StandardDeviation(Texts::fromVector({"1e308", "-1e308"}));
                  }),
                  6);

        const std::string comma = std::string(locale) == "C" ? "." : ",";
        // In doubles 0.3 - 0.1 is slightly below 0.2, so without rounding the text would show a
        // long tail of digits.
        EXPECT_EQ(RoundedDifference("0.3", "0.1"), "0" + comma + "2");
        EXPECT_EQ(RoundedDifference("12.50", "2.25"), "10" + comma + "25");
        EXPECT_EQ(LocalizeDecimal("1.5"), "1" + comma + "5");
        EXPECT_EQ(LocalizeDecimal("1,5"), "1" + comma + "5");
        // Key 44 is the comma, accepted only where it is the decimal sign. The point, 46, is
        // accepted in every locale tried here.
        std::int16_t key = 44;
        EXPECT_EQ(IsAllowedNumericKey(key), comma == ",");
        EXPECT_EQ(key, 44);
        // The digits 0 and 9 as the ends of their range, then backspace and the point.
        for (std::int16_t allowed : {48, 57, 8, 46}) {
            EXPECT_TRUE(IsAllowedNumericKey(allowed));
        }
        // The characters just outside the digits, / and :, along with minus and the blank.
        for (std::int16_t refused : {45, 47, 58, 32}) {
            EXPECT_FALSE(IsAllowedNumericKey(refused));
        }
    }
}

TEST_F(MiscUtils, RangeMarksAreTheTranslatedOnesInAnyCase) {
    // No translation is written yet, so the built-in marks OL and UL apply, in either case.
    EXPECT_FALSE(IsInRangeReading("ol"));
    EXPECT_FALSE(IsInRangeReading("UL"));
    EXPECT_TRUE(IsInRangeReading("12.5"));
    EXPECT_TRUE(IsInRangeReading(""));
    // The literals are split because a hex escape takes in every hex digit after it, and the b and
    // e of "berl" are such digits.
    writeTexts("en",
               "22420=\xC3\x9C"
               "berl\n22421=Unterl\n");
    // Comparing without regard to case must work beyond ASCII: the small u umlaut matches the
    // capital one in the translation.
    EXPECT_FALSE(
        IsInRangeReading("\xC3\xBC"
                         "BERL"));
    // With the translation in place, plain OL is no longer a mark and counts as an ordinary
    // reading.
    EXPECT_TRUE(IsInRangeReading("OL"));
    // The stored key forms are marks in every language.
    for (const char* key : {"22420::OL", "22421::UL", "22420::ol"}) {
        EXPECT_FALSE(IsInRangeReading(key)) << key;
        EXPECT_FALSE(ReadingMarks().IsInRange(key)) << key;
    }
    // The number alone is not the key form; without the "::" part it is an ordinary reading.
    EXPECT_TRUE(IsInRangeReading("22420"));
    // IsOverUnderRange also answers true for an ordinary reading such as 12.
    EXPECT_TRUE(IsOverUnderRange("12"));
    EXPECT_TRUE(IsMainMeasurement("kVp Avg"));
    EXPECT_TRUE(IsMainMeasurement("Exposure In Pulses"));
    // Unlike the range marks, measurement names are compared with regard to case.
    EXPECT_FALSE(IsMainMeasurement("kVp avg"));
    EXPECT_EQ(ReportIndent(), "      ");
}

TEST_F(MiscUtils, TimeOutsComeFromThePreferencesInMinutes) {
    // The defaults are 5 minutes for sleep and 20 for shutdown, given in milliseconds.
    EXPECT_EQ(GetSleepTimeout(), 300000);  // no key
    EXPECT_EQ(GetShutdownTimeout(), 1200000);
    setPreference("Other", "x");
    EXPECT_EQ(GetSleepTimeout(), 300000);  // value absent
    struct Case {
        automation::Variant minutes;
        std::int32_t ms;
    };
    // Minutes are multiplied by 60000 and must fit a signed 32-bit number. 35791 gives 2147460000,
    // just below the limit of 2147483647; 35792 would give 2147520000, so the default is used.
    // Zero, negative values and text that is no number give the default too, while "10" as text is
    // accepted.
    const std::vector<Case> cases = {
        {0, 300000},
        {"abc", 300000},
        {10, 600000},
        {"10", 600000},
        {35791, 2147460000},
        {35792, 300000},
        {-5, 300000},
        {"40000", 300000},
        {std::int32_t{std::numeric_limits<std::int32_t>::min()}, 300000},
    };
    for (const auto& c : cases) {
        setPreference("SleepTimeOut", c.minutes);
        EXPECT_EQ(GetSleepTimeout(), c.ms) << automation::CStr(c.minutes);
    }
    // The two time-outs are separate values: the sleep settings above leave the shutdown default
    // alone.
    EXPECT_EQ(GetShutdownTimeout(), 1200000);
    // A DWORD above 2^31 reads as a negative Long.
    platform::Registry::setValue(platform::Hive::LocalMachine, kPlugInRegistryKey, "SleepTimeOut",
                                 std::uint32_t{0x80000010u});
    EXPECT_EQ(GetSleepTimeout(), 300000);
    setPreference("ShutdownTimeout", 30);
    EXPECT_EQ(GetShutdownTimeout(), 1800000);
}

TEST_F(MiscUtils, RunFlagsAndSurveyStatusesAreLibraryWide) {
    SetRemainingNA(true);
    SetRemainingSkipped(false);
    RunInProgress(true);
    PopupMenuOpen(true);
    EXPECT_TRUE(GetRemainingNA());
    EXPECT_FALSE(GetRemainingSkipped());
    EXPECT_TRUE(RunInProgress());
    EXPECT_TRUE(PopupMenuOpen());
    // The flags are global to the library, so those set to true are put back to false for whatever
    // runs next.
    SetRemainingNA(false);
    RunInProgress(false);
    PopupMenuOpen(false);
    EXPECT_EQ(RegistrySettings::BQC69(), 0);
    RegistrySettings::Dose75(7);
    EXPECT_EQ(RegistrySettings::Dose75(), 7);
    RegistrySettings::Dose75(0);
}

TEST_F(MiscUtils, TheFirstMergeRecordsThePrintOverride) {
    auto element = std::make_shared<host::TestElementCore>();
    auto config = std::make_shared<CConfigCommon>();
    element->Initialize("Halvex", 200, 0);
    element->Configuration(config);
    config->OverridePrintReport(false);
    StoreTestComment(element, 200, "T");
    const std::string marker = CommentOverrideMarker;
    // The stored comment is the marker, the override setting as a word, an exclamation mark and
    // then the text.
    EXPECT_EQ(config->PrintTheComment(), marker + "False!T");
    config->OverridePrintReport(true);
    StoreTestComment(element, 200, "U");
    // The second merge adds its text but keeps the recorded False, although the setting is now
    // true.
    EXPECT_EQ(config->PrintTheComment(), marker + "False!TU");
    // A comment without the marker is not from an earlier merge. The next merge drops it and
    // starts anew, recording the setting of that moment: True, then "V".
    config->PrintTheComment("old comment");
    StoreTestComment(element, 200, "V");
    EXPECT_EQ(config->PrintTheComment(), marker + "True!V");
    // IDs that do not belong to this configuration leave the comment untouched, among them 1300,
    // which the survey configuration uses.
    for (std::int32_t other : {400, 1, 1300}) {
        StoreTestComment(element, other, "W");
        EXPECT_EQ(config->PrintTheComment(), marker + "True!V");
    }
    StoreTestComment(nullptr, 200, "X");  // nothing to merge into
}

TEST_F(MiscUtils, TheSurveyMergesItsCommentAsAnInstrumentDoes) {
    auto element = std::make_shared<host::TestElementCore>();
    // The survey has its own configuration class and ID 1300, but the recording and appending must
    // run exactly as for ID 200.
    auto config = std::make_shared<CConfigMQSA>();
    element->Initialize("Halvex", 1300, 0);
    element->Configuration(config);
    config->OverridePrintReport(false);
    StoreTestComment(element, 1300, "T");
    const std::string marker = CommentOverrideMarker;
    EXPECT_EQ(config->PrintTheComment(), marker + "False!T");
    config->OverridePrintReport(true);
    StoreTestComment(element, 1300, "U");
    EXPECT_EQ(config->PrintTheComment(), marker + "False!TU");
    // Text without the marker is replaced here as well, so the override is recorded again, this
    // time as True.
    config->PrintTheComment("old comment");
    StoreTestComment(element, 1300, "V");
    EXPECT_EQ(config->PrintTheComment(), marker + "True!V");
    // An instrument test ID on a survey configuration, or another ID, leaves it as it is.
    for (std::int32_t other : {200, 400, 1}) {
        StoreTestComment(element, other, "W");
        EXPECT_EQ(config->PrintTheComment(), marker + "True!V");
    }
}

TEST_F(MiscUtils, ExposureLabelFollowsTheHostVersion) {
    // No host version stored is no error: the label is the key, and the error log stays empty.
    const std::size_t logged = host::errorReporter().Entries().size();
    InitExposureLabel();
    EXPECT_EQ(ExposureLabel(), "23183::Exposure ");
    EXPECT_EQ(host::errorReporter().Entries().size(), logged);
    setValue(kHostUninstallKey, "DisplayVersion", "2.7.0");
    struct Case {
        const char* translation;
        const char* label;
    };
    // With host version 2.7.0 the translation is fitted to nine characters: "Belichtungen" is cut
    // to "Belichtun" and "Expos" gets four blanks. "Exposure#" is not used as a translation and
    // gives the key form.
    for (const Case& c : {Case{"Belichtungen", "Belichtun"}, Case{"Expos", "Expos    "},
                          Case{"Exposure#", "23183::Exposure "}}) {
        writeTexts("en", std::string("23183=") + c.translation + "\n");
        // The label is worked out here and then kept, so a new translation shows only after
        // another call.
        InitExposureLabel();
        EXPECT_EQ(ExposureLabel(), c.label) << c.translation;
    }
    setValue(kHostUninstallKey, "DisplayVersion", "2.8.0");
    InitExposureLabel();
    EXPECT_EQ(ExposureLabel(), "23183::Exposure ");
}

}  // namespace
}  // namespace testlib
