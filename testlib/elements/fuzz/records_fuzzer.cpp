// Any bytes as a detector's readings (split at NUL into fields) and the stored exposures:
// the three record kinds of every test ID must build without a crash, at any exposure. The
// first bytes choose the exposure, the settings, a redo (bit 0) and the test ID (bits 1-3).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <host/testing/ErrorStateReset.h>

#include "testlib/CConfigCommon.h"
#include "testlib/ExposureRecord.h"
#include "testlib/TestIds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const host::testing::ErrorStateReset reset;
    const std::uint8_t exposure = data[0];
    const std::uint8_t settings = data[1];
    const bool redo = (data[2] & 1) != 0;
    std::vector<std::string> parts(1);
    for (std::size_t i = 3; i < size; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    auto part = [&](std::size_t i) { return parts[i % parts.size()]; };
    testlib::StoredExposures stored{
        [&](std::uint8_t column) { return std::vector<std::string>(exposure % 7, part(column)); },
        [&](std::uint8_t e, std::uint8_t index) {
            return part(static_cast<std::size_t>(e + index));
        }};
    testlib::CConfigCommon config;
    config.MeasurementMode(settings & 3);
    config.MeasurementExposure((settings >> 2) & 1);
    config.GeneratorSetup(1 + ((settings >> 3) & 1));
    config.TVMode((settings >> 4) & 1);
    config.TVDoseUnit((settings >> 5) & 3);
    config.pTargetMaterial(part(20));
    config.pSourceToBuckyDistance(part(21));
    // One test ID per input, chosen by the input: each input stays cheap, and the fuzzer
    // reaches every test's records by mutating that byte.
    const std::int32_t id =
        testlib::kInstrumentTests[(data[2] >> 1) % testlib::kInstrumentTests.size()];
    config.OwnerTestID(id);
    testlib::BuildExposureRecord(
        config, id, exposure, redo, stored,
        {part(0), part(1), part(2), part(3), part(4), part(5), part(6), part(7), part(8), part(9)});
    testlib::BuildDosimeterRecord(
        config, id, exposure, redo, stored,
        {part(10), part(11), part(12), part(13), part(3), part(4), part(14)});
    testlib::BuildMasRecord(config, id, exposure, redo, stored,
                            {part(15), part(16), part(17), part(18)});
    return 0;
}
