#include "CommandSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <automation/object.h>
#include <forms/Form.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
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
#include <platform/file_kind.h>
#include <platform/lock_wait.h>
#include <platform/registry.h>

#include "Counted.h"

namespace ovant {

namespace {

bool verboseMessages = false;

// What stands in the last parentheses of a text ("x.xml (a folder)"); empty when none do.
std::string lastParenthesis(const std::string& text) {
    if (!text.ends_with(')')) {
        return {};
    }
    const auto open = text.rfind(" (");
    return open == std::string::npos ? std::string()
                                     : text.substr(open + 2, text.size() - open - 3);
}

// An error's reason in words: what a file error means for the file (named before it unless
// the message names it already), a host error without its number and source.
std::string reason(const automation::Error& error, bool nameTheFile) {
    namespace err = automation::err;
    const std::string& text = error.description();
    const std::string detail = lastParenthesis(text);
    std::string words;
    switch (error.number()) {
        case err::kFileNotFound:
            words = "there is no such file";
            break;
        case err::kPathNotFound:
            words = "its folder does not exist";
            break;
        case err::kPermissionDenied:
            words = detail == std::strerror(EROFS) ? "the disk is read-only" : "permission denied";
            break;
        case err::kPathFileAccessError:
            words = detail.starts_with("a ")          ? "it is " + detail + ", not a file"
                    : detail.starts_with("not ")      ? "it is " + detail
                    : detail == std::strerror(EISDIR) ? "it is a folder, not a file"
                                                      : "it cannot be opened as a file";
            break;
        case err::kDiskFull:
            words = "the disk is full";
            break;
        case err::kDeviceIoError:
            words = detail == std::strerror(EFBIG)
                        ? "it would be larger than the process may write (its file-size limit, "
                          "ulimit -f)"
                        : "the disk or device failed" + (detail.empty() ? "" : " (" + detail + ")");
            break;
        case err::kFileAlreadyExists:
            words = "a file of that name is there already";
            break;
        default: {
            const std::string said = host::errorWords(text);
            if (said.empty()) {
                return "an error without a description (--verbose tells its number and source)";
            }
            // A document that does not read names its file first; one refused for its size
            // is well formed.
            constexpr std::string_view kNotWellFormed = " is not a well-formed document: ";
            constexpr std::string_view kTooLong = " is refused for its size: ";
            const auto at = said.find(kNotWellFormed);
            const auto tooLong = said.find(kTooLong);
            if (nameTheFile || (at == std::string::npos && tooLong == std::string::npos)) {
                return said;
            }
            return at != std::string::npos
                       ? "it is not a well-formed XML document: " +
                             said.substr(at + kNotWellFormed.size())
                       : "it is refused for its size: " + said.substr(tooLong + kTooLong.size());
        }
    }
    // The run-time's file errors: "<what>: <file>" and the system's reason in parentheses.
    const auto named = text.find(": ");
    std::string file = named == std::string::npos ? std::string() : text.substr(named + 2);
    if (!detail.empty() && file.ends_with(" (" + detail + ")")) {
        file.resize(file.size() - detail.size() - 3);
    }
    return nameTheFile && !file.empty() ? file + ": " + words : words;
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
    const std::string notInstalled = preferences + " are not installed: run \"ovant setup\" first";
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
        *err << "ovant: the plug-in " << automation::quoted(progId) << " passed over: "
             << describe(automation::Error(entry.number, entry.source, entry.description)) << "\n";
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
                    logged.size() > before
                        ? describe(automation::Error(logged[before].number, logged[before].source,
                                                     logged[before].description))
                        : describe(error);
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

bool isPdf(const std::string& path) {
    char start[5] = {};
    std::ifstream file(path, std::ios::binary);
    return file.read(start, sizeof start) && std::string_view(start, sizeof start) == "%PDF-";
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
               "; a test template is a \"TestTemplate\" of the tests to run (docs/host.md, "
               "\"Writing your own job\")";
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
        throw CommandError("cannot read " + path + ": " +
                           (other.empty() ? describeNamedFile(error)
                            : verbose()   ? other + " (" + numbered(error) + ")"
                                          : other));
    }
    if (log->MessageCount() > 0) {
        err << "ovant: notes on reading " << path << ":\n" << log->Text(verbose());
        if (const std::string logged = verbose() ? errorsSince(before) : ""; !logged.empty()) {
            err << "ovant: errors logged while " << path << " was read:\n" << logged;
        }
    }
    for (const auto& entry : log->Entries()) {
        if (!entry.section && entry.text.starts_with(host::kLeftOutNote)) {
            held->leftOut.push_back(entry.text);
        }
        held->passedOver =
            held->passedOver || (!entry.section && entry.text.starts_with(host::kPassedOverNote));
        if (!entry.section && entry.text.starts_with(host::kJudgedAgainNote)) {
            held->judgedAgain.push_back(
                entry.text.substr(std::string_view(host::kJudgedAgainNote).size()));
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
    if (plugInErrors == 0 && !held.passedOver) {
        return false;
    }
    err << "ovant: what did not read was passed over ("
        << (plugInErrors > 0
                ? held.passedOver ? "by the plug-ins and in " + path : "by the plug-ins"
                : "in " + path)
        << ", noted above); " << effect << "\n";
    return true;
}

bool tellJudgedAgain(const HeldSequence& held, const std::string& path, std::ostream& err) {
    if (!held.judgedAgain.empty()) {
        err << "ovant: stored statuses of " << path
            << " do not follow from their values and limits (noted above); the report prints "
               "them as judged again and names them in its run record\n";
    }
    return !held.judgedAgain.empty();
}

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

bool reportProblems(const UnattendedOperator& op, std::ostream& err,
                    const std::string& windowsClosedBecause) {
    for (const auto& note : op.notes()) {
        err << "ovant: operator: " << note << "\n";
    }
    const auto problems = op.problems();
    const auto& windows = op.windowProblems();
    const bool counted = !windowsClosedBecause.empty() && !verbose() && !windows.empty();
    if (counted) {
        err << "ovant: operator: " << ovant::counted(windows.size(), "window was", "windows were")
            << " closed where the script could not go on, as " << windowsClosedBecause
            << " (--verbose names them)\n";
    }
    for (const auto& problem : problems) {
        if (!counted || std::find(windows.begin(), windows.end(), problem) == windows.end()) {
            err << "ovant: operator: " << problem << "\n";
        }
    }
    return !problems.empty();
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
    const auto place = [&](const std::string& path) {
        try {
            return std::filesystem::weakly_canonical(platform::saveTarget(path), error);
        } catch (const platform::FileError&) {
            return std::filesystem::path();  // a loop of links: no place
        }
    };
    const auto placeOfA = place(a);
    return !placeOfA.empty() && placeOfA == place(b);
}

// The file the system's plug-in loads its template from, as its preferences name it; empty
// when they name none or cannot be read (the plug-in's load tells why).
std::string plugInTemplate() {
    try {
        const auto file =
            platform::Registry::text(platform::Hive::LocalMachine, kHalvexKey, "Configuration");
        return file && !file->empty() ? host::formatService().NormalizePath(*file) : std::string();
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

const NamedFile* findSame(const std::vector<NamedFile>& files, const std::string& path) {
    const auto found = std::find_if(files.begin(), files.end(), [&](const NamedFile& file) {
        return sameFile(file.path, path);
    });
    return found == files.end() ? nullptr : &*found;
}

// A file the system runs from, known by device and inode so that every name of it counts.
struct RunFile {
    dev_t device;
    ino_t inode;
    std::string path;
};

// The files the running system is made of: its program, and every file it has mapped (its
// libraries, the plug-ins and renderer it loaded). A mapped file is known both by the device
// and inode the mapping names and by its path's now.
std::vector<RunFile> runFiles() {
    std::vector<RunFile> files;
    const auto add = [&files](const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            files.push_back({info.st_dev, info.st_ino, path});
        }
    };
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    add("/proc/self/exe");
    if (!files.empty()) {
        files.back().path = program;
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // address perms offset major:minor inode path
        std::istringstream fields(line);
        std::string address;
        std::string perms;
        std::string offset;
        std::string device;
        unsigned long long inode = 0;
        if (!(fields >> address >> perms >> offset >> device >> inode) || inode == 0) {
            continue;
        }
        std::string path;
        std::getline(fields >> std::ws, path);
        const auto colon = device.find(':');
        if (path.empty() || path.front() != '/' || colon == std::string::npos) {
            continue;  // no file: the heap, the stack, an anonymous mapping
        }
        const auto major = std::strtoul(device.substr(0, colon).c_str(), nullptr, 16);
        const auto minor = std::strtoul(device.substr(colon + 1).c_str(), nullptr, 16);
        files.push_back({makedev(major, minor), static_cast<ino_t>(inode), path});
        add(path);
    }
    return files;
}

}  // namespace

std::string systemFileAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    const auto files = runFiles();
    const auto found = std::find_if(files.begin(), files.end(), [&](const RunFile& file) {
        return file.device == info.st_dev && file.inode == info.st_ino;
    });
    if (found == files.end()) {
        return {};
    }
    return automation::clipped(found->path) +
           (found == files.begin() ? ", the program itself" : ", a library the program has loaded");
}

std::string keptFileAt(const Options& options, const std::string& path) {
    const auto files = readAndKeptFiles(options);
    if (const NamedFile* file = findSame(files, path)) {
        return automation::clipped(file->path) + ", " + file->what;
    }
    return systemFileAt(path);
}

std::vector<NamedFile> readAndKeptFiles(const Options& options) {
    std::vector<NamedFile> files = inputFiles(options);
    const auto system = systemFiles();
    files.insert(files.end(), system.begin(), system.end());
    if (const auto log = host::errorReporter().LogFile(); !log.empty()) {
        files.push_back({"the error log (OVANT_ERROR_LOG)", log.string()});
    }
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
    if (const NamedFile* file = findSame(files, log.string())) {
        return log.string() + " is " + automation::clipped(file->path) + ", " + file->what +
               ": log lines would destroy it";
    }
    if (const std::string own = systemFileAt(log.string()); !own.empty()) {
        return log.string() + " is " + own + ": log lines would break the system";
    }
    return host::errorReporter().LogFileProblem();
}

void requireSavable(const std::string& path, const std::string& what, bool replaces) {
    namespace fs = std::filesystem;
    // A save that does not replace makes its name itself: whatever stands there (a link
    // included) is saved beside. One that replaces writes a link through, but never makes a
    // new file at the end of a link.
    if (const std::string own = replaces ? systemFileAt(path) : ""; !own.empty()) {
        throw CommandError("cannot save " + what + " to " + path + ": it is " + own +
                           ": writing it would break the system; name another file");
    }
    const fs::path target = replaces ? platform::saveTarget(path) : fs::path(path);
    struct stat info {};
    const bool exists = replaces ? ::stat(target.c_str(), &info) == 0
                                 : ::lstat(target.c_str(), &info) == 0 && !S_ISLNK(info.st_mode);
    if (replaces && !exists && fs::is_symlink(path)) {
        throw CommandError("cannot save " + what + " to " + path + ": it is a link to " +
                           target.string() +
                           ", which does not exist; a new file is not made through a link");
    }
    if (exists && !S_ISREG(info.st_mode)) {
        throw CommandError("cannot save " + what + " to " + path + ": it is " +
                           platform::fileKind(info.st_mode) + ", not a file");
    }
    // Refused as the save would refuse it, only after the whole run.
    if (replaces && exists && !platform::replaceable(info, target)) {
        throw CommandError("cannot save " + what + " to " + path +
                           ": it is read-only (it has no write permission)");
    }
    std::error_code ignored;
    const fs::path parent = target.parent_path();
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    if (::stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        throw CommandError("cannot save " + what + " to " + path + ": " + folder.string() + " is " +
                           (S_ISREG(info.st_mode) ? "a file" : platform::fileKind(info.st_mode)) +
                           ", not a folder");
    }
    if (!fs::is_directory(folder, ignored)) {
        throw CommandError("cannot save " + what + " to " + path + ": the folder " +
                           folder.string() + " does not exist");
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw CommandError("cannot save " + what + " to " + path + ": the folder " +
                           folder.string() + " does not take new files");
    }
}

std::string resultText(const host::ITestElement& element) {
    const auto result = element.Result();
    if (!result) {
        return "not run";
    }
    return host::statusText(result->Status());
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

bool holdsTestNotEvaluated(const host::ITestElement& element) {
    const auto* container = dynamic_cast<const host::ITestContainer*>(&element);
    if (container == nullptr) {
        return false;
    }
    const auto children = container->NewEnum();
    return std::any_of(children.begin(), children.end(), [](const auto& child) {
        if (!child) {
            return false;
        }
        if (dynamic_cast<const host::ITestContainer*>(child.get()) != nullptr) {
            return holdsTestNotEvaluated(*child);
        }
        bool notEvaluated = false;
        automation::skipOnError([&] {
            const auto result = child->Result();
            notEvaluated = result && result->Status() == host::kStatusNotEvaluated;
        });
        return notEvaluated;
    });
}

std::string outcomeText(const host::ITestElement& element, const host::RunRecord& run) {
    if (holdsElement(element, run.stoppedIn)) {
        return run.stopReason.empty() ? "aborted" : run.stopReason;
    }
    return hasStatus(element, host::kStatusPass) && holdsTestNotEvaluated(element)
               ? "not evaluated"
               : resultText(element);
}

void closeOpenWindows() {
    for (const auto& form : forms::Forms()) {
        if (form->Visible() && !forms::Unload(*form, forms::unloadFromControlMenu)) {
            form->Hide();
        }
    }
}

}  // namespace ovant
