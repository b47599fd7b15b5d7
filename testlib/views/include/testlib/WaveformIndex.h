// The registry value "WaveformIndex" (HKEY_LOCAL_MACHINE "Software\Quelt\ovant\Halvex"): the
// exposure whose waveforms the result dialog opens. Only read; nothing in the system writes it.
#pragma once
#include <cstdint>

namespace testlib {

// The value's leading number rounded to a whole number (halves to even); 0 when the key or
// the value is missing or cannot be read as a number (binary data, beyond 32 bits).
std::int32_t WaveformIndexSetting() noexcept;

}  // namespace testlib
