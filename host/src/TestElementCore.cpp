/*
 * Creates, loads, saves, copies and prints the elements of a test tree, both single tests and
 * groups that hold further tests. createStoredElement picks the plug-in named in a stored node,
 * has it make an element and hands that to loadElement, which calls Load and turns what was passed
 * over into notes in the load log. Load, Save and PrintReport handle the fields common to tests
 * and groups, then call loadContent, saveContent and printContent, where a group recurses into its
 * children. A child that fails to load is reported and left out, so its siblings still load.
 */
#include "host/TestElementCore.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string_view>

#include <automation/error.h>

#include "host/DataDocument.h"
#include "host/ElementFilter.h"
#include "host/ElementInfo.h"
#include "host/ErrorReporter.h"
#include "host/FormatService.h"
#include "host/HostErrors.h"
#include "host/IConfigData.h"
#include "host/IDataDocument.h"
#include "host/IDataElement.h"
#include "host/ILimitData.h"
#include "host/ILoadLog.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/IStandard.h"
#include "host/IStandardCollection.h"
#include "host/LoadLog.h"
#include "host/PlugInTable.h"
#include "host/Standards.h"
#include "host/TestContainerCore.h"
#include "service_support.h"

namespace host {

namespace {

constexpr const char* kTestElementCoreSource = "TestElementCore";

std::string newElementID() {
    // One generator per thread, seeded once on first use, so IDs can be made on several threads
    // without a lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string id;
    for (int part = 0; part < 2; ++part) {
        std::uint64_t bits = generator();
        // Sixteen digits of four bits use up one 64-bit number, lowest digit first: 0x2A gives
        // "A2" followed by fourteen zeros. Two rounds make an ID of 32 digits.
        for (int i = 0; i < 16; ++i, bits >>= 4) {
            id += kDigits[bits & 0xF];
        }
    }
    return id;
}

// An attribute a stored test element cannot do without: one written in another case is told
// as that, with its place, not as a value that is empty.
std::string requiredAttribute(const IDataElement& node, const std::string& name) {
    // An attribute that is missing altogether comes back as empty text and raises nothing here, so
    // a caller that needs a value must test for it, as createStoredElement does for "PlugIn".
    std::string text = node.GetAttribute(name);
    if (text.empty()) {
        for (const std::string& written : attributeNames(node)) {
            if (!nameInOtherCase(written, {name}).empty()) {
                raiseHostError(errors::kElementNodeInvalid, kTestElementCoreSource,
                               "The test element has no attribute " + automation::quoted(name) +
                                   ": it is written " + automation::quoted(written) +
                                   ", in the wrong case" + placeNote(node));
            }
        }
    }
    return text;
}

std::int32_t storedNumber(const std::shared_ptr<IDataElement>& node, const std::string& name) {
    const std::string text = requiredAttribute(*node, name);
    const std::optional<std::int32_t> number = FormatService::TextToWholeNumber(text);
    if (!number) {
        raiseHostError(errors::kElementNodeInvalid, kTestElementCoreSource,
                       "The " + name + " " + automation::quoted(text) + " of a " +
                           automation::quoted(node->Name()) + " element is not a whole number" +
                           placeNote(*node));
    }
    return *number;
}

// A part of printing that fails is logged; the other parts still print.
template <typename Step>
void printStep(Step&& step) {
    // Catches automation::Error alone; an exception of another type leaves printStep and ends the
    // printing.
    try {
        step();
    } catch (const automation::Error& error) {
        errorReporter().LogError(error, kTestElementCoreSource);
    }
}

// An element that holds its limits twice ("ExpectedResult" written twice): which the person
// meant cannot be known, so the limits of both are kept and judge nothing. What the second
// brought is saved apart, as it was written.
void passOverLimitsWrittenTwice(ILimitData& limits, const IDataElement& first,
                                const std::shared_ptr<IDataElement>& second,
                                const std::shared_ptr<ILoadLog>& log) {
    const std::string why = "the test element holds its limits twice (\"ExpectedResult\" at " +
                            placeOf(first) + " and " + placeOf(*second) +
                            "): which are meant cannot be known";
    // This is the collection the limits already hold from the first element, and it is changed in
    // place below. It is null when the first element brought no standards, and then the second can
    // simply be loaded into the limits.
    auto own = limits.Standards();
    if (!own) {
        limits.Load(second, log);
        own = limits.Standards();
        // Standards and expected results are counted from 1. The collection is tested again
        // because the second element may have brought no standards either.
        for (std::int32_t i = 1; own && i <= own->Count(); ++i) {
            if (auto* standard = dynamic_cast<Standard*>(own->Item(i).get())) {
                standard->SavedApart(true);
            }
        }
    } else {
        // The second element is read into a collection of its own and then merged, so the
        // standards from the first stay in place and only what came from the second is marked as
        // saved apart.
        StandardCollection extra;
        extra.Load(second, log);
        for (std::int32_t i = 1; i <= extra.Count(); ++i) {
            const auto standard = extra.Item(i);
            std::shared_ptr<IStandard> held;
            // Two standards count as the same only when both ID and name agree. The count is read
            // afresh each time, so a standard added in an earlier round can also be the match for
            // a later one.
            for (std::int32_t k = 1; k <= own->Count() && !held; ++k) {
                const auto candidate = own->Item(k);
                if (candidate->ID() == standard->ID() && candidate->Name() == standard->Name()) {
                    held = candidate;
                }
            }
            // A standard the first element does not have is marked and added whole. One that it
            // does have stays unmarked, and only the expected results it gains from the second are
            // marked.
            if (!held) {
                if (auto* apart = dynamic_cast<Standard*>(standard.get())) {
                    apart->SavedApart(true);
                }
                own->Add(standard);
                continue;
            }
            const auto results = standard->ExpectedResults();
            for (std::int32_t e = 1; e <= results->Count(); ++e) {
                if (auto* apart = dynamic_cast<ExpectedResult*>(results->Item(e).get())) {
                    apart->SavedApart(true);
                }
                held->AddExpectedResult(results->Item(e));
            }
            // Unkeyed entries can be reached only through the concrete Standard class, so they are
            // carried over only when both sides are of that class.
            const auto* from = dynamic_cast<const Standard*>(standard.get());
            if (auto* into = dynamic_cast<Standard*>(held.get()); into && from) {
                for (const auto& unkeyed : from->Unkeyed()) {
                    into->AddUnkeyed(unkeyed);
                }
            }
        }
    }
    // Runs after either branch, when the limits of both elements are in one collection, so that
    // first and second alike stop judging. A result that already has a reason for being passed
    // over keeps that reason.
    for (std::int32_t i = 1; own && i <= own->Count(); ++i) {
        const auto results = own->Item(i)->ExpectedResults();
        for (std::int32_t e = 1; e <= results->Count(); ++e) {
            if (auto* expected = dynamic_cast<ExpectedResult*>(results->Item(e).get());
                expected && expected->PassedOver().empty()) {
                expected->PassedOver(why);
            }
        }
    }
}

}  // namespace

// The info and filter objects exist from construction on, which is why the methods below use them
// without a null test. Configuration, limits and result are not made here and are tested before
// each use.
TestElementCore::TestElementCore()
    : id_(newElementID()),
      info_(std::make_shared<ElementInfo>()),
      filter_(std::make_shared<ElementFilter>()) {}

TestElementCore::~TestElementCore() = default;

std::shared_ptr<IElementInfo> TestElementCore::Info() const {
    return info_;
}

std::shared_ptr<IElementFilter> TestElementCore::Filter() const {
    return filter_;
}

void TestElementCore::Initialize(const std::string& category, std::int32_t testID,
                                 std::int32_t kind) {
    category_ = category;
    testID_ = testID;
    kind_ = kind;
}

// Goes through CopyTo, which TestContainerCore defines for itself, so that cloning a group gives a
// group and not a plain element.
std::shared_ptr<ITestElement> TestElementCore::Clone() {
    return CopyTo();
}

void TestElementCore::Perform(const std::shared_ptr<IRunContext>&) {}

// Takes two kinds of node. A "ResultItem" goes to the result alone and changes nothing else; a
// "TestElement" sets the numbers, texts, configuration and limits, and then the content of a
// derived class.
void TestElementCore::Load(const std::shared_ptr<IDataElement>& node,
                           const std::shared_ptr<ILoadLog>& log) {
    if (!node) {
        automation::raise(automation::err::kObjectNotSet, kTestElementCoreSource);
    }
    const std::string name = node->Name();
    if (name == "ResultItem") {
        if (!result_) {
            raiseHostError(errors::kElementWrongNode, kTestElementCoreSource,
                           "The element has no result to load the stored result into");
        }
        result_->Load(node, log);
        return;
    }
    if (name != "TestElement") {
        raiseHostError(errors::kElementWrongNode, kTestElementCoreSource,
                       "A " + automation::quoted(name) + " element is not a stored test element");
    }
    // All three numbers are read into locals before a member is assigned, so a number that cannot
    // be read raises while the element still has its former values.
    const std::int32_t testID = storedNumber(node, "TestID");
    // A node without "Kind" takes the test ID as its kind: TestID 40 alone gives kind 40. A node
    // without "Filter" gets the flags 1.
    const std::int32_t kind =
        node->GetAttribute("Kind").empty() ? testID : storedNumber(node, "Kind");
    const std::int32_t filter =
        node->GetAttribute("Filter").empty() ? 1 : storedNumber(node, "Filter");
    testID_ = testID;
    kind_ = kind;
    filter_->Flags(filter);
    // The stored ID replaces the random one from the constructor; a node without an ID leaves the
    // present one in place.
    if (const std::string id = node->GetAttribute("ID"); !id.empty()) {
        id_ = id;
    }
    // A child of no known name (misspelled, in the wrong place), one written twice and an
    // attribute the element does not take would be dropped without a word.
    const auto tell = [](const std::string& what) {
        errorReporter().LogError(
            automation::Error(errors::kInvalidElementContent, kTestElementCoreSource, what),
            kTestElementCoreSource);
    };
    // A missing child gives empty text, just as a value that cannot be read does. Loading into an
    // element that was filled before therefore clears its old texts instead of keeping them.
    const auto text = [&](const char* childName) {
        const auto child = node->FindChild(childName, 0);
        return child ? readValue(*child,
                                 "The " + automation::quoted(childName) + " of the test element",
                                 "it is left empty", tell)
                           .value_or(std::string())
                     : std::string();
    };
    // "EndedEarly", "NotEvaluated" and "Skipped" are listed so that they are not reported as
    // unknown, although Load itself does not use their values.
    for (const auto& what : unreadAttributeTexts(*node, "the test element",
                                                 {"PlugIn", "TestID", "Kind", "ID", "Filter",
                                                  "EndedEarly", "NotEvaluated", "Skipped"})) {
        tell(what);
    }
    const auto children = node->ChildNodes();
    // Holds the first child of each known name; a later child of the same name is compared with
    // these and reported with both places.
    std::vector<std::shared_ptr<IDataElement>> firsts;
    // Child nodes are counted from 0, unlike the standards and expected results above, which are
    // counted from 1.
    for (std::int32_t i = 0; i < children->Count(); ++i) {
        const auto child = std::dynamic_pointer_cast<IDataElement>(children->Item(i));
        if (!child) {
            continue;
        }
        const std::string childName = child->Name();
        static constexpr std::string_view kKnown[] = {
            "Name",          "Description",    "Type",      "Parameter",
            "Configuration", "ExpectedResult", "ResultItem"};
        // In a group, nested tests are expected and may be many, so they must skip the check for
        // names written twice; loadContent reads them later. In an element without children the
        // same name is reported as unread.
        if (holdsChildren() && childName == "TestElement") {
            continue;
        }
        if (std::find(std::begin(kKnown), std::end(kKnown), childName) == std::end(kKnown)) {
            tell(unreadElementText(
                *child, "",
                {"Name", "Description", "Type", "Parameter", "Configuration", "ExpectedResult",
                 "ResultItem", "TestElement"},
                std::string("a stored test element holds \"Name\", \"Description\", "
                            "\"Type\", \"Parameter\", \"Configuration\", \"ExpectedResult\", "
                            "\"ResultItem\"") +
                    (holdsChildren() ? " and its tests (\"TestElement\")" : "")));
            continue;
        }
        const auto first = std::find_if(firsts.begin(), firsts.end(),
                                        [&](const auto& f) { return f->Name() == childName; });
        if (first == firsts.end()) {
            firsts.push_back(child);
            continue;
        }
        // Limits written twice: which of them the person meant cannot be known, so neither
        // judges (the limits mark what they hold so).
        tell("The element " + automation::quoted(childName) +
             " is written twice in the test element" + placeNote(*child) + "; the first" +
             placeNote(**first) + " is read" +
             (childName == "ExpectedResult" ? std::string(", and no limit of either judges")
                                            : std::string(", this one not")));
    }
    if (const auto wrapper = node->FindChild("Configuration", 0)) {
        // The configuration's wrapper holds the configuration's own element alone.
        const auto inner = wrapper->ChildNodes();
        // Starts at 1 because the node at 0 is the configuration's own element, which is loaded
        // further down.
        for (std::int32_t i = 1; i < inner->Count(); ++i) {
            if (const auto extra = std::dynamic_pointer_cast<IDataElement>(inner->Item(i))) {
                tell(unreadElementText(*extra, " in \"Configuration\"", {},
                                       "\"Configuration\" holds the configuration's own element "
                                       "alone"));
            }
        }
    }
    info_->Name(text("Name"));
    info_->Description(text("Description"));
    info_->SetType(text("Type"), text("Parameter"));
    if (const auto wrapper = node->FindChild("Configuration", 0)) {
        const auto children = wrapper->ChildNodes();
        // The configuration object must exist before Load is called, since none is made here. An
        // empty wrapper leaves its present values untouched.
        if (configuration_ && children->Count() > 0) {
            configuration_->Load(std::dynamic_pointer_cast<IDataElement>(children->Item(0)), log);
        }
    }
    if (const std::string stray = strayText(*node); !stray.empty()) {
        tell("The text " + automation::quoted(stray) +
             " in the test element is not read: a test element holds elements" + placeNote(*node));
    }
    const auto limits = node->FindChild("ExpectedResult", 0);
    if (limits && holdsChildren() && ReadingTemplate::active()) {
        // A group is judged by its tests: limits written on it by hand would be kept without a
        // word (a run's results keep what the plug-in gave the group).
        tell("The limits written on the group" + placeNote(*limits) +
             " judge nothing: a group is judged by the limits of its tests");
    }
    // Cleared on every load. Otherwise an element that once had its limits twice would still write
    // the old second copy on Save after loading a node that has them once.
    limitsAgain_.reset();
    if (limits && limits_) {
        // The first limits must be loaded before the second are looked at, because
        // passOverLimitsWrittenTwice merges into what the limits already hold. The second element
        // is also kept as written, for Save to put back.
        limits_->Load(limits, log);
        if (const auto second = node->FindChild("ExpectedResult", 1)) {
            passOverLimitsWrittenTwice(*limits_, *limits, second, log);
            limitsAgain_ = writtenElement(*second);
        }
    }
    // Comes last, so a derived class finds the element's own fields already loaded. If something
    // above raises, a group's former children have not been touched yet.
    loadContent(node, log);
}

// The node is created by the document but not attached to it here; the caller puts the returned
// node in its place, as saveContent does for the children of a group.
std::shared_ptr<IDataElement> TestElementCore::Save(const std::shared_ptr<IDataDocument>& document,
                                                    std::int32_t flags) {
    if (!document) {
        automation::raise(automation::err::kObjectNotSet, kTestElementCoreSource);
    }
    auto node = document->CreateElement("TestElement");
    if (!node) {
        raiseHostError(errors::kElementNotSaved, kTestElementCoreSource,
                       "The document gave no element");
    }
    node->SetAttribute("PlugIn", category_);
    node->SetAttribute("TestID", std::to_string(testID_));
    node->SetAttribute("Kind", std::to_string(kind_));
    node->SetAttribute("ID", id_);
    node->SetAttribute("Filter", std::to_string(filter_->Flags()));
    const std::pair<const char*, std::string> texts[] = {{"Name", info_->Name()},
                                                         {"Description", info_->Description()},
                                                         {"Type", info_->Type()},
                                                         {"Parameter", info_->Parameter()}};
    for (const auto& [childName, value] : texts) {
        // Empty texts are not written. Load reads a missing child as empty text, so nothing is
        // lost on the way back.
        if (!value.empty()) {
            node->AddTextElement(childName, value);
        }
    }
    if (configuration_) {
        // The wrapper is added only once the configuration has given an element, so an empty
        // "Configuration" is not written.
        if (const auto element = configuration_->Save(document)) {
            node->AddTextElement("Configuration", "")->AppendChild(element);
        }
    }
    if (limits_) {
        if (const auto element = limits_->Save(document)) {
            node->AppendChild(element);
        }
        // Put after the limits just saved, so the next load finds the two in the same order and
        // again lets neither of them judge.
        if (limitsAgain_) {
            addWrittenElement(*node, *limitsAgain_);
        }
    }
    // The result is written only when the kSaveResult bit is set. The flags are passed on
    // unchanged to saveContent, so the same choice holds for the tests inside a group.
    if ((flags & kSaveResult) != 0 && result_) {
        if (const auto element = result_->Save(document)) {
            node->AppendChild(element);
        }
    }
    saveContent(document, node, flags);
    return node;
}

void TestElementCore::PrintReport(const std::shared_ptr<IReport>& report, std::int32_t option) {
    // For a group this test covers the whole branch: its children are printed from printContent,
    // so when the group is not included, none of them is asked to print.
    if (!report || !filter_->Included()) {
        return;
    }
    printContent(report, option);
}

bool TestElementCore::QuerySetParent(const std::shared_ptr<ITestElement>&) {
    return true;
}

// Lets go of the parts and the parent, but not of the info and filter objects, so Info and Filter
// still return objects afterwards.
void TestElementCore::Terminate() {
    configuration_.reset();
    limits_.reset();
    result_.reset();
    parent_.reset();
}

void TestElementCore::UpdateReferences() {}

automation::Variant TestElementCore::GetMeasurementList() {
    return {};
}

std::shared_ptr<TestElementCore> TestElementCore::CopyTo() const {
    auto copy = std::make_shared<TestElementCore>();
    copyInto(*copy);
    return copy;
}

void TestElementCore::loadContent(const std::shared_ptr<IDataElement>&,
                                  const std::shared_ptr<ILoadLog>&) {}

void TestElementCore::saveContent(const std::shared_ptr<IDataDocument>&,
                                  const std::shared_ptr<IDataElement>&, std::int32_t) {}

void TestElementCore::printContent(const std::shared_ptr<IReport>& report, std::int32_t option) {
    if (limits_) {
        printStep([&] { limits_->PrintReport(report, option); });
    }
    if (configuration_) {
        printStep([&] { configuration_->PrintReport(report); });
    }
    if (result_) {
        printStep([&] { result_->PrintReport(report, nullptr); });
    }
}

// The ID, result and parent are not copied: the copy keeps the random ID from its own constructor,
// so the two elements can be told apart. Texts and flags are written into the copy's own info and
// filter objects, so the two do not share them.
void TestElementCore::copyInto(TestElementCore& copy) const {
    copy.category_ = category_;
    copy.testID_ = testID_;
    copy.kind_ = kind_;
    copy.info_->Name(info_->Name());
    copy.info_->Description(info_->Description());
    copy.info_->SetType(info_->Type(), info_->Parameter());
    copy.filter_->Flags(filter_->Flags());
    copy.configuration_ = configuration_ ? configuration_->Clone() : nullptr;
    copy.limits_ = limits_ ? limits_->Clone() : nullptr;
}

void loadElement(const std::shared_ptr<ITestElement>& element,
                 const std::shared_ptr<IDataElement>& node, const std::shared_ptr<ILoadLog>& log) {
    // What the element passes over is logged and otherwise told nowhere: the value stays as it
    // was, and the user would take it for the stored one. It is noted in the element's section
    // with what the element notes itself.
    const LoadLogSection section(
        log, "Test element",
        automation::clipped(automation::objectRef(node).GetAttribute("TestID")));
    // Must exist before Load is called, since it gathers the errors logged from then on.
    const LoggedErrors passedOver;
    automation::objectRef(element).Load(node, log);
    // Load accepts a "ResultItem" child as a known name but does not read it. This second call,
    // with the child itself as the node, fills the result, and it raises if the element has no
    // result object.
    if (const auto result = node->FindChild("ResultItem", 0)) {
        element->Load(result, log);
    }
    const auto& entries = passedOver.Entries();
    // Without a load log there is nowhere to put notes, and the entries remain in the error log
    // only.
    if (!log || entries.empty()) {
        return;
    }
    // The limit keeps one bad element from flooding the log. With a limit of 10 and 13 entries,
    // ten notes are written and one more tells of the remaining 3.
    const std::size_t shown = std::min(entries.size(), automation::kMostNotesOfAKind);
    for (std::size_t i = 0; i < shown; ++i) {
        // The source is the error log's (and --verbose's): the note says what, in words.
        log->AddNote(LoadNote::PassedOver, entries[i].number, 2,
                     errorWords(entries[i].description));
    }
    if (entries.size() > shown) {
        // The closing note borrows the number of the first entry not shown; that index is valid
        // because there are more entries than were shown.
        log->AddNote(LoadNote::PassedOver, entries[shown].number, 2,
                     "and " + automation::countText(entries.size() - shown) +
                         " more (the error log holds them all)");
    }
}

namespace {

// The plug-ins loaded, as told for a stored element whose plug-in is none of them: the one its
// name means in another case first (IDs are matched in their case).
std::string loadedPlugIns(const std::string& named) {
    const auto ids = plugInTable().IDs();
    for (const auto& id : ids) {
        if (!nameInOtherCase(named, {id}).empty()) {
            return "plug-ins are named in their case, and the loaded one is " +
                   automation::quoted(id);
        }
    }
    if (ids.empty()) {
        return "no plug-in is loaded";
    }
    std::string text = ids.size() == 1 ? "the loaded plug-in is " : "the loaded plug-ins are ";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Puts " and " before the last name and commas between the others: three plug-ins read as
        // A, B and C, two as A and B.
        text += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + automation::quoted(ids[i]);
    }
    return text;
}

}  // namespace

std::shared_ptr<ITestElement> createStoredElement(const std::shared_ptr<IDataElement>& node,
                                                  const std::shared_ptr<ILoadLog>& log) {
    const std::string plugInID = requiredAttribute(automation::objectRef(node), "PlugIn");
    // Read before the plug-in is checked, so that the messages below can name the test. A bad test
    // ID is therefore reported ahead of a missing plug-in.
    const std::int32_t testID = storedNumber(node, "TestID");
    if (plugInID.empty()) {
        raiseHostError(errors::kElementNotCreatable, kTestElementCoreSource,
                       "The stored test element " + std::to_string(testID) + placeNote(*node) +
                           " names no plug-in: its attribute \"PlugIn\" is missing or empty; " +
                           loadedPlugIns(plugInID));
    }
    const auto plugIn = plugInTable().Find(plugInID);
    if (!plugIn) {
        raiseHostError(errors::kElementNotCreatable, kTestElementCoreSource,
                       "The plug-in " + automation::quoted(plugInID) +
                           " of the stored test element " + std::to_string(testID) +
                           " is not loaded: " + loadedPlugIns(plugInID));
    }
    // The plug-in only makes the element for this test ID; its stored values come from
    // loadElement. Errors from either step go to the caller, which for a nested test is
    // loadContent.
    const auto element = plugIn->CreateTest(testID);
    if (!element) {
        raiseHostError(errors::kElementNotCreatable, kTestElementCoreSource,
                       "The plug-in " + automation::quoted(plugInID) +
                           " made no element for the test " + std::to_string(testID));
    }
    loadElement(element, node, log);
    return element;
}

// --- TestContainerCore --------------------------------------------------------------------

std::shared_ptr<ITestElement> TestContainerCore::Item(std::int32_t index) const {
    // Positions count from 1, so index 1 is children_[0]. An index outside the range gives null
    // instead of raising.
    if (index < 1 || index > Count()) {
        return nullptr;
    }
    return children_[static_cast<std::size_t>(index - 1)];
}

// Inserts ahead of the given element, or at the end when none is given. Every check comes before
// the insertion, so an element that is refused leaves both the list and its own parent as they
// were.
void TestContainerCore::Add(const std::shared_ptr<ITestElement>& element,
                            const std::shared_ptr<ITestElement>& before, std::int32_t) {
    if (!element) {
        raiseHostError(errors::kElementMissing, kTestElementCoreSource, "No element to add");
    }
    if (std::find(children_.begin(), children_.end(), element) != children_.end()) {
        raiseHostError(errors::kElementAlreadyHeld, kTestElementCoreSource,
                       "The element is already in this container");
    }
    auto position = children_.end();
    if (before) {
        position = std::find(children_.begin(), children_.end(), before);
        if (position == children_.end()) {
            raiseHostError(errors::kElementNotInContainer, kTestElementCoreSource,
                           "The element to insert before is not in this container");
        }
    }
    // The parent handed to the element comes from the shared pointer that owns this container. A
    // container not owned by one, such as one still being constructed, would pass null here.
    const std::shared_ptr<ITestElement> self =
        std::dynamic_pointer_cast<ITestElement>(weak_from_this().lock());
    // The insert position was found before this call, so an element must not change this
    // container's list while it is being asked.
    if (!element->QuerySetParent(self)) {
        raiseHostError(errors::kElementAlreadyHeld, kTestElementCoreSource,
                       "The element refuses to move into this container");
    }
    children_.insert(position, element);
    element->Parent(self);
}

// Searches depth first and tests a child before what lies inside it; the container itself is not
// tested. With children 10 (holding a 30) and 30, a search for 30 returns the one inside 10.
std::shared_ptr<ITestElement> TestContainerCore::FindElement(std::int32_t testID) const {
    for (const auto& child : children_) {
        if (child->TestID() == testID) {
            return child;
        }
        if (const auto container = std::dynamic_pointer_cast<ITestContainer>(child)) {
            if (auto found = container->FindElement(testID)) {
                return found;
            }
        }
    }
    return nullptr;
}

void TestContainerCore::Remove(const std::shared_ptr<ITestElement>& element) {
    // Removing null is quietly accepted, whereas an element that is not a direct child raises.
    if (!element) {
        return;
    }
    const auto it = std::find(children_.begin(), children_.end(), element);
    if (it == children_.end()) {
        raiseHostError(errors::kElementNotInContainer, kTestElementCoreSource,
                       "The element to remove is not in this container");
    }
    children_.erase(it);
    element->Parent(nullptr);
}

// The children are ended while this group still has its own parts and parent; the base class lets
// go of those last.
void TestContainerCore::Terminate() {
    for (const auto& child : children_) {
        child->Terminate();
    }
    children_.clear();
    TestElementCore::Terminate();
}

void TestContainerCore::UpdateReferences() {
    for (const auto& child : children_) {
        child->UpdateReferences();
    }
}

std::shared_ptr<TestElementCore> TestContainerCore::CopyTo() const {
    auto copy = std::make_shared<TestContainerCore>();
    copyInto(*copy);
    return copy;
}

void TestContainerCore::loadContent(const std::shared_ptr<IDataElement>& node,
                                    const std::shared_ptr<ILoadLog>& log) {
    // Loading replaces the children instead of adding to them, and the former ones are ended first
    // so that they let go of their parts and parent.
    for (const auto& child : children_) {
        child->Terminate();
    }
    children_.clear();
    const auto nodes = node->ChildNodes();
    for (std::int32_t i = 0; i < nodes->Count(); ++i) {
        const auto childNode = std::dynamic_pointer_cast<IDataElement>(nodes->Item(i));
        if (!childNode || childNode->Name() != "TestElement") {
            continue;
        }
        // Each child has its own try block, so one with an unknown plug-in or a bad number is left
        // out alone. With nested groups the innermost one catches the error, and the groups around
        // it keep loading.
        try {
            Add(createStoredElement(childNode, log), nullptr, 1);
        } catch (const automation::Error& error) {
            // The attributes are read directly, not through requiredAttribute: that can raise, and
            // an error raised inside this handler would end the loop and lose the remaining
            // children.
            const std::string words =
                " (test ID " + automation::quoted(childNode->GetAttribute("TestID")) +
                ", plug-in " + automation::quoted(childNode->GetAttribute("PlugIn")) +
                "): " + error.description();
            if (log) {
                log->AddNote(LoadNote::LeftOut, error.number(), 2, words);
            } else {
                // The error log has no note kind to say that the element was left out, so the text
                // begins with kLeftOutNote here.
                errorReporter().LogError(
                    automation::Error(error.number(), kTestElementCoreSource, kLeftOutNote + words),
                    kTestElementCoreSource);
            }
        }
    }
}

void TestContainerCore::saveContent(const std::shared_ptr<IDataDocument>& document,
                                    const std::shared_ptr<IDataElement>& node, std::int32_t flags) {
    for (const auto& child : children_) {
        // A child that gives no element is skipped. The others are written in list order, which
        // loadContent keeps by adding each at the end.
        if (const auto element = child->Save(document, flags)) {
            node->AppendChild(element);
        }
    }
}

void TestContainerCore::printContent(const std::shared_ptr<IReport>& report, std::int32_t option) {
    // The group's own limits, configuration and result come before its tests. Each child is a step
    // of its own, so one that fails does not keep the next from printing.
    TestElementCore::printContent(report, option);
    for (const auto& child : children_) {
        printStep([&] { child->PrintReport(report, option); });
    }
}

}  // namespace host
