// The test group: navigation through its children, the trailing skip and not-applicable passes,
// nested groups, the group result, cloning and the error policy of its members.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/object.h>
#include <host/DataDocument.h>
#include <host/ElementFilter.h>
#include <host/ErrorReporter.h>
#include <host/HostErrors.h>
#include <host/IDataElement.h>
#include <host/IElementInfo.h>
#include <host/IPlugIn.h>
#include <host/PlugInTable.h>
#include <host/RunContext.h>
#include <host/TestElementCore.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "recording_window.h"
#include "scripted_kivo.h"
#include "testlib/CLimitData.h"
#include "testlib/CResultTestGroup.h"
#include "testlib/CTestCommon.h"
#include "testlib/CTestGroup.h"
#include "testlib/MMiscUtils.h"

namespace testlib {
namespace {

using Log = std::vector<std::string>;

// Puts the visits on one line so that a whole run compares with one literal: {"1", "2:skipped"}
// gives "1 2:skipped". The separator is left out while the text is still empty, so there is no
// leading blank, and an empty log gives an empty string.
std::string joined(const Log& log) {
    std::string text;
    for (const auto& entry : log) {
        text += (text.empty() ? "" : " ") + entry;
    }
    return text;
}

// A child that answers each visit as its script says and takes the run-wide flags as the
// library's elements do. Script letters, one per visit: '0' next, '1' previous, '2' abort,
// '3' skip, 'N' marked not applicable, '-' next leaving no result. A child whose script is "x"
// is excluded by its filter and never runs; "X" is excluded too and holds a not-applicable
// result of an earlier run.
class ScriptedChild : public host::TestElementCore {
  public:
    ScriptedChild(std::string name, const std::string& script, Log& log)
        : name_(std::move(name)), script_(script.begin(), script.end()), log_(log) {
        Initialize("Halvex", 100, 100);
        // Reads the parameter, since the member script_ has already been split into letters. With
        // its filter flags at 0 the child is refused at the top of Perform, so the letter left in
        // script_ is not consumed.
        if (script == "x" || script == "X") {
            Filter()->Flags(0);
        }
        if (script == "X") {
            keepResult(3);
        }
    }
    void Perform(const std::shared_ptr<host::IRunContext>& context) override {
        // A refused child returns before it touches the status code, the run-wide flags, its
        // result, its script or the log. Whatever an earlier element left in the context is
        // therefore still there afterwards, and the group must not take it for this child's
        // answer.
        if (!context->CanPerform(shared_from_this())) {
            return;
        }
        // The child takes the flag by clearing it, so a pass goes on to the next child only if the
        // flag is raised again in between: "1 2:skipped 3:skipped" needs it raised once for 2 and
        // once more for 3. Such a visit returns before the script is read, so it uses up no
        // letter. With both flags up, skipping wins and the other flag stays raised.
        if (GetRemainingSkipped()) {
            SetRemainingSkipped(false);
            log_.push_back(name_ + ":skipped");
            Result(nullptr);
            context->Status(host::kNavigateSkip);
            return;
        }
        if (GetRemainingNA()) {
            SetRemainingNA(false);
            log_.push_back(name_ + ":na");
            // Status 3 is what marks an element not applicable. Unlike a skipped child, which
            // drops its result, this one keeps a result and leaves the code for next, so the two
            // passes differ in both result and code.
            keepResult(3);
            context->Status(host::kNavigateNext);
            return;
        }
        log_.push_back(name_);
        // A script that has run out answers next. A child scripted "0" can thus be visited again
        // after a step back without looping, while one scripted "10" steps back once and then
        // moves on.
        const char step = script_.empty() ? '0' : script_.front();
        if (!script_.empty()) {
            script_.pop_front();
        }
        switch (step) {
            case 'N':
                keepResult(3);
                context->Status(host::kNavigateNext);
                break;
            case '-':
                Result(nullptr);
                context->Status(host::kNavigateNext);
                break;
            case '2':
            case '3':
                // Abort and skip keep no result.
                Result(nullptr);
                // The letters '2' and '3' are turned into the numeric navigation codes by
                // subtracting '0', so '3' becomes 3.
                context->Status(step - '0');
                break;
            default:
                // Meant for '0' and '1': a step back keeps a result with status 1 just as a step
                // forward does. Any other letter would also land here and set a code outside the
                // four known ones, so a new letter needs its own case.
                keepResult(1);
                context->Status(step - '0');
        }
    }

  private:
    // Makes a new result object for each call, so a result somebody still holds from an earlier
    // visit is not changed by a later one.
    void keepResult(std::int32_t status) {
        auto result = std::make_shared<CResultTestGroup>();
        result->Status(status);
        Result(result);
    }
    std::string name_;
    std::deque<char> script_;
    // Held by reference, so the children of the outer and the nested groups write to one log and
    // their order across groups can be checked. The log must outlive the children's visits.
    Log& log_;
};

std::shared_ptr<CTestGroup> makeGroup(std::int32_t testID = 1) {
    auto group = std::make_shared<CTestGroup>();
    group->Initialize("Halvex", testID, testID);
    return group;
}

// Children named 1, 2, 3 ... (or prefix + number) with the given scripts.
void addChildren(const std::shared_ptr<CTestGroup>& group, const std::vector<std::string>& scripts,
                 Log& log, const std::string& prefix = "") {
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        // Names count from 1, like the positions taken by Item. No element to insert before is
        // given, so the children stand in the order of their scripts.
        group->Add(std::make_shared<ScriptedChild>(prefix + std::to_string(i + 1), scripts[i], log),
                   nullptr, 1);
    }
}

// Returns -1 for an element without a result, which keeps it apart from status 0, the value a
// skipped group holds.
std::int32_t resultStatus(const std::shared_ptr<host::ITestElement>& element) {
    const auto result = element->Result();
    return result ? result->Status() : -1;
}

class TestGroup : public testing::TestlibTest {
  protected:
    // The two flags live outside the group and the fixture, so a test that fails halfway could
    // leave them raised and make the first child of the next test skip.
    ~TestGroup() override {
        SetRemainingNA(false);
        SetRemainingSkipped(false);
    }
    // Performs the group and checks that no run-wide flag outlives the run.
    void perform(const std::shared_ptr<CTestGroup>& group) {
        group->Perform(context);
        EXPECT_FALSE(GetRemainingSkipped());
        EXPECT_FALSE(GetRemainingNA());
    }
    // Compares by identity, so it tells whether this very element was reported, but not how often
    // or in which of several runs on the same context.
    bool reportedDone(const std::shared_ptr<host::ITestElement>& element) const {
        for (const auto& done : context->DoneElements()) {
            if (done == element) {
                return true;
            }
        }
        return false;
    }
    Log log;
    std::shared_ptr<host::RunContext> context = std::make_shared<host::RunContext>();
};

// Each row runs a new group on a new context and checks four things: who was visited, the code
// left for the caller, the group's own result and its report as done. In the result column 1
// stands for a group that was performed, 0 for one skipped and 3 for one not applicable.
TEST_F(TestGroup, NavigationScripts) {
    struct Case {
        const char* what;
        std::vector<std::string> scripts;
        const char* performed;
        std::int32_t status;
        std::int32_t groupResult;
        // Most rows leave this out and start from next. Setting it to skip shows whether the group
        // mistakes an older code for the answer of a child that refused to run.
        std::int32_t codeBefore = host::kNavigateNext;  // what the element before left
    };
    // Script i belongs to child i + 1. For {"0", "x", "10", "0"}: 1 goes on, 2 refuses, 3 takes
    // '1' and steps back over 2 to 1, whose used-up script answers next, then 3 takes '0' and 4
    // ends the run, giving "1 3 1 3 4". A step back with no runnable child before it leaves the
    // group with the code for previous.
    const Case cases[] = {
        {"next through", {"0", "0", "0"}, "1 2 3", host::kNavigateNext, 1},
        {"previous on the first", {"1", "0", "0"}, "1", host::kNavigatePrevious, 1},
        {"previous on the second", {"00", "10", "0"}, "1 2 1 2 3", host::kNavigateNext, 1},
        {"abort on 2 of 3", {"0", "2", "0"}, "1 2", host::kNavigateAbort, 1},
        {"skip on the first", {"3", "0", "0"}, "1 2:skipped 3:skipped", host::kNavigateSkip, 0},
        {"skip on a middle child", {"0", "3", "0"}, "1 2 3", host::kNavigateNext, 1},
        // Past its last child the group was not skipped itself.
        {"skip on a later last child", {"0", "0", "3"}, "1 2 3", host::kNavigateNext, 1},
        {"NA on the first", {"N", "0", "0"}, "1 2:na 3:na", host::kNavigateNext, 3},
        {"NA on a later child", {"0", "N", "0"}, "1 2 3", host::kNavigateNext, 1},
        {"NA on the only child", {"N"}, "1", host::kNavigateNext, 3},
        // A child that left no result is not marked not applicable: the run goes on.
        {"next without a result", {"0", "-", "0"}, "1 2 3", host::kNavigateNext, 1},
        {"first leaves no result", {"-", "0"}, "1 2", host::kNavigateNext, 1},
        {"first excluded", {"x", "0", "0"}, "2 3", host::kNavigateNext, 1},
        // An excluded child leaves no code: neither the skip of the element before the group
        // nor its own old result skips or marks the rest.
        {"first excluded after a skip",
         {"x", "0", "0"},
         "2 3",
         host::kNavigateNext,
         1,
         host::kNavigateSkip},
        {"first excluded with an old NA result", {"X", "0", "0"}, "2 3", host::kNavigateNext, 1},
        {"previous over an excluded child",
         {"0", "x", "10", "0"},
         "1 3 1 3 4",
         host::kNavigateNext,
         1},
        {"previous over an excluded first child", {"x", "10"}, "2", host::kNavigatePrevious, 1},
        {"excluded last child after a skip", {"0", "3", "x"}, "1 2", host::kNavigateNext, 1},
        // The flag a refusing child did not take is gone when the run ends.
        {"trailing pass over an excluded child", {"3", "x"}, "1", host::kNavigateSkip, 0},
        {"NA pass over an excluded child", {"N", "0", "x"}, "1 2:na", host::kNavigateNext, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // A new context drops the code and the done list of the row before; otherwise the check of
        // the last done element could be met by an older entry.
        context = std::make_shared<host::RunContext>();
        context->Status(c.codeBefore);
        const auto group = makeGroup();
        addChildren(group, c.scripts, log);
        perform(group);
        EXPECT_EQ(joined(log), c.performed);
        EXPECT_EQ(context->Status(), c.status);
        EXPECT_EQ(resultStatus(group), c.groupResult);
        // The group reports itself done whatever its children did, after them.
        ASSERT_FALSE(context->DoneElements().empty());
        EXPECT_EQ(context->DoneElements().back(), group);
    }
}

TEST_F(TestGroup, NothingRunsWithoutChildrenOrPermission) {
    const auto empty = makeGroup();
    perform(empty);
    EXPECT_FALSE(empty->Result());
    EXPECT_TRUE(context->DoneElements().empty());

    const auto excluded = makeGroup();
    addChildren(excluded, {"0"}, log);
    // The child itself would be allowed to run, so the empty log shows that the group asks for its
    // own permission before it visits any child.
    excluded->Filter()->Flags(0);
    perform(excluded);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(excluded->Result());
    EXPECT_TRUE(context->DoneElements().empty());
}

TEST_F(TestGroup, StaleFlagsAreClearedWhenARunStarts) {
    const auto group = makeGroup();
    addChildren(group, {"0", "0"}, log);
    const auto outer = makeGroup();
    outer->Add(group, nullptr, 1);
    // Had the flags survived, child 1 would take the skip flag first and log "1:skipped". Clearing
    // belongs to the start of the outermost run: a nested group entered during a pass must still
    // hand the pass on to its children, as NestedGroups checks.
    SetRemainingSkipped(true);
    SetRemainingNA(true);
    // A run of the outer group starts afresh: its first child is not skipped.
    perform(outer);
    EXPECT_EQ(joined(log), "1 2");
}

TEST_F(TestGroup, NestedGroups) {
    struct Case {
        const char* what;
        std::vector<std::string> before;  // outer children before the nested group
        std::vector<std::string> nested;
        std::vector<std::string> after;
        const char* performed;
        std::int32_t status;
        std::int32_t nestedResult;
    };
    // In the row for previous, 1 takes its first '0', n1 takes '1' and, being first, makes the
    // nested group leave the code for previous. The outer group goes back to 1, which takes its
    // second '0', and then n1 and n2 go on: "1 n1 1 n1 n2". In the abort row the nested result is
    // 0, since n1, the one child that ran, kept no result.
    const Case cases[] = {
        // A nested group reached by a trailing pass is skipped or not applicable as a whole:
        // none of its children opens a window.
        {"skip pass reaches a group",
         {"3"},
         {"0", "0"},
         {},
         "1 n1:skipped n2:skipped",
         host::kNavigateSkip,
         0},
        {"NA pass reaches a group",
         {"N"},
         {"0", "0"},
         {"0"},
         "1 n1:na n2:na 2:na",
         host::kNavigateNext,
         3},
        // The nested group is the outer's first child; a skip of its last child ends it.
        {"skip on the nested last child", {}, {"0", "3"}, {"0"}, "n1 n2 1", host::kNavigateNext, 1},
        {"skip on the nested first child",
         {},
         {"3", "0"},
         {"0"},
         "n1 n2:skipped 1:skipped",
         host::kNavigateSkip,
         0},
        {"previous from the nested first child",
         {"00"},
         {"10", "0"},
         {},
         "1 n1 1 n1 n2",
         host::kNavigateNext,
         1},
        {"abort inside the nested group",
         {"0"},
         {"2", "0"},
         {"0"},
         "1 n1",
         host::kNavigateAbort,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        context = std::make_shared<host::RunContext>();
        const auto outer = makeGroup();
        addChildren(outer, c.before, log);
        const auto nested = makeGroup(2);
        addChildren(nested, c.nested, log, "n");
        outer->Add(nested, nullptr, 1);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            // The numbering runs on from the children before the nested group, which takes no
            // number itself. With one child before, the child after is named 2 although it is the
            // third member.
            outer->Add(std::make_shared<ScriptedChild>(std::to_string(c.before.size() + i + 1),
                                                       c.after[i], log),
                       nullptr, 1);
        }
        perform(outer);
        EXPECT_EQ(joined(log), c.performed);
        EXPECT_EQ(context->Status(), c.status);
        EXPECT_EQ(resultStatus(nested), c.nestedResult);
    }
}

TEST_F(TestGroup, CreatedByIdentifierAsHalvexContainer) {
    const auto created =
        automation::createObjectAs<host::ITestElement>("OvantHalvexTest.CTestGroup");
    ASSERT_TRUE(created);
    // The group keeps the test ID it is given but not the plug-in name: "Other" is passed in and
    // "Halvex" is still reported.
    created->Initialize("Other", 2, 2);
    EXPECT_EQ(created->PlugInID(), "Halvex");
    EXPECT_EQ(created->TestID(), 2);
    EXPECT_TRUE(created->QuerySetParent(nullptr));
    EXPECT_FALSE(created->GetMeasurementList().toObject());
    ASSERT_TRUE(automation::queryInterface<host::ITestContainer>(created));
    const auto limits = std::dynamic_pointer_cast<CLimitData>(created->Limits());
    ASSERT_TRUE(limits);
    // The limits must point back to the element the caller holds, so that code reaching the group
    // through its limits finds the same object.
    EXPECT_EQ(limits->Owner(), created);
}

TEST_F(TestGroup, ContainerErrorsReachTheCaller) {
    const auto group = makeGroup();
    const auto child = std::make_shared<ScriptedChild>("1", "0", log);
    group->Add(child, nullptr, 1);
    EXPECT_EQ(child->Parent(), group);
    const auto stranger = std::make_shared<ScriptedChild>("2", "0", log);
    struct Case {
        const char* what;
        std::function<void()> action;
        std::int32_t number;
    };
    // The rows share one group and rely on child having been added above and stranger not. Each
    // action must throw without changing the group, or the rows after it and the count below would
    // no longer hold.
    const Case cases[] = {
        {"add twice", [&] { group->Add(child, nullptr, 1); }, host::errors::kElementAlreadyHeld},
        {"add nothing", [&] { group->Add(nullptr, nullptr, 1); }, host::errors::kElementMissing},
        {"add before a stranger", [&] { group->Add(stranger, stranger, 1); },
         host::errors::kElementNotInContainer},
        {"remove a stranger", [&] { group->Remove(stranger); },
         host::errors::kElementNotInContainer},
        {"load a measurement node",
         [&] {
             auto doc = std::make_shared<host::DataDocument>();
             doc->LoadXml("<Measurement/>", "t");
             group->Load(doc->RootElement(), nullptr);
         },
         static_cast<std::int32_t>(0x8004A2C8u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.action();
            ADD_FAILURE() << "no error";
        } catch (const automation::HostError& error) {
            // Both number and category are checked, so an error that reaches the caller with the
            // right number but under another source's name still fails.
            EXPECT_EQ(error.number(), c.number);
            EXPECT_EQ(error.category(), "Halvex");
        }
    }
    EXPECT_EQ(group->Count(), 1);
    // Removing nothing is accepted silently, unlike adding nothing, which raises an error. The
    // child must still be held afterwards, or the next call would fail as it does for a stranger.
    group->Remove(nullptr);
    group->Remove(child);
    EXPECT_EQ(group->Count(), 0);
}

TEST_F(TestGroup, DeepCloneWithParents) {
    const auto group = makeGroup();
    addChildren(group, {"0"}, log);
    const auto nested = makeGroup(2);
    addChildren(nested, {"0", "0"}, log, "n");
    group->Add(nested, nullptr, 1);
    group->Info()->Name("Radiography");

    const auto clone = std::dynamic_pointer_cast<CTestGroup>(group->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->TestID(), 1);
    EXPECT_EQ(clone->Info()->Name(), "Radiography");
    // The clone takes over test ID and name but gets an ID of its own, so the two groups can be
    // told apart.
    EXPECT_NE(clone->ID(), group->ID());
    ASSERT_EQ(clone->Count(), 2);
    EXPECT_NE(clone->Item(1), group->Item(1));
    // Copied children must have their parent set to the clone. A parent still pointing to the
    // source would tie the copy to the group it came from; the same is checked one level down for
    // the nested group.
    EXPECT_EQ(clone->Item(1)->Parent(), clone);
    const auto nestedClone = std::dynamic_pointer_cast<CTestGroup>(clone->Item(2));
    ASSERT_TRUE(nestedClone) << "a nested group is cloned as a group";
    EXPECT_NE(nestedClone, nested);
    EXPECT_EQ(nestedClone->Parent(), clone);
    ASSERT_EQ(nestedClone->Count(), 2);
    EXPECT_EQ(nestedClone->Item(2)->Parent(), nestedClone);
    EXPECT_EQ(nested->Item(2)->Parent(), nested) << "the source keeps its children";
    // The limits are copied as well, and their owner has to be moved to the clone; a shared or
    // merely copied object would still name the source group.
    EXPECT_EQ(std::dynamic_pointer_cast<CLimitData>(clone->Limits())->Owner(), clone);
    EXPECT_NE(clone->Limits(), group->Limits());
}

TEST_F(TestGroup, ResultStoredAndLoadedBack) {
    const auto group = makeGroup();
    addChildren(group, {"0"}, log);
    // A group without a result saves no result element.
    auto doc = std::make_shared<host::DataDocument>();
    const auto withoutResult = group->Save(doc, host::kSaveResult);
    ASSERT_TRUE(withoutResult);
    EXPECT_FALSE(withoutResult->FindChild("ResultItem", 0));

    perform(group);
    ASSERT_EQ(resultStatus(group), 1);
    const auto node = group->Save(doc, host::kSaveResult);
    ASSERT_TRUE(node);
    const auto stored = node->FindChild("ResultItem", 0);
    ASSERT_TRUE(stored);

    const auto fresh = makeGroup();
    // The result node itself is handed to Load here, not the node of the whole group, and the
    // group takes its status from it. Loading a whole stored element goes through
    // host::loadElement, as in StoredGroupLoadsItsChildrenAndResult.
    fresh->Load(stored, nullptr);
    EXPECT_EQ(resultStatus(fresh), 1);

    // After Terminate every member is harmless.
    fresh->Terminate();
    EXPECT_EQ(fresh->Count(), 0);
    EXPECT_FALSE(fresh->Result());
    fresh->Perform(context);
    EXPECT_FALSE(fresh->Save(doc, host::kSaveResult));
    // Calling Terminate a second time must be harmless too.
    fresh->Terminate();
}

// The plug-in that makes the elements of a stored group again: groups for the test IDs 1 to 3,
// plain elements with a status result for the others.
class GroupPlugIn : public host::IPlugIn {
  public:
    // Has to equal the plug-in name the elements are initialized with and the key the test passes
    // to Remove.
    std::string ID() const override { return "Halvex"; }
    automation::ObjectPtr Icon(std::int32_t, std::int32_t, std::int32_t) override { return {}; }
    std::string Name() const override { return "Halvex"; }
    std::int32_t Flags() const override { return 0; }
    std::shared_ptr<host::ISetup> Setup() const override { return nullptr; }
    automation::ObjectPtr ControlPanel() const override { return {}; }
    std::shared_ptr<host::ITestContainer> Tests() override { return nullptr; }
    std::string Version() const override { return "1.0.0"; }
    std::shared_ptr<host::IPlugInMenu> PlugInMenu() const override { return nullptr; }
    void Initialize(const automation::ObjectPtr&) override {}
    std::shared_ptr<host::ITestElement> CreateTest(std::int32_t testID) override {
        if (testID >= 1 && testID <= 3) {
            return makeGroup(testID);
        }
        // The stored child 100 was a ScriptedChild but comes back as a plain element. That is
        // enough, since the test looks at its test ID and its parent and does not run it.
        auto element = std::make_shared<host::TestElementCore>();
        element->Initialize("Halvex", testID, testID);
        element->Result(std::make_shared<CResultTestGroup>());
        return element;
    }
    std::shared_ptr<host::IConfigData> CreateDutData() override { return nullptr; }
};

TEST_F(TestGroup, StoredGroupLoadsItsChildrenAndResult) {
    host::plugInTable().Add(std::make_shared<GroupPlugIn>());
    const auto group = makeGroup();
    addChildren(group, {"0"}, log);
    const auto nested = makeGroup(2);
    addChildren(nested, {"0"}, log, "n");
    group->Add(nested, nullptr, 1);
    perform(group);
    const auto document = std::make_shared<host::DataDocument>();
    const auto node = group->Save(document, host::kSaveResult);
    ASSERT_TRUE(node);

    const auto loaded = makeGroup();
    host::loadElement(loaded, node, nullptr);
    // The table is shared beyond this test, so the plug-in is taken out as soon as loading is
    // done. The ASSERT checks below can leave the test early and would skip a removal placed after
    // them.
    host::plugInTable().Remove("Halvex");
    EXPECT_EQ(resultStatus(loaded), 1);
    ASSERT_EQ(loaded->Count(), 2);
    EXPECT_EQ(loaded->Item(1)->TestID(), 100);
    EXPECT_EQ(loaded->Item(1)->Parent(), loaded) << "the group is the parent, not its core";
    const auto loadedNested = std::dynamic_pointer_cast<CTestGroup>(loaded->Item(2));
    ASSERT_TRUE(loadedNested);
    EXPECT_EQ(loadedNested->Parent(), loaded);
    EXPECT_EQ(resultStatus(loadedNested), 1);
    ASSERT_EQ(loadedNested->Count(), 1);
    EXPECT_EQ(loadedNested->Item(1)->Parent(), loadedNested);
}

TEST_F(TestGroup, InstrumentTestsSkippedThenVisitedAgain) {
    const auto kivo = std::make_shared<testing::ScriptedKivo>();
    const auto window = std::make_shared<testing::RecordingWindow>();
    const auto common = std::make_shared<CTestCommon>();
    common->Initialize("Halvex", 100, 100);
    // The factories hand out the same two objects on every call, so the window's call counts add
    // up over both runs. They capture the local pointers by reference, so those must live as long
    // as the test element may use them.
    common->SetKivoFactory([&] { return kivo; });
    common->SetWindowFactory([&] { return window; });
    // Presses Next from within the showing of the window, which stands in for the user and lets a
    // modal window return.
    window->onShow = [&] { common->mfrmTestGuide_NextTest(); };

    const auto group = makeGroup();
    // The first run takes '3' and the second '0'. Child 3 is skipped in the first run without
    // using its letter, so its "0" is still there for the second.
    group->Add(std::make_shared<ScriptedChild>("1", "30", log), nullptr, 1);
    group->Add(common, nullptr, 1);
    group->Add(std::make_shared<ScriptedChild>("3", "0", log), nullptr, 1);

    // Skipping the first skips the instrument test without its window; it keeps no result.
    perform(group);
    EXPECT_EQ(joined(log), "1 3:skipped");
    EXPECT_EQ(window->count("ShowModal"), 0u);
    EXPECT_FALSE(common->Result());

    // Visited again and left with Next, the instrument test may still discard its result: the
    // group goes on with the child after it.
    log.clear();
    perform(group);
    EXPECT_EQ(window->count("ShowModal"), 1u);
    EXPECT_EQ(joined(log), "1 3");
    EXPECT_EQ(context->Status(), host::kNavigateNext);
    EXPECT_TRUE(reportedDone(group));
}

// Skipping or marking the first child passes over the instrument tests after it, also those
// of a nested group, without opening a window.
TEST_F(TestGroup, InstrumentTestsSkippedOrNotApplicableAsAWhole) {
    const auto kivo = std::make_shared<testing::ScriptedKivo>();
    for (const bool skipped : {false, true}) {
        SCOPED_TRACE(skipped ? "skipped" : "not applicable");
        context = std::make_shared<host::RunContext>();
        const auto window = std::make_shared<testing::RecordingWindow>();
        const auto group = makeGroup();
        group->Add(std::make_shared<ScriptedChild>("1", skipped ? "3" : "N", log), nullptr, 1);
        const auto nested = makeGroup(2);
        std::vector<std::shared_ptr<CTestCommon>> commons;
        // Test 100 goes directly into the outer group and 200 into the nested one, so the pass has
        // to cross a group border to reach the second. The order of visits is the scripted child,
        // 100, then the nested group with 200.
        for (const std::int32_t testID : {100, 200}) {
            auto common = std::make_shared<CTestCommon>();
            common->Initialize("Halvex", testID, testID);
            common->SetKivoFactory([&] { return kivo; });
            common->SetWindowFactory([&] { return window; });
            (testID == 100 ? std::static_pointer_cast<CTestGroup>(group) : nested)
                ->Add(common, nullptr, 1);
            commons.push_back(common);
        }
        group->Add(nested, nullptr, 1);
        perform(group);
        EXPECT_EQ(window->count("ShowModal"), 0u);
        for (const auto& common : commons) {
            // The two passes leave different traces: a skipped instrument test has no result and
            // is not reported done, while a not-applicable one keeps status 3 and is reported. The
            // groups differ from their members here, as a skipped group does keep a result, with
            // status 0.
            EXPECT_EQ(resultStatus(common), skipped ? -1 : 3);
            EXPECT_EQ(reportedDone(common), !skipped);
        }
        EXPECT_EQ(resultStatus(nested), skipped ? 0 : 3);
        EXPECT_EQ(resultStatus(group), skipped ? 0 : 3);
        EXPECT_EQ(context->Status(), skipped ? host::kNavigateSkip : host::kNavigateNext);
    }
}

}  // namespace
}  // namespace testlib
