// A kind-4 reproducibility result of 100 and of 255 exposures (34 rows, waveforms of 2000 samples)
// saved to a file through the host's documents and loaded into a fresh result, against pugixml
// parsing and writing the same file. The ratio of the two is the cost of the model and the
// host's document layer over plain XML.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <host/DataDocument.h>
#include <host/IDataElement.h>

#include "../tests/fake_config.h"
#include "testlib/CResultCommon.h"

namespace {

// Figures of this machine (medians, loaded 8-core host whose speed swings by a third), printed
// with every run to compare against; the ratio to pugixml in the same run is what compares.
[[maybe_unused]] const bool kFigures =
    (benchmark::AddCustomContext(
         "figures",
         "ResultSaveAndLoad/100: 79-85 ms (6.9x pugixml) at first; 60-63 ms (6.6x) before the "
         "sample lists were read and written in one loop; 50 ms / pugixml 9.3 ms (5.3x) after. "
         "/255: 157-168 ms before, 121-127 ms after (pugixml 24-25 ms)"),
     true);

std::shared_ptr<testlib::CConfigCommon> config() {
    return testlib::testing::configFor(100, 4);
}

std::string samples() {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += (i ? "," : "") + std::to_string(80 + (i % 7)) + ".25";
    }
    return text;
}

std::shared_ptr<testlib::CResultCommon> filledResult(int exposures) {
    auto result = std::make_shared<testlib::CResultCommon>();
    result->Initialize(config());
    std::string record = "0";
    for (int i = 0; i < 21; ++i) {
        record += "," + std::to_string(80 + i) + ".5";
    }
    const std::string wave = samples();
    for (int n = 1; n <= exposures; ++n) {
        result->StoreResult(record, 1);
        result->StoreResult("0,100,20,0.1,0,1,2,3,4,5,6,7,8", 3);
        result->UpdateStatus(nullptr, nullptr, static_cast<std::uint8_t>(n), false);
        for (std::uint8_t type : {1, 3}) {
            result->WaveformType(type);
            result->StoreWaveForm(wave);
        }
    }
    return result;
}

const std::string& file() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / "ovant-result-bench.xml").string();
    return path;
}

// Arg: the stored exposures (255 is the most a result holds).
void ResultSaveAndLoad(benchmark::State& state) {
    const auto result = filledResult(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto doc = std::make_shared<host::DataDocument>();
        doc->RootElement(result->Save(doc));
        doc->SaveFile(file());
        auto read = std::make_shared<host::DataDocument>();
        read->LoadFile(file());
        testlib::CResultCommon fresh;
        fresh.Initialize(config());
        fresh.Load(read->RootElement(), nullptr);
        benchmark::DoNotOptimize(fresh.StoredExposureCount());
    }
}
BENCHMARK(ResultSaveAndLoad)->Arg(100)->Arg(255)->Unit(benchmark::kMillisecond);

void PugixmlParseAndWrite(benchmark::State& state) {
    {
        auto doc = std::make_shared<host::DataDocument>();
        doc->RootElement(filledResult(static_cast<int>(state.range(0)))->Save(doc));
        doc->SaveFile(file());
    }
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(file().c_str()));
        doc.save_file(file().c_str());
    }
}
BENCHMARK(PugixmlParseAndWrite)->Arg(100)->Arg(255)->Unit(benchmark::kMillisecond);

}  // namespace
