#include <gtest/gtest.h>

#include <automation/error.h>

#include "host/DataDocument.h"
#include "host/ElementFilter.h"
#include "host/ErrorReporter.h"
#include "host/HostErrors.h"
#include "host/IConfigData.h"
#include "host/IDataElement.h"
#include "host/IElementInfo.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/IStandardCollection.h"
#include "host/LoadLog.h"
#include "host/PlugInHost.h"
#include "host/PlugInTable.h"
#include "host/RunContext.h"
#include "host/Sequence.h"
#include "host/ServiceRecord.h"
#include "host/Standards.h"
#include "host/TestContainerCore.h"
#include "host/TestEquipmentList.h"
#include "host/TestGuideConfig.h"
#include "host/testing/StandardsLimits.h"
#include "test_support.h"

namespace host {
namespace {

using testing::errorNumberOf;

// A configuration that stores one value, as a plug-in's configuration does.
class FakeConfig : public IConfigData {
  public:
    std::string value = "default";
    bool HasDialog() const override { return false; }
    std::shared_ptr<IConfigData> Clone() override { return std::make_shared<FakeConfig>(*this); }
    std::shared_ptr<IDialog> CreateDialog() override { return nullptr; }
    // A child "Bad" is a value that does not read: logged and passed over.
    void Load(const std::shared_ptr<IDataElement>& element,
              const std::shared_ptr<ILoadLog>&) override {
        for (std::int32_t i = 0; element->FindChild("Bad", i); ++i) {
            errorReporter().LogError(automation::Error(automation::err::kOverflow, "FakeConfig",
                                                       "The value \"Bad\" does not read: " +
                                                           element->FindChild("Bad", i)->Text()),
                                     "FakeConfig");
        }
        if (const auto stored = element->FindChild("Value", 0)) {
            value = stored->Text();
        }
    }
    std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) override {
        auto element = document->CreateElement("PlugInData");
        element->AddTextElement("Value", value);
        return element;
    }
    void PrintReport(const std::shared_ptr<IReport>&) override {}
};

// A result that keeps its comment.
class FakeResult : public IResultData {
  public:
    std::string comment;
    std::string Comment() const override { return comment; }
    void Comment(const std::string& text) override { comment = text; }
    bool HasDialog() override { return false; }
    std::int32_t Status() const override { return 1; }
    std::shared_ptr<IMeasurement> Measurement(const automation::Variant&) override {
        return nullptr;
    }
    std::int32_t MeasurementCount() const override { return 0; }
    std::shared_ptr<IServiceRecord> ServiceRecord() const override { return nullptr; }
    std::int32_t MTIID() const override { return 0; }
    std::shared_ptr<IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<IDataElement>& node,
              const std::shared_ptr<ILoadLog>&) override {
        comment = node->FindChild("Comment", 0)->Text();
    }
    std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) override {
        auto node = document->CreateElement("ResultItem");
        node->AddTextElement("Comment", comment);
        return node;
    }
    void PrintReport(const std::shared_ptr<IReport>&, const automation::ObjectPtr&) override {}
};

// Test IDs below 10 are containers; every element gets a configuration and a result.
std::shared_ptr<TestElementCore> makeElement(std::int32_t testID) {
    std::shared_ptr<TestElementCore> element;
    if (testID < 10) {
        element = std::make_shared<TestContainerCore>();
    } else {
        element = std::make_shared<TestElementCore>();
    }
    element->Initialize("Fake", testID, testID);
    element->Configuration(std::make_shared<FakeConfig>());
    element->Result(std::make_shared<FakeResult>());
    element->Limits(std::make_shared<testing::StandardsLimits>());
    return element;
}

class FakePlugIn : public IPlugIn {
  public:
    std::string ID() const override { return "Fake"; }
    automation::ObjectPtr Icon(std::int32_t, std::int32_t, std::int32_t) override { return {}; }
    std::string Name() const override { return "Fake"; }
    std::int32_t Flags() const override { return 0; }
    std::shared_ptr<ISetup> Setup() const override { return nullptr; }
    automation::ObjectPtr ControlPanel() const override { return {}; }
    std::shared_ptr<ITestContainer> Tests() override { return nullptr; }
    std::string Version() const override { return "1.0.0"; }
    std::shared_ptr<IPlugInMenu> PlugInMenu() const override { return nullptr; }
    void Initialize(const automation::ObjectPtr&) override {}
    std::shared_ptr<ITestElement> CreateTest(std::int32_t testID) override {
        return makeElement(testID);
    }
    std::shared_ptr<IConfigData> CreateDutData() override { return nullptr; }
};

class ContainerTest : public ::testing::Test {
  protected:
    void SetUp() override { plugInTable().Add(std::make_shared<FakePlugIn>()); }
    void TearDown() override { plugInTable().Remove("Fake"); }

    // A sequence: group 1 holding 100 and group 2, which holds 200; then 300.
    std::shared_ptr<TestContainerCore> sequence() {
        auto top = std::dynamic_pointer_cast<TestContainerCore>(makeElement(1));
        auto inner = std::dynamic_pointer_cast<TestContainerCore>(makeElement(2));
        auto e100 = makeElement(100);
        e100->Info()->Name("Reproducibility");
        e100->Info()->SetType("Radiography", "kV");
        std::dynamic_pointer_cast<FakeConfig>(e100->Configuration())->value = "80 kV";
        std::dynamic_pointer_cast<FakeResult>(e100->Result())->comment = "ok!1";
        top->Add(e100, nullptr, 1);
        inner->Add(makeElement(200), nullptr, 1);
        top->Add(inner, nullptr, 1);
        top->Add(makeElement(300), nullptr, 1);
        return top;
    }
};

std::vector<std::int32_t> testIDs(const ITestContainer& container) {
    std::vector<std::int32_t> ids;
    for (const auto& child : container.NewEnum()) {
        ids.push_back(child->TestID());
    }
    return ids;
}

TEST_F(ContainerTest, AddsFindsAndRemovesElements) {
    auto top = sequence();
    EXPECT_EQ(top->Count(), 3);
    EXPECT_EQ(testIDs(*top), (std::vector<std::int32_t>{100, 2, 300}));
    EXPECT_EQ(top->Item(1)->Parent(), top);
    EXPECT_FALSE(top->Item(0));
    EXPECT_FALSE(top->Item(4));

    const auto nested = top->FindElement(200);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->Parent(), top->Item(2));
    EXPECT_FALSE(top->FindElement(999));

    auto e150 = makeElement(150);
    top->Add(e150, top->Item(2), 1);
    EXPECT_EQ(testIDs(*top), (std::vector<std::int32_t>{100, 150, 2, 300}));

    top->Remove(e150);
    EXPECT_FALSE(e150->Parent());
    EXPECT_EQ(testIDs(*top), (std::vector<std::int32_t>{100, 2, 300}));
    top->Remove(nullptr);  // nothing to remove
    EXPECT_EQ(top->Count(), 3);
}

TEST_F(ContainerTest, RefusesWhatItCannotHold) {
    auto top = sequence();
    const auto held = top->Item(1);
    EXPECT_EQ(errorNumberOf([&] { top->Add(nullptr, nullptr, 1); }), errors::kElementMissing);
    EXPECT_EQ(errorNumberOf([&] { top->Add(held, nullptr, 1); }), errors::kElementAlreadyHeld);
    EXPECT_EQ(errorNumberOf([&] { top->Add(makeElement(400), makeElement(500), 1); }),
              errors::kElementNotInContainer);
    EXPECT_EQ(errorNumberOf([&] { top->Remove(makeElement(100)); }),
              errors::kElementNotInContainer);
    EXPECT_EQ(top->Count(), 3);
}

TEST_F(ContainerTest, SavesAndLoadsItsElements) {
    auto document = std::make_shared<DataDocument>();
    document->RootElement(sequence()->Save(document, kSaveResult));
    DataDocument stored;
    stored.LoadXml(document->XmlText(), "sequence");

    auto loaded = std::dynamic_pointer_cast<TestContainerCore>(makeElement(1));
    loaded->Add(makeElement(999), nullptr, 1);  // replaced by the stored children
    auto log = std::make_shared<LoadLog>();
    loadElement(loaded, stored.RootElement(), log);

    EXPECT_EQ(log->MessageCount(), 0) << log->Text();
    EXPECT_EQ(testIDs(*loaded), (std::vector<std::int32_t>{100, 2, 300}));
    const auto e100 = loaded->Item(1);
    EXPECT_EQ(e100->Parent(), loaded);
    EXPECT_EQ(e100->Info()->Name(), "Reproducibility");
    EXPECT_EQ(e100->Info()->Type(), "Radiography");
    EXPECT_EQ(e100->Info()->Parameter(), "kV");
    EXPECT_EQ(std::dynamic_pointer_cast<FakeConfig>(e100->Configuration())->value, "80 kV");
    EXPECT_EQ(e100->Result()->Comment(), "ok!1");
    const auto inner = std::dynamic_pointer_cast<ITestContainer>(loaded->Item(2));
    ASSERT_TRUE(inner);
    EXPECT_EQ(testIDs(*inner), (std::vector<std::int32_t>{200}));
    EXPECT_EQ(loaded->FindElement(200)->Parent(), loaded->Item(2));
}

// Results keep how their run ended and which tests ended early, a group's children included,
// and give them back; results without them read as a run that said nothing of it.
TEST_F(ContainerTest, ResultsKeepHowTheRunEndedWhichTestsEndedEarlyAndWhyNotEvaluated) {
    testing::TempFolder folder;
    Sequence run;
    run.elements = {sequence()};
    run.selectedStandards = std::make_shared<StandardCollection>();
    const auto group = std::dynamic_pointer_cast<TestContainerCore>(run.elements[0]);
    const auto e100 = group->Item(1);
    const auto e200 = group->FindElement(200);
    // Field by field: the record has more than this run sets.
    run.run.templateFile = "t.xml";
    run.run.started = "2026-12-14 09:00:00";
    run.run.finished = "2026-12-14 09:01:00";
    run.run.outcome = RunOutcome::failed;
    run.run.stoppedIn = e200->ID();
    run.run.stopReason = "stopped by the time-out";
    run.run.endedEarly = {{e100->ID(), "2 of 4 exposures, its window was closed"},
                          {e200->ID(), "1 of 3 exposures, stopped by the time-out"}};
    run.run.notEvaluated = {{e200->ID(), "the run's time-out stopped it"}};
    const auto path = (folder / "r.results.xml").string();
    EXPECT_TRUE(saveSequence(path, kResultsRoot, run, kSaveResult).notSaved.empty());
    const std::string xml = testing::readFile(path);
    EXPECT_NE(xml.find("StopReason=\"stopped by the time-out\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("EndedEarly=\"1 of 3 exposures, stopped by the time-out\""),
              std::string::npos)
        << xml;

    const Sequence loaded = loadSequence(path, kResultsRoot, std::make_shared<LoadLog>());
    EXPECT_EQ(loaded.run.stoppedIn, e200->ID());
    EXPECT_EQ(loaded.run.stopReason, "stopped by the time-out");
    EXPECT_EQ(loaded.run.endedEarly, run.run.endedEarly);
    EXPECT_EQ(loaded.run.notEvaluated, run.run.notEvaluated);

    // A run that ended as it should leaves neither.
    run.run.endedEarly.clear();
    run.run.notEvaluated.clear();
    run.run.stopReason.clear();
    EXPECT_TRUE(saveSequence(path, kResultsRoot, run, kSaveResult).notSaved.empty());
    const Sequence plain = loadSequence(path, kResultsRoot, std::make_shared<LoadLog>());
    EXPECT_TRUE(plain.run.endedEarly.empty());
    EXPECT_TRUE(plain.run.stopReason.empty());
    EXPECT_EQ(testing::readFile(path).find("EndedEarly"), std::string::npos);
    EXPECT_EQ(testing::readFile(path).find("NotEvaluated"), std::string::npos);
    EXPECT_TRUE(plain.run.notEvaluated.empty());
}

// The comments of a file that cannot be read again are not kept, and the save says so; a file
// that reads gives its comments and nothing is told.
TEST_F(ContainerTest, CommentsOfAFileThatCannotBeReadAgainAreToldNotKept) {
    testing::TempFolder folder;
    Sequence run;
    run.elements = {sequence()};
    const auto path = (folder / "t.xml").string();
    const auto gone = (folder / "gone.xml").string();
    const auto saved = saveSequence(path, kTemplateRoot, run, 0, {}, gone);
    ASSERT_EQ(saved.notKept.size(), 1u);
    EXPECT_TRUE(saved.notKept[0].starts_with("its comments were not kept: " + gone +
                                             " could not be read again ("))
        << saved.notKept[0];
    std::string xml = testing::readFile(path);
    const auto root = xml.find("<" + std::string(kTemplateRoot));
    ASSERT_NE(root, std::string::npos) << xml;
    xml.insert(root, "<!-- kept -->\n");
    testing::writeFile(path, xml);
    EXPECT_TRUE(saveSequence(path, kTemplateRoot, run, 0, {}, path).notKept.empty());
    EXPECT_NE(testing::readFile(path).find("<!-- kept -->"), std::string::npos);
}

TEST_F(ContainerTest, StoredElementsThatCannotBeMadeAreLeftOutAndLogged) {
    DataDocument stored;
    stored.LoadXml(R"(<TestElement PlugIn="Fake" TestID="1">
  <TestElement PlugIn="Missing" TestID="100"/>
  <TestElement PlugIn="Fake" TestID="abc"/>
  <TestElement PlugIn="Fake" TestID="300"/>
</TestElement>)",
                   "edited");
    auto loaded = std::dynamic_pointer_cast<TestContainerCore>(makeElement(1));
    auto log = std::make_shared<LoadLog>();
    loaded->Load(stored.RootElement(), log);
    EXPECT_EQ(testIDs(*loaded), (std::vector<std::int32_t>{300}));
    EXPECT_EQ(log->MessageCount(), 2) << log->Text();
    EXPECT_NE(log->Text().find("\"Missing\""), std::string::npos) << log->Text();
}

// What an element passed over while it loaded is noted in its own section, the first few and
// a count of the rest; a group's own notes are its own, not its children's.
TEST_F(ContainerTest, WhatAStoredElementPassesOverIsNotedInItsSection) {
    std::string child = "<TestElement PlugIn=\"Fake\" TestID=\"100\"><Configuration><PlugInData>";
    for (int i = 1; i <= 7; ++i) {
        child += "<Bad>" + std::to_string(i) + "</Bad>";
    }
    child += "</PlugInData></Configuration></TestElement>";
    DataDocument stored;
    stored.LoadXml(
        "<TestElement PlugIn=\"Fake\" TestID=\"1\"><Configuration><PlugInData>"
        "<Bad>group</Bad></PlugInData></Configuration>" +
            child + "<TestElement PlugIn=\"Fake\" TestID=\"300\"/></TestElement>",
        "edited");
    auto log = std::make_shared<LoadLog>();
    const auto group = createStoredElement(stored.RootElement(), log);
    EXPECT_EQ(testIDs(*std::dynamic_pointer_cast<TestContainerCore>(group)),
              (std::vector<std::int32_t>{100, 300}));
    std::string expected =
        "Test element: 1\n"
        "  Test element: 100\n";
    for (int i = 1; i <= 5; ++i) {
        expected += "    [6, severity 2] Passed over: The value \"Bad\" does not read: " +
                    std::to_string(i) + "\n";
    }
    expected +=
        "    [6, severity 2] Passed over: and 2 more (the error log holds them all)\n"
        "  [6, severity 2] Passed over: The value \"Bad\" does not read: group\n";
    EXPECT_EQ(log->Text(), expected);
    group->Terminate();
}

// Misspelled structure is never dropped without a word: an element of no known name beside the
// test elements or in one, and the limits of a standard spelled like a selected one but not it,
// are each noted as passed over, under the element they stand in.
TEST_F(ContainerTest, MisspelledStructureIsPassedOverAndNamed) {
    testing::TempFolder folder;
    const auto path = folder.path() / "t.xml";
    testing::writeFile(path, R"(<TestTemplate>
  <SelectedStandards><Standard ID="OWN" Name="Own limits"/></SelectedStandards>
  <TestElemnt PlugIn="Fake" TestID="100"/>
  <TestElement PlugIn="Fake" TestID="100"><ExpectedResults/><TestElement PlugIn="Fake" TestID="200"/></TestElement>
  <TestElement PlugIn="Fake" TestID="1">
    <TestElement PlugIn="Fake" TestID="300"><ExpectedResult>
      <Standard ID="OWN" Name="Own limts"><Result Key="K"><High>1</High></Result></Standard>
    </ExpectedResult></TestElement>
  </TestElement>
</TestTemplate>)");
    auto log = std::make_shared<LoadLog>();
    const Sequence sequence = loadSequence(path.string(), kTemplateRoot, log);
    EXPECT_EQ(sequence.elements.size(), 2U);
    EXPECT_EQ(log->Text(),
              "[0x80048A04, severity 2] Passed over: The element \"TestElemnt\" is not read: a "
              "\"TestTemplate\" holds \"SelectedStandards\" and \"TestElement\" (line 3, "
              "column 3)\n"
              "Test element: 100\n"
              "  [0x80048A04, severity 2] Passed over: The element \"ExpectedResults\" is not "
              "read: a stored test element holds \"Name\", \"Description\", \"Type\", "
              "\"Parameter\", \"Configuration\", \"ExpectedResult\", \"ResultItem\" (line 4, "
              "column 43)\n"
              "  [0x80048A04, severity 2] Passed over: The element \"TestElement\" is not read: it "
              "is in the wrong place: it belongs in the \"TestTemplate\" or a group's "
              "\"TestElement\" (line 4, column 61)\n"
              "Test element: 300\n"
              "  [0x80048A04, severity 2] Passed over: The limits of the standard \"OWN\" (Own "
              "limts) are not those of the selected standard \"OWN\" (Own limits), whose ID and "
              "Name must both agree: they judge nothing\n")
        << log->Text();
    for (const auto& element : sequence.elements) {
        element->Terminate();
    }
}

TEST_F(ContainerTest, LoadRefusesForeignNodes) {
    DataDocument stored;
    stored.LoadXml("<Measurement Key=\"x\"/>", "foreign");
    auto element = makeElement(100);
    EXPECT_EQ(errorNumberOf([&] { element->Load(stored.RootElement(), nullptr); }),
              errors::kElementWrongNode);
    stored.LoadXml("<TestElement TestID=\"1e99\"/>", "edited");
    EXPECT_EQ(errorNumberOf([&] { element->Load(stored.RootElement(), nullptr); }),
              errors::kElementNodeInvalid);
    EXPECT_EQ(element->TestID(), 100);
}

TEST_F(ContainerTest, CopyToCopiesTheCoreButNotTheChildrenOrResult) {
    auto top = sequence();
    top->Info()->Name("Group");
    const auto copy = top->CopyTo();
    EXPECT_NE(copy->ID(), top->ID());
    EXPECT_EQ(copy->TestID(), 1);
    EXPECT_EQ(copy->PlugInID(), "Fake");
    EXPECT_EQ(copy->Info()->Name(), "Group");
    EXPECT_TRUE(copy->Configuration());
    EXPECT_NE(copy->Configuration(), top->Configuration());
    EXPECT_FALSE(copy->Result());
    EXPECT_EQ(std::dynamic_pointer_cast<ITestContainer>(copy)->Count(), 0);

    const auto child = top->Item(1);
    top->Terminate();
    EXPECT_EQ(top->Count(), 0);
    EXPECT_FALSE(child->Configuration());
}

TEST(RunContext, CarriesTheNavigationCodes) {
    RunContext context;
    EXPECT_EQ(context.Status(), kNavigateNext);
    for (const std::int32_t code :
         {kNavigatePrevious, kNavigateAbort, kNavigateSkip, kNavigateNext}) {
        context.Status(code);
        EXPECT_EQ(context.Status(), code);
    }
    EXPECT_EQ(errorNumberOf([&] { context.Status(4); }), automation::err::kInvalidPropertyValue);
    EXPECT_EQ(context.Status(), kNavigateNext);
}

TEST(RunContext, PerformsIncludedElementsAndRecordsThoseDone) {
    RunContext context;
    auto element = makeElement(100);
    EXPECT_TRUE(context.CanPerform(element));
    element->Filter()->Flags(0);
    EXPECT_FALSE(context.CanPerform(element));
    EXPECT_FALSE(context.CanPerform(nullptr));
    EXPECT_EQ(context.SelectedStandards()->Count(), 0);

    context.ElementDone(element);
    ASSERT_EQ(context.DoneElements().size(), 1u);

    auto record = std::make_shared<TestEquipment>();
    record->Initialize("Halvex", 1);
    record->SetDescription("1", "12345678", "2.1");
    context.TestEquipment()->Add(record);
    EXPECT_EQ(context.TestEquipment()->Item(1)->SerialNumber(), "12345678");
    EXPECT_EQ(errorNumberOf([&] { context.TestEquipment()->Item(2); }),
              automation::err::kSubscriptOutOfRange);
}

TEST(ServiceRecord, RoundTripsAndRefusesEditedFlags) {
    auto filter = std::make_shared<ElementFilter>();
    ServiceRecord record;
    record.Initialize(filter, "F", "/12.5/80");
    auto document = std::make_shared<DataDocument>();
    const auto element = record.Save(document);
    EXPECT_EQ(element->Name(), "ServiceRecord");

    ServiceRecord loaded;
    loaded.Load(element, nullptr);
    EXPECT_EQ(loaded.Code(), "F");
    EXPECT_EQ(loaded.List(), "/12.5/80");
    EXPECT_EQ(loaded.Flags(), 1);

    element->SetAttribute("Flags", "x");
    auto log = std::make_shared<LoadLog>();
    EXPECT_EQ(errorNumberOf([&] { loaded.Load(element, log); }), errors::kInvalidElementContent);
    EXPECT_EQ(log->MessageCount(), 1);
    EXPECT_EQ(errorNumberOf([&] { loaded.Load(document->CreateElement("Other"), nullptr); }),
              errors::kWrongElement);
}

TEST(TestGuideConfig, FlagsCloneSaveAndLoad) {
    TestGuideConfig config;
    EXPECT_EQ(config.Flags(), 3);
    config.Flags(0x101);
    const auto copy = config.Clone();
    config.Flags(0);
    EXPECT_EQ(copy->Flags(), 0x101);

    auto document = std::make_shared<DataDocument>();
    const auto element = copy->Save(document);
    EXPECT_EQ(element->Name(), "TestGuideSettings");
    TestGuideConfig loaded;
    loaded.Load(element, nullptr);
    EXPECT_EQ(loaded.Flags(), 0x101);
    element->SetAttribute("Flags", "1.5");
    EXPECT_EQ(errorNumberOf([&] { loaded.Load(element, nullptr); }),
              errors::kInvalidElementContent);
    EXPECT_EQ(loaded.Flags(), 0x101);
    // Documents of before keep their options under the older name.
    const auto older = document->CreateElement("TestGuide");
    older->SetAttribute("Flags", "2");
    loaded.Load(older, nullptr);
    EXPECT_EQ(loaded.Flags(), 2);
}

// A plug-in that counts its loads (each Initialize that brings it up).
int countedLoads = 0;

class CountedPlugIn : public FakePlugIn {
  public:
    std::string ID() const override { return "Counted"; }
    void Initialize(const automation::ObjectPtr&) override {
        countedLoads += up_ ? 0 : 1;
        up_ = !up_;  // a second call tears it down
    }

  private:
    bool up_ = false;
};

// A plug-in named again (in any letter case) is the one loaded, loaded once.
TEST(PlugInHost, ARepeatedIdentifierLoadsThePlugInOnce) {
    const automation::ScopedClassReplacement registered("HostTests.CCountedPlugIn", [] {
        return automation::ObjectPtr(std::make_shared<CountedPlugIn>());
    });
    countedLoads = 0;
    {
        PlugInHost host;
        const auto first = host.Load("HostTests.CCountedPlugIn");
        EXPECT_EQ(host.Load("HostTests.CCountedPlugIn"), first);
        EXPECT_EQ(host.Load("hosttests.ccountedplugin"), first);
        EXPECT_EQ(host.PlugIns().size(), 1U);
        EXPECT_EQ(plugInTable().Find("Counted"), first);
        EXPECT_EQ(countedLoads, 1);
    }
    EXPECT_EQ(plugInTable().Find("Counted"), nullptr);
}

}  // namespace
}  // namespace host
