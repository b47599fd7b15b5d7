/*
 * Runs the life of a CTestCommon element, from creation through Perform to saving and loading,
 * against a recording window and a scripted instrument, with no real form or device. The fixture
 * hands both doubles to the element through its factories. Perform returns only when the window's
 * script has ended, so a test sets flags or a script first, calls Perform, and then reads the
 * window's call log, the element's result and the run context. Flags set by hand stand for what an
 * operator's run would have left behind. The switches for skipping or marking the remaining tests
 * are global and have to be reset between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/object.h>
#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/ITestEquipmentList.h>
#include <host/RunContext.h>
#include <host/TestElementCore.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "recording_window.h"
#include "scripted_kivo.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CResultCommon.h"
#include "testlib/CTestCommon.h"
#include "testlib/GGlobals.h"
#include "testlib/MMiscUtils.h"

namespace testlib {
namespace {

using testing::DenyingRunContext;
using testing::RecordingWindow;

class TestCommon : public testing::TestlibTest {
  protected:
    TestCommon() {
        element->Initialize("OvantHalvexTest", 100, 1);
        // The factories read the fixture's members when they are called, so repeated Performs get
        // the same window object back. Its call log therefore grows from one Perform to the next
        // unless the test clears it.
        element->SetWindowFactory([this] {
            ++windowsMade;
            return window;
        });
        element->SetKivoFactory([this] { return kivo; });
    }
    ~TestCommon() override {
        // These switches live outside the element. Left on by a failed test, they would make the
        // next element in this process skip its window.
        SetRemainingNA(false);
        SetRemainingSkipped(false);
    }
    // Null when the element holds no result, for example after a refused or discarded run, so
    // tests that expect none ask the element itself.
    std::shared_ptr<CResultCommon> result() const {
        return std::dynamic_pointer_cast<CResultCommon>(element->Result());
    }
    std::shared_ptr<CTestCommon> element = std::make_shared<CTestCommon>();
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
    std::shared_ptr<testing::ScriptedKivo> kivo = std::make_shared<testing::ScriptedKivo>();
    std::shared_ptr<host::RunContext> context = std::make_shared<host::RunContext>();
    int windowsMade = 0;
};

TEST_F(TestCommon, CreatedByIdentifierAndCloned) {
    const auto created =
        automation::createObjectAs<host::ITestElement>("OvantHalvexTest.CTestCommon");
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->QuerySetParent(nullptr));
    // An element that was never initialized still gives a full list: 20 rows in one column,
    // counted from 1, with empty texts.
    const auto list = created->GetMeasurementList();
    ASSERT_TRUE(list.isArray());
    EXPECT_EQ(list.array().UBound(1), 20);
    EXPECT_EQ(list.array().UBound(2), 1);
    EXPECT_EQ(list.array()(20, 1).toString(), "");

    element->ID("T1");
    const auto copy = element->Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->TestID(), 100);
    EXPECT_NE(copy->Configuration(), element->Configuration()) << "a deep copy";
    EXPECT_EQ(std::dynamic_pointer_cast<CConfigCommon>(copy->Configuration())->OwnerTestID(), 100);
}

TEST_F(TestCommon, CanPerformFalseTouchesNothing) {
    const auto denying = std::make_shared<DenyingRunContext>();
    // Given a status beforehand, so that a Perform which writes one in spite of the refusal is
    // noticed at the end.
    denying->Status(host::kNavigatePrevious);
    element->Perform(denying);
    EXPECT_EQ(windowsMade, 0);
    EXPECT_FALSE(element->Result());
    EXPECT_EQ(denying->Status(), host::kNavigatePrevious);
}

TEST_F(TestCommon, RemainingTestsPaths) {
    // The first three members are the state before Perform, the others what it must leave.
    // Skipping ends with the skip status, no result and no entry among the done elements; NA moves
    // on to the next test, keeps a result and is recorded as done.
    struct Case {
        bool skipped, na, earlierStop;
        std::int32_t status;
        bool resultKept, done;
    };
    const Case cases[] = {
        {true, false, false, host::kNavigateSkip, false, false},
        {false, true, false, host::kNavigateNext, true, true},
        // A stop left by an earlier run does not cancel the NA, as the NA button clears it.
        {false, true, true, host::kNavigateNext, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.skipped) + std::to_string(c.na) +
                     std::to_string(c.earlierStop));
        auto e = std::make_shared<CTestCommon>();
        e->Initialize("OvantHalvexTest", 100, 1);
        e->SetKivoFactory([this] { return kivo; });
        e->SetWindowFactory([this] { return window; });
        e->Flags().stopRequested = c.earlierStop;
        // A fresh context for each case, so the number of done elements can only be 0 or 1 and
        // owes nothing to the case before.
        auto run = std::make_shared<host::RunContext>();
        SetRemainingSkipped(c.skipped);
        SetRemainingNA(c.na);
        // The window is shared by the cases, so its log is emptied before the check that ShowModal
        // was not called.
        window->calls.clear();
        e->Perform(run);
        EXPECT_EQ(run->Status(), c.status);
        EXPECT_EQ(static_cast<bool>(e->Result()), c.resultKept);
        EXPECT_EQ(run->DoneElements().size(), c.done ? 1u : 0u);
        // One Perform uses up the switch. The element itself turns it off, not the test, which
        // only clears it again when the fixture goes.
        EXPECT_FALSE(GetRemainingSkipped());
        EXPECT_FALSE(GetRemainingNA());
        EXPECT_EQ(std::count(window->calls.begin(), window->calls.end(), "ShowModal"), 0)
            << "no window shown";
    }
}

TEST_F(TestCommon, WindowPathShowsThenUnloadsAndRecordsOnlyAStartedRun) {
    element->Perform(context);
    // The order matters as much as the content: the window is loaded, told its state and filled
    // before it shows, and unloaded after. "ShowTestStatus 0" also proves that a result exists by
    // then, since the recorder writes -1 when it is given none.
    const std::vector<std::string> expected = {"Load",
                                               "SetRunState 0 0",
                                               "ShowTestStatus 0",
                                               "InitializeTestGuide",
                                               "DefineResultColumns",
                                               "Details",
                                               "ShowModal",
                                               "Unload"};
    EXPECT_EQ(window->calls, expected);
    EXPECT_TRUE(result());
    EXPECT_TRUE(context->DoneElements().empty()) << "never started: nothing recorded";

    // A started run left by Next: evaluated, the second detector's number kept, done.
    kivo->serialNumbers = "1234,5678,9999,";
    kivo->firmware = "1.0,";  // shorter than the serial list
    // Marks the run as started, which the earlier Perform lacked. With the serials
    // "1234,5678,9999," two detectors are registered and the instrument number is 2. The firmware
    // list has an entry for 1234 only, and the missing second one must not stop the registration.
    element->Flags().storeResult = true;
    element->Perform(context);
    ASSERT_EQ(context->DoneElements().size(), 1u);
    ASSERT_TRUE(context->TestEquipment());
    EXPECT_EQ(context->TestEquipment()->Count(), 2) << "the third detector is ignored";
    EXPECT_EQ(result()->InstrumentNumber(), 2);

    // Stopped runs and Abort record nothing; Abort drops the result.
    element->Flags().stopRequested = true;
    // The count stays at the 1 left by the started run, so the check shows that this Perform added
    // nothing.
    element->Perform(context);
    EXPECT_EQ(context->DoneElements().size(), 1u);
    element->Flags().discardResult = true;
    element->Perform(context);
    EXPECT_FALSE(element->Result());
}

// The first window of an element already reads the connected detector in its details.
TEST_F(TestCommon, TheFirstWindowShowsAConnectedDetector) {
    element->Perform(context);
    ASSERT_TRUE(window->message.isArray());
    std::string details;
    // The message is an array of lines. They are joined into one text so that a search need not
    // know which line holds the battery or the connection, and a failure prints them together.
    for (const auto& line : window->message.array().values()) {
        details += line.toString() + "\n";
    }
    EXPECT_EQ(details.find("Detector not connected"), std::string::npos) << details;
    EXPECT_NE(details.find("Battery Status: 80%"), std::string::npos) << details;
}

// Without a creation point of its own, an element creates the instrument by its identifier, as
// the class table gives it.
TEST_F(TestCommon, TheInstrumentIsCreatedByItsIdentifier) {
    // The creating lambda below captures nothing, so it can reach the instrument only through a
    // variable with static storage.
    static std::shared_ptr<testing::ScriptedKivo> registered;
    registered = kivo;
    const automation::ScopedClassReplacement kivoClass(
        kKivoProgId, []() -> automation::ObjectPtr { return registered; });
    // A new element is needed here: the fixture's own already has an instrument factory, and the
    // creation by identifier would never be tried.
    const auto made = std::make_shared<CTestCommon>();
    made->Initialize("OvantHalvexTest", 100, 1);
    made->SetWindowFactory([this] { return window; });
    made->Perform(context);
    // A static would otherwise hold the instrument beyond the end of this test.
    registered.reset();
    ASSERT_TRUE(window->message.isArray());
    std::string details;
    for (const auto& line : window->message.array().values()) {
        details += line.toString() + "\n";
    }
    EXPECT_NE(details.find("Battery Status: 80%"), std::string::npos) << details;
}

TEST_F(TestCommon, EvaluatedElementOpenedTwiceKeepsItsComment) {
    element->Perform(context);
    bool pass = true;
    // Gives the result a status, so the next openings treat the element as already evaluated. The
    // log then holds "SetRunState 0 1", where an element without evaluation gives "SetRunState 0
    // 0".
    result()->InitResultStatus(pass);
    result()->Comment("tube noisy!print this");
    element->Perform(context);
    element->Perform(context);
    EXPECT_EQ(result()->Comment(), "tube noisy!print this");
    EXPECT_NE(std::find(window->calls.begin(), window->calls.end(), "SetRunState 0 1"),
              window->calls.end());

    result()->Comment("");  // the selection of the earlier visit must not come back
    element->Perform(context);
    EXPECT_EQ(result()->Comment(), "");

    // What the views select while the window shows reaches the comment, once.
    window->onShow = [this] { StoreTestComment(element, 100, "flags"); };
    element->Perform(context);
    const std::string selected = result()->Comment();
    EXPECT_NE(selected.find("flags"), std::string::npos) << selected;
    window->onShow = nullptr;
    // Two more openings with no script: text added again at either one would make the comment
    // longer than the copy taken above.
    element->Perform(context);
    element->Perform(context);
    EXPECT_EQ(result()->Comment(), selected) << "no growth at later openings";
}

// A window that fails while being prepared: the element returns to idle and cleans up.
class FailingWindow : public RecordingWindow {
  public:
    // In the order of calls checked earlier this one comes after Load and before ShowModal, so the
    // failure meets a window that is loaded but not yet shown.
    void DefineResultColumns(const std::shared_ptr<host::IConfigData>&, bool) override {
        throw automation::Error(5, "columns");
    }
};

TEST_F(TestCommon, FailingWindowLeavesNothingBehind) {
    const auto failing = std::make_shared<FailingWindow>();
    element->SetWindowFactory([failing] { return failing; });
    // Both flags are raised first so that finding them false afterwards proves the cleanup. If
    // they started out false, the checks would pass without it.
    element->Flags().storeResult = true;
    element->Flags().runGuard = true;
    // The error does not leave Perform; if it did, the test would end here.
    element->Perform(context);
    // Only the last three calls are compared, as the ones before belong to the preparation. The
    // window is set back to the idle state and its status text is emptied before it is unloaded.
    const std::vector<std::string> tail(failing->calls.end() - 3, failing->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SetRunState 0 0", "Status ", "Unload"}));
    EXPECT_FALSE(element->Flags().storeResult);
    EXPECT_FALSE(element->Flags().runGuard);
    EXPECT_TRUE(context->DoneElements().empty());
}

TEST_F(TestCommon, EmptyOrZeroSerialListsRegisterNothing) {
    // Three ways to name no detector: no text, a separator alone, and zeros in place of serial
    // numbers.
    for (const char* serials : {"", ",", "0,0,"}) {
        kivo->serialNumbers = serials;
        // The flags are set anew in each turn, so every turn counts as a started run that was
        // neither stopped nor aborted, whatever the Perform before left in them.
        element->Flags().storeResult = true;
        element->Flags().stopRequested = false;
        element->Flags().discardResult = false;
        element->Perform(context);
    }
    EXPECT_EQ(context->TestEquipment()->Count(), 0);
    // The runs are recorded even though no detector was registered, and the same element is
    // entered once for each of the three Performs.
    EXPECT_EQ(context->DoneElements().size(), 3u);
}

TEST_F(TestCommon, LayoutsFollowTestGeneratorAndDetectorKind) {
    struct Case {
        std::int32_t testID, generatorSetup, detectorType;
        std::string running, idle;
    };
    // The running layout is the idle one with some items taken out. Test 200 with generator setup
    // 2 goes from 1-9 to a list without 3 and 8; test 300 loses 3, 5 and 7; test 100 with detector
    // type 4 loses 4 to 7 but keeps 8.
    const Case cases[] = {
        {200, 2, 1, "Items 1 2 4 5 6 7 9", "Items 1 2 3 4 5 6 7 8 9"},
        {300, 1, 1, "Items 1 2 4 6 8", "Items 1 2 3 4 5 6 7 8"},
        {100, 1, 4, "Items 1 2 3 8", "Items 1 2 3 4 5 6 7 8"},
        {1000, 1, 1, "", ""},  // no layout: the pane keeps what it had
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.testID);
        auto e = std::make_shared<CTestCommon>();
        e->Initialize("OvantHalvexTest", c.testID, 1);
        std::dynamic_pointer_cast<CConfigCommon>(e->Configuration())
            ->GeneratorSetup(c.generatorSetup);
        e->SetKivoFactory([this] { return kivo; });
        e->SetWindowFactory([this] { return window; });
        window->calls.clear();
        window->detectorType = c.detectorType;
        std::vector<std::string> items;
        window->onShow = [&] {
            // The position in the log is kept as a number, because the calls that follow may make
            // the vector move its storage and an iterator would then be invalid. Only what the two
            // layout calls add is copied.
            const auto before = window->calls.size();
            e->ShowRunningLayout();
            e->ShowIdleLayout();
            items.assign(window->calls.begin() + static_cast<std::ptrdiff_t>(before),
                         window->calls.end());
        };
        e->Perform(context);
        const std::vector<std::string> expected = c.running.empty()
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.running, c.idle};
        EXPECT_EQ(items, expected);
    }
}

TEST_F(TestCommon, IonChamberWaitsForTheInstrument) {
    int details = 0;
    window->onShow = [&] {
        // Preparing the window already writes one "Details", so the script counts the entries
        // before and after the request and keeps the difference.
        const auto before = std::count(window->calls.begin(), window->calls.end(), "Details");
        element->mfrmTestGuide_DisplayIonChamber();
        details = static_cast<int>(
            std::count(window->calls.begin(), window->calls.end(), "Details") - before);
    };
    // The instrument object exists before the first window shows.
    element->Perform(context);
    EXPECT_EQ(details, 1);
    element->Perform(context);
    EXPECT_EQ(details, 1);
    element->mfrmTestGuide_DisplayIonChamber();  // outside Perform: no window, no crash
}

TEST_F(TestCommon, ResultItemNodeGetsAFreshResult) {
    element->Perform(context);
    // Holding the old result keeps it alive, so the new one cannot be given the same address and
    // the comparison below stays meaningful.
    const auto before = element->Result();
    const auto document = std::make_shared<host::DataDocument>();
    element->Load(document->CreateElement("ResultItem"), nullptr);
    EXPECT_NE(element->Result(), before);
    const auto kept = element->Result();
    // Not an element node: the host's load error reaches the caller; the result stays.
    EXPECT_THROW(element->Load(document->CreateElement("Other"), nullptr), automation::Error);
    EXPECT_EQ(element->Result(), kept);
}

// An element made by identifier takes its test ID from the stored element, so the result
// loaded after it gets that test's rows.
TEST_F(TestCommon, StoredElementLoadsIntoOneMadeByIdentifierWithItsTestsRows) {
    const auto stored =
        automation::createObjectAs<host::ITestElement>("OvantHalvexTest.CTestCommon");
    // Set up through the interface, but the factories belong to the concrete class, hence the cast
    // below.
    stored->Initialize("Halvex", 200, 200);
    const auto common = std::dynamic_pointer_cast<CTestCommon>(stored);
    common->SetWindowFactory([this] { return window; });
    common->SetKivoFactory([this] { return kivo; });
    // Creates the result that is saved below; with no result there would be nothing to load the
    // rows for.
    stored->Perform(context);
    ASSERT_TRUE(stored->Result());
    const auto document = std::make_shared<host::DataDocument>();
    const auto node = stored->Save(document, host::kSaveResult);
    ASSERT_TRUE(node);

    const auto loaded =
        automation::createObjectAs<host::ITestElement>("OvantHalvexTest.CTestCommon");
    // The receiving element was never initialized, so a test ID of 200 can only have come from the
    // stored node. Its configuration must follow as well, since it keeps an owner test ID of its
    // own.
    host::loadElement(loaded, node, nullptr);
    EXPECT_EQ(loaded->TestID(), 200);
    EXPECT_EQ(std::dynamic_pointer_cast<CConfigCommon>(loaded->Configuration())->OwnerTestID(),
              200);
    // Compared with the stored element and not with a fixed number, so the check holds if the rows
    // of test 200 change.
    EXPECT_EQ(loaded->GetMeasurementList().array().UBound(1),
              stored->GetMeasurementList().array().UBound(1));
}

}  // namespace
}  // namespace testlib
