#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <automation/error.h>
#include <automation/locale.h>
#include <automation/strings.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/ITestGuideConfig.h>
#include <host/LoadLog.h>
#include <host/TestElementCore.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CConfigCommon.h"
#include "testlib/MMiscUtils.h"

namespace testlib {
namespace {

using automation::LocaleSettings;
using automation::ScopedLocale;
using testing::errorNumberOf;
using testing::kLocales;
using testing::TestlibTest;

const std::vector<std::int32_t> kTestIDs = {100, 200, 300, 500, 700, 900, 1100, 1200};
constexpr std::int32_t kForeign = static_cast<std::int32_t>(0x8004A3C2u);
constexpr std::int32_t kNotCreated = static_cast<std::int32_t>(0x8004A3C3u);

std::string savedXml(CConfigCommon& config) {
    auto document = std::make_shared<host::DataDocument>();
    auto element = config.Save(document);
    if (!element) {
        return {};
    }
    document->RootElement(element);
    return document->XmlText();
}

std::filesystem::path goldenFile(std::int32_t testID) {
    return std::filesystem::path(TESTLIB_GOLDEN_DIR) /
           ("config_" + std::to_string(testID) + ".xml");
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConfigPersistence : public TestlibTest {
  protected:
    std::shared_ptr<CConfigCommon> made(std::int32_t testID) {
        auto config = std::make_shared<CConfigCommon>();
        config->DefaultValues(testID);
        return config;
    }
    // What the load passed over since the last call: the descriptions of the errors logged.
    static std::vector<std::string> passedOver() {
        std::vector<std::string> texts;
        for (const auto& entry : host::errorReporter().Entries()) {
            texts.push_back(entry.description);
        }
        host::errorReporter().Clear();
        return texts;
    }
    // A "PlugInData" element holding the given children.
    std::shared_ptr<host::IDataElement> element(
        std::initializer_list<std::pair<const char*, const char*>> children,
        const char* name = "PlugInData") {
        auto e = document->CreateElement(name);
        e->SetAttribute("PlugIn", "Halvex");
        for (const auto& [key, text] : children) {
            e->AddTextElement(key, text);
        }
        return e;
    }
    std::shared_ptr<host::DataDocument> document = std::make_shared<host::DataDocument>();
};

TEST_F(ConfigPersistence, DefaultsSaveAsTheGoldenFiles) {
    for (std::int32_t id : kTestIDs) {
        const ScopedLocale c(LocaleSettings::fromName("C"));
        auto config = made(id);
        const std::string xml = savedXml(*config);
        if (std::getenv("OVANT_UPDATE_GOLDEN") != nullptr) {
            std::ofstream(goldenFile(id)) << xml;
        }
        EXPECT_EQ(xml, readFile(goldenFile(id))) << id;
        // Stored numbers are written with "." in a decimal-comma session too.
        const ScopedLocale de(LocaleSettings::fromName("de_DE.UTF-8"));
        auto german = made(id);
        EXPECT_EQ(savedXml(*german), xml) << id;
    }
}

// A document read and saved again, by a session of either locale, holds what it held: no
// value nobody edited is rewritten, and no stored number takes the session's comma.
TEST_F(ConfigPersistence, ASavedDocumentKeepsItsNumbersInEveryLocale) {
    struct Stored {
        std::int32_t testID;
        std::vector<std::pair<const char*, const char*>> values;
    };
    const std::vector<Stored> documents = {
        {200,
         {{"MachineKV0", "80.5"},
          {"MachinemAs0", "2.5"},
          {"SDDValue", "26.5"},
          {"TVTemperature", "22.5"},
          {"TVOffsetPres", "0.25"}}},
        {700,
         {{"MachineKV0", "80"},
          {"MachinemA0", "1.5"},
          {"PhantomThickness0", "2.5 cm"},
          {"PhantomThickness1", "PMMA, 5 cm"}}},
        {1100,
         {{"BreastThickness", "4.2"},
          {"GlandularFraction", "0.5"},
          {"CorrectionFactor", "1.05"},
          {"SouceToBuckyDistance", "65.5"},
          {"MeasuredHVL", "0.31"}}},
    };
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        for (const Stored& stored : documents) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(stored.testID));
            auto e = document->CreateElement("PlugInData");
            e->SetAttribute("PlugIn", "Halvex");
            const bool perExposure = stored.testID != 1100;
            if (perExposure) {
                e->AddTextElement("NumberOfExposures", "2");
            }
            for (const auto& [key, text] : stored.values) {
                e->AddTextElement(key, text);
            }
            auto config = made(stored.testID);
            config->Load(e, nullptr);
            const auto saved = config->Save(document);
            ASSERT_TRUE(saved);
            for (const auto& [key, text] : stored.values) {
                const auto child = saved->FindChild(key, 0);
                ASSERT_TRUE(child) << key;
                EXPECT_EQ(child->Text(), text) << key;
            }
        }
    }
}

TEST_F(ConfigPersistence, Test200WritesItsSevenKeysPerExposure) {
    auto config = made(200);
    config->pNoOfExposures(3);
    config->InternalPressureOffset(3.5f);
    config->CalConstant("const");
    config->CalFactor("factor");
    const auto saved = config->Save(document);
    ASSERT_TRUE(saved);
    std::vector<std::string> names;
    const auto children = saved->ChildNodes();
    for (std::int32_t i = 0; i < children->Count(); ++i) {
        names.push_back(children->Item(i)->Name());
    }
    const std::vector<std::string> perExposure = {"NumberOfExposures",
                                                  "MachineKV",
                                                  "MachinemA",
                                                  "MachinemAs",
                                                  "MachineTime",
                                                  "FocalSpotSize",
                                                  "PassFailRadioAccuracyKVP"};
    std::vector<std::string> expected = {"DetectorName", "NumberOfExposures"};
    for (int i = 0; i < 3; ++i) {
        for (const auto& name : perExposure) {
            expected.push_back(name + std::to_string(i));
        }
    }
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
    EXPECT_EQ(names.back(), "TestGuideSettings");
    // The one column is shorter than the count: its fallbacks are written.
    EXPECT_EQ(saved->FindChild("MachineKV2", 0)->Text(), "0");
    EXPECT_EQ(saved->FindChild("FocalSpotSize2", 0)->Text(), "1");
    // Stored crosswise.
    EXPECT_EQ(saved->FindChild("TVOffsetTemp", 0)->Text(), "3.5");
    EXPECT_EQ(saved->FindChild("TVIonCalFactor", 0)->Text(), "const");
    EXPECT_EQ(saved->FindChild("TVIonCalConst", 0)->Text(), "factor");
    auto loaded = made(200);
    loaded->Load(saved, nullptr);
    EXPECT_EQ(loaded->InternalPressureOffset(), 3.5f);
    EXPECT_EQ(loaded->CalConstant(), "const");
    EXPECT_EQ(loaded->CalFactor(), "factor");
    EXPECT_EQ(loaded->pNoOfExposures(), 3);
}

TEST_F(ConfigPersistence, EveryTestIDRoundTripsAcrossLocales) {
    for (const char* from : kLocales) {
        for (const char* to : kLocales) {
            for (std::int32_t id : kTestIDs) {
                auto config = made(id);
                config->TemperatureValue(22.5f);
                config->TestGuideConfig()->Flags(1);
                std::string xml;
                {
                    const ScopedLocale scoped(LocaleSettings::fromName(from));
                    xml = savedXml(*config);
                }
                auto loaded = made(id);
                {
                    const ScopedLocale scoped(LocaleSettings::fromName(to));
                    auto doc = std::make_shared<host::DataDocument>();
                    doc->LoadXml(xml, "saved");
                    loaded->Load(doc->RootElement(), nullptr);
                }
                EXPECT_EQ(loaded->TemperatureValue(), 22.5f) << id;
                EXPECT_EQ(loaded->TestGuideConfig()->Flags(), 1) << id;
                const ScopedLocale scoped(LocaleSettings::fromName(from));
                EXPECT_EQ(savedXml(*loaded), xml) << id << " " << from << " -> " << to;
            }
        }
    }
}

TEST_F(ConfigPersistence, ValuesReadInEitherFormAndDefaultWhenMissing) {
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        const bool comma = std::string(locale) != "C";
        for (const char* kv : {"80,5", "80.5"}) {
            auto config = made(100);
            config->Load(element({{"MachineKV", kv}}), nullptr);
            EXPECT_EQ(config->pMachineKV(), 80.5f) << kv;
            EXPECT_EQ(config->MeasurementMode(), 1);  // missing
            EXPECT_FALSE(config->MeasurementIncludeDelay());
            EXPECT_EQ(config->pNoOfExposures(), 0);
            EXPECT_EQ(config->GetValue(0, 1), "0");
        }
        auto c700 = made(700);
        c700->Load(element({{"NumberOfExposures", "2"},
                            {"PhantomThickness0", "4.5 cm"},
                            {"PhantomThickness1", "4,5 cm"}}),
                   nullptr);
        const std::string shown = comma ? "4,5 cm" : "4.5 cm";
        EXPECT_EQ(c700->GetValue(0, 4), shown);
        EXPECT_EQ(c700->GetValue(1, 4), shown);
    }
    struct Adcf {
        const char* text;
        bool before;
        bool after;
    };
    for (const Adcf& c : {Adcf{"", false, true}, Adcf{"true", true, false},
                          Adcf{"True", false, true}, Adcf{nullptr, false, false}}) {
        auto config = made(100);
        config->AirDensityCorrection(c.before);
        config->Load(c.text ? element({{"TVADCF", c.text}}) : element({}), nullptr);
        EXPECT_EQ(config->AirDensityCorrection(), c.after) << (c.text ? c.text : "missing");
    }
    auto c200 = made(200);
    c200->Load(element({{"NumberOfExposures", "2"}, {"FocalSpotSize1", "0,6"}}), nullptr);
    EXPECT_EQ(c200->GetValue(1, 2), "0");
    // A missing child leaves its entry empty; saved, the empty child reads as the number 0,
    // and from then on the configuration saves and loads the same.
    EXPECT_EQ(c200->GetValue(0, 2), "");
    const auto reloaded = [&](const std::string& xml) {
        auto again = made(200);
        auto doc = std::make_shared<host::DataDocument>();
        doc->LoadXml(xml, "saved");
        again->Load(doc->RootElement(), nullptr);
        return again;
    };
    const auto again = reloaded(savedXml(*c200));
    EXPECT_EQ(again->GetValue(0, 2), "0");
    const std::string saved = savedXml(*again);
    EXPECT_EQ(savedXml(*reloaded(saved)), saved);
    // An empty numeric child reads as 0, a missing one stays empty.
    auto empty = made(200);
    empty->Load(element({{"NumberOfExposures", "2"}, {"FocalSpotSize0", ""}}), nullptr);
    EXPECT_EQ(empty->GetValue(0, 2), "0");
    EXPECT_EQ(empty->GetValue(1, 2), "");
}

TEST_F(ConfigPersistence, ImportFlagsOfOlderDocuments) {
    for (std::int32_t id : kTestIDs) {
        auto config = made(id);
        config->Load(element({{"NumberOfExposures", "1"}, {"ImportWaveformStatus0", "1"}}),
                     nullptr);
        const bool older = id == 200 || id == 300 || id == 500 || id == 700;
        EXPECT_EQ(config->GetValue(0, 1), older ? "1" : "") << id;
    }
}

TEST_F(ConfigPersistence, AValueThatDoesNotReadIsSkipped) {
    auto c100 = made(100);
    c100->Load(element({{"SDDUnit", "abc"}}), nullptr);
    EXPECT_EQ(c100->SDDUnit(), 2);  // lenient: no number is code 0

    host::errorReporter().Clear();
    auto c200 = made(200);
    c200->SDDUnit(1);
    c200->Load(element({{"GeneratorSetup", "2"},
                        {"SDDUnit", "abc"},
                        {"SDDValue", "40"},
                        {"NumberOfExposures", "256"},
                        {"TVTemperature", "1e999"}}),
               nullptr);
    EXPECT_EQ(c200->GeneratorSetup(), 2);
    EXPECT_EQ(c200->SDDUnit(), 1);
    EXPECT_EQ(c200->pSDDValue(), 40);
    EXPECT_EQ(c200->pNoOfExposures(), made(200)->pNoOfExposures());  // the test's default
    EXPECT_EQ(c200->TemperatureValue(), 22);  // a number beyond range is not taken
    // Each is named with what reads (then the set-points of the default count left out).
    const auto entries = host::errorReporter().Entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].description,
              "The value \"NumberOfExposures\" (\"256\") does not read: a whole number from 0 to "
              "255 expected; the test keeps its default count");
    EXPECT_EQ(entries[1].description,
              "The value \"SDDUnit\" (\"abc\") does not read: 1 (centimetres) or 2 (inches) "
              "expected");
    EXPECT_EQ(entries[2].description,
              "The value \"TVTemperature\" (\"1e999\") does not read: a number expected; the "
              "value it had stays");
}

// A set-point is its whole text read as a number: one that holds no number, one beyond range
// and one with more after its number (a unit, a letter for a digit) are not taken, and named
// with their place; one that reads, 0 and negative ones included, is taken without a word.
TEST_F(ConfigPersistence, ASetPointThatIsNoNumberIsNamedAndNotTaken) {
    const std::pair<const char*, const char*> cases[] = {
        // text, taken as ("" when it does not read)
        {"NaN", ""},
        {"1e999", ""},
        {"", ""},
        {"Infinity", ""},
        {"kV", ""},
        {" 80 kV", ""},
        {"8O", ""},
        {"80000 V", ""},
        {"10000 \xC2\xB5"
         "As",
         ""},
        {"0x50", ""},
        {"80.5.1", ""},
        {"80", "80"},
        {"80,5", "80.5"},
        {"-0", "0"},
        {"-80", "-80"},
        {" 80 ", "80"},
        {"8e1", "80"},
    };
    for (const auto& [text, taken] : cases) {
        SCOPED_TRACE(text);
        host::errorReporter().Clear();
        document->LoadXml(std::string("<PlugInData PlugIn=\"Halvex\">"
                                      "<NumberOfExposures>1</NumberOfExposures>\n<MachineKV0>") +
                              text + "</MachineKV0><MachinemAs0>10</MachinemAs0></PlugInData>",
                          "config");
        auto config = made(200);
        config->Load(document->RootElement(), nullptr);
        const auto entries = host::errorReporter().Entries();
        EXPECT_EQ(config->GetValue(0, 4), taken);
        if (*taken != '\0') {
            EXPECT_TRUE(entries.empty()) << host::errorReporter().Text();
            continue;
        }
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].description,
                  std::string("The value \"MachineKV0\" (\"") + text +
                      "\") does not read: a number expected; it is left empty, and what is "
                      "computed from it is not judged (line 2, column 1)");
    }
    // A set-point of the whole test is not taken: its pages keep the value it had, nothing is
    // computed from it, and it is saved as written until an edit replaces it.
    host::errorReporter().Clear();
    document->LoadXml(
        "<PlugInData PlugIn=\"Halvex\">\n<MachineKV>80 kV</MachineKV>"
        "<NumberOfExposures>3</NumberOfExposures></PlugInData>",
        "config");
    auto config = made(100);
    config->pMachineKV(70);
    config->Load(document->RootElement(), nullptr);
    EXPECT_EQ(config->pMachineKV(), 70);
    const auto entries = host::errorReporter().Entries();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].description,
              "The value \"MachineKV\" (\"80 kV\") does not read: a number expected; it is not "
              "taken, and what is computed from it is not judged (line 2, column 1)");
    ASSERT_TRUE(config->Unread("MachineKV"));
    EXPECT_EQ(CConfigCommon::UnreadWords(*config->Unread("MachineKV")),
              "\"MachineKV\" (\"80 kV\") does not read");
    const auto savedKV = [&] {
        const auto saved = config->Save(std::make_shared<host::DataDocument>());
        return saved->FindChild("MachineKV", 0)->Text();
    };
    EXPECT_EQ(savedKV(), "80 kV");
    config->pMachineKV(75);
    EXPECT_FALSE(config->Unread("MachineKV"));
    EXPECT_EQ(savedKV(), "75");
}

// A comma before exactly three digits ("1,000") is a comma locale's decimal point or a dot
// locale's thousands separator: a thousandth or a thousand times what the other meant, so it
// is not taken, in either locale, and named with both readings and its place. Every other
// comma is the decimal point, as the pages and saves of a comma locale write it, and reads
// without a word.
TEST_F(ConfigPersistence, ACommaBeforeThreeDigitsIsNamedWithBothReadings) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        // text, the number taken (none when it is not taken)
        {"1,000", std::nullopt},
        {"12,500", std::nullopt},
        {" -1,000 ", std::nullopt},
        {"999,999", std::nullopt},
        {"1,5", 1.5},
        {"0,125", 0.125},
        {"1,0000", 1},
        {"1234,567", 1234.567},
        {"1,25", 1.25},
        {"1.000", 1},
        {"1000", 1000},
        {"80,5", 80.5},
    };
    for (const char* locale : kLocales) {
        const ScopedLocale scoped(LocaleSettings::fromName(locale));
        for (const auto& [text, taken] : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + text);
            host::errorReporter().Clear();
            // Each exposure's set-point, and one held for all exposures.
            document->LoadXml(
                std::string("<PlugInData PlugIn=\"Halvex\">"
                            "<NumberOfExposures>1</NumberOfExposures>\n<MachineKV0>") +
                    text + "</MachineKV0><MachinemAs0>10</MachinemAs0></PlugInData>",
                "config");
            auto config = made(200);
            config->Load(document->RootElement(), nullptr);
            auto whole = made(100);
            whole->pMachineMA(200);
            whole->Load(
                element({{"NumberOfExposures", "1"}, {"MachineKV", "80"}, {"MachinemA", text}}),
                nullptr);
            const auto entries = host::errorReporter().Entries();
            if (taken) {
                EXPECT_TRUE(entries.empty()) << host::errorReporter().Text();
                EXPECT_DOUBLE_EQ(ParseInvariantNumber(config->GetValue(0, 4)), *taken);
                EXPECT_FLOAT_EQ(whole->pMachineMA(), static_cast<float>(*taken));
                continue;
            }
            EXPECT_EQ(config->GetValue(0, 4), "");
            EXPECT_EQ(whole->pMachineMA(), 200);
            EXPECT_TRUE(whole->Unread("MachinemA"));
            ASSERT_EQ(entries.size(), 2U);
            for (const auto& entry : entries) {
                EXPECT_THAT(entry.description,
                            ::testing::HasSubstr("does not read: a number expected without a "
                                                 "thousands separator: its comma reads as the "
                                                 "decimal point ("));
            }
        }
        host::errorReporter().Clear();
        document->LoadXml(
            "<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>1</NumberOfExposures>"
            "\n<MachineKV0>1,000</MachineKV0><MachinemAs0>10</MachinemAs0>"
            "</PlugInData>",
            "config");
        made(200)->Load(document->RootElement(), nullptr);
        ASSERT_EQ(host::errorReporter().Entries().size(), 1U);
        EXPECT_EQ(host::errorReporter().Entries()[0].description,
                  "The value \"MachineKV0\" (\"1,000\") does not read: a number expected "
                  "without a thousands separator: its comma reads as the decimal point (1), as a "
                  "comma locale writes it, where a thousands separator would make it 1000; write "
                  "1000 or 1, as meant; it is left empty, and what is computed from it is not "
                  "judged (line 2, column 1)");
    }
}

// The kV a test takes once for all its exposures sets its kV rows (and test 900's errors):
// one left out is never taken as the test's default, and test 900's, which its errors are
// computed against, is told as a set-point left out; written, it is silent. The tests that set
// a kV per exposure do not read it.
TEST_F(ConfigPersistence, AKvHeldForAllExposuresLeftOutIsNeverTheDefault) {
    for (const std::int32_t id : {100, 300, 900, 1200}) {
        SCOPED_TRACE(id);
        for (const bool written : {false, true}) {
            host::errorReporter().Clear();
            auto config = made(id);
            if (written) {
                config->Load(
                    element(
                        {{"NumberOfExposures", "1"}, {"MachinemAs0", "10"}, {"MachineKV", "28"}}),
                    nullptr);
                EXPECT_EQ(host::errorReporter().Text(), "");
                EXPECT_FALSE(config->LeftOut("MachineKV"));
                continue;
            }
            config->Load(element({{"NumberOfExposures", "1"}, {"MachinemAs0", "10"}}), nullptr);
            EXPECT_TRUE(config->LeftOut("MachineKV"));
            const auto entries = host::errorReporter().Entries();
            if (id != 900) {
                // Nothing is computed from it: its kV rows stand beside no set value.
                EXPECT_EQ(host::errorReporter().Text(), "");
                continue;
            }
            ASSERT_EQ(entries.size(), 1U) << host::errorReporter().Text();
            EXPECT_EQ(entries[0].description,
                      "The configuration leaves out the set-point \"MachineKV\" of test " +
                          std::to_string(id) +
                          " (1 exposure): it is left empty, and what is computed from it is "
                          "not judged");
            EXPECT_TRUE(config->LeftOut("MachineKV"));
        }
    }
}

// A source-to-detector distance of 0 or below is told with its place where nothing is
// computed from it (a note: the rows are judged all the same); one above 0, and one that does
// not read (told as such), add no note.
TEST_F(ConfigPersistence, ADistanceOfZeroOrBelowIsNoted) {
    struct Case {
        std::int32_t test;
        const char* key;
        const char* text;
        bool noted;
    };
    const Case cases[] = {
        {100, "SDDValue", "0", true},   {200, "SDDValue", "-5", true},
        {300, "SDDValue", "0,0", true}, {500, "SDDValue", "0", true},
        {700, "SDDValue", "0", true},   {1200, "SDD", "0", true},
        {100, "SDDValue", "26", false}, {200, "SDDValue", "0,5", false},
        {1200, "SDD", "26", false},     {100, "SDDValue", "0 cm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.text + " of test " + std::to_string(c.test));
        host::errorReporter().Clear();
        document->LoadXml(std::string("<PlugInData PlugIn=\"Halvex\"><MachineKV>80</MachineKV>"
                                      "\n<") +
                              c.key + ">" + c.text + "</" + c.key + "></PlugInData>",
                          "config");
        auto log = std::make_shared<host::LoadLog>();
        made(c.test)->Load(document->RootElement(), log);
        const std::string note = "The value \"" + std::string(c.key) + "\" (\"" + c.text +
                                 "\") is 0 or below: a source-to-detector distance above 0 "
                                 "expected; test " +
                                 std::to_string(c.test) +
                                 " computes nothing from it, so its rows are judged all the "
                                 "same (line 2, column 1)";
        bool found = false;
        for (const auto& entry : log->Entries()) {
            found = found || entry.text == note;
        }
        EXPECT_EQ(found, c.noted) << log->Text();
    }
}

// A child that holds an element holds no value: told once, as written, with its place and
// what follows; nothing is read from it, and the values beside it read whole.
TEST_F(ConfigPersistence, AValueThatHoldsAnElementIsToldAsWritten) {
    host::errorReporter().Clear();
    document->LoadXml(
        "<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>2</NumberOfExposures>\n"
        "<MachineKV0>8<b/>0</MachineKV0><MachinemAs0>1<!-- c -->0</MachinemAs0>\n"
        "<MachineKV1>70</MachineKV1><MachinemAs1>12</MachinemAs1><Other>x<i/></Other>\n"
        "<SDDUnit><i>1</i></SDDUnit></PlugInData>",
        "config");
    auto config = made(200);
    config->SDDUnit(2);
    config->Load(document->RootElement(), std::make_shared<host::LoadLog>());
    std::vector<std::string> told;
    for (const auto& entry : host::errorReporter().Entries()) {
        told.push_back(entry.description);
    }
    const std::string why = "\") does not read: it holds an element, where a value is text alone; ";
    EXPECT_EQ(told, (std::vector<std::string>{
                        "The value \"MachineKV0\" (\"8<b/>0" + why +
                            "it is left empty, and what is computed from it is not judged (line "
                            "2, column 1)",
                        "The value \"SDDUnit\" (\"<i>1</i>" + why +
                            "the value it had stays (line 4, column 1)",
                        "The element \"Other\" in \"PlugInData\" is not read: it is no field of "
                        "any test (line 3, column 57)"}));
    EXPECT_EQ(config->GetValue(0, 4), "");
    EXPECT_EQ(config->GetValue(1, 4), "70");
    EXPECT_EQ(config->GetValue(0, 5), "10");
    EXPECT_EQ(config->SDDUnit(), 2);
}

// A child that is no field of any test (limits written in the configuration, a misspelled
// field) is what a person wrote: kept as written, each of its name, and saved again with the
// configuration, so that read back it is told again in the same words; a configuration that
// holds none saves none.
TEST_F(ConfigPersistence, ChildrenOfNoFieldAreKeptAsWritten) {
    const struct {
        const char* what;
        std::string strays;  // written in the "PlugInData" after its fields
        std::vector<std::string> told;
    } cases[] = {
        {"none", "", {}},
        {"limits written in the configuration",
         "<Result Key=\"ER Adjacent\" Unit=\"\"><High Type=\"Y\">0.1</High></Result>",
         {"The element \"Result\" in \"PlugInData\" is not read: it is in the wrong place"}},
        {"written twice, and a misspelled field",
         "<Result Key=\"A\"><High>1</High></Result><MachinemAS1>20</MachinemAS1>"
         "<Result Key=\"B\"/>",
         {"The element \"Result\" in \"PlugInData\" is not read: it is in the wrong place",
          "The element \"MachinemAS1\" in \"PlugInData\" is not read: its name is "}},
    };
    const auto saved = [](CConfigCommon& config) {
        const auto document = std::make_shared<host::DataDocument>();
        document->RootElement(config.Save(document));
        return document->XmlText();
    };
    // Loaded from xml: what the load passed over starts as told.
    const auto loaded = [&](const std::string& xml, const std::vector<std::string>& told) {
        host::DataDocument document;
        document.LoadXml(xml, "t");
        auto config = made(300);
        config->Load(document.RootElement(), std::make_shared<host::LoadLog>());
        const std::vector<std::string> said = passedOver();
        EXPECT_EQ(said.size(), told.size());
        for (std::size_t i = 0; i < said.size() && i < told.size(); ++i) {
            EXPECT_THAT(said[i], ::testing::StartsWith(told[i]));
        }
        return config;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::errorReporter().Clear();
        const auto config = loaded(
            "<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>2</NumberOfExposures>"
            "<MachineKV>80</MachineKV><MachinemAs0>10</MachinemAs0><MachinemAs1>20</MachinemAs1>" +
                c.strays + "</PlugInData>",
            c.told);
        const std::string xml = saved(*config);
        EXPECT_EQ(xml.find("<Result") != std::string::npos, !c.strays.empty()) << xml;
        if (c.strays.find("0.1") != std::string::npos) {
            EXPECT_THAT(xml, ::testing::HasSubstr("<Result Key=\"ER Adjacent\" Unit=\"\">"));
            EXPECT_THAT(xml, ::testing::HasSubstr("<High Type=\"Y\">0.1</High>")) << xml;
        }
        // Read back: told again, in the same words; saved again, the same.
        const auto again = loaded(xml, c.told);
        EXPECT_EQ(saved(*again), xml);
        auto copy = made(300);
        copy->CopyConfiguration(again);
        EXPECT_EQ(saved(*copy), xml);
    }
}

// The children a load does not read (misspelled, of another test, beyond the exposure count)
// are told in the load log, the first few of them; the set-points the test takes that it does
// not find are values that do not read (what is computed from them is not judged). The values
// are read as before.
TEST_F(ConfigPersistence, ChildrenNotReadAndSetPointsLeftOutAreTold) {
    const auto notes = [](const host::LoadLog& log) {
        std::vector<std::string> texts;
        for (const auto& entry : log.Entries()) {
            texts.push_back(entry.text);
        }
        return texts;
    };
    const auto unread = &passedOver;
    host::errorReporter().Clear();
    auto config = made(300);
    auto log = std::make_shared<host::LoadLog>();
    config->Load(element({{"NumberOfExposures", "2"},
                          {"MachinemA0", "100"},
                          {"MachinemA1", "100"},
                          {"MachinemAs0", "10"},
                          {"MachinemAS1", "20"},
                          {"MachineKV", "80"},
                          {"SDDValue", "40"}}),
                 log);
    EXPECT_EQ(config->GetValue(1, 4), "");
    EXPECT_EQ(config->pSDDValue(), 40);
    // A child that is no field of any test is passed over (a field written in the wrong case
    // too); one of another test, or beyond the count, is a note.
    EXPECT_EQ(notes(*log), std::vector<std::string>{});
    EXPECT_EQ(unread(), (std::vector<std::string>{
                            "The element \"MachinemAS1\" in \"PlugInData\" is not read: its name "
                            "is \"MachinemAs1\" written in the wrong case",
                            "The configuration leaves out the set-point \"MachinemAs1\" of test "
                            "300 (2 exposures): it is left empty, and what is computed from it is "
                            "not judged"}));
    // Saved (as the run's results keep it), it stays left out, never set to 0, and the child
    // of no field is kept as written: read again, both are told again.
    {
        const auto saved = config->Save(std::make_shared<host::DataDocument>());
        ASSERT_TRUE(saved);
        EXPECT_FALSE(saved->FindChild("MachinemAs1", 0));
        EXPECT_TRUE(saved->FindChild("MachinemAs0", 0));
        EXPECT_TRUE(saved->FindChild("MachinemAS1", 0));
        auto again = made(300);
        again->Load(saved, std::make_shared<host::LoadLog>());
        EXPECT_EQ(again->GetValue(1, 4), "");
        EXPECT_EQ(unread().size(), 2U);
    }

    // The set-points a test takes by its generator set-up: the mAs (1, as when none is
    // stored), or the mA and the time (2).
    log = std::make_shared<host::LoadLog>();
    made(200)->Load(element({{"NumberOfExposures", "3"},
                             {"MachineKV3", "80"},
                             {"MachineKV", "80"},
                             {"MachineAdjacent1", "1"},
                             {"Other", ""}}),
                    log);
    EXPECT_EQ(notes(*log),
              (std::vector<std::string>{
                  "The configuration child \"MachineKV3\" is not read by test 200 (3 exposures): "
                  "exposures beyond its count are not taken; nothing of the test changes",
                  "The configuration children \"MachineKV\" (tests 100, 300, 900 and 1200) and "
                  "\"MachineAdjacent1\" (test 300) are not read by test 200: they are fields of "
                  "other tests; nothing of this test changes"}));
    EXPECT_EQ(unread(),
              (std::vector<std::string>{
                  "The element \"Other\" in \"PlugInData\" is not read: it is no field of any "
                  "test",
                  "The configuration leaves out the set-points \"MachineKV0\", \"MachinemAs0\", "
                  "\"MachineKV1\", \"MachinemAs1\", \"MachineKV2\" and 1 more of test 200 (3 "
                  "exposures): they are left empty, and what is computed from them is not "
                  "judged"}));
    log = std::make_shared<host::LoadLog>();
    made(200)->Load(element({{"NumberOfExposures", "1"},
                             {"MachineKV0", "80"},
                             {"GeneratorSetup", "2"},
                             {"MachinemA0", "100"}}),
                    log);
    EXPECT_EQ(log->MessageCount(), 0) << log->Text();
    EXPECT_EQ(unread(), (std::vector<std::string>{
                            "The configuration leaves out the set-point \"MachineTime0\" of test "
                            "200 (1 exposure): it is left empty, and what is computed from it is "
                            "not judged"}));

    // A test of no exposure would measure nothing: its count is a value that does not read.
    made(300)->Load(element({{"NumberOfExposures", "0"}}), std::make_shared<host::LoadLog>());
    EXPECT_EQ(unread(), (std::vector<std::string>{
                            "The value \"NumberOfExposures\" (\"0\") does not read: the test "
                            "takes no exposure, so it measures and judges nothing (1 to 255 "
                            "expected)"}));

    // What the plug-in saves reads back without a note, a count left out with it too (saved
    // left out, told again); so does a configuration without exposures.
    for (std::int32_t id : kTestIDs) {
        auto saved = made(id);
        saved->pNoOfExposures(3);
        auto loaded = made(id);
        log = std::make_shared<host::LoadLog>();
        loaded->Load(saved->Save(document), log);
        EXPECT_EQ(log->MessageCount(), 0) << id << "\n" << log->Text();
        EXPECT_EQ(unread(), std::vector<std::string>{}) << id;
    }
    log = std::make_shared<host::LoadLog>();
    made(200)->Load(element({{"NumberOfExposures", "0"}, {"SDDValue", "40"}}), log);
    EXPECT_EQ(log->MessageCount(), 0) << log->Text();
    (void)unread();
    // A test whose count is left out takes no exposure: told, and saved left out, so that its
    // results tell it again. Its exposures' set-points are not read for that alone.
    const std::vector<std::string> leftOut{
        "The configuration of test 200 leaves out \"NumberOfExposures\": the test takes no "
        "exposure, so it measures and judges nothing (1 to 255 expected)"};
    auto countless = made(200);
    log = std::make_shared<host::LoadLog>();
    countless->Load(element({{"SDDValue", "40"}, {"MachineKV0", "80"}}), log);
    EXPECT_EQ(unread(), leftOut);
    EXPECT_EQ(notes(*log), (std::vector<std::string>{
                               "The configuration child \"MachineKV0\" is not read by test 200, "
                               "which takes no exposure: its count \"NumberOfExposures\" is left "
                               "out or 0"}));
    const auto saved = countless->Save(document);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->FindChild("NumberOfExposures", 0));
    made(200)->Load(saved, std::make_shared<host::LoadLog>());
    EXPECT_EQ(unread(), leftOut);
}

// A flag that does not read is named with what reads and what it counts as; it is still read
// as the stored form has it (a Boolean other than "True" is false, an adjacency other than 1
// is not adjacent). What the pages and the saves write reads without a word, in either locale.
TEST_F(ConfigPersistence, AFlagThatDoesNotReadIsNamed) {
    const struct {
        std::int32_t test;
        const char* key;
        const char* text;
        const char* said;  // "" when it reads
    } cases[] = {
        {300, "MachineAdjacent0", "1", ""},
        {300, "MachineAdjacent0", "0", ""},
        {300, "MachineAdjacent0", "1.0", ""},
        {300, "MachineAdjacent0", "", ""},
        {300, "MachineAdjacent0", "yes", "0 or 1 expected (1 adjacent); it counts as not adjacent"},
        {300, "MachineAdjacent0", "True",
         "0 or 1 expected (1 adjacent); it counts as not adjacent"},
        {300, "MachineAdjacent0", "2", "0 or 1 expected (1 adjacent); it counts as not adjacent"},
        {300, "MachineAdjacent0", "1,0", "0 or 1 expected (1 adjacent); it counts as not adjacent"},
        {200, "NumberOfExposures0", "abc", "0 or 1 expected (1 imports the waveform)"},
        {200, "PassFailRadioAccuracyKVP0", "3", ""},
        {200, "PassFailRadioAccuracyKVP0", "5",
         "1, 2, 3 or 4 expected; it counts as 4 (both errors judged)"},
        {200, "TVADCF", "True", ""},
        {200, "TVADCF", "False", ""},
        {200, "TVADCF", "", ""},
        {200, "TVADCF", "true", "True or False expected; False is taken"},
        {200, "OverridePrint", "yes", "True or False expected; False is taken"},
        {200, "MeasurementIncludeDelay", "1", ""},
        {200, "MeasurementIncludeDelay", "abc", "0 or 1 expected; 0 is taken"},
        {300, "MachineKV", "80,5", ""},
        {300, "MachineKV", "abc",
         "a number expected; it is not taken, and what is computed from it is not judged"},
        // No value of a configuration is a percentage; a fraction is from 0 to 1, a factor
        // above 0.
        {300, "MachineKV", "80%",
         "a number expected, without \"%\" (no value of a configuration is a percentage); it "
         "is not taken, and what is computed from it is not judged"},
        {1100, "GlandularFraction", "1%",
         "a fraction from 0 to 1 expected (0.5 for half), without \"%\" (no value of a "
         "configuration is a percentage); it is left empty, and what is computed from it is not "
         "judged"},
        {1100, "GlandularFraction", "1", ""},
        {1100, "GlandularFraction", "1.5",
         "a fraction from 0 to 1 expected (0.5 for half); it is left empty, and what is "
         "computed from it is not judged"},
        {1100, "CorrectionFactor", "100%",
         "a factor above 0 expected, without \"%\" (no value of a configuration is a "
         "percentage); it is left empty, and what is computed from it is not judged"},
        {1100, "CorrectionFactor", "0",
         "a factor above 0 expected; it is left empty, and what is computed from it is not "
         "judged"},
        {1100, "TVTemperature", "22 C", "a number expected; the value it had stays"},
        // A count reads as digits alone, as "NumberOfExposures" does.
        {200, "MeasurementPercentKV", "10", ""},
        {200, "MeasurementPercentKV", "10.0", "a whole number from 0 to 255 expected; 10 is taken"},
        {200, "MeasurementPercentKV", "+3", "a whole number from 0 to 255 expected; 3 is taken"},
        // A choice is one of its codes: any other is told with the codes, and what was taken.
        {100, "MeasurementExposure", "2", ""},
        {100, "MeasurementExposure", " 1 ", ""},
        {100, "MeasurementExposure", "Gy", "1 (R) or 2 (Gy) expected; 1 is taken"},
        {100, "MeasurementExposure", "0", "1 (R) or 2 (Gy) expected; 1 is taken"},
        {100, "SDDUnit", "5", "1 (centimetres) or 2 (inches) expected; 1 is taken"},
        {200, "SDDUnit", "inches", "1 (centimetres) or 2 (inches) expected"},
        {100, "TVDoseUnit", "2", ""},
        {100, "TVDoseUnit", "5", "0 (R), 1 (Gy) or 2 (C) expected; 5 is taken"},
        {1100, "NominalKV", "28", ""},
        {1100, "NominalKV", "high",
         "a number expected; it is left empty, and what is computed from it is not judged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.text);
        host::errorReporter().Clear();
        auto config = made(c.test);
        config->Load(element({{"NumberOfExposures", "1"},
                              {"MachineKV0", "80"},
                              {"MachinemAs0", "10"},
                              {c.key, c.text},
                              {"MachineKV", "80"}}),
                     nullptr);
        const auto entries = host::errorReporter().Entries();
        if (*c.said == '\0') {
            EXPECT_TRUE(entries.empty()) << host::errorReporter().Text();
            continue;
        }
        ASSERT_EQ(entries.size(), 1U) << host::errorReporter().Text();
        EXPECT_EQ(entries[0].description, std::string("The value \"") + c.key + "\" (\"" + c.text +
                                              "\") does not read: " + c.said);
    }
    // Read as the stored form has it.
    auto config = made(300);
    config->Load(element({{"NumberOfExposures", "1"}, {"MachineAdjacent0", "yes"}}), nullptr);
    EXPECT_EQ(config->GetValue(0, 2), "yes");
    config = made(200);
    config->Load(element({{"TVADCF", "true"}}), nullptr);
    EXPECT_FALSE(config->AirDensityCorrection());
}

// A count written "3.0" or "+3" is read as 3 and told; the values after it read as written.
TEST_F(ConfigPersistence, ACountNotWrittenAsDigitsIsTakenAndTheRestReads) {
    for (const char* count : {"3.0", "+3"}) {
        SCOPED_TRACE(count);
        host::errorReporter().Clear();
        auto config = made(700);
        config->Load(element({{"NumberOfExposures", count},
                              {"MachineKV0", "70"},
                              {"MachineKV1", "80"},
                              {"MachineKV2", "90"},
                              {"MachinemA0", "2"},
                              {"MachinemA1", "2"},
                              {"MachinemA2", "2"},
                              {"SDDValue", "40"}}),
                     nullptr);
        EXPECT_EQ(config->pNoOfExposures(), 3);
        EXPECT_EQ(config->GetValue(2, 2), "90");
        EXPECT_EQ(config->pSDDValue(), 40);
        const auto entries = host::errorReporter().Entries();
        ASSERT_EQ(entries.size(), 1U) << host::errorReporter().Text();
        EXPECT_EQ(entries[0].description,
                  std::string("The value \"NumberOfExposures\" (\"") + count +
                      "\") does not read: a whole number from 0 to 255 expected; 3 is taken");
    }
}

// A count that does not read is told and kept as written; the test runs the count it had (its
// default), never 0 nor a count made up from the text, and the values after it read.
TEST_F(ConfigPersistence, ACountThatDoesNotReadKeepsTheTestsDefault) {
    const std::int32_t held = made(700)->pNoOfExposures();
    ASSERT_GT(held, 0);
    for (const char* count : {"three", "300", "-1", ""}) {
        SCOPED_TRACE(count);
        host::errorReporter().Clear();
        auto config = made(700);
        config->Load(
            element({{"NumberOfExposures", count}, {"MachineKV0", "70"}, {"MachinemA0", "2"}}),
            nullptr);
        EXPECT_EQ(config->pNoOfExposures(), held);
        EXPECT_EQ(config->GetValue(0, 2), "70");
        ASSERT_NE(config->Unread("NumberOfExposures"), nullptr);
        const auto entries = host::errorReporter().Entries();
        ASSERT_EQ(entries.size(), 1U) << host::errorReporter().Text();
        EXPECT_EQ(entries[0].description,
                  std::string("The value \"NumberOfExposures\" (\"") + count +
                      "\") does not read: a whole number from 0 to 255 expected; the test keeps "
                      "its default count");
    }
}

// Every value that does not read is saved as written, whether its reading took it or not,
// while no edit replaced it: what the person wrote never leaves the record.
TEST_F(ConfigPersistence, EveryValueThatDoesNotReadIsSavedAsWritten) {
    const struct {
        std::int32_t test;
        const char* key;
        const char* text;
    } cases[] = {
        {100, "NumberOfExposures", "three"},  // not read: the test's default count
        {100, "NumberOfExposures", "3.0"},    // read as 3
        {200, "SDDUnit", "abc"},              // not read: the value it had stays
        {200, "MeasurementDelay", "1.5e9"},
        {200, "MeasurementIncludeDelay", "abc"},  // read as 0
        {200, "TVADCF", "true"},                  // read as False
        {100, "MachineKV", "80 kV"},
        {300, "MachineAdjacent0", "yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.text);
        host::errorReporter().Clear();
        auto config = made(c.test);
        config->Load(std::string_view(c.key) == "NumberOfExposures"
                         ? element({{c.key, c.text}})
                         : element({{"NumberOfExposures", "1"}, {c.key, c.text}}),
                     nullptr);
        const auto saved = config->Save(std::make_shared<host::DataDocument>());
        ASSERT_TRUE(saved);
        ASSERT_TRUE(saved->FindChild(c.key, 0));
        EXPECT_EQ(saved->FindChild(c.key, 0)->Text(), c.text);
    }
    // An edit replaces it.
    auto config = made(100);
    config->Load(element({{"NumberOfExposures", "three"}}), nullptr);
    config->pNoOfExposures(7);
    EXPECT_EQ(config->Save(document)->FindChild("NumberOfExposures", 0)->Text(), "7");
}

// A value the configuration leaves out holds the test's default and is known to: saved, it
// stays left out, so that results read back know it too; an edit sets it.
TEST_F(ConfigPersistence, AValueLeftOutIsKnownAndStaysLeftOut) {
    auto config = made(900);
    config->Load(element({{"NumberOfExposures", "1"}, {"MachineTime", "200"}}), nullptr);
    EXPECT_TRUE(config->LeftOut("MachineKV"));
    EXPECT_EQ(config->pMachineKV(), 25);
    EXPECT_FALSE(config->LeftOut("MachineTime"));
    EXPECT_FALSE(config->LeftOut("NominalKV"));  // not a field of test 900
    const auto saved = config->Save(document);
    EXPECT_FALSE(saved->FindChild("MachineKV", 0));
    EXPECT_EQ(saved->FindChild("MachineTime", 0)->Text(), "200");
    auto again = made(900);
    again->Load(saved, nullptr);
    EXPECT_TRUE(again->LeftOut("MachineKV"));
    EXPECT_EQ(again->pMachineKV(), 25);
    again->pMachineKV(28);
    EXPECT_FALSE(again->LeftOut("MachineKV"));
    EXPECT_EQ(again->Save(document)->FindChild("MachineKV", 0)->Text(), "28");
    // A copy knows it too.
    const auto copy = std::dynamic_pointer_cast<CConfigCommon>(config->Clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->LeftOut("MachineKV"));
}

TEST_F(ConfigPersistence, ForeignElementsAreRefusedToTheCaller) {
    auto config = made(200);
    config->TestGuideConfig()->Flags(0);
    config->pSDDValue(50);
    for (const auto& foreign :
         {element({{"SDDValue", "10"}}, "plugindata"), document->CreateElement("PlugInData")}) {
        EXPECT_EQ(errorNumberOf([&] { config->Load(foreign, nullptr); }), kForeign);
        EXPECT_EQ(config->pSDDValue(), 50);
        EXPECT_EQ(config->TestGuideConfig()->Flags(), 3);
    }
    EXPECT_EQ(errorNumberOf([&] { config->Load(nullptr, nullptr); }), kForeign);
    EXPECT_EQ(errorNumberOf([&] { config->Save(nullptr); }), kNotCreated);
}

TEST_F(ConfigPersistence, ThroughAHostElementAndAFile) {
    const auto path = runtime.folder() / "template.xml";
    {
        auto core = std::make_shared<host::TestElementCore>();
        core->Initialize("Halvex", 700, 700);
        auto config = made(700);
        config->SetValue(0, 2, "95");
        config->TestGuideConfig()->Flags(2);
        core->Configuration(config);
        auto doc = std::make_shared<host::DataDocument>();
        doc->RootElement(core->Save(doc, 0));
        doc->SaveFile(path.string());
    }
    auto doc = std::make_shared<host::DataDocument>();
    doc->LoadFile(path.string());
    auto core = std::make_shared<host::TestElementCore>();
    core->Initialize("Halvex", 700, 700);
    auto config = made(700);
    core->Configuration(config);
    core->Load(doc->RootElement(), nullptr);
    EXPECT_EQ(config->GetValue(0, 2), "95");
    EXPECT_EQ(config->TestGuideConfig()->Flags(), 2);
}

}  // namespace
}  // namespace testlib
