// The test group's result (its status over the children and its stored element) and the
// detector identity record.
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/automation.h>
#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IElementFilter.h>
#include <host/LoadLog.h>
#include <host/TestContainerCore.h>

#include "../../../automation/tests/test_support.h"
#include "testlib/CMtiData2.h"
#include "testlib/CResultTestGroup.h"

namespace testlib {
namespace {

using automation::testing::errorOf;
using ::testing::HasSubstr;

struct Child {
    std::int32_t status;  // -1: no result
    bool included = true;
};

std::shared_ptr<host::TestContainerCore> groupOf(const std::vector<Child>& children) {
    auto group = std::make_shared<host::TestContainerCore>();
    group->Initialize("Halvex", 0, 0);
    for (const auto& c : children) {
        auto element = std::make_shared<host::TestElementCore>();
        element->Initialize("Halvex", 100, 0);
        element->Filter()->Flags(c.included ? 1 : 0);
        if (c.status >= 0) {
            auto result = std::make_shared<CResultTestGroup>();
            result->Status(c.status);
            element->Result(result);
        }
        group->Add(element, nullptr, 0);
    }
    return group;
}

std::int32_t groupStatus(const std::vector<Child>& children) {
    CResultTestGroup result;
    result.UpdateStatus(groupOf(children), nullptr);
    return result.Status();
}

// A group read back stored as a pass beside a test not evaluated is told and holds what its
// tests give; its verdict says why, for the run's summary and the report to read.
TEST(GroupResult, AStoredPassOverATestNotEvaluatedIsJudgedAgain) {
    const auto group = groupOf({{1}, {0}});
    CResultTestGroup result;
    result.Status(1);
    const auto log = std::make_shared<host::LoadLog>();
    result.JudgeAgain(group, log);
    EXPECT_EQ(result.Status(), 0);
    EXPECT_THAT(log->Text(false), HasSubstr("Judged again: The stored status \"pass\" of the "
                                            "group 0 does not follow from its tests: judged "
                                            "again it is \"not evaluated\""));
    const host::ResultVerdict verdict = result.Verdict();
    EXPECT_EQ(verdict.status, 0);
    EXPECT_TRUE(verdict.limitJudged);
    EXPECT_EQ(verdict.why, kTestLeftUnjudged);
    // Nothing judged in it: nothing to say beside its status.
    result.UpdateStatus(groupOf({{0}, {0}}), nullptr);
    EXPECT_FALSE(result.Verdict().limitJudged);
    EXPECT_EQ(result.Verdict().why, "");
}

TEST(GroupResult, StatusOverTheChildren) {
    EXPECT_EQ(groupStatus({}), 0);
    EXPECT_EQ(groupStatus({{-1}, {-1}}), 0);
    EXPECT_EQ(groupStatus({{3}, {3}}), 3);
    EXPECT_EQ(groupStatus({{3}, {1}}), 1);
    EXPECT_EQ(groupStatus({{1}, {2}}), 2);
    EXPECT_EQ(groupStatus({{1}, {2, false}}), 1);
    // A pass never rests on a test nothing judged: an included test not evaluated leaves the
    // group not evaluated, a failure still fails it, and one not included counts for neither.
    EXPECT_EQ(groupStatus({{3}, {0}}), 0);
    EXPECT_EQ(groupStatus({{1}, {1}, {0}}), 0);
    EXPECT_EQ(groupStatus({{1}, {0}, {2}}), 2);
    EXPECT_EQ(groupStatus({{1}, {0, false}}), 1);
    CResultTestGroup none;
    none.UpdateStatus(nullptr, nullptr);
    EXPECT_EQ(none.Status(), 0);
}

TEST(GroupResult, StoredElementBothWays) {
    auto doc = std::make_shared<host::DataDocument>();
    CResultTestGroup result;
    result.Status(2);
    auto node = result.Save(doc);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Name(), "ResultItem");
    EXPECT_EQ(node->ChildNodes()->Count(), 1);
    EXPECT_EQ(result.MeasurementCount(), 1);
    EXPECT_FALSE(result.Measurement(1));

    CResultTestGroup loaded;
    loaded.Load(node, nullptr);
    EXPECT_EQ(loaded.Status(), 2);
    doc->LoadXml("<ResultItem/>", "t");
    loaded.Load(doc->RootElement(), nullptr);
    EXPECT_EQ(loaded.Status(), 2);
    doc->LoadXml("<Other/>", "t");
    EXPECT_EQ(errorOf([&] { loaded.Load(doc->RootElement(), nullptr); }),
              static_cast<std::int32_t>(0x8004A3EB));
}

// A load closes its section of the load log whichever way it ends: what the log takes after
// it stands outside.
TEST(GroupResult, ALoadClosesItsLogSectionAlsoWhenItFails) {
    struct Case {
        const char* xml;
        std::int32_t error;
    };
    const Case cases[] = {
        {"<ResultItem><Status>2</Status></ResultItem>", 0},
        {"<Other/>", static_cast<std::int32_t>(0x8004A3EB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto doc = std::make_shared<host::DataDocument>();
        doc->LoadXml(c.xml, "t");
        const auto log = std::make_shared<host::LoadLog>();
        CResultTestGroup loaded;
        EXPECT_EQ(errorOf([&] { loaded.Load(doc->RootElement(), log); }), c.error);
        log->AddMessage(1, 1, "after");
        ASSERT_FALSE(log->Entries().empty());
        EXPECT_EQ(log->Entries().back().level, 0);
    }
}

TEST(IdentityRecord, DefaultNameAndCreationByIdentifier) {
    auto record = automation::createObject("OvantHalvexTest.CMtiData2");
    auto mti = std::dynamic_pointer_cast<CMtiData2>(record);
    ASSERT_TRUE(mti);
    EXPECT_EQ(mti->DetectorName(), "HalvexWD");
    EXPECT_EQ(mti->SerialNumber(), "");
    EXPECT_EQ(mti->FirmwareVersion(), "");
    mti->DetectorName("Halvex 2");
    EXPECT_EQ(mti->DetectorName(), "Halvex 2");
    mti->DetectorName("");
    EXPECT_EQ(mti->DetectorName(), "HalvexWD");
}

}  // namespace
}  // namespace testlib
