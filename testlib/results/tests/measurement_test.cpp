// A measurement: its stored element both ways (marks, numbers under both locales, damaged
// input), its judgement against host standards and its texts and report row.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <automation/error.h>
#include <automation/numbers.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/Standards.h>
#include <host/report/testing/RecordingReport.h>

#include "../../../automation/tests/test_support.h"
#include "../../../host/tests/test_support.h"
#include "testlib/CLimitData.h"
#include "testlib/CMeasurement.h"
#include "testlib/MMiscUtils.h"

namespace testlib {
namespace {

using automation::testing::errorOf;

constexpr std::int32_t kLoadError = static_cast<std::int32_t>(0x8004A3FF);

std::shared_ptr<CMeasurement> row(const std::string& key, std::int32_t type,
                                  const automation::Variant& value) {
    auto m = std::make_shared<CMeasurement>();
    m->Initialize(key, "22104::kVp Avg", "22200::KV", type);
    m->Value(value);
    return m;
}

// One standard holding one expected result with the host's limit indexes (0 high, 1 low).
std::shared_ptr<host::Standard> standard(const std::string& name, const std::string& key,
                                         const std::string& high, const std::string& low) {
    auto s = std::make_shared<host::Standard>();
    s->Initialize(name, name, 1);
    auto er = std::make_shared<host::ExpectedResult>();
    er->Initialize(key, "", high, low);
    s->AddExpectedResult(er);
    return s;
}

RowJudgement judgedBy(std::vector<std::shared_ptr<host::IStandard>> standards) {
    RowJudgement judgement;
    judgement.by = std::move(standards);
    return judgement;
}

class Measurement : public automation::testing::UnderLocale {
  protected:
    void SetUp() override {
        automation::testing::UnderLocale::SetUp();
        host::errorReporter().Clear();
        automation::clearPendingHostError();
    }
    // Saves m into a fresh document and loads the element into a new measurement.
    std::shared_ptr<CMeasurement> roundTrip(CMeasurement& m, std::string* xml = nullptr) {
        auto doc = std::make_shared<host::DataDocument>();
        auto element = m.Save(doc);
        EXPECT_TRUE(element);
        doc->RootElement(element);
        if (xml) {
            *xml = doc->XmlText();
        }
        auto loaded = std::make_shared<CMeasurement>();
        loaded->Load(doc->RootElement(), nullptr);
        return loaded;
    }
};
AUTOMATION_UNDER_BOTH_LOCALES(Measurement);

TEST_P(Measurement, NewMeasurementAndHostMembers) {
    CMeasurement m;
    EXPECT_EQ(m.Status(), 0);
    EXPECT_TRUE(m.Key().empty());
    EXPECT_TRUE(m.value().isEmpty());
    EXPECT_TRUE(m.PresetValue().isEmpty());
    m.Initialize("ER CV", "23133::CV", "", 1);
    EXPECT_EQ(m.LimitKey(), "ER CV");
    EXPECT_EQ(m.Flags(), 0);
    EXPECT_EQ(m.ToolTipText(), "");
    EXPECT_EQ(m.Description(), "CV");
    EXPECT_EQ(m.DescriptionKey(), "23133::CV");
    EXPECT_FALSE(CMeasurement().Save(std::make_shared<host::DataDocument>()));
}

// What a saved value reloads as: numbers only when the text is one, marks by their key.
TEST_P(Measurement, SavedValuesReloadAsTheyWere) {
    struct Case {
        std::string key;
        std::int32_t type;
        automation::Variant value;
        std::string storedType;  // the Type attribute written
        std::string storedText;  // the Value text written
        automation::Variant reloaded;
    };
    const Case cases[] = {
        {"kVp Avg", 1, "12,5", "1", "12.5", 12.5},
        {"kVp Avg", 1, "12.5", "1", "12.5", 12.5},
        {"HVL", 1, "OL", "5", "22420::OL", "OL"},
        {"HVL", 1, "12.5*", "5", "12.5*", "12.5*"},
        {"ER Percentage Error", 1, "85%", "1", "85", 85.0},
        {"kVp Avg", 1, "1,5 kV", "1", "1.5", 1.5},
        {"ER CV", 1, "", "5", "", ""},
        {"ER Maxi. Exposure Rate3", 1, "ul", "5", "22421::UL", "UL"},
        {"Evaluation1", 5, "Pass", "5", "22237::Pass", "Pass"},
        {"Evaluation2", 5, " pass ", "5", "22237::Pass", "Pass"},
        {"Evaluation3", 5, "HIGH CONTROL", "5", "HIGH CONTROL", "HIGH CONTROL"},
        {"Evaluation4", 5, "Failure", "5", "Failure", "Failure"},
    };
    for (const auto& c : cases) {
        auto m = row(c.key, c.type, c.value);
        std::string xml;
        auto loaded = roundTrip(*m, &xml);
        EXPECT_NE(xml.find("Type=\"" + c.storedType + "\""), std::string::npos) << c.key << xml;
        EXPECT_NE(xml.find(">" + c.storedText + "<"), std::string::npos) << c.key << " " << xml;
        EXPECT_EQ(loaded->Key(), c.key);
        EXPECT_EQ(loaded->value(), c.reloaded) << c.key;
        EXPECT_EQ(loaded->DescriptionKey(), "22104::kVp Avg");
        EXPECT_EQ(loaded->Unit(), "22200::KV");
    }
}

// A mark is recognised in the language current when the value is saved, also after the
// language or the text folder changed between two saves.
TEST_P(Measurement, MarksAreRecognisedInTheLanguageOfEachSave) {
    host::testing::TempFolder folder;
    host::testing::writeFile(folder / "de" / "Halvex.txt", "22237=Bestanden\n22238=Fehler\n");
    auto& language = host::languageService();
    const std::string previousLanguage = language.Language();
    const std::filesystem::path previousFolder = language.TextFolder();
    const auto storedText = [&](const std::string& value) {
        std::string xml;
        roundTrip(*row("Evaluation", 5, value), &xml);
        const auto start = xml.find("<Value Type=\"5\">") + 16;
        return xml.substr(start, xml.find('<', start) - start);
    };
    language.TextFolder(folder.path());
    language.Language("en");
    EXPECT_EQ(storedText("Pass"), "22237::Pass");
    EXPECT_EQ(storedText("Bestanden"), "Bestanden");
    language.Language("de");
    EXPECT_EQ(storedText(" bestanden"), "22237::Pass");
    EXPECT_EQ(storedText("Pass"), "Pass");
    // Another folder under the same language: its table counts.
    host::testing::TempFolder other;
    host::testing::writeFile(other / "de" / "Halvex.txt", "22238=Durchgefallen\n");
    language.TextFolder(other.path());
    EXPECT_EQ(storedText("Durchgefallen"), "22238::Fail");
    EXPECT_EQ(storedText("Fehler"), "Fehler");
    language.TextFolder(previousFolder);
    language.Language(previousLanguage);
}

TEST_P(Measurement, NumericKeysReloadAsNumbersAndKeepTheirParts) {
    auto m = row("ER Maxi. Exposure Rate2", 1, "OL");
    m->PresetValue(80.0F);
    m->Status(2);
    auto loaded = roundTrip(*m);
    EXPECT_EQ(m->ValueType(), 5);       // Save normalises in place
    EXPECT_EQ(loaded->ValueType(), 1);  // a numeric key reads back as a number row
    EXPECT_EQ(loaded->Status(), 2);
    EXPECT_EQ(loaded->PresetValue(), automation::Variant(std::string("80")));
}

// Children are read in document order, each "Value" and "Status" as the element at its own
// place: with other elements, text and comments between them, the last of each is what stays.
TEST_P(Measurement, RepeatedChildrenAreReadInOrderAndTheLastStays) {
    host::DataDocument doc;
    std::string xml = "<Measurement Key=\"HVL\"><Unit>first</Unit>";
    for (int i = 1; i <= 3000; ++i) {
        xml += "<Value Type=\"5\">v" + std::to_string(i) + "</Value>text<!-- c --><Status Code=\"" +
               std::to_string(i % 3) + "\">s" + std::to_string(i) + "</Status><Unit>u</Unit>";
    }
    doc.LoadXml(xml + "<Unit>last</Unit></Measurement>", "t");
    CMeasurement m;
    m.Load(doc.RootElement(), nullptr);
    EXPECT_EQ(m.Value(), automation::Variant(std::string("v3000")));
    EXPECT_EQ(m.Status(), 0);
    EXPECT_EQ(m.StatusText(), "s3000");
    EXPECT_EQ(m.Unit(), "last");
}

TEST_P(Measurement, DamagedElementsFailWithTheirErrorAndLogIt) {
    host::DataDocument doc;
    auto log = std::make_shared<host::LoadLog>();
    CMeasurement m;
    m.Key("kept");
    doc.LoadXml("<Other Key=\"x\"/>", "t");
    EXPECT_EQ(errorOf([&] { m.Load(doc.RootElement(), log); }), kLoadError);
    EXPECT_EQ(m.Key(), "kept");

    doc.LoadXml("<Measurement><Value Type=\"1\">3</Value></Measurement>", "t");
    EXPECT_EQ(errorOf([&] { m.Load(doc.RootElement(), log); }), kLoadError);
    bool logged = false;
    for (const auto& entry : log->Entries()) {
        logged = logged || entry.text == "Can not load a measurement because its key is missing";
    }
    EXPECT_TRUE(logged);

    // A value the host cannot read ends the load without reaching the caller.
    doc.LoadXml("<Measurement Key=\"HVL\"><Value Type=\"1\">abc</Value></Measurement>", "t");
    EXPECT_EQ(errorOf([&] { m.Load(doc.RootElement(), log); }), 0);
    EXPECT_FALSE(host::errorReporter().Entries().empty());
}

// A coefficient-of-variation limit bounds the coefficient of a reading (test 100's rows keyed
// as the direct readings), not each reading; the coefficient takes no other form, and the
// other coefficients of variation take every form. A "CV" limit bounds nothing else. The host
// judges alike, and the report shows the same limits.
TEST_P(Measurement, ACoefficientLimitBoundsTheCoefficientNotTheReadings) {
    const auto cvOn = [](const char* key) {
        auto s = standard("SITE", key, "0.05", "");
        std::dynamic_pointer_cast<host::ExpectedResult>(s->ExpectedResults()->Item(1))
            ->LimitType(0, "CV");
        return s;
    };
    const auto cvLimit = cvOn("ER Exposure");
    const auto cvLinearity = cvOn("ER Adjacent");
    const auto cvError = cvOn("ER RA Percentage kVp Avg Error");
    const auto cvMas = cvOn("ER CV mAs");
    const auto cvMammo = cvOn("ER CV");
    const auto readingLimit = standard("SITE", "ER Exposure", "200", "50");
    const struct {
        const char* key;
        const char* value;
        const std::shared_ptr<host::Standard>* limits;
        std::int32_t judged;  // 0 passes or not bounded, 2 fails
        bool shown;           // the report finds a high limit
    } cases[] = {
        {"Exposure", "137.5", &cvLimit, 0, false},
        {"ER Exposure", "0.09", &cvLimit, 2, true},
        {"ER Exposure", "0.01", &cvLimit, 0, true},
        {"Exposure", "250", &readingLimit, 2, true},
        {"Exposure", "137.5", &readingLimit, 0, true},
        {"ER Exposure", "0.09", &readingLimit, 0, false},
        {"ER CV", "0.09", &readingLimit, 0, false},  // another key
        // Only a coefficient of variation: never a linearity coefficient or an error.
        {"ER Adjacent", "0.09", &cvLinearity, 0, false},
        {"ER RA Percentage kVp Avg Error", "6", &cvError, 0, false},
        {"ER CV mAs", "0.09", &cvMas, 2, true},
        {"ER CV", "0.09", &cvMammo, 2, true},
        {"ER CV", "0.01", &cvMammo, 0, true},
    };
    for (const auto& c : cases) {
        const auto m = row(c.key, 1, c.value);
        const std::string what = std::string(c.key) + " " + c.value;
        EXPECT_EQ(m->StatusUnder(**c.limits), c.judged == 2 ? 2 : 1) << what;
        bool found = false;
        float limit = 0;
        std::string unit;
        m->FindLimit(0, *c.limits, true, found, limit, unit);
        EXPECT_EQ(found, c.shown) << what;
    }
}

// Limit 0 is the high limit, limit 1 the low one; a value at its limit passes, and so does one
// no limit of the standard bounds; a value that is no number breaks them.
TEST_P(Measurement, StatusUnderAStandardUsesTheHostsIndexes) {
    const auto s = standard("IEC", "ER kVp Avg", "10", "5");
    for (const auto& [value, expected] :
         {std::pair{"12", 2}, {"3", 2}, {"10", 1}, {"7", 1}, {"5", 1}}) {
        EXPECT_EQ(row("kVp Avg", 1, value)->StatusUnder(*s), expected) << value;
    }
    EXPECT_EQ(row("ER kVp Avg", 1, "12")->StatusUnder(*s), 1);  // a coefficient: "CV" only
    EXPECT_EQ(row("kVp Avg", 1, "12")->StatusUnder(*standard("X", "ER HVL", "1", "")), 1);
}

// A status text is read as the limits that judged the row only in the form the system saves
// them; any other text is a person's, kept as written through a save and a load.
TEST_P(Measurement, AStatusTextIsLimitsOnlyInTheSystemsForm) {
    // What the system saves beside the statuses of judged rows.
    const auto x = standard("OWN", "ER kVp Avg", "5", "-5");
    const auto y = standard("SITE", "ER kVp Avg", "5", "-5");
    for (std::int32_t index = 0; index < 2; ++index) {
        y->ExpectedResults()->Item(1)->LimitType(index, "X+(X*Y%)");
    }
    const auto z = standard("Z", "ER kVp Avg", "1e-05", "");
    const auto judged = row("kVp Avg", 1, "80");
    for (const auto& standards :
         std::vector<std::vector<std::shared_ptr<host::IStandard>>>{{x}, {x, y}, {y, z}}) {
        const std::string text = judged->JudgedLimits(judgedBy(standards));
        EXPECT_TRUE(CMeasurement::IsJudgedLimitsText(text)) << text;
        judged->StatusText(text);
        EXPECT_EQ(judged->PersonsText(), "") << text;
    }
    for (const char* text : {"seen by the physicist", "\"OWN\" high 5, low -5 ", " \"OWN\" high 5",
                             "\"OWN\" high five", "\"OWN\" high 5,low -5", "\"OWN\" middle 5",
                             "\"OWN", "\"OWN\" high 5;\"B\" low 1"}) {
        EXPECT_FALSE(CMeasurement::IsJudgedLimitsText(text)) << text;
        const auto written = row("kVp Avg", 1, "80");
        written->Status(1);
        written->StatusText(text);
        written->Judgement(judgedBy({x}));
        EXPECT_EQ(roundTrip(*written)->PersonsText(), text);
    }
}

TEST_P(Measurement, LimitValuesAndTheWidestLimits) {
    auto s = std::make_shared<host::Standard>();
    s->Initialize("S", "S", 1);
    auto percent = std::make_shared<host::ExpectedResult>();
    percent->Initialize("ER CV", "", "5", "");
    percent->LimitType(0, "X+(X*Y%)");
    s->AddExpectedResult(percent);
    auto cv = row("ER CV", 1, "1");
    EXPECT_EQ(cv->GetLimitValue(s, 0, 6), automation::Variant(std::string("5 %")));
    EXPECT_EQ(cv->GetLimitValue(s, 0, 0), automation::Variant(5.0F));
    EXPECT_TRUE(cv->GetLimitValue(s, 1, 0).isEmpty());

    auto hvl = std::make_shared<host::Standard>();
    hvl->Initialize("H", "H", 1);
    // Upper limits 5 and 7, lower limits 2 and 3: the widest pair, 7 and 2, holds.
    for (const auto& [high, low] : {std::pair{"5", "3"}, {"7", "2"}}) {
        auto er = std::make_shared<host::ExpectedResult>();
        er->Initialize("anything", "", high, low);
        hvl->AddExpectedResult(er);
    }
    auto calculated = row("ER Calculted HVL(mmAl)", 1, "4");
    EXPECT_EQ(calculated->GetLimitValue(hvl, 0, 0).toSingle(), 7.0F);
    EXPECT_EQ(calculated->GetLimitValue(hvl, 1, 0).toSingle(), 2.0F);
    EXPECT_TRUE(calculated->SupportsLimit({}));
    EXPECT_FALSE(row("Mode", 5, "x")->SupportsLimit({}));
}

TEST_P(Measurement, ValueTexts) {
    struct Case {
        std::string format;
        std::int32_t type;
        automation::Variant value;
        std::string shown;  // with "." standing for the locale's separator
    };
    const Case cases[] = {
        {"", 1, "", ""},
        {"", 1, "abc", "0"},
        {"", 1, "ol", "ol"},
        {"", 1, "12,50*", "12.5*"},
        {"0.0###", 1, "3,14159", "3.1416"},
        {"0.0###", 1, "OL", "OL"},
        // A saved mark keeps its text key in the object: it still shows as the mark.
        {"0.0###", 1, "22420::OL", "OL"},
        {"", 1, "22421::UL", "UL"},
        {"0.0###", 1, "2.5*", "2.5*"},
        {"0.0#", 1, 7.0, "7.0"},
    };
    for (const auto& c : cases) {
        auto m = row("HVL", c.type, c.value);
        m->ValueFormat(c.format);
        EXPECT_EQ(m->FormatValue(c.value), local(c.shown)) << c.format << " " << c.value.toString();
    }
    std::string text;
    std::int32_t status = -1;
    row("HVL", 1, "22.5")->GetValueText(text, status);
    EXPECT_EQ(text, "22.5");  // the host's number text is invariant
    row("HVL", 1, "OL")->GetValueText(text, status);
    EXPECT_EQ(text, "OL");
    row("Flag", 3, automation::Variant())->GetValueText(text, status);
    EXPECT_EQ(text, "False");
    EXPECT_EQ(row("::Flag", 3, true)->FormatValue(true), "");
}

// A coefficient (of variation, of linearity) prints in the fixed notation of its neighbours'
// 0.011884, with every digit it is judged by, however small or large, on paper and through the
// host; saved, it reads back as the same number. Any other row keeps the general form, with
// its exponent (a charge of 1.507204E-08 C beside others like it).
TEST_P(Measurement, ACoefficientPrintsInFixedNotationAndReadsBackAsSaved) {
    struct Case {
        const char* key;
        double value;
        const char* shown;  // with "." standing for the locale's separator
    };
    const Case cases[] = {
        {kAdjacentKey, -0.000001, "-0.000001"},
        {kNonAdjacentKey, 0.000001, "0.000001"},
        {kAdjacentKey, 0.00001, "0.00001"},
        {kNonAdjacentKey, 0.0000001, "0.0000001"},
        {kAdjacentKey, 0, "0"},
        {kAdjacentKey, 0.011884, "0.011884"},
        {kCVKey, -0.0001, "-0.0001"},
        {kKVpAvgKey, 0.000002, "0.000002"},
        {kAdjacentKey, 123456.789, "123456.789"},
        {kAdjacentKey, 1e15, "1000000000000000"},
        {kNonAdjacentKey, -2.5e16, "-25000000000000000"},
        {"Exposure", 1.507204e-08, "1.507204E-08"},
        {"Exposure", 0.000001, "1E-06"},
    };
    auto report = std::make_shared<host::report::RecordingReport>(host::languageService(),
                                                                  host::report::ReportSettings{});
    ReportStandards().assign(1, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        // A snapshot's copy: no display pattern of its own.
        auto m = row(c.key, 1, c.value);
        EXPECT_EQ(m->FormatValue(m->Value()), local(c.shown));
        EXPECT_EQ(m->GetResultValue(2).toString(), local(c.shown));
        EXPECT_EQ(m->GetReportRow(report), "|      kVp Avg||" + local(c.shown) + "|KV;");
        std::string xml;
        auto loaded = roundTrip(*m, &xml);
        EXPECT_DOUBLE_EQ(ParseInvariantNumber(automation::CStr(loaded->Value())), c.value) << xml;
        EXPECT_EQ(loaded->FormatValue(loaded->Value()), local(c.shown)) << xml;
    }
}

TEST_P(Measurement, ReportRows) {
    host::report::ReportSettings settings;
    settings.options = 2;
    auto report =
        std::make_shared<host::report::RecordingReport>(host::languageService(), settings);
    auto kvp = row("kVp Avg", 1, "85.2");
    kvp->PresetValue(80.0F);
    ReportStandards().assign(1, nullptr);
    EXPECT_EQ(kvp->GetReportRow(report), "|      kVp Avg|80|" + local("85.2") + "|KV;");

    auto iec = std::make_shared<host::Standard>();
    iec->Initialize("IEC", "IEC", 1);
    auto er = std::make_shared<host::ExpectedResult>();
    er->Initialize("ER kVp Avg", "22200::KV", "5", "-5");
    er->LimitType(0, "X+(X*Y%)");
    er->LimitType(1, "X+(X*Y%)");
    iec->AddExpectedResult(er);
    auto iec2 = std::static_pointer_cast<host::Standard>(iec->Clone());
    iec2->Initialize("IEC2", "IEC2", 1);
    ReportStandards() = {iec, iec2, nullptr};
    kvp->Status(2);
    const std::string mark = "{{\\fonttbl{\\f0\\fcharset2 Wingdings}}\\f0\\fs18 \xC3\xBB}";
    EXPECT_EQ(kvp->GetReportRow(report, judgedBy({iec, iec2})),
              "|      kVp Avg|80|" + local("85.2") + "|KV|84|76|IEC||" + mark +
                  ";|||||84|76|IEC2||" + mark + ";");

    // Limits of the default rows name no unit: the value keeps its own; a limit prints with
    // the digits of its single precision.
    struct LimitCase {
        const char* unit;
        const char* high;
        const char* low;
        std::string cells;
    };
    const LimitCase limitCases[] = {
        {"", "85", "75", "|KV|85|75|"},
        {"", "5.1", "-5.1", "|KV|" + local("5.1") + "|" + local("-5.1") + "|"},
        {"22200::KV", "85", "75", "|KV|85|75|"},
    };
    kvp->Status(1);
    for (const auto& c : limitCases) {
        auto site = std::make_shared<host::Standard>();
        site->Initialize("SITE", "SITE", 1);
        auto limit = std::make_shared<host::ExpectedResult>();
        limit->Initialize("ER kVp Avg", c.unit, c.high, c.low);
        site->AddExpectedResult(limit);
        ReportStandards() = {site, nullptr};
        EXPECT_EQ(kvp->GetReportRow(report, judgedBy({site})),
                  "|      kVp Avg|80|" + local("85.2") + c.cells + "SITE;")
            << c.high;
    }

    host::report::ReportSettings failedSettings;
    failedSettings.options = 16;
    auto failedOnly =
        std::make_shared<host::report::RecordingReport>(host::languageService(), failedSettings);
    kvp->Status(1);
    EXPECT_EQ(kvp->GetReportRow(failedOnly), "");
    ReportStandards().assign(1, nullptr);
}

// A row prints the limits that judged it and only their standards, a failed row its mark in
// the mark column whatever the options (also when no standard judged it or none was printed,
// and with the limit columns left out), beside each standard whose limits it breaks,
// and a row meant to be judged and left unjudged no limits and "not judged" in the standard's cell.
TEST_P(Measurement, ReportRowsShowWhatJudgedThem) {
    const std::string mark = "||{{\\fonttbl{\\f0\\fcharset2 Wingdings}}\\f0\\fs18 \xC3\xBB}";
    const std::string notJudged = "{\\i not judged}";
    auto site = standard("SITE", "ER Adjacent", "0.1", "-0.1");
    auto other = standard("OTHER", "ER Adjacent", "0.15", "-0.15");
    using Standards = std::vector<std::shared_ptr<host::IStandard>>;
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        std::int32_t status;
        Standards judgedBy;
        bool leftUnjudged;
        std::int32_t options;
        Standards printed;
        std::string cells;     // after the caption's and the preset's cells
        Standards broke = {};  // whose limits the value breaks
        Standards idle = {};   // whose limits were meant for it and judged nothing
    };
    const std::vector<Case> cases = {
        {"judged",
         "ER Adjacent",
         "0.05",
         1,
         {site},
         false,
         2,
         {site, nullptr},
         "0.05|KV|0.1|-0.1|SITE;"},
        {"judged, failed",
         "ER Adjacent",
         "0.11",
         2,
         {site},
         false,
         2,
         {site, nullptr},
         "0.11|KV|0.1|-0.1|SITE" + mark + ";"},
        {"judged by one of two printed standards: the other stands nowhere",
         "ER Adjacent",
         "0.05",
         1,
         {site},
         false,
         2,
         {site, other, nullptr},
         "0.05|KV|0.1|-0.1|SITE;"},
        {"no limit meant though listed",
         "Adjacent",
         "1",
         1,
         {},
         false,
         2,
         {site, nullptr},
         "1|KV;"},
        {"no limit meant, failed",
         "Adjacent",
         "1",
         2,
         {},
         false,
         2,
         {site, nullptr},
         "1|KV|||" + mark + ";"},
        {"meant and left unjudged",
         "ER Adjacent",
         "-0.12",
         0,
         {},
         true,
         2,
         {site, other, nullptr},
         "-0.12|KV|||" + notJudged + ";"},
        {"left unjudged, no standard printed",
         "ER Adjacent",
         "-0.12",
         0,
         {},
         true,
         2,
         {nullptr},
         "-0.12|KV|||" + notJudged + ";"},
        {"left unjudged, no limits asked for",
         "ER Adjacent",
         "-0.12",
         0,
         {},
         true,
         0,
         {site, nullptr},
         "-0.12|KV;"},
        {"failed, judged by no standard",
         "HVL",
         "OL",
         2,
         {},
         false,
         2,
         {site, nullptr},
         "OL||||{\\i over range}" + mark + ";"},
        {"failed, no standard printed",
         "HVL",
         "OL",
         2,
         {},
         false,
         2,
         {nullptr},
         "OL|KV|||{\\i over range}" + mark + ";"},
        // Without the limit columns a failed row keeps its mark, in its own place.
        {"failed, no limits asked for",
         "HVL",
         "OL",
         2,
         {},
         false,
         0,
         {site, nullptr},
         "OL|KV|||" + mark + ";"},
        {"failed by a limit, no limits asked for",
         "ER Adjacent",
         "0.11",
         2,
         {site},
         false,
         0,
         {site, nullptr},
         "0.11|KV|||" + mark + ";",
         {site}},
        {"failed by a limit, only what failed asked for",
         "ER Adjacent",
         "0.11",
         2,
         {site},
         false,
         16,
         {site, nullptr},
         "0.11|KV|||" + mark + ";",
         {site}},
        {"passed, judged by no standard",
         "HVL",
         "2.8",
         1,
         {},
         false,
         2,
         {site, nullptr},
         "2.8|KV;"},
        // The mark stands beside the limits the value breaks, not beside those it meets.
        {"judged by two, failed by the first",
         "ER Adjacent",
         "0.12",
         2,
         {site, other},
         false,
         2,
         {site, other, nullptr},
         "0.12|KV|0.1|-0.1|SITE" + mark + ";|||||0.15|-0.15|OTHER;",
         {site}},
        {"judged by two, failed by the second",
         "ER Adjacent",
         "0.12",
         2,
         {site, other},
         false,
         2,
         {site, other, nullptr},
         "0.12|KV|0.1|-0.1|SITE;|||||0.15|-0.15|OTHER" + mark + ";",
         {other}},
        {"judged by two, failed by no limit of either (out of range): beside both",
         "ER Adjacent",
         "OL",
         2,
         {site, other},
         false,
         2,
         {site, other, nullptr},
         "OL||0.1|-0.1|SITE" + mark + ";|||||0.15|-0.15|OTHER" + mark + ";"},
        // A standard whose limits judged nothing stands beside the row without them, and
        // takes nothing from one that judged it, in the order the standards printed.
        {"judged by one, the other's limits judged nothing",
         "ER Adjacent",
         "0.05",
         1,
         {other},
         false,
         2,
         {site, other, nullptr},
         "0.05|KV|" + notJudged + "||SITE;|||||0.15|-0.15|OTHER;",
         {},
         {site}},
        {"failed by one, the other's limits judged nothing",
         "ER Adjacent",
         "0.12",
         2,
         {site},
         false,
         2,
         {site, other, nullptr},
         "0.12|KV|0.1|-0.1|SITE" + mark + ";|||||" + notJudged + "||OTHER;",
         {site},
         {other}},
        {"left unjudged, its one standard's limits judged nothing",
         "ER Adjacent",
         "-0.12",
         0,
         {},
         true,
         2,
         {site, other, nullptr},
         "-0.12|KV|" + notJudged + "||SITE;",
         {},
         {site}},
    };
    for (const Case& c : cases) {
        host::report::ReportSettings settings;
        settings.options = c.options;
        auto report =
            std::make_shared<host::report::RecordingReport>(host::languageService(), settings);
        auto m = row(c.key, 1, c.value);
        m->Status(c.status);
        ReportStandards() = c.printed;
        RowJudgement judgement = judgedBy(c.judgedBy);
        judgement.broke = c.broke;
        judgement.idle = c.idle;
        judgement.leftUnjudged = c.leftUnjudged;
        EXPECT_EQ(m->GetReportRow(report, judgement), "|      kVp Avg||" + local(c.cells))
            << c.name;
    }
    // A flag shown as it came prints as the template wrote it, not as the 0 it is read as.
    EXPECT_EQ(row("Adjacent", 5, "yes")->FormatValue("yes"), "yes");
    ReportStandards().assign(1, nullptr);
}

}  // namespace
}  // namespace testlib
