#include "CommandSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

#include <automation/object.h>
#include <forms/Application.h>
#include <forms/Form.h>
#include <host/DocumentError.h>
#include <host/ErrorReporter.h>
#include <host/HostErrors.h>
#include <host/IDataDocument.h>
#include <host/IDataDocumentFile.h>
#include <host/IDataElement.h>
#include <host/IElementInfo.h>
#include <host/IPlugIn.h>
#include <host/IResultData.h>
#include <host/ITestContainer.h>
#include <host/LoadLog.h>
#include <host/PersistenceService.h>
#include <host/PlugInTable.h>
#include <host/RegistryAccess.h>
#include <host/TestContainerCore.h>
#include <host/atomic_file.h>
#include <platform/atomic_file.h>
#include <platform/environment_problem.h>
#include <platform/lock_wait.h>
#include <platform/registry.h>

#include "Counted.h"

namespace ovant {

namespace {

bool verboseMessages = false;

// The words of a file error that carries no cause: those of the cause its number stands for.
// Empty for a number that is no file error's.
std::string numberWords(const automation::Error& error) {
    namespace err = automation::err;
    using platform::FileFault;
    const std::pair<std::int32_t, platform::FileCause> standFor[] = {
        {err::kFileNotFound, {FileFault::open, ENOENT, {}, {}, {}}},
        {err::kPathNotFound, {FileFault::folder, ENOENT, {}, {}, {}}},
        {err::kPermissionDenied, {FileFault::open, EACCES, {}, {}, {}}},
        {err::kPathFileAccessError, {FileFault::open, EINVAL, {}, {}, {}}},
        {err::kDiskFull, {FileFault::write, ENOSPC, {}, {}, {}}},
        {err::kDeviceIoError, {FileFault::write, EIO, {}, {}, {}}},
        {err::kFileAlreadyExists, {FileFault::create, EEXIST, {}, {}, {}}},
        {err::kBadFileName, {FileFault::open, ENAMETOOLONG, {}, {}, {}}},
    };
    const auto cause = std::find_if(std::begin(standFor), std::end(standFor),
                                    [&](const auto& pair) { return pair.first == error.number(); });
    return cause == std::end(standFor) ? std::string() : platform::causeWords(cause->second);
}

// An error's reason in words: what a file error means for the file (named before it unless
// the message names it already), a host error without its number and source.
std::string reason(const automation::Error& error, bool nameTheFile) {
    if (const auto& cause = error.fileCause()) {
        const std::string words = platform::causeWords(*cause);
        return nameTheFile && !cause->path.empty() ? cause->path.string() + ": " + words : words;
    }
    if (std::string words = numberWords(error); !words.empty()) {
        return words;
    }
    // A document that does not read names its file first; one refused for its size is well
    // formed.
    if (const auto* document = dynamic_cast<const host::DocumentError*>(&error);
        document != nullptr && !nameTheFile) {
        const host::DocumentFault& fault = document->fault();
        return (fault.kind == host::DocumentFault::Kind::notWellFormed
                    ? "it is not a well-formed XML document: "
                    : "it is refused for its size: ") +
               fault.detail();
    }
    const std::string said = host::errorWords(error.description());
    if (said.empty() || said.ends_with(": ")) {
        return said + "an error without a description (--verbose tells its number and source)";
    }
    return said;
}

// An error as --verbose tells it: "error 53 from Source: description", a host error's number
// in hexadecimal as the error log and the load log write it ("error 0x8004A3FF ...").
std::string numbered(const automation::Error& error) {
    std::ostringstream text;
    text << "error " << host::errorNumberText(error.number());
    if (!error.source().empty()) {
        text << " from " << error.source();
    }
    if (!error.description().empty()) {
        text << ": " << error.description();
    }
    return text.str();
}

// The registry's folder when it is not there and this user cannot make it: the nearest of its
// paths that is there is no folder, or one this user cannot write. Empty otherwise.
std::string unmakeableRegistryFolder() {
    std::filesystem::path folder;
    try {
        folder = platform::Registry::location();
    } catch (const std::exception&) {
        return {};
    }
    std::error_code error;
    for (auto there = folder; !there.empty(); there = there.parent_path()) {
        if (std::filesystem::exists(there, error)) {
            const bool makeable = there == folder || (std::filesystem::is_directory(there, error) &&
                                                      ::access(there.c_str(), W_OK | X_OK) == 0);
            return makeable ? std::string() : folder.string();
        }
        if (there == there.parent_path()) {
            break;
        }
    }
    return {};
}

// Why the system's plug-in may not have come up, as its preferences show it: not installed,
// naming a template that is not there, or a registry that cannot be read. Empty when they
// look sound.
std::string halvexPreferencesHint() {
    // Where they are in the registry only with --verbose: running setup is what mends them.
    const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kHalvexKey;
    const std::string preferences =
        verboseMessages ? "the plug-in's preferences (" + key + ")" : "the plug-in's preferences";
    const std::string namedBy = verboseMessages ? " (named by " + key + " \"Configuration\")"
                                                : std::string(" (named by its preferences)");
    // A registry folder named where it cannot be made: setup would fail there too.
    if (const char* named = std::getenv("OVANT_REGISTRY"); named != nullptr && *named != '\0') {
        if (const std::string words =
                missingParent(named, "OVANT_REGISTRY", "the registry's folder");
            !words.empty()) {
            return preferences + " cannot be found: " + words;
        }
    }
    std::string notInstalled = preferences + " are not installed: run \"ovant setup\" first";
    // A registry folder that this user cannot make (HOME missing or read-only): where it is,
    // and what moves it.
    if (const std::string folder = unmakeableRegistryFolder(); !folder.empty()) {
        notInstalled +=
            ", with OVANT_REGISTRY (or XDG_CONFIG_HOME) naming a folder you can "
            "write: the registry's folder " +
            folder + " cannot be made";
    }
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
            return "the plug-in's template " + file + namedBy +
                   " does not exist: run \"ovant setup --template FILE\" to name one";
        }
        if (kind != std::filesystem::file_type::regular) {
            return "the plug-in's template " + file + namedBy +
                   " is no file: run \"ovant setup\" to name the installed one";
        }
        return {};
    } catch (const automation::Error& error) {
        if (error.number() == host::errors::kRegistryKeyMissing) {
            return notInstalled;
        }
        return preferences + " cannot be read: " + error.description();
    }
}

// What the error log took in since it held before entries, each error once (an error passed
// on is recorded again by every member it passes through), with numbers and sources: the
// first few, the rest counted.
std::string errorsSince(std::size_t before) {
    constexpr std::size_t kMostTold = 20;
    std::string text;
    const auto entries = host::errorReporter().Entries();
    std::set<std::pair<std::int32_t, std::string>> told;
    std::size_t untold = 0;
    for (std::size_t i = std::min(before, entries.size()); i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!told.emplace(entry.number, entry.description).second) {
            continue;
        }
        if (told.size() > kMostTold) {
            ++untold;
            continue;
        }
        text += "  " + std::string(entry.raised ? "raised" : "logged") + " " +
                numbered(automation::Error(entry.number, entry.source, entry.description)) +
                (entry.severity != 0 ? " (severity " + std::to_string(entry.severity) + ")" : "") +
                "\n";
    }
    if (untold > 0) {
        text += "  and " + automation::countText(untold) + " more (the error log holds them all)\n";
    }
    return text;
}

// What the error log and the load log took in while one plug-in loaded.
std::string entriesSince(std::size_t before, const host::LoadLog& log, std::size_t logBefore) {
    std::string text = errorsSince(before);
    if (static_cast<std::size_t>(log.MessageCount()) > logBefore) {
        text += log.Text();
    }
    return text;
}

// What a plug-in passed over while it came up (a class of its template refused, a child that
// could not be made, its preferences not written): the errors it logged and went on from,
// each on err when given, the first few of them. Returns how many.
std::size_t reportPassedOver(const std::string& progId,
                             const std::vector<host::ErrorLogEntry>& logged, std::ostream* err) {
    const std::size_t shown = std::min(logged.size(), automation::kMostNotesOfAKind);
    for (std::size_t i = 0; err != nullptr && i < shown; ++i) {
        const auto& entry = logged[i];
        *err << "ovant: the plug-in " << automation::quoted(progId)
             << " passed over: " << describe(entry.error()) << "\n";
    }
    if (err != nullptr && logged.size() > shown) {
        *err << "ovant: the plug-in " << automation::quoted(progId) << " passed over "
             << automation::countText(logged.size() - shown)
             << " more errors of the same kind (the error log holds them all)\n";
    }
    return logged.size();
}

std::string readScript(const std::string& path) {
    try {
        return host::readWholeFile(path);
    } catch (const automation::Error& error) {
        throw CommandError("cannot read the operator script " + path + ": " +
                           describeNamedFile(error));
    }
}

}  // namespace

void setVerbose(bool verbose) {
    verboseMessages = verbose;
}

bool verbose() {
    return verboseMessages;
}

std::string describe(const automation::Error& error) {
    const std::string words = reason(error, true);
    return verboseMessages ? words + " (" + numbered(error) + ")" : words;
}

std::string describeNamedFile(const automation::Error& error) {
    const std::string words = reason(error, false);
    return verboseMessages ? words + " (" + numbered(error) + ")" : words;
}

std::size_t loadPlugIns(host::PlugInHost& plugIns, const Options& options, bool needTests,
                        std::ostream* err) {
    std::size_t passedOver = 0;
    for (const auto& progId : options.plugIns) {
        const host::LoggedErrors passedOverHere;
        const std::size_t before = host::errorReporter().Entries().size();
        const auto logBefore = static_cast<std::size_t>(plugIns.Log()->MessageCount());
        // Why the load failed: the preferences' fault when they have one, else the first
        // error of the load. The whole chain of errors is told with --verbose (and is in the
        // error log).
        const auto explained = [&](const std::string& what, const automation::Error& error) {
            // The entries first: looking at the preferences logs errors of its own.
            const std::string entries = entriesSince(before, *plugIns.Log(), logBefore);
            const auto logged = host::errorReporter().Entries();
            const std::string hint =
                progId == kDefaultPlugIn ? halvexPreferencesHint() : std::string();
            if (!options.verbose) {
                if (!hint.empty()) {
                    return CommandError(hint);
                }
                const std::string cause =
                    logged.size() > before ? describe(logged[before].error()) : describe(error);
                return CommandError(what + ": " + cause +
                                    (entries.empty() ? "" : " (--verbose tells every error)"));
            }
            std::string text = (hint.empty() ? "" : hint + "\n") + what + ": " + describe(error);
            if (!entries.empty()) {
                text += "\nwhile it loaded:\n" + entries;
            }
            return CommandError(text);
        };
        std::shared_ptr<host::IPlugIn> plugIn;
        try {
            plugIn = plugIns.Load(progId);
        } catch (const automation::Error& error) {
            throw explained("cannot load the plug-in " + automation::quoted(progId), error);
        }
        if (needTests) {
            try {
                automation::objectRef(plugIn->Tests());
            } catch (const automation::Error& error) {
                throw explained("the plug-in " + automation::quoted(progId) + " did not come up",
                                error);
            }
        }
        passedOver += reportPassedOver(progId, passedOverHere.Entries(), err);
    }
    // A lock another process held as they loaded (the registry's, for their preferences; the
    // message bus's, for the detector library's messages) ends the command before it acts
    // without what the lock guarded.
    std::string notTaken;
    for (const auto& text : platform::takeLocksNotTaken()) {
        notTaken += (notTaken.empty() ? "" : "\novant: ") + text;
    }
    if (!notTaken.empty()) {
        throw CommandError(notTaken);
    }
    return passedOver;
}

HeldSequence::~HeldSequence() {
    for (const auto& element : sequence.elements) {
        try {
            element->Terminate();
        } catch (const automation::Error& error) {
            host::errorReporter().LogError(error, "ovant");
        }
    }
}

namespace {

// The root element of the document at path; null when it does not read.
std::shared_ptr<host::IDataElement> rootElementOf(const std::string& path) {
    try {
        const auto document = host::persistenceService().CreateDocument();
        document->LoadFile(path);
        return document->RootElement();
    } catch (const automation::Error&) {
        return nullptr;
    }
}

}  // namespace

std::string documentRoot(const std::string& path) {
    const auto root = rootElementOf(path);
    return root ? root->Name() : std::string();
}

namespace {

// Whether the file begins as a PDF does: its first bytes, through the one reader (which refuses
// what is no file), and no more of it.
bool isPdf(const std::string& path) {
    struct Begins {
        bool pdf;
    };
    constexpr std::string_view kPdf = "%PDF-";
    try {
        host::readWholeFile(path, [kPdf](std::string_view read, bool whole) {
            if (whole || read.size() >= kPdf.size()) {
                throw Begins{read.starts_with(kPdf)};
            }
        });
    } catch (const Begins& begins) {
        return begins.pdf;
    } catch (const automation::Error&) {
        // No longer readable: no other kind to name.
    }
    return false;
}

// Why a document that did not read as rootName is another kind of file the commands know, and
// which command takes it; empty when it is none of them.
std::string otherKindOfFile(const std::string& path, const std::string& rootName,
                            const automation::Error& error) {
    const bool wantsTemplate = rootName == host::kTemplateRoot;
    if (error.number() == host::errors::kDocumentNotWellFormed && isPdf(path)) {
        return std::string("it is a PDF, not ") +
               (wantsTemplate ? "a test template" : "a results file or test template");
    }
    if (error.number() != host::errors::kWrongElement) {
        return {};
    }
    const auto root = rootElementOf(path);
    if (wantsTemplate && root && root->Name() == host::kResultsRoot) {
        return "it is a results file, not a test template; \"ovant report " + path +
               " --pdf OUT\" prints it";
    }
    // A plug-in's own template holds the tests it offers under its TemplateData, whatever
    // its root is called.
    if (root && root->FindChild("TemplateData", 0)) {
        return std::string(
                   "it is a plug-in's template, the tests it offers (\"ovant setup "
                   "--template\" names it), not a test template") +
               (wantsTemplate ? "" : " or results file") +
               "; a test template is a \"TestTemplate\" of the tests to run "
               "(docs/writing-a-job.md, \"Writing your own job\")";
    }
    return {};
}

}  // namespace

std::unique_ptr<HeldSequence> loadDocument(const std::string& path, const char* rootName,
                                           std::ostream& err) {
    const auto log = std::make_shared<host::LoadLog>();
    const std::size_t before = host::errorReporter().Entries().size();
    std::unique_ptr<HeldSequence> held;
    try {
        held = std::make_unique<HeldSequence>(host::loadSequence(path, rootName, log));
    } catch (const automation::Error& error) {
        const std::string other = otherKindOfFile(path, rootName, error);
        // An element of the file that could not be made is told after the file's name, once.
        const auto* inElement = dynamic_cast<const host::DocumentElementError*>(&error);
        const std::string described = inElement != nullptr && inElement->document() == path
                                          ? describeNamedFile(automation::Error(
                                                error.number(), error.source(),
                                                inElement->element() + ": " + inElement->words()))
                                          : describeNamedFile(error);
        throw CommandError("cannot read " + path + ": " +
                           (other.empty() ? described
                            : verbose()   ? other + " (" + numbered(error) + ")"
                                          : other));
    }
    if (log->MessageCount() > 0) {
        err << "ovant: notes on reading " << path << ":\n" << log->Text(verbose());
        if (const std::string logged = verbose() ? errorsSince(before) : ""; !logged.empty()) {
            err << "ovant: errors logged while " << path << " was read:\n" << logged;
        }
    }
    std::string element;  // the outermost section the entry stands in ("Test element: 100")
    for (const auto& entry : log->Entries()) {
        if (entry.section && entry.level == 0) {
            element = entry.text;
        }
        if (entry.kind == host::LoadNote::LeftOut) {
            held->leftOut.push_back(entry.text);
        }
        // What an element passed over is named with it; a value of the run's record that does
        // not read is left out of what is printed.
        if (!entry.section && entry.kind == host::LoadNote::PassedOver) {
            held->passedOver.push_back(
                entry.level > 0 && !element.empty() ? element + ": " + entry.words : std::string());
        }
        if (entry.kind == host::LoadNote::JudgedAgain) {
            held->judgedAgain.push_back(entry.words);
        }
        held->notSaved =
            held->notSaved || (!entry.section && entry.number == host::errors::kElementNotSaved);
    }
    return held;
}

bool reportLeftOut(const HeldSequence& held, const std::string& path, const std::string& effect,
                   std::ostream& err) {
    if (held.leftOut.empty()) {
        return false;
    }
    err << "ovant: " << counted(held.leftOut.size(), "test element", "test elements") << " of "
        << path << (held.leftOut.size() == 1 ? " was" : " were") << " left out (noted above)"
        << (effect.empty() ? "" : "; " + effect) << "\n";
    return true;
}

bool tellPassedOver(std::size_t plugInErrors, const HeldSequence& held, const std::string& path,
                    const std::string& effect, std::ostream& err) {
    if (plugInErrors == 0 && held.passedOver.empty()) {
        return false;
    }
    err << "ovant: what did not read was passed over ("
        << (plugInErrors > 0
                ? !held.passedOver.empty() ? "by the plug-ins and in " + path : "by the plug-ins"
                : "in " + path)
        << ", noted above); " << effect << "\n";
    return true;
}

bool tellJudgedAgain(const HeldSequence& held, const std::string& path, std::ostream& err) {
    if (!held.judgedAgain.empty()) {
        err << "ovant: stored statuses or computed values of " << path
            << " do not follow from their values, readings, set-points and limits (noted "
               "above); the report prints them as judged again and names them in its run "
               "record\n";
    }
    return !held.judgedAgain.empty();
}

std::string missingParent(const std::filesystem::path& folder, const std::string& variable,
                          const std::string& what) {
    const std::filesystem::path named = folder.lexically_normal();
    const std::filesystem::path parent =
        (named.has_filename() ? named : named.parent_path()).parent_path();
    std::error_code error;
    if (parent.empty() || std::filesystem::is_directory(parent, error)) {
        return {};
    }
    const bool there = std::filesystem::exists(std::filesystem::symlink_status(parent, error));
    return variable + " names " + automation::clipped(folder.string()) + " for " + what +
           ", but the folder " + automation::clipped(parent.string()) + " it goes in " +
           (there ? "is no folder" : "does not exist") + ": only " + what +
           " itself is made; name a folder that exists, or make it first";
}

std::shared_ptr<forms::Renderer> makeRenderer(const Options& options) {
    if (!options.gui) {
        return nullptr;
    }
    if (const char* shots = std::getenv("OVANT_GUI_SHOTS"); shots && *shots) {
        // Another user's private folder is never written, as root too: refused before the
        // work, as the other folders the variables name.
        if (struct stat info{}; ::stat(shots, &info) == 0 && S_ISDIR(info.st_mode) &&
                                info.st_uid != ::getuid() && (info.st_mode & 022) == 0) {
            throw CommandError("OVANT_GUI_SHOTS names " + automation::clipped(shots) +
                               " for the pictures' folder, but it belongs to another user "
                               "(uid " +
                               std::to_string(info.st_uid) +
                               "): set OVANT_GUI_SHOTS to a folder of your own");
        }
    }
    try {
        auto renderer = automation::createObjectAs<forms::Renderer>("OvantGui.Session");
        if (const char* shots = std::getenv("OVANT_GUI_SHOTS"); shots && *shots) {
            renderer->setShotsFolder(shots, "OVANT_GUI_SHOTS");
        }
        return renderer;
    } catch (const automation::Error& error) {
        if (error.number() == automation::err::kCannotCreateObject) {
            throw CommandError(
                "the windows cannot be shown: their renderer libOvantGui.so is not there (" +
                describe(error) +
                "); it is built with Qt 6 (installed by scripts/setup.sh) by the command that "
                "builds everything: cmake --build --preset default");
        }
        throw CommandError("the windows cannot be shown: " + describe(error));
    }
}

bool picturesNotSaved(const forms::Renderer* renderer) {
    return renderer != nullptr && renderer->picturesNotSaved() > 0;
}

std::shared_ptr<UnattendedOperator> makeOperator(const Options& options, std::ostream& err,
                                                 const std::shared_ptr<forms::Renderer>& renderer) {
    auto op = std::make_shared<UnattendedOperator>();
    if (renderer) {
        op->setPerson(renderer->person());  // the script first, the person the rest
        if (const std::string platform = renderer->unseenPlatform(); !platform.empty()) {
            err << "ovant: the windows are drawn on the " << platform
                << " platform (QT_QPA_PLATFORM), where no one sees them: what the script does "
                   "not answer waits until the time-out closes it, after "
                << options.timeoutSeconds << " s (--timeout SECONDS)\n";
        }
        if (const std::string where = renderer->networkedPlatform(); !where.empty()) {
            err << "ovant: " << where << "\n";
        }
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

WindowsTimeOut::WindowsTimeOut(std::uint32_t seconds, std::shared_ptr<UnattendedOperator> op)
    : op_(std::move(op)) {
    timer_ = forms::Application::instance().setTimeout(seconds * 1000, [this] {
        passed_ = true;
        op_->stopping();
        closeOpenWindows();
    });
}

WindowsTimeOut::~WindowsTimeOut() {
    forms::Application::instance().killTimer(timer_);
}

bool reportProblems(const UnattendedOperator& op, std::ostream& err,
                    const std::string& windowsClosedBecause) {
    for (const auto& note : op.notes()) {
        err << "ovant: operator: " << note << "\n";
    }
    const bool counted = !windowsClosedBecause.empty() && !verbose() && op.consequences() > 0;
    if (counted) {
        err << "ovant: operator: "
            << ovant::counted(op.consequences(), "window was", "windows were")
            << " closed where the script could not go on, as " << windowsClosedBecause
            << " (--verbose names them)\n";
    }
    for (const auto& problem : op.problems(!counted)) {
        err << "ovant: operator: " << problem << "\n";
    }
    return op.wentWrong();
}

namespace {

// True when a and b are one file: the same file on the disk, or, where one is not there yet,
// the same place once links are followed.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    const bool firstThere = ::stat(a.c_str(), &first) == 0;
    const bool secondThere = ::stat(b.c_str(), &second) == 0;
    if (firstThere && secondThere) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    if (firstThere || secondThere) {
        return false;
    }
    std::error_code error;
    const auto place = [&error](const std::string& path) {
        return std::filesystem::weakly_canonical(platform::outputTarget(path), error);
    };
    const auto placeOfA = place(a);
    return !error && placeOfA == place(b) && !error;
}

// The file the system's plug-in loads its template from, as its preferences name it; empty
// when they name none or cannot be read (the plug-in's load tells why).
std::string plugInTemplate() {
    try {
        const auto file =
            platform::Registry::text(platform::Hive::LocalMachine, kHalvexKey, "Configuration");
        return file ? *file : std::string();
    } catch (const platform::PlatformError&) {
        return {};
    }
}

// The files the command reads.
std::vector<NamedFile> inputFiles(const Options& options) {
    std::vector<NamedFile> files;
    if (!options.operand.empty()) {
        files.push_back({options.command == "report" ? "the file report prints"
                                                     : "the template " + options.command + " reads",
                         options.operand});
    }
    if (options.operatorScript) {
        files.push_back(
            {"the operator script " + options.command + " reads", *options.operatorScript});
    }
    if (options.templateFile) {
        files.push_back({"the template setup reads", *options.templateFile});
    }
    return files;
}

// The files the system keeps whatever the command, but the error log.
std::vector<NamedFile> systemFiles() {
    std::vector<NamedFile> files;
    for (const auto& file : platform::Registry::files()) {
        files.push_back(
            {file.extension() == ".lock" ? "the registry's lock" : "the registry's hive",
             file.string()});
    }
    if (const std::string file = plugInTemplate(); !file.empty()) {
        files.push_back({"the plug-in's template", file});
    }
    return files;
}

// The program's own standard output and error when they are files, or pipes or sockets of no
// name: its progress goes there as it works, so no save may take either (named by the file
// they are, a pipe by the name that reaches it).
std::vector<NamedFile> standardStreamFiles() {
    std::vector<NamedFile> files;
    const std::tuple<int, const char*, const char*> streams[] = {
        {1, "the program's own standard output", "/dev/stdout"},
        {2, "the program's own standard error", "/dev/stderr"}};
    for (const auto& [fd, what, device] : streams) {
        struct stat info {};
        std::error_code error;
        const auto name =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
        if (::fstat(fd, &info) != 0 || error) {
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            files.push_back({std::string(what) + ", where it writes its progress", name.string()});
        } else if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
            if (!name.is_absolute()) {  // "pipe:[N]": no file reaches it but the descriptor
                files.push_back({std::string(what) + " (" +
                                     (S_ISFIFO(info.st_mode) ? "a pipe" : "a socket") +
                                     "), where it writes its progress",
                                 device});
            }
        }
    }
    return files;
}

const NamedFile* findSame(const std::vector<NamedFile>& files, const std::string& path) {
    const auto found = std::find_if(files.begin(), files.end(), [&](const NamedFile& file) {
        return sameFile(file.path, path);
    });
    return found == files.end() ? nullptr : &*found;
}

}  // namespace

std::string keptFileAt(const Options& options, const std::string& path) {
    const auto files = readAndKeptFiles(options);
    const NamedFile* file = findSame(files, path);
    return file == nullptr ? std::string() : automation::clipped(file->path) + ", " + file->what;
}

std::vector<NamedFile> readAndKeptFiles(const Options& options) {
    std::vector<NamedFile> files = inputFiles(options);
    const auto system = systemFiles();
    files.insert(files.end(), system.begin(), system.end());
    if (const auto log = host::errorReporter().LogFile(); !log.empty()) {
        files.push_back({"the error log (OVANT_ERROR_LOG)", log.string()});
    }
    const auto streams = standardStreamFiles();
    files.insert(files.end(), streams.begin(), streams.end());
    return files;
}

void refuseOverwriting(const Options& options, const std::string& outputOption,
                       const std::string& output) {
    const auto files = readAndKeptFiles(options);
    if (const NamedFile* file = findSame(files, output)) {
        throw UsageError(outputOption + " " + automation::clipped(output) + " is " +
                             automation::clipped(file->path) + ", " + file->what +
                             ": writing it would destroy it; name another file",
                         options.command);
    }
}

std::string errorLogProblem(const Options& options) {
    const auto log = host::errorReporter().LogFile();
    if (log.empty()) {
        return {};
    }
    // An output that is the log is refused by the command, as any output over a kept file.
    std::vector<NamedFile> files = inputFiles(options);
    const auto system = systemFiles();
    files.insert(files.end(), system.begin(), system.end());
    const auto streams = standardStreamFiles();
    files.insert(files.end(), streams.begin(), streams.end());
    if (const NamedFile* file = findSame(files, log.string())) {
        return log.string() + " is " + automation::clipped(file->path) + ", " + file->what +
               ": log lines would destroy it";
    }
    return host::errorReporter().LogFileProblem();
}

platform::OutputCheck requireSavable(const std::string& path, const std::string& what,
                                     platform::OutputUse use) {
    try {
        return platform::checkOutput(path, use);
    } catch (const platform::FileError& error) {
        throw CommandError("cannot save " + what + " to " + automation::clipped(path) + ": " +
                           error.reason());
    }
}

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
    const std::filesystem::path folder = p.parent_path().empty() ? "." : p.parent_path();
    return (p.parent_path() / platform::fittingName(folder, std::string_view(name).substr(0, cut),
                                                    "-" + std::to_string(n) + name.substr(cut)))
        .string();
}

std::function<std::filesystem::path()> namesBeside(const Options& options, const std::string& path,
                                                   int first) {
    return [&options, path, n = first]() mutable {
        for (; n <= 1000; ++n) {
            if (std::string name = numberedName(path, n); keptFileAt(options, name).empty()) {
                ++n;
                return std::filesystem::path(name);
            }
        }
        return std::filesystem::path();
    };
}

std::string whyNotReplaced(const platform::OutputCheck& seen, const std::string& when) {
    return seen.file ? "was changed or replaced " + when + " (another program saved to it)"
                     : "appeared " + when;
}

void tellNotKept(const std::string& file, const std::vector<std::string>& notKept,
                 std::ostream& err) {
    for (const std::string& words : notKept) {
        err << "ovant: " << file << ": " << words << "\n";
    }
}

std::string resultText(const host::ITestElement& element) {
    const auto result = element.Result();
    if (!result) {
        return "not run";
    }
    // Short of its exposures, a test is not complete whatever else kept it from a verdict.
    const host::ResultVerdict verdict = result->Verdict();
    return verdict.status == host::kStatusNotEvaluated && host::notComplete(verdict)
               ? "not complete"
               : host::statusText(verdict.status);
}

std::string testName(const host::ITestElement& element) {
    return "test " + std::to_string(element.TestID()) + " (" + elementTitle(element) + ")";
}

bool hasStatus(const host::ITestElement& element, host::ResultStatus status) {
    const auto result = element.Result();
    return result && result->Status() == status;
}

bool holdsElement(const host::ITestElement& element, const std::string& id) {
    const auto* container = dynamic_cast<const host::ITestContainer*>(&element);
    if (container == nullptr || id.empty()) {
        return false;
    }
    const auto children = container->NewEnum();
    return std::any_of(children.begin(), children.end(), [&](const auto& child) {
        return child && (child->ID() == id || holdsElement(*child, id));
    });
}

std::size_t countTests(const std::vector<std::shared_ptr<host::ITestElement>>& elements) {
    std::size_t tests = 0;
    for (const auto& element : elements) {
        const auto container = std::dynamic_pointer_cast<host::ITestContainer>(element);
        tests += container ? countTests(container->NewEnum()) : element ? 1 : 0;
    }
    return tests;
}

bool skippedByTheOperator(const host::ITestElement& element, const host::RunRecord& run) {
    const auto* container = dynamic_cast<const host::ITestContainer*>(&element);
    if (container == nullptr) {
        return run.skipped.contains(element.ID());
    }
    const auto children = container->NewEnum();
    return !children.empty() && std::all_of(children.begin(), children.end(), [&](const auto& c) {
        return c && skippedByTheOperator(*c, run);
    });
}

std::string outcomeText(const host::ITestElement& element, const host::RunRecord& run) {
    if (holdsElement(element, run.stoppedIn)) {
        return run.stopReason.empty() ? "aborted" : run.stopReason;
    }
    if (skippedByTheOperator(element, run)) {
        return kSkippedWord;
    }
    // A verdict beside limits that judged nothing says so where it stands, and a mark of not
    // applicable the failure it passes over.
    std::string word = resultText(element);
    automation::skipOnError([&] {
        const auto result = element.Result();
        const host::ResultVerdict verdict = result ? result->Verdict() : host::ResultVerdict();
        for (const std::string& beside :
             {host::idleLimitsText(verdict), host::failedBeforeMarkedText(verdict)}) {
            word += beside.empty() ? "" : "; " + beside;
        }
    });
    return word;
}

void closeOpenWindows() {
    for (const auto& form : forms::Forms()) {
        if (form->Visible() && !forms::Unload(*form, forms::unloadFromControlMenu)) {
            form->Hide();
        }
    }
}

}  // namespace ovant
