// A long waveform (100 000 samples) loaded from its stored element and printed as a chart.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/LanguageService.h>
#include <host/report/testing/RecordingReport.h>

#include <automation/numbers.h>

#include "testlib/CWaveform.h"

namespace {

// Figures of this machine (median, loaded 8-core host) before and after the text functions
// stopped copying per character; printed with every run to compare against.
[[maybe_unused]] const bool kFigures =
    (benchmark::AddCustomContext(
         "figures",
         "LoadWaveform 112-214 ms, then 8-13 ms, now 2.9-3.8 ms; SaveWaveform 3.1-4.0 ms"),
     true);

constexpr int kSamples = 100000;

std::string samplesText() {
    std::string text;
    for (int i = 0; i < kSamples; ++i) {
        text += (i == 0 ? "" : ",") + automation::generalNumberText(80.0 + (i % 97) * 0.125, ".");
    }
    return text;
}

void LoadWaveform(benchmark::State& state) {
    auto document = std::make_shared<host::DataDocument>();
    auto element = document->CreateElement("Waveform");
    element->Text(samplesText());
    for (auto _ : state) {
        auto waveform = std::make_shared<testlib::CWaveform>();
        waveform->Load(element, nullptr);
        benchmark::DoNotOptimize(waveform->ValueCount());
    }
}
BENCHMARK(LoadWaveform)->Unit(benchmark::kMillisecond);

// The samples written as their stored text.
void SaveWaveform(benchmark::State& state) {
    auto waveform = std::make_shared<testlib::CWaveform>();
    waveform->Initialize(automation::Variant(samplesText()));
    for (auto _ : state) {
        auto document = std::make_shared<host::DataDocument>();
        benchmark::DoNotOptimize(waveform->Save(document));
    }
}
BENCHMARK(SaveWaveform)->Unit(benchmark::kMillisecond);

void PrintWaveform(benchmark::State& state) {
    host::LanguageService language;
    auto waveform = std::make_shared<testlib::CWaveform>();
    waveform->Initialize(automation::Variant(samplesText()));
    waveform->Resolution(1000);
    waveform->IncludeInReport(true);
    for (auto _ : state) {
        auto report = std::make_shared<host::report::RecordingReport>(language);
        waveform->PrintReport(report);
        benchmark::DoNotOptimize(report->drawing().size());
    }
}
BENCHMARK(PrintWaveform)->Unit(benchmark::kMillisecond);

}  // namespace
