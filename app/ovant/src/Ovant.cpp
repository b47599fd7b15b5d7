#include "Ovant.h"

#include <exception>

#include <automation/error.h>
#include <host/ErrorReporter.h>

#include "CommandLine.h"
#include "CommandSupport.h"
#include "commands/Commands.h"

namespace ovant {

namespace {

int perform(const Options& options, std::ostream& out, std::ostream& err) {
    // Errors go to the log file only when it is a file: a named pipe would hold the command
    // for ever, a folder would lose them without a word, and a document or the registry would
    // be destroyed by them.
    if (const std::string problem = errorLogProblem(options); !problem.empty()) {
        throw CommandError("the error log (OVANT_ERROR_LOG) cannot be written: " + problem);
    }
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
}

}  // namespace

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    setVerbose(false);
    try {
        const auto options = parseCommandLine(args, out);
        if (options) {
            setVerbose(options->verbose);
        }
        const int code = options ? perform(*options, out, err) : kExitOK;
        // What a command prints is what it is for (a list, a run's verdicts): output that could
        // not be written is a failure, whatever the command did.
        if (!out.flush()) {
            err << "ovant: the output could not be written\n";
            return kExitFailed;
        }
        return code;
    } catch (const UsageError& error) {
        err << "ovant: " << error.what() << "\n" << usage(error.command());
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
