// The library as a whole: one process at a time, and a close that leaves no thread behind.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/single_instance.h"
#include "platform/testing/Programs.h"
#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

using halvex_sim::DetectorConfig;
using halvex_sim::Link;

constexpr const char* kChildVariable = "NRDLL_TEST_SECOND_PROCESS";

class LibraryLifetime : public NRLibraryTest {};

TEST_F(LibraryLifetime, CloseApplicationStopsEveryThread) {
    startSimulator({DetectorConfig{4, 1001, Link::Usb}});
    const std::size_t before = threadCount();
    ASSERT_NE(connectFirst(4, 4), 0u);
    EXPECT_GT(threadCount(), before);
    nr.NRCloseApplication();
    closed_ = true;
    EXPECT_EQ(threadCount(), before);
    // The registration stays: a new handler is made on demand, empty.
    EXPECT_EQ(nr.NRGetNumberOfDetectors(4), 0);
    nr.NRCloseApplication();
    EXPECT_EQ(threadCount(), before);
}

// Run in a second process by SecondProcessSeesTheLibraryInUse (disabled: no claim of its own).
TEST_F(LibraryLifetime, DISABLED_SecondProcessPart) {
    if (std::getenv(kChildVariable) == nullptr)
        GTEST_SKIP() << "runs only as the second process";
    platform::SingleInstanceLock probe("OVANTNRDLL");
    EXPECT_TRUE(probe.alreadyExists());
    // The library loaded but stays unregistered: it serves nothing.
    nr.NRRegisterApplication(NR_MODE_DETECTORS);
    nr.NRScanForDetectors();
    EXPECT_EQ(nr.NRGetScanCompleteStatus(), 0);
}

TEST_F(LibraryLifetime, SecondProcessSeesTheLibraryInUse) {
    nr.NRRegisterApplication(NR_MODE_DETECTORS);
    // Everything the child needs is made before the fork: the library's threads run.
    std::vector<std::string> environment = {
        std::string(kChildVariable) + "=1",
        std::string(kSharedRuntimeVariable) + "=" + runtime_.folder().string()};
    // The child runs its one case whichever shard of the cases this process runs.
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string_view(*variable).find("GTEST_") != 0)
            environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=LibraryLifetime.DISABLED_SecondProcessPart";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string program = "protocol_api_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execve("/proc/self/exe", argv, envp.data());
        ::_exit(127);
    }
    const std::optional<int> status = platform::testing::endOf(child, 120);
    ASSERT_TRUE(status) << "the second process (" << filter << ") did not end within 120 s";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // This process keeps the library.
    nr.NRScanForDetectors();
    EXPECT_NE(nr.NRGetScanCompleteStatus(), 0);
}

}  // namespace
}  // namespace nrdll_test
