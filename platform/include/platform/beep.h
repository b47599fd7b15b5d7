// Beep: nothing sounds here; requests are recorded for tests.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct BeepRequest {
    std::uint32_t frequency = 0;
    std::uint32_t durationMs = 0;
};

void beep(std::uint32_t frequency, std::uint32_t durationMs);

// The requests made so far in this process, oldest first, and clearing them.
std::vector<BeepRequest> beepLog();
void clearBeepLog();

}  // namespace platform
