#include "RunSave.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <vector>

#include <host/ErrorReporter.h>
#include <host/LoadLog.h>
#include <host/TestElementCore.h>
#include <host/atomic_file.h>
#include <platform/error.h>
#include <platform/lock_wait.h>
#include <platform/runtime_folder.h>
#include <platform/standard_streams.h>

#include "CommandSupport.h"
#include "RunJudge.h"

namespace ovant::run_steps {

namespace {

// The working folder's former path when it was removed (during the run); empty while it is
// there.
std::string removedWorkingFolder() {
    std::array<char, PATH_MAX> here{};
    if (::getcwd(here.data(), here.size()) != nullptr || errno != ENOENT) {
        return {};
    }
    std::error_code error;
    std::string was = std::filesystem::read_symlink("/proc/self/cwd", error).string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (was.ends_with(kDeleted)) {
        was.resize(was.size() - kDeleted.size());
    }
    return was.empty() ? "of the run" : was;
}

// Why the results could not be saved to name: a name in a working folder that was removed
// is no missing file.
CommandError saveFailure(const std::string& name, const automation::Error& error) {
    const bool missing = error.number() == automation::err::kFileNotFound ||
                         error.number() == automation::err::kPathNotFound;
    const std::string removed =
        missing && std::filesystem::path(name).is_relative() ? removedWorkingFolder() : "";
    return CommandError("cannot save the results to " + name + ": " +
                        (removed.empty() ? describeNamedFile(error)
                                         : "the working folder " + removed + " was removed"));
}

// Saves the results through the one writer: over the file seen at the start (seen.file),
// else as a new file; when the file named is not that one (or is taken), beside it under the
// names the writer is given. Returns the name used; what the file replaced had that the
// results do not is told on err.
std::string saveResults(const std::string& name, const platform::AtomicSaveOptions& save,
                        const host::Sequence& sequence, std::vector<std::string>& notSaved,
                        std::ostream* err = nullptr) {
    try {
        auto saved =
            host::saveSequence(name, host::kResultsRoot, sequence, host::kSaveResult, save);
        notSaved = std::move(saved.notSaved);
        if (err != nullptr) {
            tellNotKept(saved.savedTo, saved.notKept, *err);
        }
        return saved.savedTo;
    } catch (const automation::Error& error) {
        throw saveFailure(name, error);
    }
}

// The results file as it was when the program started: one saved since (by another run started
// with this one, whose save landed before this one looked) is not the file the operator named
// to replace, and is matched by no file, so the save keeps the results beside it.
platform::OutputCheck seenAtStart(platform::OutputCheck seen) {
    const auto started = platform::programStarted();
    if (seen.file && started) {
        const timespec& changed = seen.file->statusChanged;
        if (changed.tv_sec > started->tv_sec ||
            (changed.tv_sec == started->tv_sec && changed.tv_nsec >= started->tv_nsec)) {
            seen.file = platform::FileIdentity{};
        }
    }
    return seen;
}

// Whether the results file named is no longer the one seen when the run began (changed,
// replaced or made meanwhile): the save will keep the results beside it.
bool changedSinceSeen(const std::string& resultsPath, const platform::OutputCheck& seen) {
    try {
        const platform::OutputCheck now =
            platform::checkOutput(resultsPath, platform::OutputUse::replace);
        // A folder replaced is the save's refusal to tell, not another program's save.
        return now.folder == seen.folder && (now.target != seen.target || now.file != seen.file);
    } catch (const platform::FileError&) {
        return false;  // the save tells why
    }
}

// Saves the results as a new file under the first of names that takes it: never over a file
// or through a link; in the folder given (the one seen when the run began), when given, and no
// wider than the file seen. Returns the name used.
std::string saveResultsNew(const std::function<std::filesystem::path()>& names,
                           const host::Sequence& sequence, std::vector<std::string>& notSaved,
                           const platform::OutputCheck* seen = nullptr) {
    const std::string first = names().string();
    if (first.empty()) {
        throw CommandError("no free name");
    }
    platform::AtomicSaveOptions save;
    save.replace = false;
    save.beside = names;
    if (seen != nullptr) {
        save.folder = seen->folder;
        save.newFileMode &= seen->file ? seen->file->mode & 0777 : 0777;
    }
    return saveResults(first, save, sequence, notSaved);
}

// The results of a whole run are not lost to a file made read-only, a folder removed or a
// file-size limit: they are kept under a free name beside the file (FILE-2 ...), else in the
// working folder, else in the runtime folder, each named absolute and saved by the rules of
// the first. Returns the name used; empty when no place takes them, each place's refusal then
// in refused, in the order tried.
std::string keepResultsElsewhere(const Options& options, const std::string& resultsPath,
                                 const platform::OutputCheck& seen, const host::Sequence& sequence,
                                 std::vector<std::string>& notSaved,
                                 std::vector<std::string>& refused) {
    namespace fs = std::filesystem;
    const std::string name = fs::path(resultsPath).filename().string();
    const auto in = [&](const fs::path& folder) {
        return saveResultsNew(namesBeside(options, (folder / name).string(), 1), sequence,
                              notSaved);
    };
    std::vector<std::function<std::string()>> places{
        [&] {
            std::error_code error;
            const fs::path file = fs::absolute(resultsPath, error);
            return saveResultsNew(namesBeside(options, error ? resultsPath : file.string()),
                                  sequence, notSaved, &seen);
        },
        [&] {
            if (const std::string removed = removedWorkingFolder(); !removed.empty()) {
                throw CommandError("the working folder " + removed + " was removed");
            }
            return in(fs::current_path());
        },
        [&] {
            try {
                return in(platform::runtimeFolder());
            } catch (const platform::PlatformError& error) {
                throw CommandError(error.what());
            }
        },
    };
    for (const auto& place : places) {
        try {
            return place();
        } catch (const CommandError& error) {
            refused.emplace_back(error.what());
        } catch (const fs::filesystem_error& error) {
            refused.emplace_back(error.what());
        }
    }
    return {};
}

// What a results file holds, for a run that measured nothing: an earlier run's measurements
// or none; or why it does not read as results (damaged, cut short, another kind of file, no
// memory to read it), when what it holds cannot be told. Its reading's notes and errors are
// not the run's.
struct EarlierResults {
    bool measured = false;
    std::string unread;  // the cause; empty when it reads
};
EarlierResults earlierResults(const std::string& path) {
    try {
        const host::LoggedErrors notTheRuns;
        const auto earlier =
            host::loadSequence(path, host::kResultsRoot, std::make_shared<host::LoadLog>());
        return {measuredIn(earlier.elements), {}};
    } catch (...) {
        return {false, describeNamedFile(automation::currentError())};
    }
}

// Shows the elements a save had to leave out (noted in the file in their place); true when
// there were any.
bool tellNotSaved(const std::vector<std::string>& notes, std::ostream& err) {
    for (const auto& note : notes) {
        err << "ovant: not saved: " << note << "\n";
    }
    return !notes.empty();
}

// A signal that came while the results were saved: the save is finished, the results are
// whole, and the run ends as a signalled run does (its last line says why).
bool tellSignalInSave(EndSignals& signals, const std::string& savedTo, std::ostream& err) {
    const int signal = signals.take();
    if (signal != 0) {
        err << "ovant: " << platform::signalName(signal) << " came while the results were saved; "
            << (savedTo.empty()
                    ? "the results could not be saved anywhere"
                    : "the save was finished: the results in " + savedTo + " are complete")
            << "\n";
    }
    return signal != 0;
}

// Saves the results over the file named, else beside it; when the save refuses, they are kept
// elsewhere (told). The name used goes to saved.to; the elements the save left out to notSaved.
void saveWhereAsked(const RunRequest& request, bool keptEarlier, host::Sequence& sequence,
                    Saved& saved, std::vector<std::string>& notSaved, std::ostream& err) {
    const Options& options = request.commandLine;
    try {
        if (keptEarlier) {
            saved.to = saveResultsNew(namesBeside(options, request.resultsPath), sequence, notSaved,
                                      &request.seen);
        } else {
            platform::AtomicSaveOptions save;
            save.seen = request.seen;
            save.chosenName = !request.resultsNamed;
            save.beside = namesBeside(options, request.resultsPath);
            saved.to = saveResults(request.resultsPath, save, sequence, notSaved, &err);
        }
    } catch (const CommandError& error) {
        // Whatever became of the file, the summary below tells every test's verdict.
        sequence.run.causes.emplace_back("the results could not be saved where asked");
        std::vector<std::string> refused;
        saved.to = keepResultsElsewhere(options, request.resultsPath, request.seen, sequence,
                                        notSaved, refused);
        err << "ovant: " << error.what()
            << (saved.to.empty() ? ", nor beside it, in the working folder or in the runtime "
                                   "folder: the run's results are lost"
                                 : "; the results are kept in " + saved.to)
            << "\n";
        // Why each other place refused them, in the order tried.
        if (saved.to.empty()) {
            for (const std::string& why : refused) {
                err << "ovant: " << why << "\n";
            }
        }
        saved.keptElsewhere = true;
    }
}

}  // namespace

RunRequest requestOf(const Options& options) {
    // A results file named on the command line that exists now is the operator's to replace;
    // one that appears during the run (another run's) is not.
    const std::string resultsPath =
        options.results ? *options.results
                        : std::filesystem::path(options.operand).stem().string() + ".results.xml";
    refuseOverwriting(options, "--results", resultsPath);
    std::error_code ignored;
    const bool replaceResults =
        options.results &&
        std::filesystem::exists(std::filesystem::symlink_status(resultsPath, ignored));
    // Refused before any work; what stands there now is what the save may replace.
    const platform::OutputCheck seen = [&] {
        try {
            return seenAtStart(requireSavable(
                resultsPath, "the results",
                replaceResults ? platform::OutputUse::replace : platform::OutputUse::create));
        } catch (const CommandError&) {
            // A default name made from the template's: a template that cannot be read (no
            // such file, a name too long) is the problem to tell.
            if (!options.results) {
                try {
                    host::readWholeFile(options.operand);
                } catch (const automation::Error& error) {
                    throw CommandError("cannot read " + automation::clipped(options.operand) +
                                       ": " + describeNamedFile(error));
                }
            }
            throw;
        }
    }();
    return {options, options.operand,       resultsPath, options.results.has_value(),
            seen,    options.timeoutSeconds};
}

Saved saveTheResults(const RunRequest& request, host::Sequence& sequence, EndSignals& endSignals,
                     std::ostream& err) {
    Saved saved;
    const platform::OutputCheck& seen = request.seen;
    saved.displacedCause = seen.file ? "the results file was changed or replaced during the run"
                                     : "the results file appeared during the run";
    // The causes the save itself gives are kept in what it saves, so that the report of
    // results kept elsewhere ends as their run did: known before it saves them.
    if (request.resultsNamed && changedSinceSeen(request.resultsPath, seen)) {
        sequence.run.causes.emplace_back(saved.displacedCause);
    }
    // A run that measured nothing (no detector, open files that ran out) replaces only results
    // that hold no measurements: a file that holds some, or that does not read as results, is
    // kept, and its own go beside it.
    const EarlierResults earlier =
        seen.file && !changedSinceSeen(request.resultsPath, seen) && !measuredIn(sequence.elements)
            ? earlierResults(request.resultsPath)
            : EarlierResults{};
    const bool keptEarlier = earlier.measured || !earlier.unread.empty();
    std::vector<std::string> notSaved;
    saveWhereAsked(request, keptEarlier, sequence, saved, notSaved, err);
    saved.unsaved = tellNotSaved(notSaved, err);
    saved.signalled = tellSignalInSave(endSignals, saved.to, err);
    if (keptEarlier && !saved.keptElsewhere) {
        err << "ovant: " << request.resultsPath
            << (earlier.measured ? " holds the measurements of an earlier run"
                                 : " does not read as results (" + earlier.unread + ")")
            << ", and this run measured nothing: it was kept, and this run's results are saved "
               "to "
            << saved.to << "\n";
    }
    saved.displaced = request.resultsNamed && saved.to != request.resultsPath &&
                      !saved.keptElsewhere && !keptEarlier;
    if (saved.displaced) {
        err << "ovant: " << request.resultsPath << " " << whyNotReplaced(seen, "during the run")
            << " and was not replaced; the results are saved to " << saved.to << "\n";
    }
    return saved;
}

}  // namespace ovant::run_steps
