// `ovant run --gui` with the fake plug-in, offscreen: the script plays first and the windows
// it acts on are drawn; OVANT_GUI_SHOTS collects their pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gui {
namespace {

constexpr const char* kTemplate = R"(<?xml version="1.0"?>
<TestTemplate>
  <TestElement PlugIn="Fake" TestID="100"/>
</TestTemplate>
)";

// A windowed run of the fake plug-in's template in a folder of its own: what it printed, its
// exit status and the names of the pictures it saved.
struct WindowedRun {
    int status = -1;
    std::string out;
    std::vector<std::string> shots;
    std::chrono::steady_clock::duration took{};
};

std::optional<WindowedRun> runWindowed(const std::string& script, const std::string& options) {
    const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaries == nullptr) {
        return std::nullopt;
    }
    char pattern[] = "/tmp/ovant-gui-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return std::nullopt;
    }
    const std::filesystem::path folder(pattern);
    std::ofstream(folder / "run.xml") << kTemplate;
    std::ofstream(folder / "script.txt") << script;
    // A run still going after kRunSeconds is killed, and the case fails.
    constexpr int kRunSeconds = 300;
    const std::string command =
        "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen OVANT_GUI_SHOTS='" +
        (folder / "shots").string() + "' timeout -s KILL " + std::to_string(kRunSeconds) + " '" +
        binaries +
        "/bin/ovant' run run.xml --gui --operator script.txt --plugin OvantFake.CFakePlugIn " +
        options + " >out.txt 2>&1";
    WindowedRun run;
    const auto start = std::chrono::steady_clock::now();
    run.status = std::system(command.c_str());
    run.took = std::chrono::steady_clock::now() - start;
    std::ifstream outFile(folder / "out.txt");
    run.out.assign(std::istreambuf_iterator<char>(outFile), {});
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 128 + SIGKILL) {
        ADD_FAILURE() << "ovant run --gui " << options << " did not end within " << kRunSeconds
                      << " s and was killed; it said: " << run.out;
    }
    if (std::filesystem::exists(folder / "shots")) {
        for (const auto& entry : std::filesystem::directory_iterator(folder / "shots")) {
            run.shots.push_back(entry.path().filename().string());
        }
    }
    std::filesystem::remove_all(folder);
    return run;
}

bool pictured(const WindowedRun& run, const std::string& part) {
    return std::any_of(run.shots.begin(), run.shots.end(), [&](const std::string& name) {
        return name.find(part) != std::string::npos;
    });
}

TEST(OvantGui, WindowedRunPlaysTheScriptAndSavesPicturesOfTheWindows) {
    const auto run = runWindowed("window FFakeTestGuide click cmdPass ; click cmdNext\n", "");
    if (!run) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0) << run->out;
    EXPECT_NE(run->out.find("Fake exposure  pass"), std::string::npos) << run->out;
    EXPECT_TRUE(pictured(*run, "FFakeTestGuide"));
}

TEST(OvantGui, ABoxTheScriptAnswersIsPictured) {
    const auto run = runWindowed("window FFakeTestGuide click cmdAbort\nbox yes \"Abort\"\n", "");
    if (!run) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    EXPECT_TRUE(pictured(*run, "msgbox")) << run->out;
}

TEST(OvantGui, PastTheTimeOutTheBoxAPersonHoldsIsAnsweredAndTheRunEnds) {
    // The script leaves the abort question to the person, who never answers it.
    const auto run = runWindowed("window FFakeTestGuide click cmdAbort\n", "--timeout 1");
    if (!run) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) != 0) << run->out;
    EXPECT_NE(run->out.find("took longer than 1 s"), std::string::npos) << run->out;
    EXPECT_NE(run->out.find("answered to stop the run"), std::string::npos) << run->out;
    EXPECT_LT(run->took, std::chrono::seconds(30)) << "the run ended by itself";
    EXPECT_TRUE(pictured(*run, "msgbox"));
}

}  // namespace
}  // namespace gui
