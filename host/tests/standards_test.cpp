#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <automation/error.h>
#include <automation/locale.h>

#include "host/DataDocument.h"
#include "host/HostErrors.h"
#include "host/IDataElement.h"
#include "host/LoadLog.h"
#include "host/Standards.h"
#include "test_support.h"

namespace host {
namespace {

using testing::errorNumberOf;

std::shared_ptr<ExpectedResult> expected(const std::string& key, const std::string& form,
                                         const std::string& high, const std::string& low) {
    auto result = std::make_shared<ExpectedResult>();
    result->Initialize(key, "", high, low);
    result->LimitType(0, form);
    result->LimitType(1, form);
    return result;
}

std::shared_ptr<Standard> standardWith(std::shared_ptr<ExpectedResult> result,
                                       const std::string& id = "IEC",
                                       const std::string& name = "IEC 61223") {
    auto standard = std::make_shared<Standard>();
    standard->Initialize(id, name, 1);
    standard->AddExpectedResult(std::move(result));
    return standard;
}

TEST(Evaluate, EachLimitFormPassesAtItsEdgesAndFailsBeyond) {
    const automation::Variant none;
    const struct {
        const char* form;
        const char* high;
        const char* low;
        automation::Variant preset;
        float value;
        std::int32_t status;
    } cases[] = {
        {"Y", "10", "5", none, 10.0f, 1},
        {"Y", "10", "5", none, 10.001f, 2},
        {"Y", "10", "5", none, 5.0f, 1},
        {"Y", "10", "5", none, 4.999f, 2},
        {"Y", "10", "", none, -1000.0f, 1},  // no low limit
        {"", "10", "", none, 10.5f, 2},      // no form counts as "Y"
        {"X+Y", "5", "-5", 80.0, 85.0f, 1},
        {"X+Y", "5", "-5", 80.0, 85.01f, 2},
        {"X+Y", "5", "-5", 80.0, 75.0f, 1},
        {"X+Y", "5", "-5", 80.0, 74.99f, 2},
        {"X+Y", "5", "-5", std::string("80"), 86.0f, 2},  // a set value as text
        {"X+(X*Y%)", "5", "-5", 80.0, 84.0f, 1},
        {"X+(X*Y%)", "5", "-5", 80.0, 84.01f, 2},
        {"X+(X*Y%)", "+5%", "-5%", 80.0, 76.0f, 1},
        {"X+(X*Y%)", "5", "-5", 80.0, 75.99f, 2},
        {"X+(X*Y%)", "5", "-5", 0.1f, 0.105f, 1},  // a set value in single precision
        {"CV", "0.05", "", none, 0.05f, 1},
        {"CV", "0.05", "", none, 0.0501f, 2},
        // Forms that need a set value do not judge without one.
        {"X+Y", "5", "-5", none, 1000.0f, 1},
        {"X+(X*Y%)", "5", "-5", std::string("n/a"), 1000.0f, 1},
        // A value that is no number never passes a limit.
        {"Y", "10", "5", none, std::numeric_limits<float>::quiet_NaN(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.high + "/" + c.low + " value " +
                     std::to_string(c.value));
        auto standard = standardWith(expected("ER kVp Avg", c.form, c.high, c.low));
        EXPECT_EQ(standard->Evaluate("ER kVp Avg", c.value, c.preset), c.status);
    }
}

// A set value read back as text was written with the decimal separator of the locale it was
// saved in: either reads alike in every locale, so the limits set against it are the same.
TEST(Evaluate, ASetValueAsTextGivesTheSameLimitsInEveryLocale) {
    const struct {
        const char* preset;
        float value;
        std::int32_t status;
    } cases[] = {
        {"80.5", 85.5f, 1},
        {"80.5", 85.51f, 2},
        {"80,5", 85.5f, 1},
        {"80,5", 85.51f, 2},
        {"80,5", 75.5f, 1},
        {"80,5", 75.49f, 2},
        {" 80,5 ", 85.51f, 2},
        {"-1,5", 3.5f, 1},
        {"-1,5", 3.51f, 2},
        // No number: a limit set against it judges nothing.
        {"80,5,1", 1000.0f, 1},
        {"1.234,5", 1000.0f, 1},
    };
    for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(locale));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": set value \"" + c.preset + "\", value " +
                         std::to_string(c.value));
            auto standard = standardWith(expected("ER kVp Avg", "X+Y", "5", "-5"));
            EXPECT_EQ(standard->Evaluate("ER kVp Avg", c.value, std::string(c.preset)), c.status);
        }
    }
}

TEST(Evaluate, OnlyTheKeysExpectedResultsJudge) {
    auto standard = standardWith(expected("ER kVp Avg", "Y", "10", ""));
    standard->AddExpectedResult(expected("ER kVp Avg", "Y", "", "8"));
    EXPECT_EQ(standard->Evaluate("ER HVL", 1000.0f, {}), 1);      // no expected result: passes
    EXPECT_EQ(standard->Evaluate("er kvp avg", 1000.0f, {}), 1);  // keys compare exactly
    EXPECT_EQ(standard->Evaluate("ER kVp Avg", 9.0f, {}), 1);
    EXPECT_EQ(standard->Evaluate("ER kVp Avg", 7.0f, {}), 2);  // the second one fails it
    EXPECT_EQ(standard->Evaluate("ER kVp Avg", 11.0f, {}), 2);
}

TEST(ExpectedResult, LimitsTextsAndCalculatedLimits) {
    auto result = expected("ER kVp Avg", "X+(X*Y%)", "5", "-5");
    EXPECT_TRUE(result->HasLimit(0));
    EXPECT_FLOAT_EQ(result->Limit(0), 5.0f);
    EXPECT_FLOAT_EQ(result->Limit(1), -5.0f);
    EXPECT_EQ(result->LimitText(0), "X+(X*5%)");
    EXPECT_EQ(result->LimitText(1), "X-(X*5%)");
    EXPECT_FLOAT_EQ(result->CalculateLimit(80.0f, 0), 84.0f);
    EXPECT_FLOAT_EQ(result->CalculateLimit(80.0f, 1), 76.0f);

    auto offset = expected("ER kVp Avg", "X+Y", "2.5", "-2.5");
    EXPECT_EQ(offset->LimitText(0), "X+2.5");
    EXPECT_EQ(offset->LimitText(1), "X-2.5");
    EXPECT_EQ(expected("ER CV", "CV", "0.05", "")->LimitText(0), "CV 0.05");
    EXPECT_EQ(expected("ER HVL", "Y", "2.3", "")->LimitText(0), "2.3");

    // The exposure-rate rows of the limit editor: "10" as the high limit, no low limit.
    auto rate = std::make_shared<ExpectedResult>();
    rate->Initialize("ER Maxi. Exposure Rate3", "R/min", "10", "");
    rate->LimitType(0, "Y");
    EXPECT_TRUE(rate->HasLimit(0));
    EXPECT_FALSE(rate->HasLimit(1));
    EXPECT_EQ(rate->LimitText(1), "");
    EXPECT_FLOAT_EQ(rate->Limit(1), 0.0f);

    EXPECT_EQ(errorNumberOf([&] { rate->HasLimit(2); }), automation::err::kSubscriptOutOfRange);
    EXPECT_EQ(errorNumberOf([&] { rate->LimitType(0, "X*Y"); }),
              automation::err::kInvalidPropertyValue);
    EXPECT_EQ(errorNumberOf([&] { rate->Initialize("k", "", "ten", ""); }),
              automation::err::kTypeMismatch);
}

TEST(StandardCollection, ItemByIndexOrByIdAndName) {
    StandardCollection standards;
    standards.Add(standardWith(expected("ER HVL", "Y", "1", ""), "IEC", "IEC 61223"));
    standards.Add(standardWith(expected("ER HVL", "Y", "2", ""), "DIN", "DIN 6868"));
    EXPECT_EQ(standards.Item(2)->ID(), "DIN");

    std::string id = "DIN";
    std::string name = "DIN 6868";
    EXPECT_EQ(standards.Item(0, id, name)->ID(), "DIN");
    id = "DIN";
    name = "Other";
    EXPECT_FALSE(standards.Item(0, id, name));
    EXPECT_EQ(id, "DIN");  // nothing found: the texts stay
    // Empty texts match any standard: the first one, with its names filled in.
    id.clear();
    name.clear();
    EXPECT_EQ(standards.Item(0, id, name)->ID(), "IEC");
    EXPECT_EQ(name, "IEC 61223");

    EXPECT_EQ(errorNumberOf([&] { standards.Item(3); }), automation::err::kSubscriptOutOfRange);
    EXPECT_EQ(errorNumberOf([&] { standards.Item(-1); }), automation::err::kSubscriptOutOfRange);
}

// The look-up finds what Item(0, id, name) finds, for every way of asking.
TEST(StandardLookup, FindsWhatTheCollectionFinds) {
    const auto standards = std::make_shared<StandardCollection>();
    for (const auto& [id, name] :
         std::vector<std::pair<std::string, std::string>>{{"IEC", "IEC 61223"},
                                                          {"DIN", "DIN 6868"},
                                                          {"IEC", "IEC 60601"},
                                                          {"DIN", "DIN 6868"},
                                                          {"1:2", "3"},
                                                          {"1", ":23"}}) {
        standards->Add(standardWith(expected("ER HVL", "Y", "1", ""), id, name));
    }
    StandardLookup lookup(standards);
    const std::pair<std::string, std::string> asked[] = {{"DIN", "DIN 6868"}, {"IEC", "IEC 60601"},
                                                         {"IEC", "DIN 6868"}, {"", "IEC 60601"},
                                                         {"DIN", ""},         {"", ""},
                                                         {"1:2", "3"},        {"1", ":23"},
                                                         {"1", "2:3"},        {"X", "Y"}};
    for (const auto& [id, name] : asked) {
        SCOPED_TRACE(id + "/" + name);
        std::string i = id;
        std::string n = name;
        EXPECT_EQ(lookup.Find(id, name), standards->Item(0, i, n));
        EXPECT_EQ(lookup.Holds(id, name), !id.empty() && !name.empty() && lookup.Find(id, name));
    }
    EXPECT_EQ(lookup.Find("DIN", "DIN 6868"), standards->Item(2)) << "the first of two";
    EXPECT_TRUE(lookup.HoldsName("DIN 6868"));
    EXPECT_FALSE(lookup.HoldsName("DIN"));
    lookup.Add(standardWith(expected("ER HVL", "Y", "1", ""), "NEW", "New"));
    EXPECT_TRUE(lookup.Holds("NEW", "New"));
}

TEST(StandardCollection, CloneIsDeep) {
    StandardCollection standards;
    auto original = expected("ER HVL", "Y", "1", "");
    standards.Add(standardWith(original));
    const auto copy = standards.Clone();
    original->Unit("mm Al");
    standards.Clear();
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->Item(1)->ExpectedResults()->Item(1)->Unit(), "");
    EXPECT_EQ(standards.Count(), 0);
}

TEST(StandardCollection, SavedStandardsLoadBack) {
    StandardCollection standards;
    auto standard = standardWith(expected("ER kVp Avg", "X+(X*Y%)", "5", "-5"));
    auto hvl = std::make_shared<ExpectedResult>();
    hvl->Initialize("ER HVL", "22207::mm Al", "", "2.3");
    standard->AddExpectedResult(hvl);
    standards.Add(standard);

    auto document = std::make_shared<DataDocument>();
    const auto node = standards.Save(document);
    EXPECT_EQ(node->Name(), "ExpectedResult");
    document->RootElement(node);
    DataDocument reread;
    reread.LoadXml(document->XmlText(), "saved");

    StandardCollection loaded;
    loaded.Load(reread.RootElement(), nullptr);
    ASSERT_EQ(loaded.Count(), 1);
    const auto copy = loaded.Item(1);
    EXPECT_EQ(copy->ID(), "IEC");
    EXPECT_EQ(copy->Name(), "IEC 61223");
    ASSERT_EQ(copy->ExpectedResults()->Count(), 2);
    const auto kvp = copy->ExpectedResults()->Item(1);
    EXPECT_EQ(kvp->LimitType(0), "X+(X*Y%)");
    EXPECT_EQ(kvp->LimitText(1), "X-(X*5%)");
    const auto loadedHvl = copy->ExpectedResults()->Item(2);
    EXPECT_EQ(loadedHvl->Unit(), "22207::mm Al");
    EXPECT_FALSE(loadedHvl->HasLimit(0));
    EXPECT_FLOAT_EQ(loadedHvl->Limit(1), 2.3f);
    EXPECT_EQ(copy->Evaluate("ER kVp Avg", 84.5f, 80.0), 2);
}

TEST(StandardCollection, EditedStandardsLoadWhatCanBeReadAndPassOverTheRest) {
    DataDocument document;
    document.LoadXml(R"(<ExpectedResult>
  <Standard ID="IEC" Name="IEC 61223" Flags="many">
    <Result Unit="%"><High>5</High></Result>
    <Result Key="ER kVp Avg"><High Type="X+Y">five</High><Low Type="X+Y">-5</Low></Result>
    <Result Key="ER HVL"><Low Type="X^Y">2</Low><Hihg>3</Hihg></Result>
  </Standard>
</ExpectedResult>)",
                     "edited");
    auto log = std::make_shared<LoadLog>();
    StandardCollection standards;
    standards.Load(document.RootElement(), log);
    ASSERT_EQ(standards.Count(), 1);
    const auto results = standards.Item(1)->ExpectedResults();
    ASSERT_EQ(results->Count(), 2);  // the result without a key is left out
    EXPECT_FALSE(results->Item(1)->HasLimit(0));
    EXPECT_TRUE(results->Item(1)->HasLimit(1));
    EXPECT_FALSE(results->Item(2)->HasLimit(1));
    // What does not read is left out, but kept in mind, and saved as it was written: a
    // document saved from these standards tells it again when it is read.
    const auto* kvp = dynamic_cast<const ExpectedResult*>(results->Item(1).get());
    ASSERT_TRUE(kvp->Unread(0));
    EXPECT_EQ(kvp->Unread(0)->text, "five");
    EXPECT_FALSE(kvp->Unread(1));
    const auto saved = std::make_shared<DataDocument>();
    saved->RootElement(standards.Save(saved));
    const std::string xml = saved->XmlText();
    for (const char* kept :
         {R"(<High Type="X+Y">five</High>)", R"(<Low Type="X^Y">2</Low>)", "<Hihg>3</Hihg>"}) {
        EXPECT_NE(xml.find(kept), std::string::npos) << kept << "\n" << xml;
    }
    StandardCollection again;
    const auto againLog = std::make_shared<LoadLog>();
    again.Load(saved->RootElement(), againLog);
    const auto* reread =
        dynamic_cast<const ExpectedResult*>(again.Item(1)->ExpectedResults()->Item(1).get());
    ASSERT_TRUE(reread && reread->Unread(0));
    EXPECT_EQ(reread->Unread(0)->text, "five");
    EXPECT_FALSE(reread->HasLimit(0));
    EXPECT_NE(againLog->Text().find("The high limit \"five\""), std::string::npos)
        << againLog->Text();
    // Every part passed over is named, and noted so that a host counts it.
    const std::string text = log->Text();
    for (const char* said :
         {"Passed over: The standard \"IEC 61223\" has the flags \"many\"",
          "Passed over: A result of the standard \"IEC\" has no key and is left out",
          "Passed over: The high limit \"five\" of the form \"X+Y\" of \"ER kVp Avg\" in the "
          "standard \"IEC\" does not read (a number expected): it is left out and judges nothing",
          "(a form Y, X+Y, X+(X*Y%) or CV expected)",
          "Passed over: The element \"Hihg\" in the result \"ER HVL\" in the standard \"IEC\" "
          "is not read: it holds \"High\" and \"Low\""}) {
        EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    }
    EXPECT_EQ(log->MessageCount(), 5) << text;
    // Misspelled structure is not dropped without a word.
    document.LoadXml(
        "<ExpectedResult><Standard ID=\"IEC\"><Resultz Key=\"ER CV\"/></Standard>"
        "<Standardz ID=\"OWN\"/></ExpectedResult>",
        "edited");
    log = std::make_shared<LoadLog>();
    standards.Load(document.RootElement(), log);
    EXPECT_EQ(log->Text(),
              "[0x80048A04, severity 2] Passed over: The element \"Resultz\" in the standard "
              "\"IEC\" is not read: it holds \"Result\" (line 1, column 36)\n"
              "[0x80048A04, severity 2] Passed over: The element \"Standardz\" in "
              "\"ExpectedResult\" is not read: it holds \"Standard\" (line 1, column 69)\n");

    // Many parts passed over: the first few are told, the rest counted.
    std::string many = "<ExpectedResult><Standard ID=\"S\" Name=\"S\">";
    for (int i = 0; i < 50000; ++i) {
        many += "<Result Key=\"K" + std::to_string(i) + "\"><High>x</High></Result>";
    }
    document.LoadXml(many + "</Standard></ExpectedResult>", "edited");
    log = std::make_shared<LoadLog>();
    standards.Load(document.RootElement(), log);
    EXPECT_EQ(log->MessageCount(), 6);
    EXPECT_NE(
        log->Text().find("Passed over: and 49,995 more parts of the standards are passed over"),
        std::string::npos)
        << log->Text();
}

// Which limits are meant to judge a row, and why one of them cannot: it did not read, or its
// form needs a set value the row lacks.
// Limits read as they are meant (a limit without a form is "Y", a value is its whole text)
// and kept as written: what judged nothing, saved and read again, tells it again.
TEST(StandardCollection, LimitsAreReadAsMeantAndKeptAsWritten) {
    // Told as written, with its place, and so again once saved.
    static constexpr const char* kHeldElement =
        "The high limit of the form \"Y\" of \"ER kVp Avg\" in the standard \"IEC\" "
        "(\"0.<b/>1\") does not read: it holds an element, where a value is text alone; it is "
        "left out and judges nothing (line ";
    static constexpr const char* kCoefficientAndReadings =
        "): a result holds one high and one low limit, whatever their "
        "forms, so a \"CV\" high limit on the coefficient and a high limit on the readings of one "
        "key cannot both be written";
    static constexpr const char* kDecimalComma =
        "The high limit \"4,88\" of the form \"Y\" of \"ER kVp Avg\" in the standard \"IEC\" "
        "does not read (it is written with a comma where a point is read: \"4.88\"): it is left "
        "out and judges nothing (line ";
    const struct {
        const char* limits;     // a result's content
        const char* said;       // in the load log; "" for nothing
        const char* saidAgain;  // when what was loaded is saved and read again
        const char* passedOver;
        const char* high;       // the high limit's Y as read
        const char* kept = "";  // in the saved limits: what held an element, with it
    } cases[] = {
        {"<High>5</High><Low Type=\"Y\">10</Low>",
         "its low limit \"10\" lies above its high limit \"5\"",
         "its low limit \"10\" lies above its high limit \"5\"",
         "its low limit \"10\" lies above its high limit \"5\"", "5"},
        {"<High Type=\"Y\">0.0<!-- dose -->5</High><Low>-0.<?x?>1</Low>", "", "", "", "0.05"},
        {"<High Type=\"Y\">0.<b/>1</High>", kHeldElement, kHeldElement, "", "",
         "<High Type=\"Y\">0.<b />1</High>"},
        {"<High Type=\"Y\">1</High><High><b>2</b></High>", "the high limit is written twice",
         "the high limit is written twice", "the high limit is written twice", "1", "<b>2</b>"},
        {"<High Type=\"Y\">1</High><Hihg>0.<i>5</i></Hihg>",
         "The element \"Hihg\" in the result \"ER kVp Avg\"",
         "The element \"Hihg\" in the result \"ER kVp Avg\"", "", "1", "<Hihg>0.<i>5</i>"},
        {"<High Type=\"Y\">1</High><High Type=\"X+Y\">2</High>", "the high limit is written twice",
         "the high limit is written twice", "the high limit is written twice", "1"},
        // One high limit a result: a coefficient's and the readings' cannot both be written.
        {"<High Type=\"CV\">0.05</High><High Type=\"Y\">200</High>", kCoefficientAndReadings,
         kCoefficientAndReadings, "the high limit is written twice", "0.05"},
        // A decimal comma is named as such: limits are read with a point in every locale.
        {"<High Type=\"Y\">4,88</High><Low Type=\"Y\">1</Low>", kDecimalComma, kDecimalComma, "",
         "", "<High Type=\"Y\">4,88</High>"},
        {"five<High Type=\"Y\">5</High>",
         "The text \"five\" in the result \"ER kVp Avg\" in the standard \"IEC\" is not read", "",
         "", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limits);
        DataDocument document;
        document.LoadXml(std::string("<ExpectedResult><Standard ID=\"IEC\" Name=\"IEC 61223\">") +
                             "<Result Key=\"ER kVp Avg\" Unit=\"\">" + c.limits +
                             "</Result></Standard></ExpectedResult>",
                         "edited");
        for (const char* said : {c.said, c.saidAgain}) {
            SCOPED_TRACE(said == c.said ? "as written" : "saved and read again");
            StandardCollection standards;
            const auto log = std::make_shared<LoadLog>();
            standards.Load(document.RootElement(), log);
            EXPECT_NE(log->Text().find(said), std::string::npos) << log->Text();
            EXPECT_EQ(*said == '\0', log->MessageCount() == 0) << log->Text();
            const auto* read = dynamic_cast<const ExpectedResult*>(
                standards.Item(1)->ExpectedResults()->Item(1).get());
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->PassedOver().rfind(c.passedOver, 0), 0U) << read->PassedOver();
            EXPECT_EQ(read->PassedOver().empty(), *c.passedOver == '\0');
            EXPECT_EQ(read->LimitValue(0), c.high);
            const auto saved = std::make_shared<DataDocument>();
            saved->RootElement(standards.Save(saved));
            EXPECT_NE(saved->XmlText().find(c.kept), std::string::npos) << saved->XmlText();
            document.LoadXml(saved->XmlText(), "saved");
        }
    }
}

// A result the load passed over for how it is named (its element or its key misspelled, no key
// at all) is saved as written: read back, it judges nothing again, for the same reason.
TEST(StandardCollection, ResultsPassedOverForTheirNamesAreSavedAsWritten) {
    DataDocument document;
    document.LoadXml(R"(<ExpectedResult><Standard ID="IEC" Name="IEC 61223">
<result Key="ER CV" Unit=""><High>0.05</High></result>
<Result key="ER HVL" Unit=""><Low>2</Low></Result>
<Result Unit="%"><High>5</High></Result>
<Result Key="ER kVp Avg" Unit=""><High>1</High></Result>
</Standard></ExpectedResult>)",
                     "edited");
    const auto whyOf = [](const StandardCollection& standards) {
        std::vector<std::string> why;
        const auto results = standards.Item(1)->ExpectedResults();
        for (std::int32_t i = 1; i <= results->Count(); ++i) {
            why.push_back(dynamic_cast<const ExpectedResult&>(*results->Item(i)).PassedOver());
        }
        return why;
    };
    StandardCollection standards;
    standards.Load(document.RootElement(), std::make_shared<LoadLog>());
    const std::vector<std::string> expected = {
        "they stand in an element \"result\", not \"Result\"",
        "their key is written \"key\", not \"Key\"", ""};
    EXPECT_EQ(whyOf(standards), expected);
    const auto saved = std::make_shared<DataDocument>();
    saved->RootElement(standards.Save(saved));
    StandardCollection again;
    const auto log = std::make_shared<LoadLog>();
    again.Load(saved->RootElement(), log);
    EXPECT_EQ(whyOf(again), expected) << saved->XmlText();
    const auto* held = dynamic_cast<const Standard*>(again.Item(1).get());
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->Unkeyed().size(), 1U) << saved->XmlText();
    EXPECT_NE(log->Text().find("A result of the standard \"IEC\" has no key and is left out"),
              std::string::npos)
        << log->Text();
}

TEST(Standard, TellsWhatIsMeantToJudgeARowAndWhatCannot) {
    DataDocument document;
    document.LoadXml(R"x(<ExpectedResult><Standard ID="OWN" Name="Own">
  <Result Key="ER kVp Avg"><High Type="X+(X*Y%)">5</High></Result>
  <Result Key="ER Exposure"><High Type="CV">0.05</High></Result>
  <Result Key="ER HVL"><Low Type="Y">NaN</Low></Result>
  <Result Key="ER mA"><Low Type="Q">1</Low></Result>
  <Result Key="ER mAs"/>
</Standard></ExpectedResult>)x",
                     "limits");
    StandardCollection standards;
    standards.Load(document.RootElement(), std::make_shared<LoadLog>());
    const auto* own = dynamic_cast<const Standard*>(standards.Item(1).get());
    const auto readings = [](const std::string& form) { return form != "CV"; };
    const struct {
        const char* key;
        automation::Variant preset;
        bool meant;
        const char* unjudged;
    } cases[] = {
        {"ER kVp Avg", 80.0, true, ""},
        {"ER kVp Avg", automation::Variant(), true,
         "the high limit \"X+(X*5%)\" of \"ER kVp Avg\" in the standard \"OWN\" has no set "
         "value to be computed from"},
        {"ER Exposure", 80.0, false, ""},  // a coefficient's limit does not judge a reading
        {"ER HVL", automation::Variant(), true,
         "the low limit \"NaN\" of \"ER HVL\" in the standard \"OWN\" does not read"},
        // A form that does not read is named as the form.
        {"ER mA", automation::Variant(), true,
         "the form \"Q\" of the low limit \"1\" of \"ER mA\" in the standard \"OWN\" does not "
         "read (Y, X+Y, X+(X*Y%) or CV expected)"},
        {"ER mAs", 80.0, false, ""},  // a key without a limit
        {"ER kV PPV", 80.0, false, ""},
    };
    for (const auto& c : cases) {
        const auto judging = own->JudgingOf(c.key, c.preset, readings);
        EXPECT_EQ(judging.meant, c.meant) << c.key;
        EXPECT_EQ(judging.unjudged, c.unjudged) << c.key;
    }
    EXPECT_TRUE(own->JudgingOf("ER Exposure", {}, nullptr).meant);
    EXPECT_TRUE(holdsLimits(*own));
    EXPECT_FALSE(holdsLimits(Standard()));
}

// A standard of an element spelled like the selected one, but not it, judges nothing in the run.
TEST(Standard, AStandardSpelledLikeTheSelectedOneButNotItIsFound) {
    const auto own = std::make_shared<StandardCollection>();
    own->Add(standardWith(expected("ER kVp Avg", "Y", "5", "-5"), "OWN", "Own limts"));
    Standard selected;
    selected.Initialize("OWN", "Own limits", 1);
    const auto alike = misspelledStandard(own, selected);
    ASSERT_TRUE(alike);
    EXPECT_EQ(alike->Name(), "Own limts");
    selected.Initialize("OWM", "Own limts", 1);
    EXPECT_TRUE(misspelledStandard(own, selected));
    selected.Initialize("IEC", "IEC 61223", 1);
    EXPECT_FALSE(misspelledStandard(own, selected));  // another standard altogether
    // Once the element holds limits of the selected standard itself, nothing is misspelled; a
    // standard made of the test's default keys (no limits) is no such standard.
    selected.Initialize("OWN", "Own limits", 1);
    auto empty = std::make_shared<Standard>();
    empty->Initialize("OWN", "Own limits", 1);
    own->Add(empty);
    EXPECT_TRUE(misspelledStandard(own, selected));
    own->Add(standardWith(expected("ER HVL", "Y", "5", ""), "OWN", "Own limits"));
    EXPECT_FALSE(misspelledStandard(own, selected));
}

}  // namespace
}  // namespace host
