// Any bytes as the cells of the survey's tables, of bounds they choose: each table takes
// them, the survey's status is worked out and its report printed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <automation/error.h>
#include <host/ErrorReporter.h>
#include <host/testing/ErrorStateReset.h>

#include "testlib/CResultMQSA.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const host::testing::ErrorStateReset reset;
    // A new survey is the same for every input: copied from one made once, it skips looking up
    // its 1,600 label texts again, which took most of an input's time.
    static const testlib::CResultMQSA fresh;
    auto result = std::make_shared<testlib::CResultMQSA>(fresh);
    automation::Array<std::string> cells;
    cells.ReDim({{0, data[0] % 40}, {0, data[1] % 16}});
    std::size_t at = 2;
    for (auto& cell : cells) {
        const std::size_t length = at < size ? data[at] % 12 : 0;
        cell.assign(reinterpret_cast<const char*>(data) + std::min(at, size),
                    std::min(length, size - std::min(at, size)));
        at += length + 1;
    }
    using Let = void (testlib::CResultMQSA::*)(const automation::Array<std::string>&);
    const Let lets[] = {&testlib::CResultMQSA::DeviXrayLightField,
                        &testlib::CResultMQSA::DeviXrayEdgeImageReceptor,
                        &testlib::CResultMQSA::Alignment,
                        &testlib::CResultMQSA::Resolution,
                        &testlib::CResultMQSA::ThicknesskVpTracking,
                        &testlib::CResultMQSA::ImageModeTracking,
                        &testlib::CResultMQSA::DensityControlFunction,
                        &testlib::CResultMQSA::SmallCassettes,
                        &testlib::CResultMQSA::ArtifactEvaluation,
                        &testlib::CResultMQSA::ImageQuality,
                        &testlib::CResultMQSA::Viewbox};
    for (const Let let : lets) {
        (result.get()->*let)(cells);
    }
    result->UpdateStatus(nullptr, nullptr, false);
    result->PrintReport(nullptr, nullptr);
    host::errorReporter().Clear();
    automation::clearPendingHostError();
    return 0;
}
