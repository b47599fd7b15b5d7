// The instrument test result: its rows per test and detector kind, the exposure records
// written into them, its evaluation against host standards, its stored element, its list for
// the host and the views, its waveforms and its printed table.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IElementFilter.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/RegistryAccess.h>
#include <host/ServiceRecord.h>
#include <host/Standards.h>
#include <host/TestElementCore.h>
#include <host/report/testing/RecordingReport.h>
#include <platform/testing/PrivateRuntime.h>

#include "../../../automation/tests/test_support.h"
#include "../src/ResultConfig.h"
#include "fake_config.h"
#include "testlib/CLimitData.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/ExposureRecord.h"
#include "testlib/MMiscUtils.h"
#include "testlib/RegistrySettings.h"

namespace testlib {
namespace {

// An element with its configuration, limits (one standard "IEC") and result.
struct Element {
    std::shared_ptr<host::TestElementCore> owner = std::make_shared<host::TestElementCore>();
    std::shared_ptr<CConfigCommon> config;
    std::shared_ptr<CLimitData> limits = std::make_shared<CLimitData>();
    std::shared_ptr<CResultCommon> result = std::make_shared<CResultCommon>();
    std::shared_ptr<host::IStandard> iec;

    Element(std::int32_t testID, std::int32_t kind) {
        config = testing::configFor(testID, kind);
        owner->Initialize("Halvex", testID, 0);
        owner->Configuration(config);
        owner->Limits(limits);
        owner->Result(result);
        owner->Filter()->Flags(1);
        bool dialog = true;
        limits->SetOwner(owner, dialog);
        std::string id = "IEC";
        std::string name = "IEC";
        iec = limits->CreateStandard(id, name);
    }
    void init() { result->Initialize(config); }
    // Limits of one key in "IEC" (host indexes: high, low).
    // form: the limits' form ("Y", or "CV" for a coefficient of variation).
    void limit(const std::string& key, const std::string& high, const std::string& low,
               const std::string& form = "Y") {
        const auto results = iec->ExpectedResults();
        std::shared_ptr<host::ExpectedResult> er;
        for (std::int32_t i = 1; i <= results->Count() && !er; ++i) {
            if (results->Item(i)->Key() == key) {
                er = std::dynamic_pointer_cast<host::ExpectedResult>(results->Item(i));
                er->Initialize(key, results->Item(i)->Unit(), high, low);
            }
        }
        if (!er) {
            er = std::make_shared<host::ExpectedResult>();
            er->Initialize(key, "", high, low);
            iec->AddExpectedResult(er);
        }
        er->LimitType(0, form);
        er->LimitType(1, form);
    }
    void store(const std::string& record, std::int32_t kind, std::uint8_t exposure) {
        result->StoreResult(record, kind);
        result->UpdateStatus(owner, limits->Standards(), exposure, false);
    }
    void all() { result->UpdateAllStatus(owner, limits->Standards(), false); }
    std::vector<std::string> keys() const {
        std::vector<std::string> k;
        for (const auto& row : *result->Rows()) {
            k.push_back(row->Key());
        }
        return k;
    }
    std::shared_ptr<CMeasurement> row(const std::string& key) const {
        return result->Rows()->Item(key);
    }
};

std::string valueText(const automation::Variant& v) {
    return v.isEmpty() ? std::string() : automation::CStr(v);
}

// A test-100 detector record: flag, seven readings, seven averages, seven variations.
std::string record100(const std::string& kvp) {
    return "0," + kvp + ",81,80,1.2,4.5,100,2.8,80,81,80,1.2,4.5,100,2.8,1,1,1,1,1,1,1";
}

class Result : public automation::testing::UnderLocale {
  protected:
    void SetUp() override {
        host::errorReporter().Clear();
        automation::clearPendingHostError();
        ReportStandards().assign(1, nullptr);
    }
    platform::testing::PrivateRuntime runtime_;
};
AUTOMATION_UNDER_BOTH_LOCALES(Result);

// The kV rows carry the kV the exposures were set to: the AEC test's nominal kV (none when
// left empty), the machine kV elsewhere.
TEST_P(Result, KVRowsCarryTheKVTheTestSets) {
    struct Case {
        std::int32_t testID;
        const char* nominal;
        std::optional<double> set;
    };
    const Case cases[] = {
        {1100, "28", 28.0}, {1100, "27.5", 27.5}, {1100, " ", std::nullopt}, {100, "28", 80.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.testID) + " nominal \"" + c.nominal + "\"");
        Element e(c.testID, 1);
        e.config->pMachineKV(80);
        e.config->pNominalKV(c.nominal);
        e.init();
        for (const char* key : {"kVp Avg", "kVp Max", "kV PPV"}) {
            const automation::Variant preset = e.row(key)->PresetValue();
            EXPECT_EQ(preset.isEmpty(), !c.set) << key;
            if (c.set) {
                EXPECT_DOUBLE_EQ(automation::CDbl(preset), *c.set) << key;
            }
        }
    }
}

TEST_P(Result, RowsPerTestAndDetectorKind) {
    Element linearity(300, 1);
    linearity.init();
    auto k = linearity.keys();
    EXPECT_EQ((std::vector<std::string>(k.begin(), k.begin() + 3)),
              (std::vector<std::string>{"Import Waveform", "Adjacent", "kVp Avg"}));
    Element meter(300, 2);
    meter.init();
    EXPECT_EQ(meter.keys(), (std::vector<std::string>{"Import Waveform", "ER mA", "ER mAs",
                                                      "ER mAsPulse", "ER DosemAs"}));
    Element rate(200, 3);
    rate.config->TVMode(1);
    rate.config->TVDoseUnit(2);  // coulomb: the rate row is in amperes
    rate.init();
    k = rate.keys();
    EXPECT_EQ(k[1], "Exposure Rate");
    EXPECT_EQ(rate.row("Exposure Rate")->Unit(), "A");
    Element rate700(700, 1);
    rate700.config->MeasurementMode(3);
    rate700.config->MeasurementTimeUnit(2);
    rate700.init();
    EXPECT_EQ(rate700.keys()[5], "ER Maxi. Exposure Rate");
    EXPECT_EQ(rate700.row("Exposure Time")->Unit(), "22209::sec");
    EXPECT_EQ(rate700.keys().back(), "Mode");

    Element kind4(100, 4);
    kind4.init();
    k = kind4.keys();
    ASSERT_EQ(k.size(), 34U);
    EXPECT_EQ(k[8], "ER mA");
    EXPECT_EQ(k[12], "ER Avg kVp Avg");
    Element kind4at200(200, 4);
    kind4at200.config->GeneratorSetup(2);
    kind4at200.init();
    k = kind4at200.keys();
    EXPECT_EQ(k[8], "ER RA Percentage kVp Avg Error");
    EXPECT_EQ(k[11], "ER mA");
    // The pulsed fluoroscopy record's pulse rows follow the time row.
    Element pulsed(500, 1);
    pulsed.config->MeasurementMode(3);
    pulsed.config->MeasurementFluoroType(2);
    pulsed.init();
    k = pulsed.keys();
    EXPECT_EQ(k[7], "Pulse Rate");
    EXPECT_EQ(k[8], "Pulse Width");
    EXPECT_EQ(k[9], "HVL");
}

// A dosimeter's rate and its average carry the unit the dosimeter sends them in: per second,
// minute, hour or pulse of its dose unit; a charge per second is the ampere, per minute not.
TEST_P(Result, DosimeterRatesAreInTheUnitTheyAreSentIn) {
    struct Case {
        std::int32_t dose, rate;
        const char* unit;
    };
    const Case cases[] = {{0, 0, "R/Sec"},  {0, 1, "R/Min"},  {0, 2, "R/Hour"},  {0, 3, "R/Pulse"},
                          {1, 0, "Gy/Sec"}, {1, 1, "Gy/Min"}, {1, 2, "Gy/Hour"}, {1, 3, "Gy/Pulse"},
                          {2, 0, "A"},      {2, 1, "C/Min"},  {2, 2, "C/Hour"},  {2, 3, "C/Pulse"},
                          {2, 4, "A"}};
    for (const Case& c : cases) {
        Element e(100, 3);
        e.config->TVDoseUnit(c.dose);
        e.config->TVDoseRateUnit(c.rate);
        e.init();
        EXPECT_EQ(e.row("Exposure Rate")->Unit(), c.unit) << c.dose << "," << c.rate;
        EXPECT_EQ(e.row("ER Avg Exposure Rate")->Unit(), c.unit) << c.dose << "," << c.rate;
    }
}

// Test 1100's deviation and skin exposure are in the unit of the mean exposure they come from.
TEST_P(Result, AecExposuresCarryTheirUnit) {
    struct Case {
        std::int32_t kind, exposureUnit, doseUnit;
        const char* unit;
    };
    const Case cases[] = {{1, 1, 0, "22020::R"},
                          {1, 2, 0, "22021::Gy"},
                          {3, 1, 0, "R"},
                          {3, 1, 1, "Gy"},
                          {3, 1, 2, "C"}};
    for (const Case& c : cases) {
        Element e(1100, c.kind);
        e.config->MeasurementExposure(c.exposureUnit);
        e.config->TVDoseUnit(c.doseUnit);
        e.init();
        for (const char* key :
             {"ER Standard Deviations", "ER Inverse Square Corrected Skin Exposure"}) {
            EXPECT_EQ(e.row(key)->Unit(), c.unit) << c.kind << " " << key;
        }
    }
}

TEST_P(Result, ExposureRecords) {
    Element accuracy(200, 1);
    accuracy.init();
    accuracy.row("ER RA Percentage kVp Avg Error")->Value("kept");
    accuracy.result->StoreResult("1,80.2,81.0,79.9,1.23,4.5,100,2.8", 1);
    EXPECT_EQ(valueText(accuracy.row("Import Waveform")->Value()), "1");
    EXPECT_EQ(valueText(accuracy.row("kVp Avg")->Value()), "80.2");
    EXPECT_EQ(valueText(accuracy.row("HVL")->Value()), "2.8");
    EXPECT_EQ(valueText(accuracy.row("ER RA Percentage kVp Avg Error")->Value()), "kept");
    accuracy.result->StoreResult("", 1);
    EXPECT_EQ(valueText(accuracy.row("kVp Avg")->Value()), "80.2");

    std::string detector = record100("80");
    detector.replace(detector.find("1.2"), 3, "1300");
    Element first(100, 4);  // exposure first, then the mAs
    first.init();
    first.result->StoreResult(detector, 1);
    first.result->StoreResult("0,100,20,0.1,x", 3);
    const auto dose = first.row("ER DosemAs")->Value();
    EXPECT_TRUE(dose.isString());
    EXPECT_EQ(dose.toString(), "65");
    first.row("Exposure")->Value(std::string());
    first.result->StoreResult("0,100,3,0.1,x", 3);  // no exposure stored: nothing derived
    EXPECT_EQ(first.row("ER DosemAs")->Value().toString(), "65");

    Element second(100, 4);  // mAs first, then the exposure
    second.init();
    second.result->StoreResult("0,100,20,0.1,x", 3);
    EXPECT_EQ(valueText(second.row("ER DosemAs")->Value()), "") << "no dose yet: not 0";
    second.result->StoreResult(detector, 1);
    EXPECT_EQ(second.row("ER DosemAs")->Value(), automation::Variant(65.0));
    second.row("ER mAs")->Value(std::string("3"));
    detector.replace(detector.find("1300"), 4, "1");
    second.result->StoreResult(detector, 1);
    EXPECT_EQ(second.row("ER DosemAs")->Value().toDouble(), 0.333333333333333);

    Element empty(200, 2);
    empty.init();
    empty.result->StoreResult("0,5,,1", 3);
    EXPECT_EQ(empty.row("ER mAs")->Value(), automation::Variant(0.0));

    Element rate(700, 4);
    rate.init();
    rate.row("ER Maxi. Exposure Rate")->Value("9");
    rate.result->StoreResult("0,12.5,3,0.1,0", 3);
    EXPECT_EQ(valueText(rate.row("ER mA")->Value()), "12.5");
    EXPECT_EQ(valueText(rate.row("ER Maxi. Exposure Rate")->Value()), "9");
    EXPECT_EQ(rate.row("ER Maxi. Exposure Rate")->ValueType(), 1);
}

TEST_P(Result, NotApplicableAndNothingStored) {
    Element e(200, 1);
    e.init();
    RegistrySettings::kVpL38(1);
    e.result->UpdateStatus(e.owner, nullptr, 1, true);
    EXPECT_EQ(e.result->Status(), 3);
    EXPECT_EQ(RegistrySettings::kVpL38(), 0);
    EXPECT_FALSE(e.result->Snapshot(0));
    auto record = std::dynamic_pointer_cast<host::ServiceRecord>(e.result->ServiceRecord());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Code(), "NA");

    Element never(200, 1);
    never.init();
    never.all();
    EXPECT_EQ(never.result->Status(), 0);  // nothing stored is no pass
    never.store("1,80,81,80,1,4,100,2.8,1,1", 1, 0);
    EXPECT_EQ(never.result->StoredExposureCount(), 0);
    EXPECT_FALSE(never.result->Snapshot(0));

    Element marked(500, 1);
    marked.init();
    marked.store("0,ol,81,80,1,4,100,2.8,1", 1, 1);
    EXPECT_EQ(marked.result->Status(), 2);
    EXPECT_EQ(marked.row("kVp Avg")->Status(), 2);
}

// A kVp accuracy of one exposure 5 % and 1 kV off, both errors listed at 2 (the percentage
// fails, the absolute passes), under the exposure's pass/fail criterion (1 the percentage,
// 2 the absolute error, 3 either, 4 both).
Element accuracyUnderCriterion(const char* choice) {
    Element e(200, 1);
    e.config->SetValue(0, 3, choice);
    e.limit("ER RA Percentage kVp Avg Error", "2", "");
    e.limit("ER RA Absolute kVp Avg Error", "2", "");
    e.init();
    e.store("1,80,81,80,1,4,100,2.8,5,1", 1, 1);
    return e;
}

TEST_P(Result, AccuracyChoices) {
    for (const auto& [choice, expected] :
         {std::pair{"1", 2}, {"2", 1}, {"3", 1}, {"4", 2}, {"0", 2}}) {
        Element e = accuracyUnderCriterion(choice);
        EXPECT_EQ(e.result->Status(), expected) << choice;
        e.all();
        EXPECT_EQ(e.result->Status(), expected) << choice;
    }
}

// A criterion's error that no limit bounds judged nothing: the exposure is no pass on it. One
// exposure 5 % and 1 kV off; "" leaves the error's limit out.
TEST_P(Result, ACriterionsErrorWithoutALimitIsNotJudged) {
    struct Case {
        const char* choice;
        const char* percent;
        const char* absolute;
        std::int32_t status;
    };
    const Case cases[] = {
        {"3", "2", "", 0}, {"3", "6", "", 1}, {"3", "", "0.5", 0}, {"3", "2", "0.5", 2},
        {"3", "", "2", 1}, {"2", "2", "", 0}, {"2", "6", "", 0},   {"1", "", "2", 0},
        {"1", "6", "", 1}, {"4", "2", "", 2}, {"4", "6", "", 1},   {"4", "", "2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("choice ") + c.choice + " % " + c.percent + " kV " + c.absolute);
        Element e(200, 1);
        e.config->SetValue(0, 3, c.choice);
        if (*c.percent != '\0') {
            e.limit("ER RA Percentage kVp Avg Error", c.percent, "");
        }
        if (*c.absolute != '\0') {
            e.limit("ER RA Absolute kVp Avg Error", c.absolute, "");
        }
        e.init();
        e.store("1,80,81,80,1,4,100,2.8,5,1", 1, 1);
        EXPECT_EQ(e.result->Status(), c.status);
        e.all();
        EXPECT_EQ(e.result->Status(), c.status);
        if (c.status == 0) {
            EXPECT_THAT(e.result->StatusText(),
                        ::testing::HasSubstr("Error\" is not judged: no limit of the selected "
                                             "standards bounds it, and the exposure's pass/fail "
                                             "criterion \""));
        }
    }
}

// The kVp errors against the set kV, from the reading to the verdict: a set kV of 0, below 0
// or none gives no error to judge, and the element is not passed under any kVp choice.
TEST_P(Result, KvErrorsAgainstNoSetKvAreNotJudged) {
    struct Case {
        const char* setKv;
        const char* choice;
        std::int32_t status;
    };
    const Case cases[] = {
        {"80", "1", 1}, {"80", "3", 1}, {"0", "1", 0}, {"-0", "1", 0}, {"-80", "1", 0},
        {"", "1", 0},   {"0", "2", 0},  {"0", "3", 0}, {"0", "4", 0},  {"75", "1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setKv) + " choice " + c.choice);
        Element e(200, 1);
        e.config->SetValue(0, 3, c.choice);
        e.config->SetValue(0, 4, c.setKv);
        e.limit("ER RA Percentage kVp Avg Error", "5", "-5");
        e.limit("ER RA Absolute kVp Avg Error", "4", "-4");
        e.init();
        const DataReadings readings{"80", "81", "80", "1", "4", "100", "", "", "", "2.8"};
        e.store(BuildExposureRecord(*e.config, 200, 0, false, {}, readings), 1, 1);
        EXPECT_EQ(e.result->Status(), c.status);
        // A look at the result while the run goes saves it, which keeps an empty number as a
        // text: the judgement over the run is the same.
        EXPECT_TRUE(e.result->Save(std::make_shared<host::DataDocument>()));
        e.all();
        EXPECT_EQ(e.result->Status(), c.status);
        if (c.status == 0) {
            EXPECT_EQ(valueText(e.row("ER RA Percentage kVp Avg Error")->Value()), "");
            EXPECT_EQ(valueText(e.row("ER RA Absolute kVp Avg Error")->Value()), "");
            EXPECT_EQ(e.result->Snapshot(0)->Item("ER RA Percentage kVp Avg Error")->Status(),
                      c.choice == std::string("2") ? 1 : 0);
        }
    }
}

TEST_P(Result, LinearityFollowsTheAdjacency) {
    Element e(300, 1);
    e.limit("ER Adjacent", "0.1", "");
    e.limit("ER Non Adjacent", "0.2", "");
    e.init();
    e.store("1,1,80,81,80,1,4,100,2.8,1,0.5", 1, 1);
    EXPECT_EQ(e.result->Status(), 1);  // exposure 1 has no comparison
    e.store("1,1,80,81,80,1,4,100,2.8,1,0.15", 1, 2);
    EXPECT_EQ(e.result->Snapshot(1)->Item(11)->Key(), "ER Adjacent");
    EXPECT_EQ(e.result->Status(), 2);
    e.all();
    EXPECT_EQ(e.result->Status(), 2);
    std::string zero = "0";
    e.result->SetValue(1, 2, zero);
    e.all();
    EXPECT_EQ(e.result->Snapshot(1)->Item(11)->Key(), "ER Non Adjacent");
    EXPECT_EQ(e.result->Status(), 1);
    EXPECT_EQ(e.result->UpdateAdjacentResult(e.owner, 1, 1), 1);
    EXPECT_EQ(e.result->UpdateAdjacentResult(e.owner, 2, 1), 0);
    EXPECT_EQ(e.result->UpdateAdjacentResult(e.owner, 5, 1), -1);
}

// A test reads "pass" only when every row a limit of the selected standards was meant to judge
// had a value and was judged; otherwise it is not evaluated, with why, unless a row failed.
TEST_P(Result, NoPassOnWhatALimitDidNotJudge) {
    struct Case {
        const char* name;
        std::int32_t test;
        std::function<void(Element&)> make;  // limits and configuration
        std::vector<std::string> records;    // test 300's, exposures 1, 2 ...
        std::int32_t status;
        const char* why;
    };
    const auto linearity = [](Element& e) {
        e.limit("ER Adjacent", "0.1", "-0.1");
        e.limit("ER Non Adjacent", "0.2", "-0.2");
    };
    const std::string first = "1,0,80,81,80,1,4,100,2.8,1,";
    const Case cases[] = {
        {"judged", 300, linearity, {first, "1,1,80,81,80,1,4,100,2.8,1,0.05"}, 1, ""},
        // No dose per mAs (its set-point left out): no coefficient to judge.
        {"no value",
         300,
         linearity,
         {first, "1,1,80,81,80,1,4,100,2.8,,", "1,0,80,81,80,1,4,100,2.8,1,0.05"},
         0,
         "exposure 2: \"CL\" has no value to judge"},
        {"another row failed",
         300,
         linearity,
         {first, "1,1,80,81,80,1,4,100,2.8,,", "1,1,80,81,80,1,4,100,2.8,1,0.5"},
         2,
         ""},
        // The adjacency chooses the limits: one that does not read chooses none.
        {"adjacency",
         300,
         linearity,
         {first, "1,yes,80,81,80,1,4,100,2.8,1,0.05"},
         0,
         "exposure 2: \"CL\" is not judged: its adjacency \"yes\" does not read (0 or 1 "
         "expected)"},
        {"unread limit",
         300,
         [](Element& e) {
             e.limit("ER Non Adjacent", "0.2", "-0.2");
             const auto results = e.iec->ExpectedResults();
             auto adjacent = std::make_shared<host::ExpectedResult>();
             adjacent->Initialize("ER Adjacent", "", "", "-0.1");
             adjacent->Unread(0, {"Y", "NaN", "High"});
             e.iec->AddExpectedResult(adjacent);
         },
         {first, "1,1,80,81,80,1,4,100,2.8,1,0.05"},
         0,
         "exposure 2: \"CL\" is not judged: the high limit \"NaN\" of \"ER Adjacent\" in the "
         "standard \"IEC\" does not read"},
        {"key names nothing",
         300,
         [&](Element& e) {
             linearity(e);
             e.limit("ER Adjacnt", "0.1", "-0.1");
         },
         {first, "1,1,80,81,80,1,4,100,2.8,1,0.05"},
         0,
         "the limit key \"ER Adjacnt\" of the standard \"IEC\" names no measurement of test "
         "300"},
        // A bound that reads and is broken fails whatever the other bound.
        {"unread limit, the other broken",
         300,
         [](Element& e) {
             auto adjacent = std::make_shared<host::ExpectedResult>();
             adjacent->Initialize("ER Adjacent", "", "", "-0.1");
             adjacent->Unread(0, {"Y", "NaN", "High"});
             e.iec->AddExpectedResult(adjacent);
         },
         {first, "1,1,80,81,80,1,4,100,2.8,1,-0.15"},
         2,
         "exposure 2: \"CL\" fails the bound that read; the other judged nothing: the high limit "
         "\"NaN\""},
        // Limits that judge nothing take nothing from another standard that judged.
        {"a second standard's limits judge nothing",
         300,
         [&](Element& e) {
             linearity(e);
             std::string id = "SITE";
             std::string name = "SITE";
             const auto site = e.limits->CreateStandard(id, name);
             auto lowAboveHigh = std::make_shared<host::ExpectedResult>();
             lowAboveHigh->Initialize("ER Adjacent", "", "-0.02", "0.02");
             lowAboveHigh->PassedOver("its low limit lies above its high limit");
             site->AddExpectedResult(lowAboveHigh);
         },
         {first, "1,1,80,81,80,1,4,100,2.8,1,0.05"},
         1,
         "exposure 2: \"CL\" is judged by the other standards alone: the limits of \"ER "
         "Adjacent\" in the standard \"SITE\" judge nothing: its low limit lies above its high "
         "limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e(c.test, 1);
        c.make(e);
        e.init();
        std::uint8_t n = 0;
        for (const auto& record : c.records) {
            e.store(record, 1, ++n);
        }
        // A look at the result while the run goes saves it (an empty number is kept as a text):
        // the judgement over the run is the same.
        EXPECT_TRUE(e.result->Save(std::make_shared<host::DataDocument>()));
        e.all();
        EXPECT_EQ(e.result->Status(), c.status);
        EXPECT_EQ(e.result->StatusText().substr(0, std::string(c.why).size()), c.why);
        // The second exposure's coefficient as recorded: judged by a standard exactly when its
        // status is a verdict, broken exactly when it failed, never both judged and left
        // unjudged, and a standard that judged nothing is no judge.
        const auto& cl = *e.result->Snapshot(1)->Item(e.result->Snapshot(1)->Count());
        ASSERT_TRUE(cl.Judgement());
        const RowJudgement& judgement = *cl.Judgement();
        EXPECT_EQ(!judgement.by.empty(), cl.Status() == 1 || cl.Status() == 2);
        EXPECT_EQ(!judgement.broke.empty(), cl.Status() == 2);
        EXPECT_FALSE(!judgement.by.empty() && judgement.leftUnjudged);
        for (const auto& idle : judgement.idle) {
            EXPECT_EQ(std::find(judgement.by.begin(), judgement.by.end(), idle),
                      judgement.by.end());
        }
        // Stored and read back, the reason stays with the status.
        if (c.status == 0) {
            const auto document = std::make_shared<host::DataDocument>();
            const auto saved = e.result->Save(document);
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->FindChild("Status", 0)->Text(), e.result->StatusText());
        }
    }

    // Limits of a standard spelled like the selected one, but not it, judge nothing.
    Element e(300, 1);
    e.init();
    auto alike = std::make_shared<host::Standard>();
    alike->Initialize("IEC", "IEC 2", 1);
    auto limit = std::make_shared<host::ExpectedResult>();
    limit->Initialize("ER Adjacent", "", "0.1", "-0.1");
    alike->AddExpectedResult(limit);
    e.limits->Standards()->Add(alike);
    const auto selected = std::make_shared<host::StandardCollection>();
    selected->Add(e.iec);
    e.result->StoreResult(first, 1);
    e.result->UpdateStatus(e.owner, selected, 1, false);
    e.result->UpdateAllStatus(e.owner, selected, false);
    EXPECT_EQ(e.result->Status(), 0);
    // Nothing else judged it either; one exposure of two is no whole test.
    EXPECT_EQ(e.result->StatusText(),
              "not complete: 1 of 2 exposures; the limits of the standard \"IEC\" (IEC 2) are not "
              "those of the selected "
              "standard \"IEC\" (IEC); no limit of the selected standards judged it");
}

TEST_P(Result, PerExposureAndSurveyKeys) {
    Element rate(700, 1);
    rate.config->pNoOfExposures(3);
    rate.limit("ER Maxi. Exposure Rate3", "10", "");
    rate.init();
    for (std::uint8_t n = 1; n <= 3; ++n) {
        rate.store("1,80,81,80,1,12,100,2.8,3,2", 1, n);
    }
    EXPECT_EQ(rate.result->Snapshot(2)->Item(6)->Key(), "ER Maxi. Exposure Rate3");
    EXPECT_EQ(rate.result->Snapshot(2)->Item(6)->Status(), 2);
    // Exposure 1's rate, whose own limit the standard left out, is not judged (status 0).
    EXPECT_EQ(rate.result->Snapshot(0)->Item(6)->Status(), 0);
    rate.all();
    EXPECT_EQ(rate.result->Status(), 2);

    // (over two exposures: a coefficient of variation over one reading is none)
    Element mammo(900, 1);
    mammo.config->pNoOfExposures(2);
    mammo.limit("ER Percentage Error", "5", "");
    mammo.limit("ER CV", "0.05", "");
    mammo.init();
    mammo.store("1,28,29,28,1,4,100,0.3,28,0.1,28,0.1,0,1.4,2,0.09", 1, 1);
    mammo.store("1,28,29,28,1,4,100,0.3,28,0.1,28,0.1,0,1.4,2,0.09", 1, 2);
    mammo.all();
    EXPECT_EQ(RegistrySettings::kVpL36(), 2);
    EXPECT_EQ(RegistrySettings::kVpL38(), 1);
    EXPECT_EQ(RegistrySettings::kVpL39(), 2);
    // Only the kVp test measures the survey's kVp rows: another test judged leaves them.
    rate.all();
    EXPECT_EQ(RegistrySettings::kVpL36(), 2);
    EXPECT_EQ(RegistrySettings::kVpL38(), 1);
    EXPECT_EQ(RegistrySettings::kVpL39(), 2);
}

// A dosimeter's record keys each exposure's rate "Exposure Rate": the all-in-one detector's rate
// keys (test 700's maximum rates, test 1200's) judge none of its rows, and say which key does;
// another detector's rows take them.
TEST_P(Result, DetectorRateKeysSayTheyDoNotApplyToADosimetersRows) {
    for (const std::int32_t kind : {1, 3}) {
        Element rate(700, kind);
        rate.config->pNoOfExposures(2);
        rate.limit("ER Maxi. Exposure Rate1", "10", "");
        rate.limit("ER Maxi. Exposure Rate2", "10", "");
        rate.init();
        const auto idle = rate.limits->IdleLimits(rate.limits->Standards(), 700);
        if (kind == 1) {
            EXPECT_TRUE(idle.empty()) << idle.front();
            continue;
        }
        EXPECT_EQ(idle, (std::vector<std::string>{
                            "the limit key \"ER Maxi. Exposure Rate1\" of the standard \"IEC\" "
                            "does not apply to the dosimeter's rows: \"ER Exposure Rate\" judges "
                            "them",
                            "the limit key \"ER Maxi. Exposure Rate2\" of the standard \"IEC\" "
                            "does not apply to the dosimeter's rows: \"ER Exposure Rate\" judges "
                            "them"}));
    }
    // Test 1200's rates are the all-in-one detector's too.
    Element output(1200, 3);
    output.limit("ER Exposure Rate(mR/sec)", "", "800");
    output.init();
    EXPECT_EQ(output.limits->IdleLimits(output.limits->Standards(), 1200),
              (std::vector<std::string>{
                  "the limit key \"ER Exposure Rate(mR/sec)\" of the standard \"IEC\" does not "
                  "apply to the dosimeter's rows: \"ER Exposure Rate\" judges them"}));
}

// Each exposure's rate judged by a limit of its own: once one failed, the test is failed so
// far after every later exposure, whatever the later ones give (12 each).
TEST_P(Result, AnExposureThatFailedKeepsTheTestFailedSoFar) {
    struct Case {
        const char* highs[3];
        std::int32_t soFar[3];
    };
    const Case cases[] = {
        {{"10", "20", "20"}, {2, 2, 2}},
        {{"20", "10", "20"}, {1, 2, 2}},
        {{"20", "20", "20"}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Element rate(700, 1);
        rate.config->pNoOfExposures(3);
        for (int n = 0; n < 3; ++n) {
            rate.limit("ER Maxi. Exposure Rate" + std::to_string(n + 1), c.highs[n], "");
        }
        rate.init();
        for (std::uint8_t n = 1; n <= 3; ++n) {
            rate.store("1,80,81,80,1,12,100,2.8,3,2", 1, n);
            EXPECT_EQ(rate.result->Status(), c.soFar[n - 1])
                << c.highs[0] << " " << c.highs[1] << ": exposure " << int(n);
        }
    }
}

TEST_P(Result, ReproducibilityRedoAndGaps) {
    Element e(100, 1);
    e.limit("ER kVp Avg", "0.05", "", "CV");
    e.init();
    e.store(record100("80"), 1, 1);
    e.result->Rows()->Item(std::string("ER kVp Avg"))->Value("0.5");  // fails if judged
    e.store(record100("80"), 1, 2);
    e.store(record100("80"), 1, 3);
    e.all();
    // Progress over the series, judged by the last exposure's.
    EXPECT_EQ(e.result->Snapshot(0)->Item(std::string("ER kVp Avg"))->Status(), 0);
    EXPECT_EQ(e.result->Snapshot(2)->Item(std::string("ER kVp Avg"))->Status(), 2);

    // A redo of exposure 2 refreshes its snapshot only.
    e.result->StoreResult(record100("90"), 1);
    e.result->UpdateStatus(e.owner, e.limits->Standards(), 2, false);
    EXPECT_EQ(e.result->StoredExposureCount(), 3);
    EXPECT_EQ(e.result->CurrentExposureNumber(), 2);
    EXPECT_EQ(valueText(e.result->Snapshot(1)->Item(2)->Value()), "90");
    EXPECT_EQ(valueText(e.result->Snapshot(2)->Item(2)->Value()), "80");
    EXPECT_EQ(e.result->GetMeasurementValue(1, 2), "90");  // snapshot index, not exposure
    EXPECT_EQ(e.result->GetMeasurementValue(2, 2), "80");
    EXPECT_EQ(e.result->GetMeasurementValue(0, 2), "");

    Element gap(200, 1);
    gap.init();
    gap.store("1,80,81,80,1,4,100,2.8,1,1", 1, 1);
    gap.store("1,82,81,80,1,4,100,2.8,1,1", 1, 3);
    ASSERT_TRUE(gap.result->Snapshot(1));
    EXPECT_TRUE(gap.result->Snapshot(1)->Item(2)->Value().isEmpty());
    EXPECT_EQ(gap.result->Snapshot(1)->Item(2)->Status(), 0);
    gap.result->WaveformType(1);
    EXPECT_TRUE(gap.result->ExposureWaveform(2));
    automation::Array<std::string> column;
    gap.result->GetMeasurementColumn(2, column);
    ASSERT_EQ(column.UBound(), 2);
    EXPECT_EQ(column(0), "80");
    EXPECT_EQ(column(2), "82");
}

// A series is judged as it is stored. Tests 900 and 1100 give every stored exposure the latest
// error, coefficient of variation and glandular dose with its status, so none reads "pass"
// beyond its limit; test 100 judges every exposure's values over the series by their limits,
// but its coefficients of the kV readings ("ER kV ...") by the last exposure alone, the earlier
// ones being progress (stored not evaluated).
TEST_P(Result, SeriesAreJudgedAsStored) {
    struct Case {
        std::int32_t test;
        std::int32_t kind;
        const char* row;     // its key, the limit's too
        const char* limit;   // its form, high and low limit ("-": none)
        const char* values;  // the row's value as each exposure stores it
        const char* soFar;   // the test's status after each exposure
        const char* stored;  // each exposure's status once all are stored, judged whole
        std::int32_t status;
    };
    const Case cases[] = {
        {900, 1, "ER Percentage Error", "Y 5 -5", "5 5.21 5.42", "122", "222", 2},
        {900, 1, "ER Percentage Error", "Y 5 -5", "5.5 5.21 4.9", "221", "111", 1},
        {900, 1, "ER CV", "Y 0.02 -", "0 0.03 0.01", "121", "111", 1},
        {1100, 1, "ER Coefficient of Variation Exposure", "Y 0.05 -", "0 0.02 0.07", "112", "222",
         2},
        {1100, 1, "ER Computed Average Glandular Dose", "Y 300 -", "310 290", "21", "11", 1},
        // Test 100: a coefficient of the dose fails the test wherever it broke its limit ...
        // (exposure 1's coefficient, over one reading, is none: not judged, as test 100's
        // coefficients of the kV readings before the last exposure)
        {100, 1, "ER Exposure", "CV 0.05 -", "0 0.07 0.03", "122", "021", 2},
        {100, 1, "ER Exposure", "CV 0.05 -", "0 0.03 0.03 0.07", "1112", "0112", 2},
        {100, 1, "ER Avg Exposure", "Y 1.15 -", "2 1.2 1.1", "222", "221", 2},
        {100, 4, "ER CV mAs", "Y 0.05 -", "0 0.2 0.04", "122", "021", 2},
        {100, 3, "ER Exposure", "CV 0.05 -", "0 0.03 0.03", "111", "011", 1},
        // ... and a coefficient of a kV reading by the last exposure alone.
        {100, 1, "ER kVp Avg", "CV 0.05 -", "0 0.07 0.03", "121", "001", 1},
        {100, 1, "ER kV PPV", "CV 0.05 -", "0 0.03 0.07", "112", "002", 2},
    };
    const auto words = [](const char* text) {
        std::vector<std::string> split;
        std::istringstream in(text);
        for (std::string word; in >> word;) {
            split.push_back(word);
        }
        return split;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("test " + std::to_string(c.test) + ", " + c.row + " of kind " +
                     std::to_string(c.kind) + ": " + c.values);
        Element e(c.test, c.kind);
        const auto values = words(c.values);
        const auto limit = words(c.limit);
        e.config->pNoOfExposures(static_cast<std::uint8_t>(values.size()));
        e.limit(c.row, limit[1] == "-" ? "" : limit[1], limit[2] == "-" ? "" : limit[2], limit[0]);
        e.init();
        ASSERT_TRUE(e.row(c.row));
        std::uint8_t n = 0;
        for (const std::string& value : values) {
            e.row(c.row)->Value(value);
            // Test 900's error, computed against its set kV, holds a value all the same.
            if (c.test == 900 && std::string(c.row) != "ER Percentage Error") {
                e.row("ER Percentage Error")->Value(std::string("1"));
            }
            e.result->UpdateStatus(e.owner, e.limits->Standards(), ++n, false);
            EXPECT_EQ(e.result->Status(), c.soFar[n - 1U] - '0') << "so far, exposure " << int(n);
        }
        e.all();
        EXPECT_EQ(e.result->Status(), c.status);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto& stored = *e.result->Snapshot(i)->Item(std::string(c.row));
            // Tests 900 and 1100 keep the last value in every exposure; test 100 each its own.
            EXPECT_EQ(valueText(stored.Value()), c.test == 100 ? values[i] : values.back())
                << "exposure " << i + 1;
            EXPECT_EQ(stored.Status(), c.stored[i] - '0') << "exposure " << i + 1;
        }
    }
}

// A coefficient of variation over a single reading is no measurement: test 100's of exposure 1,
// test 900's and 1100's while one exposure is stored, test 1100's of the mAs set-points of a
// test of one exposure; nor is a standard deviation over one (tests 900's and 1100's of
// exposure 1). It is neither judged nor counted, whatever it holds (not a pass on a
// stored 0); where no exposure had two readings, the limit meant for it judged
// nothing, said in words beside the verdict that the other limits gave.
TEST_P(Result, ACoefficientOverOneReadingIsNoMeasurement) {
    struct Case {
        std::int32_t test;
        std::int32_t kind;
        const char* row;  // the coefficient, its limit's key
        const char* form;
        const char* other;  // a row another limit judges, within it
        std::uint8_t exposures;
        bool told;  // its limit named as judging nothing
    };
    const Case cases[] = {
        {100, 1, "ER Exposure", "CV", "ER Avg Exposure", 3, false},
        {100, 1, "ER Exposure", "CV", "ER Avg Exposure", 1, true},
        {100, 4, "ER CV mAs", "Y", "ER Avg Exposure", 1, true},
        {900, 1, "ER CV", "Y", "ER Percentage Error", 1, true},
        {1100, 1, "ER Coefficient of Variation Exposure", "Y", "ER Computed Average Glandular Dose",
         1, true},
        {1100, 1, "ER Coefficient of Variation mAs", "Y", "ER Computed Average Glandular Dose", 1,
         true},
        {900, 1, "ER Standard deviation", "Y", "ER Percentage Error", 1, true},
        {900, 1, "ER Half Standard deviation", "Y", "ER Percentage Error", 1, true},
        {900, 1, "ER Standard deviation", "Y", "ER Percentage Error", 2, false},
        {1100, 1, "ER Standard Deviations", "Y", "ER Computed Average Glandular Dose", 1, true},
        {1100, 1, "ER Standard Deviations", "Y", "ER Computed Average Glandular Dose", 3, false},
    };
    for (const Case& c : cases) {
        for (const char* first : {"", "0"}) {
            SCOPED_TRACE(std::to_string(c.test) + " " + c.row + " of " +
                         std::to_string(c.exposures) + " exposures, the first \"" + first + "\"");
            Element e(c.test, c.kind);
            e.config->pNoOfExposures(c.exposures);
            e.limit(c.row, "0.05", "", c.form);
            e.limit(c.other, "1000", "");
            e.init();
            for (std::uint8_t n = 1; n <= c.exposures; ++n) {
                e.row(c.row)->Value(std::string(n == 1 ? first : "0.03"));
                e.row(c.other)->Value(std::string("1"));
                e.result->UpdateStatus(e.owner, e.limits->Standards(), n, false);
                EXPECT_EQ(e.result->Status(), 1) << "so far, exposure " << int(n);
            }
            e.all();
            EXPECT_EQ(e.result->Status(), 1) << e.result->StatusText();
            const auto& single = *e.result->Snapshot(0)->Item(std::string(c.row));
            EXPECT_EQ(single.Status(), 0);
            ASSERT_TRUE(single.Judgement());
            EXPECT_TRUE(single.Judgement()->oneReading);
            EXPECT_EQ(single.Judgement()->idle.size(), 1U) << "its limit judged nothing there";
            EXPECT_EQ(e.result->Verdict().idleLimits, c.told ? 1U : 0U);
            const std::string spread = std::string(c.row).find("tandard") != std::string::npos
                                           ? "standard deviation"
                                           : "coefficient of variation";
            EXPECT_EQ(e.result->StatusText().find("is not judged: a " + spread +
                                                  " takes two exposures or more, and the test "
                                                  "has one") != std::string::npos,
                      c.told)
                << e.result->StatusText();
            if (c.test == 900) {
                EXPECT_EQ(RegistrySettings::kVpL39(), 0) << "not judged";
                EXPECT_EQ(RegistrySettings::kVpL36(), 0) << "failed by nothing";
            }
        }
    }
}

// A coefficient just over its limit stays over it, live and read back: 0.050064 against 0.05
// fails (written to two decimals it would read 0.05 and pass). A record stored with 0 and "pass"
// for the coefficient over one reading of exposure 1, reads back without a word: that coefficient
// not judged and no value, the test's verdict as signed.
TEST_P(Result, CoefficientsReadBackAsTheyWereJudged) {
    Element e(100, 1);
    e.config->pNoOfExposures(3);
    e.limit("ER Exposure", "0.05", "", "CV");
    e.init();
    std::uint8_t n = 0;
    for (const char* value : {"0", "0.05", "0.050064"}) {
        e.row("ER Exposure")->Value(std::string(value));
        e.result->UpdateStatus(e.owner, e.limits->Standards(), ++n, false);
    }
    e.all();
    ASSERT_EQ(e.result->Status(), 2);
    auto doc = std::make_shared<host::DataDocument>();
    doc->RootElement(e.result->Save(doc));
    std::string xml = doc->XmlText();
    // Exposure 1's coefficient stored as 0 and passed by the limit that judged exposure 2's.
    const std::string key = "<Measurement Key=\"ER Exposure\">";
    const auto first = xml.find(key);
    const auto second = xml.find(key, first + 1);
    ASSERT_NE(second, std::string::npos);
    const auto textAt = xml.find('>', xml.find("<Status Code=\"1\"", second)) + 1;
    const std::string limits = xml.substr(textAt, xml.find("</Status>", textAt) - textAt);
    ASSERT_FALSE(limits.empty());
    const auto status = xml.find("<Status Code=\"0\"", first);
    ASSERT_LT(status, second);
    xml.replace(status, xml.find("</Status>", status) - status, "<Status Code=\"1\">" + limits);
    host::DataDocument document;
    document.LoadXml(xml, "stored");
    Element loaded(100, 1);
    loaded.config->pNoOfExposures(3);
    loaded.limit("ER Exposure", "0.05", "", "CV");
    loaded.init();
    auto log = std::make_shared<host::LoadLog>();
    loaded.result->Load(document.RootElement(), log);
    loaded.result->JudgeAgain(loaded.owner, log);
    EXPECT_EQ(log->Text().find("Judged again"), std::string::npos) << log->Text();
    EXPECT_EQ(loaded.result->Status(), 2);
    const auto statusOf = [&](std::size_t exposure) {
        return loaded.result->Snapshot(exposure)->Item(std::string("ER Exposure"))->Status();
    };
    EXPECT_EQ(statusOf(0), 0);
    EXPECT_TRUE(loaded.result->Snapshot(0)->Item(std::string("ER Exposure"))->Value().isEmpty());
    EXPECT_EQ(statusOf(1), 1);
    EXPECT_EQ(statusOf(2), 2);
}

// A reading the run did not take (it stopped with the exposure still measured) gives nothing:
// the values over the series it gave every stored exposure are the last kept one's again.
TEST_P(Result, AReadingNotTakenLeavesNothingOverTheSeries) {
    Element e(900, 1);
    e.config->pNoOfExposures(3);
    e.limit("ER Percentage Error", "5", "-5");
    e.init();
    std::uint8_t n = 0;
    for (const char* value : {"4", "4.5", "6"}) {
        e.row("ER Percentage Error")->Value(std::string(value));
        e.result->UpdateStatus(e.owner, e.limits->Standards(), ++n, false);
    }
    ASSERT_EQ(e.result->Status(), 2);
    e.result->KeepExposures(2);
    e.all();
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& kept = *e.result->Snapshot(i)->Item(std::string("ER Percentage Error"));
        EXPECT_EQ(valueText(kept.Value()), "4.5") << "exposure " << i + 1;
        EXPECT_EQ(kept.Status(), 1) << "exposure " << i + 1;
    }
    EXPECT_NE(e.result->Status(), 2);
}

// A "CV" limit under an mAs reading's key bounds the coefficient, never a reading: 10 mAs
// against "CV 0.05" fails nothing (the coefficient is judged under "ER CV mAs").
TEST_P(Result, ACoefficientLimitJudgesNoMasReading) {
    for (const std::int32_t kind : {2, 4, 5}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        Element e(100, kind);
        e.limit("ER mAs", "0.05", "", "CV");
        e.init();
        ASSERT_TRUE(e.row("ER mAs"));
        std::uint8_t n = 0;
        for (const char* value : {"10.1", "9.9", "10.2"}) {
            e.row("ER mAs")->Value(std::string(value));
            e.result->UpdateStatus(e.owner, e.limits->Standards(), ++n, false);
        }
        e.all();
        EXPECT_NE(e.result->Snapshot(2)->Item(std::string("ER mAs"))->Status(), 2);
        EXPECT_NE(e.result->Status(), 2);
    }
}

// --- Storage

std::vector<std::string> childNames(const host::IDataElement& node) {
    std::vector<std::string> names;
    const auto children = node.ChildNodes();
    for (std::int32_t i = 0; i < children->Count(); ++i) {
        names.push_back(children->Item(i)->Name());
    }
    return names;
}

TEST_P(Result, StoredAndReloadedAsTheSameXml) {
    Element e(100, 1);
    e.init();
    e.result->InstrumentNumber(7);
    for (std::uint8_t n = 1; n <= 3; ++n) {
        e.result->StoreResult(record100(n == 2 ? "OL" : "80"), 1);
        e.result->UpdateStatus(e.owner, e.limits->Standards(), n, false);
        e.result->WaveformType(n == 3 ? 3 : 1);
        e.result->StoreWaveForm(std::string("1,2.5,3"));
    }
    auto doc = std::make_shared<host::DataDocument>();
    auto node = e.result->Save(doc);
    ASSERT_TRUE(node);
    doc->RootElement(node);
    const auto names = childNames(*node);
    // Status, the standards judged against, ServiceRecord, 3 x 22, 3 + 3 waveforms
    ASSERT_EQ(names.size(), 3U + 66U + 6U);
    EXPECT_EQ(names[1], "JudgedBy");
    EXPECT_EQ(names[3], "Measurement");
    EXPECT_EQ(node->ChildNodes()->Count(), 75);
    EXPECT_EQ(names[69], "Waveform");
    EXPECT_EQ(names[72], "mAsWaveform");
    const auto measurement = [&](std::int32_t i) {
        return std::dynamic_pointer_cast<host::IDataElement>(node->ChildNodes()->Item(i));
    };
    EXPECT_EQ(measurement(24)->GetAttribute("Key"), "ER HVL");
    EXPECT_EQ(measurement(68)->GetAttribute("Key"), "ER HVL");
    const std::string xml = doc->XmlText();

    Element loaded(100, 1);
    loaded.init();
    loaded.result->Load(node, nullptr);
    EXPECT_EQ(loaded.result->StoredExposureCount(), 3);
    EXPECT_EQ(loaded.result->InstrumentNumber(), 7);
    EXPECT_EQ(valueText(loaded.result->Snapshot(1)->Item(2)->Value()), "OL");
    auto again = std::make_shared<host::DataDocument>();
    again->RootElement(loaded.result->Save(again));
    EXPECT_EQ(again->XmlText(), xml);
}

// A linearity of two exposures judged by +-0.1, its second coefficient 0.05 (a pass), as its
// result stores it.
std::string storedLinearity() {
    Element e(300, 1);
    e.limit("ER Adjacent", "0.1", "-0.1");
    e.init();
    e.store("1,0,80,81,80,1,4,100,2.8,1,", 1, 1);
    e.store("1,1,80,81,80,1,4,100,2.8,1,0.05", 1, 2);
    e.all();
    EXPECT_EQ(e.result->Status(), 1);
    auto doc = std::make_shared<host::DataDocument>();
    doc->RootElement(e.result->Save(doc));
    return doc->XmlText();
}

// That linearity read back from xml into loaded, not yet judged again; the load's log.
std::shared_ptr<host::LoadLog> readLinearity(Element& loaded, const std::string& xml,
                                             bool limited = true) {
    host::DataDocument document;
    document.LoadXml(xml, "stored");
    if (limited) {
        loaded.limit("ER Adjacent", "0.1", "-0.1");
    }
    loaded.init();
    auto log = std::make_shared<host::LoadLog>();
    loaded.result->Load(document.RootElement(), log);
    return log;
}

// The notes of the load's log, each expected to start as its entry of starts.
std::vector<std::string> notesStartingAs(const host::LoadLog& log,
                                         const std::vector<std::string>& starts) {
    std::vector<std::string> told;
    for (const auto& entry : log.Entries()) {
        if (!entry.section) {
            told.push_back(entry.text);
        }
    }
    EXPECT_EQ(told.size(), starts.size()) << log.Text();
    for (std::size_t i = 0; i < told.size() && i < starts.size(); ++i) {
        EXPECT_EQ(told[i].substr(0, starts[i].size()), starts[i]);
    }
    return told;
}

// A result read back is judged again as its run judged it: a stored status that its value and
// limits do not give (edited by hand) is noted with the place of its element, and the result
// holds the judgement made now; a row or a result stored as not evaluated that a limit judges too.
TEST_P(Result, StoredStatusesAreJudgedAgain) {
    struct Case {
        const char* name;
        const char* from;  // in the stored exposure 2's coefficient
        const char* to;
        std::int32_t row;     // its status read back
        std::int32_t status;  // the result's
        std::vector<std::string> told;
        const char* resultStoredAs = nullptr;  // the result's own status code edited to this
        bool rowStoredUnjudged = false;        // the row's edited to not evaluated
        bool limitsDeleted = false;            // read back without the limit that judged it
    };
    const Case cases[] = {
        {"as stored", "", "", 1, 1, {}},
        {"a value its limit fails, stored as a pass",
         ">0.05<",
         ">0.5<",
         2,
         2,
         {"Judged again: The stored status \"pass\" of \"CL\" of test 300 in exposure 2 (line ",
          "Judged again: The stored status \"pass\" of test 300 (line 3, column 3) does not "
          "follow from its rows: judged again it is \"fail\""}},
        {"a failed status beside a value inside its limit",
         "<Status Code=\"1\"",
         "<Status Code=\"2\"",
         1,
         1,
         {"Judged again: The stored status \"fail\" of \"CL\" of test 300 in exposure 2 (line "}},
        // A row stored as not evaluated that its limit judges is told and stands as judged.
        {"a row stored as not evaluated, its value inside its limit",
         "<Status Code=\"1\"",
         "<Status Code=\"0\"",
         1,
         1,
         {"Judged again: The stored status \"not evaluated\" of \"CL\" of test 300 in exposure 2 "
          "(line "}},
        {"a row stored as not evaluated, its value beyond its limit",
         ">0.05<",
         ">0.5<",
         2,
         2,
         {"Judged again: The stored status \"not evaluated\" of \"CL\" of test 300 in exposure 2 "
          "(line ",
          "Judged again: The stored status \"pass\" of test 300 (line 3, column 3) does not "
          "follow from its rows: judged again it is \"fail\""},
         nullptr,
         true},
        // A result's own status hides none of its rows: not evaluated over rows its limits
        // judged, not applicable over exposures it stored, or one that does not read.
        {"the result stored as not evaluated, its rows passing",
         "",
         "",
         1,
         1,
         {"Judged again: The stored status \"not evaluated\" of test 300 (line 3, column 3) does "
          "not follow from its rows: judged again it is \"pass\""},
         "0"},
        {"the result stored as not evaluated, a row failing",
         ">0.05<",
         ">0.5<",
         2,
         2,
         {"Judged again: The stored status \"pass\" of \"CL\" of test 300 in exposure 2 (line ",
          "Judged again: The stored status \"not evaluated\" of test 300 (line 3, column 3) does "
          "not follow from its rows: judged again it is \"fail\""},
         "0"},
        {"the result stored as not applicable, a row failing",
         ">0.05<",
         ">0.5<",
         2,
         2,
         {"Judged again: The stored status \"pass\" of \"CL\" of test 300 in exposure 2 (line ",
          "Judged again: The stored status \"not applicable\" of test 300 (line 3, column 3) "
          "does not follow from its rows: judged again it is \"fail\""},
         "3"},
        {"the result's status not read, a row failing",
         ">0.05<",
         ">0.5<",
         2,
         2,
         {"Passed over: ",
          "Judged again: The stored status \"pass\" of \"CL\" of test 300 in exposure 2 (line ",
          "Judged again: The stored status of test 300 (line 3, column 3) did not read: judged "
          "from its rows it is \"fail\""},
         ""},
        // Its limits deleted: no limit judges the row, whatever its status reads; the limits
        // stored beside it tell the removal, a pass's too.
        {"a failed row whose limits were deleted",
         "<Status Code=\"1\"",
         "<Status Code=\"2\"",
         1,
         0,
         {"Judged again: \"CL\" of test 300 in exposure 2 (line ",
          "Judged again: The stored status \"pass\" of test 300 (line 3, column 3) does not "
          "follow from its rows: judged again it is \"not evaluated\""},
         nullptr,
         false,
         true},
        {"a passing row whose limits were deleted",
         "",
         "",
         1,
         0,
         {"Judged again: \"CL\" of test 300 in exposure 2 (line ",
          "Judged again: The stored status \"pass\" of test 300 (line 3, column 3) does not "
          "follow from its rows: judged again it is \"not evaluated\""},
         nullptr,
         false,
         true},
    };
    const std::string stored = storedLinearity();
    // The coefficient of exposure 2 is its last measurement.
    const auto coefficient = stored.rfind("<Measurement Key=\"ER Adjacent\">");
    ASSERT_NE(coefficient, std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml = stored;
        if (*c.from != '\0') {
            const auto at = xml.find(c.from, coefficient);
            ASSERT_NE(at, std::string::npos);
            xml.replace(at, std::string(c.from).size(), c.to);
        }
        if (c.rowStoredUnjudged) {
            const auto at = xml.find("<Status Code=\"1\"", coefficient);
            ASSERT_NE(at, std::string::npos);
            xml.replace(at, std::string_view("<Status Code=\"1\"").size(), "<Status Code=\"0\"");
        }
        if (c.resultStoredAs) {
            const auto at = xml.find("<Status Code=\"1\"");
            ASSERT_NE(at, std::string::npos);
            xml.replace(at, std::string_view("<Status Code=\"1\"").size(),
                        "<Status Code=\"" + std::string(c.resultStoredAs) + "\"");
        }
        Element loaded(300, 1);
        const auto log = readLinearity(loaded, xml, !c.limitsDeleted);
        loaded.result->JudgeAgain(loaded.owner, log);
        const auto& cl = *loaded.result->Snapshot(1)->Item(loaded.result->Snapshot(1)->Count());
        EXPECT_EQ(cl.Status(), c.row);
        EXPECT_EQ(loaded.result->Status(), c.status);
        const std::vector<std::string> told = notesStartingAs(*log, c.told);
        ASSERT_EQ(told.size(), c.told.size());
        // The row's word is the one its record prints: a pass no limit gave is none.
        if (c.limitsDeleted) {
            EXPECT_TRUE(told[0].ends_with(
                "was judged by the limits \"IEC\" high 0.1, low -0.1 as stored; the results hold "
                "no limit for it: judged again it is \"not evaluated\" (no limit judges it)"))
                << told[0];
        }
    }
}

// A test the operator marks not applicable keeps what was measured before the mark: the record
// holds its exposures and their judged rows beside the mark, read back the mark stands and the
// rows are judged again to say whether they had failed; one marked before anything was
// measured keeps its status alone. A record of not applicable over exposures the mark does not
// name is judged from its rows (above).
TEST_P(Result, AMarkOfNotApplicableKeepsWhatWasMeasured) {
    struct Case {
        const char* name;
        std::vector<const char*> coefficients;  // of the exposures measured before the mark
        bool failed;                            // the rows had failed their limits
        const char* marked = nullptr;           // the mark's attribute edited to this
        std::vector<std::string> told;          // read back
        std::int32_t readBack = 3;
    };
    const Case cases[] = {
        {"marked after it failed", {"", "0.5"}, true, nullptr, {}},
        {"marked after it passed", {"", "0.05"}, false, nullptr, {}},
        {"marked before anything was measured", {}, false, nullptr, {}},
        {"a mark that does not read",
         {"", "0.5"},
         true,
         "later",
         {"Passed over: The value \"Marked\" (\"later\") of the result of test 300 does not read",
          "Judged again: The stored status \"not applicable\" of test 300 (line "},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e(300, 1);
        e.limit("ER Adjacent", "0.1", "-0.1");
        e.init();
        std::uint8_t n = 0;
        for (const char* coefficient : c.coefficients) {
            const std::string record =
                std::string("1,") + std::to_string(n) + ",80,81,80,1,4,100,2.8,1," + coefficient;
            e.store(record, 1, ++n);
        }
        if (n > 0) {
            e.all();
            EXPECT_EQ(e.result->Status(), c.failed ? 2 : 1);
        }
        e.result->UpdateAllStatus(e.owner, e.limits->Standards(), true);
        EXPECT_EQ(e.result->Status(), 3);
        EXPECT_EQ(e.result->Verdict().failedBeforeMarked, c.failed);
        // Each exposure it took counts, and the mark tells no count short of them.
        EXPECT_EQ(e.result->Verdict().exposures, n);
        EXPECT_FALSE(host::notComplete(e.result->Verdict()));
        auto doc = std::make_shared<host::DataDocument>();
        doc->RootElement(e.result->Save(doc));
        std::string xml = doc->XmlText();
        EXPECT_EQ(xml.find("<Measurement") != std::string::npos, n > 0) << xml;
        EXPECT_EQ(xml.find("Marked=\"after it was measured\"") != std::string::npos, n > 0) << xml;
        if (c.marked) {
            const auto at = xml.find("after it was measured");
            ASSERT_NE(at, std::string::npos);
            xml.replace(at, std::string_view("after it was measured").size(), c.marked);
        }
        Element loaded(300, 1);
        const auto log = readLinearity(loaded, xml);
        loaded.result->JudgeAgain(loaded.owner, log);
        EXPECT_EQ(loaded.result->Status(), c.readBack);
        EXPECT_EQ(loaded.result->StoredExposureCount(), n);
        EXPECT_EQ(loaded.result->Verdict().failedBeforeMarked, c.failed && c.readBack == 3);
        if (c.readBack == 3) {
            EXPECT_FALSE(host::notComplete(loaded.result->Verdict()));
        }
        const std::vector<std::string> told = notesStartingAs(*log, c.told);
        ASSERT_EQ(told.size(), c.told.size());
    }
}

// A record that passed every row no limit failed (an empty reading no limit judges among them)
// and keeps no limits beside its statuses reads back as it was signed: nothing contradicts a
// pass no limit gave.
TEST_P(Result, APassNoLimitGaveAnEmptyReadingReadsBackWithoutAWord) {
    Element e(100, 1);
    e.config->pNoOfExposures(1);
    e.limit("ER kVp Avg", "1000", "");
    e.init();
    e.store("1,80,81,80,1,4,100,", 1, 1);
    e.all();
    ASSERT_EQ(e.result->Status(), 1);
    ASSERT_EQ(e.result->Snapshot(0)->Item(std::string("HVL"))->Status(), 0);
    auto doc = std::make_shared<host::DataDocument>();
    doc->RootElement(e.result->Save(doc));
    std::string xml =
        std::regex_replace(doc->XmlText(), std::regex(R"((<Status Code="\d">)[^<]+)"), "$1");
    const auto hvl = xml.find("<Measurement Key=\"HVL\">");
    ASSERT_NE(hvl, std::string::npos);
    const auto status = xml.find("<Status Code=\"0\"", hvl);
    ASSERT_LT(status, xml.find("</Measurement>", hvl));
    xml.replace(status, std::string_view("<Status Code=\"0\"").size(), "<Status Code=\"1\"");
    host::DataDocument document;
    document.LoadXml(xml, "stored");
    Element loaded(100, 1);
    loaded.config->pNoOfExposures(1);
    loaded.limit("ER kVp Avg", "1000", "");
    loaded.init();
    auto log = std::make_shared<host::LoadLog>();
    loaded.result->Load(document.RootElement(), log);
    loaded.result->JudgeAgain(loaded.owner, log);
    EXPECT_EQ(log->Text().find("Judged again"), std::string::npos) << log->Text();
    EXPECT_EQ(loaded.result->Status(), 1);
}

// The stored text of a result stays byte for byte what it was: documents written before
// must compare equal, whatever makes saving quicker. (It gained the standards the result was
// judged against, "JudgedBy".)
TEST_P(Result, SavesAsTheGoldenFile) {
    Element e(100, 1);
    e.limit("ER kVp Avg", "1000", "");  // a pass needs a limit that judged
    e.init();
    e.result->InstrumentNumber(7);
    for (std::uint8_t n = 1; n <= 3; ++n) {
        e.result->StoreResult(record100(n == 2 ? "OL" : n == 3 ? "80.7" : "79.25"), 1);
        e.result->UpdateStatus(e.owner, e.limits->Standards(), n, false);
        e.result->WaveformType(n == 3 ? 3 : 1);
        e.result->StoreWaveForm(
            std::string("80.25,81.5,0.0001234,-3.75,1e-05,12345678,85.1,0.1,16777216,3.4e38"));
    }
    auto doc = std::make_shared<host::DataDocument>();
    doc->RootElement(e.result->Save(doc));
    const std::string xml = doc->XmlText();
    const std::filesystem::path golden =
        std::filesystem::path(TESTLIB_RESULT_GOLDEN_DIR) /
        (std::string("result_100_") + (comma() ? "comma" : "point") + ".xml");
    if (std::getenv("OVANT_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden) << xml;
    }
    std::ifstream in(golden);
    const std::string stored((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(xml, stored);
}

TEST_P(Result, StatusesWithoutMeasurementsAndTheInstrumentNumber) {
    // Not applicable or not evaluated with nothing stored: the status alone. Not evaluated
    // with an exposure stored (a value it is judged by could not be computed), or marked not
    // applicable after one was: what was measured is kept.
    for (const auto& [status, stored, kept] :
         {std::tuple{3, false, false}, {3, true, true}, {0, false, false}, {0, true, true}}) {
        SCOPED_TRACE(std::to_string(status) + (stored ? " stored" : ""));
        Element e(200, 1);
        e.init();
        if (stored) {
            e.store("1,80,81,80,1,4,100,2.8,1,1", 1, 1);
        }
        if (status == 3) {
            e.result->UpdateStatus(e.owner, nullptr, 1, true);
        } else {
            bool off = false;
            e.result->InitResultStatus(off);
        }
        auto doc = std::make_shared<host::DataDocument>();
        const auto names = childNames(*e.result->Save(doc));
        EXPECT_EQ(std::count(names.begin(), names.end(), "Measurement") > 0, kept);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Waveform") > 0, kept);
    }
    for (const auto& [mti, expected] : {std::pair{"", 5}, {"2.5", 2}, {"3.5", 4}, {"abc", 5}}) {
        Element e(200, 1);
        e.init();
        e.result->InstrumentNumber(5);
        host::DataDocument doc;
        doc.LoadXml(
            std::string("<ResultItem") + (*mti ? std::string(" MTI=\"") + mti + "\"" : "") + "/>",
            "t");
        auto log = std::make_shared<host::LoadLog>();
        e.result->Load(doc.RootElement(), log);
        EXPECT_EQ(e.result->InstrumentNumber(), expected) << mti;
    }
    Element e(200, 1);
    e.init();
    auto doc = std::make_shared<host::DataDocument>();
    e.result->InstrumentNumber(0);
    EXPECT_EQ(e.result->Save(doc)->GetAttribute("MTI"), "");
}

// Computed values read back are computed again by the builders given: one that differs from
// its stored value beyond the places its text holds is noted with its place and exposure, and
// the row holds, and is judged on, the value computed again.
TEST_P(Result, StoredComputedValuesAreComputedAgain) {
    struct Case {
        const char* again;  // exposure 2's coefficient as the builders give it
        std::int32_t status;
        double held;
        bool told;
    };
    const Case cases[] = {
        {"0.05", 1, 0.05, false},
        {"0.0549", 1, 0.05, false},  // within the two places "0.05" holds
        {"0.2", 2, 0.2, true},
    };
    const std::string xml = storedLinearity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.again);
        Element loaded(300, 1);
        const auto log = readLinearity(loaded, xml);
        std::vector<std::uint8_t> asked;
        loaded.result->JudgeAgain(
            loaded.owner, log,
            [&](const std::shared_ptr<CResultCommon>& before, const MeasurementRows& rows,
                std::uint8_t exposure) -> ExposureRecords {
                // The exposures before it, as the run held them.
                EXPECT_EQ(before->StoredExposureCount(), exposure);
                EXPECT_EQ(rows.Count(), loaded.result->Rows()->Count());
                asked.push_back(exposure);
                return {{exposure == 0 ? "1,0,80,81,80,1,4,100,2.8,1,"
                                       : std::string("1,1,80,81,80,1,4,100,2.8,1,") + c.again,
                         1}};
            });
        EXPECT_EQ(asked, (std::vector<std::uint8_t>{0, 1}));
        const auto& cl = *loaded.result->Snapshot(1)->Item(loaded.result->Snapshot(1)->Count());
        EXPECT_DOUBLE_EQ(*host::FormatService::TextToNumber(
                             automation::Replace(valueText(cl.Value()), ",", ".")),
                         c.held);
        EXPECT_EQ(loaded.result->Status(), c.status);
        EXPECT_EQ(log->Text().find(
                      "of \"CL\" of test 300 in exposure 2 (line 135, column 3) is not "
                      "what its stored readings and set-points give, \"0.2\"") != std::string::npos,
                  c.told)
            << log->Text();
    }
}

TEST_P(Result, DamagedAndForeignElements) {
    Element e(700, 1);
    e.init();
    host::DataDocument doc;
    doc.LoadXml(
        "<ResultItem><Waveform>1,2</Waveform>"
        "<Measurement Key=\"Nonsense\"><Value Type=\"5\">x</Value></Measurement>"
        "<Measurement Key=\"kVp Avg\"><Value Type=\"1\">no</Value></Measurement>"
        "<Measurement Key=\"er maxi. exposure rate2\"><Value Type=\"1\">4</Value></Measurement>"
        "<Measurement Key=\"Mode\"><Value Type=\"5\">m</Value></Measurement>"
        "</ResultItem>",
        "t");
    auto log = std::make_shared<host::LoadLog>();
    e.result->Load(doc.RootElement(), log);
    EXPECT_EQ(e.result->Rows()->Item(6)->Key(), "er maxi. exposure rate2");
    EXPECT_EQ(e.result->StoredExposureCount(), 1);
    std::int32_t messages = 0;
    for (const auto& entry : log->Entries()) {
        messages += entry.section ? 0 : 1;
    }
    // The early waveform, the unknown key and the value that does not read, told with its
    // exposure and place; its row holds no value, not another's.
    EXPECT_EQ(messages, 3);
    const auto& entries = log->Entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.text.find(
                   "The stored value \"no\" of \"kVp Avg\" of test 700 in exposure "
                   "1 (line 1, column ") != std::string::npos;
    }));
    const auto& unread = **e.result->Snapshot(0)->Find("kVp Avg");
    EXPECT_TRUE(valueText(unread.Value()).empty());
    EXPECT_TRUE(unread.Unread());

    doc.LoadXml("<Other/>", "t");
    e.result->Comment("kept");
    EXPECT_NE(automation::testing::errorOf([&] { e.result->Load(doc.RootElement(), nullptr); }), 0);
    EXPECT_EQ(e.result->Comment(), "kept");
    EXPECT_EQ(e.result->StoredExposureCount(), 1);
}

TEST_P(Result, CalculatedRowsReloadUnshifted) {
    for (const std::int32_t testID : {900, 1100}) {
        Element e(testID, 4);
        e.init();
        const std::size_t rows = e.keys().size();
        std::string record = "0";
        for (std::size_t i = 1; i < rows; ++i) {
            record += "," + std::to_string(i);
        }
        for (std::uint8_t n = 1; n <= 2; ++n) {
            e.store(record, 1, n);
            e.store("0,5,6,7,8", 3, n);
        }
        auto doc = std::make_shared<host::DataDocument>();
        auto node = e.result->Save(doc);
        Element loaded(testID, 4);
        loaded.init();
        loaded.result->Load(node, nullptr);
        ASSERT_EQ(loaded.result->StoredExposureCount(), 2) << testID;
        for (std::int32_t p = 1; p <= static_cast<std::int32_t>(rows); ++p) {
            EXPECT_EQ(valueText(loaded.result->Snapshot(1)->Item(p)->Value()),
                      valueText(e.result->Snapshot(1)->Item(p)->Value()))
                << testID << " row " << p;
        }
    }
}

// --- The list of the host and the views

TEST_P(Result, FlattenedList) {
    Element e(200, 2);  // five rows
    e.init();
    e.store("1,80,81,80,1", 3, 1);
    e.store("1,80,81,80,1", 3, 2);
    EXPECT_EQ(e.result->MeasurementCount(), 10);
    EXPECT_EQ(e.result->Measurement(1)->Description(), "++Exposure #1++");
    EXPECT_EQ(e.result->Measurement(2)->Key(), "ER mA");
    EXPECT_EQ(e.result->Measurement(2)->Description(), "mA");
    EXPECT_EQ(e.result->Measurement(6)->Description(), "++Exposure #2++");
    EXPECT_FALSE(e.result->Measurement(11));
    EXPECT_FALSE(e.result->Measurement(std::string("ER mA")));
    e.result->pTestGuide(true);
    EXPECT_EQ(e.result->MeasurementCount(), 5);
    EXPECT_EQ(e.result->Measurement(std::string("ER mA")).get(),
              e.result->Rows()->Item(std::string("ER mA")).get());

    Element r(100, 1);
    r.init();
    for (std::uint8_t n = 1; n <= 3; ++n) {
        r.store(record100("80"), 1, n);
    }
    EXPECT_EQ(r.result->MeasurementCount(), 67);
    EXPECT_EQ(r.result->Measurement(1)->Description(), "++Exposure #1++");
    for (std::int32_t i = 9; i <= 22; ++i) {
        EXPECT_FALSE(r.result->Measurement(i)) << i;
    }
    EXPECT_EQ(r.result->Measurement(53)->Description(), "--Calculations--");
    EXPECT_EQ(r.result->Measurement(54)->Key(), "ER Avg kVp Avg");
}

TEST_P(Result, WaveformsSelectedByTheRegistry) {
    Element e(200, 1);
    e.init();
    for (std::uint8_t n = 1; n <= 3; ++n) {
        e.store("1,80,81,80,1,4,100,2.8,1,1", 1, n);
        e.result->WaveformType(1);
        e.result->StoreWaveForm(std::string(n, '1'));
    }
    const auto second = e.result->ExposureWaveform(2);
    EXPECT_FALSE(e.result->ExposureWaveform(0));
    EXPECT_FALSE(e.result->ExposureWaveform(4));
    EXPECT_EQ(e.result->WaveformExposureCount(), 3);
    // Missing: two empty current waveforms, and only the comment could open the dialog.
    EXPECT_FALSE(e.result->HasDialog());
    EXPECT_EQ(e.result->CurrentWaveform()->ValueCount(), 0);
    host::RegistryAccess registry;
    registry.CreateKey(host::HKEY_LOCAL_MACHINE, "Software\\Quelt\\ovant\\Halvex");
    for (const auto& [index, expected] : {std::pair{std::string("2"), 2}, {"7", 2}, {"2.5", 2}}) {
        registry.SetValue("WaveformIndex", index);
        EXPECT_TRUE(e.result->HasDialog()) << index;
        EXPECT_EQ(e.result->CurrentWaveform(), e.result->ExposureWaveform(expected)) << index;
    }
    EXPECT_EQ(e.result->CurrentWaveform(), second);
}

// --- The printed table

std::vector<std::string> tableBodies(const host::report::RecordingReport& report) {
    std::vector<std::string> bodies;
    for (const auto& call : report.calls()) {
        if (call.rfind("PrintTable(", 0) == 0) {
            bodies.push_back(call);
        }
    }
    return bodies;
}

TEST_P(Result, PrintedTable) {
    Element e(200, 1);
    e.init();
    for (std::uint8_t n = 1; n <= 3; ++n) {
        e.store("1,80.2,81,80,1,4,100,2.8,1,1", 1, n);
    }
    host::report::RecordingReport report(host::languageService());
    auto shared = std::shared_ptr<host::report::RecordingReport>(&report, [](auto*) {});
    e.result->PrintReport(shared, nullptr);
    const auto calls = tableBodies(report);
    const std::string format = "<+560|<2440|>+190|>+1390|>+1090|>+1140|>+1190|>+1690|<+!554|<+560;";
    bool header = false;
    bool second = false;
    bool row = false;
    for (const auto& call : calls) {
        header = header || call.find("|Exposure 1;") != std::string::npos;
        second = second || call.find(";|Exposure 2;") != std::string::npos;
        row = row || call.find("|      kVp Avg|80|" + local("80.2") + "|KV;") != std::string::npos;
        EXPECT_NE(call.find(format), std::string::npos) << call;
    }
    EXPECT_TRUE(header);
    EXPECT_TRUE(second);
    EXPECT_TRUE(row);
}

// What a printed result table shows, in order: the labels ("Exposure 2", "Calculations") and
// the rows by caption, a failed row's caption followed by " x" when it carries the mark.
std::vector<std::string> printedItems(const host::report::RecordingReport& report) {
    std::vector<std::string> items;
    for (const auto& call : tableBodies(report)) {
        // PrintTable("format", "header", "body", 0, 0, 0)
        const auto body = automation::Split(call, "\", \"")(2);
        for (const auto& row : automation::Split(body.substr(0, body.rfind('"')), ";")) {
            const auto cells = automation::Split(row, "|");
            if (cells.UBound() < 1 || automation::Trim(cells(1)).empty()) {
                continue;  // an empty row or a further standard's row
            }
            const bool marked = row.find("Wingdings") != std::string::npos;
            items.push_back(automation::Trim(cells(1)) + (marked ? " x" : ""));
        }
    }
    return items;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// A linearity of four exposures at 10, 20, 40 and 80 mAs, adjacent, adjacent, not adjacent
// to the one before: coefficients 0.1 (passes +-0.1), 0.11 (fails) and 0.15 (passes +-0.2, or
// judged by nothing without the non-adjacent limits).
Element linearityOfFour(bool nonAdjacentLimits) {
    Element e(300, 1);
    e.limit("ER Adjacent", "0.1", "-0.1");
    if (nonAdjacentLimits) {
        e.limit("ER Non Adjacent", "0.2", "-0.2");
    }
    e.init();
    e.store("1,0,80,81,80,90,900,100,2.8,9,", 1, 1);
    e.store("1,1,80,81,80,220,2200,100,2.8,11,0.1", 1, 2);
    e.store("1,1,80,81,80,548.8,5488,100,2.8,13.72,0.11", 1, 3);
    e.store("1,0,80,81,80,1484.8,14848,100,2.8,18.56,0.15", 1, 4);
    e.all();
    return e;
}

Element linearityOfFour() {
    return linearityOfFour(true);
}

// Judged by a standard that gives only the adjacent limits.
Element linearityAdjacentOnly() {
    return linearityOfFour(false);
}

// An element of the test with that many exposures of one record, judged by the limits
// (key, high, low).
Element exposuresOf(std::int32_t testID, std::uint8_t exposures,
                    const std::vector<std::array<std::string, 3>>& limits,
                    const std::string& record) {
    Element e(testID, 1);
    e.config->pNoOfExposures(exposures);
    for (const auto& [key, high, low] : limits) {
        e.limit(key, high, low);
    }
    e.init();
    for (std::uint8_t n = 1; n <= exposures; ++n) {
        e.store(record, 1, n);
    }
    e.all();
    return e;
}

// A mammography kVp accuracy of four exposures judged by its calculations only (the %error
// and the coefficient of variation), none of its readings.
Element mammoKvpOfFour() {
    return exposuresOf(900, 4, {{"ER Percentage Error", "5", "-5"}, {"ER CV", "0.02", ""}},
                       "1,28,29,28,1,4,100,0.3,28,0.1,28,0.1,0,1.4,0.45,0.01");
}

// The same of three exposures: its first group holds three.
Element mammoKvpOfThree() {
    return exposuresOf(900, 3, {{"ER Percentage Error", "5", "-5"}, {"ER CV", "0.02", ""}},
                       "1,28,29,28,1,4,100,0.3,28,0.1,28,0.1,0,1.4,0.45,0.01");
}

// An entrance exposure rate of two exposures of 12 judged each by its own limit (15 and 10):
// the first passes, the second fails.
Element exposureRateOfTwo() {
    return exposuresOf(
        700, 2, {{"ER Maxi. Exposure Rate1", "15", ""}, {"ER Maxi. Exposure Rate2", "10", ""}},
        "1,80,81,80,1,12,100,2.8,3,2");
}

// Two standards judge an entrance exposure rate of three exposures: one that forgot the third
// exposure's limit is told beside the row all the same, the verdict the other's.
TEST_P(Result, AStandardMissingAnExposuresRateIsToldBesideAnotherThatJudgedIt) {
    Element e(700, 1);
    e.limit("ER Maxi. Exposure Rate1", "15", "");
    e.limit("ER Maxi. Exposure Rate2", "15", "");
    std::string id = "SITEB";
    std::string name = "Site B";
    const auto siteB = e.limits->CreateStandard(id, name);
    for (const char* key :
         {"ER Maxi. Exposure Rate1", "ER Maxi. Exposure Rate2", "ER Maxi. Exposure Rate3"}) {
        auto er = std::make_shared<host::ExpectedResult>();
        er->Initialize(key, "", "15", "");
        siteB->AddExpectedResult(er);
    }
    e.init();
    for (std::uint8_t n = 1; n <= 3; ++n) {
        e.store("1,80,81,80,1,12,100,2.8,3,2", 1, n);
    }
    e.all();
    EXPECT_EQ(e.result->Status(), host::kStatusPass);
    EXPECT_THAT(
        e.result->StatusText(),
        ::testing::HasSubstr("exposure 3: \"Exposure Rate\" is judged by \"Site B\" alone: "
                             "\"IEC\" has no limit for it (no \"ER Maxi. Exposure Rate3\")"));
    EXPECT_THAT(e.result->StatusText(), ::testing::Not(::testing::HasSubstr("exposure 1")));
}

// Two standards judge a linearity: one that bounds only the coefficient of the other adjacency
// is told beside the coefficient the other judged, as test 700's standard that bounds another
// exposure's rate.
TEST_P(Result, AStandardMissingACoefficientsAdjacencyIsToldBesideAnotherThatJudgedIt) {
    struct Case {
        const char* name;
        const char* adjacency;  // the second exposure's
        const char* judging;    // the key "IEC" bounds
        const char* lacking;    // the key "Site B" bounds alone
    };
    const Case cases[] = {
        {"adjacent", "1", "ER Adjacent", "ER Non Adjacent"},
        {"not adjacent", "0", "ER Non Adjacent", "ER Adjacent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element e(300, 1);
        e.limit(c.judging, "0.1", "-0.1");
        std::string id = "SITEB";
        std::string name = "Site B";
        const auto siteB = e.limits->CreateStandard(id, name);
        auto other = std::make_shared<host::ExpectedResult>();
        other->Initialize(c.lacking, "", "0.2", "-0.2");
        siteB->AddExpectedResult(other);
        e.init();
        e.store("1,0,80,81,80,1,4,100,2.8,1,", 1, 1);
        e.store("1," + std::string(c.adjacency) + ",80,81,80,1,4,100,2.8,1,0.05", 1, 2);
        e.all();
        EXPECT_EQ(e.result->Status(), host::kStatusPass);
        EXPECT_THAT(e.result->StatusText(),
                    ::testing::HasSubstr("exposure 2: \"CL\" is judged by \"IEC\" alone: \"Site "
                                         "B\" has no limit for it (no \"" +
                                         std::string(c.judging) + "\")"));
    }
}

// A kVp accuracy of one exposure 12.5 % off (outside +-5 %).
Element accuracyOfOne() {
    Element e(200, 1);
    e.limit("ER RA Percentage kVp Avg Error", "5", "-5");
    e.init();
    e.store("1,90,91,90,1.2,4.5,100,2.8,12.5,10", 1, 1);
    e.all();
    return e;
}

// A reproducibility of three exposures whose second dose is over range.
Element reproducibilityWithOverRange() {
    Element e(100, 1);
    e.limit("ER Exposure", "", "");
    e.init();
    const std::string calculated = ",80,81,80,1.2,4.5,100,2.8,0,0,0,0,0,0,0";
    e.store("1,80,81,80,1.2,4.5,100,2.8" + calculated, 1, 1);
    e.store("1,80,81,80,OL,4.5,100,2.8" + calculated, 1, 2);
    e.store("1,80,81,80,1.2,4.5,100,2.8" + calculated, 1, 3);
    e.all();
    return e;
}

// The view's column lists in a result's comment leave out the rows of the columns it hid,
// in every exposure, unless a limit judged them: a judged row prints, pass or fail (a failed
// one with its mark), the calculations keep theirs, and a label stands only above rows.
TEST_P(Result, PrintSelection) {
    const std::string marker = CommentOverrideMarker;
    using Items = std::vector<std::string>;
    const Items readings = {"kVp Avg",       "kVp Max",       "kV PPV", "Exposure",
                            "Exposure Rate", "Exposure Time", "HVL"};
    // The linearity's items; cl: the coefficient row of exposures 2 to 4 ("-": none).
    const auto linearity = [&](const Items& cl, bool readingsShown) {
        Items items;
        for (int n = 1; n <= 4; ++n) {
            items.push_back("Exposure " + std::to_string(n));
            items.push_back("Adjacent");
            if (readingsShown) {
                items.insert(items.end(), readings.begin(), readings.end());
            }
            items.push_back("Exposure/mAs");
            if (n > 1 && cl[n - 2] != "-") {
                items.push_back(cl[n - 2]);
            }
        }
        return items;
    };
    Items calculations = {"Calculations",       "Avg. kVp Avg",     "Avg. kVp Max",
                          "Avg. kV PPV",        "Avg. Exposure",    "Avg. Exposure Rate",
                          "Avg. Exposure Time", "Avg. HVL",         "CV kVp Avg",
                          "CV kVp Max",         "CV kV PPV",        "CV Exposure",
                          "CV Exposure Rate",   "CV Exposure Time", "CV HVL"};
    // Each exposure's label and readings; failed: the one reading failed in exposure at.
    const auto exposures = [&](int count, const std::string& failed, int at) {
        Items items;
        for (int n = 1; n <= count; ++n) {
            items.push_back("Exposure " + std::to_string(n));
            for (const auto& r : readings) {
                items.push_back(r == failed && n == at ? r + " x" : r);
            }
        }
        return items;
    };
    Items reproducibility = exposures(3, "Exposure", 2);
    reproducibility.insert(reproducibility.end(), calculations.begin(), calculations.end());

    // The linearity grid lists its columns from the third on, at exposure 1 all but the last.
    const std::string sevenHidden =
        "2!" + repeated("0!", 7) + "1!" + repeated("2!" + repeated("0!", 7) + "1!1!", 3);
    const std::string allShown = "1!" + repeated("1!", 8) + "1!" + repeated("1!", 9);
    const std::string clHidden =
        "1!" + repeated("1!", 8) + repeated("2!" + repeated("1!", 8) + "0!", 3);
    const std::string hvlHidden = "2!" + repeated("1!", 6) + "0!";
    const Items mammoCalculations = {
        "Calculations",           "Mean kVp(4)",        "SD(4)",  "Mean kVp", "Standard deviation",
        "Mean kVp - Nominal kVp", "0.05 X Nominal kVp", "%Error", "CV"};
    Items mammo = exposures(4, "", 0);
    mammo.insert(mammo.end(), mammoCalculations.begin(), mammoCalculations.end());
    Items mammoOfThree = exposures(3, "", 0);
    mammoOfThree.insert(mammoOfThree.end(), mammoCalculations.begin(), mammoCalculations.end());
    mammoOfThree[mammoOfThree.size() - 8] = "Mean kVp(3)";
    mammoOfThree[mammoOfThree.size() - 7] = "SD(3)";
    Items exposureRate = exposures(2, "Exposure Rate", 2);
    for (const auto at : {16, 8}) {
        exposureRate.insert(exposureRate.begin() + at, {"Phantom Thickness", "Mode"});
    }
    Items accuracy = exposures(1, "", 0);
    accuracy.insert(accuracy.end(), {"%kVp Avg. Error x", "Absolute kVp Avg. Error"});
    struct Case {
        const char* name;
        Element (*make)();
        std::string comment;
        std::int32_t options;
        Items expected;
    };
    const Case cases[] = {
        {"no comment", linearityOfFour, "", 2, linearity({"CL", "CL x", "CL"}, true)},
        // A measured row prints whatever columns the view hid.
        {"seven columns hidden", linearityOfFour, marker + "True!" + sevenHidden, 2,
         linearity({"CL", "CL x", "CL"}, true)},
        {"failed only",
         linearityOfFour,
         marker + "True!" + sevenHidden,
         18,
         {"Exposure 3", "CL x"}},
        {"every column shown", linearityOfFour, marker + "True!" + allShown, 2,
         linearity({"CL", "CL x", "CL"}, true)},
        {"the last column hidden: its judged rows still print", linearityOfFour,
         marker + "False!" + clHidden, 2, linearity({"CL", "CL x", "CL"}, true)},
        {"only adjacent limits, the last column hidden: every coefficient prints",
         linearityAdjacentOnly, marker + "False!" + clHidden, 2,
         linearity({"CL", "CL x", "CL"}, true)},
        {"only adjacent limits, every column shown", linearityAdjacentOnly,
         marker + "True!" + allShown, 2, linearity({"CL", "CL x", "CL"}, true)},
        {"no reading judged nor shown: the readings print", mammoKvpOfFour,
         marker + "True!" + repeated("0!" + repeated("0!", 7), 4), 2, mammo},
        {"three exposures: the first group's captions say three", mammoKvpOfThree,
         marker + "True!" + repeated("0!" + repeated("0!", 7), 3), 2, mammoOfThree},
        // Test 700's phantom thickness and mode, as the exposure was set up, print too.
        {"every column hidden: every row under its label", exposureRateOfTwo,
         marker + "True!" + repeated("0!" + repeated("0!", 7), 2), 2, exposureRate},
        {"every column hidden, failed only",
         exposureRateOfTwo,
         marker + "True!" + repeated("0!" + repeated("0!", 7), 2),
         18,
         {"Exposure 2", "Exposure Rate x"}},
        {"not a list the view wrote", linearityOfFour, "word!1!0", 2,
         linearity({"CL", "CL x", "CL"}, true)},
        {"a comment with its own '!'", linearityOfFour,
         "Tube warm!" + marker + "False!" + sevenHidden, 2, linearity({"CL", "CL x", "CL"}, true)},
        {"one column hidden in every exposure", reproducibilityWithOverRange,
         marker + "True!" + repeated(hvlHidden, 3), 2, reproducibility},
        {"failed only, one column hidden",
         reproducibilityWithOverRange,
         marker + "True!" + repeated(hvlHidden, 3),
         18,
         {"Exposure 2", "Exposure x"}},
        // The list of a test without a grid: only the kVp error's column shown.
        {"a list view's columns", accuracyOfOne, marker + "True!2!0!0!0!0!0!0!0!1!0!", 2, accuracy},
    };
    for (const Case& c : cases) {
        Element e = c.make();
        e.result->Comment(c.comment);
        e.limits->PrintReport(nullptr, {});
        host::report::ReportSettings settings;
        settings.options = c.options;
        host::report::RecordingReport report(host::languageService(), settings);
        auto shared = std::shared_ptr<host::report::RecordingReport>(&report, [](auto*) {});
        e.result->PrintReport(shared, nullptr);
        EXPECT_EQ(printedItems(report), c.expected) << c.name;
    }
}

// The rows of the given captions as printed: the caption, then the high and low limit and
// the standard when the row prints them, then " x" for the failed mark.
std::vector<std::string> printedLimits(const host::report::RecordingReport& report,
                                       const std::vector<std::string>& captions) {
    std::vector<std::string> items;
    for (const auto& call : tableBodies(report)) {
        const auto body = automation::Split(call, "\", \"")(2);
        for (const auto& row : automation::Split(body.substr(0, body.rfind('"')), ";")) {
            const auto cells = automation::Split(row, "|");
            if (cells.UBound() < 1 || std::find(captions.begin(), captions.end(),
                                                automation::Trim(cells(1))) == captions.end()) {
                continue;
            }
            std::string item = automation::Trim(cells(1));
            if (cells.UBound() >= 7 && !cells(7).empty()) {
                item += " " + cells(5) + " " + cells(6) + " " + cells(7);
            }
            items.push_back(item + (row.find("Wingdings") != std::string::npos ? " x" : ""));
        }
    }
    return items;
}

// A row prints the limits that judged it: the linearity's adjacency flag, which only chooses
// the coefficient's limits, prints none, each coefficient those of its own adjacency; a kVp
// error the exposure's criterion leaves unjudged prints its value alone.
TEST_P(Result, PrintedLimitsAreThoseThatJudged) {
    using Items = std::vector<std::string>;
    const auto print = [](const Element& e, const Items& captions) {
        e.limits->PrintReport(nullptr, {});
        host::report::ReportSettings settings;
        settings.options = 2;
        host::report::RecordingReport report(host::languageService(), settings);
        auto shared = std::shared_ptr<host::report::RecordingReport>(&report, [](auto*) {});
        e.result->PrintReport(shared, nullptr);
        return printedLimits(report, captions);
    };
    const Items linearity = {"Adjacent",
                             "Adjacent",
                             local("CL 0.1 -0.1 IEC"),
                             "Adjacent",
                             local("CL 0.1 -0.1 IEC x"),
                             "Adjacent",
                             local("CL 0.2 -0.2 IEC")};
    EXPECT_EQ(print(linearityOfFour(), {"Adjacent", "CL"}), linearity);

    const std::string percent = "%kVp Avg. Error";
    const std::string absolute = "Absolute kVp Avg. Error";
    const std::pair<const char*, Items> choices[] = {
        {"1", {percent + " 2  IEC x", absolute}},
        {"2", {percent, absolute + " 2  IEC"}},
        {"3", {percent + " 2  IEC x", absolute + " 2  IEC"}},
        {"4", {percent + " 2  IEC x", absolute + " 2  IEC"}},
    };
    for (const auto& [choice, expected] : choices) {
        Element e = accuracyUnderCriterion(choice);
        e.all();
        EXPECT_EQ(print(e, {percent, absolute}), expected) << "criterion " << choice;
    }
}

TEST_P(Result, PrintedLimitsFailuresAndPageBreaks) {
    Element e(200, 1);
    e.limit("ER RA Percentage kVp Avg Error", "2", "");
    e.init();
    for (std::uint8_t n = 1; n <= 40; ++n) {
        e.store(n == 3 ? "1,80,81,80,1,4,100,2.8,5,1" : "1,80,81,80,1,4,100,2.8,1,1", 1, n);
    }
    e.limits->PrintReport(nullptr, {});
    host::report::ReportSettings settings;
    settings.options = 2;
    auto report =
        std::make_shared<host::report::RecordingReport>(host::languageService(), settings);
    e.result->PrintReport(report, nullptr);
    const auto calls = tableBodies(*report);
    ASSERT_FALSE(calls.empty());
    // The empty row, the probe, then the header with its label.
    ASSERT_GE(calls.size(), 3U);
    EXPECT_NE(calls[2].find("{\\i\\b High limit}|{\\i\\b Low limit}|{\\i\\b Standard}"),
              std::string::npos)
        << calls[2];
    // A page break brings an empty row and the header again, 35 below the page top.
    std::int32_t top = -1;
    bool movedBelowTop = false;
    std::int32_t headers = 0;
    for (const auto& call : report->calls()) {
        if (call.rfind("PageTop(1) -> ", 0) == 0) {
            top = std::stoi(call.substr(14));
        }
        if (top >= 0 && call == "CurrentY = " + std::to_string(top + 35)) {
            movedBelowTop = true;
        }
        headers += call.find("Result:}") != std::string::npos ? 1 : 0;
    }
    EXPECT_TRUE(movedBelowTop);
    EXPECT_GE(headers, 2);

    settings.options = 16;
    auto failed =
        std::make_shared<host::report::RecordingReport>(host::languageService(), settings);
    e.result->PrintReport(failed, nullptr);
    std::vector<std::string> rows;
    for (const auto& call : tableBodies(*failed)) {
        if (call.find("|      ") != std::string::npos) {
            rows.push_back(call);
        }
    }
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_NE(rows[0].find("kVp Avg. Error"), std::string::npos);
    bool label3 = false;
    for (const auto& call : tableBodies(*failed)) {
        label3 = label3 || call.find("|Exposure 3;") != std::string::npos;
        EXPECT_EQ(call.find("|Exposure 1;"), std::string::npos);
    }
    EXPECT_TRUE(label3);
}

// What a person wrote beside a row's status prints under the row on the row's page: wherever
// a page ends (the table started at each of several heights), the words never open a page.
TEST_P(Result, WordsBesideAStatusStayOnTheRowsPage) {
    Element e(200, 1);
    e.limit("ER RA Percentage kVp Avg Error", "2", "");
    e.init();
    for (std::uint8_t n = 1; n <= 30; ++n) {
        e.store("1,80,81,80,1,4,100,2.8,1,1", 1, n);
    }
    std::int32_t written = 0;
    for (std::size_t i = 0; i < 30; ++i) {
        for (const auto& row : *e.result->Snapshot(i)) {
            if (row->Key() != "Import Waveform") {
                row->StatusText("seen by the physicist");
                ++written;
            }
        }
    }
    e.limits->PrintReport(nullptr, {});
    host::report::ReportSettings settings;
    settings.options = 2;
    std::int32_t breaks = 0;
    for (std::int32_t start = 0; start < 400; start += 50) {
        SCOPED_TRACE("the table starts " + std::to_string(start) + " below the page top");
        auto report =
            std::make_shared<host::report::RecordingReport>(host::languageService(), settings);
        report->CurrentY(report->PageTop(1) + start);
        e.result->PrintReport(report, nullptr);
        // A new page since the last row's text (the header's bold italic titles repeat).
        const auto blank = [](const std::string& line) {
            const auto open = line.find('"') + 1;
            return automation::Trim(line.substr(open, line.rfind('"') - open)).empty();
        };
        bool newPage = false;
        std::int32_t words = 0;
        for (const auto& line : report->drawing()) {
            if (line.rfind("page ", 0) == 0) {
                newPage = true;
                ++breaks;
            } else if (line.rfind("text ", 0) == 0 &&
                       line.find("written beside its status") != std::string::npos) {
                EXPECT_FALSE(newPage) << line;
                ++words;
            } else if (line.rfind("text ", 0) == 0 &&
                       line.find("bold italic") == std::string::npos && !blank(line)) {
                newPage = false;
            }
        }
        EXPECT_EQ(words, written);
    }
    EXPECT_GE(breaks, 8 * 3);
}

// A standard the run did not select judged nothing: its limits and name stand beside no row,
// also once the result is stored and read back (it keeps the standards it was judged
// against). A result stored before it kept them prints every standard it holds.
TEST_P(Result, OnlyTheStandardsJudgedAgainstStandBesideTheRows) {
    // The element as stored: limits of "IEC" and "OTHER".
    const auto element = [] {
        auto made = std::make_unique<Element>(200, 1);
        made->limit("ER RA Percentage kVp Avg Error", "2", "-2");
        std::string id = "OTHER";
        std::string name = "OTHER";
        const auto other = made->limits->CreateStandard(id, name);
        auto otherLimit = std::make_shared<host::ExpectedResult>();
        otherLimit->Initialize("ER RA Percentage kVp Avg Error", "", "3", "-3");
        other->AddExpectedResult(otherLimit);
        made->init();
        return made;
    };
    const auto made = element();
    Element& e = *made;
    auto selected = std::make_shared<host::StandardCollection>();
    selected->Add(e.iec);
    e.result->StoreResult("1,80,81,80,1,4,100,2.8,1,1", 1);
    e.result->UpdateStatus(e.owner, selected, 1, false);
    // Printed after the element's limits, as the host prints them (both standards).
    const auto printed = [&](CResultCommon& result) {
        e.limits->PrintReport(nullptr, {});
        host::report::ReportSettings settings;
        settings.options = 2;
        auto report =
            std::make_shared<host::report::RecordingReport>(host::languageService(), settings);
        result.PrintReport(report, nullptr);
        std::string rows;
        for (const auto& call : tableBodies(*report)) {
            if (call.find("kVp Avg. Error") != std::string::npos) {
                rows += call;
            }
        }
        return rows;
    };
    const std::string fresh = printed(*e.result);
    EXPECT_NE(fresh.find("|IEC;"), std::string::npos) << fresh;
    EXPECT_EQ(fresh.find("OTHER"), std::string::npos) << fresh;

    auto doc = std::make_shared<host::DataDocument>();
    const auto node = e.result->Save(doc);
    ASSERT_TRUE(node);
    const auto loaded = element();
    loaded->result->Load(node, nullptr);
    loaded->result->JudgeAgain(loaded->owner, nullptr);
    EXPECT_EQ(printed(*loaded->result), fresh);

    // Stored before: no "JudgedBy", every printed standard that has a limit for the row.
    doc->RootElement(node);
    std::string xml = doc->XmlText();
    const auto from = xml.find("<JudgedBy>");
    const auto to = xml.find("</JudgedBy>");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    xml.erase(from, to + std::string("</JudgedBy>").size() - from);
    host::DataDocument earlier;
    earlier.LoadXml(xml, "stored before");
    const auto before = element();
    before->result->Load(earlier.RootElement(), nullptr);
    before->result->JudgeAgain(before->owner, nullptr);
    EXPECT_NE(printed(*before->result).find("OTHER"), std::string::npos);
    ReportStandards().assign(1, nullptr);
}

// An exposure label or the "Calculations" label never ends a page: it moves to the next
// page with the first row under it, whatever the page's height.
TEST_P(Result, LabelsKeepTheirFirstRow) {
    Element e(100, 1);
    e.init();
    for (std::uint8_t n = 1; n <= 12; ++n) {
        e.store(record100("80"), 1, n);
    }
    for (std::int32_t height = 4000; height < 5600; height += 53) {
        host::report::ReportSettings settings;
        settings.page.height = height;
        host::report::RecordingReport report(host::languageService(), settings);
        auto shared = std::shared_ptr<host::report::RecordingReport>(&report, [](auto*) {});
        e.result->PrintReport(shared, nullptr);
        // The last text drawn on each page, by page.
        std::vector<std::string> lastOfPage;
        for (const auto& line : report.drawing()) {
            if (line.rfind("page ", 0) == 0) {
                lastOfPage.emplace_back();
            } else if (line.rfind("text ", 0) == 0 && !lastOfPage.empty()) {
                const auto open = line.find('"');
                lastOfPage.back() = line.substr(open + 1, line.rfind('"') - open - 1);
            }
        }
        ASSERT_GT(lastOfPage.size(), 1U) << height;
        for (std::size_t page = 0; page < lastOfPage.size(); ++page) {
            const std::string& last = lastOfPage[page];
            EXPECT_TRUE(last.rfind("Exposure ", 0) != 0 && last != "Calculations")
                << "page " << page + 1 << " of a sheet " << height << " high ends with " << last;
        }
    }
}

// A trace viewer stand-in: the datagram socket OVANT_TRACE names.
class TraceViewer {
  public:
    explicit TraceViewer(const std::filesystem::path& folder) : path_(folder / "trace") {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::setenv("OVANT_TRACE", path_.c_str(), 1);
    }
    ~TraceViewer() {
        ::unsetenv("OVANT_TRACE");
        ::close(fd_);
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        char buffer[512];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            out.emplace_back(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// The library looks for a viewer at its first trace only, so the line is checked in a fresh
// process of its own.
TEST(ResultTrace, StoredWaveformSendsItsLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::testing::PrivateRuntime runtime;
    EXPECT_EXIT(
        {
            TraceViewer viewer(runtime.folder());
            Element e(200, 4);
            e.init();
            e.store("1,80,81,80,1,4,100,2.8,1,1", 1, 1);
            e.store("1,80,81,80,1,4,100,2.8,1,1", 1, 2);
            e.result->WaveformType(3);
            e.result->StoreWaveForm(std::string("1,2,3"));
            bool traced = false;
            for (const auto& line : viewer.lines()) {
                traced =
                    traced || line.find("$StoreWaveForm$ - mAs Waveform :: 3") != std::string::npos;
            }
            std::exit(traced ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A stored result holds at most 255 exposures: the load ends there, with a logged error.
TEST_P(Result, MoreThan255StoredExposuresEndTheLoadAt255) {
    Element e(100, 1);
    e.init();
    e.result->StoreResult(record100("80"), 1);
    e.result->UpdateStatus(e.owner, e.limits->Standards(), 1, false);
    auto doc = std::make_shared<host::DataDocument>();
    doc->RootElement(e.result->Save(doc));
    const std::string xml = doc->XmlText();
    const auto first = xml.find("<Measurement ");
    const auto last = xml.rfind("</Measurement>") + 14;
    ASSERT_NE(first, std::string::npos);
    std::string many = xml.substr(0, first);
    for (int n = 0; n < 300; ++n) {
        many += xml.substr(first, last - first);
    }
    many += xml.substr(last);
    auto big = std::make_shared<host::DataDocument>();
    big->LoadXml(many, "many.xml");
    Element loaded(100, 1);
    loaded.init();
    const auto log = std::make_shared<host::LoadLog>();
    loaded.result->Load(big->RootElement(), log);
    EXPECT_EQ(loaded.result->StoredExposureCount(), 255);
    EXPECT_NE(log->Text().find("holds more than 255 exposures; the load ends at exposure 255"),
              std::string::npos)
        << log->Text();
}

TEST_P(Result, StoredWaveformSlots) {
    Element e(200, 4);
    e.init();
    e.result->WaveformType(3);
    e.result->StoreWaveForm(std::string("1,2"));  // before any exposure: current only
    EXPECT_FALSE(e.result->ExposureWaveform(1));
    EXPECT_EQ(e.result->CurrentWaveform()->ValueCount(), 2);
    e.store("1,80,81,80,1,4,100,2.8,1,1", 1, 1);
    e.store("1,80,81,80,1,4,100,2.8,1,1", 1, 2);
    e.result->WaveformType(3);
    e.result->StoreWaveForm(std::string("1,2,3"));
    EXPECT_EQ(e.result->ExposureWaveform(2)->ValueCount(), 3);
    e.result->WaveformType(1);
    EXPECT_EQ(e.result->ExposureWaveform(2)->ValueCount(), 0);  // the kV side untouched
}

}  // namespace
}  // namespace testlib
