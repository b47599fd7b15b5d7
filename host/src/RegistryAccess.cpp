/*
 * Reads and writes the values of one registry key at a time, converting between Variants and the
 * registry's types. OpenKey or CreateKey checks root and path and remembers the pair in key_,
 * which the other methods pass to the platform with their calls. With no key open, reading gives
 * nothing, while writing raises an error. The platform's failures go through guarded and come out
 * as the host's errors with the path in them.
 */
#include "host/RegistryAccess.h"

#include <automation/error.h>

#include "host/HostErrors.h"
#include "service_support.h"

namespace host {

namespace {

constexpr const char* kRegistryAccessSource = "RegistryAccess";

platform::Hive hiveOf(std::uint32_t root, const std::string& path) {
    if (path.empty()) {
        raiseHostError(errors::kRegistryInvalidCall, kRegistryAccessSource,
                       "No registry key path given");
    }
    switch (root) {
        case HKEY_CURRENT_USER:
            return platform::Hive::CurrentUser;
        case HKEY_LOCAL_MACHINE:
            return platform::Hive::LocalMachine;
        default:
            raiseHostError(errors::kRegistryInvalidCall, kRegistryAccessSource,
                           "Unknown registry root " + std::to_string(root));
    }
}

// Runs a registry operation, turning the platform's failures into the host's errors.
template <typename Operation>
auto guarded(const std::string& path, Operation&& operation) {
    // Just PlatformError is translated; other exceptions pass through unchanged. The result is
    // returned by value, so it does not depend on the operation's locals.
    try {
        return operation();
    } catch (const platform::PlatformError& error) {
        raiseHostError(errors::kRegistryUnusable, kRegistryAccessSource,
                       "The registry cannot be used at \"" + path + "\": " + error.what());
    }
}

}  // namespace

void RegistryAccess::OpenKey(std::uint32_t root, const std::string& path) {
    const platform::Hive hive = hiveOf(root, path);
    // Forgotten before the look-up, so a key that is missing or unusable leaves none open. A bad
    // root or path raises earlier, in hiveOf, and leaves the former key open.
    key_.reset();
    if (!guarded(path, [&] { return platform::Registry::keyExists(hive, path); })) {
        raiseHostError(errors::kRegistryKeyMissing, kRegistryAccessSource,
                       "The registry key \"" + path + "\" does not exist");
    }
    key_ = OpenedKey{hive, path};
}

void RegistryAccess::CreateKey(std::uint32_t root, const std::string& path) {
    const platform::Hive hive = hiveOf(root, path);
    guarded(path, [&] { platform::Registry::createKey(hive, path); });
    // Set after the creation has succeeded; if that fails, the key opened before stays the current
    // one.
    key_ = OpenedKey{hive, path};
}

std::int32_t RegistryAccess::ValueCount() const {
    if (!key_) {
        return 0;
    }
    return static_cast<std::int32_t>(guarded(key_->path, [&] {
                                         return platform::Registry::valueNames(key_->hive,
                                                                               key_->path);
                                     }).size());
}

automation::Variant RegistryAccess::GetValue(const std::string& name) const {
    if (!key_) {
        return {};
    }
    const auto stored = guarded(
        key_->path, [&] { return platform::Registry::value(key_->hive, key_->path, name); });
    // A value that is not there gives an empty Variant, not an error.
    if (!stored) {
        return {};
    }
    if (const auto* text = std::get_if<std::string>(&*stored)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::uint32_t>(&*stored)) {
        // The 32 bits are kept but read as signed: a stored 4294967295 comes back as -1, and
        // SetValue turns -1 into the same bits again.
        return static_cast<std::int32_t>(*number);
    }
    return automation::Variant(
        automation::Array<std::uint8_t>::fromVector(std::get<std::vector<std::uint8_t>>(*stored)));
}

void RegistryAccess::SetValue(const std::string& name, const automation::Variant& value) {
    if (!key_) {
        raiseHostError(errors::kRegistryInvalidCall, kRegistryAccessSource,
                       "No registry key is open");
    }
    using automation::VarType;
    platform::RegistryValue stored;
    if (value.isArray()) {
        std::vector<std::uint8_t> bytes;
        // The items are converted before anything is written, so one that does not convert to a
        // byte leaves the stored value as it was.
        for (const automation::Variant& item : value.array()) {
            bytes.push_back(item.toByte());
        }
        stored = std::move(bytes);
    } else if (value.type() == VarType::Byte || value.type() == VarType::Integer ||
               value.type() == VarType::Long) {
        stored = static_cast<std::uint32_t>(value.toLong());
    } else if (value.type() == VarType::Boolean) {
        // Stored as text, so GetValue gives back the string "True" or "False", not a Boolean.
        stored = std::string(value.toBool() ? "True" : "False");
    } else {
        // Other types, a double for instance, are stored as their text and come back as a string.
        stored = value.toString();
    }
    guarded(key_->path,
            [&] { platform::Registry::setValue(key_->hive, key_->path, name, stored); });
}

}  // namespace host
