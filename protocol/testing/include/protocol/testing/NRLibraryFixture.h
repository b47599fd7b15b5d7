// What tests of the library and its clients share: a private runtime folder per test, the library
// loaded by name as its clients load it, the detector simulator in the same process, and bounded
// waits.
#pragma once

#include <platform/testing/PrivateRuntime.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OvantNRDll.h"
#include "halvex_sim/simulator.h"
#include "platform/dynamic_library.h"
#include "protocol/testing/NRExportList.h"

namespace nrdll_test {

// Generous bound for anything that should happen at once; scans over the radio take longer.
inline constexpr std::uint32_t kPatienceMs = 10000;
inline constexpr std::uint32_t kRadioScanMs = 60000;

// A second process of a test uses the folder of the first, named by this variable.
inline constexpr const char* kSharedRuntimeVariable = "NRDLL_TEST_SHARED_RUNTIME";

using platform::testing::PrivateRuntime;

// The exports, resolved by name from the loaded library.
struct NRApi {
#define NR_API_MEMBER(name) decltype(&::name) name = nullptr;
    NR_EXPORTS(NR_API_MEMBER)
#undef NR_API_MEMBER
};

// True once pred holds, checking again every few milliseconds; false after ms.
bool eventually(const std::function<bool()>& pred, std::uint32_t ms = kPatienceMs);

// The threads of this process.
std::size_t threadCount();

class NRLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator with these detectors (none: its default one over USB).
    void startSimulator(std::vector<halvex_sim::DetectorConfig> detectors = {});
    std::string sim(const std::string& command) { return simulator_->execute(command); }

    // Scans and waits for completion (status 2 exactly once); false when it did not end.
    bool scan(std::uint32_t ms = kPatienceMs);
    // Registers in detector mode, scans and connects the first found detector of the kind
    // with the connect kind; returns the DetectorId (0 when none).
    std::uint32_t connectFirst(std::uint32_t kind, std::uint8_t connectKind,
                               std::uint32_t scanMs = kPatienceMs);

    // Starts the simulator with one detector, connects it with the connect kind, enables its
    // measurements and exposes it; returns the DetectorId once the reading arrived, 0 when
    // it did not.
    std::uint32_t connectAndExpose(halvex_sim::DetectorConfig detector, std::uint8_t connectKind,
                                   const std::string& exposure, std::uint32_t scanMs = kPatienceMs);

    // Downloads the kV waveform of a connected detector the way a client does (updates paused,
    // parameters sent, availability awaited, "NR_" + eight digits copied); empty on failure.
    std::vector<std::int32_t> downloadKvWaveform(std::uint32_t id);

    PrivateRuntime runtime_{kSharedRuntimeVariable};
    std::unique_ptr<halvex_sim::Simulator> simulator_;
    std::unique_ptr<platform::DynamicLibrary> library_;
    NRApi nr;
    std::size_t threadsBefore_ = 0;
    bool closed_ = false;
};

}  // namespace nrdll_test
