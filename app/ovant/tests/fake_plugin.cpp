// A small plug-in for the host program's tests, built as its own library (libOvantFake.so)
// and found by its programmatic identifier "OvantFake.CFakePlugIn", as the real plug-in is.
// Its tests 100 and 200 have a configuration with a dialog (FFakeConfig: txtExposures,
// cmdOK) and carry out a run in a modal window (FFakeTestGuide: cmdPass and cmdFail record a
// reading; cmdNext, cmdPrevious, cmdSkip and cmdAbort leave; cmdAbort asks first).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/object.h>
#include <automation/variant.h>
#include <forms/Application.h>
#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <forms/Operator.h>
#include <forms/TextBox.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/HostErrors.h>
#include <host/ICallBack.h>
#include <host/IConfigData.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IDialog.h>
#include <host/IElementInfo.h>
#include <host/IPlugIn.h>
#include <host/IReport.h>
#include <host/IResultData.h>
#include <host/IRunContext.h>
#include <host/ITestEquipmentList.h>
#include <host/PersistenceService.h>
#include <host/TestContainerCore.h>
#include <host/TestEquipmentList.h>
#include <host/testguide/DisplayMessage.h>

namespace fake {
namespace {

// Registers a plug-in class that offers two tests and can make a group on request, each identified
// by the ID below. A test starts with a configuration of its own, which the dialog edits and which
// is saved and loaded as a document element. Performing a test attaches an empty result, opens a
// modal window whose buttons add readings to that result, and passes the window's navigation code
// to the run context once the window has closed. The result works out its status from the
// readings, so saving, loading and printing all rest on that one list. The host has to initialize
// the plug-in before it asks for tests.
constexpr const char* kPlugInID = "Fake";

// Prints one or more two-column rows: in the body a bar parts the cells and a semicolon ends a
// row, as in "Exposures|3;". A caller with several rows joins them into one body, so that they
// come out as a single table.
void printRow(host::IReport& report, std::string body) {
    std::string format = "<+3000|<+7800;";
    std::string header;
    report.PrintTable(format, header, body, 0, 0, 0);
}

// A whole number of exposures from a document or the dialog; 13 for anything else.
int count(const std::string& text) {
    const auto number = host::FormatService::TextToWholeNumber(text);
    if (!number) {
        // The dereference after this block relies on raise leaving the function, so no caller gets
        // a number for text such as "abc".
        automation::raise(automation::err::kTypeMismatch, "OvantFake.CFakeConfig",
                          "\"" + text + "\" is no number of exposures");
    }
    return *number;
}

// --- configuration and its dialog ----------------------------------------------------------

class CFakeConfig : public host::IConfigData {
  public:
    // Stays at one when a loaded element has no "Exposures" child.
    int exposures = 1;

    bool HasDialog() const override { return true; }
    std::shared_ptr<host::IConfigData> Clone() override {
        // Copies through the copy constructor, so a later change to the clone's exposures does not
        // reach this object.
        return std::make_shared<CFakeConfig>(*this);
    }
    std::shared_ptr<host::IDialog> CreateDialog() override;
    // Each "Unread" child is a value that does not read: logged and gone past, as the
    // system's plug-in does with such a value.
    void Load(const std::shared_ptr<host::IDataElement>& element,
              const std::shared_ptr<host::ILoadLog>&) override {
        // A null element or a missing child leaves the present value as it is. Text that is no
        // whole number raises out of Load, and the "Unread" children below are then not reached.
        if (const auto child = element ? element->FindChild("Exposures", 0) : nullptr) {
            exposures = count(child->Text());
        }
        // The index runs until FindChild gives nothing: with two "Unread" children, 0 and 1 are
        // logged and 2 ends the loop. A null element ends it at once.
        for (std::int32_t i = 0; element && element->FindChild("Unread", i); ++i) {
            host::errorReporter().LogError(
                automation::Error(automation::err::kTypeMismatch, "OvantFake.CFakeConfig",
                                  "The value \"Unread\" does not read: " +
                                      automation::quoted(element->FindChild("Unread", i)->Text())),
                "OvantFake.CFakeConfig");
        }
    }
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override {
        // Writes the "Exposures" child under the same name that Load looks for, so the two must
        // change together. "Unread" children are not kept by Load and so do not come back in what
        // is saved.
        auto element = document->CreateElement("PlugInData");
        element->SetAttribute("PlugIn", kPlugInID);
        element->AddTextElement("Exposures", std::to_string(exposures));
        return element;
    }
    void PrintReport(const std::shared_ptr<host::IReport>& report) override {
        printRow(*report, "Exposures|" + std::to_string(exposures) + ";");
    }
};

// One object is both the window and the host's dialog, so the dialog's Show, Hide and Unload are
// passed on to the form. Initialize must come before a click on cmdOK, because the click handler
// writes through config_, which is empty until then. Docking, moving, locking and focus do nothing
// here.
class FFakeConfig : public forms::Form, public host::IDialog {
  public:
    FFakeConfig() : Form("FFakeConfig") {
        txtExposures = add<forms::TextBox>("txtExposures");
        cmdOK = add<forms::CommandButton>("cmdOK");
        cmdOK->Click.connect([this] {
            // The text is converted first: if it does not read, the error leaves the handler with
            // the configuration unchanged, no notice sent and the dialog still open. With "5" the
            // configuration holds 5 before the host is told of the change, so a callback that
            // reads it finds the new value.
            config_->exposures = count(txtExposures->Text());
            // The callback is optional; without one the new value is still stored and the dialog
            // still closes.
            if (callBack_) {
                callBack_->Notify("Change", {});
            }
            Form::Hide();
        });
    }

    std::shared_ptr<host::ICallBack> CallBack() const override { return callBack_; }
    void CallBack(const std::shared_ptr<host::ICallBack>& callBack) override {
        callBack_ = callBack;
    }
    bool IsDocked() const override { return false; }
    bool Locked() const override { return false; }
    void Locked(bool) override {}
    void Initialize(const automation::Variant& data) override {
        config_ = automation::castObject<CFakeConfig>(data.toObject());
        txtExposures->Text(std::to_string(config_->exposures));
        // The selection is as long as the whole number, so that typing replaces the old value and
        // does not add digits to it.
        txtExposures->SelLength(static_cast<std::int32_t>(txtExposures->Text().size()));
    }
    void Hide() override { Form::Hide(); }
    void Show(std::int32_t mode) override { Form::Show(mode); }
    void Dock(std::int64_t) override {}
    void UnDock() override {}
    void Unload() override { forms::Unload(*this); }
    void Move(float, float, float, float) override {}
    void Refresh() override {}
    void SetFocus() override {}

    std::shared_ptr<forms::TextBox> txtExposures;
    std::shared_ptr<forms::CommandButton> cmdOK;

  private:
    std::shared_ptr<host::ICallBack> callBack_;
    std::shared_ptr<CFakeConfig> config_;
};

// Defined here and not in the class because FFakeConfig has to be complete, and that class in turn
// uses CFakeConfig. The dialog comes back without a configuration; the caller passes one through
// Initialize.
std::shared_ptr<host::IDialog> CFakeConfig::CreateDialog() {
    return std::make_shared<FFakeConfig>();
}

// --- result ----------------------------------------------------------------------------

class CFakeResult : public host::IResultData {
  public:
    std::vector<std::string> readings;  // "pass" or "fail", in order

    std::string Comment() const override { return comment_; }
    void Comment(const std::string& comment) override { comment_ = comment; }
    bool HasDialog() override { return false; }
    // Worked out afresh from the readings at each call, so it cannot differ from them: 0 with no
    // reading, 2 if at least one is "fail", otherwise 1. For example pass, fail, pass gives 2, as
    // a later pass does not make up for a failure.
    std::int32_t Status() const override {
        if (readings.empty()) {
            return 0;
        }
        for (const auto& reading : readings) {
            if (reading == "fail") {
                return 2;
            }
        }
        return 1;
    }
    std::shared_ptr<host::IMeasurement> Measurement(const automation::Variant&) override {
        return nullptr;
    }
    std::int32_t MeasurementCount() const override { return 0; }
    std::shared_ptr<host::IServiceRecord> ServiceRecord() const override { return nullptr; }
    std::int32_t MTIID() const override { return 0; }
    std::shared_ptr<host::IDialog> CreateDialog() override { return nullptr; }
    // The node must not be null. The saved status is not read back, since Status derives it from
    // the readings.
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>&) override {
        // Cleared first, so that loading into a result that already has readings replaces them and
        // does not append to them.
        readings.clear();
        const auto nodes = node->ChildNodes();
        for (std::int32_t i = 0; i < nodes->Count(); ++i) {
            // A child node need not be an element; the cast gives null for such a node and it is
            // passed over, as are elements of other names.
            const auto child = std::dynamic_pointer_cast<host::IDataElement>(nodes->Item(i));
            if (child && child->Name() == "Reading") {
                readings.push_back(child->Text());
            }
        }
    }
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override {
        auto element = document->CreateElement("ResultItem");
        element->AppendChild(
            host::persistenceService().CreateStatusElement(document, Status(), ""));
        // One element is written for each reading, in the order recorded, which is the order Load
        // restores.
        for (const auto& reading : readings) {
            element->AddTextElement("Reading", reading);
        }
        return element;
    }
    void PrintReport(const std::shared_ptr<host::IReport>& report,
                     const automation::ObjectPtr&) override {
        // The option bits the host printed with, as a real result reads them.
        std::string body = "Report options|" + std::to_string(report->Options()) + ";";
        // Readings are numbered from 1 in print: pass then fail adds "Reading 1|pass;Reading
        // 2|fail;" after the options row.
        for (std::size_t i = 0; i < readings.size(); ++i) {
            body += "Reading " + std::to_string(i + 1) + "|" + readings[i] + ";";
        }
        printRow(*report, body);
    }

  private:
    std::string comment_;
};

// --- the test element and its window ---------------------------------------------------

class FFakeTestGuide : public forms::Form {
  public:
    // The result is taken by reference and the button handlers keep that reference, so it has to
    // outlive the window. Perform sees to this by holding the result itself while the window is in
    // use.
    explicit FFakeTestGuide(CFakeResult& result) : Form("FFakeTestGuide") {
        lblExposures = add<forms::Label>("lblExposures");
        // Makes a button that appends one reading and leaves the window open, so one run can
        // record several. The inner handler copies the value pointer, which stays valid because
        // the callers pass string literals.
        const auto reading = [this, &result](const char* name, const char* value) {
            add<forms::CommandButton>(name)->Click.connect(
                [&result, value] { result.readings.push_back(value); });
        };
        reading("cmdPass", "pass");
        reading("cmdFail", "fail");
        // Makes a button that closes the window with a navigation code. The code is stored before
        // Hide, because hiding ends the modal Show in Perform, which then reads it.
        const auto leave = [this](const char* name, std::int32_t code) {
            add<forms::CommandButton>(name)->Click.connect([this, code] {
                navigation = code;
                Hide();
            });
        };
        // What the detector's plug-in shows when its power management shut the detector
        // down, then a scan finds none.
        add<forms::CommandButton>("cmdShutDown")->Click.connect([] {
            // The second message appears after the first has been answered, so whoever drives the
            // window has two boxes to dismiss in turn.
            forms::MsgBox("Detector is shutdown. Please restart the detector.",
                          forms::iconCritical | forms::okOnly, "Detector Shutdown");
            forms::MsgBox("No Detector Found\n\n1) Please turn on the detector.",
                          forms::iconCritical | forms::okOnly, "Fake");
        });
        // Start without a detector: the scan finds none. Start again once one is on: the
        // scan finds it and shows its connect window.
        add<forms::CommandButton>("cmdNoDetector")->Click.connect([] {
            forms::MsgBox("No Detector Found\n\n1) Please turn on the detector.",
                          forms::iconCritical | forms::okOnly, "Fake");
        });
        // Start again once the detector went: the scan window shows, closes by itself and
        // finds none.
        add<forms::CommandButton>("cmdSearchAgain")->Click.connect([] {
            const auto scan = std::make_shared<forms::Form>("FScanForDetectors");
            forms::Form& window = *scan;
            // The timer is set before the modal Show, which does not return until the window is
            // hidden; set afterwards, it could not close the window. The callback holds a plain
            // reference and does not keep the form alive.
            const auto done =
                forms::Application::instance().setTimeout(10, [&window] { window.Hide(); });
            scan->Show(forms::modal);
            // Cancelled in case the window was closed some other way before the timer ran: its
            // callback refers to the form, which goes when this handler ends.
            forms::Application::instance().killTimer(done);
            forms::Unload(*scan);
            forms::MsgBox("No Detector Found\n\n1) Please turn on the detector.",
                          forms::iconCritical | forms::okOnly, "Fake");
        });
        add<forms::CommandButton>("cmdFindDetector")->Click.connect([] {
            const auto found = std::make_shared<forms::Form>("FConnect");
            // The button's handler captures a plain reference. A shared pointer there would have
            // the form own a handler that owns the form, and it would not be released.
            forms::Form& window = *found;
            found->add<forms::CommandButton>("cmdConnect")->Click.connect([&window] {
                window.Hide();
            });
            found->Show(forms::modal);
            forms::Unload(*found);
        });
        // The notice the detector's watch shows when its link goes during a test; it stays
        // up as a person leaves it.
        add<forms::CommandButton>("cmdLoseConnection")->Click.connect([this] {
            // Kept in a member because this window is not shown modally: the handler returns while
            // the notice is still up, and a local pointer would drop it then. A second click
            // replaces the first notice.
            lost_ = std::make_shared<host::testguide::DisplayMessage>();
            lost_->Caption("Connection Lost", 0, 0);
            lost_->Message("The connection to the detector was lost.", 0, 0, 0, 0, 0);
            lost_->Show();
        });
        leave("cmdNext", host::kNavigateNext);
        leave("cmdPrevious", host::kNavigatePrevious);
        leave("cmdSkip", host::kNavigateSkip);
        // Not made with leave, because it has to ask first. Any answer but yes keeps the window
        // open, with the readings and the navigation code untouched.
        add<forms::CommandButton>("cmdAbort")->Click.connect([this] {
            if (forms::MsgBox("Abort the test sequence?", forms::yesNo + forms::iconQuestion,
                              "Fake") == forms::answerYes) {
                navigation = host::kNavigateAbort;
                Hide();
            }
        });
    }

    std::shared_ptr<forms::Label> lblExposures;
    std::int32_t navigation = host::kNavigateAbort;  // closing the window aborts

  private:
    std::shared_ptr<host::testguide::DisplayMessage> lost_;
};

class CFakeTest : public host::TestElementCore {
  public:
    // Gives a new element a default configuration, so that Perform has one to read even when
    // nothing was loaded.
    CFakeTest() { Configuration(std::make_shared<CFakeConfig>()); }

    std::shared_ptr<host::ITestElement> Clone() override {
        auto copy = std::make_shared<CFakeTest>();
        copyInto(*copy);
        return copy;
    }

    // A stored result is loaded into a fresh one.
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>& log) override {
        // Done before the base class loads, so that a result of this plug-in's own type is in
        // place by then. Nodes of other names leave the present result alone.
        if (node && node->Name() == "ResultItem") {
            Result(std::make_shared<CFakeResult>());
        }
        TestElementCore::Load(node, log);
    }

    // Runs one test from start to end and returns after its window has closed. Every way out of
    // the window takes the same path: the equipment is listed, the navigation code handed over and
    // the element reported done. Readings made before an abort therefore stay in the result.
    void Perform(const std::shared_ptr<host::IRunContext>& context) override {
        const auto result = std::make_shared<CFakeResult>();
        // Attached before the window opens, so the element already holds the result that the
        // buttons fill.
        Result(result);
        // Gives null if the configuration is missing or of another type; the label then shows 0
        // and the test goes on.
        const auto config = std::dynamic_pointer_cast<CFakeConfig>(Configuration());
        const auto window = std::make_shared<FFakeTestGuide>(*result);
        window->lblExposures->Caption(std::to_string(config ? config->exposures : 0));
        window->Show(forms::modal);
        forms::Unload(*window);

        auto meter = std::make_shared<host::TestEquipment>();
        // The number is one past the present count, so it has to be taken before Add: with two
        // devices listed, the meter gets 3.
        meter->Initialize(kPlugInID, context->TestEquipment()->Count() + 1);
        meter->SetDescription("Fake meter", "00001234", "1.0.0");
        context->TestEquipment()->Add(meter);
        // Unload has already run, but the local shared pointer keeps the window object, so its
        // code can still be read. It is set before ElementDone, so that the context knows where to
        // go by the time the element is reported.
        context->Status(window->navigation);
        // shared_from_this needs the element to be owned by a shared pointer; one made on the
        // stack could not be performed.
        context->ElementDone(std::dynamic_pointer_cast<host::ITestElement>(shared_from_this()));
    }
};

// A group as the system's groups are: it performs its children, and with none it gives
// nothing to save.
constexpr std::int32_t kGroupTestID = 1;

class CFakeGroup : public host::TestContainerCore {
  public:
    std::shared_ptr<host::ITestElement> Clone() override {
        auto copy = std::make_shared<CFakeGroup>();
        copyInto(*copy);
        return copy;
    }

    void Perform(const std::shared_ptr<host::IRunContext>& context) override {
        for (const auto& child : NewEnum()) {
            // Asked again before each child, after the earlier ones have run, so the answer can
            // take account of how they ended. A refusal passes over that child without ending the
            // loop.
            if (context->CanPerform(child)) {
                child->Perform(context);
            }
        }
        // The group reports itself after its children, and does so even when it has none or all
        // were refused.
        context->ElementDone(std::dynamic_pointer_cast<host::ITestElement>(shared_from_this()));
    }

    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>& document,
                                             std::int32_t flags) override {
        // Callers must be ready for null here, which stands for an empty group and not for a
        // failure.
        return Count() > 0 ? TestContainerCore::Save(document, flags) : nullptr;
    }
};

// --- the plug-in -----------------------------------------------------------------------

class CFakePlugIn : public host::IPlugIn {
  public:
    std::string ID() const override { return kPlugInID; }
    automation::ObjectPtr Icon(std::int32_t, std::int32_t, std::int32_t) override {
        return nullptr;
    }
    std::string Name() const override { return "Fake test device"; }
    std::int32_t Flags() const override { return 0; }
    std::shared_ptr<host::ISetup> Setup() const override { return nullptr; }
    automation::ObjectPtr ControlPanel() const override { return nullptr; }
    std::shared_ptr<host::ITestContainer> Tests() override {
        // There is no test library before the first Initialize or after the teardown, and the
        // error is raised in both cases, so a caller does not get a null container.
        if (!tests_) {
            host::errorReporter().RaiseError(kPlugInID, host::errors::hostError(0x8004A229u),
                                             "OvantFake.CFakePlugIn", 4, {});
        }
        return tests_;
    }
    std::string Version() const override { return "1.0.0"; }
    std::shared_ptr<host::IPlugInMenu> PlugInMenu() const override { return nullptr; }
    // The first call builds the test library, every later one tears it down.
    void Initialize(const automation::ObjectPtr&) override {
        // The flag is not reset on teardown, so a third call does not build the library again; it
        // finds tests_ empty and does nothing.
        if (initialized_) {
            if (tests_) {
                tests_->Terminate();
                tests_.reset();
            }
            return;
        }
        initialized_ = true;
        tests_ = std::make_shared<host::TestContainerCore>();
        // The container and each element get their identity before an element is added. The test's
        // number is passed twice for an element, so 100 is both of its numbers.
        tests_->Initialize(kPlugInID, 0, 0);
        for (const auto& [testID, name] :
             {std::pair{100, "Fake exposure"}, std::pair{200, "Fake output"}}) {
            auto element = std::make_shared<CFakeTest>();
            element->Initialize(kPlugInID, testID, testID);
            element->Info()->Name(name);
            tests_->Add(element, nullptr, 1);
        }
    }
    std::shared_ptr<host::ITestElement> CreateTest(std::int32_t lTestID) override {
        // Handled before Tests() is called, so a group can be made even when there is no test
        // library.
        if (lTestID == kGroupTestID) {  // made, not offered: the list of tests stays as it is
            auto group = std::make_shared<CFakeGroup>();
            group->Initialize(kPlugInID, kGroupTestID, kGroupTestID);
            group->Info()->Name("Fake group");
            return group;
        }
        // Tests() raises if the library is missing; a number the library does not hold, such as
        // 300, raises the error below.
        const auto found = Tests()->FindElement(lTestID);
        if (!found) {
            host::errorReporter().RaiseError(kPlugInID, host::errors::hostError(0x8004A233u),
                                             "OvantFake.CFakePlugIn", 1, {});
        }
        // The caller gets a copy, so configuring or performing it leaves the library's element as
        // it was for the next request.
        return found->Clone();
    }
    std::shared_ptr<host::IConfigData> CreateDutData() override { return nullptr; }

  private:
    bool initialized_ = false;
    // Built by the first Initialize and released by the next; Tests and CreateTest depend on it.
    std::shared_ptr<host::TestContainerCore> tests_;
};

// This string is what the host looks the class up by, and it differs from the ID "Fake" that the
// plug-in reports and writes into documents.
AUTOMATION_REGISTER_CLASS("OvantFake.CFakePlugIn", CFakePlugIn);

}  // namespace
}  // namespace fake
