// Any bytes as a stored document, loaded into the result model's objects (results of several
// tests and detector kinds, the group's result, a measurement, limits), then saved again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <automation/error.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/LoadLog.h>
#include <host/testing/ErrorStateReset.h>
#include <host/testing/FuzzDocuments.h>

#include "../tests/fake_config.h"
#include "testlib/CLimitData.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/CResultTestGroup.h"

using host::testing::loadAndSave;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const host::testing::ErrorStateReset reset;
    host::DataDocument document;
    const auto root = host::testing::fuzzDocumentRoot(document, data, size);
    if (!root) {
        return 0;
    }
    static const std::int32_t kCases[][2] = {{100, 1}, {100, 4},  {300, 1}, {700, 1},
                                             {900, 4}, {1100, 5}, {200, 2}, {100, 3}};
    for (const auto& [testID, kind] : kCases) {
        auto config = testlib::testing::configFor(testID, kind);
        testlib::CResultCommon result;
        result.Initialize(config);
        loadAndSave(result, root);
        // Read back as a stored result is: judged again, stored status texts read.
        result.JudgeAgain(nullptr, nullptr);
        (void)result.MeasurementCount();
        for (std::int32_t i = 1; i <= 40; ++i) {
            (void)result.Measurement(i);
        }
    }
    testlib::CResultTestGroup group;
    loadAndSave(group, root);
    auto measurement = std::make_shared<testlib::CMeasurement>();
    loadAndSave(*measurement, root);
    auto limits = std::make_shared<testlib::CLimitData>();
    loadAndSave(*limits, root);
    return 0;
}
