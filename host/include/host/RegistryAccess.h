// The host's registry access: one open key at a time, over the platform's registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <platform/registry.h>

#include <automation/variant.h>

namespace host {

enum RegistryRoot : std::uint32_t {
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
};

class RegistryAccess {
  public:
    // Opens an existing key. Raises errors::kRegistryKeyMissing when it does not exist,
    // errors::kRegistryInvalidCall for another root or an empty path and
    // errors::kRegistryUnusable when the registry file cannot be read.
    void OpenKey(std::uint32_t root, const std::string& path);
    // Opens the key, creating it first when needed.
    void CreateKey(std::uint32_t root, const std::string& path);
    // Values of the open key; 0 when none is open.
    std::int32_t ValueCount() const;
    // A text, a Long (32-bit numbers) or a byte array; Empty for a missing value or no key.
    automation::Variant GetValue(const std::string& name) const;
    // Texts, Booleans ("True"/"False") and floating-point numbers are stored as text, whole
    // numbers as 32-bit numbers, byte arrays as bytes. Raises errors::kRegistryInvalidCall
    // without an open key.
    void SetValue(const std::string& name, const automation::Variant& value);

  private:
    struct OpenedKey {
        platform::Hive hive;
        std::string path;
    };
    std::optional<OpenedKey> key_;
};

}  // namespace host
