// A detector's target/filter entries sorted into one list per detector mode 1-4 and a list
// of invalid entries.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "protocol/engine/DetectorRecords.h"

namespace protocol {

class TargetFilterLists {
  public:
    // Rebuilds the lists from the entries (count taken as 8 bits).
    void Load(std::span<const TargetFilterEntry> entries);

    // The list of a detector mode 1-4; empty optional for any other mode.
    std::optional<std::vector<TargetFilterEntry>> validFor(std::uint32_t mode) const;
    std::vector<TargetFilterEntry> invalid() const;
    // The default entry of a mode (the last flagged one, else the first of the list); empty
    // for a mode outside 1-4 or an empty list.
    std::optional<TargetFilterEntry> defaultFor(std::uint32_t mode) const;

  private:
    mutable std::mutex lock_;
    std::array<std::vector<TargetFilterEntry>, 4> modes_;
    std::vector<TargetFilterEntry> invalid_;
};

}  // namespace protocol
