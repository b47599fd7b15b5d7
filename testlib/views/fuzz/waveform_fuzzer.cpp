// Stored waveform elements and instrument waveform texts: any text loads, saves and prints
// without a crash, and the count always matches the samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <host/DataDocument.h>
#include <host/IDataElement.h>
#include <host/LanguageService.h>
#include <host/report/testing/RecordingReport.h>
#include <host/testing/ErrorStateReset.h>

#include "testlib/CWaveform.h"

// Feeds one input to the same CWaveform twice, as a stored element through Load and then directly
// through Initialize, so PrintReport and Save work on the state after Initialize.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Declared first, so it is destroyed last, after the waveform, report and document.
    const host::testing::ErrorStateReset reset;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto document = std::make_shared<host::DataDocument>();
    auto root = document->CreateElement("Waveform");
    root->Text(text);
    root->AddTextElement("PrintWaveform", "True");
    // The resolution reuses the input's first 16 bytes; a 5-byte input gives all 5 and an empty
    // one gives empty text, without throwing.
    root->AddTextElement("WaveformResolution", text.substr(0, 16));

    auto waveform = std::make_shared<testlib::CWaveform>();
    waveform->Load(root, nullptr);
    // Aborting makes a wrong count stop the fuzzer like a crash, even where NDEBUG disables
    // assert.
    if (waveform->ValueCount() != static_cast<std::int32_t>(waveform->samples().size())) {
        std::abort();
    }
    waveform->Initialize(automation::Variant(text));
    if (waveform->ValueCount() != static_cast<std::int32_t>(waveform->samples().size())) {
        std::abort();
    }
    waveform->IncludeInReport(true);
    // Built once, on the first input, and shared by later calls.
    static host::LanguageService language;
    auto report = std::make_shared<host::report::RecordingReport>(language);
    waveform->PrintReport(report);
    waveform->Save(document);
    return 0;
}
