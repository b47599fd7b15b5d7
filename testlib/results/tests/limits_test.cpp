// Limits: standards made with the test type's defaults, the judgement of a measurement, the
// stored element, the editor's rows and the standards the report rows read.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <automation/error.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/Standards.h>
#include <host/TestElementCore.h>
#include <host/testguide/XLimitView.h>

#include "../../../automation/tests/test_support.h"
#include "fake_config.h"
#include "testlib/CLimitData.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/FDialogWrapper.h"

namespace testlib {
namespace {

using automation::testing::errorOf;

// A test element with its configuration and limits wired together, for detector kind 1. The
// configuration is shared with the element, so a setting changed after construction counts for
// standards created later.
struct Owned {
    std::shared_ptr<host::TestElementCore> owner = std::make_shared<host::TestElementCore>();
    std::shared_ptr<CConfigCommon> config;
    std::shared_ptr<CLimitData> limits = std::make_shared<CLimitData>();

    explicit Owned(std::int32_t testID) {
        config = testing::configFor(testID, 1);
        owner->Initialize("Halvex", testID, 0);
        owner->Configuration(config);
        owner->Limits(limits);
        // The flag decides whether CreateDialog offers an editor: with true it returns one, with
        // false null, as DialogHostsTheEditorWhenOffered checks.
        bool dialog = true;
        limits->SetOwner(owner, dialog);
    }
    std::shared_ptr<host::IStandard> create(const std::string& name) {
        // The one name serves as both ID and complete name, so the tests can find a standard again
        // by either.
        std::string id = name;
        std::string complete = name;
        return limits->CreateStandard(id, complete);
    }
};

// Lists the key and unit of each expected result in order. The collection counts from 1 and the
// vector from 0, so entry 8 here is Item(9) there.
std::vector<std::pair<std::string, std::string>> expected(const host::IStandard& s) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto results = s.ExpectedResults();
    for (std::int32_t i = 1; i <= results->Count(); ++i) {
        out.emplace_back(results->Item(i)->Key(), results->Item(i)->Unit());
        // A default result only names a row: its form is "Y" and it holds no limit, so a new
        // standard fails nothing until a limit is put in.
        EXPECT_EQ(results->Item(i)->LimitType(0), "Y");
        EXPECT_FALSE(results->Item(i)->HasLimit(0));
    }
    return out;
}

// Checks the full count for each test type but only a few entries, given by their position from 0.
// Inserting a default before one of them shifts the positions and breaks the test.
TEST(Limits, DefaultExpectedResultsPerTestType) {
    struct Case {
        std::int32_t testID;
        std::size_t count;
        std::vector<std::pair<std::size_t, std::pair<std::string, std::string>>> picks;
    };
    const Case cases[] = {
        {200,
         15,
         {{8, {"ER RA Percentage Timer Error", "%"}},
          {10, {"ER RA Absolute kVp Avg Error", "KV"}},
          {11, {"ER mA", "mA"}}}},
        {0, 4, {{0, {"ER mA", "mA"}}, {3, {"ER DosemAs", ""}}}},
        {1300, 0, {}},
        {100, 12, {{7, {"ER HVL", ""}}}},
    };
    for (const auto& c : cases) {
        Owned o(c.testID);
        const auto all = expected(*o.create("IEC"));
        // The assertion stops the test on a wrong count, so that the picks below do not index past
        // the end.
        ASSERT_EQ(all.size(), c.count) << c.testID;
        for (const auto& [at, entry] : c.picks) {
            EXPECT_EQ(all[at], entry) << c.testID;
        }
    }
    Owned rate(700);
    // Both settings must be in place before create, which fixes the units. Exposure 2 with rate
    // unit 4 gives mGy/pulse here; rate unit 2 gives mGy/min in EditorRows.
    rate.config->MeasurementExposure(2);
    rate.config->MeasurementExposureRateUnit(4);
    EXPECT_EQ(expected(*rate.create("IEC"))[8],
              (std::pair<std::string, std::string>{"ER Maxi. Exposure Rate1", "mGy/pulse"}));
}

TEST(Limits, StandardsAreAddedOnceAndJudgeTheirOwnRowsOnly) {
    Owned o(100);
    // There is no collection at all before the first standard is created, so callers get null and
    // not an empty one. FindFailedStandards likewise returns null when nothing failed.
    EXPECT_FALSE(o.limits->Standards());
    auto m = std::make_shared<CMeasurement>();
    m->Initialize("HVL", "22150::HVL", "", 1);
    m->Value("1");
    EXPECT_FALSE(o.limits->FindFailedStandards(m, nullptr));

    auto iec = o.create("IEC");
    // A second call with the same ID returns a new object but does not add it. The limits keep the
    // first, which is why the limit set on iec below takes effect.
    auto again = o.create("IEC");
    EXPECT_NE(iec, again);
    EXPECT_EQ(o.limits->Standards()->Count(), 1);
    auto er = iec->ExpectedResults()->Item(8);  // "ER HVL"
    // The last argument is the low limit. An HVL of 1 is below 2 and fails; at 2 the value equals
    // the limit and passes.
    std::dynamic_pointer_cast<host::ExpectedResult>(er)->Initialize("ER HVL", "", "", "2");

    auto selected = std::make_shared<host::StandardCollection>();
    auto foreign = std::make_shared<host::Standard>();
    foreign->Initialize("Other", "Other", 1);
    selected->Add(foreign);
    // The selection holds only a standard these limits do not have, so nothing is judged although
    // iec would fail the row.
    EXPECT_FALSE(o.limits->FindFailedStandards(m, selected));
    selected->Add(iec);
    const auto failed = o.limits->FindFailedStandards(m, selected);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Count(), 1);
    m->Value("2");
    EXPECT_FALSE(o.limits->FindFailedStandards(m, selected));
}

// The standards are looked up between calls; a change made through the collection itself
// (cleared, added to, loaded) is seen by the next call all the same.
TEST(Limits, StandardsChangedOtherwiseAreSeenByTheNextCall) {
    Owned o(100);
    auto m = std::make_shared<CMeasurement>();
    m->Initialize("HVL", "22150::HVL", "", 1);
    m->Value("1");
    const auto iec = o.create("IEC");
    const auto selected = std::make_shared<host::StandardCollection>();
    selected->Add(iec);
    // The fresh standard holds no limit, so nothing fails. The call also comes before the change
    // on purpose: a lookup kept from it would still point to the old standard.
    EXPECT_FALSE(o.limits->FindFailedStandards(m, selected));

    // This is the limits' own collection, not a copy, so the changes below bypass CreateStandard.
    const auto held = o.limits->Standards();
    held->Clear();
    auto strict = std::make_shared<host::Standard>();
    strict->Initialize("IEC", "IEC", 1);
    auto low = std::make_shared<host::ExpectedResult>();
    low->Initialize("ER HVL", "", "", "2");
    strict->AddExpectedResult(low);
    held->Add(strict);  // as many as before, another last one
    // The selection still holds the old iec object, yet strict is the one that fails: a selected
    // standard stands for its ID, and the judging is done by the standard the limits hold now.
    const auto failed = o.limits->FindFailedStandards(m, selected);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Item(1), strict);

    held->Clear();
    o.create("IEC");
    EXPECT_EQ(held->Count(), 1) << "added again once cleared";
    auto doc = std::make_shared<host::DataDocument>();
    doc->LoadXml("<ExpectedResult><Standard ID='ACR' Name='ACR'/></ExpectedResult>", "t");
    // The load leaves ACR alone in the collection. Creating ACR then adds nothing and creating IEC
    // adds one, which makes 2.
    held->Load(doc->RootElement(), nullptr);
    o.create("ACR");
    o.create("IEC");
    EXPECT_EQ(held->Count(), 2) << "ACR was there after the load, IEC was not";
}

TEST(Limits, StoredElementBothWaysAndClone) {
    Owned o(300);
    auto doc = std::make_shared<host::DataDocument>();
    // Without standards Save returns null, so there is no element to append.
    EXPECT_FALSE(o.limits->Save(doc));
    o.create("IEC");
    o.create("ACR");
    auto node = o.limits->Save(doc);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Name(), "ExpectedResult");

    auto loaded = std::make_shared<CLimitData>();
    loaded->Load(node, nullptr);
    ASSERT_TRUE(loaded->Standards());
    EXPECT_EQ(loaded->Standards()->Count(), 2);

    // An emptied set saves as none, as an empty stored set loads as none.
    o.limits->Standards()->Clear();
    EXPECT_FALSE(o.limits->Save(doc));
    doc->LoadXml("<ExpectedResult/>", "t");
    auto empty = std::make_shared<CLimitData>();
    empty->Load(doc->RootElement(), nullptr);
    EXPECT_FALSE(empty->Standards());

    doc->LoadXml("<Other/>", "t");
    EXPECT_EQ(errorOf([&] { loaded->Load(doc->RootElement(), nullptr); }),
              static_cast<std::int32_t>(0x8004A4EE));
    // The refused element changed nothing: the two standards loaded before are still there, so the
    // name is checked before the old content goes.
    EXPECT_EQ(loaded->Standards()->Count(), 2);

    // The clone has no owner and must be given one by SetOwner. Its collection is a separate
    // object with the same two standards.
    auto clone = std::dynamic_pointer_cast<CLimitData>(loaded->Clone());
    EXPECT_FALSE(clone->Owner());
    EXPECT_NE(clone->Standards(), loaded->Standards());
    EXPECT_EQ(clone->Standards()->Count(), 2);
}

TEST(Limits, ReportStandardsFollowTheLimitsPrintedLast) {
    Owned o(100);
    for (const char* name : {"A", "B", "C"}) {
        o.create(name);
    }
    o.limits->PrintReport(nullptr, {});
    // Three standards and a closing null entry make four, so code that walks the list can stop at
    // the null.
    ASSERT_EQ(ReportStandards().size(), 4U);
    EXPECT_EQ(ReportStandards()[2]->Name(), "C");
    EXPECT_FALSE(ReportStandards()[3]);
    // Limits without standards leave no foreign limits behind.
    Owned none(100);
    // Building the second set of limits is already enough to drop A, B and C from the list, before
    // anything is printed.
    EXPECT_EQ(ReportStandards().size(), 1U);
    // Printing o fills the list again, so the next call shows that printing limits without
    // standards empties it too.
    o.limits->PrintReport(nullptr, {});
    none.limits->PrintReport(nullptr, {});
    EXPECT_EQ(ReportStandards().size(), 1U);
}

// The keys in the order of the view's rows, so that a test can check a row's position as well as
// its presence.
std::vector<std::string> keysOf(const host::testguide::XLimitView& view) {
    std::vector<std::string> keys;
    for (const auto& r : view.Rows()) {
        keys.push_back(r.key);
    }
    return keys;
}

TEST(Limits, DialogHostsTheEditorWhenOffered) {
    Owned o(200);
    auto dialog = o.limits->CreateDialog();
    ASSERT_TRUE(dialog);
    auto wrapper = std::dynamic_pointer_cast<FDialogWrapper>(dialog);
    auto view = std::dynamic_pointer_cast<host::testguide::XLimitView>(wrapper->page());
    ASSERT_TRUE(view);
    // No standard has been created, so the 15 rows come from the test type alone; the number
    // matches the defaults of test 200.
    EXPECT_EQ(view->Rows().size(), 15U);
    EXPECT_EQ(view->Limits(), o.limits);
    wrapper->Unload();
    bool none = false;
    o.limits->SetOwner(o.owner, none);
    EXPECT_FALSE(o.limits->CreateDialog());
}

TEST(Limits, EditorRows) {
    // The counts equal those in DefaultExpectedResultsPerTestType: the editor shows one row for
    // each default result as long as there is one exposure.
    for (const auto& [testID, count] : {std::pair{100, 12U}, {0, 4U}, {1300, 0U}, {200, 15U}}) {
        Owned o(testID);
        host::testguide::XLimitView view;
        o.limits->FillLimitView(view, testID);
        EXPECT_EQ(view.Rows().size(), count) << testID;
    }
    Owned o(700);
    // With three exposures the 13 defaults grow by two rate rows to 15. The settings are made
    // before create so that the standard takes its units from them.
    o.config->pNoOfExposures(3);
    o.config->MeasurementExposure(2);
    o.config->MeasurementExposureRateUnit(2);
    auto iec = o.create("IEC");
    std::string key = "ER Maxi. Exposure Rate2";
    std::string unit;
    std::string form = "Y";
    // Exposure 2 is put in by hand beforehand, to show that filling the view adds only what a
    // standard lacks and does not double a key.
    o.limits->AddExpectedResult(iec, key, unit, form);
    host::testguide::XLimitView view;
    o.limits->FillLimitView(view, 700);
    const auto keys = keysOf(view);
    ASSERT_EQ(keys.size(), 15U);
    EXPECT_EQ(keys[8], "ER Maxi. Exposure Rate1");
    EXPECT_EQ(keys[10], "ER Maxi. Exposure Rate3");
    EXPECT_EQ(view.Rows()[10].unit, "mGy/min");
    const auto results = iec->ExpectedResults();
    ASSERT_EQ(results->Count(), 15);  // 13 defaults, exposure 2, and only exposure 3 added
    const auto added = results->Item(15);
    EXPECT_EQ(added->Key(), "ER Maxi. Exposure Rate3");
    // Unlike a default made by CreateStandard, which has no limit, the result added while filling
    // the view starts with the limit 10.
    EXPECT_EQ(added->LimitText(0), "10");
    EXPECT_EQ(added->LimitType(0), "Y");
    EXPECT_EQ(results->Item(9)->Unit(), "mGy/min");  // the default's unit follows the setting
}

// The glandular dose's limit is written in its row's unit, by the editor and by default: mrad
// for a dose read in R, mGy otherwise, on the dosimeter by its own dose unit.
TEST(Limits, TheGlandularDoseLimitIsInItsRowsUnit) {
    // Each case sets the two units against each other, so reading the wrong one gives the wrong
    // text. Kind 3 has exposure unit 1 but dose unit 1, which is Gy, and must give mGy; kind 5 has
    // exposure unit 2 but dose unit 0, which is R, and must give mrad.
    struct Case {
        std::int32_t kind, exposureUnit, doseUnit;
        const char* unit;
    };
    for (const Case& c : {Case{1, 1, 1, "mrad"}, Case{4, 2, 0, "mGy"}, Case{3, 1, 1, "mGy"},
                          Case{5, 2, 0, "mrad"}}) {
        SCOPED_TRACE(c.kind);
        Owned o(1100);
        o.config->DetectorName(c.kind);
        o.config->MeasurementExposure(c.exposureUnit);
        o.config->TVDoseUnit(c.doseUnit);
        // The unit is asked for in three ways that must agree: from the rows of the key, from a
        // new standard and from the editor's view. A list of one means that the key's rows share a
        // single unit.
        EXPECT_EQ(RowUnitsOf(RowsOfKey(o.config, "ER Computed Average Glandular Dose")),
                  std::vector<std::string>{c.unit});
        const auto defaults = expected(*o.create("IEC"));
        EXPECT_NE(std::find(defaults.begin(), defaults.end(),
                            std::pair<std::string, std::string>{
                                "ER Computed Average Glandular Dose", c.unit}),
                  defaults.end());
        host::testguide::XLimitView view;
        o.limits->FillLimitView(view, 1100);
        const auto row = std::find_if(view.Rows().begin(), view.Rows().end(), [](const auto& r) {
            return r.key == "ER Computed Average Glandular Dose";
        });
        ASSERT_NE(row, view.Rows().end());
        EXPECT_EQ(row->unit, c.unit);
    }
}

// A limit key names a measurement when a row of the test, with any detector and setting, is
// judged under it; tests without such results (groups, the survey) have none.
TEST(Limits, KeysThatNameAMeasurementOfTheTest) {
    // A key is tested against its own test type, not just for being known: "ER Adjacent" holds for
    // 300 and is refused for 200. The upper bound 255 is the most an 8-bit count of exposures can
    // hold.
    const struct {
        std::int32_t test;
        const char* key;
        bool names;
    } cases[] = {
        {200, "ER RA Percentage kVp Avg Error", true},
        {200, "ER RA Percentage Timer Error", true},  // with the generator set by mA and time
        {200, "ER kVp Avg", true},
        {200, "ER mAs", true},  // with the mAs meter
        {200, "ER RA Percentage kVp Avrg Error", false},
        {200, "ER Adjacent", false},
        {300, "ER Adjacent", true},
        {300, "ER Non Adjacent", true},
        {300, "ER Exposure/mAs", true},
        {100, "ER Avg kVp Avg", true},
        {100, "ER Temperature", true},  // with the dosimeter
        {100, "ER Exposure In Pulses", true},
        {700, "ER Maxi. Exposure Rate12", true},
        {700, "ER Maxi. Exposure Ratex", false},
        // A rate's key names an exposure, 1 to 255, as the run writes its number.
        {700, "ER Maxi. Exposure Rate1", true},
        {700, "ER Maxi. Exposure Rate255", true},
        {700, "ER Maxi. Exposure Rate0", false},
        {700, "ER Maxi. Exposure Rate01", false},
        {700, "ER Maxi. Exposure Rate256", false},
        {700, "ER Maxi. Exposure Rate", false},
        {1200, "ER Exposure Rate(mR/sec)", true},
        {1, "ER kVp Avg", false},
        {1300, "ER kVp Avg", false},
    };
    for (const auto& c : cases) {
        // Takes no configuration, only the test ID and the key, so the answer covers rows that the
        // current detector would not show.
        EXPECT_EQ(IsLimitKeyOf(c.test, c.key), c.names) << c.test << " " << c.key;
    }
}

// A stored limit key that names no measurement of the element's test judges nothing: it is
// logged where it stands (a value that does not read, passed over by the element's load); the
// limits load.
TEST(Limits, AStoredKeyThatNamesNothingIsLogged) {
    // The reporter is shared by the whole process, so entries left by earlier tests would spoil
    // the count below.
    host::errorReporter().Clear();
    Owned o(200);
    auto doc = std::make_shared<host::DataDocument>();
    // The literals join into one line. The root tag takes 16 characters and the Standard tag 30,
    // so the first Result begins at column 47, as the message says. The second Result has no limit
    // and is passed over in silence.
    doc->LoadXml(
        "<ExpectedResult><Standard ID=\"OWN\" Name=\"Own\">"
        "<Result Key=\"ER RA Percentage kVp Avrg Error\"><High>5</High></Result>"
        "<Result Key=\"ER Unlimited\"/>"
        "<Result Key=\"ER RA Percentage kVp Avg Error\"><High>5</High></Result>"
        "</Standard></ExpectedResult>",
        "t");
    o.limits->Load(doc->RootElement(), nullptr);
    ASSERT_TRUE(o.limits->Standards());
    // All three results are kept, the unknown key included: the load reports it but does not drop
    // it.
    EXPECT_EQ(o.limits->Standards()->Item(1)->ExpectedResults()->Count(), 3);
    const auto entries = host::errorReporter().Entries();
    ASSERT_EQ(entries.size(), 1U) << host::errorReporter().Text();
    EXPECT_EQ(entries[0].description,
              "The limit key \"ER RA Percentage kVp Avrg Error\" of the standard \"OWN\" names "
              "no measurement of test 200: it judges nothing (line 1, column 47)");
}

// A "CV" limit bounds a coefficient of variation: on a key none of whose rows is one, on a key
// no row takes as configured, or written as a percentage, it judges nothing, and the load says
// so where it stands.
TEST(Limits, ACoefficientLimitThatCannotJudgeIsLogged) {
    // The cases differ in what stops the limit: the key's rows, the percent sign or the configured
    // detector. "5%" on "ER Exposure" is refused, while 0.05 on the same key judges and leaves no
    // entry.
    const struct {
        std::int32_t test;
        const char* key;
        const char* limit;
        const char* said;  // "" when it judges
    } cases[] = {
        {300, "ER Adjacent", "0.1",
         "its high limit \"0.1\" is of the form \"CV\", which bounds a coefficient of "
         "variation, and none of its rows is one"},
        {200, "ER RA Percentage kVp Avg Error", "5",
         "its high limit \"5\" is of the form \"CV\", which bounds a coefficient of variation, "
         "and none of its rows is one"},
        {100, "ER Exposure", "5%",
         "its high limit \"5%\" of the form \"CV\" is a percentage, but a coefficient of "
         "variation is a fraction without unit: write 0.05 for 5%"},
        {100, "ER Exposure", "0.05", ""},
        {900, "ER CV", "0.05", ""},
        // The mAs meter's keys on the all-in-one detector alone: no row takes them.
        {100, "ER mAs", "0.05",
         "test 100 keeps no row of this key with the detector and settings it is configured "
         "for"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Cleared for every case, since the entries are counted anew each time.
        host::errorReporter().Clear();
        Owned o(c.test);
        auto doc = std::make_shared<host::DataDocument>();
        doc->LoadXml(std::string("<ExpectedResult><Standard ID=\"OWN\" Name=\"Own\">\n<Result "
                                 "Key=\"") +
                         c.key + "\"><High Type=\"CV\">" + c.limit +
                         "</High></Result></Standard></ExpectedResult>",
                     "t");
        o.limits->Load(doc->RootElement(), nullptr);
        const auto entries = host::errorReporter().Entries();
        if (*c.said == '\0') {
            EXPECT_TRUE(entries.empty()) << host::errorReporter().Text();
            // A limit that can judge leaves the list empty, so the checks of its first entry must
            // be skipped.
            continue;
        }
        ASSERT_EQ(entries.size(), 1U) << host::errorReporter().Text();
        // Compares the whole message, so one limit that matches several reasons must still be
        // reported with just the reason given in the case.
        EXPECT_EQ(entries[0].description, std::string("The limits of \"") + c.key +
                                              "\" in the standard \"OWN\" judge nothing: " +
                                              c.said + " (line 2, column 1)");
    }
}

}  // namespace
}  // namespace testlib
