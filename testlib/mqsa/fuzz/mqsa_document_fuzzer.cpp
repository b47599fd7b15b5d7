// Any bytes as a stored document, loaded into the survey's configuration and result (fresh
// and marked), saved again, and a section of the survey's pages printed from what was loaded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <automation/error.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/report/testing/RecordingReport.h>
#include <host/testing/ErrorStateReset.h>
#include <host/testing/FuzzDocuments.h>

#include "testlib/CConfigMQSA.h"
#include "testlib/CResultMQSA.h"

using host::testing::loadAndSave;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const host::testing::ErrorStateReset reset;
    host::DataDocument document;
    const auto root = host::testing::fuzzDocumentRoot(document, data, size);
    if (!root) {
        return 0;
    }
    auto config = std::make_shared<testlib::CConfigMQSA>();
    loadAndSave(*config, root);
    // A new survey is the same for every input: copied from one made once (before it is
    // initialised, so no checklist is shared), it skips looking up its labels again.
    static const testlib::CResultMQSA fresh;
    auto result = std::make_shared<testlib::CResultMQSA>(fresh);
    result->Initialize(config);
    result->MQSAClickHandle(1, 2);
    loadAndSave(*result, root);
    for (std::int32_t i = 0; i <= 50; ++i) {
        (void)result->Measurement(i);
    }
    result->pUpdateMQSATestStatus();
    // One of the printed sections per input, chosen by the input's length: printing is most of
    // an input's work, and a campaign still prints every section of every kind of document.
    auto report = std::make_shared<host::report::RecordingReport>(host::languageService());
    result->PrintComment(report);
    switch (size % 4) {
        case 0:
            result->GetPreliminaryResultsData(report, config);
            break;
        case 1:
            result->GetSummaryOneData(report, config);
            break;
        case 2:
            result->GetSummaryTwoData(report, config);
            break;
        default:
            result->GetAssistantLogData(report, config);
            break;
    }
    host::errorReporter().Clear();
    automation::clearPendingHostError();
    return 0;
}
