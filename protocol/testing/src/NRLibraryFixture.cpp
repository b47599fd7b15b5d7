/*
 * Drives the protocol library through its exported functions while a detector simulator runs in
 * the same process. SetUp loads the library and fills the export table nr, which the other steps
 * call through. A case then starts the simulator, and connectFirst registers, scans and connects,
 * in that order; connectAndExpose and downloadKvWaveform build on a detector found this way. Work
 * on the library's own threads is awaited by polling its status calls within a time limit.
 * TearDown closes the application before it removes the simulator.
 */
#include "protocol/testing/NRLibraryFixture.h"

#include "platform/shared_section.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace nrdll_test {

namespace {
// The library keeps its registration while it is loaded. A case that finds it loaded already
// (a client library of it in the process holds it since an earlier case) would meet that
// case's registration, so it needs a process of its own.
bool libraryStillLoaded() {
    // RTLD_NOLOAD loads nothing: it gives a handle only when the library is already in the
    // process. That handle counts as a reference, so without the dlclose below this check would
    // itself keep the library loaded.
    void* loaded = ::dlopen("libOvantNRDll.so", RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr)
        return false;
    ::dlclose(loaded);
    return true;
}
}  // namespace

// Nothing notifies the condition variable, so each wait is just a pause of about 5 ms. pred is
// checked before the first pause and once more after the deadline, so ms = 0 still tests it and a
// change during the last pause counts.
bool eventually(const std::function<bool()>& pred, std::uint32_t ms) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        never.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

// Linux keeps one directory per thread under /proc/self/task, so the calling thread is counted
// too.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

void NRLibraryTest::SetUp() {
    if (libraryStillLoaded())
        GTEST_SKIP() << "the protocol library is still loaded, with its registration, from an "
                        "earlier case: this case needs a process of its own";
    // Counted before the load, so threads the library starts are not part of the number.
    threadsBefore_ = threadCount();
    library_ = platform::DynamicLibrary::load("libOvantNRDll.so");
    ASSERT_TRUE(library_) << platform::DynamicLibrary::lastError();
// Expands to one lookup and check per export; the first name not found ends SetUp with a fatal
// failure.
#define NR_API_RESOLVE(name)                                \
    nr.name = library_->function<decltype(&::name)>(#name); \
    ASSERT_NE(nr.name, nullptr) << "missing export " #name;
    NR_EXPORTS(NR_API_RESOLVE)
#undef NR_API_RESOLVE
}

void NRLibraryTest::TearDown() {
    // library_ is empty when SetUp skipped the case, and then nr holds no functions to call.
    if (library_ && !closed_)
        nr.NRCloseApplication();
    simulator_.reset();
}

void NRLibraryTest::startSimulator(std::vector<halvex_sim::DetectorConfig> detectors) {
    halvex_sim::SimulatorOptions options;
    options.detectors = std::move(detectors);
    options.exposurePeriodMs = 0;
    options.log = [](const std::string&) {};
    simulator_ = std::make_unique<halvex_sim::Simulator>(std::move(options));
    std::string error;
    ASSERT_TRUE(simulator_->start(error)) << error;
}

bool NRLibraryTest::scan(std::uint32_t ms) {
    nr.NRScanForDetectors();
    // Status 2 is reported once only; eventually returns at the first true result, so it is not
    // read a second time and lost.
    return eventually([&] { return nr.NRGetScanCompleteStatus() == 2; }, ms);
}

std::uint32_t NRLibraryTest::connectFirst(std::uint32_t kind, std::uint8_t connectKind,
                                          std::uint32_t scanMs) {
    nr.NRRegisterApplication(NR_MODE_DETECTORS);
    if (!scan(scanMs))
        return 0;
    const std::uint8_t found = nr.NRGetNumberOfDetectors(kind);
    if (found == 0)
        return 0;
    std::vector<NRDetectorInfo> infos(found);
    if (nr.NRGetDetectorInfoOfType(kind, infos.data()) != 1)
        return 0;
    std::uint32_t id = infos[0].NameSerial;
    const std::uint8_t kinds[] = {connectKind};
    const bool connected = nr.NRConnectToDetectors(&id, kinds, 1) == 1;
    // The calibration entries of each detector found are freed here whether or not the connection
    // succeeded.
    for (auto& info : infos)
        std::free(info.Calibration.Entries);
    return connected ? id : 0;
}

std::uint32_t NRLibraryTest::connectAndExpose(halvex_sim::DetectorConfig detector,
                                              std::uint8_t connectKind, const std::string& exposure,
                                              std::uint32_t scanMs) {
    startSimulator({detector});
    const std::uint32_t id = connectFirst(detector.kind, connectKind, scanMs);
    if (id == 0)
        return 0;
    nr.NREnableMeasurement(id);
    // rfind with position 0 tests only whether the simulator's answer begins with "ok".
    if (sim("expose " + exposure).rfind("ok", 0) != 0)
        return 0;
    // Connect kinds 1, 4 and 6 wait on the detector's own measurement; another kind, such as 2,
    // waits on the mAs data instead.
    const bool detectorPart = connectKind == 1 || connectKind == 4 || connectKind == 6;
    const bool arrived = eventually([&] {
        return detectorPart ? nr.NRGetDetectorStatus(id).Measurement.DataLatch != 0
                            : nr.NRGetmAsMeasuredData(id, 0).DataLatch != 0;
    });
    return arrived ? id : 0;
}

std::vector<std::int32_t> NRLibraryTest::downloadKvWaveform(std::uint32_t id) {
    nr.NRPauseUpdateThread();
    const std::uint32_t samples = nr.NRGetNumberOfDataPoints(id, 0);
    const std::uint32_t parameters[3] = {0, samples, 1};
    // The order matters: with no samples neither call is made, and availability is asked for only
    // after the parameters were accepted. Updates resume below on success and failure alike.
    const bool complete = samples > 0 && nr.NRSetWaveformParameters(id, &parameters, 0) == 1 &&
                          nr.NRGetWaveformAvailabilityStatus(id) == 1;
    nr.NRResumeUpdateThread();
    if (!complete) {
        return {};
    }
    char name[16];
    // The serial is padded to eight digits: 1234 gives "NR_00001234", 11 characters and a NUL in
    // the 16-byte buffer.
    std::snprintf(name, sizeof name, "NR_%08u", id % 100'000'000);
    auto section = platform::SharedSection::open(name, platform::SectionAccess::Read);
    if (!section) {
        return {};
    }
    // Each sample is a 32-bit integer, so 500 samples map 2000 bytes.
    auto view = section->map(platform::SectionAccess::Read, 0, samples * 4);
    if (!view) {
        return {};
    }
    std::vector<std::int32_t> values(samples);
    std::memcpy(values.data(), view->bytes().data(), samples * 4);
    return values;
}

}  // namespace nrdll_test
