// Any "PlugInData" element of any test ID, under either decimal locale: loading never
// crashes, and what is then saved, read back once, saves to itself. Printing it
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
#include <host/report/testing/RecordingReport.h>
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

std::string resaved(const std::string& xml, std::int32_t testID) {
    auto document = std::make_shared<host::DataDocument>();
    document->LoadXml(xml, "saved");
    auto config = std::make_shared<testlib::CConfigCommon>();
    config->DefaultValues(testID);
    config->Load(document->RootElement(), nullptr);
    return saved(*config);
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
    // A per-exposure child missing from the input is saved empty and reads back as 0, so
    // the first reread may fill those in; from then on saving is a fixed point.
    const std::string second = resaved(first, testID);
    if (second.empty() || resaved(second, testID) != second) {
        std::abort();
    }
    config->PrintReport(std::make_shared<host::report::RecordingReport>(host::languageService()));
    if (saved(*config) != first) {
        std::abort();
    }
    return 0;
}
