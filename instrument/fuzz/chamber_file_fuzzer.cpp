// Feeds arbitrary bytes to the chamber-file parser: it must never read or write outside the
// file or its records, give as many chambers as its count line announces, and keep every
// calibration-factor count within the ten slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "instrument/IonChambers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const instrument::ChamberFile file = instrument::parseChamberFile(std::span(data, size));
    if (file.chambers.size() != file.count) {
        std::abort();
    }
    for (const instrument::IonChamberRecord& chamber : file.chambers) {
        if (chamber.NoOfCalFactors > 10 ||
            instrument::findCalFactor(chamber, chamber.DefaultCalFactorID) >= 10) {
            std::abort();
        }
    }
    return 0;
}
