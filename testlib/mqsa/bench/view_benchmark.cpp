// The survey view under a long entry session, headless: 10,000 key releases in the cassette
// and AEC blocks (each recomputes its block and writes the tables back) and 2,000 Enter moves.
// Counters: ms per key release over the first and the last thousand (they should stay within
// 20 % of each other and under 2 ms), ms per Enter move, heap growth over the session and the
// wheel-hook entries left (no growth).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>

#include <forms/InputEvents.h>
#include <host/ITestElement.h>

#include "../../views/tests/view_fakes.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/CListView2.h"
#include "testlib/CResultMQSA.h"
#include "testlib/XResultMQSA.h"

namespace {

using Clock = std::chrono::steady_clock;

double heapBytes() {
    return static_cast<double>(mallinfo2().uordblks);
}

double msSince(Clock::time_point start, int count) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / count;
}

void BM_SurveyEntrySession(benchmark::State& state) {
    for (auto _ : state) {
        auto config = std::make_shared<testlib::CConfigMQSA>();
        auto result = std::make_shared<testlib::CResultMQSA>();
        result->Initialize(config);
        auto element = std::make_shared<testlib::fakes::FakeTestElement>(1300, result, config);
        auto view = std::make_shared<testlib::XResultMQSA>();
        view->Initialize(true, element);
        const double heapBefore = heapBytes();

        // One key release: a digit typed into a cell of the cassette or the AEC block.
        auto cell = [&](forms::FlexGrid& grid, std::int32_t row, std::int32_t col) {
            grid.Row(row);
            grid.Col(col);
            grid.Click.raise();
        };
        auto typeBatch = [&](int keys) {
            const auto start = Clock::now();
            for (int k = 0; k < keys; ++k) {
                if (k % 8 == 0) {
                    if ((k / 8) % 2 == 0) {
                        view->lstMQSA->ListIndex(6);
                        cell(*view->flxSmallCassettes, 8 + (k / 16) % 20, 3);
                    } else {
                        view->lstMQSA->ListIndex(5);
                        cell(*view->flxThicknesskvpTracking, 4 + (k / 16) % 4, 7);
                    }
                    view->txtEdit->Text("");
                }
                view->txtEdit->typeText(std::string(1, static_cast<char>('1' + k % 9)));
            }
            return msSince(start, keys);
        };
        const double first = typeBatch(1000);
        typeBatch(8000);
        const double last = typeBatch(1000);

        view->lstMQSA->ListIndex(6);
        cell(*view->flxSmallCassettes, 2, 0);
        const auto enterStart = Clock::now();
        for (int k = 0; k < 2000; ++k) {
            view->txtEdit->pressKey(forms::keyReturn);
        }
        const double enter = msSince(enterStart, 2000);

        const double heapAfter = heapBytes();
        int hooks = 0;
        for (const auto kind : {testlib::HookKind::mqsaGrid, testlib::HookKind::mqsaTextBox}) {
            hooks += testlib::HookRegistryExists(kind) ? 1 : 0;
        }
        state.counters["key_release_ms_first_1000"] = first;
        state.counters["key_release_ms_last_1000"] = last;
        state.counters["last_over_first"] = first > 0 ? last / first : 0;
        state.counters["enter_move_ms"] = enter;
        state.counters["heap_growth_kB"] = (heapAfter - heapBefore) / 1024;
        state.counters["hook_registries_in_use"] = hooks;
        view->UnInitialize();
    }
}
BENCHMARK(BM_SurveyEntrySession)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
