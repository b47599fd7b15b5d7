#include "number_text.h"

#include <automation/error.h>
#include <automation/numbers.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace automation {

namespace {

constexpr std::array<std::uint64_t, 20> kPowersOf10 = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// The powers of ten a double holds exactly.
constexpr std::array<double, 23> kExactPowersOf10 = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

__extension__ typedef unsigned __int128 Wide;

// "00" to "99".
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The count digits of value, leading zeros included, two at a time from the last: the
// divisions are the cost of a number text, and 32-bit ones are the quicker.
[[gnu::always_inline]] inline void writeDigitPairs(char* text, int count, std::uint32_t value) {
    while (count >= 2) {
        const auto pair = static_cast<std::size_t>(value % 100);
        value /= 100;
        count -= 2;
        text[count] = kDigitPairs[2 * pair];
        text[count + 1] = kDigitPairs[2 * pair + 1];
    }
    if (count == 1) {
        text[0] = static_cast<char>('0' + value);
    }
}

[[gnu::always_inline]] inline void writeDigits(char* text, int count, std::uint64_t value) {
    // Eight digits at a time while the value needs 64 bits; at most eight are left then, or a
    // value within 32 bits.
    while (count > 8 && value > UINT32_MAX) {
        count -= 8;
        writeDigitPairs(text + count, 8, static_cast<std::uint32_t>(value % 100000000));
        value /= 100000000;
    }
    writeDigitPairs(text, count, static_cast<std::uint32_t>(value));
}

// The fixed form of %g, for a finite value from 10^-4 up to below 10^precision, in exact
// integer arithmetic: value = m * 2^q, scaled by 10^(precision - 1 - e) and rounded half to
// even as printf rounds the exact binary value. In that range the scale is never negative,
// so the scaled value is a whole number over a power of two. Nothing when the value needs the
// exponent form.
char* writeFixedGeneral(char* out, double value, int precision) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0) {
        return nullptr;  // subnormal: far below the fixed form
    }
    std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    int q = biased - 1075;
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    q += zeros;
    // floor(log10(2) * binary exponent): the decimal exponent or one below it.
    const int binary = biased - 1023;
    int e = (binary * 1233) >> 12;
    std::uint64_t digits = 0;
    for (int attempt = 0;; ++attempt) {
        const int k = precision - 1 - e;
        if (attempt == 3 || e < -4 || k < 0 || k >= static_cast<int>(kPowersOf10.size())) {
            return nullptr;
        }
        const std::uint64_t power = kPowersOf10[static_cast<std::size_t>(k)];
        const std::uint64_t lowest = kPowersOf10[static_cast<std::size_t>(precision - 1)];
        const std::uint64_t beyond = kPowersOf10[static_cast<std::size_t>(precision)];
        std::uint64_t narrow = 0;
        if (q < 0 && q > -64 && !__builtin_mul_overflow(m, power, &narrow)) {
            // Most values, every Single among them, scale within 64 bits.
            const int shift = -q;
            std::uint64_t whole = narrow >> shift;
            if (whole < lowest) {
                --e;
                continue;
            }
            if (whole >= beyond) {
                ++e;
                continue;
            }
            const std::uint64_t rest = narrow & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (whole & 1) != 0)) {
                ++whole;
            }
            digits = whole;
        } else {
            Wide num = m;
            int shift = 0;
            if (q >= 0) {
                num <<= q;
            } else {
                shift = -q;
            }
            if (shift >= 100) {
                return nullptr;
            }
            num *= power;
            if (num < (Wide{lowest} << shift)) {
                --e;
                continue;
            }
            if (num >= (Wide{beyond} << shift)) {
                ++e;
                continue;
            }
            Wide whole = num >> shift;
            if (shift > 0) {
                const Wide rest = num & ((Wide{1} << shift) - 1);
                const Wide half = Wide{1} << (shift - 1);
                if (rest > half || (rest == half && (whole & 1) != 0)) {
                    ++whole;
                }
            }
            digits = static_cast<std::uint64_t>(whole);
        }
        if (digits == kPowersOf10[static_cast<std::size_t>(precision)]) {
            digits = kPowersOf10[static_cast<std::size_t>(precision - 1)];
            if (++e >= precision) {
                return nullptr;
            }
        }
        break;
    }
    // Trailing zeros go before anything is written, a block of them at a time (a Double's
    // 60.5 has thirteen); those of the whole part are put back below.
    int count = precision;
    while (count > 8 && digits % 100000000 == 0) {
        digits /= 100000000;
        count -= 8;
    }
    const auto dropZeros = [&](int zeros, std::uint64_t power) {
        if (count > zeros && digits % power == 0) {
            digits /= power;
            count -= zeros;
        }
    };
    dropZeros(4, 10000);
    dropZeros(2, 100);
    dropZeros(1, 10);
    if (value < 0) {
        *out++ = '-';
    }
    if (e < 0) {
        // 0.000ddd: at most three zeros after the point, the exponent form below that.
        std::memcpy(out, "0.000", 5);
        writeDigits(out + 1 - e, count, digits);
        return out + 1 - e + count;
    }
    const int wholeDigits = e + 1;
    if (count <= wholeDigits) {
        writeDigits(out, count, digits);
        return std::fill_n(out + count, wholeDigits - count, '0');
    }
    // The fraction's digits and then the whole part's, from the last, around the point.
    char* const last = out + count + 1;
    const auto writeAround = [&](auto rest) {
        char* o = last;
        for (int i = count; i > 0; --i) {
            if (i == wholeDigits) {
                *--o = '.';
            }
            *--o = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
    };
    if (digits <= UINT32_MAX) {
        writeAround(static_cast<std::uint32_t>(digits));  // every Single: 32-bit divisions
    } else {
        writeAround(digits);
    }
    return last;
}

// For the Singles of one binary exponent (from -14 to 23): the decimal exponent of the least,
// and the mantissa from which they reach the next power of ten (2^24: none does).
struct SingleDecade {
    int exponent;
    std::uint64_t nextAt;
};
constexpr std::array<SingleDecade, 38> kSingleDecades = [] {
    std::array<SingleDecade, 38> decades{};
    for (int binary = -14; binary <= 23; ++binary) {
        // The least is 2^binary: its decimal exponent, found exactly in integers.
        const auto ten = [](int power) { return kPowersOf10[static_cast<std::size_t>(power)]; };
        const auto atLeast = [&](int power) {  // 2^binary >= 10^power
            if (binary >= 0) {
                return power < 0 || (std::uint64_t{1} << binary) >= ten(power);
            }
            return power < 0 && ten(-power) >= (std::uint64_t{1} << -binary);
        };
        int exponent = 8;
        while (!atLeast(exponent)) {
            --exponent;
        }
        // m * 2^(binary - 23) >= 10^(exponent + 1): m >= 10^(exponent + 1) * 2^(23 - binary).
        const int next = exponent + 1;
        std::uint64_t at = std::uint64_t{1} << 24;
        if (next >= 0) {
            if (ten(next) < at) {
                at = std::min(at, ten(next) << (23 - binary));
            }
        } else {
            const std::uint64_t scaled = std::uint64_t{1} << (23 - binary);
            at = std::min(at, (scaled + ten(-next) - 1) / ten(-next));
        }
        decades[static_cast<std::size_t>(binary + 14)] = {exponent, at};
    }
    return decades;
}();

// writeFixedGeneral for a Single at 7 digits, the text of every stored sample: its 24-bit
// mantissa scaled by 10^(6 - e) fits 64 bits over the whole fixed range, so one product, a
// shift and seven digits written at once make the text.
[[gnu::always_inline]] inline char* writeSingleFixedGeneral(char* out, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    // From 2^-14, below every Single that rounds to 10^-4, to below 2^24, above 10^7.
    if (biased < 127 - 14 || biased > 127 + 23) {
        return nullptr;
    }
    const int binary = biased - 127;
    const int shift = 23 - binary;  // value = m / 2^shift, shift from 0 to 37
    const std::uint64_t m = (bits & 0x7FFFFFU) | 0x800000U;
    const SingleDecade& decade = kSingleDecades[static_cast<std::size_t>(binary + 14)];
    int e = decade.exponent + (m >= decade.nextAt ? 1 : 0);
    if (e >= 7) {
        return nullptr;
    }
    // Rounded half to even without a branch: samples are noise to a branch predictor.
    const std::uint64_t scaled = m * kPowersOf10[static_cast<std::size_t>(6 - e)];
    auto whole = static_cast<std::uint32_t>(scaled >> shift);
    const std::uint64_t one = std::uint64_t{1} << shift;
    const std::uint64_t twiceRest = (scaled & (one - 1)) << 1;
    whole += static_cast<std::uint32_t>((twiceRest > one) | ((twiceRest == one) & (whole & 1)));
    if (whole == 10000000) {
        whole = 1000000;
        if (++e >= 7) {
            return nullptr;
        }
    }
    if (e < -4) {
        return nullptr;
    }
    // The seven digits as the bytes of one word, a '0' eighth: built in a register, since
    // bytes stored one by one and read as a word stall the load. The trailing zeros are then
    // the zero bytes above the first digit's.
    static_assert(std::endian::native == std::endian::little, "the first digit is the low byte");
    const auto pair = [](std::uint32_t n) {
        std::uint16_t twoDigits = 0;
        std::memcpy(&twoDigits, &kDigitPairs[2 * n], 2);
        return std::uint64_t{twoDigits};
    };
    const std::uint32_t high = whole / 10000;
    const std::uint32_t low = whole % 10000;
    const std::uint64_t digits = (std::uint64_t{'0'} + high / 100) | pair(high % 100) << 8 |
                                 pair(low / 100) << 24 | pair(low % 100) << 40 |
                                 std::uint64_t{'0'} << 56;
    const int count = 8 - std::countl_zero(digits ^ 0x3030303030303030ULL) / 8;
    if (value < 0) {
        *out++ = '-';
    }
    // Eight bytes are written at a time; the caller's buffer has room beyond the text.
    if (e < 0) {
        std::memcpy(out, "0.000", 5);
        std::memcpy(out + 1 - e, &digits, 8);
        return out + 1 - e + count;
    }
    const int wholeDigits = e + 1;
    std::memcpy(out, &digits, 8);
    if (count <= wholeDigits) {
        return out + wholeDigits;
    }
    out[wholeDigits] = '.';
    const std::uint64_t fraction = digits >> (8 * wholeDigits);
    std::memcpy(out + wholeDigits + 1, &fraction, 8);
    return out + count + 1;
}

// writeGeneral for any value: apart, so that the Singles' path saves no registers for it.
[[gnu::noinline]] char* writeAnyGeneral(char* buffer, double value, int precision) {
    if (precision >= 1 && precision <= 17 && std::isfinite(value) && value != 0.0) {
        if (char* end = writeFixedGeneral(buffer, value, precision)) {
            return end;
        }
    }
    return std::to_chars(buffer, buffer + 64, value, std::chars_format::general, precision).ptr;
}

}  // namespace

char* writeGeneral(char* buffer, double value, int precision) {
    if (precision == 7) {
        const auto single = static_cast<float>(value);
        if (static_cast<double>(single) == value) {
            if (char* end = writeSingleFixedGeneral(buffer, single)) {
                return end;
            }
        }
    }
    return writeAnyGeneral(buffer, value, precision);
}

}  // namespace automation

namespace automation::detail {

std::string generalText(double value, int significantDigits, std::string_view decimalSeparator) {
    if (value == 0.0) {
        return "0";
    }
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    std::array<char, 64> buffer{};
    const char* end = writeGeneral(buffer.data(), value, significantDigits);
    std::string text(static_cast<const char*>(buffer.data()), end);
    if (const std::size_t e = text.find('e'); e != std::string::npos) {
        text[e] = 'E';
    }
    if (decimalSeparator != ".") {
        if (const std::size_t point = text.find('.'); point != std::string::npos) {
            text.replace(point, 1, decimalSeparator);
        }
    }
    return text;
}

DecimalDigits decimalDigits(double value, int significantDigits) {
    DecimalDigits result;
    result.negative = std::signbit(value);
    if (value == 0.0 || !std::isfinite(value)) {
        return result;
    }
    // d.ddddde+XX
    std::array<char, 64> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                      std::chars_format::scientific, significantDigits - 1);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(written.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            result.digits += c;
        }
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    result.exponent = exponent + 1;
    while (!result.digits.empty() && result.digits.back() == '0') {
        result.digits.pop_back();
    }
    return result;
}

namespace {

// exactDecimal, here so that the plain reader has it inline.
inline std::optional<double> exactValue(std::uint64_t whole, long scale) {
    // A whole number up to 2^53 and a power of ten a double holds exactly give the correctly
    // rounded value in one operation, as the full reader would.
    constexpr long kExact = static_cast<long>(kExactPowersOf10.size()) - 1;
    if (whole == 0) {
        return 0.0;
    }
    if (whole > (std::uint64_t{1} << 53) || scale < -kExact || scale > kExact) {
        return std::nullopt;
    }
    return scale >= 0
               ? static_cast<double>(whole) * kExactPowersOf10[static_cast<std::size_t>(scale)]
               : static_cast<double>(whole) / kExactPowersOf10[static_cast<std::size_t>(-scale)];
}

}  // namespace

std::optional<double> exactDecimal(std::uint64_t whole, long scale) {
    return exactValue(whole, scale);
}

namespace {

// plainItem for texts of any length: leading zeros are no significant digits.
const char* longPlainDecimalItem(const char* p, const char* end, int separator, double& value) {
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p++ == '-';
    }
    std::uint64_t whole = 0;
    long fractionDigits = 0;
    int significant = 0;
    bool digit = false;
    bool afterPoint = false;
    for (; p != end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (d > 9) {
            if (*p == '.' && !afterPoint) {
                afterPoint = true;
                continue;
            }
            if (static_cast<unsigned char>(*p) == separator) {
                break;
            }
            return nullptr;
        }
        digit = true;
        fractionDigits += afterPoint ? 1 : 0;
        // Leading zeros are no significant digits.
        if (whole == 0 && d == 0) {
            continue;
        }
        if (++significant > 19) {
            return nullptr;
        }
        whole = whole * 10 + d;
    }
    if (!digit) {
        return nullptr;
    }
    const auto exact = exactValue(whole, -fractionDigits);
    if (!exact) {
        return nullptr;
    }
    value = (negative ? -*exact : *exact) + 0.0;
    return p;
}

// An item of at most seven digits and a point followed by the separator, within the eight
// bytes from p: the digits found and combined eight bytes at a time. Nothing for anything
// else, which the byte loop reads.
[[gnu::always_inline]] inline const char* shortPlainDecimalItem(const char* p, int separator,
                                                                std::uint64_t& whole,
                                                                int& fractionDigits) {
    static_assert(std::endian::native == std::endian::little, "the first byte is the low one");
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
    std::uint64_t block = 0;
    std::memcpy(&block, p, 8);
    // The high bit of every byte that is no digit: above '9', below '0' or above 0x7F.
    const std::uint64_t seven = block & kLow;
    const std::uint64_t nonDigits =
        ((seven + 0x4646464646464646ULL) | ~(seven + 0x5050505050505050ULL) | block) & kHigh;
    if (nonDigits == 0) {
        return nullptr;
    }
    const int wholeDigits = std::countr_zero(nonDigits) / 8;
    const auto byteAt = [&](int i) { return static_cast<unsigned char>(block >> (8 * i)); };
    int stop = wholeDigits;
    int fraction = 0;
    std::uint64_t digits = block & ((std::uint64_t{1} << (8 * wholeDigits)) - 1);
    if (byteAt(wholeDigits) == '.') {
        const std::uint64_t after = nonDigits & (nonDigits - 1);  // past the point
        if (after == 0) {
            return nullptr;
        }
        stop = std::countr_zero(after) / 8;
        fraction = stop - wholeDigits - 1;
        // The fraction's bytes moved down over the point.
        const std::uint64_t fractionBytes =
            (block >> (8 * (wholeDigits + 1))) & ((std::uint64_t{1} << (8 * fraction)) - 1);
        digits |= fractionBytes << (8 * wholeDigits);
    }
    const int count = wholeDigits + fraction;
    if (count == 0 || byteAt(stop) != separator) {
        return nullptr;
    }
    // The digits as the last of eight (zeros before them), first digit in the lowest byte,
    // combined in pairs, fours and eights.
    std::uint64_t v = (digits << (8 * (8 - count))) - (0x3030303030303030ULL << (8 * (8 - count)));
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    whole = v;
    fractionDigits = fraction;
    return p + stop;
}

// The plain decimal item from p up to the first separator byte (or end): the item's end, or
// null when the item is not plain. A separator above 255 matches no byte. Inline for the
// readers of long lists.
[[gnu::always_inline]] inline const char* plainItem(const char* p, const char* end, int separator,
                                                    double& value) {
    if (end - p >= 9) {
        const bool negative = *p == '-';
        const char* const digits = negative || *p == '+' ? p + 1 : p;
        std::uint64_t whole = 0;
        int fractionDigits = 0;
        if (const char* stop = shortPlainDecimalItem(digits, separator, whole, fractionDigits)) {
            const double exact = *exactValue(whole, -fractionDigits);  // seven digits at most
            value = (negative ? -exact : exact) + 0.0;
            return stop;
        }
    }
    // Up to 19 digits, the whole number fits 64 bits whatever they are: one loop for the
    // whole part and one for the fraction, nothing counted per digit. Longer texts (leading
    // zeros beyond that) are read digit by digit.
    const char* const start = p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p++ == '-';
    }
    const char* const digits = p;
    const char* const limit = end - digits > 19 ? digits + 19 : end;
    std::uint64_t whole = 0;
    unsigned d = 0;
    while (p != limit && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
        whole = whole * 10 + d;
        ++p;
    }
    const long wholeDigits = p - digits;
    long fractionDigits = 0;
    if (p != limit && *p == '.') {
        const char* const fraction = ++p;
        while (p != limit && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
            whole = whole * 10 + d;
            ++p;
        }
        fractionDigits = p - fraction;
    }
    if (p == limit && limit != end) {
        return longPlainDecimalItem(start, end, separator, value);
    }
    if (p != end && static_cast<unsigned char>(*p) != separator) {
        return nullptr;
    }
    if (wholeDigits + fractionDigits == 0) {
        return nullptr;  // no digit: "", "-", "." or "-."
    }
    const auto exact = exactValue(whole, -fractionDigits);
    if (!exact) {
        return nullptr;
    }
    value = (negative ? -*exact : *exact) + 0.0;
    return p;
}

}  // namespace

std::optional<double> plainDecimal(std::string_view text) {
    // An empty view may point nowhere: the null an item's reader returns for none.
    if (text.empty()) {
        return std::nullopt;
    }
    const char* const end = text.data() + text.size();
    double value = 0.0;
    // 256 is no byte: the whole text is read.
    if (plainItem(text.data(), end, 256, value) != end) {
        return std::nullopt;
    }
    return value;
}

double decimalToDouble(std::string_view mantissa, long exponent) {
    // Leading zeros tell nothing; count the places before the point of what is left to know
    // whether an out-of-range result is too large or too small.
    {
        std::uint64_t whole = 0;
        long fractionDigits = 0;
        bool afterPoint = false;
        bool plain = true;
        int significant = 0;
        for (const char c : mantissa) {
            if (c == '.') {
                afterPoint = true;
                continue;
            }
            if (whole == 0 && c == '0') {
                fractionDigits += afterPoint ? 1 : 0;
                continue;
            }
            if (++significant > 19) {
                plain = false;
                break;
            }
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
            fractionDigits += afterPoint ? 1 : 0;
        }
        constexpr long kFar = 1000;
        if (plain && exponent > -kFar && exponent < kFar) {
            if (const auto exact = exactDecimal(whole, exponent - fractionDigits)) {
                return *exact;
            }
        }
    }
    double value = 0.0;
    std::from_chars_result result{};
    if (exponent == 0) {
        result = std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), value);
    } else {
        std::string text(mantissa);
        text += 'e';
        text += std::to_string(exponent);
        result = std::from_chars(text.data(), text.data() + text.size(), value);
    }
    if (result.ec == std::errc::result_out_of_range) {
        long magnitude = exponent;
        const std::size_t point = mantissa.find('.');
        const std::string_view whole = mantissa.substr(0, point);
        const std::size_t firstWhole = whole.find_first_not_of('0');
        if (firstWhole != std::string_view::npos) {
            magnitude += static_cast<long>(whole.size() - firstWhole);
        } else if (point != std::string_view::npos) {
            const std::string_view fraction = mantissa.substr(point + 1);
            magnitude -= static_cast<long>(fraction.find_first_not_of('0'));
        }
        if (magnitude > 0) {
            raise(err::kOverflow);
        }
        return 0.0;
    }
    if (result.ec != std::errc()) {
        return 0.0;
    }
    return value;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

std::optional<double> parseLocaleNumber(std::string_view text, const LocaleSettings& locale) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (const int base = radixPrefix(text); base != 0) {
        const std::string_view digits = text.substr(2);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                           [&](char c) { return isDigitOf(c, base); })) {
            return std::nullopt;
        }
        return radixDigitsToNumber(digits, base);
    }
    std::size_t pos = 0;
    const bool negative = readSign(text, pos);
    std::string mantissa;
    bool anyDigit = false;
    bool inFraction = false;
    const std::string_view decimal = locale.decimalSeparator;
    const std::string_view thousands = locale.thousandsSeparator;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            mantissa += c;
            anyDigit = true;
            ++pos;
        } else if (!inFraction && !decimal.empty() && text.substr(pos).starts_with(decimal)) {
            mantissa += '.';
            inFraction = true;
            pos += decimal.size();
        } else if (!inFraction && anyDigit && !thousands.empty() &&
                   text.substr(pos).starts_with(thousands)) {
            pos += thousands.size();
        } else {
            break;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    long exponent = 0;
    if (!readExponent(text, pos, exponent)) {
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    const double value = decimalToDouble(mantissa, exponent);
    return negative ? -value : value;
}

int radixPrefix(std::string_view text) {
    if (text.size() < 2 || text[0] != '&') {
        return 0;
    }
    switch (text[1]) {
        case 'H':
        case 'h':
            return 16;
        case 'O':
        case 'o':
            return 8;
        default:
            return 0;
    }
}

bool readSign(std::string_view text, std::size_t& pos) {
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        return text[pos++] == '-';
    }
    return false;
}

bool readExponent(std::string_view text, std::size_t& pos, long& exponent) {
    exponent = 0;
    if (pos >= text.size() ||
        (text[pos] != 'E' && text[pos] != 'e' && text[pos] != 'D' && text[pos] != 'd')) {
        return true;
    }
    ++pos;
    const bool negative = readSign(text, pos);
    const std::size_t first = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        if (exponent < 100000) {  // beyond any double either way
            exponent = exponent * 10 + (text[pos] - '0');
        }
    }
    if (negative) {
        exponent = -exponent;
    }
    return pos != first;
}

double radixDigitsToNumber(std::string_view digits, int base) {
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(c, base));
        if (value > UINT32_MAX) {
            raise(err::kOverflow);
        }
    }
    if (value <= UINT16_MAX) {
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    }
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace automation::detail

namespace automation {

const char* readPlainSingleItems(const char* begin, const char* end, char separator,
                                 std::vector<float>& values) {
    const int stop = static_cast<unsigned char>(separator);
    std::size_t count = 0;  // items read here
    for (const char* item = begin;;) {
        double value = 0.0;
        const char* next = detail::plainItem(item, end, stop, value);
        if (next == nullptr || !(std::fabs(value) <= static_cast<double>(FLT_MAX))) {
            return item;
        }
        if (values.size() == values.capacity()) {
            // Room for the rest, judged by the items read so far: a list grows once.
            const auto read = static_cast<std::size_t>(item - begin);
            const auto rest = static_cast<std::size_t>(end - item);
            values.reserve(values.size() + 16 + (count == 0 ? rest / 4 : rest * count / read));
        }
        values.push_back(static_cast<float>(value));
        ++count;
        if (next == end) {
            return nullptr;
        }
        item = next + 1;
    }
}

void appendSingleTexts(std::string& text, std::span<const float> numbers, char separator) {
    // Written a block at a time into room on the stack and appended from there: a Single's
    // text is at most 14 characters, and writeGeneral wants 64 free after the last.
    constexpr std::size_t kBlock = 256;
    constexpr std::size_t kLongest = 16;
    char room[kBlock * kLongest + 64];
    text.reserve(text.size() + numbers.size() * 8);
    for (std::size_t first = 0; first < numbers.size(); first += kBlock) {
        char* out = room;
        const std::size_t last = std::min(numbers.size(), first + kBlock);
        for (std::size_t i = first; i < last; ++i) {
            if (i > 0) {
                *out++ = separator;
            }
            const float number = numbers[i];
            if (number == 0.0F) {
                *out++ = '0';  // a negative zero too
            } else if (char* end = writeSingleFixedGeneral(out, number)) {
                out = end;
            } else {
                out = writeAnyGeneral(out, number, 7);
            }
        }
        text.append(room, out);
    }
}

}  // namespace automation
