/*
 * Keeps one process-wide 32-bit status per name, 0 at start, behind a getter and a setter that are
 * overloads of that name.
 */
#include "testlib/RegistrySettings.h"

namespace testlib::RegistrySettings {

// The unnamed namespace keeps each variable private to this source, so callers must go through the
// overloads.
#define TESTLIB_MQSA_STATUS(name)   \
    namespace {                     \
    std::int32_t g_##name = 0;      \
    }                               \
    std::int32_t name() {           \
        return g_##name;            \
    }                               \
    void name(std::int32_t value) { \
        g_##name = value;           \
    }

TESTLIB_MQSA_STATUS(kVpL36)
TESTLIB_MQSA_STATUS(kVpL38)
TESTLIB_MQSA_STATUS(kVpL39)
TESTLIB_MQSA_STATUS(BQC69)
TESTLIB_MQSA_STATUS(BQC79)
TESTLIB_MQSA_STATUS(Dose75)
TESTLIB_MQSA_STATUS(Dose78)
TESTLIB_MQSA_STATUS(Dose80)
TESTLIB_MQSA_STATUS(Dose82)

}  // namespace testlib::RegistrySettings
