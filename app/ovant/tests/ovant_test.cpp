// The host program end to end with the fake plug-in (libOvantFake.so, loaded by its
// programmatic identifier): listing its tests, configuring and running a template with a
// scripted operator, saving the results and printing them to PDF.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/object.h>
#include <host/RegistryAccess.h>
#include <platform/clock.h>
#include <platform/testing/PrivateRuntime.h>

#include "CommandSupport.h"
#include "Ovant.h"
#include "child_process.h"
#include "command_outcome.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using testing::kFakePlugIn;
using ::testing::Not;
using testing::Outcome;

constexpr const char* kTwoTests = R"(<?xml version="1.0"?>
<TestTemplate>
  <TestElement PlugIn="Fake" TestID="100"/>
  <TestElement PlugIn="Fake" TestID="200"/>
</TestTemplate>
)";

class Ovant : public ::testing::Test {
  protected:
    Outcome command(std::vector<std::string> args, bool withPlugIn = true) {
        if (withPlugIn && !args.empty()) {
            args.insert(args.begin() + 1, {"--plugin", kFakePlugIn});
        }
        std::ostringstream out;
        std::ostringstream err;
        Outcome outcome;
        outcome.exit = runCommand(args, out, err);
        outcome.out = out.str();
        outcome.err = err.str();
        return outcome;
    }

    // Runs the two-test template with the script; the results go to results.xml.
    Outcome runWith(const std::string& script) {
        writeFile(file("run.xml"), kTwoTests);
        writeFile(file("script.txt"), script);
        return command({"run", file("run.xml"), "--results", file("results.xml"), "--operator",
                        file("script.txt")});
    }

    std::string file(const std::string& name) const { return (folder / name).string(); }

    host::testing::TempFolder folder;
};

TEST_F(Ovant, ListsThePlugInsTests) {
    const Outcome listed = command({"list-tests"});
    EXPECT_EQ(listed.exit, kExitOK) << listed.err;
    EXPECT_EQ(listed.out,
              "Fake  Fake test device  1.0.0\n"
              "  100  Fake exposure\n"
              "  200  Fake output\n");
}

TEST_F(Ovant, TheProgramLoadsThePlugInByItsIdentifier) {
    const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaries == nullptr) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    const std::string output = file("out.txt");
    testing::ChildProcess shell({"/bin/sh", "-c",
                                 std::string(binaries) + "/bin/ovant list-tests --plugin " +
                                     kFakePlugIn + " >'" + output + "' 2>&1"});
    EXPECT_EQ(shell.finish(), kExitOK) << readFile(output);
    EXPECT_THAT(readFile(output), HasSubstr("  100  Fake exposure\n"));
}

TEST_F(Ovant, RunsATemplateSavesTheResultsAndPrintsThemToPdf) {
    const Outcome ran = runWith(
        "# both tests pass\n"
        "window FFakeTestGuide click cmdPass ; click cmdNext\n"
        "window FFakeTestGuide after 10 click cmdPass; click cmdPass; click cmdNext\n");
    ASSERT_EQ(ran.exit, kExitOK) << ran.err;
    EXPECT_EQ(ran.out,
              "  100  Fake exposure  pass\n"
              "  200  Fake output  pass\n"
              "run completed; results saved to " +
                  file("results.xml") + "\n");
    EXPECT_EQ(ran.err, "");

    const std::string results = readFile(file("results.xml"));
    EXPECT_THAT(results, HasSubstr("<TestResults Template=\"" + file("run.xml")));
    EXPECT_THAT(results, HasSubstr("Outcome=\"completed\""));
    // Both tests used the one meter: the run lists it once.
    EXPECT_EQ(results.find("<Equipment "), results.rfind("<Equipment "));
    EXPECT_THAT(results, HasSubstr("SerialNumber=\"00001234\""));
    EXPECT_THAT(results, HasSubstr("<Status Code=\"1\""));

    const Outcome printed = command({"report", file("results.xml"), "--pdf", file("results.pdf")});
    ASSERT_EQ(printed.exit, kExitOK) << printed.err;
    EXPECT_EQ(printed.out, "report of 2 tests written to " + file("results.pdf") + " (1 page)\n");
    EXPECT_FALSE(std::filesystem::exists(file("results.pdf.partial")));
    // The page holds the run's record, the equipment and each test's readings.
    const std::string text = file("results.txt");
    ASSERT_EQ(
        std::system(("pdftotext -layout '" + file("results.pdf") + "' '" + text + "'").c_str()), 0);
    const std::string page = readFile(text);
    for (const char* expected :
         {"Run ended", "completed", "Verdict", "pass (2 tests: 2 pass)", "Fake meter", "00001234",
          "Fake exposure: pass", "Fake output: pass", "Exposures", "Reading 1", "Reading 2"}) {
        EXPECT_THAT(page, HasSubstr(expected));
    }
    // By default the elements print their limit columns and standards.
    EXPECT_THAT(page, ContainsRegex("Report options +2\n"));
}

TEST_F(Ovant, ReportPassesItsOptionBitsToTheElements) {
    ASSERT_EQ(runWith("window FFakeTestGuide click cmdPass ; click cmdNext\n"
                      "window FFakeTestGuide click cmdPass; click cmdNext\n")
                  .exit,
              kExitOK);
    const auto pageText = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args{"report", file("results.xml"), "--pdf", file("r.pdf")};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome printed = command(args);
        EXPECT_EQ(printed.exit, kExitOK) << printed.err;
        const std::string text = file("r.txt");
        EXPECT_EQ(std::system(("pdftotext -layout '" + file("r.pdf") + "' '" + text + "'").c_str()),
                  0);
        return readFile(text);
    };
    EXPECT_THAT(pageText({"--options", "0"}), ContainsRegex("Report options +0\n"));
    EXPECT_THAT(pageText({"--options", "22"}), ContainsRegex("Report options +22\n"));
    for (const char* bad : {"-2", "x", "2.5", "99999999999", "1", "3", "32"}) {
        const Outcome refused =
            command({"report", file("results.xml"), "--pdf", file("r.pdf"), "--options", bad});
        EXPECT_EQ(refused.exit, kExitUsage) << bad;
        EXPECT_THAT(refused.err, HasSubstr("--options takes the report's option bits")) << bad;
    }
    EXPECT_EQ(command({"run", file("run.xml"), "--options", "2"}).exit, kExitUsage);
}

struct RunCase {
    const char* what;
    const char* script;
    int exit;
    const char* statuses;  // the two status lines' ends
    const char* outcome;
    const char* errPart;  // "" for no error output
};

class RunNavigation : public Ovant, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunNavigation, EndsAsTheOperatorLeads) {
    const RunCase& c = GetParam();
    const Outcome ran = runWith(c.script);
    EXPECT_EQ(ran.exit, c.exit) << ran.err;
    EXPECT_THAT(ran.out, HasSubstr(c.statuses));
    // The last line in the words of the exit code.
    EXPECT_THAT(ran.out, HasSubstr(testing::runEndLine(c.exit)));
    if (*c.errPart == '\0') {
        EXPECT_EQ(ran.err, "");
    } else {
        EXPECT_THAT(ran.err, HasSubstr(c.errPart));
    }
    // Results are saved however the run ended.
    EXPECT_THAT(readFile(file("results.xml")),
                HasSubstr(std::string("Outcome=\"") + c.outcome + "\""));
}

INSTANTIATE_TEST_SUITE_P(
    Ovant, RunNavigation,
    ::testing::Values(
        RunCase{"fail then skip",
                "window FFakeTestGuide click cmdFail; click cmdNext\n"
                "window FFakeTestGuide click cmdSkip\n",
                kExitTestsFailed,
                "Fake exposure  fail\n  200  Fake output  skipped by the operator\n", "completed",
                ""},
        RunCase{"previous goes back to the first test",
                "window FFakeTestGuide click cmdNext\n"
                "window FFakeTestGuide click cmdPrevious\n"
                "window FFakeTestGuide click cmdPass; click cmdNext\n"
                "window FFakeTestGuide click cmdNext\n",
                kExitOK, "Fake exposure  pass\n  200  Fake output  not evaluated\n", "completed",
                ""},
        RunCase{"a failed test, then an abort: the abort counts",
                "window FFakeTestGuide click cmdFail; click cmdNext\n"
                "window FFakeTestGuide click cmdAbort\n"
                "box yes \"Abort the test sequence\"\n",
                kExitAborted, "Fake exposure  fail\n  200  Fake output  not evaluated\n", "aborted",
                ""},
        RunCase{"abort, confirmed by the script",
                "window FFakeTestGuide click cmdAbort\n"
                "box yes \"Abort the test sequence\"\n",
                kExitAborted, "Fake exposure  not evaluated\n  200  Fake output  not run\n",
                "aborted", ""},
        RunCase{"an unscripted box gets its default button, noted",
                "window FFakeTestGuide click cmdAbort\n", kExitAborted,
                "200  Fake output  not run\n", "aborted",
                "a message box answered with its default button, Yes"},
        RunCase{"a window without an action is closed, which aborts", "", kExitFailed,
                "200  Fake output  not run\n", "aborted",
                "script.txt: the window FFakeTestGuide of test 100 (Fake exposure) was shown "
                "before any line of the script was used, and no line is for it"},
        RunCase{"a control the window does not have", "window FFakeTestGuide click cmdStart\n",
                kExitFailed, "not run\n", "aborted",
                "script.txt:1: the window FFakeTestGuide of test 100 (Fake exposure) has no "
                "control cmdStart (a script can name cmdShutDown, cmdSearchAgain, cmdSkip, "
                "cmdPass, cmdFail, cmdNoDetector, cmdFindDetector, cmdLoseConnection, cmdNext, "
                "cmdPrevious, cmdAbort); closed as by its close box"},
        RunCase{"script entries left over",
                "window FFakeTestGuide click cmdPass; click cmdNext\n"
                "window FFakeTestGuide click cmdNext\n"
                "box ok\n",
                kExitFailed, "Fake output  not evaluated\n", "completed",
                "script.txt:3: this entry was not used: box ok"},
        RunCase{"nothing judged: the run did nothing",
                "window FFakeTestGuide click cmdNext\n"
                "window FFakeTestGuide click cmdNext\n",
                kExitFailed,
                "Fake output  not evaluated\n2 of 2 tests not evaluated:\n"
                "  100  Fake exposure: it was left before anything was measured\n",
                "failed", "the run did nothing: no test was judged or marked by the operator"},
        RunCase{"every test skipped: the operator's decision",
                "window FFakeTestGuide click cmdSkip\n"
                "window FFakeTestGuide click cmdSkip\n",
                kExitOK,
                "  100  Fake exposure  skipped by the operator\n"
                "  200  Fake output  skipped by the operator\n",
                "completed", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Results that could not be saved are told before the run, not after every exposure is taken.
TEST_F(Ovant, ResultsThatCannotBeSavedAreRefusedBeforeTheRun) {
    writeFile(file("run.xml"), kTwoTests);
    writeFile(file("script.txt"), "window FFakeTestGuide click cmdPass ; click cmdNext\n");
    std::filesystem::create_directory(file("folder"));
    const struct {
        std::string results;
        std::string told;
    } cases[] = {
        {file("missing/results.xml"), "the folder " + file("missing") + " does not exist"},
        {file("folder"), "it is a folder, not a file"},
    };
    for (const auto& c : cases) {
        const Outcome ran = command(
            {"run", file("run.xml"), "--results", c.results, "--operator", file("script.txt")});
        EXPECT_EQ(ran.exit, kExitFailed) << c.results;
        EXPECT_EQ(ran.err, "ovant: cannot save the results to " + c.results + ": " + c.told + "\n");
        EXPECT_EQ(ran.out, "") << "nothing was run";
    }
    EXPECT_FALSE(std::filesystem::exists(file("missing")));
}

TEST_F(Ovant, DefaultResultsGoToTheCurrentFolderWithoutReplacingEarlierOnes) {
    writeFile(file("daily.xml"), kTwoTests);
    writeFile(file("script.txt"),
              "window FFakeTestGuide click cmdNext\nwindow FFakeTestGuide click cmdNext\n");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const Outcome first = command({"run", "daily.xml", "--operator", "script.txt"});
    const Outcome second = command({"run", "daily.xml", "--operator", "script.txt"});
    std::filesystem::current_path(previous);
    EXPECT_THAT(first.out, HasSubstr("results saved to daily.results.xml\n"));
    EXPECT_THAT(second.out, HasSubstr("results saved to daily-2.results.xml\n"));
    EXPECT_TRUE(std::filesystem::exists(file("daily.results.xml")));
    EXPECT_TRUE(std::filesystem::exists(file("daily-2.results.xml")));
}

// The `ovant` program started in the test's folder, its output read by finish().
class RunningProgram {
  public:
    RunningProgram(const std::string& folder, std::vector<std::string> args)
        : process_(arguments(std::move(args)), {}, folder) {}

    bool started() const { return process_.started(); }

    // Waits (10 s at most) until the program has loaded the plug-in: it has taken its
    // decisions about the results file and is about to run.
    bool waitForPlugIn() const {
        const std::string proc = "/proc/" + std::to_string(process_.pid());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            // The program's own maps: before its exec the child is a copy of this test, which
            // may hold the plug-in too.
            std::error_code notYet;
            const auto program = std::filesystem::read_symlink(proc + "/exe", notYet);
            if (program.filename() == "ovant" &&
                readFile(proc + "/maps").find("libOvantFake") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits for the end: the exit code and everything it printed.
    Outcome finish() {
        Outcome outcome;
        outcome.exit = process_.finish();
        outcome.out = process_.all;
        return outcome;
    }

  private:
    static std::vector<std::string> arguments(std::vector<std::string> args) {
        const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
        if (binaries == nullptr) {
            return {};
        }
        args.insert(args.begin(), std::string(binaries) + "/bin/ovant");
        args.insert(args.end(), {"--plugin", kFakePlugIn});
        return args;
    }

    testing::ChildProcess process_;
};

// The results file a run reported.
std::string savedTo(const std::string& out) {
    const std::string marker = "results saved to ";
    const auto at = out.find(marker);
    return at == std::string::npos
               ? std::string()
               : out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
}

constexpr const char* kSlowPass =
    "window FFakeTestGuide after 2000 click cmdPass; click cmdNext\n"
    "window FFakeTestGuide click cmdNext\n";
constexpr const char* kQuickFail =
    "window FFakeTestGuide click cmdFail; click cmdNext\n"
    "window FFakeTestGuide click cmdNext\n";

// Two runs of one template in one folder that overlap (one waits in its window) each end
// in a results file of their own, holding their own run.
TEST_F(Ovant, OverlappingRunsKeepTheirOwnResults) {
    writeFile(file("daily.xml"), kTwoTests);
    writeFile(file("slow.txt"), kSlowPass);
    writeFile(file("quick.txt"), kQuickFail);
    RunningProgram slow(folder.path().string(), {"run", "daily.xml", "--operator", "slow.txt"});
    if (!slow.started()) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    ASSERT_TRUE(slow.waitForPlugIn());
    RunningProgram quick(folder.path().string(), {"run", "daily.xml", "--operator", "quick.txt"});
    const Outcome quickRun = quick.finish();
    const Outcome slowRun = slow.finish();
    ASSERT_EQ(quickRun.exit, kExitTestsFailed) << quickRun.out;
    ASSERT_EQ(slowRun.exit, kExitOK) << slowRun.out;
    // Whichever saved first took the plain name (the slow one, under a heavy load).
    EXPECT_NE(savedTo(quickRun.out), savedTo(slowRun.out));
    for (const Outcome* run : {&quickRun, &slowRun}) {
        EXPECT_THAT(savedTo(run->out),
                    ::testing::AnyOf("daily.results.xml", "daily-2.results.xml"));
    }
    const std::string quickResults = readFile(file(savedTo(quickRun.out)));
    const std::string slowResults = readFile(file(savedTo(slowRun.out)));
    EXPECT_THAT(quickResults, HasSubstr("<Status Code=\"2\""));
    EXPECT_THAT(quickResults, Not(HasSubstr("<Status Code=\"1\"")));
    EXPECT_THAT(slowResults, HasSubstr("<Status Code=\"1\""));
    EXPECT_THAT(slowResults, Not(HasSubstr("<Status Code=\"2\"")));
}

// A results file named with --results that another run writes meanwhile is not replaced:
// the run says so, keeps its results under a free name and ends with exit code 1.
// Four runs of one template started together save at about the same moment: each keeps a
// results file of its own.
TEST_F(Ovant, FourRunsStartedTogetherEachKeepTheirResults) {
    writeFile(file("daily.xml"), kTwoTests);
    writeFile(file("next.txt"),
              "window FFakeTestGuide click cmdPass; click cmdNext\n"
              "window FFakeTestGuide click cmdNext\n");
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::make_unique<RunningProgram>(
            folder.path().string(),
            std::vector<std::string>{"run", "daily.xml", "--operator", "next.txt"}));
        if (!runs.back()->started()) {
            GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
        }
    }
    std::set<std::string> names;
    for (auto& run : runs) {
        const Outcome ran = run->finish();
        EXPECT_EQ(ran.exit, kExitOK) << ran.out;
        names.insert(savedTo(ran.out));
    }
    EXPECT_EQ(names, (std::set<std::string>{"daily.results.xml", "daily-2.results.xml",
                                            "daily-3.results.xml", "daily-4.results.xml"}));
    for (const auto& name : names) {
        EXPECT_TRUE(std::filesystem::exists(file(name))) << name;
    }
}

TEST_F(Ovant, NamedResultsThatAppearDuringTheRunAreNotReplaced) {
    writeFile(file("daily.xml"), kTwoTests);
    writeFile(file("slow.txt"), kSlowPass);
    RunningProgram slow(folder.path().string(), {"run", "daily.xml", "--results", "out.results.xml",
                                                 "--operator", "slow.txt"});
    if (!slow.started()) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    ASSERT_TRUE(slow.waitForPlugIn());
    const std::string other = "<TestResults Outcome=\"another run\"/>\n";
    writeFile(file("out.results.xml"), other);
    const Outcome slowRun = slow.finish();
    EXPECT_EQ(slowRun.exit, kExitFailed) << slowRun.out;
    EXPECT_THAT(slowRun.out, HasSubstr("ovant: out.results.xml appeared during the run and was "
                                       "not replaced; the results are saved to "
                                       "out-2.results.xml\n"));
    EXPECT_EQ(savedTo(slowRun.out), "out-2.results.xml");
    EXPECT_EQ(readFile(file("out.results.xml")), other);
    EXPECT_THAT(readFile(file("out-2.results.xml")), HasSubstr("<Status Code=\"1\""));

    // Named again, now that it exists, it is the operator's to replace.
    writeFile(file("quick.txt"), kQuickFail);
    const Outcome again = command({"run", file("daily.xml"), "--results", file("out.results.xml"),
                                   "--operator", file("quick.txt")});
    EXPECT_EQ(again.exit, kExitTestsFailed) << again.err;
    EXPECT_EQ(savedTo(again.out), file("out.results.xml"));
    EXPECT_THAT(readFile(file("out.results.xml")), HasSubstr("<Status Code=\"2\""));
}

TEST_F(Ovant, ConfiguresTheElementsThroughTheirDialogs) {
    writeFile(file("run.xml"), kTwoTests);
    writeFile(file("script.txt"),
              "window FFakeConfig type txtExposures \"3\" ; click cmdOK\n"
              "window FFakeConfig close\n");
    const Outcome configured =
        command({"configure", file("run.xml"), "--operator", file("script.txt")});
    ASSERT_EQ(configured.exit, kExitOK) << configured.err;
    EXPECT_EQ(configured.out, "1 of 2 test elements changed; " + file("run.xml") + " saved\n");
    const std::string saved = readFile(file("run.xml"));
    EXPECT_THAT(saved, HasSubstr("<Exposures>3</Exposures>"));
    EXPECT_THAT(saved, HasSubstr("<Exposures>1</Exposures>"));
    EXPECT_THAT(saved, Not(HasSubstr("ResultItem")));
}

struct BadInput {
    const char* what;
    std::vector<std::string> args;
    const char* file;  // written to in.xml when not null
    int exit;
    const char* errPart;
};

class BadCommand : public Ovant, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadCommand, GivesAClearErrorAndExitCode) {
    const BadInput& c = GetParam();
    std::vector<std::string> args;
    for (const auto& arg : c.args) {
        args.push_back(arg.rfind("@", 0) == 0 ? file(arg.substr(1)) : arg);
    }
    if (c.file != nullptr) {
        writeFile(file("in.xml"), c.file);
    }
    const Outcome failed = command(args);
    EXPECT_EQ(failed.exit, c.exit);
    EXPECT_THAT(failed.err, HasSubstr(c.errPart));
    EXPECT_FALSE(std::filesystem::exists(file("out.xml")));
    EXPECT_FALSE(std::filesystem::exists(file("out.pdf")));
}

INSTANTIATE_TEST_SUITE_P(
    Ovant, BadCommand,
    ::testing::Values(
        BadInput{"no command", {}, nullptr, kExitUsage, "no command given"},
        BadInput{"unknown command", {"print"}, nullptr, kExitUsage, "unknown command print"},
        BadInput{"run without a template", {"run"}, nullptr, kExitUsage, "run takes one file"},
        BadInput{"report without --pdf",
                 {"report", "@in.xml"},
                 nullptr,
                 kExitUsage,
                 "report needs --pdf FILE"},
        BadInput{"an option the command does not take",
                 {"list-tests", "--pdf", "@out.pdf"},
                 nullptr,
                 kExitUsage,
                 "an option that list-tests does not take"},
        BadInput{"windows for a command that shows none",
                 {"list-tests", "--gui"},
                 nullptr,
                 kExitUsage,
                 "an option that list-tests does not take"},
        BadInput{"an option without its value",
                 {"run", "@in.xml", "--results"},
                 nullptr,
                 kExitUsage,
                 "--results needs a value"},
        BadInput{"a template that is not there",
                 {"run", "@in.xml", "--results", "@out.xml"},
                 nullptr,
                 kExitFailed,
                 "cannot read "},
        BadInput{"a document of another kind",
                 {"run", "@in.xml", "--results", "@out.xml"},
                 "<TestConfiguration/>",
                 kExitFailed,
                 "is not a \"TestTemplate\" document"},
        BadInput{"a results file given to run",
                 {"run", "@in.xml", "--results", "@out.xml"},
                 "<TestResults/>",
                 kExitFailed,
                 "in.xml: it is a results file, not a test template; \"ovant report "},
        BadInput{"a document neither results nor template given to report",
                 {"report", "@in.xml", "--pdf", "@out.pdf"},
                 "<TestConfiguration/>",
                 kExitFailed,
                 "is not a \"TestResults\" document"},
        BadInput{"an element of a plug-in that is not loaded",
                 {"run", "@in.xml", "--results", "@out.xml"},
                 "<TestTemplate><TestElement PlugIn=\"Other\" TestID=\"100\"/></TestTemplate>",
                 kExitFailed,
                 "test element 1 (test ID 100): The plug-in \"Other\""},
        BadInput{"a test the plug-in does not offer",
                 {"run", "@in.xml", "--results", "@out.xml"},
                 "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/>"
                 "<TestElement PlugIn=\"Fake\" TestID=\"300\"/></TestTemplate>",
                 kExitFailed,
                 "test element 2 (test ID 300)"},
        BadInput{"a test ID that is no number",
                 {"run", "@in.xml", "--results", "@out.xml"},
                 "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"99999999999\"/>"
                 "</TestTemplate>",
                 kExitFailed,
                 "is not a whole number"},
        BadInput{"a configuration that does not read",
                 {"run", "@in.xml", "--results", "@out.xml"},
                 "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"><Configuration>"
                 "<PlugInData PlugIn=\"Fake\"><Exposures>many</Exposures></PlugInData>"
                 "</Configuration></TestElement></TestTemplate>",
                 kExitFailed,
                 "test element 1 (test ID 100): \"many\" is no number of exposures"},
        BadInput{"a script that does not read",
                 {"run", "@in.xml", "--results", "@out.xml", "--operator", "@in.xml"},
                 "box ok\nwindow FFakeTestGuide click\n",
                 kExitFailed,
                 "in.xml:2: click needs a control"},
        BadInput{"a plug-in identifier that names a path",
                 {"list-tests", "--plugin", "../tmp/evil.CPlugIn"},
                 nullptr,
                 kExitFailed,
                 "cannot load the plug-in \"../tmp/evil.CPlugIn\": \"../tmp/evil.CPlugIn\" is no "
                 "class identifier"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace ovant

namespace ovant {
namespace {

TEST_F(Ovant, SetupNamesTheTemplateOnceAndRefusesANonTemplate) {
    platform::testing::PrivateRuntime runtime;  // a registry of its own
    writeFile(file("t.mpc"), "<T><TemplateData><TestElement/></TemplateData></T>");
    writeFile(file("other.xml"), "<T/>");
    writeFile(file("job.xml"),
              "<TestTemplate><TestElement PlugIn=\"Fake\" TestID=\"100\"/>"
              "</TestTemplate>");
    const Outcome first = command({"setup", "--template", file("t.mpc")}, false);
    EXPECT_EQ(first.exit, kExitOK) << first.err;
    EXPECT_THAT(first.out, HasSubstr("Configuration set to " + file("t.mpc")));
    // Another spelling of the same file names the same file.
    std::filesystem::create_directories(file("sub"));
    const Outcome second = command({"setup", "--template", file("sub/../t.mpc")}, false);
    EXPECT_EQ(second.exit, kExitOK) << second.err;
    EXPECT_THAT(second.out, HasSubstr("nothing changed"));
    // What is not the plug-in's template is refused, saying what setup wants.
    const std::string wanted =
        ": setup names the template the plug-in makes its tests from, such as the Ovant "
        "Halvex.mpc it installs (";
    const Outcome refused = command({"setup", "--template", file("other.xml")}, false);
    EXPECT_EQ(refused.exit, kExitFailed);
    EXPECT_THAT(refused.err,
                HasSubstr(file("other.xml") +
                          " is not the plug-in's template (it has no TemplateData)" + wanted));
    const Outcome job = command({"setup", "--template", file("job.xml")}, false);
    EXPECT_EQ(job.exit, kExitFailed);
    EXPECT_THAT(job.err, HasSubstr(file("job.xml") +
                                   " is a test template for run and configure, not the plug-in's "
                                   "template" +
                                   wanted));
    host::RegistryAccess registry;
    registry.OpenKey(host::HKEY_LOCAL_MACHINE, "Software\\Quelt\\ovant\\Halvex");
    EXPECT_EQ(registry.GetValue("Configuration").toString(), file("t.mpc"));
    EXPECT_EQ(registry.ValueCount(), 1);
}

}  // namespace
}  // namespace ovant

namespace ovant {
namespace {

TEST_F(Ovant, ARunPastItsTimeOutIsStoppedAndSavedAsFailed) {
    platform::ScopedClock clock(std::make_shared<platform::VirtualClock>(0));
    // The window would stay open for an hour: the run's ten seconds end it first.
    writeFile(file("run.xml"), kTwoTests);
    writeFile(file("script.txt"), "window FFakeTestGuide after 3600000 click cmdPass\n");
    const Outcome ran = command({"run", file("run.xml"), "--results", file("results.xml"),
                                 "--operator", file("script.txt"), "--timeout", "10"});
    EXPECT_EQ(ran.exit, kExitFailed);
    EXPECT_THAT(ran.err, HasSubstr("the run took longer than 10 s and was stopped in test 100 "
                                   "(Fake exposure)\n"));
    // The stop closed the window before its line's action: no fault of the script.
    EXPECT_THAT(ran.out, HasSubstr("run ended: stopped by the time-out; results saved to " +
                                   file("results.xml")));
    const std::string results = readFile(file("results.xml"));
    EXPECT_THAT(results, HasSubstr("Outcome=\"failed\""));
    // The second test never ran.
    EXPECT_THAT(ran.out, HasSubstr("  200  Fake output  not run\n"));
}

// Windows asked for where their renderer is not built: what is missing and the command that
// builds it.
TEST_F(Ovant, WindowsWithoutTheirRendererSayHowToBuildIt) {
    const automation::ScopedClassReplacement notBuilt("OvantGui.Session",
                                                      [] { return automation::ObjectPtr(); });
    const Outcome ran = command({"run", file("t.xml"), "--gui"});
    EXPECT_EQ(ran.exit, kExitFailed);
    EXPECT_THAT(ran.err, HasSubstr("the windows cannot be shown: their renderer libOvantGui.so is "
                                   "not there"));
    EXPECT_THAT(ran.err, HasSubstr("cmake --build --preset default"));
    EXPECT_THAT(ran.err, Not(HasSubstr("error 429")));
}

TEST_F(Ovant, TimeOutIsWholeSecondsForRunOnly) {
    for (const char* bad : {"0", "-1", "1.5", "x", "604801"}) {
        const Outcome ran = command({"run", file("run.xml"), "--timeout", bad});
        EXPECT_EQ(ran.exit, kExitUsage) << bad;
        EXPECT_THAT(ran.err, HasSubstr("--timeout takes whole seconds from 1 to 604800")) << bad;
    }
    EXPECT_EQ(command({"list-tests", "--timeout", "5"}).exit, kExitUsage);
}

// The reason alone first; the errors of the load only when asked for.
TEST_F(Ovant, APlugInThatDoesNotComeUpIsExplained) {
    platform::testing::PrivateRuntime runtime;  // no preferences installed
    // Where the preferences are in the registry only with --verbose.
    const std::string notInstalled =
        "ovant: the plug-in's preferences are not installed: run \"ovant setup\" first\n";
    for (const char* command : {"list-tests", "run"}) {
        const Outcome listed = command == std::string("run")
                                   ? this->command({"run", file("t.xml")}, false)
                                   : this->command({"list-tests"}, false);
        EXPECT_EQ(listed.exit, kExitFailed) << command;
        EXPECT_EQ(listed.err, notInstalled) << command;
    }
    for (const char* verbose : {"--verbose", "-v"}) {
        const Outcome listed = command({"list-tests", verbose}, false);
        EXPECT_EQ(listed.exit, kExitFailed);
        EXPECT_THAT(listed.err,
                    ::testing::StartsWith("ovant: the plug-in's preferences "
                                          "(HKEY_LOCAL_MACHINE\\Software\\Quelt\\ovant\\Halvex) "
                                          "are not installed: run \"ovant setup\" first\n"))
            << verbose;
        // Without a template path the start-up fails on the missing file.
        EXPECT_THAT(listed.err,
                    HasSubstr("\ncannot load the plug-in \"OvantHalvex.CHalvexPlugIn\": "));
        EXPECT_THAT(listed.err, HasSubstr("(error 0x8004A22A from "));
        // The entries of that load: the empty key, then the template that could not be read.
        EXPECT_THAT(listed.err, HasSubstr("while it loaded:\n"));
        EXPECT_THAT(listed.err, HasSubstr("0x8004A28E"));
    }
}

// A file error says the file's name before its reason when the error carries one, and its
// reason alone when it does not: a file named in its description's words is not read back.
TEST(FileErrorWords, TheFileIsNamedOnlyWhenTheErrorCarriesIt) {
    namespace err = automation::err;
    setVerbose(false);  // as a command without --verbose leaves it
    const platform::FileCause missing{
        platform::FileFault::open, ENOENT, "a.xml", "No such file or directory", {}};
    EXPECT_EQ(
        describe(automation::Error(err::kFileNotFound, "",
                                   "File not found: a.xml (No such file or directory)", missing)),
        "a.xml: there is no such file");
    const struct {
        std::int32_t number;
        const char* description;
        const char* words;
    } cases[] = {
        {err::kFileNotFound, "File not found: b.xml (No such file or directory)",
         "there is no such file"},
        {err::kFileNotFound, "File not found", "there is no such file"},
        {err::kDiskFull, "", "the disk is full"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(automation::Error(c.number, "", c.description)), c.words)
            << c.description;
    }
}

// A save's failure is worded from its cause, data the writer gave it (what failed, the errno
// value, a rule's words, a file left behind), never from its description's text: one that
// says another reason changes nothing.
TEST(FileErrorWords, ASaveFailureIsWordedFromItsCause) {
    namespace err = automation::err;
    using platform::FileFault;
    setVerbose(false);
    const std::string misleading = "Permission denied: /m/r.xml (Read-only file system)";
    const struct {
        platform::FileCause cause;
        const char* words;
    } cases[] = {
        {{FileFault::create, EACCES, "/m/r.xml", {}, {}}, "/m/r.xml: permission denied"},
        {{FileFault::create, EROFS, "/m/r.xml", {}, {}}, "/m/r.xml: the disk is read-only"},
        {{FileFault::create, ENOENT, "/m/r.xml", {}, {}}, "/m/r.xml: its folder does not exist"},
        {{FileFault::open, ENOENT, "/m/r.xml", {}, {}}, "/m/r.xml: there is no such file"},
        {{FileFault::write, EFBIG, "/m/r.xml", {}, {}},
         "/m/r.xml: it would be larger than the process may write (its file-size limit, "
         "ulimit -f)"},
        {{FileFault::place, EPERM, "/m/r.xml", "Operation not permitted", {}},
         "/m/r.xml: the file system does not let it be put in place (Operation not permitted)"},
        {{FileFault::write, EIO, "/m/r.xml", "Input/output error", {}},
         "/m/r.xml: the disk or device failed (Input/output error)"},
        {{FileFault::refused, EPERM, "/m/r.xml", "it is append-only", {}},
         "/m/r.xml: it is append-only"},
        {{FileFault::place, EPERM, "/m/r.xml", "Operation not permitted", "/m/.r.xml~t"},
         "/m/r.xml: the file system does not let it be put in place (Operation not permitted); "
         "its temporary file /m/.r.xml~t could not be removed, as its folder lets nothing be "
         "removed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(automation::Error(err::kPermissionDenied, "", misleading, c.cause)),
                  c.words);
    }
}

}  // namespace
}  // namespace ovant
