// One's own job run as the shipped one: `scripts/run.sh JOB_FOLDER` against the built
// programs. The script tells the simulator each exposure the run took, and the simulator holds
// the next until then (its hold is shown against periods shorter than any run in the
// simulator's own tests), so a busy machine loses none: every exposure lands in its test and
// nothing waited out a hold. No load is made here: a test that loads the machine slows every
// other test beside it.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Ovant.h"
#include "built_programs.h"
#include "child_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using testing::ChildProcess;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path kRoot =
    std::filesystem::path(OVANT_JOB_DIR).parent_path().parent_path().parent_path().parent_path();

// The stored values of a measurement, element by element (by test ID), in the order stored.
std::vector<std::string> valuesByTest(const std::string& results, const std::string& key) {
    std::vector<std::string> found;
    const std::string element = "<TestElement ";
    const std::string measurement = "<Measurement Key=\"" + key + "\">";
    for (std::size_t at = results.find(element); at != std::string::npos;) {
        const std::size_t next = results.find(element, at + 1);
        const std::size_t id = results.find("TestID=\"", at) + 8;
        std::string values = results.substr(id, results.find('"', id) - id) + ":";
        for (std::size_t m = results.find(measurement, at); m < next;
             m = results.find(measurement, m + 1)) {
            const std::size_t value = results.find('>', results.find("<Value", m)) + 1;
            values += " " + results.substr(value, results.find('<', value) - value);
        }
        found.push_back(values);
        at = next;
    }
    return found;
}

class OwnJob : public testing::BuiltPrograms {};

TEST_F(OwnJob, RunsAsTheShippedOneAndEveryExposureWaitsUntilTaken) {
    ChildProcess job({"/bin/bash", (kRoot / "scripts/run.sh").string(), "--built", binaries_,
                      (kRoot / "app/ovant/jobs/fluoro-mammo").string()});
    const int exit = job.finish();

    EXPECT_EQ(exit, kExitOK) << job.all;
    const std::string results = binaries_ + "/job/fluoro-mammo.results.xml";
    const std::string pdf = binaries_ + "/job/fluoro-mammo.pdf";
    EXPECT_THAT(job.all, HasSubstr("  500  Fluoro kVp Accuracy  pass\n")) << job.all;
    EXPECT_THAT(job.all, HasSubstr("  900  Mammo kVp Accuracy  pass\n"));
    EXPECT_THAT(job.all, HasSubstr("\nresults: " + results + "\n"));
    EXPECT_THAT(job.all, HasSubstr("\nPDF: " + pdf + "\n"));
    EXPECT_THAT(job.all, HasSubstr("\nverdict: every test passed\n"));
    // The simulator said nothing: no exposure replaced one the run had not taken, none waited
    // out its hold because the run's taking went unsaid.
    EXPECT_THAT(job.all, Not(HasSubstr("the simulator said"))) << job.all;
    // Each exposure in its own test: test 500 never took a mammography exposure.
    const std::string xml = readFile(results);
    EXPECT_THAT(valuesByTest(xml, "kVp Avg"), ElementsAre("500: 71 95", "900: 28.2 28.3 28.4"));
    EXPECT_THAT(valuesByTest(xml, "ER FA kVp Avg"), ElementsAre("500: 1.43 5.56", "900:"));
    EXPECT_TRUE(std::filesystem::is_regular_file(pdf));
}

// A signal to the script (Ctrl+C, kill, a closed terminal) is passed to the run, which ends as
// told and saves; the simulator is ended after it, and the script prints what it prints after
// every run: the results, the report's PDF of those results and the verdict, with the signal's
// exit code. No earlier run's outputs stand beside this one's.
TEST_F(OwnJob, ASignalToTheScriptStopsTheRunWhichSavesAndIsPrinted) {
    const std::string results = binaries_ + "/job/linearity.results.xml";
    const std::string pdf = binaries_ + "/job/linearity.pdf";
    for (const auto& [number, name] :
         {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directories(binaries_ + "/job");
        host::testing::writeFile(results, "an earlier run's");
        host::testing::writeFile(pdf, "an earlier run's");
        ChildProcess job({"/bin/bash", (kRoot / "scripts/run.sh").string(), "--built", binaries_,
                          (kRoot / "app/ovant/jobs/linearity").string()});
        bool sent = false;
        const int exit = job.finish([&, signal = number](const std::string& line) {
            if (!sent && line.find("  exposure 1 of ") != std::string::npos) {
                job.signal(signal);
                sent = true;
            }
        });
        EXPECT_EQ(exit, 128 + number) << job.all;
        EXPECT_THAT(job.all, HasSubstr(std::string("ovant: the run was told to end (") + name));
        EXPECT_THAT(job.all, Not(HasSubstr("Connection Lost")));
        EXPECT_THAT(job.all, HasSubstr("\nresults: " + results + "\n"));
        EXPECT_THAT(job.all, HasSubstr("\nPDF: " + pdf + "\n"));
        EXPECT_THAT(job.all, HasSubstr(std::string("\nverdict: the run was stopped (") + name));
        EXPECT_THAT(readFile(results), HasSubstr("<TestElement "));
        EXPECT_THAT(readFile(pdf), Not(HasSubstr("an earlier run's")));
    }
}

// The number of times the text holds what.
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// Whether the file exists, asked every 100 ms for at most the seconds given.
bool appears(const std::filesystem::path& file, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (std::filesystem::exists(file)) {
            return true;
        }
        ::usleep(100'000);
    }
    return std::filesystem::exists(file);
}

// The script's standard output stops being read once the run's first exposure is printed: a
// terminal or pager that is not read (the pipe then full) or that is gone (closed). The run's
// progress still reaches the simulator: each exposure is taken in its own hold, none waits the
// hold out, the results hold all three, and the PDF is made. What was printed meanwhile comes
// once the output is read again.
TEST_F(OwnJob, AnOutputThatBlocksOrIsGoneHoldsUpNoExposure) {
    const std::filesystem::path job = runtime_.folder() / "feed";
    std::filesystem::create_directories(job);
    const std::filesystem::path shipped = kRoot / "app/ovant/jobs/exposure-rates";
    std::filesystem::copy_file(shipped / "exposure-rates.xml", job / "feed.xml");
    std::filesystem::copy_file(shipped / "operator.txt", job / "operator.txt");
    std::filesystem::copy_file(shipped / "exposures.txt", job / "exposures.txt");
    const std::string out = binaries_ + "/job/feed";
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "the output is gone" : "the output is not read");
        std::filesystem::remove(out + ".results.xml");
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[0], F_SETPIPE_SZ, 4096);
        const std::string err = (runtime_.folder() / "err.txt").string();
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args = {"/bin/bash", (kRoot / "scripts/run.sh").string(),
                                         "--built", binaries_, job.string()};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        ::posix_spawn_file_actions_destroy(&actions);
        // Read up to the first exposure's line (this test holds a writing end too: no end of
        // file comes, so the script's end is asked), then fill the pipe or close it.
        std::string printed;
        char buffer[4096];
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 1200 && !ended && printed.find("exposure 1 of 3") == std::string::npos;
             ++i) {
            pollfd ready{fds[0], POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0) {
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                printed.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            }
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
        }
        if (!ended && printed.find("exposure 1 of 3") == std::string::npos) {
            ::kill(pid, SIGTERM);
            const std::optional<int> stopped = platform::testing::endOf(pid, 30);
            ended = true;
            status = stopped.value_or(-1);
        }
        ASSERT_THAT(printed, HasSubstr("exposure 1 of 3"))
            << "waited 120 s for the first exposure's line\n"
            << readFile(err);
        if (gone) {
            ::close(fds[0]);
        } else {
            // Through an opening of its own: the script's writes must still wait, not fail.
            const int filling = ::open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(),
                                       O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(filling, 0);
            const std::string filler(4096, '.');
            while (::write(filling, filler.data(), filler.size()) > 0) {
            }
            ::close(filling);
        }
        ::close(fds[1]);
        EXPECT_TRUE(appears(out + ".results.xml", 120))
            << "waited 120 s for the run's results with the output not read";
        if (!gone) {
            pollfd more{fds[0], POLLIN, 0};
            for (ssize_t n; ::poll(&more, 1, 120'000) == 1 &&
                            (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
                printed.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(fds[0]);
        }
        if (!ended) {
            const std::optional<int> end = platform::testing::endOf(pid, 120);
            ASSERT_TRUE(end) << "run.sh did not end within 120 s of its results; it was killed";
            status = *end;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << readFile(err);
        EXPECT_EQ(countOf(readFile(out + ".halvex-sim.log"), "\n"), 1U)
            << readFile(out + ".halvex-sim.log");
        EXPECT_EQ(countOf(readFile(out + ".results.xml"), "<TestElement "), 1U);
        EXPECT_TRUE(std::filesystem::is_regular_file(out + ".pdf"));
        if (!gone) {
            EXPECT_THAT(printed, HasSubstr("exposure 3 of 3"));
            EXPECT_THAT(printed, HasSubstr("\nverdict: every test passed\n"));
        }
    }
}

}  // namespace
}  // namespace ovant
