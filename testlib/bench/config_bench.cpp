// Save and load of a 255-exposure radiographic accuracy configuration, against pugixml
// writing and reading the same XML.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/LoadLog.h>
#include <pugixml.hpp>

#include "testlib/CConfigCommon.h"

namespace {

// Freed memory stays with the process. Otherwise which benchmark ran before decides whether a
// loop finds its heap given back to the system and faults in its pages again on every
// iteration (pugixml's write swings from 0.13 to 1.3 ms so), and the figures measure that.
[[maybe_unused]] const bool kHeapKept = [] {
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

// Each exposure's value of a column of test 200, as a person fills it in: the columns of flags
// and codes with what they take (a value that does not read would measure the notes of the
// error path, not the load), the set-points with numbers.
std::string exposureValue(std::uint8_t column, int i) {
    switch (column) {
        case 1:  // import the waveform: 0 or 1
            return std::to_string(i % 2);
        case 2:  // focal spot: 1 small, 2 large
            return std::to_string(1 + i % 2);
        case 3:  // the kVp errors judged: 1 to 4
            return std::to_string(1 + i % 4);
        default:  // kV, mAs, time
            return std::to_string(60 + i % 60) + ".5";
    }
}

std::shared_ptr<testlib::CConfigCommon> largeConfiguration() {
    auto config = std::make_shared<testlib::CConfigCommon>();
    config->DefaultValues(200);
    config->pNoOfExposures(255);
    for (std::uint8_t column = 1; column <= 6; ++column) {
        auto values = testlib::TextColumn(0, 254);
        for (int i = 0; i < 255; ++i) {
            values(i) = exposureValue(column, i);
        }
        config->SetArrayData(column, values);
    }
    return config;
}

std::string xmlOf(testlib::CConfigCommon& config) {
    auto document = std::make_shared<host::DataDocument>();
    document->RootElement(config.Save(document));
    return document->XmlText();
}

void BM_ConfigSave(benchmark::State& state) {
    const auto config = largeConfiguration();
    for (auto _ : state) {
        auto document = std::make_shared<host::DataDocument>();
        benchmark::DoNotOptimize(config->Save(document));
    }
}
BENCHMARK(BM_ConfigSave);

void BM_ConfigLoad(benchmark::State& state) {
    const auto config = largeConfiguration();
    auto document = std::make_shared<host::DataDocument>();
    document->LoadXml(xmlOf(*config), "bench");
    const auto root = document->RootElement();
    // What is measured is a load that reads every value, not the notes of one that does not.
    const auto log = std::make_shared<host::LoadLog>();
    testlib::CConfigCommon checked;
    checked.DefaultValues(200);
    checked.Load(root, log);
    if (log->MessageCount() > 0) {
        state.SkipWithError(("the configuration does not read: " + log->Text()).c_str());
        return;
    }
    for (auto _ : state) {
        auto loaded = std::make_shared<testlib::CConfigCommon>();
        loaded->DefaultValues(200);
        loaded->Load(root, nullptr);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_ConfigLoad);

void BM_PugixmlWriteSameXml(benchmark::State& state) {
    pugi::xml_document source;
    source.load_string(xmlOf(*largeConfiguration()).c_str());
    for (auto _ : state) {
        pugi::xml_document document;
        auto root = document.append_child("PlugInData");
        root.append_attribute("PlugIn") = "Halvex";
        for (auto child : source.document_element().children()) {
            root.append_child(child.name()).text() = child.text().get();
        }
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_PugixmlWriteSameXml);

void BM_PugixmlReadSameXml(benchmark::State& state) {
    const std::string xml = xmlOf(*largeConfiguration());
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_string(xml.c_str());
        std::size_t total = 0;
        for (auto child : document.document_element().children()) {
            total += std::string(child.text().get()).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PugixmlReadSameXml);

}  // namespace
