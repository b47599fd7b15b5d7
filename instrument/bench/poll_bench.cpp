// The measurement poll when nothing new arrived (it runs on every tick of a short timer), and
// the kV waveform copy out of the detector's section beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <platform/shared_section.h>
#include <platform/testing/PrivateRuntime.h>

#include "FakeNRdll.h"
#include "instrument/CHalvexKivo.h"
#include "instrument/LibraryState.h"

namespace {

using instrument::testing::FakeNRdll;

// Fills the library-wide state with a single detector. The three lists run in parallel, so each
// gets exactly one element, and the reset first drops whatever an earlier benchmark left there.
void connectOne(std::uint32_t kind) {
    instrument::testing::resetLibraryState();
    auto& state = instrument::libraryState();
    NRDetectorInfo info{};
    info.Kind = kind;
    // The kind leads the serial: kind 4 gives 40001234, kind 1 gives 10001234.
    info.NameSerial = kind * 10'000'000 + 1234;
    info.RawSerial = 1234;
    state.ConnectedDetectors = std::vector<NRDetectorInfo>{info};
    state.ConnectedDetectorKinds = std::vector<std::int32_t>{static_cast<std::int32_t>(kind)};
    state.DetectorStates.assign(1, instrument::DetectorState{});
}

void BM_PollWithNothingNew(benchmark::State& state) {
    FakeNRdll nr;
    // The same status comes back on every call, so each timed iteration sees unchanged readings.
    nr.NRGetDetectorStatus = [](std::uint32_t) {
        NRDetectorStatus s{};
        s.ConnectionState = 1;
        s.Battery.BatteryState = 1;
        return s;
    };
    connectOne(4);
    instrument::CHalvexKivo kivo;
    for (auto _ : state) {
        // Emptied each round so that the fake's call list does not grow with the iteration count.
        nr.calls.clear();
        benchmark::DoNotOptimize(kivo.CheckDataStatus());
    }
}
BENCHMARK(BM_PollWithNothingNew);

void BM_KvWaveformCopy(benchmark::State& state) {
    platform::testing::PrivateRuntime runtime;
    FakeNRdll nr;
    const auto count = static_cast<std::uint32_t>(state.range(0));
    // Declared outside the lambda that fills it, so the section stays open for the whole run; the
    // runtime above is declared earlier and therefore outlives it.
    std::optional<platform::SharedSection> section;
    nr.NRGetNumberOfDataPoints = [count](std::uint32_t, std::uint8_t) { return count; };
    nr.NRGetWaveformAvailabilityStatus = [](std::uint32_t) { return std::int16_t{1}; };
    nr.NRGetDetectorStatus = [](std::uint32_t) {
        NRDetectorStatus s{};
        s.ConnectionState = 1;
        return s;
    };
    nr.NRSetWaveformParameters = [&](std::uint32_t id, const std::uint32_t(*p)[3], std::uint8_t) {
        // Created on the first request only; later iterations reuse it, which keeps creation out
        // of nearly all of the measured time.
        if (!section) {
            char name[16];
            // The remainder keeps at most eight digits, so the name takes 11 characters plus the
            // NUL and fits the 16 bytes; id 10001234 gives NR_10001234.
            std::snprintf(name, sizeof name, "NR_%08u", id % 100000000u);
            section = platform::SharedSection::create(name, (*p)[1] * 4);
        }
        return std::int16_t{1};
    };
    connectOne(1);
    instrument::CHalvexKivo kivo;
    for (auto _ : state) {
        nr.calls.clear();
        // A range of 0 to count ms with count points asks for one point per millisecond.
        benchmark::DoNotOptimize(kivo.GetWaveformInMilliSec(0, static_cast<float>(count), count));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * count * 4);
}
BENCHMARK(BM_KvWaveformCopy)->Arg(20000)->Arg(140000);

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::int32_t> from(count, 1234);
    std::vector<std::int32_t> to(count);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), count * 4);
        // Keeps the compiler from dropping a copy whose result nobody reads.
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * count * 4);
}
// The sizes equal those of the waveform benchmark, so the two byte rates can be compared directly;
// 20000 points are 80000 bytes per iteration.
BENCHMARK(BM_MemcpyOfTheSameBytes)->Arg(20000)->Arg(140000);

}  // namespace

BENCHMARK_MAIN();
