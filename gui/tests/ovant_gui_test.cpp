// `ovant run --gui` with the fake plug-in, offscreen: the script plays first and the windows
// it acts on are drawn; OVANT_GUI_SHOTS collects their pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace gui {
namespace {

constexpr const char* kTemplate = R"(<?xml version="1.0"?>
<TestTemplate>
  <TestElement PlugIn="Fake" TestID="100"/>
</TestTemplate>
)";

TEST(OvantGui, WindowedRunPlaysTheScriptAndSavesPicturesOfTheWindows) {
    const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaries == nullptr) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    char pattern[] = "/tmp/ovant-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder(pattern);
    std::ofstream(folder / "run.xml") << kTemplate;
    std::ofstream(folder / "script.txt") << "window FFakeTestGuide click cmdPass ; click cmdNext\n";
    const std::string command =
        "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen OVANT_GUI_SHOTS='" +
        (folder / "shots").string() + "' '" + binaries +
        "/bin/ovant' run run.xml --gui --operator script.txt --plugin OvantFake.CFakePlugIn "
        ">out.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream outFile(folder / "out.txt");
    const std::string out((std::istreambuf_iterator<char>(outFile)), {});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("Fake exposure  pass"), std::string::npos) << out;
    bool guideShot = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "shots")) {
        guideShot = guideShot ||
                    entry.path().filename().string().find("FFakeTestGuide") != std::string::npos;
    }
    EXPECT_TRUE(guideShot);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace gui
