/*
 * Tests a checklist result of 49 items along its whole path: a click marks an item, the marks give
 * the result's status, and the status decides what goes into the service record and the saved XML.
 * Clicks settle a status only once no item is left unmarked, while UpdateStatus also judges a
 * partly marked list. Loading is tested with a saved survey and with damaged XML, where a bad
 * child must not stop the children after it. Settings and the error reporter are reached without
 * an instance, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/locale.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IDialog.h>
#include <host/IElementFilter.h>
#include <host/IMeasurement.h>
#include <host/LoadLog.h>
#include <host/ServiceRecord.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultMQSA.h"
#include "testlib/CTestMQSA.h"
#include "testlib/RegistrySettings.h"

namespace testlib {
namespace {

// The static document outlives the call, so the returned root does not hang on a local. Later
// calls load into the same document, so finish with one root before parsing the next.
std::shared_ptr<host::IDataElement> parseXml(const std::string& xml) {
    static auto document = std::make_shared<host::DataDocument>();
    document->LoadXml(xml, "test");
    return document->RootElement();
}

// Keeps document order and duplicates, so a test can check both how many children were written and
// where a section stands.
std::vector<std::string> childNames(const std::shared_ptr<host::IDataElement>& node) {
    std::vector<std::string> names;
    const auto children = node->ChildNodes();
    for (std::int32_t i = 0; i < children->Count(); ++i) {
        names.push_back(children->Item(i)->Name());
    }
    return names;
}

class ResultMQSA : public testing::TestlibTest {
  protected:
    ResultMQSA() {
        // Item values and the first description are compared with these texts. They are written
        // before Initialize runs on either object; the member initialisers have by then only
        // constructed the two.
        writeTexts("en", "22237=Pass\n22238=Fail\n22239=NA\n22620=Stable unit\n");
        result->Initialize(nullptr);
        owner->Initialize("Halvex", 1300, 3);
    }
    ~ResultMQSA() override {
        host::errorReporter().Clear();
        automation::clearPendingHostError();
        // The list holds a single value, so the body runs once and puts the three settings back to
        // 0 for the next test.
        for (std::int32_t value : {0}) {
            RegistrySettings::kVpL36(value);
            RegistrySettings::Dose78(value);
            RegistrySettings::kVpL38(value);
        }
    }
    // Marks every item with the column given, position by position.
    void markAll(std::uint8_t column) {
        for (std::uint8_t row = 1; row <= 49; ++row) {
            result->MQSAClickHandle(row, column);
        }
    }
    // Positions count from 1. The item is dereferenced at once, so the position must name an
    // existing one.
    std::string value(std::int32_t position) const {
        return result->Items()->Item(position)->Value().toString();
    }
    std::shared_ptr<CResultMQSA> result = std::make_shared<CResultMQSA>();
    std::shared_ptr<CTestMQSA> owner = std::make_shared<CTestMQSA>();
};

TEST_F(ResultMQSA, NewChecklistHasFortyNineUnmarkedItemsInTheirPlaces) {
    EXPECT_EQ(result->MeasurementCount(), 49);
    EXPECT_EQ(result->Status(), 0);
    for (const auto& item : *result->Items()) {
        EXPECT_EQ(item->Status(), 0);
        EXPECT_TRUE(item->Value().isEmpty());
        EXPECT_EQ(item->ValueType(), 5);
    }
    automation::Array<std::string> descriptions;
    result->GetDescriptions(descriptions);
    // The array counts from 0 and the items from 1, so 48 is the last of 49 entries and
    // descriptions(13) belongs to Item(14). An assertion, because the lines below index into the
    // array.
    ASSERT_EQ(descriptions.UBound(), 48);
    EXPECT_EQ(descriptions(0), "Stable unit");
    EXPECT_EQ(descriptions(13), "Darkroom cleanliness (daily)");
    // Entries 13 and 24 share one text, so a description cannot identify an item; the key can.
    EXPECT_EQ(descriptions(24), descriptions(13));
    EXPECT_EQ(descriptions(45), "            AEC Reproducibility, and");
    EXPECT_EQ(result->Items()->Item(14)->Key(), "PR1");
    EXPECT_EQ(result->Items()->Item(35)->Key(), "PR22");
    EXPECT_EQ(result->Items()->Item(49)->Key(), "ALog14");

    const auto byPosition = result->Measurement(1);
    const auto byKey = result->Measurement(automation::Variant("Evaluation1"));
    ASSERT_TRUE(byPosition && byKey);
    // Both lookups name item 1 yet return different objects, and writing "changed" to one leaves
    // the stored item empty. Measurement therefore cannot be used to edit the checklist.
    EXPECT_NE(byPosition, byKey);
    EXPECT_EQ(byKey->Description(), "Stable unit");
    EXPECT_EQ(byKey->Unit(), "");
    std::dynamic_pointer_cast<CMeasurement>(byKey)->Value(automation::Variant("changed"));
    EXPECT_TRUE(result->Items()->Item(1)->Value().isEmpty());
    EXPECT_FALSE(result->Measurement(50));
    EXPECT_FALSE(result->Measurement(automation::Variant("Nothing")));
}

TEST_F(ResultMQSA, ClicksFollowTheCompleteChecklistRule) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> clicks;  // after all others passed
        std::uint8_t others;                                        // column for the rest
        std::int32_t status;
    };
    // Column 2 marks a pass, 3 a fail, and 4, 1 or 0 NA. With no item unmarked, any fail gives 2,
    // otherwise any pass gives 1, and NA alone gives 3. A later click replaces the item's earlier
    // mark: item 5 failed and then passed ends in status 1.
    const Case cases[] = {
        {"all pass", {}, 2, 1},
        {"all NA", {}, 4, 3},
        {"column 1 means NA", {}, 1, 3},
        {"NA with one pass", {{17, 2}}, 0, 1},
        {"one fail anywhere", {{49, 3}}, 2, 2},
        {"fail then pass", {{5, 3}, {5, 2}}, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one result, so the marks of the case before have to be cleared first.
        result->Initialize(nullptr);
        markAll(c.others);
        for (const auto& [row, column] : c.clicks) {
            result->MQSAClickHandle(row, column);
        }
        EXPECT_EQ(result->Status(), c.status);
    }
    // An unmarked item keeps 0 even after a fail; the last mark settles it.
    result->Initialize(nullptr);
    result->MQSAClickHandle(1, 3);
    for (std::uint8_t row = 2; row < 49; ++row) {
        result->MQSAClickHandle(row, 2);
    }
    EXPECT_EQ(result->Status(), 0);
    result->MQSAClickHandle(49, 2);
    EXPECT_EQ(result->Status(), 2);
    EXPECT_EQ(value(1), "Fail");
    // Positions naming no item change nothing.
    result->MQSAClickHandle(0, 2);
    result->MQSAClickHandle(50, 2);
    EXPECT_EQ(result->Status(), 2);
}

TEST_F(ResultMQSA, NotApplicableMarksOnlyEmptyItemsAndKeepsTheStatus) {
    result->MQSAClickHandle(3, 3);
    // Fills the 48 items still empty with NA and leaves the Fail on item 3. It does no recount, so
    // the status is still 0 although no item is unmarked.
    result->TestNotApp();
    EXPECT_EQ(result->Status(), 0);
    EXPECT_EQ(value(3), "Fail");
    EXPECT_EQ(value(4), "NA");
    EXPECT_EQ(result->Items()->Item(4)->Status(), 3);

    // Kept NA survives the recount; a pass with an unmarked item falls back to 0.
    result->UpdateStatus(owner, nullptr, true);
    // The recount leaves the 3 set by UpdateStatus in place, although item 3 was marked Fail.
    result->pUpdateMQSATestStatus();
    EXPECT_EQ(result->Status(), 3);

    CResultMQSA partial;
    partial.Initialize(nullptr);
    partial.UpdateStatus(owner, nullptr, false);
    EXPECT_EQ(partial.Status(), 0) << "only NA or unmarked: the status stays";
    partial.MQSAClickHandle(2, 2);
    // The two computations differ here: with item 2 passed and 48 items unmarked, UpdateStatus
    // gives 1, and the recount below takes it back to 0.
    partial.UpdateStatus(owner, nullptr, false);
    EXPECT_EQ(partial.Status(), 1);
    partial.pUpdateMQSATestStatus();
    EXPECT_EQ(partial.Status(), 0);

    // Without Initialize there are no items at all, and both calls must cope with the empty list.
    CResultMQSA bare;
    bare.pUpdateMQSATestStatus();
    bare.TestNotApp();
    EXPECT_EQ(bare.Status(), 0);
    EXPECT_EQ(bare.MeasurementCount(), 0);
}

TEST_F(ResultMQSA, ServiceRecordListsTheMarks) {
    EXPECT_FALSE(result->ServiceRecord());
    result->UpdateStatus(owner, nullptr, false);
    EXPECT_FALSE(result->ServiceRecord()) << "status 0 builds none";

    result->MQSAClickHandle(1, 2);
    result->MQSAClickHandle(2, 3);
    // The clicks alone leave the status at 0 because 47 items are unmarked; this call makes it a
    // fail and so builds a record. The list puts a slash before each marked value and skips
    // unmarked items, hence "/Pass/Fail".
    result->UpdateStatus(owner, nullptr, false);
    auto record = std::dynamic_pointer_cast<host::ServiceRecord>(result->ServiceRecord());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Code(), "F");
    EXPECT_EQ(record->List(), "/Pass/Fail");

    result->UpdateStatus(owner, nullptr, true);
    record = std::dynamic_pointer_cast<host::ServiceRecord>(result->ServiceRecord());
    EXPECT_EQ(record->Code(), "NA");
    EXPECT_EQ(record->List(), "");

    // The check below compares pointers, so even a rebuilt record with the same content would fail
    // it.
    owner->Filter()->Flags(0);
    result->UpdateStatus(owner, nullptr, false);
    EXPECT_EQ(result->ServiceRecord(), record) << "bit 0 clear keeps the earlier record";
}

// Each point or comma becomes the locale's separator, with no check that the text is a number:
// "1.5.2" turns into "1,5,2" where the comma is used.
TEST_F(ResultMQSA, ValWRBringsEveryDecimalToTheLocale) {
    for (const char* locale : testing::kLocales) {
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(locale));
        const bool comma = std::string(locale) != "C";
        EXPECT_EQ(result->Val_WR("12.5"), comma ? "12,5" : "12.5");
        EXPECT_EQ(result->Val_WR("12,5"), comma ? "12,5" : "12.5");
        EXPECT_EQ(result->Val_WR("1.5.2"), comma ? "1,5,2" : "1.5.2");
        EXPECT_EQ(result->Val_WR(""), "");
    }
}

TEST_F(ResultMQSA, CommentPageAndHasDialogFollowThePlainComment) {
    const auto dialog = result->CreateDialog();
    ASSERT_TRUE(dialog) << "the comment page";
    dialog->Unload();
    EXPECT_FALSE(result->HasDialog());
    // The text is not empty, so this shows that HasDialog looks at what the comment holds, not
    // just at its length.
    result->Comment("!1");
    EXPECT_FALSE(result->HasDialog()) << "only a print selection";
    result->Comment("x");
    EXPECT_TRUE(result->HasDialog());
}

TEST_F(ResultMQSA, SaveAndLoadKeepTheSurvey) {
    markAll(2);
    result->MQSAClickHandle(7, 3);
    result->Comment("Survey remark");
    result->MTIID(4);
    result->UpdateStatus(owner, nullptr, false);
    RegistrySettings::kVpL36(1);
    RegistrySettings::Dose78(2);
    auto document = std::make_shared<host::DataDocument>();
    const auto node = result->Save(document);
    ASSERT_TRUE(node);
    // XmlText is read from the document further down, so the saved node must first be its root.
    document->RootElement(node);
    EXPECT_EQ(node->GetAttribute("MTI"), "4");
    auto names = childNames(node);
    // Then the twelve survey sections and tables.
    ASSERT_EQ(names.size(), 1u + 1u + 9u + 1u + 49u + 12u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 12),
              (std::vector<std::string>{"Status", "Comment", "kVpL36", "kVpL38", "kVpL39", "BQC69",
                                        "BQC79", "Dose75", "Dose80", "Dose82", "Dose78",
                                        "ServiceRecord"}));
    // The 12 leading names take indexes 0 to 11 and the 49 items 12 to 60, so this is the last
    // item before the survey sections.
    EXPECT_EQ(names[60], "Measurement");

    // Both settings go back to 0 so that the 1 and 2 read after loading can only come from the
    // XML.
    RegistrySettings::kVpL36(0);
    RegistrySettings::Dose78(0);
    CResultMQSA loaded;
    loaded.Initialize(nullptr);
    const auto log = std::make_shared<host::LoadLog>();
    loaded.Load(parseXml(document->XmlText()), log);
    EXPECT_EQ(loaded.Status(), 2);
    EXPECT_EQ(loaded.Comment(), "Survey remark");
    EXPECT_EQ(loaded.MTIID(), 4);
    EXPECT_EQ(RegistrySettings::kVpL36(), 1);
    EXPECT_EQ(RegistrySettings::Dose78(), 2);
    EXPECT_EQ(loaded.Items()->Item(7)->Status(), 2);
    EXPECT_EQ(loaded.Items()->Item(7)->Value().toString(), "Fail");
    EXPECT_EQ(loaded.Items()->Item(8)->Value().toString(), "Pass");
    EXPECT_EQ(loaded.MeasurementCount(), 49);
    const auto record = std::dynamic_pointer_cast<host::ServiceRecord>(loaded.ServiceRecord());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Code(), "F");
    EXPECT_TRUE(host::errorReporter().Entries().empty());

    // Not evaluated or NA: no items stored, and loading leaves the items as they are.
    CResultMQSA open;
    open.Initialize(nullptr);
    const auto openNode = open.Save(document);
    EXPECT_EQ(childNames(openNode).size(), 22u) << "status, the nine statuses, the survey";
    EXPECT_EQ(openNode->GetAttribute("MTI"), "");
    // A node without a comment empties the comment, but a missing MTI keeps the 4 and missing
    // items keep their marks. Status 0 then stands beside an item 7 that is still failed.
    loaded.Load(openNode, nullptr);
    EXPECT_EQ(loaded.Status(), 0);
    EXPECT_EQ(loaded.Comment(), "");
    EXPECT_EQ(loaded.MTIID(), 4) << "no MTI keeps the number";
    EXPECT_EQ(loaded.Items()->Item(7)->Status(), 2);
}

TEST_F(ResultMQSA, StoredValuesFromOutsideGiveTheDocumentedOutcome) {
    struct Case {
        const char* name;
        std::string children;
        std::string mti;
        std::int32_t mtiid;
        std::int32_t dose78;  // read after the damaged child: a failing child costs only itself
        bool logged;
    };
    const std::string dose = "<Dose78>2</Dose78>";
    // MTI is rounded to a whole number with halves going to the even neighbour: 2.5 gives 2 and
    // 3.5 gives 4. Text that is no number gives 0 silently, while a number too large also gives 0
    // but is logged.
    const Case cases[] = {
        {"halves to even down", dose, "2.5", 2, 2, false},
        {"halves to even up", dose, "3.5", 4, 2, false},
        {"comma decimal", dose, "3,4", 3, 2, false},
        {"not a number reads 0", dose, "abc", 0, 2, false},
        {"beyond 32 bits reads 0", dose, "1E308", 0, 2, true},
        {"status not a number", "<kVpL38>x</kVpL38>" + dose, "", 9, 2, true},
        {"status empty", "<kVpL38/>" + dose, "", 9, 2, true},
        {"status too large", "<kVpL38>99999999999</kVpL38>" + dose, "", 9, 2, true},
        {"unknown item", "<Measurement Key=\"Nothing\"/>" + dose, "", 9, 2, true},
        {"item without key", "<Measurement/>" + dose, "", 9, 2, false},
        {"damaged status element", "<Status Code=\"x\"/>" + dose, "", 9, 2, true},
        {"unknown names ignored", "<Other>1</Other>" + dose + "<More/>", "", 9, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::errorReporter().Clear();
        RegistrySettings::Dose78(0);
        CResultMQSA loaded;
        loaded.Initialize(nullptr);
        // A starting value of 9 shows whether Load touched the number; the cases without an MTI
        // attribute expect it to survive.
        loaded.MTIID(9);
        const std::string mti = c.mti.empty() ? "" : " MTI=\"" + c.mti + "\"";
        loaded.Load(parseXml("<ResultItem" + mti + ">" + c.children + "</ResultItem>"), nullptr);
        EXPECT_EQ(loaded.MTIID(), c.mtiid);
        EXPECT_EQ(RegistrySettings::Dose78(), c.dose78);
        const auto entries = host::errorReporter().Entries();
        // Counts only the entries that were reported without being raised, since a damaged child
        // is logged once and Load still returns normally.
        EXPECT_EQ(
            std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.raised; }),
            c.logged ? 1 : 0);
    }

    // Another root: refused, the result unchanged, the log section closed.
    result->Comment("kept");
    const auto log = std::make_shared<host::LoadLog>();
    try {
        result->Load(parseXml("<Result><Comment>new</Comment></Result>"), log);
        ADD_FAILURE() << "no error";
    } catch (const automation::Error& error) {
        // The code is above the largest signed 32-bit value, so both sides are compared as
        // unsigned.
        EXPECT_EQ(static_cast<std::uint32_t>(error.number()), 0x8004A3EBu);
    }
    EXPECT_EQ(result->Comment(), "kept");
    ASSERT_FALSE(log->Entries().empty());
}

}  // namespace
}  // namespace testlib
