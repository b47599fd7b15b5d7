/*
 * Exercises a survey element of 49 rows by performing it with a scripted operator and checking
 * what the visit leaves behind. A test hands a script to the fixture, Perform obtains a window
 * from the factory, and showing that window runs the script, which marks rows and raises button
 * events. The outcome is then read from three places: the element's result, the run context's
 * status and done list, and the calls recorded by the window. The element survives between visits
 * while the run context is replaced, so repeated visits can test what carries over. Later tests
 * cover saving, loading and the printed pages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/object.h>
#include <forms/Form.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/LanguageService.h>
#include <host/RegistryAccess.h>
#include <host/RunContext.h>
#include <host/TestElementCore.h>
#include <host/report/testing/RecordingReport.h>
#include <host/testguide/XTgToolbar.h>

#include "../../elements/tests/recording_window.h"
#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultMQSA.h"
#include "testlib/CTestMQSA.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/MMiscUtils.h"

namespace testlib {
namespace {

using testing::DenyingRunContext;
using testing::RecordingWindow;

// Operator actions in the window.
void markAll(RecordingWindow& window, const std::shared_ptr<CResultMQSA>& survey,
             std::uint8_t column) {
    // Rows count from 1, and 49 matches the measurement count expected after loading, so no row
    // stays unmarked. The mark is made before the event is raised, so whoever handles the event
    // finds it already stored.
    for (std::uint8_t row = 1; row <= 49; ++row) {
        survey->MQSAClickHandle(row, column);
        window.ItemClicked.raise(true);
    }
}

// Base fixture holding one element, its latest window and the operator script. The factory
// installed here replaces the real form with a recording one, so a visit runs without anyone at
// the screen, and run() supplies the script and the context for each visit.
class TestMQSA : public testing::TestlibTest {
  protected:
    TestMQSA() {
        // These texts are what marked items later show as their value: a row marked in column 2
        // reads "Pass", and an untouched row reads "NA" after the NA button.
        writeTexts("en", "22237=Pass\n22238=Fail\n22239=NA\n");
        element->Initialize("Halvex", 1300, 3);
        element->SetWindowFactory([this] {
            ++windowsMade;
            window = std::make_shared<RecordingWindow>();
            // The script member is looked up when the window is shown, not when the factory is
            // installed, so each run can supply another one. The raw pointer is deliberate: a
            // shared pointer captured in the window's own callback would keep the window alive
            // forever.
            window->onShow = [this, w = window.get()] { script(*w); };
            return window;
        });
    }
    // Clears the remaining-NA and remaining-skipped flags, the error reporter and any pending host
    // error, since these lie outside the element and could otherwise influence the next test.
    ~TestMQSA() override {
        SetRemainingNA(false);
        SetRemainingSkipped(false);
        host::errorReporter().Clear();
        automation::clearPendingHostError();
    }
    std::shared_ptr<CResultMQSA> survey() const {
        return std::dynamic_pointer_cast<CResultMQSA>(element->Result());
    }
    // Runs the element once with a fresh run context and the operator's script.
    void run(std::function<void(RecordingWindow&)> operatorScript) {
        // The wrapper lets callers pass nullptr for an operator who does nothing; calling an empty
        // std::function directly would throw std::bad_function_call.
        script = [operatorScript](RecordingWindow& w) {
            if (operatorScript) {
                operatorScript(w);
            }
        };
        // A new context per visit means its status and done list describe this visit alone, even
        // though the element and its result carry over.
        context = std::make_shared<host::RunContext>();
        element->Perform(context);
    }
    bool done() const { return !context->DoneElements().empty(); }

    std::shared_ptr<CTestMQSA> element = std::make_shared<CTestMQSA>();
    // Kept after Perform returns so that tests can read the recorded calls and raise events on a
    // window whose visit is over.
    std::shared_ptr<RecordingWindow> window;
    std::function<void(RecordingWindow&)> script;
    std::shared_ptr<host::RunContext> context;
    int windowsMade = 0;
};

// The object created by identifier reports 1300 and "Halvex" without an Initialize call from the
// test. The clone must have a configuration of the same type but not the same object, or changing
// one element's settings would alter the other's.
TEST_F(TestMQSA, CreatedByIdentifierClonedAndAskedAsTheHostDoes) {
    const auto created =
        automation::createObjectAs<host::ITestElement>("OvantHalvexTest.CTestMQSA");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->TestID(), 1300);
    EXPECT_EQ(created->PlugInID(), "Halvex");
    EXPECT_TRUE(created->QuerySetParent(nullptr));
    EXPECT_TRUE(created->GetMeasurementList().isEmpty());
    EXPECT_TRUE(std::dynamic_pointer_cast<CConfigMQSA>(created->Configuration()));
    EXPECT_FALSE(created->Result());

    element->ID("S1");
    const auto copy = element->Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->TestID(), 1300);
    EXPECT_NE(copy->Configuration(), element->Configuration());
    EXPECT_TRUE(std::dynamic_pointer_cast<CConfigMQSA>(copy->Configuration()));
}

TEST_F(TestMQSA, RunContextRefusingTheElementChangesNothing) {
    const auto denying = std::make_shared<DenyingRunContext>();
    // The status is set beforehand so that a refused visit that wrote any other navigation value
    // would be noticed.
    denying->Status(host::kNavigatePrevious);
    element->Perform(denying);
    EXPECT_EQ(windowsMade, 0);
    EXPECT_FALSE(element->Result());
    EXPECT_EQ(denying->Status(), host::kNavigatePrevious);
}

TEST_F(TestMQSA, OpeningTheWindowFollowsItsOrder) {
    // Next is raised while ShowModal is running, so whatever precedes it in the list is
    // preparation and Hide and Unload are the way out.
    run([](RecordingWindow& w) { w.NextTest.raise(); });
    EXPECT_EQ(window->calls,
              (std::vector<std::string>{"Load", "SetRunState 0 0", "ShowTestStatus 0",
                                        "InitializeTestGuide", "DefineResultColumns",
                                        "StartStop off", "ShowModal", "Hide", "Unload"}));
    EXPECT_EQ(window->message.array()(0).toString(), "Please select Pass, Fail or NA.");
}

// Runs one table of cases through a visit each. The expected status is 0 for an unmarked survey, 1
// when all rows passed, 2 when one failed and 3 for not applicable; abort and skip keep no result
// and do not count as done.
TEST_F(TestMQSA, NavigationScriptsGiveTheirOutcomes) {
    struct Case {
        const char* name;
        bool remainingSkipped;
        bool remainingNA;
        // Left null for the two remaining-flag cases, where the window is never shown and no
        // operator acts.
        std::function<void(CTestMQSA&, RecordingWindow&)> script;
        bool windowShown;
        std::int32_t navigation;
        bool resultKept;
        std::int32_t status;  // of the kept result
        bool done;
    };
    // Builds a script that marks all rows in one column and presses Next. The survey is fetched
    // inside the script because it is the result of the visit in progress.
    const auto marks = [](std::uint8_t column) {
        return [column](CTestMQSA& e, RecordingWindow& w) {
            markAll(w, std::dynamic_pointer_cast<CResultMQSA>(e.Result()), column);
            w.NextTest.raise();
        };
    };
    const Case cases[] = {
        {"remaining skipped", true, false, nullptr, false, host::kNavigateSkip, false, 0, false},
        {"remaining NA", false, true, nullptr, false, host::kNavigateNext, true, 3, true},
        {"abort", false, false, [](CTestMQSA&, RecordingWindow& w) { w.AbortTest.raise(); }, true,
         host::kNavigateAbort, false, 0, false},
        {"skip", false, false, [](CTestMQSA&, RecordingWindow& w) { w.Skip.raise(); }, true,
         host::kNavigateSkip, false, 0, false},
        {"NA", false, false, [](CTestMQSA&, RecordingWindow& w) { w.NA.raise(); }, true,
         host::kNavigateNext, true, 3, true},
        {"next unmarked", false, false, [](CTestMQSA&, RecordingWindow& w) { w.NextTest.raise(); },
         true, host::kNavigateNext, true, 0, true},
        {"previous", false, false, [](CTestMQSA&, RecordingWindow& w) { w.Previous.raise(); }, true,
         host::kNavigatePrevious, true, 0, true},
        {"all passed", false, false, marks(2), true, host::kNavigateNext, true, 1, true},
        {"one failed", false, false,
         [](CTestMQSA& e, RecordingWindow& w) {
             const auto s = std::dynamic_pointer_cast<CResultMQSA>(e.Result());
             markAll(w, s, 2);
             // Row 9 moves from column 2 to column 3 after all 49 rows passed, so a single failure
             // is enough to turn the survey's status from 1 into 2.
             s->MQSAClickHandle(9, 3);
             w.ItemClicked.raise(true);
             w.NextTest.raise();
         },
         true, host::kNavigateNext, true, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new element per case keeps a result from the previous case from being reused. The
        // factory belongs to the element, so it has to be installed again as well.
        element = std::make_shared<CTestMQSA>();
        element->Initialize("Halvex", 1300, 3);
        windowsMade = 0;
        element->SetWindowFactory([this] {
            ++windowsMade;
            window = std::make_shared<RecordingWindow>();
            window->onShow = [this, w = window.get()] { script(*w); };
            return window;
        });
        SetRemainingSkipped(c.remainingSkipped);
        SetRemainingNA(c.remainingNA);
        // Copied because the fixture's script member outlives the table, so a reference into it
        // would be left dangling.
        const auto stepped = c.script;
        run([this, stepped](RecordingWindow& w) {
            if (stepped) {
                stepped(*element, w);
            }
        });
        const bool shown = std::count(window->calls.begin(), window->calls.end(), "ShowModal") > 0;
        EXPECT_EQ(shown, c.windowShown);
        // Holds for the remaining-flag cases too: a window is made and unloaded there even though
        // ShowModal is never called.
        EXPECT_EQ(window->calls.back(), "Unload");
        EXPECT_EQ(context->Status(), c.navigation);
        ASSERT_EQ(static_cast<bool>(element->Result()), c.resultKept);
        if (c.resultKept) {
            EXPECT_EQ(element->Result()->Status(), c.status);
        }
        EXPECT_EQ(done(), c.done);
        // Checked after every case, including those that switched a flag on, so a flag must not
        // survive the visit that used it.
        EXPECT_FALSE(GetRemainingSkipped());
        EXPECT_FALSE(GetRemainingNA());
    }
}

// The real window: its toolbar's buttons reach the survey's handlers through the seam.
TEST_F(TestMQSA, RealWindowButtonsReachTheSurvey) {
    struct Case {
        std::int32_t button;
        std::int32_t navigation;
        bool resultKept;
        std::int32_t status;  // of the kept result
    };
    const Case cases[] = {
        {host::testguide::kButtonNA, host::kNavigateNext, true, 3},
        {host::testguide::kButtonSkip, host::kNavigateSkip, false, 0},
        {host::testguide::kButtonPrevious, host::kNavigatePrevious, true, 0},
        {host::testguide::kButtonNext, host::kNavigateNext, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // No factory is installed on this element, so the visit opens the real form, and the
        // operator's handler is looked up by the form's name.
        element = std::make_shared<CTestMQSA>();
        element->Initialize("Halvex", 1300, 3);
        // Capturing the case by reference works because the handler runs inside Perform, within
        // the same loop pass. The reference cast throws std::bad_cast if another kind of form
        // turns up.
        op->onModal("FHalvexTestGuide", [&c](forms::Form& form) {
            auto& window = dynamic_cast<FHalvexTestGuide&>(form);
            window.ExecuteToolbarCommand(window.xtbToolbar->Button(c.button), true);
        });
        context = std::make_shared<host::RunContext>();
        element->Perform(context);
        EXPECT_EQ(context->Status(), c.navigation);
        ASSERT_EQ(static_cast<bool>(element->Result()), c.resultKept);
        if (c.resultKept) {
            EXPECT_EQ(element->Result()->Status(), c.status);
        }
        // In these four cases being done coincides with keeping the result; Skip is the one that
        // does neither.
        EXPECT_EQ(done(), c.resultKept);
    }
}

// Row 1 is passed before NA is pressed and keeps "Pass", while row 2 is filled with "NA". The
// survey as a whole still gets status 3 despite the passed row.
TEST_F(TestMQSA, NotApplicableMarksTheUntouchedItems) {
    run([this](RecordingWindow& w) {
        survey()->MQSAClickHandle(1, 2);
        w.ItemClicked.raise(true);
        w.NA.raise();
    });
    EXPECT_EQ(survey()->Status(), 3);
    EXPECT_EQ(survey()->Items()->Item(1)->Value().toString(), "Pass");
    EXPECT_EQ(survey()->Items()->Item(2)->Value().toString(), "NA");
    EXPECT_TRUE(element->NotApplicable());
}

TEST_F(TestMQSA, NextIsOfferedOnlyOnceEveryItemIsMarked) {
    run([this](RecordingWindow& w) {
        w.AbortTest.raise();  // as if an earlier press had set it; the visit goes on
        survey()->MQSAClickHandle(1, 3);
        w.ItemClicked.raise(true);
        EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "Next on"), 0);
        EXPECT_TRUE(element->DiscardResult()) << "an incomplete survey keeps the flag";
        // Marks row 1 again, turning its earlier column 3 into column 2, which is why the final
        // status is 1 and not 2. Completing the rows must enable Next and also withdraw the
        // pending discard.
        markAll(w, survey(), 2);
        EXPECT_EQ(w.calls.back(), "Next on");
        EXPECT_FALSE(element->DiscardResult());
        w.NextTest.raise();
    });
    ASSERT_TRUE(survey());
    EXPECT_EQ(survey()->Status(), 1);
    EXPECT_TRUE(done());
}

TEST_F(TestMQSA, AnAbortedVisitDoesNotDropTheNextVisitsEntries) {
    run([](RecordingWindow& w) { w.AbortTest.raise(); });
    EXPECT_FALSE(element->Result());
    EXPECT_TRUE(element->DiscardResult());
    run([this](RecordingWindow& w) {
        // Just one row is marked and no ItemClicked event follows, so completing the survey cannot
        // be what clears the discard flag left by the first visit. The status is 1 because the
        // only marked row passed.
        survey()->MQSAClickHandle(2, 2);
        w.NextTest.raise();
    });
    ASSERT_TRUE(survey());
    EXPECT_EQ(survey()->Status(), 1);
    EXPECT_TRUE(done());
}

TEST_F(TestMQSA, EvaluatedSurveyReopensWithItsMarksAndComment) {
    run([this](RecordingWindow& w) {
        markAll(w, survey(), 2);
        w.NextTest.raise();
    });
    // The stored comment carries a print selection as its suffix. On reopening, "Checked!1" is
    // split into the comment "Checked" and the selection "!1" in the configuration, and leaving
    // with Next joins them again.
    survey()->Comment("Checked!1");
    const auto first = survey();
    std::string selection;
    run([&](RecordingWindow& w) {
        selection =
            std::dynamic_pointer_cast<CConfigMQSA>(element->Configuration())->PrintTheComment();
        EXPECT_EQ(survey()->Comment(), "Checked");
        w.NextTest.raise();
    });
    // The pointer in first keeps the original survey alive, so equality really means the same
    // object and not a new one at a recycled address.
    EXPECT_EQ(survey(), first) << "the result is reused";
    EXPECT_EQ(selection, "!1");
    EXPECT_EQ(survey()->Comment(), "Checked!1");
    EXPECT_EQ(survey()->Status(), 1);
    // A first opening records "SetRunState 0 0"; the second digit becomes 1 when an evaluated
    // survey is reopened, and the stored result is displayed as well.
    EXPECT_NE(std::find(window->calls.begin(), window->calls.end(), "SetRunState 0 1"),
              window->calls.end());
    EXPECT_NE(std::find(window->calls.begin(), window->calls.end(), "DisplayTestResult 0"),
              window->calls.end());
}

TEST_F(TestMQSA, AFailingWindowIsResetAndUnloaded) {
    element->SetWindowFactory([this] {
        window = std::make_shared<RecordingWindow>();
        window->failOnShow = true;
        return window;
    });
    // This factory sets no onShow callback, so there is nothing for an operator script to do and
    // showing the window simply fails.
    run(nullptr);
    // Only the last four calls matter: the failed ShowModal, the return to the initial run state,
    // a blank status and the unload. The iterator arithmetic needs at least four recorded calls.
    const std::vector<std::string> tail(window->calls.end() - 4, window->calls.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"ShowModal", "SetRunState 0 0", "Status ", "Unload"}));
    EXPECT_FALSE(done());
    // Events of a window left behind reach no element.
    window->AbortTest.raise();
    EXPECT_FALSE(element->DiscardResult());
}

TEST_F(TestMQSA, SavedSurveyLoadsIntoAFreshElement) {
    run([this](RecordingWindow& w) {
        markAll(w, survey(), 2);
        survey()->MQSAClickHandle(3, 3);
        w.NextTest.raise();
    });
    // Set on the configuration before saving, so the check on the loaded element shows that
    // settings travel together with the result.
    std::dynamic_pointer_cast<CConfigMQSA>(element->Configuration())->OverridePrintReport(false);
    auto document = std::make_shared<host::DataDocument>();
    const auto node = element->Save(document, host::kSaveResult);
    ASSERT_TRUE(node);
    // The saved node has to become the document's root, because both loads below start from there.
    document->RootElement(node);

    auto loaded = std::make_shared<CTestMQSA>();
    loaded->Initialize("Halvex", 1300, 3);
    host::loadElement(loaded, document->RootElement(), nullptr);
    const auto result = std::dynamic_pointer_cast<CResultMQSA>(loaded->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 2);
    // Row 3 was moved to column 3 before saving, so its own status and the survey's must both come
    // back as 2.
    EXPECT_EQ(result->Items()->Item(3)->Status(), 2);
    EXPECT_EQ(result->MeasurementCount(), 49);
    EXPECT_FALSE(
        std::dynamic_pointer_cast<CConfigMQSA>(loaded->Configuration())->OverridePrintReport());

    // A second "ResultItem" replaces the survey by a new one first.
    loaded->Load(document->RootElement()->FindChild("ResultItem", 0), nullptr);
    // The first survey is still held by result, so a differing pointer proves that a new object
    // was created.
    EXPECT_NE(loaded->Result(), result);

    // A node of another kind reaches the caller.
    EXPECT_THROW(loaded->Load(document->CreateElement("Measurement"), nullptr), automation::Error);
}

// Adds printing to the fixture: evaluate() gives the element a finished survey, print() records
// the report's calls for a set of options, and surveyPart() cuts away what the core printed first.
class SurveyReport : public TestMQSA {
  protected:
    std::vector<std::string> print(std::int32_t options) {
        host::report::ReportSettings settings;
        settings.options = options;
        settings.title = "Title";
        settings.subTitle = "Sub";
        auto report = std::make_shared<host::report::RecordingReport>(language, settings);
        element->PrintReport(report, 0);
        // What the report made of a call is its own business here.
        std::vector<std::string> calls;
        for (const auto& call : report->calls()) {
            // A call without the marker makes find return npos, and substr then keeps the whole
            // text.
            calls.push_back(call.substr(0, call.find(" !! ")));
        }
        return calls;
    }
    // The calls after the core's part (which ends with the options read).
    static std::vector<std::string> surveyPart(const std::vector<std::string>& calls) {
        // Searches backwards for the last call starting with "Options". The base of a reverse
        // iterator points one past its element, so from {A, Options, B} the result is {B}; with no
        // such call, all calls are returned.
        const auto options = std::find_if(calls.rbegin(), calls.rend(),
                                          [](const auto& c) { return c.rfind("Options", 0) == 0; });
        return {options.base(), calls.end()};
    }
    void evaluate(std::uint8_t column) {
        run([this, column](RecordingWindow& w) {
            markAll(w, survey(), column);
            w.NextTest.raise();
        });
    }
    host::LanguageService language;
};

// Option 4 prints the survey pages and 0 prints none. Adding 16 limits printing to failures, so 4
// | 16 gives nothing for a survey that passed.
TEST_F(SurveyReport, PagesFollowTheOptionsAndTheRegistryAsksOnceForABreak) {
    evaluate(2);
    // The survey's own pages lie between the element's four page breaks.
    const auto pages = surveyPart(print(4));
    EXPECT_EQ(std::count(pages.begin(), pages.end(), "NewPage"), 4);
    ASSERT_GE(pages.size(), 4U);
    EXPECT_EQ(pages[0], "Title -> \"Title\"");
    EXPECT_EQ(pages.back(), "PrintText(\"Title\", \"Sub\")");
    EXPECT_TRUE(surveyPart(print(0)).empty());
    EXPECT_TRUE(surveyPart(print(4 | 16)).empty()) << "a passed survey prints only its core";

    // A stored "1" adds exactly one NewPage at the end of the next report. Printing also sets the
    // value back to 0, so the report after that matches the plain pages again.
    setValue("Software\\Quelt\\ovant", "MQSA", automation::Variant(std::string("1")));
    auto withBreak = pages;
    withBreak.emplace_back("NewPage");
    EXPECT_EQ(surveyPart(print(4)), withBreak);
    host::RegistryAccess registry;
    registry.OpenKey(host::HKEY_LOCAL_MACHINE, "Software\\Quelt\\ovant");
    EXPECT_EQ(registry.GetValue("MQSA").toLong(), 0);
    EXPECT_EQ(surveyPart(print(4)), pages) << "the value was reset";

    // None of these stored values counts as a request for a break, and reading them must not
    // disturb the report.
    for (const automation::Variant& stored :
         {automation::Variant(std::string("garbage")), automation::Variant(std::string("")),
          automation::Variant(std::int32_t{2})}) {
        setValue("Software\\Quelt\\ovant", "MQSA", stored);
        EXPECT_EQ(surveyPart(print(4)), pages);
    }
}

TEST_F(SurveyReport, AFailedSurveyPrintsItsPagesWhenOnlyFailuresArePrinted) {
    // All 49 rows fail, so the same options that printed nothing for the passed survey now give
    // the full four page breaks.
    evaluate(3);
    const auto part = surveyPart(print(4 | 16));
    EXPECT_EQ(std::count(part.begin(), part.end(), "NewPage"), 4);
}

}  // namespace
}  // namespace testlib
