// A radiographic reproducibility run (test 100, all-in-one detector) of 250 exposures fed by
// a scripted instrument on a virtual clock: the time one reading takes at the first and at
// the last exposure (the statistics cover every stored exposure), and the heap an element
// keeps after four runs against after one (each Start replaces the result).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <forms/ScriptedOperator.h>
#include <host/RunContext.h>
#include <platform/clock.h>
#include <platform/testing/PrivateRuntime.h>

#include <automation/numbers.h>

#include "../tests/recording_window.h"
#include "../tests/scripted_kivo.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CTestCommon.h"

namespace {

// Figures of this machine (loaded 8-core host) before and after a reading stopped looking up
// the range marks and reading every stored value several times; printed with every run.
[[maybe_unused]] const bool kFigures =
    (benchmark::AddCustomContext("figures",
                                 "reading250_us 1800-2550 before, 380-620 after; "
                                 "reading1_us 90-130 both"),
     true);

constexpr std::uint8_t kExposures = 250;

struct Bench {
    platform::testing::PrivateRuntime runtime;
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(1000);
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scopedOperator{op};
    std::shared_ptr<testlib::CTestCommon> element = std::make_shared<testlib::CTestCommon>();
    std::shared_ptr<testlib::testing::ScriptedKivo> kivo =
        std::make_shared<testlib::testing::ScriptedKivo>();
    std::shared_ptr<host::RunContext> context = std::make_shared<host::RunContext>();
    std::vector<double> readingSeconds;

    Bench() {
        element->Initialize("OvantHalvexTest", 100, 1);
        std::dynamic_pointer_cast<testlib::CConfigCommon>(element->Configuration())
            ->pNoOfExposures(kExposures);
        element->SetKivoFactory([this] { return kivo; });
        kivo->poll = [this] {
            const auto n = readingSeconds.size();
            std::string kvp =
                automation::generalNumberText(79.5 + static_cast<double>(n % 10) * 0.1, ".");
            std::string max = kvp, ppv = kvp, dose = "1.2", rate = "2.5", time = "100",
                        pulses = "1", pulseRate = "0", width = "0", hvl = "3.1";
            const auto start = std::chrono::steady_clock::now();
            kivo->DataReady.raise(kvp, max, ppv, dose, rate, time, pulses, pulseRate, width, hvl);
            readingSeconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            return true;
        };
    }

    // One whole run in a fresh window: Start, then Next.
    void run() {
        readingSeconds.clear();
        auto window = std::make_shared<testlib::testing::RecordingWindow>();
        window->onShow = [this] {
            element->mfrmTestGuide_StartTest();
            element->mfrmTestGuide_NextTest();
        };
        element->SetWindowFactory([window] { return window; });
        element->Perform(context);
    }
};

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

void BM_ReadingTimeFirstAndLast(benchmark::State& state) {
    Bench bench;
    double first = 0;
    double last = 0;
    for (auto _ : state) {
        bench.run();
        first += bench.readingSeconds.front();
        last += bench.readingSeconds.back();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["reading1_us"] = first / runs * 1e6;
    state.counters["reading250_us"] = last / runs * 1e6;
    state.counters["ratio"] = first > 0 ? last / first : 0;
}
BENCHMARK(BM_ReadingTimeFirstAndLast)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MemoryOverFourRuns(benchmark::State& state) {
    for (auto _ : state) {
        Bench bench;
        bench.run();
        const std::size_t afterFirst = heapInUse();
        for (int i = 0; i < 3; ++i) {
            bench.run();
        }
        const std::size_t afterFourth = heapInUse();
        state.counters["growth_kB"] =
            (static_cast<double>(afterFourth) - static_cast<double>(afterFirst)) / 1024.0;
    }
}
BENCHMARK(BM_MemoryOverFourRuns)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
