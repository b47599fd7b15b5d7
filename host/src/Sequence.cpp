#include "host/Sequence.h"

#include <automation/error.h>
#include <automation/variant.h>

#include <forms/CommandButton.h>
#include <forms/Form.h>
#include "host/DataDocument.h"

#include "host/DefaultCallBack.h"
#include "host/HostErrors.h"
#include "host/IConfigData.h"
#include "host/IDataDocumentFile.h"
#include "host/IDataElement.h"
#include "host/IDataNodeList.h"
#include "host/IDialog.h"
#include "host/ILimitData.h"
#include "host/ILoadLog.h"
#include "host/IRunContext.h"
#include "host/ISetup.h"
#include "host/IStandard.h"
#include "host/IStandardCollection.h"
#include "host/ITestContainer.h"
#include "host/ITestElement.h"
#include "host/PersistenceService.h"
#include "host/RegistryAccess.h"
#include "host/Standards.h"
#include "host/TestElementCore.h"
#include "host/TestEquipmentList.h"
#include "service_support.h"

namespace host {

namespace {

constexpr const char* kSource = "Sequence";
constexpr const char* kSelectedStandards = "SelectedStandards";
constexpr const char* kEquipmentList = "TestEquipment";
constexpr const char* kEquipment = "Equipment";
constexpr const char* kNotSaved = "NotSaved";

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
            wholeNumberAttribute(*node, "Number", errors::kInvalidElementContent, kSource));
        record->SetDescription(node->GetAttribute("Model"), node->GetAttribute("SerialNumber"),
                               node->GetAttribute("FirmwareVersion"));
        equipment.push_back(std::move(record));
    }
    return equipment;
}

}  // namespace

const char* outcomeText(RunOutcome outcome) {
    return outcome == RunOutcome::aborted ? "aborted" : "completed";
}

Sequence loadSequence(const std::string& path, const std::string& rootName,
                      const std::shared_ptr<ILoadLog>& log) {
    const auto document = persistenceService().CreateDocument();
    document->LoadFile(path);
    if (const auto data = std::dynamic_pointer_cast<DataDocument>(document); data && log) {
        for (const auto& note : data->LoadNotes()) {
            log->AddMessage(errors::kDocumentNotWellFormed, 1, note);
        }
    }
    const auto root = document->RootElement();
    if (!root || root->Name() != rootName) {
        raiseHostError(errors::kWrongElement, kSource,
                       path + " is not a \"" + rootName + "\" document (its root is " +
                           automation::quoted(root ? root->Name() : std::string{}) + ")");
    }
    Sequence sequence;
    sequence.selectedStandards = std::make_shared<StandardCollection>();
    if (const auto standards = root->FindChild(kSelectedStandards, 0)) {
        sequence.selectedStandards->Load(standards, log);
    }
    if (const auto equipment = root->FindChild(kEquipmentList, 0)) {
        sequence.equipment = loadEquipment(*equipment);
    }
    sequence.run = {root->GetAttribute("Template"), root->GetAttribute("Started"),
                    root->GetAttribute("Finished"), root->GetAttribute("Outcome")};
    for (const auto& note : childElements(*root, kNotSaved)) {
        if (log) {
            log->AddMessage(errors::kElementNotSaved, 2, note->Text());
        }
    }
    const auto nodes = childElements(*root, "TestElement");
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        try {
            sequence.elements.push_back(createStoredElement(nodes[i], log));
        } catch (const automation::Error& error) {
            automation::raise(error.number(), kSource,
                              path + ": test element " + std::to_string(i + 1) + " (test ID " +
                                  automation::clipped(nodes[i]->GetAttribute("TestID")) +
                                  "): " + error.description());
        }
    }
    return sequence;
}

std::vector<std::string> saveSequence(const std::string& path, const std::string& rootName,
                                      const Sequence& sequence, std::int32_t flags, bool replace) {
    const auto document = std::make_shared<DataDocument>();
    const auto root = document->CreateElement(rootName);
    document->RootElement(root);
    const std::pair<const char*, const std::string&> record[] = {
        {"Template", sequence.run.templateFile},
        {"Started", sequence.run.started},
        {"Finished", sequence.run.finished},
        {"Outcome", sequence.run.outcome}};
    for (const auto& [name, value] : record) {
        if (!value.empty()) {
            root->SetAttribute(name, value);
        }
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
            root->AppendChild(node);
            continue;
        }
        const std::string note =
            "The test element " + std::to_string(element->TestID()) + " gave nothing to save" + why;
        if (!results) {
            raiseHostError(errors::kElementNotSaved, kSource, note);
        }
        const auto noted = root->AddTextElement(kNotSaved, note);
        noted->SetAttribute("TestID", std::to_string(element->TestID()));
        notes.push_back(note);
    }
    if (replace) {
        document->SaveFile(path);
    } else {
        document->SaveNewFile(path);
    }
    return notes;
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
        const double top = ScaleHeight() - kButtonStrip + 120;
        cmdOK->Move(static_cast<float>(ScaleWidth() - 2640), static_cast<float>(top), 1200, 360);
        cmdCancel->Move(static_cast<float>(ScaleWidth() - 1320), static_cast<float>(top), 1200,
                        360);
        cmdOK->Click.connect([this] {
            accepted = true;
            Hide();
        });
        cmdCancel->Click.connect([this] { Hide(); });
    }

    // The height the dialog gets: the window's inside, less the buttons' strip.
    double pageHeight() const { return ScaleHeight() - (cmdOK ? kButtonStrip : 0); }

    static constexpr double kButtonStrip = 600;
    std::shared_ptr<forms::CommandButton> cmdOK;
    std::shared_ptr<forms::CommandButton> cmdCancel;
    bool accepted = false;
};

struct DialogOutcome {
    bool changed = false;   // a "Change" came through the call-back
    bool accepted = false;  // closed with OK
};

// A dialog gets a call-back, is initialised with its data (when the host gives it any),
// docked into the window by its
// handle, sized to it and shown; a docked one stays until the operator closes the window, one
// that does not dock shows itself. It is unloaded also when showing fails.
DialogOutcome showDocked(const std::shared_ptr<IDialog>& dialog, const automation::Variant* data,
                         DialogWindow& window) {
    const auto callBack = std::make_shared<DefaultCallBack>();
    dialog->CallBack(callBack);
    const std::unique_ptr<IDialog, void (*)(IDialog*)> unloader(dialog.get(),
                                                                [](IDialog* d) { d->Unload(); });
    if (data != nullptr) {
        dialog->Initialize(*data);
    }
    dialog->Dock(window.hWnd());
    dialog->Move(0, 0, static_cast<float>(window.ScaleWidth()),
                 static_cast<float>(window.pageHeight()));
    dialog->Show(1);
    if (dialog->IsDocked()) {
        window.Show(forms::modal);
    }
    return {!callBack->Notifications().empty(), window.accepted};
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
            for (std::int32_t i = 1; i <= selected->Count(); ++i) {
                const auto standard = selected->Item(i);
                const auto own = limits->Standards();
                bool present = false;
                for (std::int32_t j = 1; own && j <= own->Count() && !present; ++j) {
                    const auto held = own->Item(j);
                    present = held->ID() == standard->ID() && held->Name() == standard->Name();
                }
                if (!present) {
                    std::string id = standard->ID();
                    std::string name = standard->Name();
                    limits->CreateStandard(id, name);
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
    const auto window = std::make_shared<DialogWindow>(kConfigureWindow, element->ID(), false);
    const automation::Variant data(configuration);
    return showDocked(dialog, &data, *window).changed;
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
    // The plug-in's dialog comes bound to its preferences.
    const DialogOutcome outcome = showDocked(dialog, nullptr, *window);
    if (!outcome.accepted || !outcome.changed) {
        return false;
    }
    setup->RegSave(HKEY_LOCAL_MACHINE, "Software\\Quelt\\ovant\\" + plugInID);
    return true;
}

}  // namespace host
