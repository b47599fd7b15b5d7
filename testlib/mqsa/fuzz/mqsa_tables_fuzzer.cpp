// Any bytes as the cells of one of the survey's tables, of bounds they choose: the table
// takes them, the survey's status is worked out and its report printed.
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
    using Let = void (testlib::CResultMQSA::*)(const automation::Array<std::string>&);
    static constexpr Let kLets[] = {&testlib::CResultMQSA::DeviXrayLightField,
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
    if (size < 3) {
        return 0;
    }
    const host::testing::ErrorStateReset reset;
    // A new survey is the same for every input: copied from one made once, it skips looking up
    // its 1,600 label texts again, which took most of an input's time.
    static const testlib::CResultMQSA fresh;
    auto result = std::make_shared<testlib::CResultMQSA>(fresh);
    // The first byte chooses the table, the next two its bounds; then each cell is a length
    // byte and that many bytes of text. The other tables keep what a new survey holds.
    automation::Array<std::string> cells;
    cells.ReDim({{0, data[1] % 40}, {0, data[2] % 16}});
    std::size_t at = 3;
    for (auto& cell : cells) {
        if (at >= size) {
            break;
        }
        const std::size_t length = std::min<std::size_t>(data[at] % 12, size - at - 1);
        cell.assign(reinterpret_cast<const char*>(data) + at + 1, length);
        at += length + 1;
    }
    (result.get()->*kLets[data[0] % std::size(kLets)])(cells);
    result->UpdateStatus(nullptr, nullptr, false);
    result->PrintReport(nullptr, nullptr);
    host::errorReporter().Clear();
    automation::clearPendingHostError();
    return 0;
}
