// The command line of halvex-sim.
#pragma once

#include <optional>
#include <string>

#include "halvex_sim/simulator.h"

namespace halvex_sim {

struct ProgramOptions {
    SimulatorOptions simulator;
    bool help = false;
    bool readStdin = true;
    bool quiet = false;
};

std::optional<ProgramOptions> parseProgramOptions(int argc, const char* const* argv,
                                                  std::string& error);

// "--detector kind=4,serial=100001,link=usb" and friends.
std::optional<DetectorConfig> parseDetectorSpec(const std::string& spec, std::string& error);

// What halvex-sim --help prints: every option and every command.
std::string helpText();

}  // namespace halvex_sim
