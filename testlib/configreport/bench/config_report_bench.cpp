// The exposure-rate table (test 700) printed into the PDF report and into the recording
// report, for 1 to 255 exposures. The cost per row early and late: (T128 - T1) / 127 against
// (T255 - T128) / 127, and the marginal rows 1 -> 2 and 254 -> 255.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <host/LanguageService.h>
#include <host/report/PdfReport.h>
#include <host/report/testing/RecordingReport.h>

#include "testlib/CConfigCommon.h"

namespace {

// Builds a configuration that reaches the rate table: test 700 selects it, detector 1 passes the
// detector check in PrintReport, and the exposure count sets the number of rows. The count has to
// lie within 1 to 255, since it is narrowed to eight bits.
std::shared_ptr<testlib::CConfigCommon> rateConfiguration(int exposures) {
    auto config = std::make_shared<testlib::CConfigCommon>();
    config->DefaultValues(700);
    config->DetectorName(1);
    config->pNoOfExposures(static_cast<std::uint8_t>(exposures));
    for (const auto c :
         {testlib::CConfigCommon::ExposureKV, testlib::CConfigCommon::ExposureMA,
          testlib::CConfigCommon::ExposurePhantomThickness, testlib::CConfigCommon::ExposureMode}) {
        // All 255 entries are filled whatever the count, so runs differ in rows printed and not in
        // the size of the data. The texts cycle from "60.5" to "119.5": i = 59 gives 119.5 and i =
        // 60 starts again at 60.5.
        auto values = testlib::TextColumn(0, 254);
        for (int i = 0; i < 255; ++i) {
            values(i) = std::to_string(60 + i % 60) + ".5";
        }
        config->column(c) = values;
    }
    return config;
}

void BM_RateTablePdf(benchmark::State& state) {
    const auto config = rateConfiguration(static_cast<int>(state.range(0)));
    const auto path = std::filesystem::temp_directory_path() / "config_report_bench.pdf";
    for (auto _ : state) {
        auto pdf =
            std::make_shared<host::report::PdfReport>(path.string(), host::languageService());
        config->PrintReport(pdf);
        // Closing the document is kept out of the measured time, which covers creating the report
        // and printing into it.
        state.PauseTiming();
        pdf->Close();
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_RateTablePdf)
    ->Arg(1)
    ->Arg(2)
    ->Arg(128)
    ->Arg(254)
    ->Arg(255)
    ->Unit(benchmark::kMillisecond);

void BM_RateTableRecording(benchmark::State& state) {
    const auto config = rateConfiguration(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto report = std::make_shared<host::report::RecordingReport>(host::languageService());
        config->PrintReport(report);
        // Using the number of recorded calls keeps the optimizer from discarding the work as
        // unused.
        benchmark::DoNotOptimize(report->calls().size());
    }
}
BENCHMARK(BM_RateTableRecording)
    ->Arg(1)
    ->Arg(2)
    ->Arg(128)
    ->Arg(254)
    ->Arg(255)
    ->Unit(benchmark::kMillisecond);

}  // namespace
