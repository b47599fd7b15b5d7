/*
 * Turns ovant's command line into an Options value, writes help instead, or throws a UsageError;
 * it runs no command itself. parseCommandLine moves options that stand before the command behind
 * it, then has a Grammar, built on CLI11, read the words and check what the parser leaves open.
 * Two tables feed both parsing and help: one tells how each option is written, the other what each
 * command takes, does and says about itself. With the parsed command's name a caller gets its
 * function from commandFunction, and after a refused line the text to show from usage.
 */
#include "CommandLine.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

#include <automation/error.h>
#include <platform/decimal.h>

#include "commands/Commands.h"

namespace ovant {

namespace {

// Help lines are wrapped to this width.
constexpr std::size_t kHelpWidth = 80;
// Descriptions start at this column, which leaves 80 - 24 = 56 characters a line for their wrapped
// text.
constexpr std::size_t kHelpColumn = 24;

// An option some command takes.
struct OptionSpec {
    const char* name;
    const char* value;  // the value's name; nullptr for a flag
    bool repeats;       // may be given more than once
    // Stays null for an option without a short form, so callers must test it before use.
    const char* shortName = nullptr;
};

// Grammar looks up each option named in a CommandSpec here and uses the row at once, so a command
// can only list options that have one. A new option also needs its branch in Grammar::options,
// which copies the parsed value into Options.
constexpr OptionSpec kOptionSpecs[] = {
    {"--verbose", nullptr, false, "-v"},
    {"--plugin", "PROGID", true},
    {"--gui", nullptr, false},
    {"--operator", "SCRIPT", false},
    {"--timeout", "SECONDS", false},
    {"--results", "FILE", false},
    {"--pdf", "FILE", false},
    {"--options", "BITS", false},
    {"--template", "FILE", false},
};

// Matches a whole long or short name, so any "=value" must be cut off first. The null result
// doubles as the test for a word that is no option; -h and --help are not in the table and give
// null too.
const OptionSpec* findOptionSpec(const std::string& name) {
    const auto found =
        std::find_if(std::begin(kOptionSpecs), std::end(kOptionSpecs), [&](const OptionSpec& spec) {
            return name == spec.name || (spec.shortName != nullptr && name == spec.shortName);
        });
    return found == std::end(kOptionSpecs) ? nullptr : found;
}

// A command: how it reads, what it does, and what each of its options does for it.
struct CommandSpec {
    std::string name;
    CommandFunction perform;
    std::string synopsis;  // after "ovant "; a line break where it goes on
    std::string summary;   // its line in the list of commands
    std::string description;
    std::string operand;  // the name of the file it takes; empty when it takes none
    std::string operandHelp;
    std::vector<std::pair<std::string, std::string>> options;  // name, what it does
};

// The --plugin text, shared by the commands and the program's own help. It is put together at run
// time so that it names the current default.
std::string plugInHelp() {
    return std::string(
               "loads this plug-in, named Library.Class (repeat for more); any --plugin "
               "replaces the default ") +
           kDefaultPlugIn;
}

constexpr const char* kVerboseHelp =
    "tells the error numbers, sources and classes behind each message and, when a plug-in "
    "does not load, every error of its load, not only the reason";

// Takes its limits from the constants that timeoutValue and the commands' defaults rest on, so the
// help cannot drift from the check.
std::string timeoutRange() {
    return "whole seconds from 1 to " + std::to_string(kMaxRunTimeout) + ", default " +
           std::to_string(kDefaultRunTimeout);
}

// The table is built at the first call and lives until the program ends. Grammar keeps pointers to
// its entries, so it must stay a static that nobody changes. Its order is the order of the
// synopses and of the commands in the help.
const std::vector<CommandSpec>& commandSpecs() {
    constexpr const char* kOperatorHelp =
        "answers the windows from this script (one entry a line; see docs/host.md); a window "
        "it does not answer is closed as by its close box, a problem of the command; default: "
        "no script, so every window is closed so (with --gui the person answers them)";
    constexpr const char* kGuiHelp =
        "shows the windows to a person: the script answers what it names, the person the rest";
    static const std::vector<CommandSpec> specs{
        {"list-tests",
         listTests,
         "list-tests [--verbose] [--plugin PROGID]...",
         "lists each plug-in and the tests it offers",
         "Lists each plug-in's ID, name and version, then the tests it offers, one a line as "
         "test ID and name (a group's children indented).",
         "",
         "",
         {{"--verbose", kVerboseHelp}, {"--plugin", plugInHelp()}}},
        {"configure",
         configure,
         "configure TEMPLATE [--gui] [--operator SCRIPT] [--timeout SECONDS]\n"
         "[--verbose] [--plugin PROGID]...",
         "opens each test's configuration page; saves the template when one changed",
         "Opens the configuration page of each test of the template, in template order and the "
         "tests inside groups too, and saves the template when a page changed its test's "
         "configuration.",
         "TEMPLATE",
         "the test template to configure; saved in place",
         {{"--gui", kGuiHelp},
          {"--operator", kOperatorHelp},
          {"--timeout",
           "closes the windows after this many seconds: the test being configured keeps what "
           "it had, the changes before it are saved and the command ends with exit code 1; " +
               timeoutRange()},
          {"--verbose", kVerboseHelp},
          {"--plugin", plugInHelp()}}},
        {"run",
         run,
         "run TEMPLATE [--gui] [--results FILE] [--operator SCRIPT]\n"
         "[--timeout SECONDS] [--verbose] [--plugin PROGID]...",
         "performs a template's tests and saves the results",
         "Performs the template's tests, shows each stored exposure, prints each test's result "
         "(pass, fail, not evaluated, not applicable or not run) and saves the results, also "
         "when the run is aborted, stopped by its time-out, by SIGTERM, SIGHUP or SIGINT, by "
         "the loss of its display, or by an error.",
         "TEMPLATE",
         "the test template to run",
         {{"--gui", kGuiHelp},
          {"--results",
           "saves the results to FILE, replacing one that is there when the run starts; "
           "default: the template's name with .results.xml in the current folder (-2, -3 ... "
           "before it when that exists)"},
          {"--operator", kOperatorHelp},
          {"--timeout",
           "stops the run after this many seconds as the operator stops it; the results are "
           "saved and the command ends with exit code 1; " +
               timeoutRange()},
          {"--verbose", kVerboseHelp},
          {"--plugin", plugInHelp()}}},
        {"report",
         report,
         "report RESULTS|TEMPLATE --pdf FILE [--options BITS]\n[--verbose] [--plugin PROGID]...",
         "prints results, or a template's configurations, to a PDF",
         "Prints a results file to a PDF: the run's record and equipment, then each test's "
         "heading (test ID, name, result) and what it prints. Given a template, prints each "
         "test's configuration; limits print beside the rows of results.",
         "RESULTS|TEMPLATE",
         "a results file of run, or a test template",
         {{"--pdf",
           "writes the report to FILE (required); a report that fails leaves an earlier FILE "
           "as it was"},
          {"--options",
           "what the tests print, the sum of 2 (limit columns and standards), 4 (survey "
           "pages), 8 (waveforms) and 16 (only what failed); 0 or such a sum, default " +
               std::to_string(kDefaultReportOptions)},
          {"--verbose", kVerboseHelp},
          {"--plugin", plugInHelp()}}},
        {"setup",
         [](const Options& options, std::ostream& out, std::ostream&) {
             // setup takes no error stream, so this lambda drops the third argument to give it the
             // signature of the other commands.
             return setup(options, out);
         },
         "setup [--template FILE] [--verbose]",
         "installs the plug-in's preferences; run it once before the first run",
         "Installs the plug-in's preferences as an installer does: names the template the "
         "plug-in loads when they name none or one that is gone, or when --template names "
         "another. Leaves every other value alone; running it again changes nothing.",
         "",
         "",
         {{"--template",
           "the template the plug-in loads; default: Ovant Halvex.mpc in the lib folder beside "
           "the program's folder"},
          {"--verbose", kVerboseHelp}}},
        {"preferences",
         preferences,
         "preferences [--gui] [--operator SCRIPT] [--timeout SECONDS]\n[--verbose] "
         "[--plugin PROGID]...",
         "opens each plug-in's preferences; OK after a change saves them",
         "Opens each plug-in's preferences page in a window; OK after a change saves them, "
         "Cancel or the close box saves nothing.",
         "",
         "",
         {{"--gui", kGuiHelp},
          {"--operator", kOperatorHelp},
          {"--timeout",
           "closes the windows after this many seconds: nothing is saved and the command ends "
           "with exit code 1; " +
               timeoutRange()},
          {"--verbose", kVerboseHelp},
          {"--plugin", plugInHelp()}}},
    };
    return specs;
}

// The exit codes a command can give; of every command when it is empty.
// report ends as the run of the results it prints did.
std::string exitCodes(const std::string& command) {
    const bool all = command.empty();
    const bool run = command == "run";
    const bool report = command == "report";
    // These are the commands that take --operator, so for them exit code 1 can also come from the
    // script.
    const bool operated = run || command == "configure" || command == "preferences";
    std::string text = "Exit codes:\n";
    text += all      ? "  0  done; for run and report: completed, and no test failed\n"
            : run    ? "  0  completed, and no test failed\n"
            : report ? "  0  done: the results' run completed, and no test failed\n"
                     : "  0  done\n";
    // help gets no line for code 1, so its list is just 0 and 2.
    if (command != "help") {
        text += all || operated
                    ? "  1  an error, or the operator script went wrong (reason on the standard "
                      "error)\n"
                    : "  1  an error (reason on the standard error)\n";
    }
    text += "  2  a command line that does not read";
    // Codes 3 and 4 come from a run's outcome. setup, for instance, ends its list at 2, while the
    // program's help shows both with a prefix naming the commands they belong to.
    if (all || run) {
        const std::string prefix = all ? "run and report: " : "";
        text += "\n  3  " + prefix + "aborted by the operator (results saved)";
        text += "\n  4  " + prefix + "completed, and a test failed its limits (results saved)";
    } else if (report) {
        text += "\n  3  the results' run was aborted by the operator";
        text += "\n  4  the results' run completed, and a test failed its limits";
    }
    return text;
}

// Breaks text into lines of at most width characters at spaces.
std::string wrapped(const std::string& text, std::size_t width) {
    std::string result;
    std::size_t lineLength = 0;
    std::istringstream words(text);
    std::string word;
    // Reading word by word drops the spacing of the text: runs of spaces and line breaks each
    // become one space or one new break.
    while (words >> word) {
        // The 1 is the space before the word. At width 56, a line of 50 takes a word of 5 (50 + 1
        // + 5 = 56) but sends one of 6 to the next line. A word longer than the width is not cut
        // and stands on a line of its own.
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            result += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            result += ' ';
            ++lineLength;
        }
        result += word;
        lineLength += word.size();
    }
    return result;
}

// The program's help names the options most commands take, which may stand before the command.
std::string optionsBeforeTheCommand() {
    std::ostringstream out;
    out << wrapped(
               "A command's options may also stand before it (\"ovant --verbose run "
               "t.xml\"); those most commands take:",
               kHelpWidth)
        << "\n";
    // The option names are written out by hand here because these entries are only printed; the
    // parser knows the options through the commands. A change to their spelling in the table must
    // be repeated here.
    const std::pair<const char*, std::string> options[] = {
        {"-v,--verbose", std::string("(every command) ") + kVerboseHelp},
        {"--plugin PROGID", "(every command but setup) " + plugInHelp()},
    };
    for (const auto& [name, help] : options) {
        // format_help pads the name to the column and indents further lines to it, so the text is
        // wrapped to the remaining width beforehand.
        CLI::detail::format_help(out, name, wrapped(help, kHelpWidth - kHelpColumn), kHelpColumn);
    }
    return out.str();
}

// A command's synopsis after prefix, its further lines indented to its first option.
std::string synopsis(const CommandSpec& spec, const std::string& prefix) {
    const std::string start = prefix + "ovant ";
    // Further lines start below the word after the command: for "usage: ovant run " that is 13 + 3
    // + 1 = 17 spaces.
    const std::string indent(start.size() + spec.name.size() + 1, ' ');
    std::string text = start;
    for (const char c : spec.synopsis) {
        text += c;
        if (c == '\n') {
            text += indent;
        }
    }
    return text + "\n";
}

// The synopsis of every command.
std::string synopses() {
    std::string text;
    for (const auto& spec : commandSpecs()) {
        // Only the first synopsis finds text empty and gets "usage: "; the others get seven
        // spaces, the same width, so that the commands line up.
        text += synopsis(spec, text.empty() ? "usage: " : "       ");
    }
    // help has no entry in commandSpecs, so its line is added by hand.
    return text + "       ovant help [COMMAND]\n";
}

// The help of ovant and of each command: the synopsis as usage, texts wrapped to the width.
class HelpFormatter : public CLI::Formatter {
  public:
    // operand: what a command's operand is called ("File", help's "Command").
    explicit HelpFormatter(const std::string& operand = "File") {
        column_width(kHelpColumn);
        // CLI11 heads the list of operands with "Positionals"; this puts the given word there
        // instead.
        label("Positionals", operand);
    }

    // Replaces CLI11's generated usage line. The app without a parent is ovant itself and gets
    // every synopsis, a command gets its own, and what is left is help, which has no spec.
    std::string make_usage(const CLI::App* app, std::string) const override {
        if (app->get_parent() == nullptr) {
            return synopses();
        }
        for (const auto& spec : commandSpecs()) {
            if (spec.name == app->get_name()) {
                return synopsis(spec, "usage: ");
            }
        }
        return "usage: ovant " + app->get_name() + " [COMMAND]\n";
    }

    std::string make_description(const CLI::App* app) const override {
        const std::string description = app->get_description();
        // An empty description gives no text at all, so that it leaves no blank lines behind.
        return description.empty() ? std::string() : wrapped(description, kHelpWidth) + "\n\n";
    }

    // The list of commands shows each one's summary (its help, the whole description).
    std::string make_subcommand(const CLI::App* sub) const override {
        // help is the one command without a spec.
        std::string summary = "describes the commands, or the one named";
        for (const auto& spec : commandSpecs()) {
            if (spec.name == sub->get_name()) {
                summary = spec.summary;
            }
        }
        std::ostringstream out;
        CLI::detail::format_help(out, sub->get_name(), wrappedToColumn(summary), column_width_);
        return out.str();
    }

    std::string make_option_desc(const CLI::Option* option) const override {
        return wrappedToColumn(option->get_description());
    }

  private:
    // format_help indents each line after the first to the column.
    static std::string wrappedToColumn(const std::string& text) {
        return wrapped(text, kHelpWidth - kHelpColumn);
    }
};

// The first option of a command line that the command does not take, as an error.
UsageError notTaken(const std::string& argument, const std::string& command) {
    // Only the name goes into the message: "--pdf=x.pdf" is reported as --pdf.
    const std::string name = argument.substr(0, argument.find('='));
    // A name in the table belongs to some other command, which helps the user more than hearing
    // that it is unknown.
    if (findOptionSpec(name) != nullptr) {
        return UsageError(automation::clipped(name) + " is an option that " +
                          automation::clipped(command) + " does not take");
    }
    return UsageError("unknown option " + automation::clipped(name));
}

// An option whose value names a file.
bool takesFile(const OptionSpec& option) {
    return option.value != nullptr &&
           (std::string_view(option.value) == "FILE" || std::string_view(option.value) == "SCRIPT");
}

// A single "-" counts as a file, but "--" passes as an option, so callers that treat "--" as a
// marker must test for it before they ask this.
bool looksLikeOption(const std::string& argument) {
    return argument.size() > 1 && argument.front() == '-';
}

std::uint32_t timeoutValue(const std::string& value) {
    const auto seconds = platform::readWholeNumber(value, kMaxRunTimeout);
    // An empty result means the text is no whole number or is above the maximum. 0 does read as a
    // number, so it needs the second test.
    if (!seconds || *seconds < 1) {
        throw UsageError("--timeout takes whole seconds from 1 to " +
                         std::to_string(kMaxRunTimeout) + ", not " + automation::quoted(value));
    }
    return *seconds;
}

std::int32_t reportOptionsValue(const std::string& value) {
    // The bits add up to 30, the largest value that can pass.
    constexpr std::int32_t kKnownBits = 2 | 4 | 8 | 16;
    const auto read = platform::readWholeNumber(value, std::numeric_limits<std::int32_t>::max());
    if (!read) {
        // Text made of digits alone that still did not read is too large a number, so it is told
        // as out of range and not as something that is no number.
        const bool digits = !value.empty() && value.find_first_not_of("0123456789") == value.npos;
        if (digits) {
            throw UsageError(
                "--options takes the report's option bits, the sum of 2, 4, 8 and 16 "
                "(at most " +
                std::to_string(kKnownBits) + "); " + automation::quoted(value) +
                " is out of range");
        }
        throw UsageError("--options takes the report's option bits as a whole number from 0, not " +
                         automation::quoted(value));
    }
    // The upper limit given to readWholeNumber is the largest int32, so this cast cannot change
    // the value.
    const auto bits = static_cast<std::int32_t>(*read);
    // A bit that prints nothing would be taken without a word for one that does.
    if ((bits & ~kKnownBits) != 0) {
        // The message gives the sum of the bits that are not known: for 5, which is 4 + 1, it says
        // that 5 holds 1.
        throw UsageError("--options takes the report's option bits, the sum of 2, 4, 8 and 16; " +
                         automation::quoted(value) + " holds " +
                         std::to_string(bits & ~kKnownBits) + ", which prints nothing");
    }
    return bits;
}

// The commands and options as the parser knows them.
class Grammar {
  public:
    // Ties a command's spec to its parser objects. spec points into the static table; the parser
    // inside app_ owns app, operand and options, so these pointers are good only as long as the
    // Grammar lives.
    struct Command {
        const CommandSpec* spec;
        CLI::App* app;
        CLI::Option* operand;  // null when it takes no file
        std::vector<CLI::Option*> options;
    };

    Grammar()
        : app_(
              "ovant loads test plug-ins, configures and runs test templates unattended, saves "
              "the results and prints them to PDF.",
              "ovant") {
        // Set before the commands are added, because a CLI11 subcommand takes over its parent's
        // formatter when it is created.
        app_.formatter(std::make_shared<HelpFormatter>());
        app_.set_help_flag("-h,--help", "describes the commands");
        app_.footer(optionsBeforeTheCommand() +
                    "\n\"ovant COMMAND --help\" describes a command and its options.\n\n" +
                    exitCodes({}));
        // What the parser cannot place is told by read(), in the words of the command line.
        app_.allow_extras();
        // One command a line: after it, a file named as a command is taken as a file.
        app_.require_subcommand(0, 1);
        for (const auto& spec : commandSpecs()) {
            CLI::App* sub = app_.add_subcommand(spec.name, spec.description);
            sub->group("Commands");
            sub->allow_extras();
            sub->set_help_flag("-h,--help", "describes the command and its options");
            sub->footer(exitCodes(spec.name));
            Command command{&spec, sub, nullptr, {}};
            if (!spec.operand.empty()) {
                // A name without dashes makes a positional argument. It takes one word at most;
                // further files end up among the extras and are counted in options().
                command.operand = sub->add_option(spec.operand, spec.operandHelp)->expected(1);
            }
            for (const auto& [name, help] : spec.options) {
                const OptionSpec* option = findOptionSpec(name);
                if (option->value == nullptr) {
                    // CLI11 takes the spellings of one option as a list with commas, here
                    // "-v,--verbose".
                    const std::string names = option->shortName != nullptr
                                                  ? std::string(option->shortName) + "," + name
                                                  : name;
                    command.options.push_back(sub->add_flag(names, help));
                    continue;
                }
                // Every value is kept, so that one given twice is told.
                command.options.push_back(
                    sub->add_option(name, help)
                        ->type_name(option->value)
                        ->expected(1)
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
            }
            commands_.push_back(std::move(command));
        }
        // help stands outside commandSpecs and commands_: it has no function to perform and its
        // operand may be left out. Code that goes through either list has to treat it separately.
        help_ = app_.add_subcommand("help",
                                    "Describes every command, or the one named: what it does, "
                                    "its options and its exit codes.");
        help_->group("Commands");
        help_->formatter(std::make_shared<HelpFormatter>("Command"));
        help_->set_help_flag("-h,--help", "describes help itself");
        help_->footer(exitCodes("help"));
        help_->add_option("COMMAND", "the command to describe")->expected(1);
    }

    std::optional<Options> read(const std::vector<std::string>& args, std::ostream& out) {
        // The words after "--" are files, whatever they look like: the parser is given only
        // those before it, as it would hand them back to the program after a command's file.
        const auto mark = std::find(args.begin(), args.end(), "--");
        // "--results=" gives an empty value; the parser would take the next word for it.
        for (auto arg = args.begin(); arg != mark; ++arg) {
            // Looks for a known option that ends in "=" with nothing after it. A flag written so
            // has no value name and is left to the parser.
            const OptionSpec* option =
                arg->ends_with('=') ? findOptionSpec(arg->substr(0, arg->size() - 1)) : nullptr;
            if (option != nullptr && option->value != nullptr) {
                throw UsageError(arg->substr(0, arg->size() - 1) +
                                 (takesFile(*option) ? " needs a file name, not an empty one"
                                                     : " needs a value, not an empty one"));
            }
        }
        // CLI11 takes a vector of arguments last word first. For "run t.xml -- -x.xml" the parser
        // gets t.xml, run; the mark and what follows it are left out.
        std::vector<std::string> reversed(std::make_reverse_iterator(mark), args.rend());
        try {
            app_.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            // With a command on the line, help() describes that command, so this one call answers
            // both "ovant --help" and "ovant run --help". The empty result tells the caller that
            // there is nothing left to run.
            out << app_.help();
            return std::nullopt;
        } catch (const CLI::ArgumentMismatch& error) {
            // An option that lacks its value: "NAME: 1 required TYPE missing".
            const std::string text = error.what();
            const auto colon = text.find(':');
            if (colon != std::string::npos && text.find("missing", colon) != std::string::npos) {
                // "--pdf: 1 required FILE missing" becomes "--pdf needs a value"; other mismatches
                // keep the parser's text.
                throw UsageError(text.substr(0, colon) + " needs a value");
            }
            throw UsageError(text);
        } catch (const CLI::ParseError& error) {
            // CallForHelp and ArgumentMismatch derive from ParseError, so this handler has to stay
            // behind theirs or it would take a request for help as an error.
            throw UsageError(error.what());
        }
        // The argument true also collects what the subcommands could not place, not only the
        // leftovers of ovant itself.
        std::vector<std::string> extras = app_.remaining(true);
        // The "--" is added along with the words after it, because options() and describe() need
        // to see where the files begin.
        extras.insert(extras.end(), mark, args.end());
        // Tested first, since help is not in commands_ and the search below would not find it.
        if (help_->parsed()) {
            describe(extras, out);
            return std::nullopt;
        }
        const auto selected =
            std::find_if(commands_.begin(), commands_.end(),
                         [](const Command& command) { return command.app->parsed(); });
        if (selected == commands_.end()) {
            // When no word was left over, the first argument stands in for the message. args is
            // not empty here, because parseCommandLine refuses an empty line earlier.
            const std::string& first = extras.empty() ? args.front() : extras.front();
            throw UsageError((looksLikeOption(first) ? "unknown option " : "unknown command ") +
                             automation::clipped(first));
        }
        return options(*selected, extras);
    }

  private:
    // `ovant help [COMMAND]`: it takes no option and no "--", and one command at most.
    void describe(const std::vector<std::string>& extras, std::ostream& out) const {
        const auto topic = help_->get_option("COMMAND");
        for (const auto& extra : extras) {
            if (extra == "--") {
                // Finds a command to suggest. For "ovant help -- run" the parser saw no operand,
                // so the first leftover other than "--" is used and the message offers "ovant help
                // run"; with neither, it says COMMAND.
                const auto named = std::find_if(extras.begin(), extras.end(),
                                                [](const auto& word) { return word != "--"; });
                const std::string command = topic->count() > 0      ? topic->results().front()
                                            : named != extras.end() ? *named
                                                                    : "COMMAND";
                throw UsageError("help takes no \"--\", which goes before a command's file: " +
                                 automation::quoted("ovant help " + command) +
                                 " describes a command");
            }
            if (looksLikeOption(extra)) {
                throw notTaken(extra, "help");
            }
        }
        // The parser places the first command as the operand, so any word still here is one too
        // many.
        if (!extras.empty()) {
            throw UsageError("help takes one command at most");
        }
        if (topic->count() == 0) {
            // Not app_.help(), which describes the command given: help itself.
            out << app_.get_formatter()->make_help(&app_, "ovant", CLI::AppFormatMode::Normal);
            return;
        }
        const std::string name = topic->results().front();
        // help can be asked about itself; the loop below would not find it, as commands_ holds
        // only commands with a spec.
        if (name == help_->get_name()) {
            out << help_->help("ovant");
            return;
        }
        for (const auto& command : commands_) {
            if (command.spec->name == name) {
                out << command.app->help("ovant");
                return;
            }
        }
        throw UsageError("unknown command " + automation::clipped(name));
    }

    // The options of the command given, its arguments checked as ovant always has.
    static Options options(const Command& command, const std::vector<std::string>& extras) {
        const CommandSpec& spec = *command.spec;
        // The files are what the operand took and every other word that is no option: the
        // parser leaves a file it could not place among the extras.
        std::vector<std::string> files;
        if (command.operand != nullptr) {
            files = command.operand->results();
        }
        bool marked = false;  // after "--", every argument is a file
        for (const auto& extra : extras) {
            // Only the first "--" is the marker. "run -- -x.xml" gives the file -x.xml, and a
            // second "--" would count as a file of that name.
            if (extra == "--" && !marked) {
                marked = true;
                continue;
            }
            if (!marked && looksLikeOption(extra)) {
                throw notTaken(extra, spec.name);
            }
            files.push_back(extra);
        }
        Options options;
        options.command = spec.name;
        for (const CLI::Option* option : command.options) {
            // get_name gives the long name even when the short one was typed, so -v arrives as
            // --verbose and the comparisons below need no short forms.
            const std::string name = option->get_name();
            // Flags are counted as well, so "-v --verbose" is refused; --plugin is the option
            // whose row allows repeating.
            if (option->count() > 1 && !findOptionSpec(name)->repeats) {
                throw UsageError(name + " is given twice");
            }
            // An option not given leaves its field in Options at the default and has no value to
            // look at below.
            if (option->count() == 0) {
                continue;
            }
            const std::vector<std::string>& values = option->results();
            // The parser takes the argument after an option as its value, whatever it is: an
            // option there means the value is missing.
            for (const auto& value : values) {
                // Catches "--results --pdf=x.pdf", where the parser took --pdf=x.pdf for the
                // results file. Only options in the table and help count, so a file named -x.xml
                // still passes as a value.
                if (value == "-h" || value.starts_with("--help") ||
                    findOptionSpec(value.substr(0, value.find('='))) != nullptr) {
                    throw UsageError(name + " needs a value");
                }
                if (value.empty() && takesFile(*findOptionSpec(name))) {
                    throw UsageError(name + " needs a file name, not an empty one");
                }
            }
            if (name == "--gui") {
                options.gui = true;
            } else if (name == "--verbose") {
                options.verbose = true;
            } else if (name == "--plugin") {
                if (std::find(values.begin(), values.end(), std::string()) != values.end()) {
                    throw UsageError(
                        "--plugin needs a plug-in's name (Library.Class), not an empty one");
                }
                // The names are kept in the order given. Being set here also keeps the default
                // from being added at the end.
                options.plugIns = values;
            } else if (name == "--operator") {
                // The checks above leave exactly one value for an option that may not repeat, so
                // front() is that value; the same holds for the branches below.
                options.operatorScript = values.front();
            } else if (name == "--timeout") {
                options.timeoutSeconds = timeoutValue(values.front());
            } else if (name == "--results") {
                options.results = values.front();
            } else if (name == "--pdf") {
                options.pdf = values.front();
            } else if (name == "--options") {
                options.reportOptions = reportOptionsValue(values.front());
            } else if (name == "--template") {
                options.templateFile = values.front();
            }
        }
        const std::size_t wanted = spec.operand.empty() ? 0 : 1;
        // Both too few and too many files are refused here, with the number found: "run a.xml
        // b.xml" says that run takes one file, not 2.
        if (files.size() != wanted) {
            throw UsageError(spec.name + " takes " +
                             (wanted == 0 ? std::string("no file") : std::string("one file")) +
                             ", not " + std::to_string(files.size()));
        }
        if (wanted == 1) {
            options.operand = files.front();
            // An empty word on the command line counts as a file above, so it has to be refused
            // separately.
            if (options.operand.empty()) {
                throw UsageError(spec.name + " needs a file name, not an empty one");
            }
        }
        // The parser is not told that --pdf is required, so this test is what refuses a report
        // without it.
        if (spec.name == "report" && !options.pdf) {
            throw UsageError("report needs --pdf FILE");
        }
        // Filled in for each command alike, so one that loads plug-ins finds at least one name in
        // the list.
        if (options.plugIns.empty()) {
            options.plugIns.push_back(kDefaultPlugIn);
        }
        return options;
    }

    CLI::App app_;
    CLI::App* help_ = nullptr;
    std::vector<Command> commands_;
};

bool isCommand(const std::string& word) {
    const auto& specs = commandSpecs();
    // help is tested by name because it has no entry in the table.
    return word == "help" || std::any_of(specs.begin(), specs.end(), [&](const CommandSpec& spec) {
               return spec.name == word;
           });
}

// How many words the option at args[i] takes: its value too when that follows as a word of its
// own. Zero for a word that is no option the commands know.
std::size_t optionWords(const std::vector<std::string>& args, std::size_t i) {
    const std::string name = args[i].substr(0, args[i].find('='));
    const OptionSpec* spec = findOptionSpec(name);
    if (spec == nullptr) {
        return 0;
    }
    // Equal lengths mean there was no "=" in the word. "--plugin A.B" takes 2 words,
    // "--plugin=A.B" and "-v" take 1. For an option at the very end the 2 points past the last
    // word, so callers must compare the index with the size again.
    return spec->value != nullptr && name.size() == args[i].size() ? 2 : 1;
}

// A word of the command line in a message: an empty one as "".
std::string named(const std::string& word) {
    return word.empty() ? std::string("\"\"") : automation::clipped(word);
}

// The word where the command goes is no command: unknown, or a file before the command
// ("ovant t.xml run"), refused with the order that reads.
[[noreturn]] void refuseNoCommand(const std::vector<std::string>& args, std::size_t first) {
    std::size_t i = first + 1;
    // Looks for a command further on, but stops at "--", since the words after it are files even
    // when one is called run.
    while (i < args.size() && args[i] != "--") {
        if (looksLikeOption(args[i])) {
            // An unknown option counts as 0 words; the minimum of 1 keeps the loop from standing
            // still on it. Skipping the values also keeps "--results run" from being read as a
            // command.
            i += std::max<std::size_t>(optionWords(args, i), 1);
            continue;
        }
        if (!isCommand(args[i])) {
            ++i;
            continue;
        }
        // Builds the line in the order that reads: "ovant t.xml run --gui" is answered with "ovant
        // run t.xml --gui".
        std::string line = "ovant " + args[i];
        for (std::size_t j = 0; j < args.size(); ++j) {
            if (j != i) {
                line += " " + args[j];
            }
        }
        throw UsageError(named(args[first]) + " stands before the command " + args[i] +
                             ": the command goes first, as " + automation::quoted(line),
                         args[i]);
    }
    throw UsageError("unknown command " + named(args[first]));
}

// Options given before the command ("ovant --verbose run t.xml") are the command's: the
// command goes first, they follow it. Help and unknown options stay where they are.
std::vector<std::string> commandFirst(const std::vector<std::string>& args) {
    std::size_t i = 0;
    while (i < args.size() && looksLikeOption(args[i])) {
        if (args[i] == "--") {
            throw UsageError(
                "\"--\" stands where the command goes: it follows a command and goes before its "
                "file, as \"ovant run -- -x.xml\"");
        }
        const std::size_t words = optionWords(args, i);
        // Help or an unknown option comes first, so the line goes on unchanged: the parser answers
        // the help, and read() or the parser refuses the rest.
        if (words == 0) {
            return args;
        }
        i += words;
    }
    // Each word was an option or its value. The index can be beyond the end when the last option
    // lacks its value, hence >= and not ==.
    if (i >= args.size()) {
        throw UsageError(
            "no command given: options go with a command, as \"ovant COMMAND "
            "[OPTIONS]\"");
    }
    if (!isCommand(args[i])) {
        refuseNoCommand(args, i);
    }
    if (i == 0) {
        return args;
    }
    // The command is moved to the front and the order of the rest is kept: "--verbose run t.xml"
    // becomes "run --verbose t.xml".
    std::vector<std::string> line{args[i]};
    line.insert(line.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
    line.insert(line.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    return line;
}

}  // namespace

CommandFunction commandFunction(const std::string& command) {
    for (const auto& spec : commandSpecs()) {
        if (spec.name == command) {
            return spec.perform;
        }
    }
    // Names come from Options, which the parser fills from the same table, so a miss is an error
    // in the program and not in the command line. help ends up here too, as it has no function.
    throw std::logic_error("no command " + command);
}

// An empty name, help or a word that is no command finds no spec and gets the synopses of the
// whole program.
std::string usage(const std::string& command) {
    for (const auto& spec : commandSpecs()) {
        if (spec.name == command) {
            return synopsis(spec, "usage: ") + "\"ovant " + command +
                   " --help\" describes the command and its options.\n";
        }
    }
    return synopses() + "\"ovant --help\" describes the commands.\n";
}

std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::ostream& out) {
    if (args.empty()) {
        throw UsageError("no command given");
    }
    // Stands outside the try on purpose: an error from commandFirst may already carry the command
    // it is about, and the handler below would replace it with the first word.
    const std::vector<std::string> line = commandFirst(args);
    try {
        // A new Grammar is built for each line, so nothing the parser stored while reading one can
        // show up in the next.
        return Grammar().read(line, out);
    } catch (const UsageError& error) {
        // Adds the command to an error that read() threw without one. If the line starts with an
        // unknown option instead, usage() finds no command of that name and shows the general
        // synopses.
        throw UsageError(error.what(), line.front());
    }
}

}  // namespace ovant
