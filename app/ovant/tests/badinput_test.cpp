// Bad files through the built `ovant` (the fake plug-in, loaded by its identifier): each ends
// with its exit code and message within a bound, and an earlier file stays byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/testing/PlantedFiles.h>
#include <platform/testing/Programs.h>

#include "Ovant.h"
#include "command_outcome.h"
#include "test_support.h"

namespace ovant {
namespace {

namespace fs = std::filesystem;
using host::testing::hiddenFiles;
using host::testing::readFile;
using host::testing::writeFile;
using ::testing::HasSubstr;
using testing::kFakePlugIn;
using ::testing::Not;

// What the program did: its exit code (-1 when it had to be killed), everything it printed
// and how long it took.
struct Ran {
    // Stays -1 too when the program could not be started for want of OVANT_TEST_BINARY_DIR or a
    // pipe, and when a signal ended it, so no expected exit code can be met by a run that did not
    // end by itself. A program that could not be executed gives 127 instead.
    int exit = -1;
    // Standard output and standard error share one pipe and so arrive mixed here, in the order
    // written. When Start::output names a file, this holds the standard error alone.
    std::string output;
    // Counted from just before the fork until the program's end was collected, so start-up and
    // shutdown count too.
    double seconds = 0;
};

// How the program is started beyond its arguments.
struct Start {
    // Set as both the soft and the hard limit in the child, just before the program replaces it;
    // the test's own process keeps its limits.
    rlim_t fileSizeLimit = 0;  // > 0: no file may grow past it (a full disk, not as root)
    bool fakePlugIn = true;    // --plugin with the fake plug-in
    // An "@name" value is still unresolved here. The test's body replaces it with a path, because
    // these objects are built with the table of cases, before a test folder exists.
    std::vector<std::pair<std::string, std::string>> environment;  // set in its environment
    // The file is opened for appending and not created, so it must exist beforehand, as /dev/full
    // does. Standard error stays on the pipe, which is how a case can read what the program says
    // about a standard output it could not write.
    std::string output;  // its standard output goes to this file; "" for the pipe
};

// Started with one variable set in its environment ("@name": a file in the test's folder).
Start withEnvironment(const std::string& name, const std::string& value, bool fakePlugIn = true) {
    // Replaces the whole list, so a Start made here carries this one variable. The remaining
    // settings keep their defaults, with no file size limit and output to the pipe.
    Start start;
    start.fakePlugIn = fakePlugIn;
    start.environment = {{name, value}};
    return start;
}

// Started with its standard output going to a file.
Start withOutput(const std::string& path) {
    Start start;
    start.output = path;
    return start;
}

// Runs the built program in folder, killing it after boundSeconds; its standard input is
// empty.
Ran runOvant(const fs::path& folder, std::vector<std::string> args, int boundSeconds,
             const Start& start = {}) {
    // Returned as it is, with exit code -1 and no output, when the setup below fails.
    Ran ran;
    const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
    // The read end stays with the test, and the write end becomes the child's standard error and
    // usually its standard output.
    int fds[2];
    // O_CLOEXEC closes the child's two original ends when the program is executed. The copies dup2
    // makes do not carry the flag, so descriptors 1 and 2 stay open and are the program's hold on
    // the pipe.
    if (binaries == nullptr || ::pipe2(fds, O_CLOEXEC) != 0) {
        return ran;
    }
    // args was taken by value, so the program's path and the plug-in option can be added without
    // changing the case's own list.
    args.insert(args.begin(), std::string(binaries) + "/bin/ovant");
    if (start.fakePlugIn) {
        // Added after the case's arguments, so the command's name stays the first argument the
        // program gets.
        args.insert(args.end(), {"--plugin", kFakePlugIn});
    }
    // The pointers lead into the strings of args. They are gathered after the last insertion,
    // since a further one could move the strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // A steady clock, so a change of the system time during a test neither shortens nor stretches
    // the bound.
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Reading from /dev/null gives the end of the input at once, so a program that asks for
        // input does not wait on the terminal of whoever runs the tests.
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        // Opened before the change of folder below, so a relative name would be looked up from the
        // test's own working folder. The two dup2 calls then put the chosen output on descriptor 1
        // and the pipe on descriptor 2.
        const int output =
            start.output.empty() ? fds[1] : ::open(start.output.c_str(), O_WRONLY | O_APPEND);
        ::dup2(output, 1);
        ::dup2(fds[1], 2);
        // Set in the child after the fork, so the test's own environment, and with it the next
        // case, is unaffected. A value already inherited under the same name is overwritten.
        for (const auto& [name, value] : start.environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        // Ignoring SIGXFSZ is needed along with the limit, because its default action would kill
        // the program at the write. An ignored signal stays ignored through execv, so the program
        // sees an ordinary failed write that it can report.
        if (start.fileSizeLimit > 0) {
            const rlimit limit{start.fileSizeLimit, start.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        }
        // The case's folder becomes the working folder, so a file the program makes under a
        // relative name falls inside it. When the change of folder or the execv fails, the child
        // leaves by _exit with 127 and runs none of the test's own exit handlers.
        if (::chdir(folder.c_str()) == 0) {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end above. Were it still open, the read below would never
    // report the end of the output, and each run would last until the deadline.
    const auto deadline = began + std::chrono::seconds(boundSeconds);
    // Remembers that the time ran out, so that the exit code is reported as -1 whatever status the
    // killed process leaves.
    bool killed = false;
    char buffer[65536];
    // The output is read while the program runs, not after it. A pipe holds a limited amount, and
    // a program with more to print would block in its write and never end.
    for (;;) {
        // Worked out again on each pass from the fixed deadline, so a program that keeps printing
        // a little at a time gets no more time than a silent one.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // A timeout below zero makes poll wait for ever, so the time left is tested before poll is
        // called. A result of 0 from poll means that the time passed with nothing to read.
        pollfd ready{fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) == 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        // Zero is the end of the output, which comes when no process holds the write end any more.
        // A negative count is a failed read, and it ends the loop the same way.
        if (n <= 0) {
            break;
        }
        // Appended by its length, so a zero byte in the output does not cut the text short.
        ran.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Its outputs closed, it may still run: killed at the bound all the same.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time is cut to whole seconds and may already be negative, so at least 1 is
    // passed. With 0.4 s left the cast gives 0 and the wait gets 1; after a kill at the deadline
    // it gets 1 as well. A run can therefore last slightly beyond boundSeconds, which the test's
    // check of the time then reports.
    const std::optional<int> status =
        platform::testing::endOf(pid, std::max(1, static_cast<int>(left.count())));
    ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The conditions are tested in this order because *status may be read only when a status was
    // obtained, and WEXITSTATUS has a meaning only when WIFEXITED holds. A crash by a signal fails
    // the second test and gives -1.
    ran.exit = !killed && status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return ran;
}

// A small tmpfs for the time of a test, where the test may mount one (as root).
class SmallDisk {
  public:
    // options is the tmpfs option text, such as "size=256k", and flags adds mount flags to the two
    // that are set for each mount. A failed mount is not an error: the caller asks mounted() and
    // falls back to another way of testing the same thing.
    SmallDisk(const fs::path& folder, const char* options, unsigned long flags = 0)
        : folder_(folder) {
        // Made whether or not the mount succeeds, so the cases find the folder in both situations.
        // It is also the mount point, so it must exist before the mount.
        fs::create_directories(folder);
        // For a user other than root the first test fails and no mount is tried.
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs",
                                               MS_NOSUID | MS_NODEV | flags, options) == 0;
    }
    ~SmallDisk() {
        // Unmounted only when this object mounted it. MNT_DETACH takes the file system out of the
        // tree at once, even while something still holds a file in it, so a busy mount does not
        // stay behind in the test's folder.
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    // A copy would unmount the same folder a second time from its own destructor.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Tells a test which of two situations it is in, as the message to expect or the way to
    // provoke the failure depends on it.
    bool mounted() const { return mounted_; }

  private:
    fs::path folder_;
    bool mounted_ = false;
};

// Fills the small file system of folder to its last byte; never a folder of another file
// system (without a tmpfs the case limits the size of files instead).
void fill(const fs::path& folder) {
    // A mounted file system has a device number of its own. When folder and its parent show the
    // same st_dev, nothing is mounted there and filling it would fill the disk the tests run on.
    struct stat here {};
    struct stat parent {};
    if (::stat(folder.c_str(), &here) != 0 || ::stat(folder.parent_path().c_str(), &parent) != 0 ||
        here.st_dev == parent.st_dev) {
        // Also taken when either folder cannot be examined: with any doubt nothing is written.
        return;
    }
    // Both files are left in place, since the disk has to stay full while the program runs. They
    // go when the SmallDisk is unmounted.
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // The flush after each block makes a full disk show at that block. Without it, data could wait
    // in the stream's buffer and the failure would come later. The loop ends at the first write or
    // flush that fails.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
    // A second file tries to take any block that is still free after the first one stopped
    // growing. It may well fail, and its result is not looked at.
    std::ofstream(folder / "last", std::ios::binary) << std::string(4096, 'l');
}

constexpr const char* kResults = R"(<?xml version="1.0"?>
<TestResults Outcome="completed">
  <TestElement PlugIn="Fake" TestID="100"/>
</TestResults>
)";
// Begins with "%PDF-", so it also serves as a PDF given by mistake as an input. A space follows
// the dash, so a check for "%PDF-1" can tell a newly written report from this one.
constexpr const char* kEarlier = "%PDF- the earlier report";
// One line of an operator script that passes the fake test: it clicks cmdPass and then cmdNext in
// the test's window.
constexpr const char* kPass = "window FFakeTestGuide click cmdPass; click cmdNext\n";

std::string templateOf(const std::string& elements) {
    return "<?xml version=\"1.0\"?>\n<TestTemplate>\n" + elements + "</TestTemplate>\n";
}

// The same text that templateOf gives for a single element with TestID 100, kept as a constant for
// cases that also compare the file afterwards.
constexpr const char* kTemplateOne =
    "<?xml version=\"1.0\"?>\n<TestTemplate>\n  <TestElement "
    "PlugIn=\"Fake\" TestID=\"100\"/>\n</TestTemplate>\n";
// The TemplateData child is what setup looks for in a plug-in's template.
constexpr const char* kPlugInTemplate = "<T><TemplateData/></T>\n";
constexpr const char* kEarlierLog = "an earlier entry\n";

// The registry's folder reg, its machine hive naming the plug-in's template tmpl.mpc, and the
// files a command is given.
std::string hiveNaming(const fs::path& pluginTemplate) {
    // The four backslashes in the source put two into the file. The path is inserted as it stands,
    // without escaping, and both the preparation and the later comparison build the text here so
    // that they agree.
    return "ovant-registry 2\nkey \"Software\\\\Quelt\\\\ovant\\\\Halvex\"\n"
           "value \"Configuration\" text \"" +
           pluginTemplate.string() + "\"\nend\n";
}

// Leaves out HKEY_CURRENT_USER.txt on purpose, because some cases direct an output or the error
// log at that hive while it does not exist. A file added here needs its check in
// expectSystemFilesKept as well.
void prepareSystemFiles(const fs::path& folder) {
    fs::create_directories(folder / "reg");
    // Names the tmpl.mpc written below, so the plug-in's template is a file the program can tell
    // from the registry alone.
    writeFile(folder / "reg/HKEY_LOCAL_MACHINE.txt", hiveNaming(folder / "tmpl.mpc"));
    writeFile(folder / "reg/HKEY_LOCAL_MACHINE.lock", "");
    writeFile(folder / "tmpl.mpc", kPlugInTemplate);
    writeFile(folder / "r.xml", kResults);
    writeFile(folder / "t.xml", kTemplateOne);
    // Has content from the start, so a log line added to it and a log emptied both show.
    writeFile(folder / "errors.log", kEarlierLog);
}

// Every file the system keeps and every input is as it was; none was made.
void expectSystemFilesKept(const fs::path& folder) {
    // Compared with text built again from the same helper, not with a copy read earlier, so
    // preparation and check cannot drift apart unnoticed.
    EXPECT_EQ(readFile(folder / "reg/HKEY_LOCAL_MACHINE.txt"), hiveNaming(folder / "tmpl.mpc"));
    EXPECT_EQ(readFile(folder / "reg/HKEY_LOCAL_MACHINE.lock"), "");
    // Its absence shows that the refusal came before the registry made a hive for the user.
    EXPECT_FALSE(fs::exists(folder / "reg/HKEY_CURRENT_USER.txt"));
    EXPECT_EQ(readFile(folder / "tmpl.mpc"), kPlugInTemplate);
    EXPECT_EQ(readFile(folder / "r.xml"), kResults);
    EXPECT_EQ(readFile(folder / "t.xml"), kTemplateOne);
    EXPECT_EQ(readFile(folder / "errors.log"), kEarlierLog);
    // hiddenFiles finds what an interrupted or refused save might leave behind under a hidden
    // name, both beside the inputs and in the registry's folder.
    EXPECT_THAT(hiddenFiles(folder), ::testing::IsEmpty());
    EXPECT_THAT(hiddenFiles(folder / "reg"), ::testing::IsEmpty());
}

// Started with the registry of prepareSystemFiles, and an error log when given.
Start withSystemFiles(const std::string& errorLog = "@errors.log") {
    // The fake plug-in stays on. Giving errorLog as another of the prepared files, such as
    // "@t.xml", is how the cases point the error log at a file that must not be written.
    Start start;
    start.environment = {{"OVANT_REGISTRY", "@reg"}, {"OVANT_ERROR_LOG", errorLog}};
    return start;
}

// One bad input: what it prepares in the folder, the command ("@name" is a file in the
// folder), how it must end, and what must hold of the files afterwards.
// How a folder without write permission is told.
constexpr const char* kNoNewFiles = "does not take new files (no write permission)";

// The table fills these fields by position, so their order is part of the table's meaning. A case
// that sets a later field has to write the ones before it, which is why several give an empty {}
// for check before a bound and a Start.
struct BadFile {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores. Two names, ReportOnAFullDisk and ReportInAReadOnlyFolder, are also
    // compared in the test's body; renaming either there or here alone would lose its fallback.
    std::string name;
    // Called after the two small disks are in place, so it can put files on "disk", but not on
    // "ro" when that is mounted read-only.
    std::function<void(const fs::path& folder)> prepare;
    std::vector<std::string> args;
    int exit;
    // Each part is searched for in the whole output on its own, so their order in the list is not
    // checked. Paths are left out or given by their end, since the test folder's name differs from
    // run to run.
    std::vector<std::string> said;     // parts of the output
    std::vector<std::string> notSaid;  // texts the output must not hold
    // Empty when the exit code and the messages say enough.
    std::function<void(const fs::path& folder)> check = {};
    // The time after which the program is killed. Cases about something that could be waited on
    // for ever use a short one, and slow work a longer one.
    int boundSeconds = 60;
    Start start = {};  // "@name" in an environment value is a file in the folder
};

// GoogleTest finds this function by the type's namespace when it describes a failing parameter.
// Without it, it would print the bytes of the struct.
void PrintTo(const BadFile& c, std::ostream* out) {
    *out << c.name;
}

class BadFiles : public ::testing::TestWithParam<BadFile> {
  protected:
    // GoogleTest makes a new fixture for each case, so no case sees another's files. As a member
    // it outlives the disks declared in the test's body, and these are unmounted before it is
    // destroyed.
    host::testing::TempFolder folder_;
};

TEST_P(BadFiles, EndAsStatedAndKeepEarlierFiles) {
    // The parameter belongs to the table and is const, so whatever has to be adapted to this run
    // is copied first.
    const BadFile& c = GetParam();
    // Tested before anything is mounted or written, so that tests started by hand are reported as
    // skipped and not as failed.
    if (std::getenv("OVANT_TEST_BINARY_DIR") == nullptr) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    // A file system of 256 kB that the case may fill, and a read-only one.
    const SmallDisk disk(folder_ / "disk", "size=256k");
    // Both folders are made for each case, whether it uses them or not. This one is read-only from
    // the moment it is mounted, so nothing can be prepared inside it.
    const SmallDisk readOnly(folder_ / "ro", "size=64k", MS_RDONLY);
    Start start = c.start;
    if (c.name == "ReportOnAFullDisk" && !disk.mounted()) {
        // The limit stands in for the full disk, where fill does nothing because no file system of
        // its own is mounted. It works as long as the report is larger than 4096 bytes; a smaller
        // one would be written and the case would fail.
        start.fileSizeLimit = 4096;  // no tmpfs: no file may grow past 4 kB
    }
    // Bound by reference, so the path replaces the value in the copy that is handed to runOvant.
    // rfind with position 0 looks at the start alone: "@reg" becomes the path of reg in the
    // folder, and a value with "@" further on stays as it is.
    for (auto& [name, value] : start.environment) {
        if (value.rfind('@', 0) == 0) {
            value = (folder_ / value.substr(1)).string();
        }
    }
    if (c.name == "ReportInAReadOnlyFolder" && !readOnly.mounted()) {
        // Without the mount, the same refusal is provoked by taking away the write permission. The
        // program words it differently, which the loop over c.said allows for.
        fs::permissions(folder_ / "ro", fs::perms(0555));
    }
    // An ASSERT inside a prepare function returns from that function alone. The program is still
    // run afterwards, and the case counts as failed.
    c.prepare(folder_.path());
    std::vector<std::string> args;
    for (const auto& arg : c.args) {
        // Arguments such as /dev/null pass unchanged. What follows the "@" is kept to the letter,
        // so "@r.xml/." still ends in "/." when the program gets it.
        args.push_back(arg.rfind('@', 0) == 0 ? (folder_ / arg.substr(1)).string() : arg);
    }
    const Ran ran = runOvant(folder_.path(), args, c.boundSeconds, start);
    // The start of the output is added to a failure to show why the program ended as it did; it is
    // cut to 2000 bytes because some cases work with input of a megabyte.
    EXPECT_EQ(ran.exit, c.exit) << ran.output.substr(0, 2000);
    // Also catches a program that printed all it should and closed its outputs, but did not end in
    // time.
    EXPECT_LT(ran.seconds, c.boundSeconds);
    // Taken as a copy, since the text to look for may be replaced for this run.
    for (std::string part : c.said) {
        // A read-only mount is told as one; a folder without write permission as that.
        if (part == kNoNewFiles && readOnly.mounted()) {
            // The table can name one wording only, the one for a missing permission. When the
            // mount succeeded, the folder is refused for another reason and this text is expected
            // in its place.
            part = "is on a read-only file system";
        }
        EXPECT_THAT(ran.output, HasSubstr(part));
    }
    for (const auto& part : c.notSaid) {
        EXPECT_THAT(ran.output, Not(HasSubstr(part)));
    }
    // Calling an empty std::function would throw, so cases without a check are passed over here.
    if (c.check) {
        c.check(folder_.path());
    }
    std::error_code ignored;  // a mounted folder cannot and need not be made writable
    // Reached after failed expectations too, as EXPECT does not leave the test. It undoes the 0555
    // set above, and changes nothing for the cases that did not have it set.
    fs::permissions(folder_ / "ro", fs::perms(0755), ignored);
}

// The entries are independent of each other and may stand in any order. The lambdas capture
// nothing and work on the folder they are given, so the table can be built before any test runs.
const BadFile kBadFiles[] = {
    {"ReportOnAFullDisk",
     [](const fs::path& folder) {
         // The results are kept outside the full disk and can be read, so the failure can come
         // from the writing alone. The earlier report must be written before fill, after which
         // there would be no room for it.
         writeFile(folder / "r.xml", kResults);
         writeFile(folder / "disk/out.pdf", kEarlier);
         fill(folder / "disk");
     },
     {"report", "@r.xml", "--pdf", "@disk/out.pdf"},
     kExitFailed,
     {"cannot write the report", "disk/out.pdf"},
     {"written"},
     [](const fs::path& folder) {
         // A save that emptied the old file first would fail here, as there was no space to write
         // the new one. The second check makes sure that the attempt left no hidden file on the
         // disk.
         EXPECT_EQ(readFile(folder / "disk/out.pdf"), kEarlier);
         EXPECT_THAT(hiddenFiles(folder / "disk"), ::testing::IsEmpty());
     }},
    {"ReportInAReadOnlyFolder",
     [](const fs::path& folder) { writeFile(folder / "r.xml", kResults); },
     {"report", "@r.xml", "--pdf", "@ro/out.pdf"},
     kExitFailed,
     {"cannot save the report to ", "ro/out.pdf: the folder ", kNoNewFiles},
     {"cannot remove", "partial"},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "ro/out.pdf")); }},
    {"ReportBesideAPlantedPartialLink",
     [](const fs::path& folder) {
         writeFile(folder / "r.xml", kResults);
         writeFile(folder / "victim.txt", "victim");
         // The link stands at a name a save might use for its unfinished file. Its target is
         // relative to the link's own folder, so it leads to victim.txt beside it.
         fs::create_symlink("victim.txt", folder / "out.pdf.partial");
     },
     {"report", "@r.xml", "--pdf", "@out.pdf"},
     kExitOK,
     {"written to"},
     {},
     [](const fs::path& folder) {
         // A save that opened the planted name and wrote through the link would have changed this
         // file. The report itself must still be there, as a regular file and not as the link
         // moved into place.
         EXPECT_EQ(readFile(folder / "victim.txt"), "victim");
         EXPECT_FALSE(fs::is_symlink(folder / "out.pdf"));
         EXPECT_EQ(readFile(folder / "out.pdf").rfind("%PDF-", 0), 0U);
         EXPECT_THAT(hiddenFiles(folder), ::testing::IsEmpty());
     }},
    {"ReportOverAReadOnlyPdf",
     [](const fs::path& folder) {
         writeFile(folder / "r.xml", kResults);
         writeFile(folder / "out.pdf", kEarlier);
         // The mode does not stop root from writing, yet the case expects the same refusal whoever
         // runs the tests. A folder that takes new files is not enough either: replacing the file
         // by another would get round its mode.
         fs::permissions(folder / "out.pdf", fs::perms(0444));
     },
     {"report", "@r.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"cannot save the report to", "out.pdf: it is read-only (it has no write permission)"},
     {},
     [](const fs::path& folder) { EXPECT_EQ(readFile(folder / "out.pdf"), kEarlier); }},
    {"ReportToALink",
     [](const fs::path& folder) {
         writeFile(folder / "r.xml", kResults);
         writeFile(folder / "shared/out.pdf", kEarlier);
         fs::create_symlink("shared/out.pdf", folder / "out.pdf");
     },
     {"report", "@r.xml", "--pdf", "@out.pdf"},
     kExitOK,
     {"written to"},
     {},
     [](const fs::path& folder) {
         // The link has to survive and its target take the report. Replacing the link by a regular
         // file would leave the shared file old, which the next check would show.
         EXPECT_TRUE(fs::is_symlink(folder / "out.pdf"));
         // Looks for "%PDF-1" and not just "%PDF-", because the earlier content begins with
         // "%PDF-" too and would pass the shorter check.
         EXPECT_EQ(readFile(folder / "shared/out.pdf").rfind("%PDF-1", 0), 0U);
     }},
    {"TemplateThatIsANamedPipe",
     [](const fs::path& folder) { ASSERT_EQ(::mkfifo((folder / "t.xml").c_str(), 0644), 0); },
     {"run", "@t.xml", "--timeout", "1"},
     kExitFailed,
     {"t.xml: it is a named pipe, not a file"},
     {}},
    {"ScriptThatIsANamedPipe",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
         // An ordinary open for reading waits until a writer comes, and none ever does here. If
         // the script were simply opened, the run would hang and be killed at the bound.
         ASSERT_EQ(::mkfifo((folder / "s.txt").c_str(), 0644), 0);
     },
     {"run", "@t.xml", "--operator", "@s.txt"},
     kExitFailed,
     {"cannot read the operator script ", "s.txt: it is a named pipe, not a file"},
     {}},
    {"TemplateThatIsADevice",
     [](const fs::path&) {},
     {"run", "/dev/null"},
     kExitFailed,
     {"/dev/null: it is a device, not a file"},
     {"Is a directory"}},
    {"TemplateThatIsASocket",
     [](const fs::path& folder) { platform::testing::plantEndedSocket(folder / "t.xml"); },
     {"run", "@t.xml"},
     kExitFailed,
     {"t.xml: it is a socket, not a file"},
     {"disk or device", "No such device or address"}},
    {"ScriptThatIsALoopOfLinks",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
         // A link may be made to a name that does not exist yet, so the two can be made one after
         // the other. Following either then goes from s.txt to s2.txt and back without end.
         fs::create_symlink("s2.txt", folder / "s.txt");
         fs::create_symlink("s.txt", folder / "s2.txt");
     },
     {"run", "@t.xml", "--operator", "@s.txt"},
     kExitFailed,
     {"cannot read the operator script ",
      "s.txt: its links make a loop: each leads on to another, none to a file"},
     {"disk or device"}},
    {"EmptyGroup",
     [](const fs::path& folder) {
         // Element 200 is there to give a reading beside element 1, which has no children here.
         // The case is about keeping the first although the second has nothing to save.
         writeFile(folder / "t.xml", templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"200\"/>\n"
                                                "  <TestElement PlugIn=\"Fake\" TestID=\"1\"/>\n"));
         writeFile(folder / "s.txt", kPass);
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "@out.xml"},
     kExitFailed,
     {"not saved: The test element 1 gave nothing to save", "results saved to"},
     {},
     [](const fs::path& folder) {
         // The results must hold the good reading and also a mark for the element left out, so a
         // reader of the file can see that it is incomplete.
         const std::string results = readFile(folder / "out.xml");
         EXPECT_THAT(results, HasSubstr("TestID=\"200\""));
         EXPECT_THAT(results, HasSubstr("<Reading>pass</Reading>"));
         EXPECT_THAT(results, HasSubstr("<NotSaved TestID=\"1\">"));
     }},
    {"GroupWhoseChildrenAllFailToLoad",
     [](const fs::path& folder) {
         // Unlike the case before, element 1 has a child, but it is one that does not load. The
         // outcome expected is the same as for a group without children.
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"200\"/>\n"
                              "  <TestElement PlugIn=\"Fake\" TestID=\"1\">\n"
                              "    <TestElement PlugIn=\"Fake\" TestID=\"300\"/>\n"
                              "  </TestElement>\n"));
         writeFile(folder / "s.txt", kPass);
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "@out.xml"},
     kExitFailed,
     {"not saved: The test element 1 gave nothing to save"},
     {},
     [](const fs::path& folder) {
         EXPECT_THAT(readFile(folder / "out.xml"), HasSubstr("<Reading>pass</Reading>"));
     }},
    {"BytesThatAreNotUtf8",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"200\"><Name>M\xfc"
                              "ller</Name></TestElement>\n"));
         writeFile(folder / "s.txt", kPass);
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "@out.xml"},
     kExitOK,
     {"1 byte that is not UTF-8 was read as U+FFFD, the first at line 3, column 50"},
     {},
     [](const fs::path& folder) {
         // EF BF BD is U+FFFD in UTF-8. The single bad byte became one replacement character, and
         // the letters on both sides are kept.
         EXPECT_THAT(readFile(folder / "out.xml"), HasSubstr("<Name>M\xEF\xBF\xBDller</Name>"));
     }},
    {"ControlCharacter",
     [](const fs::path& folder) {
         // "a" stands at column 49 and the control character at column 50. Unlike a byte that is
         // not UTF-8, it is not replaced: the document is refused and no results are written.
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"200\"><Name>a\x01"
                              "</Name></TestElement>\n"));
     },
     {"run", "@t.xml", "--results", "@out.xml"},
     kExitFailed,
     {"the character U+0001 is not allowed in XML at line 3, column 50"},
     {},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.xml")); }},
    {"ControlCharacterReference",
     [](const fs::path& folder) {
         // The same character written as a reference, which XML 1.0 forbids as well. The place
         // reported is where the reference begins, again column 50.
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"200\"><Name>a&#1;"
                              "</Name></TestElement>\n"));
     },
     {"run", "@t.xml", "--results", "@out.xml"},
     kExitFailed,
     {"the character U+0001 is not allowed in XML at line 3, column 50"},
     {}},
    {"Utf16",
     [](const fs::path& folder) { writeFile(folder / "t.xml", std::string("\xFF\xFE<\0T\0", 6)); },
     {"run", "@t.xml", "--results", "@out.xml"},
     kExitFailed,
     {"is encoded in UTF-16; documents are read in UTF-8 only"},
     {}},
    // A file of another kind the commands know is named for what it is, with what takes it.
    {"ResultsGivenToRun",
     [](const fs::path& folder) { writeFile(folder / "r.xml", kResults); },
     {"run", "@r.xml", "--results", "@out.xml"},
     kExitFailed,
     {"r.xml: it is a results file, not a test template; \"ovant report ",
      "r.xml --pdf OUT\" prints it\n"},
     {"its root is", "TestTemplate"},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.xml")); }},
    {"ResultsGivenToConfigure",
     [](const fs::path& folder) { writeFile(folder / "r.xml", kResults); },
     {"configure", "@r.xml"},
     kExitFailed,
     {"r.xml: it is a results file, not a test template; \"ovant report "},
     {"its root is"},
     [](const fs::path& folder) { EXPECT_EQ(readFile(folder / "r.xml"), kResults); }},
    {"PdfGivenToReport",
     [](const fs::path& folder) { writeFile(folder / "r.pdf", kEarlier); },
     {"report", "@r.pdf", "--pdf", "@out.pdf"},
     kExitFailed,
     {"r.pdf: it is a PDF, not a results file or test template\n"},
     {"well-formed", "written to"},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.pdf")); }},
    {"PdfGivenToRun",
     [](const fs::path& folder) { writeFile(folder / "r.pdf", kEarlier); },
     {"run", "@r.pdf"},
     kExitFailed,
     {"r.pdf: it is a PDF, not a test template\n"},
     {"well-formed"}},
    // A mark some editors put before the first line is no part of it.
    {"ScriptWithAByteOrderMark",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml", kTemplateOne);
         // EF BB BF is the byte order mark in UTF-8. If it were taken as part of the first line,
         // "window" would not be recognised, which the texts that must not be said would show.
         writeFile(folder / "s.txt", std::string("\xEF\xBB\xBF") + kPass);
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "@out.xml"},
     kExitOK,
     {"  100  Fake exposure  pass\n"},
     {"is no entry", "operator:"}},
    {"Utf16Script",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml", kTemplateOne);
         // The length is given because the text holds zero bytes, at the first of which a plain
         // conversion would stop. FF FE makes two bytes and the three letters two each, 8 in all.
         writeFile(folder / "s.txt", std::string("\xFF\xFEw\0i\0n\0", 8));
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "@out.xml"},
     kExitFailed,
     {"the operator script does not read: ",
      "s.txt is encoded in UTF-16; operator scripts are read in UTF-8 only\n"},
     {"is no entry"},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.xml")); }},
    {"ReportIntoAFileAsAFolder",
     [](const fs::path& folder) { writeFile(folder / "r.xml", kResults); },
     {"report", "@r.xml", "--pdf", "@r.xml/."},
     kExitFailed,
     {"cannot save the report to ", "r.xml/.: ", "r.xml is a file, not a folder\n"},
     {"does not exist", "written to"},
     [](const fs::path& folder) { EXPECT_EQ(readFile(folder / "r.xml"), kResults); }},
    {"ReportOfAMegabyteWord",
     [](const fs::path& folder) {
         // A word of 1048576 letters without a blank offers no place to break a line, so the
         // layout of the report has to cope with it by itself and within the bound.
         writeFile(folder / "r.xml",
                   "<TestResults><TestElement PlugIn=\"Fake\" TestID=\"100\"><Name>" +
                       std::string(1 << 20, 'w') + "</Name></TestElement></TestResults>");
     },
     {"report", "@r.xml", "--pdf", "@out.pdf"},
     kExitOK,
     {"written to"},
     {},
     [](const fs::path& folder) { EXPECT_EQ(readFile(folder / "out.pdf").rfind("%PDF-", 0), 0U); },
     // Seconds under the sanitizers alone; a loaded machine takes many times that.
     120},
    {"HugePlugInName",
     [](const fs::path& folder) {
         // The name is 524288 letters long. The message must quote its start and mark the cut, and
         // 201 letters in a row must not appear, so no more than 200 of them are quoted.
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"" + std::string(512 << 10, 'p') +
                              "\" TestID=\"100\"/>\n"));
     },
     {"run", "@t.xml", "--results", "@out.xml"},
     kExitFailed,
     {"The plug-in \"ppp", "ppp...\" of the stored test element 100 is not loaded"},
     {std::string(201, 'p')}},
    // A script that ends before the window does: the window is closed at once, as by its close
    // box, and the edit is not kept.
    {"ConfigureWithAScriptThatEndsBeforeItsWindow",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
         // The script types a value but never closes the window. The command's time-out of 600 s
         // is far beyond the case's bound of 60 s, so merely waiting for the time-out would have
         // the program killed and the case fail.
         writeFile(folder / "s.txt", "window FFakeConfig type txtExposures \"3\"\n");
     },
     {"configure", "@t.xml", "--operator", "@s.txt", "--timeout", "600"},
     kExitFailed,
     {"s.txt:1: the window FFakeConfig of test 100 (Fake exposure) waits for an action after "
      "this line's actions, and the script has no more for it; closed as by its close box"},
     {"took longer than"},
     [](const fs::path& folder) {
         // The value typed into the window must not reach the template, since nobody confirmed it.
         EXPECT_EQ(readFile(folder / "t.xml"),
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
     }},
    // A window whose scripted action is still to come when the time-out ends the command.
    {"ConfigureWithAWindowLeftOpen",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
         // The action is due long after the 2 s given with --timeout, so the script is not at its
         // end and the window is not closed for that reason; the time-out has to end it.
         writeFile(folder / "s.txt",
                   "window FFakeConfig after 3600000 type txtExposures \"3\"\n");
     },
     {"configure", "@t.xml", "--operator", "@s.txt", "--timeout", "2"},
     kExitFailed,
     {"configuring took longer than 2 s; the windows of test 100 (Fake exposure) were closed"},
     {},
     [](const fs::path& folder) {
         EXPECT_EQ(readFile(folder / "t.xml"),
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
     },
     // Ended by its own time-out, not killed at the bound, with room for a loaded machine.
     20},
    // Files of a kind that is no file are refused at once, never waited on.
    {"RegistryHiveThatIsANamedPipe",
     [](const fs::path& folder) {
         // The reg folder holds the pipe and nothing else, and the command runs without the fake
         // plug-in, so the hive is what stops it. The short bound shows that the pipe was not
         // waited on.
         fs::create_directories(folder / "reg");
         ASSERT_EQ(::mkfifo((folder / "reg/HKEY_LOCAL_MACHINE.txt").c_str(), 0600), 0);
     },
     {"setup"},
     kExitFailed,
     {"HKEY_LOCAL_MACHINE.txt is a named pipe, not a file: remove it"},
     {},
     {},
     10,
     withEnvironment("OVANT_REGISTRY", "@reg", false)},
    {"RegistryHiveThatIsALinkToANamedPipe",
     [](const fs::path& folder) {
         fs::create_directories(folder / "reg");
         ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
         // The message must call it a link and not a named pipe, so the hive's own name is
         // examined without following it.
         fs::create_symlink(folder / "pipe", folder / "reg/HKEY_LOCAL_MACHINE.txt");
     },
     {"list-tests"},
     kExitFailed,
     {"HKEY_LOCAL_MACHINE.txt is a link, not a file: remove it"},
     {},
     {},
     10,
     withEnvironment("OVANT_REGISTRY", "@reg", false)},
    {"ErrorLogThatIsANamedPipe",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
         // The error log is set through the environment and not by an argument. No results file
         // may appear, so the log has to be found unusable before the run saves anything.
         ASSERT_EQ(::mkfifo((folder / "errors.log").c_str(), 0600), 0);
     },
     {"run", "@t.xml", "--results", "@out.xml"},
     kExitFailed,
     {"the error log (OVANT_ERROR_LOG) cannot be written: ", "errors.log: it is a named pipe"},
     {},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.xml")); },
     10,
     withEnvironment("OVANT_ERROR_LOG", "@errors.log")},
    {"ErrorLogThatIsAFolder",
     [](const fs::path& folder) { fs::create_directories(folder / "errors"); },
     {"list-tests"},
     kExitFailed,
     {"errors: it is a folder, not a file"},
     {},
     {},
     10,
     withEnvironment("OVANT_ERROR_LOG", "@errors")},
    // An output that is an input would destroy it: refused, nothing written.
    {"ReportOverItsOwnResults",
     [](const fs::path& folder) { writeFile(folder / "r.xml", kResults); },
     {"report", "@r.xml", "--pdf", "@r.xml"},
     kExitUsage,
     {"--pdf ", "r.xml, the file report prints: writing it would destroy it; name another file",
      "usage: ovant report "},
     {"written to", "RESULTS|TEMPLATE r.xml", "usage: ovant run"},
     [](const fs::path& folder) { EXPECT_EQ(readFile(folder / "r.xml"), kResults); }},
    {"ResultsOverTheTemplateThroughALink",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
         // The output's name differs from the input's, and the link is what makes them one file.
         // The message is expected to name t.xml, the file that would really be overwritten.
         fs::create_symlink("t.xml", folder / "link.xml");
     },
     {"run", "@t.xml", "--results", "@link.xml"},
     kExitUsage,
     {"--results ", "t.xml, the template run reads: writing it would destroy it"},
     {},
     [](const fs::path& folder) {
         EXPECT_EQ(readFile(folder / "t.xml"),
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
     }},
    // An output over a file the system keeps (the registry's hives and locks, made or not
    // yet, the plug-in's template, the error log) is refused as one over an input is, and an
    // error log that is one of those or a document of the command is refused before anything
    // is written; a results file or PDF that is no file is refused before the run.
    {"ReportOverTheRegistrysHive",
     prepareSystemFiles,
     {"report", "@r.xml", "--pdf", "@reg/HKEY_LOCAL_MACHINE.txt"},
     kExitUsage,
     {"--pdf ", "HKEY_LOCAL_MACHINE.txt, the registry's hive: writing it would destroy it",
      "usage: ovant report "},
     {"written to", "usage: ovant run", "RESULTS|TEMPLATE itself"},
     expectSystemFilesKept,
     60,
     withSystemFiles()},
    {"ReportOverAHiveNotMadeYetThroughALink",
     [](const fs::path& folder) {
         prepareSystemFiles(folder);
         // The link leads to a file that does not exist, so there is no file to compare by its
         // identity. The refusal has to rest on the path the link leads to.
         fs::create_symlink(folder / "reg/HKEY_CURRENT_USER.txt", folder / "user.pdf");
     },
     {"report", "@r.xml", "--pdf", "@user.pdf"},
     kExitUsage,
     {"HKEY_CURRENT_USER.txt, the registry's hive"},
     {"written to"},
     expectSystemFilesKept,
     60,
     withSystemFiles()},
    {"ReportOverTheRegistrysLock",
     prepareSystemFiles,
     {"report", "@r.xml", "--pdf", "@reg/HKEY_LOCAL_MACHINE.lock"},
     kExitUsage,
     {"HKEY_LOCAL_MACHINE.lock, the registry's lock"},
     {"written to"},
     expectSystemFilesKept,
     60,
     withSystemFiles()},
    {"ReportOverThePlugInsTemplate",
     prepareSystemFiles,
     {"report", "@r.xml", "--pdf", "@tmpl.mpc"},
     kExitUsage,
     {"tmpl.mpc, the plug-in's template: writing it would destroy it"},
     {"written to"},
     expectSystemFilesKept,
     60,
     withSystemFiles()},
    {"ReportOverTheErrorLog",
     prepareSystemFiles,
     {"report", "@r.xml", "--pdf", "@errors.log"},
     kExitUsage,
     {"errors.log, the error log (OVANT_ERROR_LOG)"},
     {"written to"},
     expectSystemFilesKept,
     60,
     withSystemFiles()},
    {"ResultsOverTheRegistrysHive",
     prepareSystemFiles,
     {"run", "@t.xml", "--results", "@reg/HKEY_LOCAL_MACHINE.txt"},
     kExitUsage,
     {"--results ", "HKEY_LOCAL_MACHINE.txt, the registry's hive", "usage: ovant run "},
     {"results saved"},
     expectSystemFilesKept,
     60,
     withSystemFiles()},
    {"ResultsOverThePlugInsTemplate",
     prepareSystemFiles,
     {"run", "@t.xml", "--results", "@tmpl.mpc"},
     kExitUsage,
     {"tmpl.mpc, the plug-in's template"},
     {"results saved"},
     expectSystemFilesKept,
     60,
     withSystemFiles()},
    {"ErrorLogOverTheTemplateRun",
     prepareSystemFiles,
     {"run", "@t.xml", "--results", "@out.xml"},
     kExitFailed,
     {"the error log (OVANT_ERROR_LOG) cannot be written: ",
      "t.xml, the template run reads: log lines would destroy it"},
     {"results saved"},
     [](const fs::path& folder) {
         // Covers the template as well, because t.xml is one of the prepared files: here it is
         // named as the error log, and a single log line would show as a difference.
         expectSystemFilesKept(folder);
         EXPECT_FALSE(fs::exists(folder / "out.xml"));
     },
     60,
     withSystemFiles("@t.xml")},
    {"ErrorLogOverTheResultsReported",
     prepareSystemFiles,
     {"report", "@r.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"r.xml, the file report prints: log lines would destroy it"},
     {"written to"},
     [](const fs::path& folder) {
         // Here the results file r.xml is named as the error log. It must be unchanged, and no
         // report made from it.
         expectSystemFilesKept(folder);
         EXPECT_FALSE(fs::exists(folder / "out.pdf"));
     },
     60,
     withSystemFiles("@r.xml")},
    {"ErrorLogOverAHiveNotMadeYet",
     prepareSystemFiles,
     {"list-tests"},
     kExitFailed,
     {"HKEY_CURRENT_USER.txt, the registry's hive: log lines would destroy it"},
     {},
     expectSystemFilesKept,
     60,
     withSystemFiles("@reg/HKEY_CURRENT_USER.txt")},
    {"ErrorLogOverThePlugInsTemplate",
     prepareSystemFiles,
     {"list-tests"},
     kExitFailed,
     {"tmpl.mpc, the plug-in's template: log lines would destroy it"},
     {},
     expectSystemFilesKept,
     60,
     withSystemFiles("@tmpl.mpc")},
    {"ResultsToADevice",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml", kTemplateOne);
         // With this script the test would pass, so the absence of "pass" from the output shows
         // that the refusal came before the test was run.
         writeFile(folder / "s.txt", kPass);
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "/dev/null"},
     kExitFailed,
     {"cannot save the results to /dev/null: it is a device, not a file"},
     {"pass", "results saved"}},
    {"ResultsToANamedPipe",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml", kTemplateOne);
         writeFile(folder / "s.txt", kPass);
         // Opening the pipe for writing would wait for a reader that never comes. The case must
         // end by itself within its 10 s, before any test is run.
         ASSERT_EQ(::mkfifo((folder / "out.xml").c_str(), 0644), 0);
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "@out.xml"},
     kExitFailed,
     {"out.xml: it is a named pipe, not a file"},
     {"pass", "results saved"},
     {},
     10},
    {"ReportToADevice",
     [](const fs::path& folder) { writeFile(folder / "r.xml", kResults); },
     {"report", "@r.xml", "--pdf", "/dev/full"},
     kExitFailed,
     {"cannot save the report to /dev/full: it is a device, not a file"},
     {"written to"}},
    // The output a command exists for that cannot be written fails it.
    {"ListToAFullOutput",
     [](const fs::path&) {},
     {"list-tests"},
     kExitFailed,
     {"ovant: the standard output could not be written (it is closed, full or gone): send it "
      "to a terminal or a file"},
     {},
     {},
     60,
     withOutput("/dev/full")},
    {"RunToAFullOutput",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
         // The test passes, so the full standard output is the one thing that can make this
         // command fail.
         writeFile(folder / "s.txt", kPass);
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "@out.xml"},
     kExitFailed,
     {"ovant: the standard output could not be written (it is closed, full or gone): send it "
      "to a terminal or a file"},
     {},
     [](const fs::path& folder) {
         // The failure to print must not cost the measurements: they are in the results file even
         // though the exit code tells of a failure.
         EXPECT_THAT(readFile(folder / "out.xml"), HasSubstr("<Reading>pass</Reading>"));
     },
     60,
     withOutput("/dev/full")},
    // XML that is not: an undefined entity, a declaration that does not read.
    {"UndefinedEntity",
     [](const fs::path& folder) {
         // The text begins after the 48 columns that end with "<Name>", so the ampersand is at
         // column 49.
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"><Name>&foo;"
                              "</Name></TestElement>\n"));
     },
     {"run", "@t.xml", "--results", "@out.xml"},
     kExitFailed,
     {"the entity \"&foo;\" is not defined", "at line 3, column 49"},
     {},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.xml")); }},
    {"CharacterDataAfterTheRoot",
     [](const fs::path& folder) {
         writeFile(folder / "r.xml", std::string(kResults) + "garbage\n");
     },
     {"report", "@r.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"r.xml: it is not a well-formed XML document: character data follows the root element "
      "\"TestResults\" at line 5, column 1\n"},
     {"written to", "error"},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.pdf")); }},
    {"AnAttributeGivenTwice",
     [](const fs::path& folder) {
         // The first TestID ends at column 41 and a blank follows, so the second begins at column
         // 43, the place given. The two values differ, so taking either one silently would be a
         // guess.
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"200\" TestID=\"300\"/>\n"));
     },
     {"report", "@t.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"t.xml: it is not a well-formed XML document: the attribute \"TestID\" of the element "
      "\"TestElement\" is given twice at line 3, column 43\n"},
     {"written to", "error"},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.pdf")); }},
    // A value is measured whole, however comments and CDATA sections split it; the document
    // is XML all the same, refused for its size.
    {"ANameOf3MiBSplitByComments",
     [](const fs::path& folder) {
         // Each of the three pieces is exactly 1 MiB, which is not over the limit by itself. The
         // refusal can therefore come only from adding up the pieces across the comment and the
         // CDATA section.
         const std::string mib(std::size_t{1} << 20, 'n');
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"><Name>" + mib +
                              "<!---->" + mib + "<![CDATA[" + mib + "]]></Name></TestElement>\n"));
     },
     {"report", "@t.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"t.xml: it is refused for its size: the text of the element \"Name\" is longer than any "
      "the system writes there (1 MiB) at line 3, column 49\n"},
     {"written to", "well-formed"},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.pdf")); }},
    // A default namespace puts the elements in it: the reading refuses it, as the schema does.
    {"ANamespaceOnTheRoot",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   "<?xml version=\"1.0\"?>\n<TestTemplate xmlns=\"urn:example\">\n  "
                   "<TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n</TestTemplate>\n");
     },
     {"report", "@t.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"its elements are in the namespace \"urn:example\" (\"xmlns\" on \"TestTemplate\" (line 2, "
      "column 1)); the system's documents are in none"},
     {"written to"},
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.pdf")); }},
    // A required attribute in the wrong case is named so, with its place.
    {"TestIDInTheWrongCase",
     [](const fs::path& folder) {
         // XML names are told apart by case, so to a reader "testid" is another attribute and
         // TestID is missing. The message has to give the likely reason instead of complaining
         // about an empty number.
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" testid=\"100\"/>\n"));
     },
     {"report", "@t.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"The test element has no attribute \"TestID\": it is written \"testid\", in the wrong case "
      "(line 3, column 3)"},
     {"is not a whole number"}},
    // A stored element whose plug-in is not loaded names the loaded ones, the one its name
    // means in another case first.
    {"NoPlugInNamed",
     [](const fs::path& folder) {
         // The attribute is missing altogether here; the message must say so and not report a
         // plug-in with an empty name.
         writeFile(folder / "t.xml", templateOf("  <TestElement TestID=\"100\"/>\n"));
     },
     {"report", "@t.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"The stored test element 100 (line 3, column 3) names no plug-in: its attribute \"PlugIn\" "
      "is missing or empty; the loaded plug-in is \"Fake\"\n"},
     {"The plug-in \"\""}},
    {"PlugInNamedInAnotherCase",
     [](const fs::path& folder) {
         // Here the attribute's name is right and its value is in the wrong case, the reverse of
         // the next case, which expects a different message.
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"fake\" TestID=\"100\"/>\n"));
     },
     {"report", "@t.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"The plug-in \"fake\" of the stored test element 100 is not loaded: plug-ins are named in "
      "their case, and the loaded one is \"Fake\"\n"},
     {}},
    {"PlugInInTheWrongCase",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement plugin=\"Fake\" TestID=\"100\"/>\n"));
     },
     {"report", "@t.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"The test element has no attribute \"PlugIn\": it is written \"plugin\", in the wrong case "
      "(line 3, column 3)"},
     {"The plug-in \"\""}},
    {"DeclarationThatDoesNotRead",
     [](const fs::path& folder) {
         // substr(21) drops the original declaration and keeps the line break after it. The "!"
         // follows the five characters of "<?xml", hence column 6.
         writeFile(folder / "r.xml", "<?xml!version=\"1.0\"?>" + std::string(kResults).substr(21));
     },
     {"report", "@r.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"the XML declaration does not read at line 1, column 6"},
     {"written to"}},
    {"DeclarationOfAnEncodingThatIsNone",
     [](const fs::path& folder) {
         // The declaration is well formed but names an encoding that does not exist. The content
         // is plain ASCII and would read without trouble, so the refusal rests on the name alone.
         writeFile(folder / "r.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-9\"?>" + std::string(kResults).substr(21));
     },
     {"report", "@r.xml", "--pdf", "@out.pdf"},
     kExitFailed,
     {"declares the encoding \"UTF-9\"; documents are read in UTF-8 only at line 1"},
     {"written to"}},
    // What a plug-in passes over while it loads is told, under its element, and fails the
    // command; the run still completes and saves. Many of one kind are counted.
    {"ValuesThatDoNotRead",
     [](const fs::path& folder) {
         // Forty values the plug-in cannot read. The message counts 35 more, so five are told one
         // by one and the rest are summed up.
         std::string unread;
         for (int i = 0; i < 40; ++i) {
             // The first value is 1000 letters long to test the cut as well: 200 letters and "..."
             // must be told, and 201 in a row must not appear. The others are one letter each.
             unread += "<Unread>" + std::string(i == 0 ? 1000 : 1, 'x') + "</Unread>";
         }
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"><Configuration>"
                              "<PlugInData PlugIn=\"Fake\">" +
                              unread + "</PlugInData></Configuration></TestElement>\n"));
         writeFile(folder / "s.txt", kPass);
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "@out.xml"},
     kExitFailed,
     {"Test element: 100\n",
      "Passed over: The value \"Unread\" does not read: \"" + std::string(200, 'x') + "...\"",
      "Passed over: and 35 more (the error log holds them all)", "what did not read was passed over (in ",
      "the run went on without it",
      "run ended: values of the template were passed over; results saved to"},
     {std::string(201, 'x')},
     [](const fs::path& folder) {
         // Passing over values makes the command fail, yet the reading taken without them is saved
         // all the same.
         EXPECT_THAT(readFile(folder / "out.xml"), HasSubstr("<Reading>pass</Reading>"));
     }},
    // Outside input is quoted cut.
    {"ScriptNamingAHugeControl",
     [](const fs::path& folder) {
         writeFile(folder / "t.xml",
                   templateOf("  <TestElement PlugIn=\"Fake\" TestID=\"100\"/>\n"));
         // The control's name is 10000 letters long, and the complaint about it may quote no more
         // than 200 of them.
         writeFile(folder / "s.txt",
                   "window FFakeTestGuide click " + std::string(10000, 'c') + "\n");
     },
     {"run", "@t.xml", "--operator", "@s.txt", "--results", "@out.xml"},
     kExitFailed,
     {"has no control " + std::string(200, 'c') + "..."},
     {std::string(201, 'c')}},
};

// Makes one test for each entry of the table and names it after the entry, so a single case can be
// chosen with a filter. Without the naming function the tests would be numbered by position, and
// adding an entry would shift the numbers.
INSTANTIATE_TEST_SUITE_P(Ovant, BadFiles, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ovant
