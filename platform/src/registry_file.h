// Helpers of the hive file format that the registry itself uses too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform::registry_file {

// Deepest key path a hive may hold: a deeper one is refused when made and when read, so a
// hive file cannot make the reading nest without bound.
inline constexpr std::size_t kMaxDepth = 512;

// The names of a key path: "\"-separated, empty names skipped.
std::vector<std::string> splitPath(std::string_view path);

// Finds a subkey or value by name without regard to case; nullptr when absent.
Key* findSubkey(Key& key, std::string_view name);
RegistryValue* findValue(Key& key, std::string_view name);

}  // namespace platform::registry_file
