// A kind-4 reproducibility result of 100 and of 255 exposures (34 rows, waveforms of 2000 samples)
// saved to a file through the host's documents and loaded into a fresh result, against pugixml
// parsing and writing the same file. The ratio of the two is the cost of the model and the
// host's document layer over plain XML. PugixmlWithSampleTexts is the least any model can
// take: the same document built through pugixml's calls, its samples written from and read
// into Singles by the number texts, with no model at all.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <automation/numbers.h>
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
         "/255: 157-168 ms before, 121-127 ms after (pugixml 24-25 ms). "
         "PugixmlWithSampleTexts/100: 31-33 ms beside 50 ms (3.4-3.6x pugixml, 9.2 ms). "
         "Judged again after the load: /100 50.4 ms CPU beside PugixmlWithSampleTexts 27.4 ms "
         "(1.84x), /255 135 ms beside 70.6 ms (1.91x). Instructions (callgrind, one iteration of "
         "/100, set-up left out): 335.5 M beside 165.9 M (2.02x); 302.0 M (1.82x) once a file "
         "read is scanned for long values once and its tree checked once, and a number is "
         "known for no range mark without looking the marks up; 279.3 M (1.68x) once a document "
         "read joins its texts only where a comment, CDATA section or instruction stands among "
         "its elements, its markup is told by its first byte, and a stored value or status is "
         "read without building its source's name and note. Of 279.3 M the samples' texts "
         "are 100 M, as in PugixmlWithSampleTexts: cheaper, they raise the ratio"),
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
        // A result read back is judged again, as every load of results does.
        fresh.JudgeAgain(nullptr, nullptr);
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

bool isWaveform(pugi::xml_node node) {
    return std::strcmp(node.name(), "Waveform") == 0 ||
           std::strcmp(node.name(), "mAsWaveform") == 0;
}

// A copy of from's content under to, each waveform's text written from the samples.
void buildLike(pugi::xml_node from, pugi::xml_node to, const std::vector<float>& samples) {
    for (const pugi::xml_attribute attribute : from.attributes()) {
        to.append_attribute(attribute.name()).set_value(attribute.value());
    }
    if (isWaveform(from)) {
        std::string text;
        automation::appendSingleTexts(text, samples, ',');
        to.text().set(text.c_str());
        return;
    }
    for (const pugi::xml_node child : from.children()) {
        if (child.type() == pugi::node_element) {
            buildLike(child, to.append_child(child.name()), samples);
        } else if (child.type() == pugi::node_pcdata) {
            to.text().set(child.value());
        }
    }
}

// Every name, attribute and text looked at once, each waveform's samples read.
std::size_t readAll(pugi::xml_node node, std::vector<float>& samples) {
    std::size_t seen = std::strlen(node.name());
    for (const pugi::xml_attribute attribute : node.attributes()) {
        seen += std::strlen(attribute.value());
    }
    if (isWaveform(node)) {
        const char* text = node.child_value();
        samples.clear();
        automation::readPlainSingleItems(text, text + std::strlen(text), ',', samples);
        return seen + samples.size();
    }
    for (const pugi::xml_node child : node.children()) {
        seen += child.type() == pugi::node_element ? readAll(child, samples)
                                                   : std::strlen(child.value());
    }
    return seen;
}

void PugixmlWithSampleTexts(benchmark::State& state) {
    pugi::xml_document like;
    {
        auto doc = std::make_shared<host::DataDocument>();
        doc->RootElement(filledResult(static_cast<int>(state.range(0)))->Save(doc));
        doc->SaveFile(file());
        like.load_file(file().c_str());
    }
    std::vector<float> samples;
    for (int i = 0; i < 2000; ++i) {
        samples.push_back(static_cast<float>(80 + (i % 7)) + 0.25F);
    }
    for (auto _ : state) {
        {
            pugi::xml_document doc;
            buildLike(like.document_element(), doc.append_child(like.document_element().name()),
                      samples);
            doc.save_file(file().c_str(), "  ");
        }
        std::ifstream in(file(), std::ios::binary | std::ios::ate);
        std::string text(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0).read(text.data(), static_cast<std::streamsize>(text.size()));
        pugi::xml_document doc;
        doc.load_buffer_inplace(text.data(), text.size());
        std::vector<float> read;
        benchmark::DoNotOptimize(readAll(doc.document_element(), read));
    }
}
BENCHMARK(PugixmlWithSampleTexts)->Arg(100)->Arg(255)->Unit(benchmark::kMillisecond);

}  // namespace
