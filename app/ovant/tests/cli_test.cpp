// The command line through the built `ovant`: help for the program and for each command, a
// bad command line named for what is wrong, and every documented command line read (the
// command then fails on its missing files, exit code 1, not on its command line).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "Ovant.h"
#include "built_programs.h"
#include "command_outcome.h"
#include "own_display.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Outcome;

struct LineCase {
    const char* args;
    int exit;
    const char* err;               // part of the standard error
    const char* notErr = nullptr;  // a text the standard error must not hold
};

class CommandLine : public testing::BuiltPrograms {
  protected:
    // Runs ovant with each case's arguments: its exit code and standard error as the case
    // says, and a line that does not read followed by a usage and nothing on the output.
    template <std::size_t N>
    void expectOutcomes(const LineCase (&cases)[N]) const {
        for (const auto& c : cases) {
            const Outcome ran = ovant(c.args);
            EXPECT_EQ(ran.exit, c.exit) << c.args << "\n" << ran.err;
            EXPECT_THAT(ran.err, HasSubstr(c.err)) << c.args;
            if (c.notErr != nullptr) {
                EXPECT_THAT(ran.err, Not(HasSubstr(c.notErr))) << c.args;
            }
            if (c.exit == kExitUsage) {
                EXPECT_THAT(ran.err, HasSubstr("\nusage: ovant ")) << c.args;
                EXPECT_EQ(ran.out, "") << c.args;
            }
        }
    }

    // Runs ovant in the test's folder with the arguments (words as a shell reads them),
    // without a window system unless env names one ("DISPLAY=:0"): --gui fails after the
    // command line is read.
    Outcome ovant(const std::string& args, const std::string& env = {}) const {
        return program("ovant", args, env);
    }

    // Runs one of the built programs so, without OVANT_TRACE too.
    Outcome program(const std::string& name, const std::string& args,
                    const std::string& env = {}) const {
        const std::string errFile = (runtime_.folder() / "err.txt").string();
        const std::string command =
            "cd '" + runtime_.folder().string() +
            "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u OVANT_TRACE " + env +
            " '" + binaries_ + "/bin/" + name + "' " + args + " 2>'" + errFile + "'";
        Outcome outcome;
        testing::ChildProcess shell({"/bin/sh", "-c", command});
        outcome.exit = shell.finish();
        outcome.out = shell.all;  // its standard error goes to errFile
        outcome.err = readFile(errFile);
        return outcome;
    }
};

// The text with every run of spaces and line breaks as one space: help wraps its lines.
std::string flat(const std::string& text) {
    std::string result;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n';
        if (!space || (!result.empty() && result.back() != ' ')) {
            result += space ? ' ' : c;
        }
    }
    return result;
}

struct HelpCase {
    const char* args;
    std::vector<const char*> described;  // each on the standard output
    std::vector<const char*> absent;     // options of other commands
};

// Each help names its command's options with what they do, their defaults and ranges, and
// the exit codes, on the standard output.
TEST_F(CommandLine, HelpDescribesEachCommandAndItsOptions) {
    const HelpCase cases[] = {
        {"--help",
         {"usage: ovant list-tests", "ovant help [COMMAND]", "list-tests ", "configure ", "run ",
          "report ", "setup ", "preferences ", "\"ovant COMMAND --help\" describes",
          "options may also stand before it (\"ovant --verbose run t.xml\")",
          "-v,--verbose (every command) tells the error numbers",
          "--plugin PROGID (every command but setup) loads this plug-in"},
         {}},
        {"list-tests --help",
         {"--plugin PROGID", "replaces the default", "-v,--verbose", "every error of its load"},
         {"--gui", "--results"}},
        {"configure --help",
         {"usage: ovant configure TEMPLATE", "TEMPLATE ", "--gui ", "--operator SCRIPT",
          "--timeout SECONDS", "from 1 to 604800, default 600", "--plugin PROGID",
          "each test of the template, in template order and the tests inside groups too",
          "default: no script, so every window is closed so"},
         {"--results", "--pdf", "top level"}},
        {"run -h",
         {"usage: ovant run TEMPLATE", "--results FILE", ".results.xml", "--operator SCRIPT",
          "--timeout SECONDS", "from 1 to 604800, default 600", "--gui ", "--plugin PROGID"},
         {"--pdf", "--template"}},
        {"report --help",
         {"usage: ovant report RESULTS|TEMPLATE", "--pdf FILE", "--options BITS",
          "16 (only what failed)", "0 or such a sum, default 2", "--plugin PROGID"},
         {"--results", "--gui"}},
        {"setup -h",
         {"usage: ovant setup", "--template FILE", "Ovant Halvex.mpc", "-v,--verbose"},
         {"--plugin", "--gui"}},
        {"preferences --help",
         {"usage: ovant preferences", "--gui ", "--operator SCRIPT", "--plugin PROGID",
          "default: no script", "--timeout SECONDS", "nothing is saved", "default 600"},
         {"--results", "--pdf"}},
        {"help report", {"usage: ovant report RESULTS|TEMPLATE", "--options BITS"}, {}},
        {"help help", {"usage: ovant help [COMMAND]", "Command: COMMAND"}, {"File:", "--pdf"}},
        {"help --help",
         {"Describes every command, or the one named", "usage: ovant help [COMMAND]",
          "Command: COMMAND"},
         {"File:"}},
    };
    // The exit codes each command can give, and only those.
    const auto codes = [](const std::string& args) -> std::vector<const char*> {
        if (args == "--help") {
            return {"  0  done; for run and report: completed, and no test failed",
                    "  1  an error, or", "  3  run and report: aborted by the operator",
                    "  4  run and report: completed, and a test failed"};
        }
        if (args.starts_with("run")) {
            return {"  0  completed, and no test failed", "  1  an error, or the operator script",
                    "  3  aborted by the operator", "  4  completed, and a test failed"};
        }
        // A report ends as the run of the results it prints did.
        if (args.starts_with("report") || args.starts_with("help report")) {
            return {"  0  done: the results' run completed", "  1  an error",
                    "  3  the results' run was aborted",
                    "  4  the results' run completed, and a "
                    "test failed"};
        }
        if (args.starts_with("help help") || args.starts_with("help --help")) {
            return {"  0  done\n"};
        }
        return {"  0  done\n", "  1  an error"};
    };
    for (const auto& c : cases) {
        const Outcome helped = ovant(c.args);
        EXPECT_EQ(helped.exit, kExitOK) << c.args << "\n" << helped.err;
        EXPECT_EQ(helped.err, "") << c.args;
        // A help begins with a sentence, or with the program's name.
        EXPECT_TRUE(helped.out.starts_with("ovant ") ||
                    std::isupper(static_cast<unsigned char>(helped.out.front())) != 0)
            << c.args << "\n"
            << helped.out;
        for (const char* text : c.described) {
            EXPECT_THAT(flat(helped.out), HasSubstr(text)) << c.args;
        }
        for (const char* text : c.absent) {
            EXPECT_THAT(helped.out, Not(HasSubstr(text))) << c.args;
        }
        for (const char* code : {"Exit codes:", "  2  a command line that does not read"}) {
            EXPECT_THAT(helped.out, HasSubstr(code)) << c.args;
        }
        const auto expected = codes(c.args);
        for (const char* code : expected) {
            EXPECT_THAT(helped.out, HasSubstr(code)) << c.args;
        }
        for (const char* other : {"\n  1  ", "\n  3  ", "\n  4  "}) {
            const bool listed = std::any_of(
                expected.begin(), expected.end(),
                [&](const char* code) { return std::string(code).starts_with(other + 1); });
            EXPECT_EQ(helped.out.find(other) != std::string::npos, listed) << c.args << other;
        }
    }
    // The program's help, however asked for.
    const std::string help = ovant("--help").out;
    EXPECT_EQ(ovant("-h").out, help);
    EXPECT_EQ(ovant("help").out, help);
}

TEST_F(CommandLine, ABadCommandLineIsNamedAndEveryDocumentedOneIsRead) {
    const std::string longTemplate =
        "run " + std::string(5000, 'a') + ".xml --plugin OvantFake.CFakePlugIn";
    const LineCase cases[] = {
        // What does not read: exit code 2, what is wrong named, and the usage.
        {"run --bogus", kExitUsage, "unknown option --bogus"},
        {"run t.xml --bogus value", kExitUsage, "unknown option --bogus"},
        {"--bogus", kExitUsage, "unknown option --bogus"},
        {"print", kExitUsage, "unknown command print"},
        {"help print", kExitUsage, "unknown command print"},
        {"run t.xml --results", kExitUsage, "--results needs a value"},
        {"run t.xml --operator --gui", kExitUsage, "--operator needs a value"},
        {"report r.xml --pdf", kExitUsage, "--pdf needs a value"},
        {"run t.xml --timeout", kExitUsage, "--timeout needs a value"},
        {"run t.xml --results a --results b", kExitUsage, "--results is given twice"},
        {"run t.xml --gui --gui", kExitUsage, "--gui is given twice"},
        {"list-tests --pdf x.pdf", kExitUsage, "--pdf is an option that list-tests does not take"},
        {"run", kExitUsage, "run takes one file, not 0"},
        {"setup --plugin A.B", kExitUsage, "--plugin is an option that setup does not take"},
        {"--results r.xml list-tests", kExitUsage,
         "--results is an option that list-tests does not take"},
        {"--verbose", kExitUsage, "no command given: options go with a command"},
        // A file's name that is empty names no file.
        {"run t.xml --results ''", kExitUsage, "--results needs a file name, not an empty one"},
        {"report r.xml --pdf ''", kExitUsage, "--pdf needs a file name, not an empty one"},
        {"run t.xml --operator ''", kExitUsage, "--operator needs a file name, not an empty one"},
        {"setup --template ''", kExitUsage, "--template needs a file name, not an empty one"},
        {"run ''", kExitUsage, "run needs a file name, not an empty one"},
        {"list-tests --plugin ''", kExitUsage,
         "--plugin needs a plug-in's name (Library.Class), not an empty one"},
        {"report r.xml --pdf q.pdf --options 99999999999", kExitUsage,
         "--options takes the report's option bits, the sum of 2, 4, 8 and 16 (at most 30); "
         "\"99999999999\" is out of range"},
        // Digits alone, as --timeout: no sign, not even on 0, and no blank.
        {"report r.xml --pdf q.pdf --options -0", kExitUsage,
         "--options takes the report's option bits as a whole number from 0, not \"-0\""},
        {"report r.xml --pdf q.pdf --options ' 2'", kExitUsage,
         "--options takes the report's option bits as a whole number from 0, not \" 2\""},
        // "--option=" gives an empty value: the next word is never taken for it.
        {"run --timeout= 5 t.xml", kExitUsage, "--timeout needs a value, not an empty one"},
        {"run t.xml --results= rr.xml", kExitUsage,
         "--results needs a file name, not an empty one"},
        {"report --pdf= r.xml", kExitUsage, "--pdf needs a file name, not an empty one"},
        // The refused output names the file, with the command's own usage.
        {"report r.xml --pdf r.xml", kExitUsage,
         "--pdf r.xml is r.xml, the file report prints: writing it would destroy it",
         "usage: ovant run"},
        {"run t.xml --results=t.xml", kExitUsage, "usage: ovant run TEMPLATE", "report"},
        // Every documented command line is read; the command fails on what is missing.
        {"list-tests --plugin OvantFake.CFakePlugIn -v", kExitOK, ""},
        {"list-tests --plugin Missing.CPlugIn --plugin OvantFake.CFakePlugIn", kExitFailed,
         "cannot load the plug-in \"Missing.CPlugIn\""},
        {"configure missing.xml --operator script.txt --timeout 5 --plugin OvantFake.CFakePlugIn",
         kExitFailed, "cannot read the operator script script.txt"},
        {"configure missing.xml --gui", kExitFailed, "the windows cannot be shown"},
        {"run missing.xml --results r.xml --operator script.txt --timeout 5 "
         "--plugin OvantFake.CFakePlugIn --plugin OvantFake.CFakePlugIn",
         kExitFailed, "cannot read the operator script script.txt"},
        {"run missing.xml --plugin OvantFake.CFakePlugIn --verbose", kExitFailed,
         "cannot read missing.xml"},
        {"run missing.xml --results=r.xml --gui", kExitFailed, "the windows cannot be shown"},
        {"run report --plugin OvantFake.CFakePlugIn", kExitFailed, "cannot read report"},
        {"report missing.xml --pdf out.pdf --options 22 --plugin OvantFake.CFakePlugIn",
         kExitFailed, "cannot read missing.xml"},
        {"setup --template missing.mpc", kExitFailed, "cannot read the template"},
        {"preferences --operator script.txt --plugin OvantFake.CFakePlugIn", kExitFailed,
         "cannot read the operator script script.txt"},
        {"preferences --gui", kExitFailed, "the windows cannot be shown"},
        // Options of the command may stand before it.
        {"--verbose --plugin OvantFake.CFakePlugIn run missing.xml", kExitFailed,
         "cannot read missing.xml: there is no such file (error 53"},
        {"-v --plugin=OvantFake.CFakePlugIn list-tests", kExitOK, ""},
        // The reason in words; numbers and sources with --verbose only.
        {"run missing.xml --plugin OvantFake.CFakePlugIn", kExitFailed,
         "cannot read missing.xml: there is no such file\n", "error"},
        {"run . --plugin OvantFake.CFakePlugIn", kExitFailed,
         "cannot read .: it is a folder, not a file\n", "error"},
        {"run /dev/null --plugin OvantFake.CFakePlugIn", kExitFailed,
         "cannot read /dev/null: it is a device, not a file\n", "error"},
        {"setup --template missing/t.mpc", kExitFailed, "its folder does not exist\n", "error"},
        // The template's own problem before that of the results' name made from it.
        {longTemplate.c_str(), kExitFailed, "its name is longer than the file system takes\n",
         "results"},
        {"list-tests --plugin Foo.Bar", kExitFailed,
         "cannot load the plug-in \"Foo.Bar\": no library libFoo.so in the folders searched "
         "(LD_LIBRARY_PATH, the run path, the system's): /",
         "error"},
        {"list-tests --plugin Foo.Bar -v", kExitFailed, "(error 429 from Foo.Bar: no library"},
    };
    expectOutcomes(cases);
}

// A word in a place where it does not go is refused with what is wrong, and the order that
// reads where there is one; a file named like a command is a file. No order ends by a signal.
TEST_F(CommandLine, WordsInAnyOrderReadOrAreRefused) {
    const LineCase cases[] = {
        // The file before the command.
        {"missing.xml run", kExitUsage,
         "ovant: missing.xml stands before the command run: the command goes first, as \"ovant "
         "run missing.xml\"\nusage: ovant run TEMPLATE"},
        {"x run", kExitUsage, "x stands before the command run"},
        {"r.xml report --pdf q.pdf", kExitUsage,
         "as \"ovant report r.xml --pdf q.pdf\"\nusage: ovant report RESULTS|TEMPLATE"},
        {"--verbose t.xml run --timeout 5", kExitUsage,
         "as \"ovant run --verbose t.xml --timeout 5\""},
        {"t.xml --results r.xml run", kExitUsage, "as \"ovant run t.xml --results r.xml\""},
        // A command taken as an option's value leaves none: the first word is no command.
        {"x.xml --results run", kExitUsage, "unknown command x.xml", "does not take"},
        {"x.xml -- run", kExitUsage, "unknown command x.xml"},
        {"'' run", kExitUsage, "ovant: \"\" stands before the command run"},
        // Options between the command and its file, and between each other.
        {"run --timeout 5 missing.xml --results r.xml --plugin OvantFake.CFakePlugIn", kExitFailed,
         "cannot read missing.xml"},
        {"report --options 2 missing.xml --pdf q.pdf --plugin OvantFake.CFakePlugIn", kExitFailed,
         "cannot read missing.xml"},
        // Repeated words.
        {"run run --plugin OvantFake.CFakePlugIn", kExitFailed, "cannot read run"},
        {"run missing.xml run", kExitUsage, "run takes one file, not 2"},
        {"run missing.xml missing.xml", kExitUsage, "run takes one file, not 2"},
        {"report --pdf q.pdf r.xml report", kExitUsage, "report takes one file, not 2"},
        {"list-tests list-tests", kExitUsage, "list-tests takes no file, not 1"},
        {"help run run", kExitUsage, "help takes one command at most"},
        // Help takes no option and no "--"; "--" goes after a command.
        {"help --verbose", kExitUsage, "ovant: --verbose is an option that help does not take\n"},
        {"help run --bogus", kExitUsage, "ovant: unknown option --bogus\n"},
        {"help -- run", kExitUsage,
         "ovant: help takes no \"--\", which goes before a command's file: \"ovant help run\" "
         "describes a command\n"},
        {"-- run", kExitUsage,
         "ovant: \"--\" stands where the command goes: it follows a command and goes before its "
         "file, as \"ovant run -- -x.xml\"\n"},
        // Bytes that are no UTF-8 show escaped.
        {"\"$(printf 'r\\374n')\"", kExitUsage, "ovant: unknown command r\\xFCn\n"},
        {"run \"$(printf 'M\\374ller.xml')\" --plugin OvantFake.CFakePlugIn", kExitFailed,
         "ovant: cannot read M\\xFCller.xml: there is no such file\n"},
        {"--verbose run missing.xml --verbose", kExitUsage, "--verbose is given twice"},
        {"run missing.xml -- --results", kExitUsage, "run takes one file, not 2"},
    };
    expectOutcomes(cases);

    // Every order of the words of two documented lines, read in the process as ovant reads
    // them: options, or a usage error.
    const std::vector<std::vector<std::string>> lines = {
        {"run", "t.xml", "--results", "r.xml", "--timeout", "5"},
        {"report", "r.xml", "--pdf", "q.pdf", "--options", "2"},
    };
    for (const auto& line : lines) {
        const std::string& command = line.front();
        auto words = line;
        std::sort(words.begin(), words.end());
        std::size_t orders = 0;
        std::size_t read = 0;
        do {
            ++orders;
            std::ostringstream out;
            try {
                const auto options = parseCommandLine(words, out);
                ASSERT_TRUE(options.has_value());
                ++read;
                // What reads is the command with its file and both values.
                EXPECT_EQ(options->command, command);
                EXPECT_NE(options->operand, "");
                EXPECT_TRUE(options->results || options->pdf);
                EXPECT_TRUE(options->timeoutSeconds == 5 || options->reportOptions == 2);
            } catch (const UsageError& error) {
                EXPECT_NE(std::string(error.what()), "");
            }
            EXPECT_EQ(out.str(), "");
        } while (std::next_permutation(words.begin(), words.end()));
        EXPECT_EQ(orders, 720U);
        // The command before its file and each option followed by its value (before the
        // command too): four parts in 12 orders, each with either file as the option's.
        EXPECT_EQ(read, 24U) << command;
    }
}

// A newcomer's mistake is told with what to do instead.
TEST_F(CommandLine, AMistakeIsToldWithWhatToDo) {
    const auto folder = runtime_.folder();
    // A plug-in's own template: the tests it offers, under a root of its own.
    writeFile(folder / "plugin.mpc", "<PlugInTemplate><TemplateData/></PlugInTemplate>\n");
    writeFile(folder / "t250.xml",
              "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"250\"/></TestTemplate>\n");
    writeFile(folder / "noplugin.xml",
              "<TestTemplate><TestElement TestID=\"100\"/></TestTemplate>\n");
    writeFile(folder / "lowercase.xml",
              "<TestTemplate><TestElement PlugIn=\"halvex\" TestID=\"100\"/></TestTemplate>\n");
    ASSERT_EQ(ovant("setup").exit, kExitOK);
    const LineCase cases[] = {
        {"run plugin.mpc", kExitFailed,
         "ovant: cannot read plugin.mpc: it is a plug-in's template, the tests it offers "
         "(\"ovant setup --template\" names it), not a test template; a test template is a "
         "\"TestTemplate\" of the tests to run (docs/writing-a-job.md, \"Writing your own job\")\n",
         "its root"},
        {"configure plugin.mpc", kExitFailed, "it is a plug-in's template", "its root"},
        {"report plugin.mpc --pdf q.pdf", kExitFailed,
         "it is a plug-in's template, the tests it offers (\"ovant setup --template\" names it), "
         "not a test template or results file;",
         "its root"},
        {"run t250.xml", kExitFailed,
         "the plug-in offers no test 250: \"ovant list-tests\" lists the tests it offers\n",
         "0x8004A233"},
        {"run t250.xml -v", kExitFailed, "(error 0x8004A233 from "},
        {"run noplugin.xml", kExitFailed,
         "The stored test element 100 (line 1, column 15) names no plug-in: its attribute "
         "\"PlugIn\" is missing or empty; the loaded plug-in is \"Halvex\"\n"},
        {"run lowercase.xml", kExitFailed,
         "The plug-in \"halvex\" of the stored test element 100 is not loaded: plug-ins are "
         "named in their case, and the loaded one is \"Halvex\"\n"},
        // The file is named once, first.
        {"run lowercase.xml", kExitFailed,
         "ovant: cannot read lowercase.xml: test element 1 (test ID 100): The plug-in",
         "lowercase.xml: lowercase.xml"},
        {"preferences", kExitFailed,
         "ovant: nothing answered the preferences: \"ovant preferences --gui\" shows them to "
         "you, --operator SCRIPT answers them from a script\n"},
    };
    expectOutcomes(cases);

    // The folders searched for a library are each named once, though LD_LIBRARY_PATH and the
    // run path name the same one under ctest.
    const std::string err = ovant("list-tests --plugin Foo.Bar").err;
    const std::string intro =
        "the folders searched (LD_LIBRARY_PATH, the run path, the system's): ";
    const auto start = err.find(intro);
    ASSERT_NE(start, std::string::npos) << err;
    std::istringstream list(
        err.substr(start + intro.size(), err.find('\n', start) - start - intro.size()));
    std::vector<std::string> folders;
    for (std::string folder; std::getline(list >> std::ws, folder, ',');) {
        EXPECT_EQ(std::count(folders.begin(), folders.end(), folder), 0) << folder << "\n" << err;
        folders.push_back(folder);
    }
    EXPECT_GE(folders.size(), 2U) << err;
}

// A window system that cannot be reached ends each windowed command with the system's words and
// exit code 1, never Qt's abort: a display nobody serves, a name that is no display, with Qt's
// platform chosen by QT_QPA_PLATFORM or not. Windows drawn where no one sees them (the
// offscreen platform) are said to wait only until the time-out, which ends them.
TEST_F(CommandLine, AWindowSystemNobodyServesOrSeesIsTold) {
    ASSERT_EQ(ovant("setup").exit, kExitOK);
    writeFile(runtime_.folder() / "t.xml",
              "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/></TestTemplate>\n");
    const std::string unserved =
        "the windows cannot be shown: the display \":9999\" (DISPLAY) "
        "cannot be reached: no display server answers there";
    const std::string noName =
        "the windows cannot be shown: the display \"nonsense\" (DISPLAY) "
        "cannot be reached: it is no display's name";
    const std::string what =
        "; set DISPLAY to a display that is served (or run under xvfb-run), "
        "or QT_QPA_PLATFORM=offscreen for pictures only\n";
    const std::string unseen =
        "the windows are drawn on the offscreen platform (QT_QPA_PLATFORM), "
        "where no one sees them: what the script does not answer waits "
        "until the time-out closes it, after 1 s (--timeout SECONDS)\n";
    struct Case {
        std::string env;
        std::string args;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"DISPLAY=:9999", "preferences --gui", {unserved, what}},
        {"DISPLAY=:9999", "configure t.xml --gui --plugin OvantFake.CFakePlugIn", {unserved}},
        {"DISPLAY=:9999", "run t.xml --gui --plugin OvantFake.CFakePlugIn", {unserved}},
        {"DISPLAY=nonsense", "preferences --gui", {noName}},
        {"DISPLAY=nonsense QT_QPA_PLATFORM=xcb", "run t.xml --gui", {noName}},
        {"QT_QPA_PLATFORM=xcb",
         "configure t.xml --gui",
         {"the windows cannot be shown: no window system (DISPLAY is not set); set DISPLAY"}},
        {"QT_QPA_PLATFORM=offscreen",
         "preferences --gui --timeout 1",
         {unseen,
          "ovant: the preferences took longer than 1 s; the windows of Halvex were closed "
          "and nothing of them is saved\n"}},
        {"QT_QPA_PLATFORM=offscreen",
         "configure t.xml --gui --timeout 1 --plugin OvantFake.CFakePlugIn",
         {unseen,
          "ovant: configuring took longer than 1 s; the windows of test 100 (Fake "
          "exposure) were closed"}},
    };
    for (const auto& c : cases) {
        const Outcome ran = ovant(c.args, c.env);
        EXPECT_EQ(ran.exit, kExitFailed) << c.env << " " << c.args << "\n" << ran.err;
        for (const auto& said : c.said) {
            EXPECT_THAT(ran.err, HasSubstr(said)) << c.env << " " << c.args;
        }
        EXPECT_THAT(ran.err, Not(HasSubstr("qt.qpa"))) << c.env << " " << c.args;
    }
}

// On a display no other program uses, the windows start every time, one start after another:
// the X server resets as its last client leaves (the check of the display before Qt starts,
// the command before) and refuses the connections that come meanwhile.
TEST_F(CommandLine, TheWindowsStartEveryTimeOnADisplayOfTheirOwn) {
    ASSERT_EQ(ovant("setup").exit, kExitOK);
    const testing::Display display;
    ASSERT_EQ(display.failed(), "");
    if (!display.missing().empty()) {
        GTEST_SKIP() << display.missing();
    }
    const std::string env =
        "DISPLAY=" + display.name() + " QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:";
    constexpr int kStarts = 12;
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start) + " of " + std::to_string(kStarts));
        const Outcome ran = ovant("preferences --gui --timeout 1", env);
        EXPECT_EQ(ran.exit, kExitFailed) << ran.err;
        EXPECT_THAT(ran.err, HasSubstr("ovant: the preferences took longer than 1 s")) << ran.err;
        EXPECT_THAT(ran.err, Not(HasSubstr("cannot be shown"))) << ran.err;
    }
}

// Every Qt platform a person may have set, through each windowed command: one that cannot show
// the windows ends it with exit code 1 and words naming the platform and what would work,
// never by Qt's abort; one that draws where no one sees is told and ended by the time-out; one
// that serves them over the network is told with its port.
// The machine has no compositor, framebuffer or display device (a build machine's state).
TEST_F(CommandLine, EveryQtPlatformStartsOrIsToldNeverAborts) {
    ASSERT_EQ(ovant("setup").exit, kExitOK);
    writeFile(runtime_.folder() / "t.xml",
              "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/></TestTemplate>\n");
    if (std::filesystem::exists("/dev/fb0") || std::filesystem::exists("/dev/dri")) {
        GTEST_SKIP() << "this machine has a display device: the platforms may start";
    }
    const std::string works =
        "; set QT_QPA_PLATFORM=xcb and DISPLAY to a display that is served (or run under "
        "xvfb-run), or QT_QPA_PLATFORM=offscreen for pictures only\n";
    struct Case {
        std::string env;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"QT_QPA_PLATFORM=wayland", {"the platform \"wayland\" (QT_QPA_PLATFORM): ", works}},
        {"QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=none XDG_RUNTIME_DIR=/nonexistent",
         {"the platform \"wayland\" (QT_QPA_PLATFORM): ", works}},
        {"XDG_SESSION_TYPE=wayland",
         {"the platform \"wayland\" (XDG_SESSION_TYPE): ",
          "the platform \"xcb\" (Qt's default): no window system (DISPLAY is not set)", works}},
        {"QT_QPA_PLATFORM=nosuchplatform",
         {"the platform \"nosuchplatform\" (QT_QPA_PLATFORM): Qt has no platform "
          "\"nosuchplatform\" here (its platforms: ",
          "offscreen", works}},
        {"QT_QPA_PLATFORM=linuxfb",
         {"the platform \"linuxfb\" (QT_QPA_PLATFORM): its framebuffer \"/dev/fb0\" cannot be "
          "opened (No such file or directory)",
          works}},
        {"QT_QPA_PLATFORM=eglfs",
         {"the platform \"eglfs\" (QT_QPA_PLATFORM): the machine has no display device", works}},
        {"QT_QPA_PLATFORM=eglfs QT_QPA_EGLFS_INTEGRATION=eglfs_kms",
         {"the Qt platform \"eglfs\" (QT_QPA_PLATFORM) did not start (Qt said: ", works}},
        {"QT_QPA_PLATFORM=minimalegl",
         {"the Qt platform \"minimalegl\" (QT_QPA_PLATFORM) did not start (Qt said: ", works}},
        {"QT_QPA_PLATFORM=vkkhrdisplay",
         {"the platform \"vkkhrdisplay\" (QT_QPA_PLATFORM): it shows Vulkan surfaces only, never "
          "windows of controls such as these",
          works}},
        {"QT_QPA_PLATFORM=offscreen",
         {"the windows are drawn on the offscreen platform (QT_QPA_PLATFORM), where no one "
          "sees them"}},
        {"QT_QPA_PLATFORM=';'",
         {"the windows cannot be shown: QT_QPA_PLATFORM is \";\", which names no platform (a "
          "platform's name, or several separated by \";\")",
          works}},
        {"QT_QPA_PLATFORM=' ; : '",
         {"the windows cannot be shown: QT_QPA_PLATFORM is \" ; : \", which names no platform",
          works}},
        // Qt's VNC plug-in leaves its screen allocated at its end: not this program's leak.
        {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "
         "QT_QPA_PLATFORM=vnc:size=800x600:port=59317",
         {"ovant: the windows are shown by Qt's VNC server (QT_QPA_PLATFORM), which listens on "
          "port 59317 of every network interface: whoever reaches this machine there sees and "
          "works them; connect a VNC viewer to it, or set QT_QPA_PLATFORM=xcb"}},
    };
    for (const char* args : {"preferences --gui --timeout 1",
                             "configure t.xml --gui --timeout 1 --plugin OvantFake.CFakePlugIn",
                             "run t.xml --gui --timeout 1 --plugin OvantFake.CFakePlugIn"}) {
        for (const auto& c : cases) {
            const Outcome ran = ovant(args, c.env);
            EXPECT_EQ(ran.exit, kExitFailed) << c.env << " " << args << "\n" << ran.err;
            for (const auto& said : c.said) {
                EXPECT_THAT(ran.err, HasSubstr(said)) << c.env << " " << args;
            }
            EXPECT_THAT(ran.err, Not(HasSubstr("Reinstalling the application")))
                << c.env << " " << args;
        }
    }
}

// A user whose HOME is missing (or read-only) cannot have the registry's folder made there:
// setup says so with what moves it, and every other command says it after "run setup first".
// Run as nobody when the test runs as root, which could make it.
TEST_F(CommandLine, ARegistryFolderThatCannotBeMadeNamesWhatMovesIt) {
    const std::string user =
        "-u OVANT_REGISTRY -u XDG_CONFIG_HOME -u XDG_RUNTIME_DIR -u OVANT_BUS_DIR -u NRUSB_DIR "
        "HOME=/nonexistent" +
        std::string(::geteuid() == 0 ? " setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
    const std::string folder = "/nonexistent/.config/ovant/registry";
    const Outcome setup = ovant("setup", user);
    EXPECT_EQ(setup.exit, kExitFailed) << setup.err;
    EXPECT_THAT(setup.err, HasSubstr("registry: cannot make the registry folder " + folder +
                                     ": the folder /nonexistent (HOME) does not exist"));
    EXPECT_THAT(setup.err, HasSubstr("; or set OVANT_REGISTRY to a folder you can write (or "
                                     "XDG_CONFIG_HOME, under which it is ovant/registry)\n"));
    const Outcome listed = ovant("list-tests", user);
    EXPECT_EQ(listed.exit, kExitFailed);
    EXPECT_EQ(listed.err,
              "ovant: the plug-in's preferences are not installed: run \"ovant setup\" first, "
              "with OVANT_REGISTRY (or XDG_CONFIG_HOME) naming a folder you can write: the "
              "registry's folder " +
                  folder + " cannot be made\n");
}

// The number of characters of a UTF-8 line.
std::size_t columns(const std::string& line) {
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Every help of every program, on the standard output, fits a terminal of 80 columns.
TEST_F(CommandLine, EveryHelpLineFitsEightyColumns) {
    std::vector<std::pair<std::string, std::string>> helps = {
        {"ovant", "--help"},       {"ovant", "help help"},   {"nrdiag", "--help"},
        {"ovant-trace", "--help"}, {"halvex-sim", "--help"},
    };
    for (const char* command :
         {"list-tests", "configure", "run", "report", "setup", "preferences"}) {
        helps.emplace_back("ovant", std::string(command) + " --help");
    }
    for (const auto& [name, args] : helps) {
        const Outcome helped = program(name, args);
        EXPECT_EQ(helped.exit, kExitOK) << name << " " << args << "\n" << helped.err;
        EXPECT_THAT(helped.out, ::testing::ContainsRegex("[Uu]sage: ")) << name << " " << args;
        std::istringstream lines(helped.out);
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n) {
            EXPECT_LE(columns(line), 80U) << name << " " << args << ", line " << n << ": " << line;
        }
    }
}

// The trace viewer tells its use as the other programs do: help on the standard output, a
// command line that does not read with why and the usage.
TEST_F(CommandLine, TheTraceViewerTellsItsUse) {
    const LineCase cases[] = {
        {"--help", kExitOK, ""},
        {"-h", kExitOK, ""},
        {"", kExitUsage, "no socket given, and OVANT_TRACE is not set: name the socket"},
        {"--bogus", kExitUsage, "unknown option --bogus"},
        {"a.sock b.sock", kExitUsage, "ovant-trace takes one socket, not 2"},
        {"''", kExitUsage, "the socket's path is empty"},
    };
    for (const auto& c : cases) {
        const Outcome ran = program("ovant-trace", c.args);
        EXPECT_EQ(ran.exit, c.exit) << c.args << "\n" << ran.err;
        if (c.exit == kExitOK) {
            EXPECT_THAT(ran.out, HasSubstr("usage: ovant-trace [SOCKET]")) << c.args;
            EXPECT_THAT(ran.out, HasSubstr("default: $OVANT_TRACE")) << c.args;
            EXPECT_EQ(ran.err, "") << c.args;
        } else {
            EXPECT_THAT(ran.err, HasSubstr("ovant-trace: " + std::string(c.err))) << c.args;
            EXPECT_THAT(ran.err, HasSubstr("\nusage: ovant-trace [SOCKET]\n")) << c.args;
            EXPECT_EQ(ran.out, "") << c.args;
        }
    }
}

}  // namespace
}  // namespace ovant
