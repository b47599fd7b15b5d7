#include "host/Sequence.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include <automation/error.h>
#include <automation/variant.h>

#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Operator.h>
#include <platform/lock_wait.h>
#include "host/DataDocument.h"
#include "host/atomic_file.h"

#include "host/DefaultCallBack.h"
#include "host/DocumentError.h"
#include "host/ErrorReporter.h"
#include "host/HostErrors.h"
#include "host/IConfigData.h"
#include "host/IDataDocumentFile.h"
#include "host/IDataElement.h"
#include "host/IDataNodeList.h"
#include "host/IDialog.h"
#include "host/IElementInfo.h"
#include "host/ILimitData.h"
#include "host/ILoadLog.h"
#include "host/IPlugIn.h"
#include "host/IRunContext.h"
#include "host/ISetup.h"
#include "host/IStandard.h"
#include "host/IStandardCollection.h"
#include "host/ITestContainer.h"
#include "host/ITestElement.h"
#include "host/LoadLog.h"
#include "host/PersistenceService.h"
#include "host/PlugInTable.h"
#include "host/RegistryAccess.h"
#include "host/Standards.h"
#include "host/TestElementCore.h"
#include "host/TestEquipmentList.h"
#include "service_support.h"

namespace host {

namespace {

constexpr const char* kSequenceSource = "Sequence";
constexpr const char* kSelectedStandards = "SelectedStandards";
constexpr const char* kEquipmentList = "TestEquipment";
constexpr const char* kEquipment = "Equipment";
constexpr const char* kNotSaved = "NotSaved";
constexpr const char* kElement = "TestElement";
constexpr const char* kEndedEarly = "EndedEarly";
constexpr const char* kNotEvaluated = "NotEvaluated";
constexpr const char* kSkipped = "Skipped";
constexpr const char* kSkippedByTheOperator = "by the operator";
constexpr const char* kExitCauses = "ExitCauses";

std::vector<std::shared_ptr<IDataElement>> childElements(const IDataElement& parent,
                                                         const std::string& name) {
    std::vector<std::shared_ptr<IDataElement>> found;
    const auto nodes = parent.ChildNodes();
    for (std::int32_t i = 0; i < nodes->Count(); ++i) {
        auto element = std::dynamic_pointer_cast<IDataElement>(nodes->Item(i));
        if (element && element->Name() == name) {
            found.push_back(std::move(element));
        }
    }
    return found;
}

std::vector<std::shared_ptr<ITestEquipment>> loadEquipment(const IDataElement& list) {
    std::vector<std::shared_ptr<ITestEquipment>> equipment;
    for (const auto& node : childElements(list, kEquipment)) {
        auto record = std::make_shared<TestEquipment>();
        record->Initialize(
            node->GetAttribute("Category"),
            wholeNumberAttribute(*node, "Number", errors::kInvalidElementContent, kSequenceSource));
        record->SetDescription(node->GetAttribute("Model"), node->GetAttribute("SerialNumber"),
                               node->GetAttribute("FirmwareVersion"));
        equipment.push_back(std::move(record));
    }
    return equipment;
}

// Limits of a standard spelled like a selected one but not it judge nothing: each is noted
// under its element (a group's children included).
void noteMisspelledStandards(const std::vector<std::shared_ptr<ITestElement>>& elements,
                             const IStandardCollection& selected,
                             const std::shared_ptr<ILoadLog>& log) {
    for (const auto& element : elements) {
        automation::skipOnError([&] {
            const auto limits = element->Limits();
            const auto own = limits ? limits->Standards() : nullptr;
            for (std::int32_t i = 1; own && i <= selected.Count(); ++i) {
                const auto wanted = selected.Item(i);
                const auto alike = misspelledStandard(own, *wanted);
                if (!alike) {
                    continue;
                }
                const LoadLogSection section(log, "Test element",
                                             std::to_string(element->TestID()));
                notePassedOver(log, errors::kInvalidElementContent, kSequenceSource,
                               "The limits of the standard " + automation::quoted(alike->ID()) +
                                   " (" + automation::clipped(alike->Name()) +
                                   ") are not those of the selected standard " +
                                   automation::quoted(wanted->ID()) + " (" +
                                   automation::clipped(wanted->Name()) +
                                   "), whose ID and Name must both agree: they judge nothing");
            }
        });
        if (const auto container = std::dynamic_pointer_cast<ITestContainer>(element)) {
            noteMisspelledStandards(container->NewEnum(), selected, log);
        }
    }
}

// A result names the standards that judged it ("JudgedBy"), the run's selection: one its
// results do not select (their selection edited) judges nothing read back, as limits of a
// standard that is not the selected one judge nothing. Its entry is set aside before the
// element reads it.
void keepJudgedBySelected(IDataElement& node, const IStandardCollection& selected) {
    const auto result = node.FindChild("ResultItem", 0);
    const auto judgedBy = result ? result->FindChild("JudgedBy", 0) : nullptr;
    for (const auto& standard : judgedBy ? childElements(*judgedBy, "Standard")
                                         : std::vector<std::shared_ptr<IDataElement>>{}) {
        bool chosen = false;
        for (std::int32_t i = 1; i <= selected.Count() && !chosen; ++i) {
            const auto wanted = selected.Item(i);
            chosen = wanted && wanted->ID() == standard->GetAttribute("ID") &&
                     wanted->Name() == standard->GetAttribute("Name");
        }
        if (!chosen) {
            standard->Name("NotSelected");
        }
    }
}

// A time of the run record as runs write it: local, "YYYY-MM-DD HH:MM:SS", a day of the calendar.
bool readsAsRunTime(const std::string& text) {
    static const std::regex form("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    if (!std::regex_match(text, form)) {
        return false;
    }
    const auto number = [&](std::size_t at, std::size_t digits) {
        return static_cast<unsigned>(std::stoi(text.substr(at, digits)));
    };
    const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(number(0, 4))),
                                          std::chrono::month(number(5, 2)),
                                          std::chrono::day(number(8, 2))};
    return day.ok() && number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60;
}

// Calls visit with every stored element under parent, a group's children after the group.
void forEachStoredElement(const IDataElement& parent,
                          const std::function<void(IDataElement&)>& visit) {
    for (const auto& node : childElements(parent, kElement)) {
        visit(*node);
        forEachStoredElement(*node, visit);
    }
}

}  // namespace

RunRecord readRunRecord(const IDataElement& root, const std::shared_ptr<ILoadLog>& log) {
    RunRecord run{root.GetAttribute("Template"),
                  root.GetAttribute("Started"),
                  root.GetAttribute("Finished"),
                  std::nullopt,
                  root.GetAttribute("StoppedIn"),
                  root.GetAttribute("StopReason"),
                  {},
                  {},
                  {},
                  {}};
    const std::string causes = root.GetAttribute(kExitCauses);
    for (std::size_t at = 0; at < causes.size();) {
        const std::size_t end = std::min(causes.find("; ", at), causes.size());
        if (end > at) {
            run.causes.push_back(causes.substr(at, end - at));
        }
        at = end + 2;
    }
    const auto passOver = [&](std::string& value, const char* name, const std::string& expected) {
        notePassedOver(log, errors::kInvalidElementContent, kSequenceSource,
                       std::string("The value \"") + name + "\" (" + automation::quoted(value) +
                           ") of the run's record does not read: " + expected +
                           " expected; it is left out");
        value.clear();
    };
    if (std::string outcome = root.GetAttribute("Outcome"); !outcome.empty()) {
        for (const RunOutcome known :
             {RunOutcome::completed, RunOutcome::aborted, RunOutcome::failed}) {
            if (outcome == outcomeText(known)) {
                run.outcome = known;
            }
        }
        if (!run.outcome) {
            passOver(outcome, "Outcome", "\"completed\", \"aborted\" or \"failed\"");
        }
    }
    for (auto [value, name] : {std::pair{&run.started, "Started"}, {&run.finished, "Finished"}}) {
        if (!value->empty() && !readsAsRunTime(*value)) {
            passOver(*value, name, "a local time YYYY-MM-DD HH:MM:SS");
        }
    }
    return run;
}

const char* outcomeText(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::aborted:
            return "aborted";
        case RunOutcome::failed:
            return "failed";
        case RunOutcome::completed:
            break;
    }
    return "completed";
}

Sequence loadSequence(const std::string& path, const std::string& rootName,
                      const std::shared_ptr<ILoadLog>& log) {
    std::optional<ReadingTemplate> handWritten;
    if (rootName == kTemplateRoot) {
        handWritten.emplace();
    }
    const auto document = persistenceService().CreateDocument();
    document->LoadFile(path);
    if (const auto data = std::dynamic_pointer_cast<DataDocument>(document); data && log) {
        for (const auto& note : data->LoadNotes()) {
            log->AddMessage(errors::kDocumentNotWellFormed, 1, note);
        }
    }
    const auto root = document->RootElement();
    if (!root || root->Name() != rootName) {
        raiseHostError(errors::kWrongElement, kSequenceSource,
                       path + " is not a \"" + rootName + "\" document (its root is " +
                           automation::quoted(root ? root->Name() : std::string{}) + ")");
    }
    // A default namespace puts every element in it: none would be the system's own, as the
    // schema says too.
    if (const std::string space = root->GetAttribute("xmlns"); !space.empty()) {
        raiseHostError(errors::kWrongElement, kSequenceSource,
                       path + " is not read: its elements are in the namespace " +
                           automation::quoted(space) + " (\"xmlns\" on " +
                           automation::quoted(rootName) + placeNote(*root) +
                           "); the system's documents are in none");
    }
    Sequence sequence;
    sequence.selectedStandards = std::make_shared<StandardCollection>();
    if (const auto standards = root->FindChild(kSelectedStandards, 0)) {
        sequence.selectedStandards->Load(standards, log);
    }
    if (const auto equipment = root->FindChild(kEquipmentList, 0)) {
        sequence.equipment = loadEquipment(*equipment);
    }
    if (rootName == kResultsRoot) {
        sequence.run = readRunRecord(*root, log);
    }
    // A run that completed stored a result for each test it ran: a test stored without one is
    // read as a result that stores none of its exposures (its plug-in tells it not complete).
    const bool completed = sequence.run.outcome == RunOutcome::completed;
    const bool selection = rootName == kResultsRoot && root->FindChild(kSelectedStandards, 0);
    forEachStoredElement(*root, [&](IDataElement& node) {
        if (selection) {
            keepJudgedBySelected(node, *sequence.selectedStandards);
        }
        // A test the operator skipped keeps no result, as its run left it.
        const bool skipped = !node.GetAttribute(kSkipped).empty();
        if (skipped) {
            sequence.run.skipped.insert(node.GetAttribute("ID"));
        }
        if (completed && !skipped && !node.FindChild(kElement, 0) &&
            !node.FindChild("ResultItem", 0)) {
            node.AddTextElement("ResultItem", "");
        }
        if (std::string ended = node.GetAttribute(kEndedEarly); !ended.empty()) {
            sequence.run.endedEarly[node.GetAttribute("ID")] = std::move(ended);
        }
        if (std::string why = node.GetAttribute(kNotEvaluated); !why.empty()) {
            sequence.run.notEvaluated[node.GetAttribute("ID")] = std::move(why);
        }
    });
    for (const auto& note : childElements(*root, kNotSaved)) {
        if (log) {
            log->AddMessage(errors::kElementNotSaved, 2, note->Text());
        }
    }
    // An element of no known name (a misspelled "TestElement" or "SelectedStandards") would be
    // dropped without a word, and with it a test or the run's standards.
    // So is one written twice (the second selection would be dropped), and an attribute the
    // document does not take.
    const bool results = rootName == kResultsRoot;
    const auto tell = [&](const std::string& text) {
        notePassedOver(log, errors::kInvalidElementContent, kSequenceSource, text);
    };
    for (const auto& text : unreadAttributeTexts(
             *root, "the " + automation::quoted(rootName),
             results ? std::vector<std::string_view>{"Template", "Started", "Finished", "Outcome",
                                                     "StoppedIn", "StopReason", kExitCauses}
                     : std::vector<std::string_view>{})) {
        tell(text);
    }
    const auto children = root->ChildNodes();
    std::shared_ptr<IDataElement> firstSelection;
    for (std::int32_t i = 0; i < children->Count(); ++i) {
        const auto child = std::dynamic_pointer_cast<IDataElement>(children->Item(i));
        const std::string name = child ? child->Name() : std::string();
        if (!child) {
            continue;
        }
        if (name == kSelectedStandards) {
            if (firstSelection) {
                tell("The element \"" + std::string(kSelectedStandards) + "\" is written twice" +
                     placeNote(*child) + ": the first" + placeNote(*firstSelection) +
                     " is read, this one not");
            } else {
                firstSelection = child;
            }
            continue;
        }
        if ((results && (name == kEquipmentList || name == kNotSaved)) || name == kElement) {
            continue;
        }
        tell(unreadElementText(
            *child, "",
            results ? std::vector<std::string_view>{kSelectedStandards, kEquipmentList, kNotSaved,
                                                    kElement}
                    : std::vector<std::string_view>{kSelectedStandards, kElement},
            "a \"" + rootName + "\" holds \"" + kSelectedStandards + "\"" +
                (results ? std::string(", \"") + kEquipmentList + "\", \"" + kNotSaved + "\""
                         : std::string()) +
                " and \"TestElement\""));
    }
    const auto nodes = childElements(*root, kElement);
    // Results of nothing are no run's: a run stores each element it ran, or a note in its place.
    if (rootName == kResultsRoot && nodes.empty() && childElements(*root, kNotSaved).empty()) {
        raiseHostError(errors::kInvalidElementContent, kSequenceSource,
                       path + " holds no test element: results hold the elements of their run");
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        try {
            sequence.elements.push_back(createStoredElement(nodes[i], log));
        } catch (const automation::Error& error) {
            throw DocumentElementError(error.number(), kSequenceSource, path,
                                       "test element " + std::to_string(i + 1) + " (test ID " +
                                           automation::clipped(nodes[i]->GetAttribute("TestID")) +
                                           ")",
                                       error.description());
        }
    }
    noteMisspelledStandards(sequence.elements, *sequence.selectedStandards, log);
    return sequence;
}

SavedSequence saveSequence(const std::string& path, const std::string& rootName,
                           const Sequence& sequence, std::int32_t flags,
                           const platform::AtomicSaveOptions& options,
                           const std::string& keepCommentsOf) {
    const auto document = std::make_shared<DataDocument>();
    const auto root = document->CreateElement(rootName);
    document->RootElement(root);
    const std::string outcome = sequence.run.outcome ? outcomeText(*sequence.run.outcome) : "";
    const std::pair<const char*, const std::string&> record[] = {
        {"Template", sequence.run.templateFile}, {"Started", sequence.run.started},
        {"Finished", sequence.run.finished},     {"Outcome", outcome},
        {"StoppedIn", sequence.run.stoppedIn},   {"StopReason", sequence.run.stopReason}};
    for (const auto& [name, value] : record) {
        if (!value.empty()) {
            root->SetAttribute(name, value);
        }
    }
    std::string causes;
    for (const auto& cause : sequence.run.causes) {
        causes += (causes.empty() ? "" : "; ") + cause;
    }
    if (!causes.empty()) {
        root->SetAttribute(kExitCauses, causes);
    }
    if (sequence.selectedStandards && sequence.selectedStandards->Count() > 0) {
        if (const auto standards = sequence.selectedStandards->Save(document)) {
            standards->Name(kSelectedStandards);
            root->AppendChild(standards);
        }
    }
    if (!sequence.equipment.empty()) {
        const auto list = root->AddTextElement(kEquipmentList, "");
        for (const auto& item : sequence.equipment) {
            const auto node = list->AddTextElement(kEquipment, "");
            node->SetAttribute("Number", std::to_string(item->Number()));
            node->SetAttribute("Category", item->Category());
            node->SetAttribute("Model", item->Model());
            node->SetAttribute("SerialNumber", item->SerialNumber());
            node->SetAttribute("FirmwareVersion", item->FirmwareVersion());
        }
    }
    // In results an element that gives nothing to save (an empty group, one whose save
    // fails) costs only its own place: it is noted where it stood, and the run's other
    // results are kept. A template is not saved without one of its elements.
    const bool results = (flags & kSaveResult) != 0;
    std::vector<std::string> notes;
    for (const auto& element : sequence.elements) {
        std::shared_ptr<IDataElement> node;
        std::string why;
        try {
            node = element->Save(document, flags);
        } catch (const automation::Error& error) {
            if (!results) {
                throw;
            }
            why = ": " + error.description();
        }
        if (node) {
            const auto mark = [&](IDataElement& stored) {
                const std::string id = stored.GetAttribute("ID");
                if (const auto ended = sequence.run.endedEarly.find(id);
                    ended != sequence.run.endedEarly.end()) {
                    stored.SetAttribute(kEndedEarly, ended->second);
                }
                if (const auto why = sequence.run.notEvaluated.find(id);
                    why != sequence.run.notEvaluated.end()) {
                    stored.SetAttribute(kNotEvaluated, why->second);
                }
                if (sequence.run.skipped.contains(id)) {
                    stored.SetAttribute(kSkipped, kSkippedByTheOperator);
                }
            };
            if (results && (!sequence.run.endedEarly.empty() ||
                            !sequence.run.notEvaluated.empty() || !sequence.run.skipped.empty())) {
                mark(*node);
                forEachStoredElement(*node, mark);
            }
            root->AppendChild(node);
            continue;
        }
        const std::string note =
            "The test element " + std::to_string(element->TestID()) + " gave nothing to save" + why;
        if (!results) {
            raiseHostError(errors::kElementNotSaved, kSequenceSource, note);
        }
        const auto noted = root->AddTextElement(kNotSaved, note);
        noted->SetAttribute("TestID", std::to_string(element->TestID()));
        notes.push_back(note);
    }
    std::string commentsLost;
    if (!keepCommentsOf.empty()) {
        try {
            document->KeepComments(readWholeFile(keepCommentsOf));
        } catch (...) {
            commentsLost = "its comments were not kept: " + keepCommentsOf +
                           " could not be read again (" + automation::currentError().description() +
                           ")";
        }
    }
    platform::SaveResult saved = document->SaveFileBy(path, options);
    if (!commentsLost.empty()) {
        saved.notKept.push_back(commentsLost);
    }
    return {std::move(notes), saved.savedTo.string(), std::move(saved.notKept)};
}

RunOutcome runSequence(const std::vector<std::shared_ptr<ITestElement>>& elements,
                       const std::shared_ptr<IRunContext>& context) {
    IRunContext& run = automation::objectRef(context);
    std::size_t current = 0;
    while (current < elements.size()) {
        run.Status(kNavigateNext);
        if (!run.CanPerform(elements[current])) {
            ++current;
            continue;
        }
        elements[current]->Perform(context);
        switch (run.Status()) {
            case kNavigateAbort:
                return RunOutcome::aborted;
            case kNavigatePrevious:
                for (std::size_t back = current; back > 0; --back) {
                    if (run.CanPerform(elements[back - 1])) {
                        current = back - 1;
                        break;
                    }
                }
                break;
            default:
                ++current;
        }
    }
    return RunOutcome::completed;
}

namespace {

// The host's modal window for a dialog of the system, with OK and Cancel when asked.
class DialogWindow : public forms::Form {
  public:
    DialogWindow(const std::string& name, const std::string& caption, bool buttons)
        : forms::Form(name) {
        Caption(caption);
        Move(0, 0, 9600, 7200);
        if (!buttons) {
            return;
        }
        cmdOK = add<forms::CommandButton>("cmdOK");
        cmdOK->Caption("OK");
        cmdOK->Default(true);
        cmdCancel = add<forms::CommandButton>("cmdCancel");
        cmdCancel->Caption("Cancel");
        cmdCancel->Cancel(true);
        layOut(nullptr);
        cmdOK->Click.connect([this] {
            if (accepting && !accepting()) {
                return;  // the window stays: what OK does failed, and the person was told
            }
            accepted = true;
            Hide();
        });
        cmdCancel->Click.connect([this] { Hide(); });
    }

    // Done by OK before the window goes; false keeps it open.
    std::function<bool()> accepting;

    // The height the dialog gets: the window's inside, less the buttons' strip.
    double pageHeight() const { return ScaleHeight() - (cmdOK ? kButtonStrip : 0); }

    // Grows the window (never below its own size) so that its inside holds a page of the
    // given design size above the buttons' strip.
    void fitPage(double width, double height) {
        const double frameWidth = Width() - ScaleWidth();
        const double frameHeight = Height() - ScaleHeight();
        const double needWidth = width + frameWidth;
        const double needHeight = height + (cmdOK ? kButtonStrip : 0) + frameHeight;
        if (needWidth > Width() || needHeight > Height()) {
            Move(Left(), Top(), std::max(Width(), needWidth), std::max(Height(), needHeight));
        }
    }

    // The window's own layout: the docked dialog fills the inside above the buttons, which keep
    // to the bottom right corner.
    void layOut(const std::shared_ptr<IDialog>& dialog) {
        const std::pair<double, double> inside{ScaleWidth(), pageHeight()};
        if (dialog && inside.second > 0 && inside != laidOut_) {
            laidOut_ = inside;
            dialog->Move(0, 0, static_cast<float>(inside.first), static_cast<float>(inside.second));
        }
        if (cmdOK) {
            const double top = ScaleHeight() - kButtonStrip + 120;
            cmdOK->Move(ScaleWidth() - 2640, top, 1200, 360);
            cmdCancel->Move(ScaleWidth() - 1320, top, 1200, 360);
        }
    }

    static constexpr double kButtonStrip = 600;
    std::shared_ptr<forms::CommandButton> cmdOK;
    std::shared_ptr<forms::CommandButton> cmdCancel;
    bool accepted = false;

  private:
    std::pair<double, double> laidOut_{-1, -1};  // the inside the dialog was last moved to
};

struct DialogOutcome {
    bool changed = false;   // a "Change" came through the call-back
    bool accepted = false;  // closed with OK
    bool docked = false;    // shown in the window (a dialog that does not dock shows itself)
    std::string shown;      // the configuration's saved form when the dialog was shown
};

// The design size of what a dialog that is itself a form docked into the window: the largest
// extent of its controls that now sit in the window. Zero when there is none.
std::pair<double, double> dockedDesignSize(const std::shared_ptr<IDialog>& dialog,
                                           const forms::VisualControl& window) {
    double width = 0;
    double height = 0;
    if (const auto form = std::dynamic_pointer_cast<forms::ControlHost>(dialog)) {
        for (const auto& control : form->Controls()) {
            const auto* visual = dynamic_cast<const forms::VisualControl*>(control.get());
            if (visual != nullptr && visual->Container() == &window) {
                width = std::max(width, visual->Left() + visual->Width());
                height = std::max(height, visual->Top() + visual->Height());
            }
        }
    }
    return {width, height};
}

// The configuration's saved form, to tell whether a dialog changed it; empty when it cannot
// be saved.
std::string savedForm(const std::shared_ptr<IConfigData>& configuration) {
    std::string text;
    automation::skipOnError([&] {
        const auto document = std::make_shared<DataDocument>();
        if (const auto element = automation::objectRef(configuration).Save(document)) {
            document->RootElement(element);
            text = document->XmlText();
        }
    });
    return text;
}

// A dialog gets a call-back, is initialised with its data (when the host gives it any),
// docked into the window by its handle, the window grown to hold it at its design size, sized
// to the window and shown; a docked one stays until the operator closes the window, one that
// does not dock shows itself. It is unloaded also when showing fails. With a configuration,
// the dialog also counts as changed when the configuration's saved form on closing differs
// from the one it had when shown: pages tell the host of few of their edits.
// accepting, when given, is done by OK with whether the page changed; false keeps the window.
DialogOutcome showDocked(const std::shared_ptr<IDialog>& dialog, const automation::Variant* data,
                         DialogWindow& window,
                         const std::shared_ptr<IConfigData>& configuration = nullptr,
                         const std::function<bool(bool changed)>& accepting = {}) {
    const auto callBack = std::make_shared<DefaultCallBack>();
    dialog->CallBack(callBack);
    const std::unique_ptr<IDialog, void (*)(IDialog*)> unloader(dialog.get(),
                                                                [](IDialog* d) { d->Unload(); });
    if (data != nullptr) {
        dialog->Initialize(*data);
    }
    dialog->Dock(window.hWnd());
    const auto [width, height] = dockedDesignSize(dialog, window);
    window.fitPage(width, height);
    window.layOut(dialog);
    const automation::ScopedConnection laidOut =
        window.Resize.connect([&window, &dialog] { window.layOut(dialog); });
    dialog->Show(1);
    const std::string shown = configuration ? savedForm(configuration) : std::string{};
    const bool docked = dialog->IsDocked();
    const auto changed = [&] {
        const auto& notices = callBack->Notifications();
        return std::find(notices.begin(), notices.end(), "Change") != notices.end() ||
               (configuration && savedForm(configuration) != shown);
    };
    if (accepting) {
        window.accepting = [&] { return accepting(changed()); };
    }
    if (docked) {
        window.Show(forms::modal);
    }
    window.accepting = nullptr;
    return {changed(), window.accepted, docked, shown};
}

// The element's name, else the name its plug-in offers its test under; empty when neither has
// one.
std::string elementName(const ITestElement& element) {
    if (const auto info = element.Info(); info && !info->Name().empty()) {
        return info->Name();
    }
    try {
        if (const auto plugIn = plugInTable().Find(element.PlugInID())) {
            if (const auto offered = plugIn->Tests()->FindElement(element.TestID())) {
                if (const auto info = offered->Info(); info) {
                    return info->Name();
                }
            }
        }
    } catch (const automation::Error&) {
        // A plug-in without tests gives no name.
    }
    return {};
}

// Puts a configuration back as its saved form had it, when it differs now.
void restoreConfiguration(const std::shared_ptr<IConfigData>& configuration,
                          const std::string& saved) {
    if (saved.empty() || savedForm(configuration) == saved) {
        return;
    }
    automation::skipOnError([&] {
        DataDocument document;
        document.LoadXml(saved, "the configuration as it was");
        configuration->Load(document.RootElement(), std::make_shared<LoadLog>());
    });
}

}  // namespace

void selectStandards(const std::vector<std::shared_ptr<ITestElement>>& elements,
                     const std::shared_ptr<IStandardCollection>& selected) {
    if (!selected) {
        return;
    }
    for (const auto& element : elements) {
        if (!element) {
            continue;
        }
        if (const auto limits = element->Limits()) {
            // The element's standards are looked up by ID and Name, and those it is given join
            // them: the time is in proportion to the standards selected.
            StandardLookup own(limits->Standards());
            for (std::int32_t i = 1; i <= selected->Count(); ++i) {
                const auto standard = selected->Item(i);
                std::string id = standard->ID();
                std::string name = standard->Name();
                if (!own.Holds(id, name)) {
                    own.Add(limits->CreateStandard(id, name));
                }
            }
        }
        if (const auto container = std::dynamic_pointer_cast<ITestContainer>(element)) {
            selectStandards(container->NewEnum(), selected);
        }
    }
}

bool configureElement(const std::shared_ptr<ITestElement>& element) {
    const auto configuration = automation::objectRef(element).Configuration();
    if (!configuration || !configuration->HasDialog()) {
        return false;
    }
    const auto dialog = configuration->CreateDialog();
    if (!dialog) {
        return false;
    }
    // The person sees which test they configure: "200 kVp Accuracy".
    const std::string name = elementName(*element);
    const auto window = std::make_shared<DialogWindow>(
        kConfigureWindow,
        name.empty() ? elementTitle(*element) : std::to_string(element->TestID()) + " " + name,
        true);
    const automation::Variant data(configuration);
    const DialogOutcome outcome = showDocked(dialog, &data, *window, configuration);
    if (outcome.accepted || !outcome.docked) {
        return outcome.changed;
    }
    // Cancel, Escape or the close box: this element's changes are discarded.
    restoreConfiguration(configuration, outcome.shown);
    return false;
}

std::string elementTitle(const ITestElement& element) {
    const std::string name = elementName(element);
    return name.empty() ? "Test " + std::to_string(element.TestID()) : name;
}

bool editPreferences(const std::shared_ptr<ISetup>& setup, const std::string& plugInID) {
    if (!setup || !setup->HasDialog()) {
        return false;
    }
    const auto dialog = setup->CreateDialog();
    if (!dialog) {
        return false;
    }
    const auto window = std::make_shared<DialogWindow>(kPreferencesWindow, plugInID, true);
    // The plug-in's dialog comes bound to its preferences. OK saves them while the window
    // stands: a save that failed is told there, and the window stays to try again or Cancel.
    std::optional<ErrorLogEntry> failed;  // the last save's first failure
    const auto save = [&](bool changed) {
        if (!changed) {
            return true;
        }
        const LoggedErrors logged;
        {
            // A lock another process held is told in the box below, and once more only when
            // no later OK saved them.
            const platform::LocksNotTakenToldHere toldHere;
            setup->RegSave(HKEY_LOCAL_MACHINE, "Software\\Quelt\\ovant\\" + plugInID);
        }
        failed.reset();
        if (logged.Entries().empty()) {
            return true;
        }
        failed = logged.Entries().front();
        forms::MsgBox(errorWords(failed->description) +
                          "\n\nThe window stays open: OK saves them again, Cancel leaves them "
                          "as they were.",
                      forms::okOnly + forms::iconExclamation, plugInID + " preferences not saved");
        return false;
    };
    const DialogOutcome outcome = showDocked(dialog, nullptr, *window, nullptr, save);
    if (failed) {
        // Left with a save that failed: the caller learns it as from the save itself.
        errorReporter().LogError(
            automation::Error(failed->number, failed->source, failed->description), failed->source);
    }
    return outcome.accepted && outcome.changed;
}

}  // namespace host
