/*
 * Casts a test's configuration to CConfigCommon, giving null when it is missing or of another
 * kind, so callers must check the pointer.
 */
#include "ResultConfig.h"
#include "testlib/CConfigCommon.h"
#include "testlib/MMiscUtils.h"

#include <automation/error.h>
#include <host/IConfigData.h>
#include <host/ITestElement.h>

#include "testlib/CConfigCommon.h"

namespace testlib::results {

std::shared_ptr<CConfigCommon> resultConfig(const std::shared_ptr<host::IConfigData>& config) {
    return std::dynamic_pointer_cast<CConfigCommon>(config);
}

std::shared_ptr<CConfigCommon> ownerConfig(const std::shared_ptr<host::ITestElement>& owner) {
    if (!owner) {
        return nullptr;
    }
    std::shared_ptr<host::IConfigData> config;
    // An error while fetching is dropped; config stays null and the cast passes that on.
    automation::skipOnError([&] { config = owner->Configuration(); });
    return resultConfig(config);
}

}  // namespace testlib::results
