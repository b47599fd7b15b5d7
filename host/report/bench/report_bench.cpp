// Long texts in a wrapping table cell, as a results file's name or description brings them:
// an unbroken word must cost about what as many characters of words with spaces cost.
#include <string>

#include <benchmark/benchmark.h>

#include "host/LanguageService.h"
#include "host/report/PdfReport.h"

namespace {

// Figures of this machine (loaded 8-core host): a 300 kB word took 10.9 s and a 1 MB one
// over 2 minutes while each cut measured the whole rest of the word.
[[maybe_unused]] const bool kFigures =
    (benchmark::AddCustomContext("figures", "1 MB word 1.0 s, 1 MB of words 1.7 s (debug build)"),
     true);

void printCell(benchmark::State& state, const std::string& text) {
    host::LanguageService language;
    for (auto _ : state) {
        // Not closed: nothing is written, only laid out and drawn.
        host::report::PdfReport report("/dev/null", language);
        std::string format = "<+2400|<+8400;";
        std::string header;
        std::string body = "Name|" + text + ";";
        report.PrintTable(format, header, body, 0, 0, 0);
        benchmark::DoNotOptimize(report.PageNumber());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void UnbrokenWord(benchmark::State& state) {
    printCell(state, std::string(static_cast<std::size_t>(state.range(0)), 'x'));
}
BENCHMARK(UnbrokenWord)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void WordsWithSpaces(benchmark::State& state) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) {
        text += "xxxxxxxxx ";
    }
    printCell(state, text);
}
BENCHMARK(WordsWithSpaces)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
