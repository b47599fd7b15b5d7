// The command line of `ovant`: what each command takes, how it is read and how it is described.
#pragma once

#include <cstdint>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Ovant.h"

namespace ovant {

// A command line that does not read; ends the command with kExitUsage and the usage of the
// command it names.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    UsageError(const std::string& what, std::string command)
        : std::runtime_error(what), command_(std::move(command)) {}

    const std::string& command() const { return command_; }

  private:
    std::string command_;  // empty when the command line names none
};

// What a command line asks for.
struct Options {
    std::string command;  // "list-tests", "configure", "run", "report", "setup", "preferences"
    std::string operand;  // the file the command works on, for those that take one
    std::vector<std::string> plugIns;  // the default plug-in when none is named
    std::optional<std::string> results;
    std::optional<std::string> operatorScript;
    std::optional<std::string> pdf;
    std::optional<std::string> templateFile;
    std::uint32_t timeoutSeconds = kDefaultRunTimeout;
    std::int32_t reportOptions = kDefaultReportOptions;
    bool gui = false;      // windows for a person
    bool verbose = false;  // every error of a plug-in's load, not only the reason
};

// What a command does with its options, writing to out and err; its exit code.
using CommandFunction = int (*)(const Options& options, std::ostream& out, std::ostream& err);

// The function of the command named (one that parseCommandLine gave).
CommandFunction commandFunction(const std::string& command);

// Reads a command line (the arguments after the program's name). A request for help is
// answered on out and gives no options. Throws UsageError.
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::ostream& out);

// The synopsis of the command (of every command when it is empty or none), and where its
// help is: shown with a usage error.
std::string usage(const std::string& command = {});

}  // namespace ovant
