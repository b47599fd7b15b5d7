// What the parts of the test-guide window share inside the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <host/ITestElement.h>
#include <host/LanguageService.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CResultCommon.h"

namespace testlib::testguide {

inline std::string Lang(const std::string& key) {
    return host::languageService().GetText("Halvex", key);
}

// The element's configuration as an instrument configuration; Nothing for any other.
inline std::shared_ptr<CConfigCommon> CommonConfig(const std::shared_ptr<host::ITestElement>& e) {
    return e ? std::dynamic_pointer_cast<CConfigCommon>(e->Configuration()) : nullptr;
}

inline std::shared_ptr<CResultCommon> CommonResult(const std::shared_ptr<host::ITestElement>& e) {
    return e ? std::dynamic_pointer_cast<CResultCommon>(e->Result()) : nullptr;
}

// Whether the result holds a measurement: judged, or stored exposures that no limit judged (a
// test not evaluated keeps what it measured).
inline bool Measured(const CResultCommon& result) {
    return result.Status() == host::kStatusPass || result.Status() == host::kStatusFail ||
           result.StoredExposureCount() > 0;
}

// Toolbar buttons of the window's own.
inline constexpr std::int32_t kWakeUp = 300;
inline constexpr std::int32_t kIonChamber = 400;
inline constexpr std::int32_t kDisconnect = 700;
inline constexpr std::int32_t kTargetFilterBase = 1200;
inline constexpr std::int32_t kShunt = 1501;
inline constexpr std::int32_t kClamp = 1502;
inline constexpr std::int32_t kManual = 1503;

inline constexpr std::int32_t kMqsaTest = 1300;

}  // namespace testlib::testguide
