// The configuration as the result model reads it.
#pragma once

#include <memory>

namespace host {
class IConfigData;
class ITestElement;
}  // namespace host

namespace testlib {
class CConfigCommon;
}

namespace testlib::results {

// The configuration as the result model's own type; Nothing when it is none or another kind.
std::shared_ptr<CConfigCommon> resultConfig(const std::shared_ptr<host::IConfigData>& config);
// The owner's configuration; Nothing without an owner or configuration.
std::shared_ptr<CConfigCommon> ownerConfig(const std::shared_ptr<host::ITestElement>& owner);

}  // namespace testlib::results
