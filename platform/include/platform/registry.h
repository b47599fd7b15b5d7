// The registry: keys and typed values under two hives, one file per hive.
// Key paths use "\" and are compared without regard to case; value names too.
// Every change is written at once, atomically (platform/atomic_file.h); a change that would
// make the hive larger than its reader accepts (64 MiB) is refused.
// Location: the folder named by OVANT_REGISTRY, else $XDG_CONFIG_HOME/ovant/registry
// (or ~/.config/ovant/registry).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/error.h"

namespace platform {

enum class Hive { LocalMachine, CurrentUser };

// A text (REG_SZ), a 32-bit number (REG_DWORD) or bytes (REG_BINARY).
using RegistryValue = std::variant<std::string, std::uint32_t, std::vector<std::uint8_t>>;

// A registry file that cannot be read; the file is left as it is.
class RegistryCorrupt : public PlatformError {
  public:
    using PlatformError::PlatformError;
};

class Registry {
  public:
    // The folder of the hive files.
    static std::filesystem::path location();
    // The files the registry keeps there: each hive's file and its lock, made or not yet.
    static std::vector<std::filesystem::path> files();

    // Reading: an absent key or value gives an empty result.
    static std::optional<RegistryValue> value(Hive hive, const std::string& keyPath,
                                              const std::string& valueName);
    static std::optional<std::string> text(Hive hive, const std::string& keyPath,
                                           const std::string& valueName);
    static std::optional<std::uint32_t> number(Hive hive, const std::string& keyPath,
                                               const std::string& valueName);
    static bool keyExists(Hive hive, const std::string& keyPath);
    // Names as stored (original case), in the order they were first written.
    static std::vector<std::string> valueNames(Hive hive, const std::string& keyPath);
    static std::vector<std::string> subkeyNames(Hive hive, const std::string& keyPath);

    // Writing creates the key path as needed. Raise PlatformError when the hive cannot be
    // written, RegistryCorrupt when the stored file cannot be read.
    static void setValue(Hive hive, const std::string& keyPath, const std::string& valueName,
                         const RegistryValue& value);
    static void createKey(Hive hive, const std::string& keyPath);
    // Return false when there was nothing to delete.
    static bool deleteValue(Hive hive, const std::string& keyPath, const std::string& valueName);
    static bool deleteKey(Hive hive, const std::string& keyPath);  // with its subkeys
};

// The hive file format, for the registry and its fuzz target.
namespace registry_file {

struct Key {
    std::string name;
    std::vector<std::pair<std::string, RegistryValue>> values;
    std::vector<Key> subkeys;
};

// Raises RegistryCorrupt with the line number when text is not a valid hive file. legacy
// (when given) tells whether it was a version 1 file, written without the end marker.
Key parse(const std::string& text, bool* legacy = nullptr);
std::string serialize(const Key& root);

}  // namespace registry_file

}  // namespace platform
