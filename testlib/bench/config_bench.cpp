// Save and load of a 255-exposure radiographic accuracy configuration, against pugixml
// writing and reading the same XML.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <pugixml.hpp>

#include "testlib/CConfigCommon.h"

namespace {

std::shared_ptr<testlib::CConfigCommon> largeConfiguration() {
    auto config = std::make_shared<testlib::CConfigCommon>();
    config->DefaultValues(200);
    config->pNoOfExposures(255);
    for (std::uint8_t column = 1; column <= 6; ++column) {
        auto values = testlib::TextColumn(0, 254);
        for (int i = 0; i < 255; ++i) {
            values(i) = std::to_string(60 + i % 60) + ".5";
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
