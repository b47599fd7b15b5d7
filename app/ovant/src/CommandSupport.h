// What the commands of `ovant` share: their errors, loading the plug-ins, the documents they
// work on, the operator of their windows and how they name an element.
#pragma once

#include <cstddef>
#include <cstdint>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <automation/error.h>
#include <forms/Renderer.h>
#include <host/ITestElement.h>
#include <host/PlugInHost.h>
#include <host/ResultStatus.h>
#include <host/Sequence.h>
#include <platform/atomic_file.h>

#include "CommandLine.h"
#include "UnattendedOperator.h"

namespace ovant {

// An error that ends a command, with the text to show.
class CommandError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether messages also tell the numbers, sources and classes behind their reasons
// (--verbose); set for each command.
void setVerbose(bool verbose);
bool verbose();

// An error as the commands show it: the reason in words ("t.xml: there is no such file",
// "d: it is a folder, not a file", a document's fault with its line and column), and with
// --verbose its number (a host error's in hexadecimal, as the logs write it), source and
// whole description.
std::string describe(const automation::Error& error);
// The same for a message that names the file already: the reason alone ("there is no such
// file", "it is not a well-formed XML document: ...").
std::string describeNamedFile(const automation::Error& error);

// The plug-in's preferences key; without it (or with it empty) the plug-in loads nothing.
inline constexpr const char* kHalvexKey = "Software\\Quelt\\ovant\\Halvex";

// Loads every plug-in the command names. With needTests, a plug-in must also offer its tests
// (it came up); when one does not, the command ends with the reason: for the system's plug-in
// a fault of its preferences (not installed: a hint at `ovant setup`), else the first error of
// its load; with --verbose also the log entries of the load. Returns how many errors the
// plug-ins logged and went past while they came up (a class of their template refused,
// preferences not written), each shown on err when given.
std::size_t loadPlugIns(host::PlugInHost& plugIns, const Options& options, bool needTests = true,
                        std::ostream* err = nullptr);

// A sequence a command works on. Its elements are terminated when the command is done with
// them, before the plug-ins that made them are torn down.
class HeldSequence {
  public:
    explicit HeldSequence(host::Sequence loaded) : sequence(std::move(loaded)) {}
    HeldSequence(const HeldSequence&) = delete;
    HeldSequence& operator=(const HeldSequence&) = delete;
    ~HeldSequence();

    host::Sequence sequence;
    // The load log's notes of stored elements that could not be made again and were left out.
    std::vector<std::string> leftOut;
    // The load log's notes of what was passed over while the document loaded (a value that
    // does not read, an element of no known name), each after the element it stands in; empty
    // for one of the run's record, which is left out of what is printed.
    std::vector<std::string> passedOver;
    // The load log's notes of stored statuses judged again (their values and limits give
    // another), without their lead.
    std::vector<std::string> judgedAgain;
    // Whether the results hold a note of an element that gave nothing to save.
    bool notSaved = false;
};

// The name of a document's root element; empty when it does not read (its load tells why).
std::string documentRoot(const std::string& path);

// Reads a template or results document (rootName); its load log's notes go to err. A file of
// another kind the commands know (a results file given as a template, a PDF) is named so.
std::unique_ptr<HeldSequence> loadDocument(const std::string& path, const char* rootName,
                                           std::ostream& err);

// An element left out of a document is a problem of the command, which says so last.
bool reportLeftOut(const HeldSequence& held, const std::string& path, const std::string& effect,
                   std::ostream& err);

// Errors a plug-in went past while the plug-ins or the document loaded are a problem of the
// command: what they name was not loaded. Says so last; true when there were any.
bool tellPassedOver(std::size_t plugInErrors, const HeldSequence& held, const std::string& path,
                    const std::string& effect, std::ostream& err);

// Stored statuses that their values and limits, judged again, do not give are a problem of
// the command: the report prints the judgement made now. Says so last; true when there were any.
bool tellJudgedAgain(const HeldSequence& held, const std::string& path, std::ostream& err);

// Words for a folder a variable names for one of the system's own folders that stands in a
// folder that does not exist (no folder but its own is made); empty when its folder is there.
std::string missingParent(const std::filesystem::path& folder, const std::string& variable,
                          const std::string& what);

// The renderer of a windowed run, loaded by identifier so that ovant itself never needs a
// window system; OVANT_GUI_SHOTS names a folder for pictures of the windows.
std::shared_ptr<forms::Renderer> makeRenderer(const Options& options);
// Whether pictures of the windows could not be saved (each told where it failed): output not
// written, exit code 1.
bool picturesNotSaved(const forms::Renderer* renderer);

// The operator of the command's windows: the script of --operator, then the person of a
// windowed command. Windows drawn where no one sees them (the offscreen platform) are said on
// err to be waited on only until the time-out.
std::shared_ptr<UnattendedOperator> makeOperator(const Options& options, std::ostream& err,
                                                 const std::shared_ptr<forms::Renderer>& renderer);

// The time-out of a command's windows (--timeout): once it has passed, the operator stops and
// every window still open is closed as by its close box. While it lives.
class WindowsTimeOut {
  public:
    WindowsTimeOut(std::uint32_t seconds, std::shared_ptr<UnattendedOperator> op);
    ~WindowsTimeOut();
    WindowsTimeOut(const WindowsTimeOut&) = delete;
    WindowsTimeOut& operator=(const WindowsTimeOut&) = delete;

    bool passed() const { return passed_; }

  private:
    std::shared_ptr<UnattendedOperator> op_;
    std::uint64_t timer_ = 0;
    bool passed_ = false;
};

// Shows the message boxes answered for the script and what went wrong for the operator; true
// when the script itself went wrong (UnattendedOperator::wentWrong). Windows closed for want of
// an action that follow from a cause the command names ("no detector answered") are counted,
// and named with --verbose only: that cause, not the script, is why.
bool reportProblems(const UnattendedOperator& op, std::ostream& err,
                    const std::string& windowsClosedBecause = {});

// A file a command reads or the system keeps, as messages name it.
struct NamedFile {
    std::string what;  // "the template run reads", "the registry's hive"; after the path
    std::string path;
};

// The files the command reads, and those the system keeps whatever the command: the
// registry's hives and their locks, the plug-in's template (its preferences' "Configuration"),
// the error log (OVANT_ERROR_LOG).
std::vector<NamedFile> readAndKeptFiles(const Options& options);

// An output over a file the command reads or the system keeps would destroy it (the same file
// however named: through links, another path, a hard link; also one not made yet): refused as
// a command line that does not read, naming both, before anything is read or written.
void refuseOverwriting(const Options& options, const std::string& outputOption,
                       const std::string& output);

// The file the command reads or the system keeps that path is, in words
// ("reg/HKEY_CURRENT_USER.txt, the registry's hive"); empty when none. A results file the run
// picks for itself passes the same checks as one the operator names.
std::string keptFileAt(const Options& options, const std::string& path);

// Why the error log (OVANT_ERROR_LOG) cannot take the command's entries: a file the command
// reads or the system keeps, which log lines would destroy, or one the writer refuses (no
// file, a file of the system ...: ErrorReporter::LogFileProblem). Empty when it can. Makes
// the log file only when it is none of those.
std::string errorLogProblem(const Options& options);

// What a command saves at its end is told to be unsavable before the work starts, not after
// a person has taken every exposure or filled every page: the one writer's rules
// (platform::checkOutput) applied to path, their refusal in the command's words ("cannot save
// the results to FILE: it is a named pipe, not a file"). Returns the file as it stands now,
// the one the save at the end may replace.
platform::OutputCheck requireSavable(const std::string& path, const std::string& what,
                                     platform::OutputUse use = platform::OutputUse::replace);

// The n-th name for an output: path itself, then "-2", "-3" ... before its extension
// (".results.xml" counts as one), the name cut so that it fits its folder.
std::string numberedName(const std::string& path, int n);

// The names beside path from its first-th on (numberedName) that are no file the command
// reads or the system keeps, one a call; empty after the thousandth: where a save keeps its
// content when the file named is not the one it was meant to replace.
std::function<std::filesystem::path()> namesBeside(const Options& options, const std::string& path,
                                                   int first = 2);

// Why a save went beside the file named: "appeared during WHEN" (there was none at the start)
// or "was changed or replaced during WHEN (another program saved to it)".
std::string whyNotReplaced(const platform::OutputCheck& seen, const std::string& when);

// Tells what the file a save replaced had that the file saved in its place does not
// (platform::SaveResult::notKept), one line each: "ovant: FILE: its access list (ACL) was not
// kept ...". The save landed: the command does not fail for it.
void tellNotKept(const std::string& file, const std::vector<std::string>& notKept,
                 std::ostream& err);

// An element's result as a word: "pass", "fail", "not evaluated", "not applicable", "not run".
std::string resultText(const host::ITestElement& element);

// The tests (no groups) of the elements, at any depth.
std::size_t countTests(const std::vector<std::shared_ptr<host::ITestElement>>& elements);

// True when the element has a result and it has that status.
bool hasStatus(const host::ITestElement& element, host::ResultStatus status);

// True when the element is a group that holds, at any depth, the element of that ID.
bool holdsElement(const host::ITestElement& element, const std::string& id);

// The result word of a run's summary and report: a group the run ended in early (its
// stoppedIn) reads how it ended there (its stopReason: "aborted", "stopped by the time-out"
// ...; "aborted" in results that do not say), whatever its children that ran make of it; a test
// the operator skipped, and a group of such tests alone, "skipped by the operator"; any other
// element reads its result, as its library judged it, a pass or fail beside limits that judged
// nothing with their count ("pass; a limit judged nothing").
std::string outcomeText(const host::ITestElement& element, const host::RunRecord& run);

// Whether the operator skipped the test, or every test of the group (run.skipped).
bool skippedByTheOperator(const host::ITestElement& element, const host::RunRecord& run);
inline constexpr const char* kSkippedWord = "skipped by the operator";

// The element's name, the name its plug-in offers its test under, or its test ID.
using host::elementTitle;

// The element as messages name it: "test 100 (Reproducibility)".
std::string testName(const host::ITestElement& element);

// Closes every window showing as by its close box; one that refuses is hidden.
void closeOpenWindows();

}  // namespace ovant
