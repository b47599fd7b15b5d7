// The library against the simulator, next to the same traffic without it: status requests
// per second through the USB stand-in, and kV waveform samples per second through the
// detector section, each beside a plain request/reply or byte copy over the same kind of
// socket. The ratios are what matter.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <NRUSBInterface.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "OvantNRDll.h"
#include "halvex_sim/simulator.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "protocol/engine/Packet.h"

namespace {

// Serves twice in the plain benchmark: as the code of the request and as the byte its
// acknowledgement names.
constexpr std::uint8_t kStatusRequest = 0x0C;

// One simulator and one registered library for the whole run.
struct World {
    // The environment is set before the simulator starts and the library loads, so whatever either
    // reads from it already points into the private folder. The simulator must run before the
    // scan, or there is no detector to find.
    World() {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/nrdll-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ::setenv("NRUSB_DIR", (folder / "nrusb").c_str(), 1);
        ::setenv("OVANT_REGISTRY", (folder / "registry").c_str(), 1);
        ::setenv("OVANT_BUS_DIR", (folder / "bus").c_str(), 1);
        halvex_sim::SimulatorOptions options;
        options.exposurePeriodMs = 0;
        // Drops the text but is still callable; calling an empty std::function would throw.
        options.log = [](const std::string&) {};
        simulator = std::make_unique<halvex_sim::Simulator>(std::move(options));
        std::string error;
        if (!simulator->start(error))
            throw std::runtime_error(error);
        library = platform::DynamicLibrary::load("libOvantNRDll.so");
        if (!library)
            throw std::runtime_error(platform::DynamicLibrary::lastError());
        auto fn = [&](const char* name) { return library->symbol(name); };
        // decltype takes the pointer type from the header without needing the symbol at link time,
        // so a changed prototype carries over to these casts.
        register_ = reinterpret_cast<decltype(&NRRegisterApplication)>(fn("NRRegisterApplication"));
        close = reinterpret_cast<decltype(&NRCloseApplication)>(fn("NRCloseApplication"));
        scan = reinterpret_cast<decltype(&NRScanForDetectors)>(fn("NRScanForDetectors"));
        scanStatus =
            reinterpret_cast<decltype(&NRGetScanCompleteStatus)>(fn("NRGetScanCompleteStatus"));
        infoOfType =
            reinterpret_cast<decltype(&NRGetDetectorInfoOfType)>(fn("NRGetDetectorInfoOfType"));
        connect = reinterpret_cast<decltype(&NRConnectToDetectors)>(fn("NRConnectToDetectors"));
        measurementStatus =
            reinterpret_cast<decltype(&NRGetMeasurementStatus)>(fn("NRGetMeasurementStatus"));
        enable = reinterpret_cast<decltype(&NREnableMeasurement)>(fn("NREnableMeasurement"));
        dataPoints =
            reinterpret_cast<decltype(&NRGetNumberOfDataPoints)>(fn("NRGetNumberOfDataPoints"));
        setParameters =
            reinterpret_cast<decltype(&NRSetWaveformParameters)>(fn("NRSetWaveformParameters"));
        available = reinterpret_cast<decltype(&NRGetWaveformAvailabilityStatus)>(
            fn("NRGetWaveformAvailabilityStatus"));
        pause = reinterpret_cast<decltype(&NRPauseUpdateThread)>(fn("NRPauseUpdateThread"));

        // Comes before the other exports, which check the application mode.
        register_(NR_MODE_DETECTORS);
        scan();
        constexpr std::uint32_t kScanPollMs = 10;
        // Status 2 ends the wait. The limit counts nominal sleeps rather than clock time: 3001
        // sleeps of 10 ms bring waited to 30010, and the next pass throws.
        for (std::uint32_t waited = 0; scanStatus() != 2; waited += kScanPollMs) {
            if (waited > 30000)
                throw std::runtime_error("the scan did not end");
            platform::sleepMs(kScanPollMs);
        }
        NRDetectorInfo info{};
        infoOfType(4, &info);
        // NameSerial, not RawSerial, is the id the later calls take.
        id = info.NameSerial;
        // The entry list is an allocation handed to the caller. This local record is not filled a
        // second time, so the list is released here.
        std::free(info.Calibration.Entries);
        // Runs parallel to the ids: one id, one kind, and the same kind 4 that was asked for
        // above.
        const std::uint8_t kinds[] = {4};
        connect(&id, kinds, 1);
        pause();  // no battery requests between the measured ones
        // Enabled before the simulated exposure. The waveform benchmarks all read this one
        // exposure and make no other.
        enable(id);
        simulator->execute("expose kvp=80 dose=1 time=400");
        devicePath = simulator->usbDevicePath(1).wstring();
    }
    // The library closes while the simulator can still answer it. It is unloaded later, when the
    // members are destroyed, so the pointer behind close is still valid here.
    ~World() {
        close();
        simulator.reset();
        // With an error code, a folder that cannot be removed does not throw out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::unique_ptr<halvex_sim::Simulator> simulator;
    std::unique_ptr<platform::DynamicLibrary> library;
    // The underscore avoids the C++ keyword register. This pointer and those below lead into
    // library and hold only while it stays loaded.
    decltype(&NRRegisterApplication) register_;
    decltype(&NRCloseApplication) close;
    decltype(&NRScanForDetectors) scan;
    decltype(&NRGetScanCompleteStatus) scanStatus;
    decltype(&NRGetDetectorInfoOfType) infoOfType;
    decltype(&NRConnectToDetectors) connect;
    decltype(&NRGetMeasurementStatus) measurementStatus;
    decltype(&NREnableMeasurement) enable;
    decltype(&NRGetNumberOfDataPoints) dataPoints;
    decltype(&NRSetWaveformParameters) setParameters;
    decltype(&NRGetWaveformAvailabilityStatus) available;
    decltype(&NRPauseUpdateThread) pause;
    std::uint32_t id = 0;
    std::wstring devicePath;
};

// Built on the first call, which each benchmark makes before its timed loop, so the scan and
// set-up stay out of the figures.
World& world() {
    static World instance;
    return instance;
}

void StatusRequestThroughLibrary(benchmark::State& state) {
    World& w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.measurementStatus(w.id, 1));
    state.SetItemsProcessed(state.iterations());
}
// Real time matters here: rates are otherwise taken from the CPU time of this thread, which leaves
// out the wait for replies.
BENCHMARK(StatusRequestThroughLibrary)->UseRealTime();

// The same request written to the simulator's USB device and its reply read and acknowledged
// (the detector expects it, as the library does), by hand.
void StatusRequestPlainSocket(benchmark::State& state) {
    World& w = world();
    NRUSB_HANDLE handle = NRUSBOpenDevice(w.devicePath.c_str());
    // Both packets are built once, outside the loop, so encoding them is not timed.
    const std::vector<std::uint8_t> request = protocol::PacketBuilder(kStatusRequest).finish();
    const std::vector<std::uint8_t> acknowledge =
        protocol::PacketBuilder(0x1B).u8(kStatusRequest).finish();
    std::uint8_t reply[256];
    for (auto _ : state) {
        NRUSBWriteData(handle, request.data(), static_cast<std::uint16_t>(request.size()), -1);
        // The reply: 0x55, length, then length more bytes.
        std::size_t have = 0;
        std::size_t want = 2;
        // Two bytes are read first, then the total is known: a length byte of 5 makes want 8.
        // Asking for want - have bytes at most keeps the read from running into a following
        // packet.
        while (have < want) {
            have +=
                NRUSBReadData(handle, reply + have, static_cast<std::uint16_t>(want - have), -1);
            if (have >= 2)
                want = 2 + reply[1] + 1;
        }
        NRUSBWriteData(handle, acknowledge.data(), static_cast<std::uint16_t>(acknowledge.size()),
                       -1);
    }
    NRUSBCloseDevice(handle);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StatusRequestPlainSocket)->UseRealTime();

void KvWaveformThroughLibrary(benchmark::State& state) {
    World& w = world();
    const std::uint32_t samples = w.dataPoints(w.id, 0);
    // The whole waveform from sample 0 in steps of 1. The plain request below holds the same
    // values in another order: start, step, count.
    const std::uint32_t parameters[3] = {0, samples, 1};
    for (auto _ : state) {
        w.setParameters(w.id, &parameters, 0);
        benchmark::DoNotOptimize(w.available(w.id));
    }
    // Counted in samples: 10 iterations over 1000 samples report 10000 items, which makes the two
    // waveform rates comparable.
    state.SetItemsProcessed(state.iterations() * samples);
    state.counters["samples"] = samples;
}
BENCHMARK(KvWaveformThroughLibrary)->UseRealTime();

// The same waveform asked for on the simulator's USB device by hand, each packet of the
// transfer acknowledged as the detector requires: the bare rate for the same block and
// acknowledgement pattern.
void KvWaveformPlainSocket(benchmark::State& state) {
    World& w = world();
    const std::uint32_t samples = w.dataPoints(w.id, 0);
    NRUSB_HANDLE handle = NRUSBOpenDevice(w.devicePath.c_str());
    // Numbers go out high byte first: 1000 samples end the request as 00 00 03 E8.
    const std::vector<std::uint8_t> request =
        protocol::PacketBuilder(0x13).u8(0).be32(0).be16(1).be32(samples).finish();
    // Lives across iterations, since one read may bring the start of the next packet along.
    std::vector<std::uint8_t> buffer;
    std::uint8_t chunk[4096];
    // The next whole packet's code, its bytes consumed from the buffer.
    auto nextCode = [&]() -> std::uint8_t {
        for (;;) {
            // The length byte may be looked at only once two bytes are there. A length of 4 means
            // a packet of 7 bytes: with 10 in the buffer, the code is taken from index 2, 7 bytes
            // go and 3 stay for the next call.
            if (buffer.size() >= 2 && buffer.size() >= std::size_t{buffer[1]} + 3u) {
                const std::uint8_t code = buffer[2];
                buffer.erase(buffer.begin(), buffer.begin() + buffer[1] + 3);
                return code;
            }
            const std::uint16_t n = NRUSBReadData(handle, chunk, sizeof chunk, -1);
            buffer.insert(buffer.end(), chunk, chunk + n);
        }
    };
    auto acknowledge = [&](std::uint8_t code) {
        const std::vector<std::uint8_t> ack = protocol::PacketBuilder(0x1B).u8(code).finish();
        NRUSBWriteData(handle, ack.data(), static_cast<std::uint16_t>(ack.size()), -1);
    };
    for (auto _ : state) {
        NRUSBWriteData(handle, request.data(), static_cast<std::uint16_t>(request.size()), -1);
        // Starts at 0 so that the loop is entered. Code 0x24 ends it only after being
        // acknowledged, which leaves the exchange complete before the next request.
        for (std::uint8_t code = 0; code != 0x24;) {
            code = nextCode();
            if (code != 0x1B)  // the start, the blocks and the end are acknowledged
                acknowledge(code);
        }
    }
    NRUSBCloseDevice(handle);
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(KvWaveformPlainSocket)->UseRealTime();

}  // namespace
