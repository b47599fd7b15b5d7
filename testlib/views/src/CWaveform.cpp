#include "testlib/CWaveform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string_view>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/HostErrors.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/ILoadLog.h>
#include <host/IReport.h>
#include <host/LoadLog.h>

#include "CWaveformPrinter.h"
#include "testlib/MMiscUtils.h"
#include "trace/mTrace.h"

namespace testlib {

namespace {

constexpr const char* kWaveformSource = "OvantHalvexTest.CWaveForm";
constexpr std::int32_t kElementNotCreated = static_cast<std::int32_t>(0x8004A3ECu);
constexpr std::int32_t kTraceLength = 500;

// One sample text that is not a plain decimal as a Single; raises 6 beyond the Single range.
float sampleOf(std::string_view text) {
    return automation::CSng(automation::Variant(ParseInvariantNumber(text)));
}

// The samples of a comma-separated text, read in place; an empty text has none. A sample
// that does not fit a Single stays 0 and its error is handed to onError, so one bad item
// never moves the others.
template <typename OnError>
std::vector<float> samplesOf(std::string_view text, OnError&& onError) {
    std::vector<float> samples;
    if (text.empty()) {
        return samples;
    }
    const char* const end = text.data() + text.size();
    // Nearly every stored sample is a plain decimal within the Single range, read in the pass
    // that finds its end; the others go through the full reader one at a time.
    for (const char* start = text.data();
         (start = automation::readPlainSingleItems(start, end, ',', samples)) != nullptr;) {
        const char* const stop = std::find(start, end, ',');
        float sample = 0.0F;
        try {
            sample = sampleOf({start, static_cast<std::size_t>(stop - start)});
        } catch (...) {
            onError(automation::currentError());
        }
        samples.push_back(sample);
        if (stop == end) {
            break;
        }
        start = stop + 1;
    }
    return samples;
}

}  // namespace

float CWaveform::Resolution() const {
    // NaN fails the comparison too.
    return resolution_ > 0.0F ? resolution_ : 1.0F;
}

void CWaveform::Resolution(float value) {
    resolution_ = value;
}

bool CWaveform::IncludeInReport() const {
    return includeInReport_;
}

void CWaveform::IncludeInReport(bool value) {
    includeInReport_ = value;
}

std::int32_t CWaveform::ValueCount() const {
    return static_cast<std::int32_t>(values_.size());
}

automation::Variant CWaveform::Values() const {
    return automation::Variant(automation::Array<float>::fromVector(values_));
}

void CWaveform::Initialize(const automation::Variant& text) {
    std::string traceText;
    automation::skipOnError([&] {
        // An empty text leaves no samples: the count and the samples always agree.
        values_ = samplesOf(automation::CStr(text), [](const automation::Error&) {});
        for (float value : values_) {
            if (automation::Len(traceText) >= kTraceLength) {
                break;
            }
            traceText += automation::CStr(automation::Variant(value)) + ",";
        }
    });
    trace::Trace("$IWaveform_Initialize$ - @Printing WaveformData");
    trace::Trace(automation::Left(traceText, kTraceLength));
    trace::Trace("$IWaveform_Initialize$ - @Finished WaveformData");
}

namespace {

// The first child element of a stored waveform that is none of its settings.
std::shared_ptr<host::IDataElement> elementAmongSamples(const host::IDataElement& element) {
    const auto children = element.ChildNodes();
    for (std::int32_t i = 0; children && i < children->Count(); ++i) {
        auto child = std::dynamic_pointer_cast<host::IDataElement>(children->Item(i));
        if (child && child->Name() != "PrintWaveform" && child->Name() != "WaveformResolution") {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

void CWaveform::Load(const std::shared_ptr<host::IDataElement>& element,
                     const std::shared_ptr<host::ILoadLog>& log) {
    auto& reporter = host::errorReporter();
    std::optional<host::LoadLogSection> section;
    const auto step = [&](auto&& body) {
        try {
            body();
        } catch (...) {
            reporter.LogError(automation::currentError(), kWaveformSource);
        }
    };
    step([&] { section.emplace(log, "", ""); });
    step([&] {
        const std::string text = automation::objectRef(element).Text();
        // A saved record without any sample leaves the record as it was. One sample is a
        // waveform like any other.
        if (text.empty()) {
            return;
        }
        // The samples are text alone: an element among them would join two into one.
        if (const auto stray = elementAmongSamples(*element)) {
            host::notePassedOver(log, host::errors::kInvalidElementContent, kWaveformSource,
                                 "The waveform's samples do not read: they hold the element " +
                                     automation::quoted("<" + stray->Name() + ">") +
                                     ", where samples are text alone; the waveform is not "
                                     "charted" +
                                     host::placeNote(*stray));
            return;
        }
        values_ = samplesOf(
            text, [&](const automation::Error& e) { reporter.LogError(e, kWaveformSource); });
        // A setting that holds an element is no value: told, it stays as it was.
        const auto setting = [&](const char* name) -> std::optional<std::string> {
            const auto child = element->FindChild(name, 0);
            return child ? host::readValue(*child, "The waveform's " + automation::quoted(name),
                                           "it stays as it was", log, kWaveformSource)
                         : std::nullopt;
        };
        step([&] {
            if (const auto print = setting("PrintWaveform")) {
                includeInReport_ = *print == "True";
            }
        });
        step([&] {
            if (const auto resolution = setting("WaveformResolution")) {
                resolution_ =
                    automation::CSng(automation::Variant(ParseInvariantNumber(*resolution)));
            }
        });
    });
}

std::shared_ptr<host::IDataElement> CWaveform::Save(
    const std::shared_ptr<host::IDataDocument>& document) {
    std::shared_ptr<host::IDataElement> result;
    automation::endInHandler(
        [&] {
            auto element = automation::objectRef(document).CreateElement(
                waveformType_ == 3 ? "mAsWaveform" : "Waveform");
            if (!element) {
                host::errorReporter().RaiseError("Halvex", kElementNotCreated, kWaveformSource, 3);
            }
            if (!values_.empty()) {
                std::string text;
                host::formatService().AppendNumberTexts(text, values_, ',');
                element->Text(text);
            }
            element->AddTextElement("PrintWaveform", includeInReport_ ? "True" : "False");
            element->AddTextElement("WaveformResolution",
                                    automation::CStr(automation::Variant(resolution_)));
            result = std::move(element);
        },
        [&](const automation::Error& error) {
            const auto* hostError = dynamic_cast<const automation::HostError*>(&error);
            if (hostError != nullptr && hostError->number() == kElementNotCreated) {
                host::errorReporter().RaiseError("", 0, "", 1);
            }
            host::errorReporter().LogError(error, kWaveformSource);
        });
    return result;
}

void CWaveform::PrintReport(const std::shared_ptr<host::IReport>& report) {
    if (!includeInReport_ || !report) {
        return;
    }
    automation::skipOnError([&] {
        const std::string title = report->GetText(
            "Halvex", waveformType_ == 3 ? "25626::mA Waveform" : "22301::KV Waveform", {});
        CWaveformPrinter().PrintWaveform(*this, title, report, waveformType_);
    });
    automation::skipOnError([&] {
        std::string format = "<+" + std::to_string(report->PageWidth(-1));
        std::string header;
        std::string body = ";";
        report->PrintTable(format, header, body, 0, 0, 0);
    });
}

void CWaveform::WaveformType(std::uint8_t value) {
    waveformType_ = value;
}

}  // namespace testlib
