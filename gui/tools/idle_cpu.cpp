// Idle CPU of the windows a person leaves open: the main job's first test-guide window and the
// configuration window, each measured over 5 s while nothing happens, after a second for what
// showing it left to settle, as the process's own CPU time (every thread, the protocol
// library's included, to the nanosecond: the kernel's 100 Hz tick would be 0.2 % of a core).
// `ovant` runs in this process with the Qt renderer, against halvex-sim in a process of its own.
// Prints the figures; exits 1 when a window takes 5 % of a core or more, the goal for an idle
// window. Time the process waits for a busy machine's cores is not CPU time, so the figure is the
// windows' own.
//
//   gui_idle_cpu BINARY_DIR
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include <time.h>
#include <unistd.h>

#include <forms/Application.h>
#include <forms/Form.h>
#include <host/testguide/XTgToolbar.h>
#include <platform/testing/PrivateRuntime.h>

#include "Ovant.h"
#include "simulator_process.h"

namespace {

const std::filesystem::path kJobs = OVANT_JOBS_DIR;
constexpr std::uint32_t kSettleMs = 1000;
constexpr std::uint32_t kMeasureMs = 5000;
constexpr double kMostPercent = 5.0;

// CPU seconds this process has used (user and system, every thread).
double cpuSeconds() {
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// Waits for the named window to show, measures the process's CPU over kMeasureMs while it
// stands idle, then ends it with finish (and finishes every later one the same way).
class IdleMeasure {
  public:
    IdleMeasure(std::string window, std::function<void(forms::Form&)> finish)
        : window_(std::move(window)), finish_(std::move(finish)) {
        look_ = forms::Application::instance().setTimer(200, [this] { look(); });
    }
    ~IdleMeasure() { forms::Application::instance().killTimer(look_); }

    double percent = -1;

  private:
    forms::Form* shown() const {
        for (const auto& form : forms::Forms()) {
            if (form->Name() == window_ && form->Visible()) {
                return form.get();
            }
        }
        return nullptr;
    }
    void look() {
        forms::Form* form = shown();
        if (form == nullptr) {
            return;
        }
        if (percent >= 0) {
            finish_(*form);
            return;
        }
        // Nothing of this tool runs while the window stands idle. On a loaded machine what
        // showing the window costs arrives late; the first second lets it settle.
        auto& application = forms::Application::instance();
        application.killTimer(look_);
        application.setTimeout(kSettleMs, [this] {
            const double start = cpuSeconds();
            forms::Application::instance().setTimeout(kMeasureMs, [this, start] {
                percent = (cpuSeconds() - start) * 100.0 * 1000.0 / kMeasureMs;
                look_ = forms::Application::instance().setTimer(200, [this] { look(); });
                look();
            });
        });
    }

    std::string window_;
    std::function<void(forms::Form&)> finish_;
    forms::Application::TimerId look_ = 0;
};

int report(const char* what, double percent) {
    std::printf("%s idle: %.2f %% of a core over %u s\n", what, percent, kMeasureMs / 1000);
    return percent >= 0 && percent < kMostPercent ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: gui_idle_cpu BINARY_DIR\n";
        return 2;
    }
    const std::string binaries = argv[1];
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const platform::testing::PrivateRuntime runtime;
    std::ostringstream out;
    std::ostringstream err;
    if (ovant::runCommand({"setup"}, out, err) != 0) {
        std::cerr << err.str();
        return 1;
    }
    int failed = 0;
    {
        const auto job = kJobs / "radiographic";
        const ovant::testing::Simulator simulator(binaries, (job / "exposures.txt").string());
        if (!simulator.ready()) {
            std::cerr << "halvex-sim did not start\n";
            return 1;
        }
        const auto script = runtime.folder() / "abort.txt";
        std::ofstream(script) << "box yes \"abort\"\n";
        // Abort, as a person who leaves.
        IdleMeasure measure("FHalvexTestGuide", [](forms::Form& window) {
            if (auto* toolbar = dynamic_cast<host::testguide::XTgToolbar*>(
                    window.Controls().find("xtbToolbar"))) {
                toolbar->clickButton(host::testguide::kButtonAbort);
            }
        });
        ovant::runCommand(
            {"run", (job / "radiographic.xml").string(), "--gui", "--operator", script.string(),
             "--results", (runtime.folder() / "idle.results.xml").string(), "--timeout", "120"},
            out, err);
        failed |= report("test-guide window", measure.percent);
    }
    {
        const auto copy = runtime.folder() / "configuration.xml";
        std::filesystem::copy_file(kJobs / "configuration" / "configuration.xml", copy);
        IdleMeasure measure("FConfigureElement", [](forms::Form& window) {
            forms::Unload(window, forms::unloadFromControlMenu);
        });
        ovant::runCommand({"configure", copy.string(), "--gui", "--timeout", "120"}, out, err);
        failed |= report("configuration window", measure.percent);
    }
    if (failed != 0) {
        std::cerr << out.str() << err.str();
    }
    return failed;
}
