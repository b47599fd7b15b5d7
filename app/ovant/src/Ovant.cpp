#include "Ovant.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include <automation/error.h>
#include <forms/Application.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <forms/Operator.h>
#include <forms/Renderer.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/HostErrors.h>
#include <host/IConfigData.h>
#include <host/IDataDocument.h>
#include <host/IDataDocumentFile.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/IElementInfo.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/ILimitData.h>
#include <host/IPlugIn.h>
#include <host/IReport.h>
#include <host/IReportFont.h>
#include <host/IResultData.h>
#include <host/ISetup.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/ITestContainer.h>
#include <host/ITestElement.h>
#include <host/ITestEquipment.h>
#include <host/ITestEquipmentList.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/PersistenceService.h>
#include <host/PlugInHost.h>
#include <host/PlugInTable.h>
#include <host/RegistryAccess.h>
#include <host/RunContext.h>
#include <host/Sequence.h>
#include <host/TestContainerCore.h>
#include <host/TestElementCore.h>
#include <host/atomic_file.h>
#include <host/report/PdfReport.h>
#include <host/testguide/DisplayMessage.h>
#include <host/testguide/XTgToolbar.h>
#include <platform/atomic_file.h>

#include "ExposureProgress.h"
#include "UnattendedOperator.h"

namespace ovant {

namespace {

constexpr const char* kUsage =
    "usage: ovant list-tests [--plugin PROGID]...\n"
    "       ovant configure TEMPLATE [--gui] [--operator SCRIPT] [--timeout SECONDS]\n"
    "                 [--plugin PROGID]...\n"
    "       ovant run TEMPLATE [--gui] [--results FILE] [--operator SCRIPT] [--timeout SECONDS]\n"
    "                 [--plugin PROGID]...\n"
    "       ovant report RESULTS|TEMPLATE --pdf FILE [--options BITS] [--plugin PROGID]...\n"
    "       ovant setup [--template FILE]\n"
    "       ovant preferences [--gui] [--operator SCRIPT] [--plugin PROGID]...\n";

// How often a run's progress is looked at.
constexpr std::uint32_t kProgressLookMs = 100;

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An error that ends a command, with the text to show.
class CommandError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string command;
    std::string operand;
    std::vector<std::string> plugIns;
    std::optional<std::string> results;
    std::optional<std::string> operatorScript;
    std::optional<std::string> pdf;
    std::optional<std::string> templateFile;
    std::uint32_t timeoutSeconds = kDefaultRunTimeout;
    bool timeoutGiven = false;
    std::int32_t reportOptions = kDefaultReportOptions;
    bool reportOptionsGiven = false;
    bool gui = false;  // windows for a person
};

Options parseOptions(const std::vector<std::string>& args) {
    if (args.empty()) {
        throw UsageError("no command given");
    }
    Options options;
    options.command = args.front();
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--gui") {
            if (options.gui) {
                throw UsageError(automation::clipped(arg) + " is given twice");
            }
            options.gui = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            throw UsageError(automation::clipped(arg) + " needs a value");
        }
        const std::string& value = args[++i];
        const auto single = [&](std::optional<std::string>& slot) {
            if (slot) {
                throw UsageError(automation::clipped(arg) + " is given twice");
            }
            slot = value;
        };
        if (arg == "--plugin") {
            options.plugIns.push_back(value);
        } else if (arg == "--results") {
            single(options.results);
        } else if (arg == "--operator") {
            single(options.operatorScript);
        } else if (arg == "--pdf") {
            single(options.pdf);
        } else if (arg == "--template") {
            single(options.templateFile);
        } else if (arg == "--timeout") {
            if (options.timeoutGiven) {
                throw UsageError(automation::clipped(arg) + " is given twice");
            }
            options.timeoutGiven = true;
            std::uint32_t seconds = 0;
            const auto [ptr, ec] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (ec != std::errc{} || ptr != value.data() + value.size() || seconds < 1 ||
                seconds > kMaxRunTimeout) {
                throw UsageError("--timeout takes whole seconds from 1 to " +
                                 std::to_string(kMaxRunTimeout) + ", not " +
                                 automation::quoted(value));
            }
            options.timeoutSeconds = seconds;
        } else if (arg == "--options") {
            if (options.reportOptionsGiven) {
                throw UsageError(arg + " is given twice");
            }
            options.reportOptionsGiven = true;
            std::int32_t bits = 0;
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), bits);
            if (ec != std::errc{} || ptr != value.data() + value.size() || bits < 0) {
                throw UsageError(
                    "--options takes the report's option bits as a whole number "
                    "from 0, not \"" +
                    value + "\"");
            }
            options.reportOptions = bits;
        } else {
            throw UsageError("unknown option " + automation::clipped(arg));
        }
    }
    const auto allow = [&](std::size_t operandCount, bool results, bool script, bool pdf) {
        if (operands.size() != operandCount) {
            throw UsageError(options.command + " takes " +
                             (operandCount == 0 ? std::string("no file") : "one file") + ", not " +
                             std::to_string(operands.size()));
        }
        if ((options.results && !results) || (options.operatorScript && !script) ||
            (options.pdf && !pdf)) {
            throw UsageError("an option that " + automation::clipped(options.command) +
                             " does not take");
        }
    };
    if (options.gui && options.command != "configure" && options.command != "run" &&
        options.command != "preferences") {
        throw UsageError("an option that " + automation::clipped(options.command) +
                         " does not take");
    }
    if (options.timeoutGiven && options.command != "run" && options.command != "configure") {
        throw UsageError("an option that " + automation::clipped(options.command) +
                         " does not take");
    }
    if (options.reportOptionsGiven && options.command != "report") {
        throw UsageError("an option that " + options.command + " does not take");
    }
    if (options.templateFile && options.command != "setup") {
        throw UsageError("an option that " + automation::clipped(options.command) +
                         " does not take");
    }
    if (options.command == "list-tests" || options.command == "setup") {
        allow(0, false, false, false);
    } else if (options.command == "configure") {
        allow(1, false, true, false);
    } else if (options.command == "preferences") {
        allow(0, false, true, false);
    } else if (options.command == "run") {
        allow(1, true, true, false);
    } else if (options.command == "report") {
        allow(1, false, false, true);
        if (!options.pdf) {
            throw UsageError("report needs --pdf FILE");
        }
    } else {
        throw UsageError("unknown command " + automation::clipped(options.command));
    }
    if (!operands.empty()) {
        options.operand = operands.front();
    }
    if (options.plugIns.empty()) {
        options.plugIns.push_back(kDefaultPlugIn);
    }
    return options;
}

std::string describe(const automation::Error& error) {
    std::ostringstream text;
    text << "error " << error.number();
    if (error.number() < 0) {
        text << " (0x" << std::hex << std::uppercase << static_cast<std::uint32_t>(error.number())
             << ")";
    }
    if (!error.description().empty()) {
        text << ": " << error.description();
    }
    return text.str();
}

// The plug-in's preferences key; without it (or with it empty) the plug-in loads nothing.
constexpr const char* kHalvexKey = "Software\\Quelt\\ovant\\Halvex";

// Why the system's plug-in may not have come up, as its preferences show it: not installed,
// naming a template that is not there, or a registry that cannot be read. Empty when they
// look sound.
std::string halvexPreferencesHint() {
    const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kHalvexKey;
    const std::string notInstalled =
        "the plug-in's preferences (" + key + ") are not installed: run \"ovant setup\" first";
    try {
        host::RegistryAccess registry;
        registry.OpenKey(host::HKEY_LOCAL_MACHINE, kHalvexKey);
        if (registry.ValueCount() == 0) {
            return notInstalled;
        }
        const auto value = registry.GetValue("Configuration");
        const std::string file = value.isEmpty() ? std::string() : value.toString();
        if (file.empty()) {
            return notInstalled;
        }
        std::error_code error;
        const auto kind = std::filesystem::status(file, error).type();
        if (kind == std::filesystem::file_type::not_found) {
            return "the plug-in's template " + file + " (named by " + key +
                   " \"Configuration\") does not exist: run \"ovant setup --template FILE\" to "
                   "name one";
        }
        if (kind != std::filesystem::file_type::regular) {
            return "the plug-in's template " + file + " (named by " + key +
                   " \"Configuration\") is no file";
        }
        return {};
    } catch (const automation::Error& error) {
        if (error.number() == host::errors::kRegistryKeyMissing) {
            return notInstalled;
        }
        return "the plug-in's preferences cannot be read: " + error.description();
    }
}

// What the error log and the load log took in while one plug-in loaded.
std::string entriesSince(std::size_t before, const host::LoadLog& log, std::size_t logBefore) {
    std::string text;
    const auto entries = host::errorReporter().Entries();
    for (std::size_t i = std::min(before, entries.size()); i < entries.size(); ++i) {
        const auto& entry = entries[i];
        text += "  " + std::string(entry.raised ? "raised" : "logged") + " " +
                describe(automation::Error(entry.number, entry.source, entry.description)) +
                " (severity " + std::to_string(entry.severity) + ", " + entry.source + ")\n";
    }
    const auto messages = log.MessageCount();
    if (static_cast<std::size_t>(messages) > logBefore) {
        text += log.Text();
    }
    return text;
}

// Loads every plug-in the command names. With needTests, a plug-in must also offer its tests
// (it came up); when one does not, the command ends, explained by the log entries of its
// load and, for the system's plug-in without its preferences, a hint at `ovant setup`.
// What a plug-in passed over while it came up (a class of its template refused, a child that
// could not be made): the errors it logged and went on from, each on err.
void reportPassedOver(const std::string& progId, std::size_t before, std::ostream& err) {
    const auto entries = host::errorReporter().Entries();
    for (std::size_t i = std::min(before, entries.size()); i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!entry.raised) {
            err << "ovant: the plug-in \"" << progId << "\" passed over: "
                << describe(automation::Error(entry.number, entry.source, entry.description))
                << " (" << entry.source << ")\n";
        }
    }
}

void loadPlugIns(host::PlugInHost& plugIns, const Options& options, bool needTests = true,
                 std::ostream* err = nullptr) {
    for (const auto& progId : options.plugIns) {
        const std::size_t before = host::errorReporter().Entries().size();
        const auto logBefore = static_cast<std::size_t>(plugIns.Log()->MessageCount());
        const auto explained = [&](const std::string& what) {
            std::string text = what;
            const std::string entries = entriesSince(before, *plugIns.Log(), logBefore);
            if (!entries.empty()) {
                text += "\nwhile it loaded:\n" + entries;
            }
            if (progId == kDefaultPlugIn) {
                if (const std::string hint = halvexPreferencesHint(); !hint.empty()) {
                    text += std::string(text.ends_with("\n") ? "" : "\n") + hint;
                }
            }
            return CommandError(text);
        };
        std::shared_ptr<host::IPlugIn> plugIn;
        try {
            plugIn = plugIns.Load(progId);
        } catch (const automation::Error& error) {
            throw explained("cannot load the plug-in " + automation::quoted(progId) + ": " +
                            describe(error));
        }
        if (!needTests) {
            continue;
        }
        try {
            automation::objectRef(plugIn->Tests());
        } catch (const automation::Error& error) {
            throw explained("the plug-in " + automation::quoted(progId) +
                            " did not come up: " + describe(error));
        }
        if (err != nullptr) {
            reportPassedOver(progId, before, *err);
        }
    }
}

// A sequence a command works on. Its elements are terminated when the command is done with
// them, before the plug-ins that made them are torn down.
class HeldSequence {
  public:
    explicit HeldSequence(host::Sequence loaded) : sequence(std::move(loaded)) {}
    HeldSequence(const HeldSequence&) = delete;
    HeldSequence& operator=(const HeldSequence&) = delete;
    ~HeldSequence() {
        for (const auto& element : sequence.elements) {
            try {
                element->Terminate();
            } catch (const automation::Error& error) {
                host::errorReporter().LogError(error, "ovant");
            }
        }
    }

    host::Sequence sequence;
    // The load log's notes of stored elements that could not be made again and were left out.
    std::vector<std::string> leftOut;
};

std::unique_ptr<HeldSequence> loadDocument(const std::string& path, const char* rootName,
                                           std::ostream& err) {
    const auto log = std::make_shared<host::LoadLog>();
    std::unique_ptr<HeldSequence> held;
    try {
        held = std::make_unique<HeldSequence>(host::loadSequence(path, rootName, log));
    } catch (const automation::Error& error) {
        throw CommandError("cannot read " + path + ": " + describe(error));
    }
    if (log->MessageCount() > 0) {
        err << "ovant: notes on reading " << path << ":\n" << log->Text();
    }
    for (const auto& entry : log->Entries()) {
        if (!entry.section && entry.text.starts_with(host::kLeftOutNote)) {
            held->leftOut.push_back(entry.text);
        }
    }
    return held;
}

// An element left out of a document is a problem of the command, which says so last.
bool reportLeftOut(const HeldSequence& held, const std::string& path, const std::string& effect,
                   std::ostream& err) {
    if (held.leftOut.empty()) {
        return false;
    }
    err << "ovant: " << held.leftOut.size()
        << (held.leftOut.size() == 1 ? " test element" : " test elements") << " of " << path
        << (held.leftOut.size() == 1 ? " was" : " were") << " left out (noted above)"
        << (effect.empty() ? "" : "; " + effect) << "\n";
    return true;
}

std::string readScript(const std::string& path) {
    try {
        return host::readWholeFile(path);
    } catch (const automation::Error& error) {
        throw CommandError("cannot read the operator script " + path + ": " + describe(error));
    }
}

// The renderer of a windowed run, loaded by identifier so that ovant itself never needs a
// window system; OVANT_GUI_SHOTS names a folder for pictures of the windows.
std::shared_ptr<forms::Renderer> makeRenderer(const Options& options) {
    if (!options.gui) {
        return nullptr;
    }
    try {
        auto renderer = automation::createObjectAs<forms::Renderer>("OvantGui.Session");
        if (const char* shots = std::getenv("OVANT_GUI_SHOTS"); shots && *shots) {
            renderer->setShotsFolder(shots);
        }
        return renderer;
    } catch (const automation::Error& error) {
        throw CommandError("the windows cannot be shown: " + describe(error));
    }
}

std::shared_ptr<UnattendedOperator> makeOperator(const Options& options, std::ostream& err,
                                                 const std::shared_ptr<forms::Renderer>& renderer) {
    auto op = std::make_shared<UnattendedOperator>(err);
    if (renderer) {
        op->setPerson(renderer->person());  // the script first, the person the rest
    }
    if (options.operatorScript) {
        try {
            op->load(readScript(*options.operatorScript), *options.operatorScript);
        } catch (const ScriptError& error) {
            throw CommandError(std::string("the operator script does not read: ") + error.what());
        }
    }
    return op;
}

// Shows what went wrong for the operator; true when anything did.
bool reportProblems(const UnattendedOperator& op, std::ostream& err) {
    const auto problems = op.problems();
    for (const auto& problem : problems) {
        err << "ovant: operator: " << problem << "\n";
    }
    return !problems.empty();
}

std::string now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The n-th name for results: path itself, then "-2", "-3" ... before its extension
// (".results.xml" counts as one).
std::string numberedName(const std::string& path, int n) {
    if (n == 1) {
        return path;
    }
    const std::filesystem::path p(path);
    const std::string name = p.filename().string();
    constexpr std::string_view kResults = ".results.xml";
    std::size_t cut = name.ends_with(kResults) && name.size() > kResults.size()
                          ? name.size() - kResults.size()
                          : name.rfind('.');
    if (cut == std::string::npos || cut == 0) {
        cut = name.size();
    }
    return (p.parent_path() / (name.substr(0, cut) + "-" + std::to_string(n) + name.substr(cut)))
        .string();
}

// What a command saves at its end is told to be unsavable before the work starts, not after
// a person has taken every exposure or filled every page: the file the save writes (a link
// followed) is written beside itself and renamed, so its folder must exist and take new
// files.
void requireSavable(const std::string& path, const std::string& what) {
    namespace fs = std::filesystem;
    const fs::path target = platform::saveTarget(path);
    std::error_code ignored;
    if (fs::is_directory(target, ignored)) {
        throw CommandError("cannot save " + what + " to " + path + ": it is a folder");
    }
    const fs::path parent = target.parent_path();
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    if (!fs::is_directory(folder, ignored)) {
        throw CommandError("cannot save " + what + " to " + path + ": the folder " +
                           folder.string() + " does not exist");
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw CommandError("cannot save " + what + " to " + path + ": the folder " +
                           folder.string() + " does not take new files");
    }
}

// Saves the results under the first name from path on that no file holds, at the moment of
// saving, so runs that overlap never write over each other. Returns the name used.
std::string saveResultsUnderFreeName(const std::string& path, const host::Sequence& sequence,
                                     std::vector<std::string>& notSaved) {
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = numberedName(path, n);
        try {
            notSaved =
                host::saveSequence(name, host::kResultsRoot, sequence, host::kSaveResult, false);
            return name;
        } catch (const automation::Error& error) {
            if (error.number() != automation::err::kFileAlreadyExists) {
                throw CommandError("cannot save the results to " + name + ": " + describe(error));
            }
        }
    }
    throw CommandError("no free results file name beside " + path + "; give one with --results");
}

// Shows the elements a save had to leave out (noted in the file in their place); true when
// there were any.
bool tellNotSaved(const std::vector<std::string>& notes, std::ostream& err) {
    for (const auto& note : notes) {
        err << "ovant: not saved: " << note << "\n";
    }
    return !notes.empty();
}

std::string resultText(const host::ITestElement& element) {
    const auto result = element.Result();
    if (!result) {
        return "not run";
    }
    switch (const std::int32_t status = result->Status()) {
        case 0:
            return "not evaluated";
        case 1:
            return "pass";
        case 2:
            return "fail";
        case 3:
            return "not applicable";
        default:
            return "status " + std::to_string(status);
    }
}

// The element's name; for an element stored without one, the name of the test its plug-in
// offers; else its test ID.
std::string elementTitle(const host::ITestElement& element) {
    if (const auto info = element.Info(); info && !info->Name().empty()) {
        return info->Name();
    }
    try {
        if (const auto plugIn = host::plugInTable().Find(element.PlugInID())) {
            if (const auto offered = plugIn->Tests()->FindElement(element.TestID())) {
                if (const auto info = offered->Info(); info && !info->Name().empty()) {
                    return info->Name();
                }
            }
        }
    } catch (const automation::Error&) {
        // A plug-in without tests gives no name.
    }
    return "Test " + std::to_string(element.TestID());
}

// The instruments of the run, each once: every test registers the ones it used.
std::vector<std::shared_ptr<host::ITestEquipment>> distinctEquipment(
    const host::ITestEquipmentList& list) {
    std::vector<std::shared_ptr<host::ITestEquipment>> distinct;
    for (const auto& item : list.NewEnum()) {
        const bool known = std::any_of(distinct.begin(), distinct.end(), [&](const auto& other) {
            return other->Category() == item->Category() && other->Model() == item->Model() &&
                   other->SerialNumber() == item->SerialNumber();
        });
        if (!known) {
            distinct.push_back(item);
        }
    }
    return distinct;
}

// Closes every window showing as by its close box; one that refuses is hidden.
void closeOpenWindows() {
    for (const auto& form : forms::Forms()) {
        if (form->Visible() && !forms::Unload(*form, forms::unloadFromControlMenu)) {
            form->Hide();
        }
    }
}

// An element's configuration as it was before its dialog, to be put back when the dialog is
// cut off by the time-out.
class ConfigurationKept {
  public:
    explicit ConfigurationKept(const host::ITestElement& element)
        : configuration_(element.Configuration()), saved_(savedForm()) {}

    // Puts the configuration back when it changed.
    void restore() const {
        if (saved_.empty() || savedForm() == saved_) {
            return;
        }
        host::DataDocument document;
        document.LoadXml(saved_, "the configuration kept");
        configuration_->Load(document.RootElement(), std::make_shared<host::LoadLog>());
    }

  private:
    std::string savedForm() const {
        if (!configuration_) {
            return {};
        }
        const auto document = std::make_shared<host::DataDocument>();
        const auto node = configuration_->Save(document);
        if (!node) {
            return {};
        }
        document->RootElement(node);
        return document->XmlText();
    }

    std::shared_ptr<host::IConfigData> configuration_;
    std::string saved_;
};

void listElements(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                  const std::string& indent, std::ostream& out) {
    for (const auto& element : elements) {
        const auto info = element->Info();
        out << indent << element->TestID() << "  " << (info ? info->Name() : std::string{}) << "\n";
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            listElements(container->NewEnum(), indent + "  ", out);
        }
    }
}

int listTests(const Options& options, std::ostream& out, std::ostream& err) {
    host::PlugInHost plugIns;
    loadPlugIns(plugIns, options, true, &err);
    for (const auto& plugIn : plugIns.PlugIns()) {
        out << plugIn->ID() << "  " << plugIn->Name() << "  " << plugIn->Version() << "\n";
        try {
            listElements(plugIn->Tests()->NewEnum(), "  ", out);
        } catch (const automation::Error& error) {
            throw CommandError("the plug-in " + plugIn->ID() +
                               " offers no tests: " + describe(error));
        }
    }
    return kExitOK;
}

int configure(const Options& options, std::ostream& out, std::ostream& err) {
    const auto renderer = makeRenderer(options);
    const auto op = makeOperator(options, err, renderer);
    host::PlugInHost plugIns;
    loadPlugIns(plugIns, options, true, &err);
    const auto held = loadDocument(options.operand, host::kTemplateRoot, err);
    requireSavable(options.operand, "the template");
    host::Sequence& sequence = held->sequence;
    int changed = 0;
    bool timedOut = false;
    {
        const forms::ScopedOperator installed(op);
        // Past the time-out the open windows are closed as by their close box, and the element
        // being configured keeps the configuration it had.
        auto& application = forms::Application::instance();
        const auto timer = application.setTimeout(options.timeoutSeconds * 1000, [&timedOut, op] {
            timedOut = true;
            op->stopping();
            closeOpenWindows();
        });
        for (const auto& element : sequence.elements) {
            try {
                const ConfigurationKept kept(*element);
                const bool elementChanged = host::configureElement(element);
                if (timedOut) {
                    kept.restore();
                    err << "ovant: configuring took longer than " << options.timeoutSeconds
                        << " s; the windows of test " << element->TestID() << " ("
                        << elementTitle(*element) << ") were closed and nothing of it is saved\n";
                    break;
                }
                changed += elementChanged ? 1 : 0;
            } catch (const automation::Error& error) {
                application.killTimer(timer);
                throw CommandError("configuring test " + std::to_string(element->TestID()) +
                                   " failed: " + describe(error));
            }
        }
        application.killTimer(timer);
    }
    // Saving a template that lost elements on reading would drop them from the file.
    const bool save = changed > 0 && held->leftOut.empty();
    if (save) {
        host::saveSequence(options.operand, host::kTemplateRoot, sequence, 0);
    }
    out << changed << " of " << sequence.elements.size() << " test elements changed"
        << (save ? "; " + options.operand + " saved" : std::string{}) << "\n";
    const bool leftOut = reportLeftOut(
        *held, options.operand,
        changed > 0 ? "the template is not saved, so they are not lost from it" : "", err);
    return reportProblems(*op, err) || timedOut || leftOut ? kExitFailed : kExitOK;
}

// A notice window a plug-in showed during the run (a lost detector, a flat battery), with the
// element that was performing.
struct RunNotice {
    std::shared_ptr<host::ITestElement> element;
    std::string text;
};

// Collects the notices shown during the run, each once per element: they do not wait for
// anyone, so an unattended run would otherwise never tell them.
class NoticeWatch {
  public:
    void look(const std::shared_ptr<host::ITestElement>& performing) {
        for (const auto& form : forms::Forms()) {
            const auto notice = std::dynamic_pointer_cast<host::testguide::DisplayMessage>(form);
            if (!notice || !notice->Visible()) {
                continue;
            }
            std::string text = notice->Caption();
            for (const auto& label : {notice->lblHeading, notice->lblMessage}) {
                if (label && !label->Caption().empty()) {
                    text += (text.empty() ? "" : ": ") + label->Caption();
                }
            }
            const bool known = std::any_of(notices.begin(), notices.end(), [&](const auto& n) {
                return n.element == performing && n.text == text;
            });
            if (!known) {
                notices.push_back({performing, text});
            }
        }
    }

    std::vector<RunNotice> notices;
};

// "1 of 3 exposures" for an element judged on fewer exposures than it was configured to take
// (its detector went, or the operator stopped it); empty for any other.
std::string exposureShortfall(const std::shared_ptr<host::ITestElement>& element) {
    if (std::dynamic_pointer_cast<host::ITestContainer>(element)) {
        return {};
    }
    std::string text;
    automation::skipOnError([&] {
        const auto result = element->Result();
        if (!result || result->Status() == 0) {
            return;  // nothing judged: the summary says so already
        }
        const std::int32_t planned = plannedExposures(*element);
        const std::int32_t stored = storedExposures(*element);
        if (planned > 0 && stored < planned) {
            text = std::to_string(stored) + " of " + std::to_string(planned) + " exposures";
        }
    });
    return text;
}

// One line per element with its outcome, a group's children indented below it. An element
// judged on fewer exposures than configured is marked so; notes holds why, with what its
// window showed last. Returns whether any was.
bool printOutcomes(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                   const std::string& indent, const NoticeWatch& watch, std::ostream& out,
                   std::vector<std::string>& notes) {
    bool shortfall = false;
    for (const auto& element : elements) {
        out << indent << element->TestID() << "  " << elementTitle(*element) << "  "
            << resultText(*element);
        if (const std::string exposures = exposureShortfall(element); !exposures.empty()) {
            shortfall = true;
            out << "  (" << exposures << ")";
            std::string note = "test " + std::to_string(element->TestID()) + " (" +
                               elementTitle(*element) + ") was judged on " + exposures + " only";
            std::string shown;
            for (const auto& notice : watch.notices) {
                if (notice.element == element) {
                    shown += (shown.empty() ? "" : "; ") + notice.text;
                }
            }
            note += shown.empty() ? ": its exposures stopped coming (a lost detector, or the test "
                                    "ended early), and the plug-in showed no notice"
                                  : ": the plug-in showed " + shown;
            notes.push_back(note);
        }
        out << "\n";
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            shortfall =
                printOutcomes(container->NewEnum(), indent + "  ", watch, out, notes) || shortfall;
        }
    }
    return shortfall;
}

// Limits that judged nothing in the run, each noted on err: a standard the run selects that an
// element has no limits of, and a limit key that no measurement of the element's result
// carries (a misspelled key passes every exposure silently otherwise).
void noteIdleLimits(const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                    const std::shared_ptr<host::IStandardCollection>& selected, std::ostream& err) {
    for (const auto& element : elements) {
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            noteIdleLimits(container->NewEnum(), selected, err);
            continue;
        }
        automation::skipOnError([&] {
            const auto result = element->Result();
            const auto limits = element->Limits();
            const auto standards = limits ? limits->Standards() : nullptr;
            if (!result || result->Status() == 0 || !standards) {
                return;  // nothing judged
            }
            const std::string test =
                "test " + std::to_string(element->TestID()) + " (" + elementTitle(*element) + ")";
            // Only expected results with a limit judge anything.
            const auto judging = [](const std::shared_ptr<host::IStandard>& standard) {
                std::vector<std::string> keys;
                const auto expected = standard ? standard->ExpectedResults() : nullptr;
                for (std::int32_t e = 1; expected && e <= expected->Count(); ++e) {
                    const auto item = expected->Item(e);
                    if (item->HasLimit(0) || item->HasLimit(1)) {
                        keys.push_back(item->Key());
                    }
                }
                return keys;
            };
            for (std::int32_t i = 1; selected && i <= selected->Count(); ++i) {
                const auto wanted = selected->Item(i);
                std::string id = wanted->ID();
                std::string name = wanted->Name();
                if (judging(standards->Item(0, id, name)).empty()) {
                    err << "ovant: " << test << " has no limits of the selected standard \""
                        << wanted->ID() << "\" (" << wanted->Name() << "): it judged nothing\n";
                }
            }
            std::set<std::string> keys;
            const auto saved = result->Save(std::make_shared<host::DataDocument>());
            const auto children = saved ? saved->ChildNodes() : nullptr;
            for (std::int32_t c = 0; children && c < children->Count(); ++c) {
                const auto child = std::dynamic_pointer_cast<host::IDataElement>(children->Item(c));
                if (child && child->Name() == "Measurement") {
                    keys.insert(child->GetAttribute("Key"));
                }
            }
            // A limit's key is the measurement's, or "ER " and the measurement's; the per
            // exposure rate keys carry their exposure's number.
            const auto measured = [&](const std::string& key) {
                return keys.contains(key) ||
                       (key.starts_with("ER ") && keys.contains(key.substr(3))) ||
                       key.starts_with("ER Maxi. Exposure Rate");
            };
            for (std::int32_t s = 1; s <= standards->Count(); ++s) {
                const auto standard = standards->Item(s);
                for (const auto& key : judging(standard)) {
                    if (!measured(key)) {
                        err << "ovant: " << test << ": the limit key \"" << key
                            << "\" of the standard \"" << standard->ID()
                            << "\" names no measurement of its result: it judged nothing\n";
                    }
                }
            }
        });
    }
}

// True when an element of the run (a group's children included) failed its judgement.
bool anyFailed(const std::vector<std::shared_ptr<host::ITestElement>>& elements) {
    return std::any_of(elements.begin(), elements.end(), [](const auto& element) {
        bool failed = false;
        automation::skipOnError([&] {
            const auto result = element->Result();
            failed = result && result->Status() == 2;
        });
        const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element);
        return failed || (container && anyFailed(container->NewEnum()));
    });
}

// The run's context, watched for the time-out: it knows the element it let perform last, and
// once the time is up it lets none perform and has every element's run end as aborted.
class WatchedRunContext : public host::RunContext {
  public:
    explicit WatchedRunContext(ExposureProgress& progress) : progress_(progress) {}

    bool CanPerform(const std::shared_ptr<host::ITestElement>& element) override {
        if (timedOut) {
            return false;
        }
        const bool may = host::RunContext::CanPerform(element);
        if (may) {
            current = element;
            progress_.performing(element);
        }
        return may;
    }
    void ElementDone(const std::shared_ptr<host::ITestElement>& element) override {
        progress_.look();  // its last exposure may have come after the last look
        host::RunContext::ElementDone(element);
    }
    using host::RunContext::Status;
    std::int32_t Status() const override {
        return timedOut ? host::kNavigateAbort : host::RunContext::Status();
    }

    std::shared_ptr<host::ITestElement> current;
    bool timedOut = false;

  private:
    ExposureProgress& progress_;
};

// Past the time-out the run is stopped as the operator stops it: on every test-guide toolbar
// showing, Stop and then Abort (confirmed); a window still open after that is closed as by
// its close box (hidden when it refuses). The context then aborts the sequence.
void stopTheRun(WatchedRunContext& context, UnattendedOperator& op) {
    context.timedOut = true;
    op.stopping();
    for (const auto& form : forms::Forms()) {
        if (!form->Visible()) {
            continue;
        }
        for (const auto& control : form->Controls()) {
            const auto toolbar = std::dynamic_pointer_cast<host::testguide::XTgToolbar>(control);
            if (!toolbar) {
                continue;
            }
            for (const std::int32_t id :
                 {host::testguide::kButtonStop, host::testguide::kButtonAbort}) {
                automation::skipOnError([&] {
                    const auto button = toolbar->Button(id);
                    if (button && button->Enabled() && button->Visible()) {
                        toolbar->clickButton(id);
                    }
                });
            }
        }
    }
    closeOpenWindows();
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
    // A results file named on the command line that exists now is the operator's to replace;
    // one that appears during the run (another run's) is not.
    const std::string resultsPath =
        options.results ? *options.results
                        : std::filesystem::path(options.operand).stem().string() + ".results.xml";
    std::error_code ignored;
    const bool replaceResults =
        options.results &&
        std::filesystem::exists(std::filesystem::symlink_status(resultsPath, ignored));
    const auto renderer = makeRenderer(options);  // outlives the plug-ins and their forms
    const auto op = makeOperator(options, err, renderer);
    host::PlugInHost plugIns;
    loadPlugIns(plugIns, options, true, &err);
    const auto held = loadDocument(options.operand, host::kTemplateRoot, err);
    requireSavable(resultsPath, "the results");
    host::Sequence& sequence = held->sequence;
    ExposureProgress progress(out, elementTitle, resultText);
    const auto context = std::make_shared<WatchedRunContext>(progress);
    context->SelectedStandards(sequence.selectedStandards);
    try {
        host::selectStandards(sequence.elements, sequence.selectedStandards);
    } catch (const automation::Error& error) {
        throw CommandError("cannot select the run's standards: " + describe(error));
    }

    sequence.run.templateFile = options.operand;
    sequence.run.started = now();
    NoticeWatch notices;
    bool failed = false;
    host::RunOutcome outcome = host::RunOutcome::aborted;
    {
        const forms::ScopedOperator installed(op);
        auto& application = forms::Application::instance();
        const auto timer = application.setTimeout(options.timeoutSeconds * 1000,
                                                  [context, op] { stopTheRun(*context, *op); });
        // A fifth of the plug-in's poll tick: each stored exposure is told well within one.
        const auto look = application.setTimer(kProgressLookMs, [&progress, &notices, context] {
            progress.pacedLook();
            notices.look(context->current);
        });
        try {
            outcome = host::runSequence(sequence.elements, context);
        } catch (const automation::Error& error) {
            err << "ovant: the run stopped: " << describe(error) << "\n";
            failed = true;
        } catch (const std::exception& error) {
            err << "ovant: the run stopped: " << error.what() << "\n";
            failed = true;
        }
        application.killTimer(look);
        application.killTimer(timer);
        progress.performing(nullptr);
    }
    if (context->timedOut) {
        err << "ovant: the run took longer than " << options.timeoutSeconds << " s";
        if (context->current) {
            err << " and was stopped in test " << context->current->TestID() << " ("
                << elementTitle(*context->current) << ")";
        }
        err << "; aborted\n";
        failed = true;
    }
    sequence.run.finished = now();
    sequence.run.outcome = failed ? "failed" : host::outcomeText(outcome);
    sequence.equipment = distinctEquipment(*context->TestEquipment());
    std::string savedTo = resultsPath;
    std::vector<std::string> notSaved;
    if (replaceResults) {
        try {
            notSaved =
                host::saveSequence(resultsPath, host::kResultsRoot, sequence, host::kSaveResult);
        } catch (const automation::Error& error) {
            throw CommandError("cannot save the results to " + resultsPath + ": " +
                               describe(error));
        }
    } else {
        savedTo = saveResultsUnderFreeName(resultsPath, sequence, notSaved);
    }
    if (tellNotSaved(notSaved, err)) {
        failed = true;
    }
    const bool displaced = options.results && savedTo != resultsPath;
    if (displaced) {
        err << "ovant: " << resultsPath
            << " appeared during the run and was not replaced; the results are saved to " << savedTo
            << "\n";
    }
    noteIdleLimits(sequence.elements, sequence.selectedStandards, err);
    std::vector<std::string> notes;
    const bool shortfall = printOutcomes(sequence.elements, "  ", notices, out, notes);
    out << "run " << sequence.run.outcome << "; results saved to " << savedTo << "\n";
    for (const auto& note : notes) {
        err << "ovant: " << note << "\n";
    }
    const bool problems = reportProblems(*op, err);
    const bool leftOut =
        reportLeftOut(*held, options.operand, "the run went on without what was left out", err);
    if (failed || problems || displaced || shortfall || leftOut) {
        return kExitFailed;
    }
    if (outcome == host::RunOutcome::aborted) {
        return kExitAborted;
    }
    return anyFailed(sequence.elements) ? kExitTestsFailed : kExitOK;
}

// Opens each plug-in's preferences in the host's window; OK after a change saves them.
int preferences(const Options& options, std::ostream& out, std::ostream& err) {
    const auto renderer = makeRenderer(options);
    const auto op = makeOperator(options, err, renderer);
    host::PlugInHost plugIns;
    loadPlugIns(plugIns, options, false);
    {
        const forms::ScopedOperator installed(op);
        for (const auto& plugIn : plugIns.PlugIns()) {
            const auto setup = plugIn->Setup();
            if (!setup || !setup->HasDialog()) {
                out << plugIn->ID() << ": no preferences to edit\n";
                continue;
            }
            try {
                out << plugIn->ID()
                    << (host::editPreferences(setup, plugIn->ID()) ? ": preferences saved\n"
                                                                   : ": preferences not changed\n");
            } catch (const automation::Error& error) {
                throw CommandError("the preferences of " + plugIn->ID() +
                                   " cannot be edited: " + describe(error));
            }
        }
    }
    return reportProblems(*op, err) ? kExitFailed : kExitOK;
}

// A table cell that shows text as it is (separators and braces inside stay text), in bold
// when asked.
std::string cell(const std::string& text, bool bold = false) {
    const std::string escaped = host::escapeReportText(text);
    return bold ? "{\\b " + escaped + "}" : escaped;
}

// Each element prints from the report's defaults, whatever the element before left set.
void resetReportSettings(host::IReport& report) {
    report.FontSize(10);
    report.TextStyle(0);
    report.Indent(0);
    report.TableBorder(0);
    const auto font = report.Font();
    font->Bold(false);
    font->Italic(false);
}

void printTable(host::IReport& report, std::string format, std::string header, std::string body) {
    report.PrintTable(format, header, body, 0, 0, 0);
}

// The run's record; elements of the results that could not be made again are named in it, so
// the PDF never lacks one silently.
void printRunRecord(host::IReport& report, const host::Sequence& sequence,
                    const std::vector<std::string>& leftOut) {
    const host::RunRecord& run = sequence.run;
    std::string notes;
    for (const auto& note : leftOut) {
        notes += "Left out|" + cell(note) + ";";
    }
    printTable(report, "<+2400|<+8400;", "",
               "Template|" + cell(run.templateFile) + ";Started|" + cell(run.started) +
                   ";Finished|" + cell(run.finished) + ";Outcome|" + cell(run.outcome) + ";" +
                   notes);
    if (sequence.equipment.empty()) {
        return;
    }
    std::string body;
    for (const auto& item : sequence.equipment) {
        body += cell(item->Category()) + "|" + cell(item->Model()) + "|" +
                cell(item->SerialNumber()) + "|" + cell(item->FirmwareVersion()) + ";";
    }
    printTable(report, "<+2400|<+3600|<+2400|<+2400;",
               "Equipment|Model|Serial number|Firmware version;", body);
}

// Per element a bold heading (test ID, name, result unless a template's), then what it prints
// itself; a group's heading is followed by its children's, indented, each with what that
// child prints.
void printElements(host::report::PdfReport& pdf, const std::shared_ptr<host::IReport>& report,
                   const std::vector<std::shared_ptr<host::ITestElement>>& elements,
                   const std::string& indent, bool results = true) {
    for (const auto& element : elements) {
        resetReportSettings(pdf);
        const std::string title =
            results ? elementTitle(*element) + ": " + resultText(*element) : elementTitle(*element);
        printTable(
            pdf, "<+2400|<+8400;", "",
            cell(indent + std::to_string(element->TestID()), true) + "|" + cell(title, true) + ";");
        if (const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element)) {
            printElements(pdf, report, container->NewEnum(), indent + "    ", results);
        } else {
            element->PrintReport(report, pdf.Options());
        }
    }
}

// True when the document's root is a template's; a document that does not read is left to
// the load that follows to explain.
bool isTemplateDocument(const std::string& path) {
    try {
        const auto document = host::persistenceService().CreateDocument();
        document->LoadFile(path);
        const auto root = document->RootElement();
        return root && root->Name() == host::kTemplateRoot;
    } catch (const automation::Error&) {
        return false;
    }
}

// A template's report: its file, then per element the heading and what it prints (limits
// and configuration; it has no result).
void printTemplate(host::report::PdfReport& pdf, const std::shared_ptr<host::IReport>& report,
                   const std::string& path, const host::Sequence& sequence) {
    printTable(pdf, "<+2400|<+8400;", "",
               "Template|" + cell(std::filesystem::path(path).filename().string()) + ";");
    printElements(pdf, report, sequence.elements, "", false);
}

int report(const Options& options, std::ostream& out, std::ostream& err) {
    host::PlugInHost plugIns;
    loadPlugIns(plugIns, options, true, &err);
    const bool isTemplate = isTemplateDocument(options.operand);
    const auto held =
        loadDocument(options.operand, isTemplate ? host::kTemplateRoot : host::kResultsRoot, err);
    const host::Sequence& sequence = held->sequence;
    // The PDF is saved by the results' rule when closed: a failed report leaves an earlier
    // file as it was.
    const std::filesystem::path target = *options.pdf;
    std::int32_t pages = 0;
    try {
        host::report::ReportSettings settings;
        settings.title = isTemplate ? "Test configuration" : "Test results";
        settings.subTitle = std::filesystem::path(options.operand).filename().string();
        settings.options = options.reportOptions;
        const auto pdf =
            std::make_shared<host::report::PdfReport>(target, host::languageService(), settings);
        if (isTemplate) {
            printTemplate(*pdf, pdf, options.operand, sequence);
        } else {
            printRunRecord(*pdf, sequence, held->leftOut);
            printElements(*pdf, pdf, sequence.elements, "");
        }
        pages = pdf->PageNumber();
        pdf->Close();
    } catch (const automation::Error& error) {
        throw CommandError("cannot write the report " + target.string() + ": " + describe(error));
    }
    out << "report of " << sequence.elements.size() << " test elements written to "
        << target.string() << " (" << pages << (pages == 1 ? " page" : " pages") << ")\n";
    return reportLeftOut(*held, options.operand,
                         "the report names what was left out in its run record", err)
               ? kExitFailed
               : kExitOK;
}

// The template installed beside the plug-in library: in the lib folder next to the
// program's own folder (<prefix>/bin/ovant, <prefix>/lib). The program is found through
// /proc/self/exe, so a program started through PATH, from any folder, finds it too.
std::filesystem::path installedTemplate() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw CommandError("cannot find the program's folder (/proc/self/exe: " + error.message() +
                           "); give the template with --template FILE");
    }
    return program.parent_path().parent_path() / "lib" / "Ovant Halvex.mpc";
}

// Installs the plug-in's preferences as an installer does: the key, and "Configuration"
// naming the template when it names none, names a file that is gone (a build that moved), or
// another than the one given. Other values stay as they are.
int setup(const Options& options, std::ostream& out) {
    const auto file = std::filesystem::absolute(
        options.templateFile ? std::filesystem::path(*options.templateFile) : installedTemplate());
    try {
        const auto document = host::persistenceService().CreateDocument();
        document->LoadFile(file.string());
        const auto root = document->RootElement();
        if (!root || !root->FindChild("TemplateData", 0)) {
            throw CommandError(file.string() + " is no test template (no TemplateData)");
        }
    } catch (const automation::Error& error) {
        throw CommandError("cannot read the template " + file.string() + ": " + describe(error));
    }
    host::RegistryAccess registry;
    registry.CreateKey(host::HKEY_LOCAL_MACHINE, kHalvexKey);
    const auto current = registry.GetValue("Configuration");
    const auto currentText = current.isEmpty() ? std::string() : current.toString();
    std::error_code error;
    const bool gone = !currentText.empty() && !std::filesystem::exists(currentText, error);
    if (currentText.empty() || gone || (options.templateFile && currentText != file.string())) {
        registry.SetValue("Configuration", automation::Variant(file.string()));
        if (gone) {
            out << "Configuration named " << currentText << ", which does not exist; ";
        }
        out << "Configuration set to " << file.string() << "\n";
    } else {
        out << "Configuration already names " << currentText << "; nothing changed\n";
    }
    return kExitOK;
}

}  // namespace

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
        out << kUsage;
        return kExitOK;
    }
    try {
        const Options options = parseOptions(args);
        if (options.command == "list-tests") {
            return listTests(options, out, err);
        }
        if (options.command == "setup") {
            return setup(options, out);
        }
        if (options.command == "configure") {
            return configure(options, out, err);
        }
        if (options.command == "preferences") {
            return preferences(options, out, err);
        }
        if (options.command == "run") {
            return run(options, out, err);
        }
        return report(options, out, err);
    } catch (const UsageError& error) {
        err << "ovant: " << error.what() << "\n" << kUsage;
        return kExitUsage;
    } catch (const CommandError& error) {
        err << "ovant: " << error.what() << "\n";
        return kExitFailed;
    } catch (const automation::Error& error) {
        err << "ovant: " << describe(error) << "\n";
        return kExitFailed;
    } catch (const std::exception& error) {
        err << "ovant: " << error.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace ovant
