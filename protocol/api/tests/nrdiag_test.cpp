// The diagnostic client against the simulator, run as its own process.
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/single_instance.h"

#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

// nrdiag's path in the build, empty where the tests were not told the build.
std::string nrdiagProgram() {
    const char* binaryDir = std::getenv("OVANT_TEST_BINARY_DIR");
    return binaryDir == nullptr ? std::string()
                                : (std::filesystem::path(binaryDir) / "bin" / "nrdiag").string();
}

struct Ran {
    int status = -1;
    std::string output;
};

// Runs a shell command line, collecting its standard output.
Ran runCommand(const std::string& command) {
    Ran ran;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return ran;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        ran.output += buffer;
    ran.status = ::pclose(pipe);
    return ran;
}

// A simulated detector exposing every 300 ms, its log kept quiet.
halvex_sim::SimulatorOptions exposingEvery300Ms() {
    halvex_sim::SimulatorOptions options;
    options.exposurePeriodMs = 300;
    options.log = [](const std::string&) {};
    return options;
}

// How often words stand in what was said.
std::size_t timesSaid(const std::string& said, const std::string& words) {
    std::size_t times = 0;
    for (auto at = said.find(words); at != std::string::npos; at = said.find(words, at + 1))
        ++times;
    return times;
}

// A socket bound at path, left there as a device; its descriptor (listening when asked, else
// closed at once: a device whose program ended without unplugging it), -1 when it failed.
int plantDevice(const std::string& path, bool listening) {
    const int device = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (device < 0 || path.size() >= sizeof address.sun_path)
        return -1;
    std::copy(path.begin(), path.end(), address.sun_path);
    if (::bind(device, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(device, 4) != 0)) {
        ::close(device);
        return -1;
    }
    if (listening)
        return device;
    ::close(device);
    return 0;
}

// What nrdiag said when another program held the detectors: the library told it once, naming
// the holder ("name (process N" or its end); no scan begun.
void expectRefusedNaming(const std::string& said, const std::string& holder) {
    EXPECT_EQ(timesSaid(said, "libOvantNRDll: another program, "), 1u) << said;
    EXPECT_EQ(timesSaid(said, holder + "), holds the detectors"), 1u) << said;
    EXPECT_EQ(said.find("scanning"), std::string::npos) << said;
}

TEST(Nrdiag, FindsConnectsAndPrintsReadingsAndAWaveform) {
    const std::string program = nrdiagProgram();
    if (program.empty())
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << program << " is not built";

    PrivateRuntime runtime{kSharedRuntimeVariable};
    halvex_sim::Simulator simulator(exposingEvery300Ms());
    std::string error;
    ASSERT_TRUE(simulator.start(error)) << error;

    const auto [status, output] = runCommand(program + " --seconds 3 --scan-seconds 20 2>&1");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("found Halvex detector with mAs meter, serial 100001"), std::string::npos)
        << output;
    EXPECT_NE(output.find("connected id 30100001"), std::string::npos) << output;
    EXPECT_NE(output.find("id 30100001: kVp"), std::string::npos) << output;
    EXPECT_NE(output.find("kV waveform,"), std::string::npos) << output;
}

// What keeps it from any detector is named, not told as no detector answered: a USB device
// folder named that is not there (not made: a misspelt name stays one; its name's bytes that
// are not UTF-8 shown as \xHH), a runtime folder or a lock the environment refused (at once,
// once, by the library, with no scan), the detectors held by another program.
TEST(Nrdiag, NamesWhatKeepsItFromADetector) {
    const std::string program = nrdiagProgram();
    if (program.empty())
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    PrivateRuntime runtime;
    const std::string misspelt = (runtime.folder() / "nrusbb").string();
    const auto run = [&](const std::string& environment) {
        const auto [status, output] =
            runCommand(environment + " " + program + " --seconds 0 --scan-seconds 20 2>&1");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
        return output;
    };
    const std::string missing = misspelt + "/under";
    EXPECT_NE(run("NRUSB_DIR=" + missing)
                  .find("no detector found: the USB device folder " + missing +
                        " (NRUSB_DIR) does not exist"),
              std::string::npos);
    EXPECT_NE(run("NRUSB_DIR=" + misspelt)
                  .find("no detector found: the USB device folder " + misspelt +
                        " (NRUSB_DIR) does not exist"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(misspelt)) << "a misspelt NRUSB_DIR was made";
    // A name that is not UTF-8 shows its bytes, as every program shows them.
    const std::string latin = runtime.folder().string() + "/M\xFCller";
    EXPECT_NE(run("NRUSB_DIR='" + latin + "'")
                  .find("the USB device folder " + runtime.folder().string() +
                        "/M\\xFCller (NRUSB_DIR) does not exist"),
              std::string::npos);
    // One that is there, empty: none in it.
    std::filesystem::create_directory(misspelt);
    std::filesystem::permissions(misspelt, std::filesystem::perms::owner_all);
    EXPECT_NE(run("NRUSB_DIR=" + misspelt)
                  .find("no detector found: none in the USB device folder " + misspelt +
                        " (NRUSB_DIR) or on the radio link"),
              std::string::npos);
    // The runtime folder, or the library's lock in it, refused: named at once, no scan begun.
    const auto lock = runtime.folder() / "ovant" / "lock.OVANTNRDLL";
    std::filesystem::create_directory(lock.parent_path());
    std::filesystem::permissions(lock.parent_path(), std::filesystem::perms::owner_all);
    std::filesystem::remove(lock);  // the runs above made it
    std::filesystem::create_symlink("/nowhere", lock);
    std::string said = run("");
    EXPECT_EQ(timesSaid(said, "libOvantNRDll: the lock " + lock.string() +
                                  " is a link, not a file: remove it"),
              1u)
        << said;
    EXPECT_EQ(said.find("scanning"), std::string::npos) << said;
    std::filesystem::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    said = run("");
    EXPECT_EQ(timesSaid(said, "libOvantNRDll: the lock " + lock.string() +
                                  " is a named pipe, not a file"),
              1u)
        << said;
    std::filesystem::remove(lock);
    const std::string file = (runtime.folder() / "a-file").string();
    std::fclose(std::fopen(file.c_str(), "w"));
    said = run("XDG_RUNTIME_DIR=" + file);
    EXPECT_NE(said.find(file + " (XDG_RUNTIME_DIR) is a file, not a folder"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("scanning"), std::string::npos) << said;

    const platform::SingleInstanceLock held("OVANTNRDLL");
    ASSERT_TRUE(held.owned());
    said = run("");
    expectRefusedNaming(said, "(process " + std::to_string(::getpid()));
}

// A device folder that holds devices none of the user's programs can reach is not told as one
// with none in it: the library names each device and why, once, on the standard error (a client
// that knows nothing of the platform sees it too), and nrdiag points there. The device is left
// in a folder of the user's (owner: another user's when given), its program gone.
void expectDeviceNamed(const std::optional<uid_t>& owner, const std::string& told) {
    const std::string program = nrdiagProgram();
    if (program.empty())
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    PrivateRuntime runtime;
    const auto usb = runtime.folder() / "usb";
    std::filesystem::create_directory(usb);
    std::filesystem::permissions(usb, std::filesystem::perms::owner_all);
    const std::string device = (usb / "halvex-4-100001").string();
    ASSERT_EQ(plantDevice(device, false), 0);
    if (owner) {
        ASSERT_EQ(::lchown(device.c_str(), *owner, *owner), 0);
    }
    const auto [status, said] = runCommand("NRUSB_DIR=" + usb.string() + " " + program +
                                           " --seconds 0 --scan-seconds 20 2>&1");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
    EXPECT_EQ(timesSaid(said, "libOvantNRDll: the USB device " + device + told), 1u) << said;
    EXPECT_NE(said.find("no detector found: the detector library said why (above)"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("none in the USB device folder"), std::string::npos) << said;
}

// A simulator killed (SIGKILL) leaves its device: named with what to do.
TEST(Nrdiag, NamesADeviceWhoseSimulatorEndedWithoutUnpluggingIt) {
    expectDeviceNamed(std::nullopt,
                      " is served by no program: the simulator that plugged it ended without "
                      "unplugging it (killed, or its machine stopped); start the simulator again, "
                      "which replaces it, or remove it (rm '");
}

// Another user's device: named with its owner, never as no device there.
TEST(Nrdiag, NamesADeviceOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes a device of another user's";
    expectDeviceNamed(65534,
                      " belongs to another user (uid 65534): only that user's programs "
                      "may talk to it; start the detector simulator yourself, with "
                      "NRUSB_DIR unset or naming a folder of your own");
}

// Two programs with runtime folders of their own and one USB device folder: the second is
// refused at once, naming the first, which keeps its detector.
TEST(Nrdiag, ASecondProgramOnTheSameDeviceFolderIsRefused) {
    const std::string program = nrdiagProgram();
    if (program.empty())
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    PrivateRuntime runtime;
    halvex_sim::Simulator simulator(exposingEvery300Ms());
    std::string error;
    ASSERT_TRUE(simulator.start(error)) << error;
    const auto inRuntime = [&](const char* name) {
        const auto folder = runtime.folder() / name;
        std::filesystem::create_directory(folder);
        return "XDG_RUNTIME_DIR=" + folder.string() + " ";
    };

    // The first tells its process, then holds its detector for the test's length (ended below;
    // its scan, and so the read of its lines, is bounded by --scan-seconds).
    FILE* first = ::popen(
        ("echo $$; exec env " + inRuntime("rt1") + program + " --seconds 120 --scan-seconds 20")
            .c_str(),
        "r");
    ASSERT_NE(first, nullptr);
    std::string firstSaid;
    char line[512];
    while (firstSaid.find("waiting") == std::string::npos &&
           std::fgets(line, sizeof line, first) != nullptr)
        firstSaid += line;
    const pid_t firstPid = static_cast<pid_t>(std::atoi(firstSaid.c_str()));
    const auto [status, said] =
        runCommand(inRuntime("rt2") + program + " --seconds 0 --scan-seconds 20 2>&1");
    if (firstPid > 0)
        ::kill(firstPid, SIGTERM);
    ::pclose(first);

    ASSERT_NE(firstSaid.find("connected id 30100001"), std::string::npos) << firstSaid;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
    expectRefusedNaming(said, "nrdiag (process " + std::to_string(firstPid));
}

// A scan that outlasts its time names the time, the option that gives more and what it waited
// for: here a device that takes the connection and never answers.
TEST(Nrdiag, AScanThatOutlastsItsTimeIsToldWithWhatToDo) {
    const std::string program = nrdiagProgram();
    if (program.empty())
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    PrivateRuntime runtime;
    const auto usb = runtime.folder() / "silent-usb";
    std::filesystem::create_directory(usb);
    const int silent = plantDevice((usb / "halvex-1-100001").string(), true);
    ASSERT_GT(silent, 0);
    const auto [status, output] = runCommand("NRUSB_DIR=" + usb.string() + " " + program +
                                             " --seconds 0 --scan-seconds 0 2>&1");
    ::close(silent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_NE(output.find("the scan did not end within 0 s (--scan-seconds): the USB or radio "
                          "search still waited for a device to answer; give it longer with "
                          "--scan-seconds"),
              std::string::npos)
        << output;
}

// Its help on the standard output with exit code 0; a command line that does not read named,
// with the usage, exit code 2. Neither scans.
TEST(Nrdiag, DescribesItselfAndNamesABadCommandLine) {
    const std::string program = nrdiagProgram();
    if (program.empty())
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    const struct {
        const char* args;
        int exit;
        const char* out;  // part of the standard output
        const char* err;  // part of the standard error
    } cases[] = {
        {"--help", 0, "Options:\n  --seconds N           how long to print readings", ""},
        {"-h", 0, "  2  a command line that does not read\n", ""},
        {"--seconds abc", 2, "",
         "nrdiag: --seconds takes whole seconds from 0 to 86400, not \"abc\"\nusage: nrdiag "},
        {"--scan-seconds=86401", 2, "", "--scan-seconds takes whole seconds from 0 to 86400"},
        {"--seconds", 2, "", "nrdiag: --seconds needs a value\n"},
        {"--bogus", 2, "", "nrdiag: unknown option --bogus\n"},
        {"file.txt", 2, "", "nrdiag takes no file"},
    };
    PrivateRuntime runtime{kSharedRuntimeVariable};
    const std::string errFile = (runtime.folder() / "err.txt").string();
    for (const auto& c : cases) {
        const auto [status, out] = runCommand(program + " " + c.args + " 2>'" + errFile + "'");
        char buffer[512];
        std::string err;
        if (FILE* file = std::fopen(errFile.c_str(), "r")) {
            while (std::fgets(buffer, sizeof buffer, file) != nullptr)
                err += buffer;
            std::fclose(file);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit) << c.args << "\n" << err;
        EXPECT_NE(out.find(c.out), std::string::npos) << c.args << "\n" << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << c.args << "\n" << err;
        EXPECT_EQ(c.exit == 0 ? err : out, "") << c.args;
        EXPECT_EQ(out.find("scanning"), std::string::npos) << c.args;
    }
}

}  // namespace
}  // namespace nrdll_test
