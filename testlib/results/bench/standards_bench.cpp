// A run that selects many standards: the host gives a kVp accuracy element each of them
// (host::selectStandards, the plug-in's CreateStandard), the element's result is judged against
// them for one exposure and over the run (every row asks its limits which selected standards
// it fails), and the limits are printed (the report's list of standards). Each step should take
// time in proportion to the number of standards.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <host/ILimitData.h>
#include <host/Sequence.h>
#include <host/Standards.h>
#include <host/TestElementCore.h>

#include "../tests/fake_config.h"
#include "testlib/CLimitData.h"
#include "testlib/CResultCommon.h"

namespace {

// Figures of this machine (medians, a loaded 8-core host), printed with every run.
[[maybe_unused]] const bool kFigures =
    (benchmark::AddCustomContext(
         "figures",
         "SelectAndJudge/100: 2.8 ms, /1000: 194 ms, /2500: 891 ms, /10000: 16.7 s (quadratic: "
         "every row looked each selected standard up by a walk, every CreateStandard walked the "
         "names) before the standards were looked up by ID and Name; after: 0.74 ms, 10.3 ms, "
         "37.5 ms, 0.40 s"),
     true);

std::shared_ptr<host::StandardCollection> selected(std::int64_t count) {
    auto standards = std::make_shared<host::StandardCollection>();
    for (std::int64_t i = 0; i < count; ++i) {
        auto standard = std::make_shared<host::Standard>();
        standard->Initialize("S" + std::to_string(i), "Standard " + std::to_string(i), 1);
        standards->Add(standard);
    }
    return standards;
}

// Arg: the number of selected standards.
void SelectAndJudge(benchmark::State& state) {
    const auto standards = selected(state.range(0));
    for (auto _ : state) {
        auto owner = std::make_shared<host::TestElementCore>();
        const auto config = testlib::testing::configFor(200, 1);
        auto limits = std::make_shared<testlib::CLimitData>();
        auto result = std::make_shared<testlib::CResultCommon>();
        owner->Initialize("Halvex", 200, 0);
        owner->Configuration(config);
        owner->Limits(limits);
        owner->Result(result);
        bool dialog = false;
        limits->SetOwner(owner, dialog);
        result->Initialize(config);
        host::selectStandards({owner}, standards);
        result->StoreResult("1,80.2,81.0,79.9,1.23,4.5,100,2.8", 1);
        result->UpdateStatus(owner, standards, 1, false);
        result->UpdateAllStatus(owner, standards, false);
        limits->PrintReport(nullptr, {});
        benchmark::DoNotOptimize(result->Status());
        owner->Terminate();
    }
    state.counters["standards"] = static_cast<double>(state.range(0));
}
BENCHMARK(SelectAndJudge)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
