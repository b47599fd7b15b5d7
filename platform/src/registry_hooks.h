// A seam for tests: runs after a new hive file is written and synced, just before it
// replaces the old one, so a test can end the process there as a crash would.
#pragma once

#include <functional>

namespace platform::detail {

void setBeforeRegistryRename(std::function<void()> hook);

}  // namespace platform::detail
