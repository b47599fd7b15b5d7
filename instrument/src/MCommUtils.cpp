/*
 * Collects the helpers the instrument windows share: translated texts, number and name conversion,
 * detector display names, and cursor and topmost handling. Calibration constants are split into
 * mantissa and exponent and written with seven digits, so they read the same whatever the locale.
 * Device names travel as code-page bytes, ended by a zero when shorter than their field. Checks
 * that may meet bad input or a missing setting record the error and answer false rather than
 * throw.
 */
#include "instrument/MCommUtils.h"

#include "instrument/LibraryState.h"

#include <cmath>
#include <cstdio>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Form.h>
#include <forms/WindowPlacement.h>
#include <host/LanguageService.h>
#include <host/RegistryAccess.h>

namespace instrument {

namespace {
// A double written with at most seven significant digits, "." as separator, no trailing
// zeros: the digits a single-precision value carries, whatever the locale.
std::string sevenDigits(double value) {
    return automation::generalNumberText(sevenDigitValue(value), ".");
}

std::string signedExponent(std::int32_t e) {
    char buffer[16];
    // The sign is written apart from the digits, so -7 gives "-07" and 12 gives "+12".
    std::snprintf(buffer, sizeof buffer, "%c%02d", e >= 0 ? '+' : '-', e >= 0 ? e : -e);
    return buffer;
}
}  // namespace

std::string T(const std::string& key) {
    return host::languageService().GetText("Halvex", key);
}

std::string T(const std::string& key, const std::string& argument) {
    return host::languageService().GetText("Halvex", key, {automation::Variant(argument)});
}

double sevenDigitValue(double value) {
    if (!std::isfinite(value)) {
        return value;
    }
    char buffer[64];
    // Writing and reading back drops the digits a float does not carry: 0.1f widened to double is
    // about 0.100000001 and comes back as 0.1.
    const char* end = automation::writeGeneral(buffer, value, 7);
    return automation::Val(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

bool IsPositiveNumber(const std::string& text) {
    try {
        const automation::Variant value(text);
        // CDbl runs only for text judged numeric; if it still overflows, the handler below answers
        // false.
        return automation::IsNumeric(value) && !text.empty() && automation::CDbl(value) > 0;
    } catch (...) {
        automation::recordIfFault();
        return false;
    }
}

bool IsSelfTestPassed(const DetectorInfo& record) {
    for (const std::uint16_t result : record.SelfTest.Results) {
        // One zero result fails the whole self test.
        if (result == 0) {
            return false;
        }
    }
    return true;
}

void CenterCursorOnWindow(std::int32_t hWnd) {
    const auto rect = forms::windowRect(hWnd);
    if (!rect) {
        return;
    }
    forms::setCursorPosition(rect->left + (rect->right - rect->left) / 2,
                             rect->top + (rect->bottom - rect->top) / 2);
}

std::string ByteArrayToString(std::span<const std::uint8_t> bytes) {
    std::string raw;
    for (const std::uint8_t b : bytes) {
        // A name that fills its field has no zero and is read to the end of the span.
        if (b == 0) {
            break;
        }
        raw.push_back(static_cast<char>(b));
    }
    return automation::Trim(automation::fromCodePage(raw));
}

std::string ByteArrayToString(std::span<const char> bytes) {
    return ByteArrayToString(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void StringToByteArray(const std::string& text, std::uint8_t length,
                       std::span<std::uint8_t> bytes) {
    const std::string converted = automation::toCodePage(text);
    for (std::size_t i = 0; i < length; ++i) {
        if (i >= bytes.size()) {
            return;
        }
        // Text shorter than length is padded with zeros, so no old bytes remain: "AB" with length
        // 10 gives two letters and eight zeros. Longer text is cut, and then no zero ends it.
        bytes[i] = i < converted.size() ? static_cast<std::uint8_t>(converted[i]) : 0;
    }
}

std::string SplitCalConstant(float value, std::string& mantissa, std::string& exponent) {
    // Zero has no logarithm, so it gets a fixed text here, and infinity and NaN share it.
    if (value == 0 || !std::isfinite(value)) {
        mantissa = "0";
        exponent = "+00";
    } else {
        const double v = value;
        // For 0.025 the logarithm is about -1.6, so e is -2 and the mantissa 2.5, written "2.5"
        // and "-02". The absolute value lets negative constants through, with the sign kept in the
        // mantissa.
        auto e = static_cast<std::int32_t>(std::floor(std::log10(std::fabs(v))));
        double m = v / std::pow(10.0, e);
        // Rounding in log10 or pow can put the mantissa just outside 1 to 10 near a power of ten;
        // one step of e brings it back.
        if (std::fabs(m) >= 10) {
            ++e;
            m = v / std::pow(10.0, e);
        } else if (std::fabs(m) < 1) {
            --e;
            m = v / std::pow(10.0, e);
        }
        mantissa = sevenDigits(m);
        exponent = signedExponent(e);
        if (e > 20 || e < -20) {
            LimitExponent(mantissa, exponent);
        }
    }
    return mantissa + T("25246::E") + exponent;
}

void LimitExponent(std::string& mantissa, std::string& exponent) {
    auto e = static_cast<std::int32_t>(automation::Val(exponent));
    double m = automation::Val(mantissa);
    if (e > 20) {
        // The value stays the same while the exponent comes down to 20: "3" with "+25" becomes
        // "300000" with "+20".
        for (; e > 20; --e) {
            m *= 10;
        }
        exponent = "+20";
    } else if (e < -20) {
        // The same the other way: "3" with "-22" becomes "0.03" with "-20".
        for (; e < -20; ++e) {
            m *= 0.1;
        }
        exponent = "-20";
    } else {
        return;
    }
    mantissa = sevenDigits(m);
}

bool IsAllowedNameKey(std::int16_t keyCode) {
    // Besides these signs, digits and unaccented letters, 8 admits backspace and 32 the space.
    return keyCode == '-' || keyCode == '/' || keyCode == ':' || keyCode == '.' ||
           (keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z') ||
           (keyCode >= 'a' && keyCode <= 'z') || keyCode == 8 || keyCode == 32;
}

std::string GetDetectorDisplayName(const DetectorInfo& record, std::int32_t part) {
    // An entry without a positive ID is a blank place in the list and has no name.
    if (signedId(record) <= 0) {
        return {};
    }
    const std::string serial = std::to_string(static_cast<std::int32_t>(record.RawSerial));
    const std::string ptb = record.VariantFlag != 0 ? T("25708::PTB ") : std::string();
    const auto kind = record.Kind;
    std::string detectorPart;
    if (kind == 1 || kind == 4) {
        detectorPart = T("25703::HalvexWD ") + ptb + serial;
    } else if (kind == 3 || kind == 5) {
        detectorPart = T("25704::Tavrin ") + ptb + serial;
    }
    // Kinds 4 and 5 carry both a detector and a mAs part, so part chooses one of them and another
    // value joins both. Asking for a part the kind does not have falls through to the end: kind 1
    // with part 2 still gives its detector name.
    if (part == 1 && (kind == 1 || kind == 3 || kind == 4 || kind == 5)) {
        return detectorPart;
    }
    std::string masPart;
    if (kind == 4) {
        masPart = T("25706::HalvexWD mAs ") + serial;
    } else if (kind == 5) {
        masPart = T("25707::Tavrin mAs ") + serial;
    } else if (kind == 2) {
        masPart = T("25705::mAs ") + serial;
    }
    if (part == 2 && (kind == 2 || kind == 4 || kind == 5)) {
        return masPart;
    }
    return masPart.empty() ? detectorPart : detectorPart + "," + masPart;
}

void MakeFormTopmost(forms::Form& form) {
    form.TopMost(true);
}

bool IsTestGuideTopmost() {
    try {
        host::RegistryAccess registry;
        registry.OpenKey(host::HKEY_LOCAL_MACHINE, kTestGuideSettingsKey);
        const automation::Variant value = registry.GetValue(kTestGuideSettingsValue);
        if (value.type() != automation::VarType::Long) {
            return false;
        }
        const std::int32_t setting = value.toLong();
        // So 4 and 9 count as topmost, while 5 and 8 do not. A value of another type, or an error
        // while reading, counts as not topmost.
        return setting == 4 || setting > 8;
    } catch (...) {
        automation::recordIfFault();
        return false;
    }
}

}  // namespace instrument
