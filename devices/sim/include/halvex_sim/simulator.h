// halvex-sim as a library: detectors on their links, run on one thread of their own, driven
// by control commands from the control socket, standard input or the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "halvex_sim/detector.h"

namespace halvex_sim {

struct SimulatorOptions {
    // Empty: one all-in-one detector with an mAs meter over USB.
    std::vector<DetectorConfig> detectors;
    // Exposures every so many ms while measurements are enabled; 0: scripted ones only.
    std::uint32_t exposurePeriodMs = 5000;
    // Exposures (the options of "expose", one set per exposure) sent in order, one every
    // exposurePeriodMs while measurements are enabled, none after the last; none: null.
    std::shared_ptr<const ExposureList> exposures;
    // The file they came from, named when they run out; empty: none.
    std::filesystem::path exposureFile;
    // A periodic exposure waits until the host has collected the last one (command "taken"),
    // at most this many ms; 0: it follows its period alone.
    std::uint32_t holdMs = 0;
    // Refused at its start when its USB device folder holds a detector another simulator
    // serves, of any serial: a job's host would find that one's detector beside its own.
    bool alone = false;
    // The control socket; empty path: none.
    std::filesystem::path controlSocket;
    // Messages of the simulator (bad input, faults); default: standard error.
    std::function<void(const std::string&)> log;
    // Called on the simulator's thread when a "quit" command arrives.
    std::function<void()> onQuit;
};

// The exposures of a file: one line of "expose" options each; empty lines and lines starting
// with '#' are skipped. Empty with the line number and the reason in error when a line does
// not read.
std::optional<ExposureList> readExposureFile(const std::filesystem::path& file, std::string& error);

// Why the folder of path cannot take the control socket, empty when it can: a folder of the
// user's own that nobody else may write to. Of the folders, only the default socket's (the
// user's runtime folder) is made. What stands at path itself is the one writer's to refuse
// (listenAt).
std::string controlSocketProblem(const std::filesystem::path& path);

// Every control command with its form and meaning, for help and for the tests.
struct CommandHelp {
    const char* name;
    const char* usage;
    const char* meaning;
};
const std::vector<CommandHelp>& commandHelp();

class Simulator {
  public:
    explicit Simulator(SimulatorOptions options);
    ~Simulator();  // unplugs everything and removes what it registered
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Plugs the detectors and starts the thread; false with a message when something could
    // not be set up.
    bool start(std::string& error);

    // Runs one control command and returns its answer: "ok ..." or "error: ...", one or
    // more lines. Any thread.
    std::string execute(const std::string& line);

    // Where things are, for tests and tools.
    std::filesystem::path usbDevicePath(int number) const;
    std::uint64_t radioAddress(int number) const;
    std::string xbeeDevicePath() const;
    std::string xbeeRegistryValueName() const;
    std::uint64_t stickAddress() const;
    std::filesystem::path controlSocket() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvex_sim
