// Number texts from documents, detectors and the operator: reading never raises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <automation/array.h>
#include <automation/error.h>

#include "testlib/MMiscUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)testlib::ParseInvariantNumber(text);
        (void)testlib::LocalizeDecimal(text);
        const std::size_t half = text.size() / 2;
        (void)testlib::RoundedDifference(text.substr(0, half), text.substr(half));
    } catch (...) {
        std::abort();
    }
    try {
        // Its errors reach the caller, but only as run-time errors.
        (void)testlib::StandardDeviation(
            automation::Array<std::string>::fromVector({text, text + "1", ""}));
    } catch (const automation::Error&) {
    }
    return 0;
}
