/*
 * Reads the waveform index from the registry as a whole number, from text or a numeric value.
 */
#include "testlib/WaveformIndex.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <host/RegistryAccess.h>

#include "testlib/MMiscUtils.h"

namespace testlib {

std::int32_t WaveformIndexSetting() noexcept {
    std::int32_t index = 0;
    // The index is assigned in the last step, so a failure in opening, reading or converting
    // leaves it at 0, which callers get instead of an error.
    automation::skipOnError([&] {
        host::RegistryAccess registry;
        registry.OpenKey(host::HKEY_LOCAL_MACHINE, "Software\\Quelt\\ovant\\Halvex");
        const automation::Variant value = registry.GetValue("WaveformIndex");
        if (value.isArray()) {
            return;  // binary data is no exposure number
        }
        const double number =
            value.isString() ? ParseInvariantNumber(value.toString()) : value.toDouble();
        index = automation::CLng(automation::Variant(number));
    });
    return index;
}

}  // namespace testlib
