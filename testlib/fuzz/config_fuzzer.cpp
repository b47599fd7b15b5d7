// Any "PlugInData" element of any test ID, under either decimal locale: loading never
// crashes, and what is then saved loads and saves again to the same element. Printing it
// into a recording report never crashes and changes nothing that is saved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <automation/error.h>
#include <automation/locale.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/report/RecordingReport.h>
#include <host/testing/ErrorStateReset.h>

#include "testlib/CConfigCommon.h"

namespace {

const std::int32_t kTestIDs[] = {100, 200, 300, 500, 700, 900, 1100, 1200, 0, 400};

std::string saved(testlib::CConfigCommon& config) {
    auto document = std::make_shared<host::DataDocument>();
    const auto element = config.Save(document);
    if (!element) {
        return {};
    }
    document->RootElement(element);
    return document->XmlText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const host::testing::ErrorStateReset reset;
    const std::int32_t testID = kTestIDs[data[0] % std::size(kTestIDs)];
    const automation::ScopedLocale locale(
        automation::LocaleSettings::fromName((data[0] & 0x80) != 0 ? "de_DE.UTF-8" : "C"));
    const std::string_view xml(reinterpret_cast<const char*>(data + 1), size - 1);
    auto document = std::make_shared<host::DataDocument>();
    try {
        document->LoadXml(xml, "fuzz");
    } catch (const automation::Error&) {
        return 0;
    }
    const auto root = document->RootElement();
    if (!root) {
        return 0;
    }
    auto config = std::make_shared<testlib::CConfigCommon>();
    config->DefaultValues(testID);
    try {
        config->Load(root, std::make_shared<host::LoadLog>());
    } catch (const automation::HostError&) {
        // A foreign element is refused to the caller.
    }
    host::errorReporter().Clear();
    const std::string first = saved(*config);
    if (first.empty()) {
        std::abort();
    }
    auto reread = std::make_shared<host::DataDocument>();
    reread->LoadXml(first, "saved");
    auto again = std::make_shared<testlib::CConfigCommon>();
    again->DefaultValues(testID);
    again->Load(reread->RootElement(), nullptr);
    if (saved(*again) != first) {
        std::abort();
    }
    config->PrintReport(std::make_shared<host::report::RecordingReport>(host::languageService()));
    if (saved(*config) != first) {
        std::abort();
    }
    return 0;
}
