// The numbers of the errors the host's services raise through the error reporter.
#pragma once

#include <cstdint>

namespace host::errors {

constexpr std::int32_t hostError(std::uint32_t code) {
    return static_cast<std::int32_t>(code);
}

// Documents.
inline constexpr std::int32_t kDocumentNotWellFormed = hostError(0x80048A01u);
inline constexpr std::int32_t kDocumentNotSaved = hostError(0x80048A02u);
inline constexpr std::int32_t kWrongElement = hostError(0x80048A03u);
inline constexpr std::int32_t kInvalidElementContent = hostError(0x80048A04u);

// Registry access.
inline constexpr std::int32_t kRegistryUnusable = hostError(0x8004A68Bu);
inline constexpr std::int32_t kRegistryInvalidCall = hostError(0x8004A68Du);
inline constexpr std::int32_t kRegistryKeyMissing = hostError(0x8004A68Eu);

// Test element and container cores.
inline constexpr std::int32_t kElementWrongNode = hostError(0x8004A2C0u);
inline constexpr std::int32_t kElementNotCreatable = hostError(0x8004A2C1u);
inline constexpr std::int32_t kElementNodeInvalid = hostError(0x8004A2C2u);
inline constexpr std::int32_t kElementAlreadyHeld = hostError(0x8004A2C3u);
inline constexpr std::int32_t kElementNotSaved = hostError(0x8004A2CDu);
inline constexpr std::int32_t kElementNotInContainer = hostError(0x8004A2F1u);
inline constexpr std::int32_t kElementMissing = hostError(0x8004A2F2u);

// The category the host reports its own errors under.
inline constexpr const char* kHostCategory = "Ovant";

}  // namespace host::errors
