// Start-up and tear-down of the plug-in against recording stand-ins of the test elements.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <host/IElementInfo.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/IStandard.h>
#include <host/LanguageService.h>

#include "Fixture.h"

namespace plugin::testing {
namespace {

using host::errors::hostError;

// The three codes tell failures of initialize apart: nothing at the template's path, a template
// that parses but whose content cannot be used, and a path that exists but cannot be read. A
// template that is not well-formed raises none of them; it is logged and initialize returns 0.
constexpr std::int32_t kTemplateMissing = hostError(0x8004A22Au);
constexpr std::int32_t kTemplateInvalid = hostError(0x8004A22Cu);
constexpr std::int32_t kTemplateUnreadable = hostError(0x8004A28Fu);

// The notes are no test elements, yet they count towards the limit on a group's children. With one
// test element added, 255 notes make 256 children and the group loads; 256 notes make 257 and the
// whole group is dropped with one logged error.
std::string manyChildren(int count) {
    std::string inner;
    for (int i = 0; i < count; ++i) {
        inner += "<Note/>";
    }
    return inner;
}

// One template and what start-up must make of it. In the library text a group is followed by its
// children in brackets, so "2 [500]" is group 2 holding test 500, and "3 []" is a group that
// loaded without any test.
struct StartUpCase {
    const char* name;
    std::string templateData;             // the TemplateData's elements
    std::string library;                  // the library's listing
    // N is -1 for an element initialised without defaults, as the groups and the survey are; a
    // common test gets its own ID as N.
    std::vector<std::string> initEvents;  // "init ID defaults N", in order (empty: not checked)
    // The count takes entries by their source, so only those reported under kPlugInSource add to
    // it.
    std::size_t loggedErrors;             // entries the error reporter logged (not raised)
};

class StartUp : public PlugInTest, public ::testing::WithParamInterface<StartUpCase> {};

// Each row has to initialise with 0 even when elements are skipped: a skipped element costs at
// most a log entry, never the load. The listing is compared first, then the recorded events, then
// the log.
TEST_P(StartUp, BuildsTheLibraryFromTheTemplate) {
    const auto& c = GetParam();
    writeTemplateData(c.templateData);
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    ASSERT_EQ(initialize(plugIn), 0) << host::errorReporter().Text();
    EXPECT_EQ(listing(plugIn->Tests()), c.library);
    std::vector<std::string> inits;
    // Searching backwards from position 0 can match only at the start, so this keeps the events
    // that begin with "init " and preserves their order.
    std::copy_if(events().begin(), events().end(), std::back_inserter(inits),
                 [](const std::string& e) { return e.rfind("init ", 0) == 0; });
    // An empty list switches the check off, so a row cannot use it to claim that no test was
    // initialised.
    if (!c.initEvents.empty()) {
        EXPECT_EQ(inits, c.initEvents);
    }
    const auto entries = host::errorReporter().Entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& e) { return e.source == kPlugInSource; }),
              static_cast<long>(c.loggedErrors))
        << host::errorReporter().Text();
    // Registration has to come after the last test's init, so that the application is announced
    // only once the library is complete.
    EXPECT_EQ(events().back(), "RegisterApp");
    EXPECT_EQ(testlib::KeptPlugIn(), plugIn);
}

// The IDs row pins the number parsing: "100abc" gives 100, "abc" gives 0, and 101.5 and 102.5 both
// give 102, as halves go to the even neighbour. The two 102s both stay, so duplicates are kept,
// while 99999999999 is left out and makes the one logged error. In SkippedIDs the groups 400 and
// 600 vanish with their children, and 1000 vanishes too, all without a log entry.
// NamesCompareExactly shows that a lower-case element name is passed over silently.
INSTANTIATE_TEST_SUITE_P(
    Templates, StartUp,
    ::testing::Values(
        StartUpCase{"IDs",
                    common("100abc") + common("abc") + common(" 200") + common("101.5") +
                        common("102.5") + common("99999999999"),
                    "100 0 200 102 102",
                    {"init 100 defaults 100", "init 0 defaults 0", "init 200 defaults 200",
                     "init 102 defaults 102", "init 102 defaults 102"},
                    1},
        StartUpCase{"SkippedIDs",
                    common("100") + group("400", common("200")) + group("600", common("500")) +
                        common("1000") + common("300"),
                    "100 300",
                    {"init 100 defaults 100", "init 300 defaults 300"},
                    0},
        StartUpCase{"DefaultsNotForGroupsAndSurvey",
                    group("1", common("100")) + group("2", common("500")) + group("3", "<X/>") +
                        element(kTestMQSAClass, "1300"),
                    "1 [100] 2 [500] 3 [] 1300",
                    {"init 1 defaults -1", "init 100 defaults 100", "init 2 defaults -1",
                     "init 500 defaults 500", "init 3 defaults -1", "init 1300 defaults -1"},
                    0},
        StartUpCase{
            "NamesCompareExactly",
            "<testelement ClassName=\"OvantHalvexTest.CTestCommon\" ID=\"100\"/>" + common("200"),
            "200",
            {},
            0},
        StartUpCase{"GroupOverTheLimitDropped",
                    common("100") + group("1", manyChildren(256) + common("200")) +
                        group("2", manyChildren(255) + common("300")) + common("500"),
                    "100 2 [300] 500",
                    {},
                    1},
        StartUpCase{"ForeignClassSkipped",
                    element("AutomationTestClasses.CGreeter", "100") +
                        element("Nowhere.CTestCommon", "200") + common("300"),
                    "300",
                    {},
                    2}),
    [](const auto& info) { return info.param.name; });

// Skipping a foreign class is not enough: the class must still be unregistered afterwards, which
// shows that start-up turned it down by name before loading anything for it.
TEST_F(PlugInTest, ForeignClassLoadsNoLibrary) {
    writeTemplateData(element("AutomationTestClasses.CGreeter", "100"));
    ASSERT_EQ(initialize(std::make_shared<CHalvexPlugIn>()), 0);
    EXPECT_FALSE(automation::isClassRegistered("AutomationTestClasses.CGreeter"));
}

// A text is looked up by the LID attribute alone. The element's own content is ignored, a Name
// without LID stays empty, and of two Descriptions the later one wins.
TEST_F(PlugInTest, TextsComeOnlyFromTheirKeys) {
    writeTemplateData(common("100",
                             "<Type LID=\"9::Radiography\">ignored</Type>"
                             "<Parameter LID=\"9::kVp\"/>"
                             "<Name>no key</Name>"
                             "<Description LID=\"9::First\"/>"
                             "<Description LID=\"9::Accuracy\"/>"));
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    ASSERT_EQ(initialize(plugIn), 0);
    ASSERT_EQ(listing(plugIn->Tests()), "100") << host::errorReporter().Text();
    // Item counts from 1, so this is the first and only test in the library.
    const auto info = plugIn->Tests()->Item(1)->Info();
    EXPECT_EQ(info->Type(), host::languageService().GetText("Halvex", "9::Radiography"));
    EXPECT_EQ(info->Parameter(), host::languageService().GetText("Halvex", "9::kVp"));
    EXPECT_EQ(info->Name(), "");
    EXPECT_EQ(info->Description(), host::languageService().GetText("Halvex", "9::Accuracy"));
}

// One unusable template and its outcome. A raised value of 0 together with registered set to true
// means the failure was only logged and the application was still announced.
struct FailureCase {
    const char* name;
    std::string content;  // the template file's content; "<folder>" makes it a folder, "" none
    std::int32_t raised;
    bool registered;
    std::string said;  // what the error raised or logged says after the template's path
};

class StartUpFailure : public PlugInTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartUpFailure, RaisesOrLogs) {
    const auto& c = GetParam();
    // The content doubles as a selector: the folder marker puts a directory where the file
    // belongs, and empty content installs the path without creating anything there. Both still
    // install the path, so start-up gets as far as looking for the template.
    if (c.content == "<folder>") {
        std::filesystem::create_directory(templatePath_);
        install(templatePath_.string());
    } else if (c.content.empty()) {
        install(templatePath_.string());
    } else {
        writeTemplate(c.content);
    }
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    EXPECT_EQ(initialize(plugIn), c.raised);
    // The whole event list is searched because this test asks only whether registration happened,
    // not when.
    const bool registered =
        std::find(events().begin(), events().end(), "RegisterApp") != events().end();
    EXPECT_EQ(registered, c.registered);
    // Whatever failed, the plug-in offers no library.
    EXPECT_EQ(errorOf([&] { plugIn->Tests(); }), kNotInitialised);
    EXPECT_EQ(errorOf([&] { plugIn->CreateTest(100); }), kNotInitialised);
    if (!c.registered) {
        EXPECT_EQ(testlib::KeptPlugIn(), nullptr);
    }
    // The file, the element and the reason are told.
    std::string told;
    // All descriptions are joined, raised and logged alike, so one substring check serves both
    // kinds of failure.
    for (const auto& entry : host::errorReporter().Entries()) {
        told += entry.description + "\n";
    }
    EXPECT_THAT(told, ::testing::HasSubstr(templatePath_.string() + c.said));
}

// Two rows, Malformed and UndefinedEntity, are logged and still register; the others raise and do
// not. LowerCaseTemplateData is well-formed but counts as having no TemplateData, since element
// names are case-sensitive. NestedWithoutClassName shows that one bad element inside a group fails
// the whole load.
INSTANTIATE_TEST_SUITE_P(
    Templates, StartUpFailure,
    ::testing::Values(
        FailureCase{"MissingFile", "", kTemplateMissing, false, " does not exist"},
        FailureCase{"Folder", "<folder>", kTemplateUnreadable, false, " cannot be read"},
        FailureCase{"Malformed", "<Template><TemplateData>", 0, true,
                    " is not a well-formed document"},
        FailureCase{"UndefinedEntity",
                    "<Template><TemplateData>&foo;" + common("100") + "</TemplateData></Template>",
                    0, true, " is not a well-formed document: the entity \"&foo;\""},
        FailureCase{"LowerCaseTemplateData",
                    "<Template><templatedata>" + common("100") + "</templatedata></Template>",
                    kTemplateInvalid, false, " has no TemplateData element"},
        FailureCase{"EmptyTemplateData", "<Template><TemplateData/></Template>", kTemplateInvalid,
                    false, " holds no test elements in its TemplateData"},
        FailureCase{"NoID", "<Template><TemplateData>" + common("") + "</TemplateData></Template>",
                    kTemplateInvalid, false,
                    ": the test element \"\" (class \"OvantHalvexTest.CTestCommon\") has no ID"},
        FailureCase{
            "NestedWithoutClassName",
            "<Template><TemplateData>" + group("1", common("100") + "<TestElement ID=\"200\"/>") +
                "</TemplateData></Template>",
            kTemplateInvalid, false, ": the test element \"200\" (class \"\") names no class"}),
    [](const auto& info) { return info.param.name; });

// An element whose ID is no test ID is left out, named with the template, its ID and why; the
// others load.
TEST_F(PlugInTest, AnElementWhoseIdIsNoTestIdIsLeftOutAndNamed) {
    writeTemplateData(common("1e999") + common("100"));
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    ASSERT_EQ(initialize(plugIn), 0);
    EXPECT_EQ(plugIn->Tests()->Count(), 1);
    std::vector<std::string> logged;
    for (const auto& entry : host::errorReporter().Entries()) {
        // Raised entries are passed over, which leaves the one entry that reports the skipped
        // element.
        if (!entry.raised) {
            logged.push_back(entry.description);
        }
    }
    ASSERT_EQ(logged.size(), 1U);
    EXPECT_EQ(logged[0], "the template " + templatePath_.string() +
                             ": the test element \"1e999\" (class \"OvantHalvexTest.CTestCommon\") "
                             "has an ID that is no test ID (Overflow); it is left out");
    // The library did load, so an unknown ID gets its own message here instead of kNotInitialised.
    EXPECT_EQ(errorMessageOf([&] { plugIn->CreateTest(99999); }),
              "Error 0x8004A233 in OvantHalvex.CHalvexPlugIn: the plug-in offers no test 99999: "
              "\"ovant list-tests\" lists the tests it offers");
}

TEST_F(PlugInTest, TemplateErrorIsRaisedWithThreeAndLeavesTheLoadWithOne) {
    writeTemplateData(group("1", "<TestElement ID=\"200\"/>"));
    ASSERT_EQ(initialize(std::make_shared<CHalvexPlugIn>()), kTemplateInvalid);
    const auto entries = host::errorReporter().Entries();
    // Checked before front() is used, which needs at least one entry; two are expected because the
    // error appears with severity 3 and again with severity 1.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.front().number, kTemplateInvalid);
    EXPECT_EQ(entries.front().severity, 3);
    // Searching from the back finds the latest entry of severity 1, the one left when the load
    // ends.
    const auto lastSeverityOne = std::find_if(entries.rbegin(), entries.rend(),
                                              [](const auto& e) { return e.severity == 1; });
    ASSERT_NE(lastSeverityOne, entries.rend());
    EXPECT_EQ(lastSeverityOne->number, kTemplateInvalid);
    // The number must stay the same at each level that reports the error, so no caller may replace
    // it with a more general one.
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.number, kTemplateInvalid);
    }
}

// No template is written or installed first, so the preferences key is absent. The last check
// confirms that the failed start did not create it.
TEST_F(PlugInTest, WithoutPreferencesNothingLoads) {
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    EXPECT_NE(initialize(plugIn), 0);
    EXPECT_EQ(errorOf([&] { plugIn->Tests(); }), kNotInitialised);
    host::RegistryAccess registry;
    EXPECT_NE(errorOf([&] { registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey); }), 0);
}

// Three calls in a row: the first loads, the second tears down and still returns 0, and the third
// changes nothing, so CloseApp and RegisterApp each stay at one. A library fetched earlier remains
// usable as an object but is empty after the teardown, and Setup is still offered.
TEST_F(PlugInTest, LaterInitializeTearsDownOnce) {
    writeTemplateData(common("100") + group("1", common("200")));
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    ASSERT_EQ(initialize(plugIn), 0);
    const auto library = plugIn->Tests();
    ASSERT_EQ(initialize(plugIn), 0);
    EXPECT_EQ(std::count(events().begin(), events().end(), "CloseApp"), 1);
    EXPECT_EQ(errorOf([&] { plugIn->Tests(); }), kNotInitialised);
    EXPECT_EQ(library->Count(), 0);  // terminated
    ASSERT_EQ(initialize(plugIn), 0);
    EXPECT_EQ(std::count(events().begin(), events().end(), "CloseApp"), 1);
    EXPECT_EQ(std::count(events().begin(), events().end(), "RegisterApp"), 1);
    EXPECT_NE(plugIn->Setup(), nullptr);
}

TEST_F(PlugInTest, EndOfThePlugInTearsDown) {
    writeTemplateData(common("100"));
    {
        const auto plugIn = std::make_shared<CHalvexPlugIn>();
        ASSERT_EQ(initialize(plugIn), 0);
        // Clears the pointer kept at registration, so that the plug-in can end with the local one
        // at the closing brace; otherwise CloseApp would not be seen.
        testlib::StorePlugInPointer(nullptr);
    }
    EXPECT_EQ(std::count(events().begin(), events().end(), "CloseApp"), 1);
}

}  // namespace
}  // namespace plugin::testing

namespace plugin::testing {
namespace {

// Checks the template that is installed with the product rather than one written by the test, so a
// change to its groups or IDs has to be repeated in this listing.
TEST_F(PlugInTest, InstalledTemplateLoads) {
    install("");
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    ASSERT_EQ(initialize(plugIn), 0) << host::errorReporter().Text();
    EXPECT_EQ(listing(plugIn->Tests()), "1 [100 200 300] 2 [500 700] 3 [900 1100 1200] 1300");
    std::string alpha, complete;
    const auto standard = plugIn->LoadStandard(200, alpha, complete);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->ID(), "SITE");
    // Its limit carries the unit the system's own limits give the key, as the Limits dialog
    // shows it.
    const auto results = standard->ExpectedResults();
    ASSERT_EQ(results->Count(), 1);
    EXPECT_EQ(results->Item(1)->Key(), "ER RA Percentage kVp Avg Error");
    EXPECT_EQ(results->Item(1)->Unit(), "%");
    // Test 200 sits inside group 1, so FindElement has to search within groups and not just the
    // top level.
    EXPECT_EQ(plugIn->Tests()->FindElement(200)->Info()->Name(),
              host::languageService().GetText("Halvex", "21221::kVp Accuracy"));
}

}  // namespace
}  // namespace plugin::testing
