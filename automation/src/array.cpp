#include <automation/array.h>

namespace automation::detail {

std::size_t elementCount(const std::vector<Bounds>& bounds) {
    // The run-time's arrays hold at most 2^31 - 1 elements; anything larger is out of memory.
    constexpr std::uint64_t kMaxElements = 0x7FFFFFFF;
    std::uint64_t count = 1;
    for (const Bounds& b : bounds) {
        const std::int64_t extent = std::int64_t{b.upper} - b.lower + 1;
        if (extent < 0) {
            raise(err::kSubscriptOutOfRange);
        }
        count *= static_cast<std::uint64_t>(extent);
        if (count > kMaxElements) {
            raise(err::kOutOfMemory);
        }
    }
    return static_cast<std::size_t>(count);
}

}  // namespace automation::detail
