// Instrument tests made by identifier, as the plug-in's template makes them, carried out against
// the detector simulator in this process (real window, instrument and protocol library, real
// clock):
// - the time from an exposure to its row stored and evaluated, over 50 exposures taken at
//   spread moments of the 500 ms poll;
// - the cost of one poll tick on a result holding 50 exposures, without and with a reading,
//   and of saving that result to a scratch document (the host program's progress look);
// - a long unattended run of 20 elements of 10 exposures through host::runSequence: heap growth
//   beyond what the results keep, and threads, descriptors and shared sections per element.
// The protocol library keeps its registration for the life of the process, so every case
// shares one simulator and one registration.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <automation/object.h>
#include <forms/Application.h>
#include <forms/ScriptedOperator.h>
#include <halvex_sim/simulator.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IResultData.h>
#include <host/RunContext.h>
#include <host/Sequence.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/CHalvexQuery.h>
#include <instrument/FConnect.h>
#include <instrument/LibraryState.h>
#include <platform/testing/PrivateRuntime.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CResultCommon.h"
#include "testlib/CTestCommon.h"
#include "testlib/CTestGroup.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/MMiscUtils.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr const char* kExposure = "expose mode=radio kvp=80 dose=1.2 time=100";
constexpr std::uint32_t kPollTickMs = 500;
// A run still going after this long is abandoned (the figures then say so).
constexpr std::uint32_t kRunPatienceMs = 120000;

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::size_t entries(const std::filesystem::path& folder, const std::string& prefix = {}) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            ++count;
        }
    }
    return count;
}

// What the process holds that must not grow per element.
struct Resources {
    double heapBytes = static_cast<double>(mallinfo2().uordblks);
    std::size_t threads = entries("/proc/self/task");
    std::size_t descriptors = entries("/proc/self/fd");
    // The protocol library's shared sections are POSIX shared memory named "/ovant.…".
    std::size_t sections = entries("/dev/shm", "ovant.");
};

// One simulator, one registration, one operator for the whole process.
struct Environment {
    platform::testing::PrivateRuntime runtime;
    std::unique_ptr<halvex_sim::Simulator> simulator;
    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scopedOperator{op};
    instrument::CHalvexQuery query;
    bool ready = false;

    Environment() {
        halvex_sim::DetectorConfig detector{1, 1234};
        detector.calDate = halvex_sim::CalDate{15, 3, 26};
        detector.masCalDate = halvex_sim::CalDate{20, 3, 26};
        halvex_sim::SimulatorOptions options;
        options.detectors = {detector};
        options.exposurePeriodMs = 0;
        options.log = [](const std::string&) {};
        simulator = std::make_unique<halvex_sim::Simulator>(std::move(options));
        std::string error;
        ready = simulator->start(error);
        instrument::testing::resetLibraryState();
        testlib::RunInProgress(false);
        testlib::PopupMenuOpen(false);
        op->setFallback(forms::ScriptedOperator::defaultButton);
        query.RegisterApp();
        // The first Start shows the connect window: tick every detector, then Connect.
        op->onModal("FConnect", [](forms::Form& form) {
            auto& window = dynamic_cast<instrument::FConnect&>(form);
            for (const auto& item : window.lvwDetector->ListItems()) {
                window.lvwDetector->operatorCheck(item->Key());
            }
            window.btnConnect->click();
        });
    }
    ~Environment() {
        query.CloseApp();
        simulator.reset();
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    void expose() { simulator->execute(kExposure); }
};

Environment& environment() {
    static Environment instance;
    return instance;
}

// The shared environment, or null with the benchmark marked failed.
Environment* readyEnvironment(benchmark::State& state) {
    auto& env = environment();
    if (!env.ready) {
        state.SkipWithError("the simulator did not start");
        return nullptr;
    }
    return &env;
}

// An instrument test of the radiographic set, made by identifier as the template makes it.
std::shared_ptr<testlib::CTestCommon> instrumentTest(std::int32_t testID, std::uint8_t exposures) {
    auto element = std::dynamic_pointer_cast<testlib::CTestCommon>(
        automation::createObjectAs<host::ITestElement>("OvantHalvexTest.CTestCommon"));
    const auto config = std::dynamic_pointer_cast<testlib::CConfigCommon>(element->Configuration());
    config->DefaultValues(testID);
    element->Initialize("Halvex", testID, testID);
    config->pNoOfExposures(exposures);
    return element;
}

std::uint8_t storedCount(const std::shared_ptr<testlib::CTestCommon>& element) {
    const auto result = std::dynamic_pointer_cast<testlib::CResultCommon>(element->Result());
    return result ? result->StoredExposureCount() : 0;
}

// The operator of the element's next test-guide window: Start, then watch called every
// millisecond while the run goes on, then Next once it ended. Every handler runs on this
// thread between events, so watch never sees a reading half stored.
using Watch = std::function<void()>;
void operate(const std::shared_ptr<testlib::CTestCommon>& element, Watch watch,
             std::function<void()> atShow = {}, bool* timedOut = nullptr) {
    environment().op->onModal("FHalvexTestGuide", [element, watch, atShow,
                                                   timedOut](forms::Form& form) {
        if (atShow) {
            atShow();
        }
        auto& window = dynamic_cast<testlib::FHalvexTestGuide&>(form);
        auto& app = forms::Application::instance();
        const auto started = Steady::now();
        const auto timer = app.setTimer(1, [&, element, watch] {
            if (msSince(started) > kRunPatienceMs) {
                if (timedOut != nullptr) {
                    *timedOut = true;
                }
                element->mfrmTestGuide_AbortTest();
                return;
            }
            if (testlib::RunInProgress()) {
                watch();
            }
        });
        window.ExecuteToolbarCommand(window.xtbToolbar->Button(host::testguide::kButtonStart),
                                     true);
        app.killTimer(timer);
        window.ExecuteToolbarCommand(window.xtbToolbar->Button(host::testguide::kButtonNext), true);
    });
}

// Exposes and polls at once, so a run fills fast: the next exposure as soon as the last one is
// stored, a tick every millisecond in between.
struct FastFill {
    std::shared_ptr<testlib::CTestCommon> element;
    std::uint8_t target;
    bool exposed = false;
    std::uint8_t seen = 0;

    // True once the result holds target exposures.
    bool step() {
        const auto stored = storedCount(element);
        if (stored != seen) {
            seen = stored;
            exposed = false;
        }
        if (stored >= target) {
            return true;
        }
        if (!exposed && element->ExposureIndex() == stored && !element->Run().redoActive) {
            environment().expose();
            exposed = true;
        }
        element->mFrmTimer_FireTimer();
        return false;
    }
};

void BM_ExposureToEvaluatedRow(benchmark::State& state) {
    constexpr std::uint8_t kExposures = 50;
    auto* env = readyEnvironment(state);
    if (env == nullptr) {
        return;
    }
    for (auto _ : state) {
        // One exposure more than measured: the run ends in the tick that stores its last
        // exposure, after which the operator no longer watches.
        const auto element = instrumentTest(100, kExposures + 1);
        const auto context = std::make_shared<host::RunContext>();
        std::vector<double> latencies;
        bool exposed = false;
        Steady::time_point exposedAt;
        // Each exposure waits a different part of the tick after the previous row, so the
        // exposures fall at spread moments of the poll.
        Steady::time_point exposeAfter = Steady::now();
        bool timedOut = false;
        operate(
            element,
            [&] {
                const auto stored = storedCount(element);
                if (exposed && stored > latencies.size()) {
                    latencies.push_back(msSince(exposedAt));
                    exposed = false;
                    exposeAfter = Steady::now() +
                                  std::chrono::milliseconds((latencies.size() * 137) % kPollTickMs);
                }
                if (!exposed && stored == latencies.size() && Steady::now() >= exposeAfter &&
                    latencies.size() <= kExposures && element->ExposureIndex() == stored &&
                    !element->Run().redoActive) {
                    exposedAt = Steady::now();
                    env->expose();
                    exposed = true;
                }
            },
            {}, &timedOut);
        element->Perform(context);
        if (timedOut || latencies.size() < kExposures) {
            state.SkipWithError("the run did not store every exposure");
            return;
        }
        latencies.resize(kExposures);
        state.counters["exposures"] = static_cast<double>(latencies.size());
        state.counters["median_ms"] = median(latencies);
        state.counters["max_ms"] = maximum(latencies);
        state.counters["min_ms"] = *std::min_element(latencies.begin(), latencies.end());
    }
}
BENCHMARK(BM_ExposureToEvaluatedRow)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_PollTickOn50Exposures(benchmark::State& state) {
    constexpr std::uint8_t kHeld = 50;
    constexpr int kIdleTicks = 50;
    auto* env = readyEnvironment(state);
    if (env == nullptr) {
        return;
    }
    for (auto _ : state) {
        // One exposure more than measured, so the run still goes on with 50 held.
        const auto element = instrumentTest(100, kHeld + 1);
        const auto context = std::make_shared<host::RunContext>();
        FastFill fill{element, kHeld};
        std::vector<double> idleTicks;
        double readingTick = 0;
        bool exposedLast = false;
        bool timedOut = false;
        operate(
            element,
            [&] {
                if (!fill.step()) {
                    return;
                }
                if (idleTicks.size() < kIdleTicks) {
                    const auto start = Steady::now();
                    element->mFrmTimer_FireTimer();
                    idleTicks.push_back(msSince(start));
                    return;
                }
                if (!exposedLast) {
                    env->expose();
                    exposedLast = true;
                }
                const auto start = Steady::now();
                element->mFrmTimer_FireTimer();
                const double took = msSince(start);
                if (storedCount(element) > kHeld) {
                    readingTick = took;
                }
            },
            {}, &timedOut);
        element->Perform(context);
        if (timedOut || storedCount(element) != kHeld + 1) {
            state.SkipWithError("the run did not store every exposure");
            return;
        }
        state.counters["idle_tick_median_ms"] = median(idleTicks);
        state.counters["idle_tick_max_ms"] = maximum(idleTicks);
        state.counters["reading_tick_ms"] = readingTick;
        // What the host program's progress look costs on such a result: a save to a scratch
        // document (it looks every 100 ms during a run).
        const auto start = Steady::now();
        element->Result()->Save(std::make_shared<host::DataDocument>());
        state.counters["result_save_ms"] = msSince(start);
    }
}
BENCHMARK(BM_PollTickOn50Exposures)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_UnattendedRun(benchmark::State& state) {
    constexpr int kElements = 20;
    constexpr std::uint8_t kExposures = 10;
    auto* env = readyEnvironment(state);
    if (env == nullptr) {
        return;
    }
    for (auto _ : state) {
        const auto recorded = [] {
            const auto& op = *environment().op;
            return op.messageBoxes().size() + op.modalForms().size() + op.popupMenus().size();
        };
        const auto recordedBefore = recorded();
        const auto scans = [] {
            const auto& forms = environment().op->modalForms();
            return std::count(forms.begin(), forms.end(), "FScanForDetectors");
        };
        const auto scansBefore = scans();
        const auto errorsBefore = host::errorReporter().Entries().size();
        const Resources before;
        std::vector<Resources> atStart;
        bool timedOut = false;
        auto group = std::dynamic_pointer_cast<testlib::CTestGroup>(
            automation::createObjectAs<host::ITestElement>("OvantHalvexTest.CTestGroup"));
        group->Initialize("Halvex", 1, 1);
        std::vector<std::shared_ptr<testlib::CTestCommon>> elements;
        for (int i = 0; i < kElements; ++i) {
            elements.push_back(instrumentTest(100, kExposures));
            group->Add(elements.back(), nullptr, 1);
            auto fill = std::make_shared<FastFill>(FastFill{elements.back(), kExposures});
            operate(
                elements.back(), [fill] { fill->step(); }, [&atStart] { atStart.emplace_back(); },
                &timedOut);
        }
        auto context = std::make_shared<host::RunContext>();
        const Resources created;
        const auto outcome = host::runSequence({group}, context);
        const Resources atEnd;
        bool complete = outcome == host::RunOutcome::completed && !timedOut &&
                        atStart.size() == static_cast<std::size_t>(kElements);
        for (const auto& element : elements) {
            complete = complete && storedCount(element) == kExposures;
        }
        // What the elements and their results keep, given back.
        std::vector<std::weak_ptr<testlib::CTestCommon>> watched(elements.begin(), elements.end());
        elements.clear();
        group.reset();
        context.reset();
        const auto alive = std::count_if(watched.begin(), watched.end(),
                                         [](const auto& element) { return !element.expired(); });
        // A weak reference keeps the storage of an element made together with its count.
        watched.clear();
        const Resources released;
        if (!complete) {
            state.SkipWithError("the run did not store every exposure of every element");
            return;
        }
        // The first element connects the detector; from the second on nothing should grow
        // but the results.
        const auto& second = atStart[1];
        const double steadyElements = kElements - 1;
        const auto perElement = [&](auto member) {
            return (static_cast<double>(atEnd.*member) - static_cast<double>(second.*member)) /
                   steadyElements;
        };
        const double keptPerElement =
            (atEnd.heapBytes - released.heapBytes - (created.heapBytes - before.heapBytes)) /
            kElements;
        state.counters["heap_growth_per_element_kB"] = perElement(&Resources::heapBytes) / 1024;
        state.counters["result_kept_per_element_kB"] = keptPerElement / 1024;
        state.counters["heap_beyond_results_per_element_kB"] =
            (perElement(&Resources::heapBytes) - keptPerElement) / 1024;
        state.counters["heap_left_after_release_kB"] =
            (released.heapBytes - before.heapBytes) / 1024;
        // The benchmark's operator records every box and window it answers (outside the heap
        // the elements may keep).
        state.counters["operator_records"] = static_cast<double>(recorded() - recordedBefore);
        state.counters["scan_windows"] = static_cast<double>(scans() - scansBefore);
        // Kept by the host's error log, which holds its last 1000 entries.
        state.counters["error_log_entries"] =
            static_cast<double>(host::errorReporter().Entries().size() - errorsBefore);
        state.counters["elements_alive_after_release"] = static_cast<double>(alive);
        state.counters["threads_per_element"] = perElement(&Resources::threads);
        state.counters["fds_per_element"] = perElement(&Resources::descriptors);
        state.counters["sections_per_element"] = perElement(&Resources::sections);
        state.counters["threads"] = static_cast<double>(atEnd.threads);
        state.counters["fds"] = static_cast<double>(atEnd.descriptors);
        state.counters["sections"] = static_cast<double>(atEnd.sections);
    }
}
BENCHMARK(BM_UnattendedRun)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
