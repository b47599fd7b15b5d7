#include "Ovant.h"

#include <exception>
#include <streambuf>
#include <string>

#include <automation/error.h>
#include <host/ErrorReporter.h>
#include <platform/dynamic_library.h>
#include <platform/environment_problem.h>
#include <platform/lock_wait.h>

#include "CommandLine.h"
#include "CommandSupport.h"
#include "EndSignals.h"

namespace ovant {

namespace {

// The plug-in's detector library (its instrument library loads it by this name).
constexpr const char* kDetectorLibrary = "libOvantNRDll.so";

// The standard error as the commands write it, a line at a time: bytes that are no part of a
// UTF-8 character (in a file's name, an argument) are shown escaped, never passed raw to the
// terminal.
class PrintableLines final : public std::streambuf {
  public:
    explicit PrintableLines(std::ostream& to) : to_(to) {}
    ~PrintableLines() override { pass(); }
    PrintableLines(const PrintableLines&) = delete;
    PrintableLines& operator=(const PrintableLines&) = delete;

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            line_ += traits_type::to_char_type(c);
            if (line_.back() == '\n') {
                pass();
            }
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        for (std::streamsize i = 0; i < size; ++i) {
            overflow(traits_type::to_int_type(text[i]));
        }
        return size;
    }
    int sync() override {
        pass();
        return to_.flush() ? 0 : -1;
    }

  private:
    void pass() {
        if (!line_.empty()) {
            to_ << automation::printable(line_);
            line_.clear();
        }
    }

    std::ostream& to_;
    std::string line_;
};

int perform(const Options& options, std::ostream& out, std::ostream& err) {
    // Errors go to the log file only when it is a file: a named pipe would hold the command
    // for ever, a folder would lose them without a word, and a document or the registry would
    // be destroyed by them.
    if (const std::string problem = errorLogProblem(options); !problem.empty()) {
        throw CommandError("the error log (OVANT_ERROR_LOG) cannot be written: " + problem);
    }
    const CommandFunction command = commandFunction(options.command);
    if (options.command == "run") {
        return command(options, out, err);  // which holds the signals to end throughout
    }
    // Only a run reaches a detector: the others never load the detector library, which holds
    // the detectors from its load to its unload, so a run started meanwhile finds its own.
    const platform::DynamicLibrary::Withheld detectors(kDetectorLibrary);
    EndSignals signals(EndSignals::Held::duringLockWaits);
    const int code = command(options, out, err);
    // A signal that ended a wait fails the command where the lock is missed; one that came as
    // the lock was taken let the command go on to its end, which it does not count as done.
    if (const int signal = signals.take(); signal != 0) {
        err << "ovant: " << platform::signalName(signal)
            << " came while the command waited for a lock; it went on to its end\n";
        return kExitFailed;
    }
    return code;
}

// A lock another process held that the command went on without (a layer between passed over
// the failure: a message left unregistered, a preference not saved) fails it, told unless what
// the command said tells it already.
int tellLocksNotTaken(int code, const std::string& said, std::ostream& err) {
    for (const auto& text : platform::takeLocksNotTaken()) {
        if (said.find(text) == std::string::npos) {
            err << "ovant: " << text << "\n";
        }
        if (code != kExitUsage) {
            code = kExitFailed;
        }
    }
    return code;
}

// What the environment refused the command (a runtime folder or file it cannot use, memory or
// open files that ran out) and a layer between passed over fails it, told unless what the
// command said tells it already. A run tells its own with its summary.
int tellEnvironmentProblems(int code, const std::string& said, std::ostream& err) {
    for (const auto& problem : platform::takeEnvironmentProblems()) {
        if (said.find(problem.text) == std::string::npos) {
            err << "ovant: " << problem.text << "\n";
        }
        if (code != kExitUsage) {
            code = kExitFailed;
        }
    }
    return code;
}

}  // namespace

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& errTo) {
    PrintableLines lines(errTo);
    std::ostream err(&lines);
    setVerbose(false);
    std::string said;
    int code = kExitOK;
    try {
        const auto options = parseCommandLine(args, out);
        if (options) {
            setVerbose(options->verbose);
        }
        code = options ? perform(*options, out, err) : kExitOK;
        // What a command prints is what it is for (a list, a run's verdicts): output that could
        // not be written is a failure, whatever the command did.
        if (!out.flush()) {
            said =
                "the standard output could not be written (it is closed, full or gone): send it to "
                "a terminal or a file";
            code = kExitFailed;
        }
    } catch (const UsageError& error) {
        err << "ovant: " << error.what() << "\n" << usage(error.command());
        code = kExitUsage;
    } catch (const CommandError& error) {
        said = error.what();
        code = kExitFailed;
    } catch (const automation::Error& error) {
        said = describe(error);
        code = kExitFailed;
    } catch (const std::exception& error) {
        // Memory, open files or threads that ran out are told with the limit to raise.
        said = platform::noteResourceFailure({}) ? std::string() : error.what();
        code = kExitFailed;
    }
    if (!said.empty()) {
        err << "ovant: " << said << "\n";
    }
    return tellEnvironmentProblems(tellLocksNotTaken(code, said, err), said, err);
}

}  // namespace ovant
