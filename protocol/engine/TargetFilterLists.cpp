/*
 * Sorts target-filter entries into one list per mode plus a list of invalid ones, and hands out
 * copies made under the lock, so a later Load does not disturb a caller.
 */
#include "protocol/engine/TargetFilterLists.h"

namespace protocol {

void TargetFilterLists::Load(std::span<const TargetFilterEntry> entries) {
    std::lock_guard guard(lock_);
    for (auto& list : modes_)
        list.clear();
    invalid_.clear();
    // Keeps each list's size within the one-byte counts of the handler's interface.
    if (entries.size() > 255)
        entries = entries.first(255);
    for (const TargetFilterEntry& entry : entries) {
        if (entry.Value == 0) {
            invalid_.push_back(entry);
            continue;
        }
        for (std::size_t mode = 0; mode < modes_.size(); ++mode) {
            // Bit 0 stands for mode 1, so Flags 0x05 puts an entry in modes 1 and 3.
            if (entry.Flags & (1u << mode))
                modes_[mode].push_back(entry);
        }
    }
}

std::optional<std::vector<TargetFilterEntry>> TargetFilterLists::validFor(
    std::uint32_t mode) const {
    if (mode < 1 || mode > 4)
        return std::nullopt;
    std::lock_guard guard(lock_);
    return modes_[mode - 1];
}

std::vector<TargetFilterEntry> TargetFilterLists::invalid() const {
    std::lock_guard guard(lock_);
    return invalid_;
}

std::optional<TargetFilterEntry> TargetFilterLists::defaultFor(std::uint32_t mode) const {
    if (mode < 1 || mode > 4)
        return std::nullopt;
    // Mode 2 gives 0x22: the mode's own bit and the one four places higher, which marks the
    // default.
    const std::uint8_t mask = static_cast<std::uint8_t>(0x11u << (mode - 1));
    std::lock_guard guard(lock_);
    const auto& list = modes_[mode - 1];
    if (list.empty())
        return std::nullopt;
    std::optional<TargetFilterEntry> found;
    for (const TargetFilterEntry& entry : list) {
        if ((entry.Flags & mask) == mask)
            found = entry;
    }
    // The last marked entry wins; without one the first entry serves.
    return found ? found : list.front();
}

}  // namespace protocol
