#include "protocol/engine/DetectorRecords.h"

#include <cstdlib>
#include <cstring>

namespace protocol {

// The flat API hands these lists to callers that free them through the library, so they
// are plain C allocations rather than C++ objects.
TargetFilterEntry* CopyTargetFilterEntries(const TargetFilterEntry* entries, std::uint32_t count) {
    if (entries == nullptr || count == 0)
        return nullptr;
    void* copy = std::malloc(sizeof(TargetFilterEntry) * count);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, entries, sizeof(TargetFilterEntry) * count);
    return static_cast<TargetFilterEntry*>(copy);
}

void FreeTargetFilterEntries(TargetFilterEntry* entries) {
    std::free(entries);
}

}  // namespace protocol
