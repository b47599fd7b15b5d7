/*
 * Reads a chamber file into records and finds chambers and factors by ID. The file starts with a
 * count line; after it, CR and tab both separate fields, and a field number steps through a
 * chamber's three leading fields, its default factor and then four fields for one factor after
 * another. Numbers are parsed again at each byte, so no field needs an end mark. Records or
 * factors beyond the room available are read past without being stored, which keeps the following
 * fields in step.
 */
#include "instrument/IonChambers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <automation/error.h>
#include <automation/numbers.h>

namespace instrument {

namespace {
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kTab = 9;

// The text's leading number; none when it overflows.
std::optional<double> valueOf(const std::string& text) {
    try {
        return automation::Val(text);
    } catch (...) {
        automation::recordIfFault();
        return std::nullopt;
    }
}

// The text's leading number rounded half to even, when it fits the field.
template <typename Int>
bool integerValue(const std::string& text, Int& field) {
    // Unreadable text becomes NaN and is refused below. With the default rounding mode 2.5 gives 2
    // and 3.5 gives 4.
    const double value = std::nearbyint(valueOf(text).value_or(NAN));
    // Written as a negated range test because comparisons with NaN are false, so NaN is refused
    // together with values too large or too small. The field then keeps what it had.
    if (!(value >= std::numeric_limits<Int>::min() && value <= std::numeric_limits<Int>::max())) {
        return false;
    }
    field = static_cast<Int>(value);
    return true;
}

void floatValue(const std::string& text, float& field) {
    const double value = valueOf(text).value_or(NAN);
    // The range is checked before narrowing, since a double beyond float's range has no defined
    // float value.
    if (std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max()) {
        field = static_cast<float>(value);
    }
}

// The count line: one or two digits, then CR within the first three bytes.
std::uint8_t countOf(std::span<const std::uint8_t> bytes, std::size_t& end) {
    std::size_t i = 0;
    while (i < bytes.size() && i < 3 && bytes[i] != kCr) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return 0;
        }
        ++i;
    }
    // "12" and CR pass with i at 2; "123" and CR stop at i = 3 and count as no chambers, as do an
    // empty line and a missing CR. Two digits at most keep the count at 99 or below, within the
    // byte.
    if (i == 0 || i >= bytes.size() || i >= 3 || bytes[i] != kCr) {
        return 0;
    }
    end = i;
    std::uint8_t count = 0;
    for (std::size_t k = 0; k < i; ++k) {
        count = static_cast<std::uint8_t>(count * 10 + (bytes[k] - '0'));
    }
    return count;
}
}  // namespace

ChamberFile parseChamberFile(std::span<const std::uint8_t> bytes) {
    ChamberFile file;
    std::size_t start = 0;
    // On success start is the index of the CR itself, so the loop's first byte moves f from 0 to
    // 1, the name of the first chamber.
    file.count = countOf(bytes, start);
    if (file.count == 0) {
        return file;
    }
    // All announced records exist before their fields are read, so a file that ends early leaves
    // the rest at their initial values.
    file.chambers.assign(file.count, IonChamberRecord{});
    // f is the field number, r the chamber, n the next name position counted from 1, k the factor
    // within the chamber and c the number of factors it announced.
    int f = 0;
    std::size_t r = 0;
    std::size_t n = 1;
    std::size_t k = 0;
    std::size_t c = 0;
    std::string text;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (b == kCr || b == kTab) {
            ++f;
            text.clear();
            continue;
        }
        // A byte outside fields 1 to 8 begins a new chamber. This lets extra separators pass after
        // a chamber without factors.
        if (f > 8 || f < 1) {
            f = 1;
            text.clear();
        }
        text += static_cast<char>(b);
        IonChamberRecord* chamber = r < file.chambers.size() ? &file.chambers[r] : nullptr;
        CalFactorRecord* factor = chamber && k < 10 ? &chamber->CalFactors[k] : nullptr;
        switch (f) {
            case 1:
                if (n <= 10) {
                    if (chamber) {
                        chamber->Name[n - 1] = b;
                    }
                    ++n;
                }
                break;
            case 2:
                if (chamber) {
                    // The text grows by one byte per pass, so "12" stores 1 and then 12; the last
                    // parse that fits stands.
                    integerValue(text, chamber->ChamberID);
                    chamber->Marked = 0;
                }
                c = 0;
                break;
            case 3: {
                // A local value lets c follow the file even when there is no record to store into,
                // so the factors of a surplus chamber are still skipped correctly.
                std::uint8_t value = chamber ? chamber->NoOfCalFactors : 0;
                if (integerValue(text, value)) {
                    if (chamber) {
                        chamber->NoOfCalFactors = value;
                    }
                    c = value;
                }
                k = 0;
                n = 1;
                // With no factors the chamber is finished: the next separator moves f to 9, and
                // the next text byte restarts at field 1 for the chamber now in r.
                if (c == 0) {
                    f = 8;
                    ++r;
                }
                break;
            }
            case 4:
                if (chamber) {
                    integerValue(text, chamber->DefaultCalFactorID);
                }
                break;
            case 5:
                if (factor && n <= 10) {
                    factor->Name[n - 1] = b;
                    ++n;
                }
                break;
            case 6:
                if (factor) {
                    integerValue(text, factor->CalFactorID);
                }
                break;
            case 7:
                if (factor) {
                    floatValue(text, factor->CalConstant);
                }
                break;
            // The unit is a single byte that closes the factor, even when it is no digit. With c =
            // 2 the first unit sets f to 4, so the next separator leads to field 5, the second
            // factor's name; the second unit sets f to 0, so it leads to the next chamber's name.
            case 8:
                if (factor && b >= '0' && b <= '9') {
                    factor->CalConstantUnit = b - '0';
                    factor->Marked = 0;
                }
                n = 1;
                ++k;
                if (k == c) {
                    ++r;
                    f = 0;
                } else {
                    f = 4;
                }
                break;
            default:
                break;
        }
    }
    // A file cut short leaves an announced count above the ten slots.
    for (IonChamberRecord& chamber : file.chambers) {
        if (chamber.NoOfCalFactors > 10) {
            chamber.NoOfCalFactors = 10;
        }
    }
    return file;
}

std::ptrdiff_t findChamber(std::span<const IonChamberRecord> chambers, std::int16_t id) {
    for (std::size_t j = 0; j < chambers.size(); ++j) {
        if (chambers[j].ChamberID == id) {
            return static_cast<std::ptrdiff_t>(j);
        }
    }
    // With duplicate IDs the first record wins; -1 means no match, so callers must test it before
    // indexing.
    return -1;
}

std::ptrdiff_t findCalFactor(const IonChamberRecord& chamber, std::int16_t id) {
    // The cap keeps the search inside the ten slots for records whose count was not limited by the
    // parser.
    const std::size_t count = std::min<std::size_t>(chamber.NoOfCalFactors, 10);
    for (std::size_t j = 0; j < count; ++j) {
        if (chamber.CalFactors[j].CalFactorID == id) {
            return static_cast<std::ptrdiff_t>(j);
        }
    }
    return -1;
}

}  // namespace instrument
