// Every way a program can leave the library ends its process with status 0, leaving neither
// the single-instance lock nor a shared section behind. Each case is a child process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/shared_section.h"
#include "platform/single_instance.h"
#include "platform/testing/Programs.h"
#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

namespace fs = std::filesystem;
using halvex_sim::DetectorConfig;
using halvex_sim::Link;

// One run of a client: the program's file name under bin, its scenario argument, and whether
// "dlclose" follows as a second argument.
struct ExitCase {
    const char* program;
    const char* scenario;
    bool unload;
};

std::string caseName(const ::testing::TestParamInfo<ExitCase>& info) {
    std::string name = std::string(info.param.program) + "_" + info.param.scenario +
                       (info.param.unload ? "_dlclose" : "");
    // GoogleTest accepts only letters, digits and underscores in the names of parameterized tests.
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

// The shared sections of this test's runtime scope: their names all start like the probe's.
std::vector<std::string> sectionsOfScope(const std::string& probeName) {
    // The first pass learns the scope's prefix from the one section known to exist. If the probe's
    // name were "exit-probe" and the entry "abc.exit-probe", the prefix would be "abc.".
    std::string prefix;
    for (const auto& entry : fs::directory_iterator("/dev/shm")) {
        const std::string name = entry.path().filename().string();
        // The size test comes first because the unsigned subtraction would wrap on a shorter name;
        // being strict, it also rules out an empty prefix.
        if (name.size() > probeName.size() &&
            name.compare(name.size() - probeName.size(), probeName.size(), probeName) == 0)
            prefix = name.substr(0, name.size() - probeName.size());
    }
    std::vector<std::string> found;
    // An empty prefix would match every entry in /dev/shm, including those of unrelated programs.
    if (prefix.empty())
        return found;
    for (const auto& entry : fs::directory_iterator("/dev/shm")) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 is a starts-with test. The probe is left out because this process
        // still holds it.
        if (name.rfind(prefix, 0) == 0 && name != prefix + probeName)
            found.push_back(name);
    }
    return found;
}

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.program << " " << c.scenario << (c.unload ? " dlclose" : "");
}

class LibraryExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(LibraryExit, ProcessEndsWithStatusZeroAndLeavesNothingBehind) {
    const char* binaryDir = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaryDir == nullptr)
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
    const fs::path program = fs::path(binaryDir) / "bin" / GetParam().program;
    ASSERT_TRUE(fs::exists(program)) << program;

    // Declared before the simulator, the probe and the lock, so it is destroyed after them.
    PrivateRuntime runtime{kSharedRuntimeVariable};
    halvex_sim::SimulatorOptions options;
    // A radio detector too, so that the radio link is up or starting when the client leaves.
    options.detectors = {DetectorConfig{4, 1001, Link::Usb}, DetectorConfig{3, 1002, Link::Stick}};
    options.exposurePeriodMs = 50;  // readings keep arriving while the client exits
    options.log = [](const std::string&) {};
    halvex_sim::Simulator simulator(std::move(options));
    std::string error;
    ASSERT_TRUE(simulator.start(error)) << error;
    // Must stay alive until the final check, which derives the scope's prefix from its entry.
    auto probe = platform::SharedSection::create("exit-probe", 1);
    ASSERT_TRUE(probe);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string path = program.string();
        std::vector<char*> argv = {path.data(), const_cast<char*>(GetParam().scenario)};
        // Declared outside the if because argv keeps a pointer into it until execv.
        std::string unload = "dlclose";
        if (GetParam().unload)
            argv.push_back(unload.data());
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    const std::optional<int> status = platform::testing::endOf(child, 120);
    ASSERT_TRUE(status) << program << " " << GetParam().scenario << " did not end within 120 s";
    // The exit status is meaningful only after a normal exit, so a crash is reported here by its
    // signal.
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    // Other values name the step that failed: the client returns 3 when an export cannot be
    // resolved, 4 when no detector could be connected and 5 when dlclose fails, while 127 means
    // that execv itself failed.
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    // Taken only after the child has ended: owning it shows that the child did not leave the lock
    // held.
    platform::SingleInstanceLock lock("OVANTNRDLL");
    EXPECT_TRUE(lock.owned());
    EXPECT_EQ(sectionsOfScope(probe->name()), std::vector<std::string>{});
}

// The loading client runs its five scenarios with and without dlclose, the linked one only
// without, since its handle stays null and it would skip the unload: 15 cases. The first argument
// is empty, so the test names carry no instantiation prefix.
INSTANTIATE_TEST_SUITE_P(, LibraryExit,
                         ::testing::Values(ExitCase{"nrdll_exit_client", "load", false},
                                           ExitCase{"nrdll_exit_client", "load", true},
                                           ExitCase{"nrdll_exit_client", "register", false},
                                           ExitCase{"nrdll_exit_client", "register", true},
                                           ExitCase{"nrdll_exit_client", "close", false},
                                           ExitCase{"nrdll_exit_client", "close", true},
                                           ExitCase{"nrdll_exit_client", "scan", false},
                                           ExitCase{"nrdll_exit_client", "scan", true},
                                           ExitCase{"nrdll_exit_client", "connect", false},
                                           ExitCase{"nrdll_exit_client", "connect", true},
                                           ExitCase{"nrdll_exit_client_linked", "load", false},
                                           ExitCase{"nrdll_exit_client_linked", "register", false},
                                           ExitCase{"nrdll_exit_client_linked", "close", false},
                                           ExitCase{"nrdll_exit_client_linked", "scan", false},
                                           ExitCase{"nrdll_exit_client_linked", "connect", false}),
                         caseName);

}  // namespace
}  // namespace nrdll_test
