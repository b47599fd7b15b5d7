// Control commands as they come from the control socket or standard input.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "halvex_sim/command.h"
#include "halvex_sim/simulator.h"

namespace {

// One simulator on a private folder for the whole run; the folder goes with it.
struct FuzzSimulator {
    std::filesystem::path folder;
    std::unique_ptr<halvex_sim::Simulator> simulator;

    FuzzSimulator() {
        char pattern[] = "/tmp/halvex-sim-fuzz-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) {
            folder = pattern;
            ::setenv("XDG_RUNTIME_DIR", pattern, 1);
            ::setenv("NRUSB_DIR", (folder / "nrusb").c_str(), 1);
            ::setenv("OVANT_REGISTRY", (folder / "registry").c_str(), 1);
        }
        halvex_sim::SimulatorOptions options;
        options.exposurePeriodMs = 0;
        options.log = [](const std::string&) {};
        simulator = std::make_unique<halvex_sim::Simulator>(options);
        std::string error;
        simulator->start(error);
    }
    ~FuzzSimulator() {
        simulator.reset();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

halvex_sim::Simulator& simulator() {
    static FuzzSimulator instance;
    return *instance.simulator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    std::string error;
    halvex_sim::parseCommand(line, error);
    // "quit" and delays only change state; every command must answer without crashing.
    simulator().execute(line);
    return 0;
}
