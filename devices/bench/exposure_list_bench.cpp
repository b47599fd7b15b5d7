// A job's exposure list read whole before the simulator runs: a list of many megabytes is held
// in about the memory of its text and read in seconds, so that the job script's wait for the
// simulator to say it runs is not spent on the list.
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "halvex_sim/simulator.h"

namespace {

namespace fs = std::filesystem;

// Figures of this machine (median, loaded 8-core host), printed with every run to compare.
[[maybe_unused]] const bool kFigures =
    (benchmark::AddCustomContext("figures",
                                 "ReadExposureList/99: 44 bytes held a byte of the list and 40 s "
                                 "before a list was held as its text, now 1.3 and 3.7 s"),
     true);

// A list of about megabytes MB in a folder of the benchmark's own, removed at its end.
class ListFile {
  public:
    explicit ListFile(long megabytes) {
        char pattern[] = "/tmp/ovant-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        const std::string line = "mode=radio kvp=80.0 dose=1.2 time=100 mas=10\n";
        std::ofstream out(path());
        for (long written = 0; written < megabytes * 1024 * 1024;
             written += static_cast<long>(line.size())) {
            out << line;
        }
    }
    ~ListFile() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;
    fs::path path() const { return folder_ / "exposures.txt"; }

  private:
    fs::path folder_;
};

// The bytes the heap holds now, the large blocks it maps apart included.
double heapHeld() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void ReadExposureList(benchmark::State& state) {
    const ListFile list(state.range(0));
    const double bytes = static_cast<double>(fs::file_size(list.path()));
    double held = 0;
    for (auto _ : state) {
        const double before = heapHeld();
        std::string error;
        const auto exposures = halvex_sim::readExposureFile(list.path(), error);
        if (!exposures) {
            state.SkipWithError(error.c_str());
            return;
        }
        held = heapHeld() - before;
        benchmark::DoNotOptimize(exposures->size());
    }
    state.counters["held_per_list_byte"] = held / bytes;
}
BENCHMARK(ReadExposureList)->Arg(1)->Arg(99)->Unit(benchmark::kMillisecond);

}  // namespace
