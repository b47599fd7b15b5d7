// The nine instrument statuses of the MQSA survey, process-wide: 0 not evaluated, 1 pass,
// 2 fail (any other value shows as not applicable). Written by the instrument tests and the
// survey's load, read by the survey.
#pragma once

#include <cstdint>

namespace testlib::RegistrySettings {

#define TESTLIB_MQSA_STATUS(name) \
    std::int32_t name();          \
    void name(std::int32_t value);

TESTLIB_MQSA_STATUS(kVpL36)
TESTLIB_MQSA_STATUS(kVpL38)
TESTLIB_MQSA_STATUS(kVpL39)
TESTLIB_MQSA_STATUS(BQC69)
TESTLIB_MQSA_STATUS(BQC79)
TESTLIB_MQSA_STATUS(Dose75)
TESTLIB_MQSA_STATUS(Dose78)
TESTLIB_MQSA_STATUS(Dose80)
TESTLIB_MQSA_STATUS(Dose82)

#undef TESTLIB_MQSA_STATUS

}  // namespace testlib::RegistrySettings
