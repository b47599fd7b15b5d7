// Feeds arbitrary bytes to the hive file reader: it must either reject them with
// RegistryCorrupt or accept them, and what it accepts must write back and read again
// to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::registry_file::Key root;
    try {
        root = platform::registry_file::parse(text);
    } catch (const platform::RegistryCorrupt&) {
        return 0;
    }
    const std::string written = platform::registry_file::serialize(root);
    if (platform::registry_file::serialize(platform::registry_file::parse(written)) != written) {
        std::abort();
    }
    return 0;
}
