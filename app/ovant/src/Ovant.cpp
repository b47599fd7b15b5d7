#include "Ovant.h"

#include <exception>

#include <automation/error.h>

#include "CommandLine.h"
#include "CommandSupport.h"
#include "commands/Commands.h"

namespace ovant {

namespace {

int perform(const Options& options, std::ostream& out, std::ostream& err) {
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
    try {
        const auto options = parseCommandLine(args, out);
        return options ? perform(*options, out, err) : kExitOK;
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
