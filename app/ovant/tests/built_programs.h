// Tests through the built programs (`ovant`, `halvex-sim`), each in a private runtime (registry,
// USB folder) of its own; skipped unless run through ctest, which names the programs' folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/testing/PrivateRuntime.h>

#include "child_process.h"
#include "test_support.h"

namespace ovant::testing {

// A template of a group of test 100 (with that many exposures) and test 300, each judged by
// a limit every reading passes (its kVp at most 1000): a pass needs a limit that judged.
inline std::string radiographyGroup(int exposures) {
    const std::string limits =
        "<ExpectedResult><Standard ID=\"OWN\" Name=\"Own\"><Result Key=\"ER kVp Avg\" "
        "Unit=\"\"><High Type=\"Y\">1000</High></Result></Standard></ExpectedResult>";
    return "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
           "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"1\">"
           "<TestElement PlugIn=\"Halvex\" TestID=\"100\"><Configuration>"
           "<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>" +
           std::to_string(exposures) +
           "</NumberOfExposures><MachineKV>80</MachineKV></PlugInData></Configuration>" + limits +
           "</TestElement><TestElement PlugIn=\"Halvex\" TestID=\"300\">" + limits +
           "</TestElement></TestElement></TestTemplate>\n";
}

class BuiltPrograms : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
        if (binaries == nullptr) {
            GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
        }
        binaries_ = binaries;
    }

    // Runs ovant with the arguments (a run given kRunTimeoutSeconds unless they name a
    // time-out); its exit code, and what it printed in output. env: assignments put before the
    // command ("LC_ALL=C"); atLine: called with each line as it comes.
    int ovant(const std::string& args, const std::string& env = {},
              const std::function<void(const std::string&)>& atLine = {}) {
        const std::string timeout = takesTimeout(args.substr(0, args.find(' '))) &&
                                            args.find("--timeout") == std::string::npos
                                        ? std::string(" --timeout ") + kRunTimeoutSeconds
                                        : "";
        // Through a shell for the quoting; its lines pass the line watch as they come.
        ChildProcess shell(
            {"/bin/sh", "-c",
             (env.empty() ? "" : env + " ") + binaries_ + "/bin/ovant " + args + timeout});
        const int exit = shell.finish(atLine);
        host::testing::writeFile(output_, shell.all);
        return exit;
    }
    std::string output() const { return host::testing::readFile(output_); }
    std::string file(const std::string& name) const { return (runtime_.folder() / name).string(); }

    // A run of one exposure against the simulator, in this test's folder: t.xml (the group of
    // radiographyGroup(1)), op.txt (test 100's Start, the simulated detector connected, test
    // 300 skipped) and exposures.txt (the one exposure).
    void writeOneExposureRun() const {
        host::testing::writeFile(file("t.xml"), radiographyGroup(1));
        host::testing::writeFile(file("op.txt"),
                                 "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar "
                                 "103\n"
                                 "window FScanForDetectors wait\n"
                                 "window FConnect check lvwDetector AIO0 ; click btnConnect\n"
                                 "window FHalvexTestGuide press xtbToolbar 302\n");
        host::testing::writeFile(file("exposures.txt"), "kvp=80 dose=1.2 time=100 mas=10\n");
    }

    platform::testing::PrivateRuntime runtime_;
    std::string binaries_;  // the build's folder, holding bin/ and lib/
    std::string output_ = (runtime_.folder() / "out.txt").string();
};

// The text of a PDF's pages (form feeds between them), blanks collapsed to one; text is the
// file pdftotext writes.
inline std::string pdfText(const std::string& pdf, const std::string& text) {
    if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) {
        return {};
    }
    std::string collapsed;
    for (const char c : host::testing::readFile(text)) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') {
            continue;
        }
        collapsed += c;
    }
    return collapsed;
}

// The status of each element's result, by test ID, in the order stored ("100:1").
inline std::vector<std::string> statuses(const std::string& results) {
    std::vector<std::string> found;
    const std::string element = "<TestElement ";
    const std::string status = "<ResultItem";
    for (std::size_t at = results.find(element); at != std::string::npos;
         at = results.find(element, at + 1)) {
        const std::size_t id = results.find("TestID=\"", at) + 8;
        const std::size_t item = results.find(status, at);
        const std::size_t code = results.find("<Status Code=\"", item);
        if (item == std::string::npos || code == std::string::npos) {
            break;
        }
        found.push_back(results.substr(id, results.find('"', id) - id) + ":" +
                        results.substr(code + 14, 1));
    }
    return found;
}

// How many exposures' waveforms results hold.
inline std::size_t storedWaveforms(const std::string& results) {
    std::size_t n = 0;
    for (auto at = results.find("<Waveform>"); at != std::string::npos;
         at = results.find("<Waveform>", at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace ovant::testing
