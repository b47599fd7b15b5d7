/*
 * Shared helpers that turn settings into texts and codes, read and compare numbers, judge readings
 * and merge test comments. Each coded setting has a table, a ValueSet, and the small public
 * functions only bind that table to textOf, codeOf or fromCode. Texts come from the report when
 * one is given and otherwise from the language service. Number parsing accepts a comma or a point
 * whatever the locale, while LocalizeDecimal and IsAllowedNumericKey follow it. The flags with
 * setters and getters are process-wide.
 */
#include "testlib/MMiscUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/FormatService.h>
#include <host/IReport.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>
#include <host/RegistryAccess.h>
#include <platform/decimal.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/MLanguageID.h"
#include "testlib/TestIds.h"

namespace testlib {

// Begins a comment written by mergeTestComment, which looks for it to tell its own comments from
// plain ones. Changing it would make comments already saved look plain.
const char* const CommentOverrideMarker =
    "\xC2\xAC\xC2\xA7\xC2\xAC\xC2\xB6\xC2\xAC\xC3\x86\xC2\xAC";
const char* const kPlugInRegistryKey = "Software\\Quelt\\ovant\\Halvex";

namespace {

// One value of a value set: its text key (a second key joined with "*" for a two-part text)
// and the code it is saved under.
struct ValueRow {
    std::int32_t value;
    const char* key;
    const char* code;
    // Null for a one-part text; textOf then adds no "*".
    const char* secondKey = nullptr;
};

// A value set: its rows, the row of any other value and the value of any other code.
struct ValueSet {
    std::span<const ValueRow> rows;
    ValueRow other;
    // A value, not a code, despite the name: fromCode returns it when no row has the code.
    std::int32_t otherCode;
};

// Value and code are separate numberings: value 2 is saved as "3", and code 3 reads back as value
// 2. Mixing them up would swap MAMMO and FLUORO.
constexpr std::array<ValueRow, 4> kModeRows{{{1, "22465::RADIO", "1"},
                                             {2, "22466::MAMMO", "3"},
                                             {3, "22464::FLUORO", "2"},
                                             {4, "22467::DENTAL", "4"}}};
constexpr std::array<ValueRow, 3> kSettingsRows{
    {{1, "22469::AUTO", "1"}, {2, "22470::MANUAL", "2"}, {3, "22471::DEFAULT", "3"}}};
constexpr std::array<ValueRow, 2> kExposureRows{{{1, "22020::R", "1"}, {2, "22021::Gy", "2"}}};
constexpr std::array<ValueRow, 4> kRateRows{{{1, "22022::Sec", "1"},
                                             {2, "22023::Min", "2"},
                                             {3, "22024::Hour", "3"},
                                             {4, "22025::Pulse", "4"}}};
constexpr std::array<ValueRow, 2> kFluoroRows{{{1, "22028::Cont", "1"}, {2, "22029::Pulsed", "2"}}};
constexpr std::array<ValueRow, 2> kTimeRows{{{1, "22142::mSec", "1"}, {2, "22027::Pulses", "2"}}};
constexpr std::array<ValueRow, 2> kDelayRows{{{1, "22235::True", "1"}, {0, "22236::False", "0"}}};
constexpr std::array<ValueRow, 2> kGeneratorRows{
    {{1, "22103::mAs", "1"}, {2, "22110::mA", "2", "22136::Time"}}};
// The codes run against the values here: value 1 is saved as "2" and value 2 as "1".
constexpr std::array<ValueRow, 2> kSddRows{
    {{1, "22101::Inches", "2"}, {2, "22102::Centimeters", "1"}}};
constexpr std::array<ValueRow, 1> kFocalRows{{{1, "23001::Large", "1"}}};

const ValueSet kMode{kModeRows, kModeRows[0], 1};
const ValueSet kSettings{kSettingsRows, kSettingsRows[0], 1};
const ValueSet kExposure{kExposureRows, kExposureRows[0], 1};
const ValueSet kRate{kRateRows, kRateRows[0], 1};
const ValueSet kFluoro{kFluoroRows, kFluoroRows[0], 1};
const ValueSet kTime{kTimeRows, kTimeRows[0], 1};
const ValueSet kDelay{kDelayRows, kDelayRows[1], 0};
const ValueSet kGenerator{kGeneratorRows, kGeneratorRows[0], 1};
const ValueSet kSdd{kSddRows, kSddRows[1], 2};
// The second setting has no row of its own. Any value but 1 gets the "2" row and any code but 1
// reads as 2, so the pair still survives saving and loading.
const ValueSet kFocal{kFocalRows, {2, "23002::Small", "2"}, 2};

// The reference points into the set or its row table; the sets here are static, so it stays valid.
const ValueRow& rowOf(const ValueSet& set, std::int32_t value) {
    for (const ValueRow& row : set.rows) {
        if (row.value == value) {
            return row;
        }
    }
    return set.other;
}

// An error in either lookup gives an empty text, so callers need no handling of their own.
std::string lookUp(const std::string& key, const ReportPtr& report) {
    std::string text;
    automation::skipOnError([&] {
        text =
            report ? report->GetText("Halvex", key, {}) : LanguageService().GetText("Halvex", key);
    });
    return text;
}

std::string textOf(const ValueSet& set, std::int32_t value, const ReportPtr& report) {
    const ValueRow& row = rowOf(set, value);
    std::string text = lookUp(row.key, report);
    if (row.secondKey != nullptr) {
        text += "*" + lookUp(row.secondKey, report);
    }
    return text;
}

// With a report this returns the readable text instead of the code, so only the result without a
// report can be read back through fromCode.
std::string codeOf(const ValueSet& set, std::int32_t value, const ReportPtr& report) {
    return report ? textOf(set, value, report) : std::string(rowOf(set, value).code);
}

std::int32_t fromCode(const ValueSet& set, std::int32_t code) {
    // Codes are compared as decimal text because the rows hold them as strings. For kMode, code 3
    // becomes "3" and gives value 2, while code 9 matches no row and gives otherCode, 1.
    const std::string text = std::to_string(code);
    for (const ValueRow& row : set.rows) {
        if (text == row.code) {
            return row.value;
        }
    }
    return set.otherCode;
}

std::string unitText(std::span<const char* const> keys, std::int32_t unit) {
    // Units count from 0 here, unlike the rows above, and an unknown one gives an empty text, not
    // a default. The sign is tested first because a negative number would turn into a huge index
    // in the cast.
    if (unit < 0 || static_cast<std::size_t>(unit) >= keys.size()) {
        return {};
    }
    return lookUp(keys[static_cast<std::size_t>(unit)], nullptr);
}

constexpr std::array<const char*, 6> kPressureKeys{"25105::inHg", "25106::mmHg", "25107::mbar",
                                                   "25108::hPa",  "25109::feet", "25110::meter"};
constexpr std::array<const char*, 3> kTemperatureKeys{
    "25102::\xC2\xB0"
    "C",
    "25103::\xC2\xB0"
    "F",
    "25104::K"};
constexpr std::array<const char*, 3> kDoseKeys{"25114::R", "25115::Gy", "25121::C"};
constexpr std::array<const char*, 4> kDoseRateKeys{"25116::/Sec", "25117::/Min", "25118::/Hour",
                                                   "25119::/Pulse"};

// Minutes from the plug-in's key as milliseconds; fallback for anything unusable.
std::int32_t timeoutFromRegistry(const char* name, std::int32_t fallback) {
    std::int64_t ms = 0;
    automation::skipOnError([&] {
        host::RegistryAccess registry;
        registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPlugInRegistryKey);
        if (registry.ValueCount() > 0) {
            // Widened to 64 bits before multiplying, so a large number of minutes cannot overflow
            // ahead of the range check.
            ms = std::int64_t{automation::CLng(registry.GetValue(name))} * 60 * 1000;
        }
    });
    // Covers a failed read too, since ms is then still 0. The largest usable setting is 35791
    // minutes, 2147460000 ms; 35792 exceeds the 32-bit limit and gives the fallback.
    if (ms <= 0 || ms > std::numeric_limits<std::int32_t>::max()) {
        return fallback;
    }
    return static_cast<std::int32_t>(ms);
}

// Independent flags that start as false and last as long as the process; only the setters below
// change them.
bool gRemainingNA = false;
bool gRemainingSkipped = false;
bool gRunInProgress = false;
bool gPopupMenuOpen = false;

}  // namespace

// From here to FocalSpotFromCode, Text gives the wording, Code the saved form and FromCode the
// value of a saved code. A new or changed setting belongs in the tables, not in these functions.
std::string DetectorModeText(std::int32_t v, const ReportPtr& r) {
    return textOf(kMode, v, r);
}
std::string DetectorModeCode(std::int32_t v, const ReportPtr& r) {
    return codeOf(kMode, v, r);
}
std::int32_t DetectorModeFromCode(std::int32_t code) {
    return fromCode(kMode, code);
}
std::string DetectorSettingsText(std::int32_t v, const ReportPtr& r) {
    return textOf(kSettings, v, r);
}
std::string DetectorSettingsCode(std::int32_t v, const ReportPtr& r) {
    return codeOf(kSettings, v, r);
}
std::int32_t DetectorSettingsFromCode(std::int32_t code) {
    return fromCode(kSettings, code);
}
std::string ExposureUnitText(std::int32_t v, const ReportPtr& r) {
    return textOf(kExposure, v, r);
}
std::string ExposureUnitCode(std::int32_t v, const ReportPtr& r) {
    return codeOf(kExposure, v, r);
}
std::int32_t ExposureUnitFromCode(std::int32_t code) {
    return fromCode(kExposure, code);
}
std::string ExposureRateUnitText(std::int32_t v, const ReportPtr& r) {
    return textOf(kRate, v, r);
}
std::string ExposureRateUnitCode(std::int32_t v, const ReportPtr& r) {
    return codeOf(kRate, v, r);
}
std::int32_t ExposureRateUnitFromCode(std::int32_t code) {
    return fromCode(kRate, code);
}
std::string FluoroTypeText(std::int32_t v, const ReportPtr& r) {
    return textOf(kFluoro, v, r);
}
std::string FluoroTypeCode(std::int32_t v, const ReportPtr& r) {
    return codeOf(kFluoro, v, r);
}
std::int32_t FluoroTypeFromCode(std::int32_t code) {
    return fromCode(kFluoro, code);
}
std::string TimeUnitText(std::int32_t v, const ReportPtr& r) {
    return textOf(kTime, v, r);
}
std::string TimeUnitCode(std::int32_t v, const ReportPtr& r) {
    return codeOf(kTime, v, r);
}
std::int32_t TimeUnitFromCode(std::int32_t code) {
    return fromCode(kTime, code);
}
std::string IncludeDelayText(bool v, const ReportPtr& r) {
    return textOf(kDelay, v ? 1 : 0, r);
}
std::string IncludeDelayCode(bool v, const ReportPtr& r) {
    return codeOf(kDelay, v ? 1 : 0, r);
}
// fromCode gives 0 for an unknown code, so anything but code 1 reads as false.
bool IncludeDelayFromCode(std::int32_t code) {
    return fromCode(kDelay, code) == 1;
}
std::string GeneratorSetupText(std::int32_t v, const ReportPtr& r) {
    return textOf(kGenerator, v, r);
}
std::string GeneratorSetupCode(std::int32_t v, const ReportPtr& r) {
    return codeOf(kGenerator, v, r);
}
std::int32_t GeneratorSetupFromCode(std::int32_t code) {
    return fromCode(kGenerator, code);
}
std::string SDDUnitText(std::int32_t v, const ReportPtr& r) {
    return textOf(kSdd, v, r);
}
std::string SDDUnitCode(std::int32_t v, const ReportPtr& r) {
    return codeOf(kSdd, v, r);
}
std::int32_t SDDUnitFromCode(std::int32_t code) {
    return fromCode(kSdd, code);
}
std::string FocalSpotCode(std::int32_t v, const ReportPtr& r) {
    return codeOf(kFocal, v, r);
}
std::int32_t FocalSpotFromCode(std::int32_t code) {
    return fromCode(kFocal, code);
}

std::string TVPressureUnitText(std::int32_t unit) {
    return unitText(kPressureKeys, unit);
}
std::string TVTemperatureUnitText(std::int32_t unit) {
    return unitText(kTemperatureKeys, unit);
}
std::string TVDoseUnitText(std::int32_t unit) {
    return unitText(kDoseKeys, unit);
}
std::string TVDoseRateUnitText(std::int32_t unit) {
    return unitText(kDoseRateKeys, unit);
}
// Dose unit 2 with rate unit 0, or one outside the table, gives the single text for "A"; with rate
// units 1 to 3 it is joined from two parts like the other dose units. Dose unit 1 with rate unit 1
// joins the texts of "25115::Gy" and "25117::/Min".
std::string TVRateUnitText(std::int32_t doseUnit, std::int32_t rateUnit) {
    // A dosimeter counting its charge per minute, hour or pulse sends it so.
    return doseUnit == 2 && (rateUnit < 1 || rateUnit > 3)
               ? lookUp("25120::A", nullptr)
               : TVDoseUnitText(doseUnit) + TVDoseRateUnitText(rateUnit);
}

// Returns a text key, not a translated text. Only mode 3 looks at rateUnit, which counts from 1; a
// number outside 1 to 4 falls back to the first row. Mode 3, exposure 2 and rateUnit 2 give
// "23176::mGy/min".
std::string DetectorRateUnitKey(std::int32_t mode, std::int32_t exposure, std::int32_t rateUnit) {
    const bool roentgen = exposure == 1;
    if (mode != 3) {
        return roentgen ? "23169::mR/sec" : "23170::uGy/sec";
    }
    static constexpr std::array<const char*, 4> kR{"23171::R/sec", "23172::R/min", "23173::R/hr",
                                                   "23174::R/pulse"};
    static constexpr std::array<const char*, 4> kG{"23175::mGy/sec", "23176::mGy/min",
                                                   "23177::mGy/hr", "23178::mGy/pulse"};
    const std::size_t at =
        rateUnit >= 1 && rateUnit <= 4 ? static_cast<std::size_t>(rateUnit - 1) : 0;
    return roentgen ? kR[at] : kG[at];
}

// Mode 3 ignores timeUnit; in the other modes, any unit but 1 counts as pulses.
std::string DetectorTimeUnitKey(std::int32_t mode, std::int32_t timeUnit) {
    return mode == 3 ? "22209::sec" : timeUnit == 1 ? "22012::ms" : "22027::Pulses";
}

// Fixed words and not translated ones, because mergeTestComment writes them into the saved
// comment.
std::string BooleanText(bool value) {
    return value ? "True" : "False";
}

bool sameText(const std::string& a, const std::string& b) {
    return automation::StrComp(a, b, automation::CompareMode::Text) == 0;
}

bool ReadsAsFlag(std::string_view text) {
    // The common spellings are settled here without parsing. Blank text counts as a flag, and so
    // does an empty one, for which find_first_not_of also returns npos.
    if (text == "0" || text == "1" || text.find_first_not_of(" \t\n\r") == std::string_view::npos) {
        return true;
    }
    const auto number = host::FormatService::TextToNumber(text);
    return number && (*number == 0 || *number == 1);
}

// Reads a number whatever the locale and returns 0 when the conversion fails, so the caller cannot
// tell that from a real 0; ReadInvariantNumber can. A comma is a decimal point, never a thousands
// separator: "12,5%" becomes "12.5", and "1,234" reads as 1.234.
double ParseInvariantNumber(std::string_view text) {
    // Most texts are plain decimals: neither "," nor "%" to take out.
    if (const auto plain = automation::readPlainDecimal(text)) {
        return *plain;
    }
    double result = 0;
    automation::skipOnError([&] {
        // Most texts are already invariant and are read in place.
        if (text.find_first_of(",%") == std::string::npos) {
            result = automation::Val(text);
            return;
        }
        std::string invariant;
        invariant.reserve(text.size());
        for (char c : text) {
            if (c == ',') {
                invariant += '.';
            } else if (c != '%') {
                invariant += c;
            }
        }
        result = automation::Val(invariant);
    });
    return result;
}

// The strict counterpart of ParseInvariantNumber: the same treatment of "," and "%", but blank
// text gives nullopt instead of 0.
std::optional<double> ReadInvariantNumber(std::string_view text) {
    std::string invariant;
    invariant.reserve(text.size());
    for (const char c : text) {
        if (c == ',') {
            invariant += '.';
        } else if (c != '%') {
            invariant += c;
        }
    }
    // Trimmed only after the "%" is gone, because removing it can leave a blank at the end: "5 %"
    // becomes "5 " and then "5".
    const std::size_t first = invariant.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t last = invariant.find_last_not_of(" \t");
    return platform::readDecimal(std::string_view(invariant).substr(first, last - first + 1),
                                 platform::PlusSign::taken);
}

double StandardDeviation(const automation::Array<std::string>& values) {
    const std::int32_t first = values.LBound();
    const std::int32_t last = values.UBound();
    std::vector<double> numbers;
    // Computed in 64 bits so that extreme bounds cannot overflow; an empty array, whose upper
    // bound lies below its lower one, reserves nothing.
    numbers.reserve(
        static_cast<std::size_t>(std::max<std::int64_t>(0, std::int64_t{last} - first + 1)));
    for (std::int32_t i = first; i <= last; ++i) {
        numbers.push_back(ParseInvariantNumber(values(i)));
    }
    return StandardDeviation(numbers);
}

// Sample standard deviation, dividing by n - 1. For 2, 4 and 6 the mean is 4, the squares add up
// to 8, and the root of 8 / 2 is 2. Fewer than two values give 0, which also keeps the divisor
// from being zero.
double StandardDeviation(std::span<const double> values) {
    const std::size_t n = values.size();
    if (n < 2) {
        return 0;
    }
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    for (double v : values) {
        const double d = v - mean;
        squares += d * d;
    }
    const double result = std::sqrt(squares / static_cast<double>(n - 1));
    // Very large, infinite or NaN input ends here as an overflow error instead of being passed on
    // as a result.
    if (!std::isfinite(result)) {
        automation::raise(automation::err::kOverflow);
    }
    return result;
}

// Rounds to the longer fraction of the two texts, which removes binary noise from the subtraction.
// InStr counts from 1, so "1.25" has 4 - 2 = 2 places and "1.1" has 3 - 2 = 1; their difference is
// rounded to 2 places, 0.15. The result is written by CStr and so follows the locale's decimal
// sign.
std::string RoundedDifference(const std::string& a, const std::string& b) {
    const auto decimals = [](const std::string& text) {
        const std::int32_t dot = automation::InStr(text, ".");
        const std::int32_t length = automation::Len(text);
        return dot > 0 ? length - dot : length;
    };
    const std::int32_t n = std::max(decimals(a), decimals(b));
    const double d = automation::Round(ParseInvariantNumber(a) - ParseInvariantNumber(b), n);
    return automation::CStr(d);
}

double DecimalDifference(double a, double b) {
    // The places of a number's decimal text; none to round at when it has an exponent.
    const auto decimals = [](double value) -> std::optional<std::int32_t> {
        const std::string text = automation::generalNumberText(value, ".");
        if (text.find_first_of("eE") != std::string::npos) {
            return std::nullopt;
        }
        const auto dot = text.find('.');
        return dot == std::string::npos ? 0 : static_cast<std::int32_t>(text.size() - dot - 1);
    };
    const double difference = a - b;
    const auto da = decimals(a);
    const auto db = decimals(b);
    // With no usable count of places, or an infinite or NaN difference, the plain difference is
    // returned unrounded.
    if (!std::isfinite(difference) || !da || !db) {
        return difference;
    }
    return automation::Round(difference, std::max(*da, *db));
}

bool LocaleUsesDecimalComma() {
    // CStr writes the locale's decimal sign, so formatting a sample number reveals it. Nothing is
    // cached; each call formats anew.
    return automation::CStr(1.2).find(',') != std::string::npos;
}

// Replaces every point or comma, so the text must hold no thousands separators: with a decimal
// comma, "1.234,5" would become "1,234,5".
std::string LocalizeDecimal(const std::string& text) {
    return LocaleUsesDecimalComma() ? automation::Replace(text, ".", ",")
                                    : automation::Replace(text, ",", ".");
}

bool IsAllowedNumericKey(std::int16_t& keyCode) {
    // The numbers are character codes. The comma, 44, depends on the locale, while the point, 46,
    // passes in every locale; a minus sign, 45, is refused.
    if (keyCode == 44) {
        return LocaleUsesDecimalComma();
    }
    return (keyCode >= 48 && keyCode <= 57) || keyCode == 8 || keyCode == 46;
}

namespace {

// A number as written (digits with a sign, point, comma or exponent): never a mark, and known
// without looking the marks up.
bool numberShaped(std::string_view text) {
    return text.find_first_of("0123456789") != std::string_view::npos &&
           text.find_first_not_of("0123456789+-.,eE") == std::string_view::npos;
}

}  // namespace

bool IsInRangeReading(const std::string& text) {
    // The order saves work: building ReadingMarks looks up two texts, so empty and number-like
    // texts are settled first. To test many texts, keep one ReadingMarks and call its IsInRange.
    return text.empty() || numberShaped(text) || ReadingMarks().IsInRange(text);
}

ReadingMarks::ReadingMarks()
    : overRange_(HalvexText(kOverRangeKey)), underRange_(HalvexText(kUnderRangeKey)) {}

// Compares the whole text, ignoring case, with the translated marks and then with their keys, so a
// mark is recognised in either form. Any other text counts as in range, even if it is no number.
bool ReadingMarks::IsInRange(const std::string& text) const {
    for (const std::string* mark : {&overRange_, &underRange_}) {
        // A mark whose lookup failed marks nothing.
        if (!mark->empty() &&
            automation::StrComp(text, *mark, automation::CompareMode::Text) == 0) {
            return false;
        }
    }
    // A saved value holds the mark as its text key (and keeps it in the object after the
    // save): it is the same mark, never the number before its colons.
    for (const char* key : {kOverRangeKey, kUnderRangeKey}) {
        if (automation::StrComp(text, key, automation::CompareMode::Text) == 0) {
            return false;
        }
    }
    return true;
}

bool IsMainMeasurement(const std::string& name) {
    for (const char* main : {"kVp Avg", "kVp Max", "kV PPV", "Exposure", "Exposure Rate",
                             "Exposure Time", "Exposure In Pulses", "HVL"}) {
        // An exact comparison, case included: "hvl" is not a main measurement.
        if (name == main) {
            return true;
        }
    }
    return false;
}

std::string ReportIndent() {
    return "      ";
}

// The registry value is in minutes, but the fallback is in milliseconds: 300000 is 5 minutes, and
// the 1200000 below is 20.
std::int32_t GetSleepTimeout() {
    return timeoutFromRegistry("SleepTimeOut", 300000);
}
std::int32_t GetShutdownTimeout() {
    return timeoutFromRegistry("ShutdownTimeout", 1200000);
}

void SetRemainingNA(bool value) {
    gRemainingNA = value;
}
bool GetRemainingNA() {
    return gRemainingNA;
}
void SetRemainingSkipped(bool value) {
    gRemainingSkipped = value;
}
bool GetRemainingSkipped() {
    return gRemainingSkipped;
}
bool RunInProgress() {
    return gRunInProgress;
}
void RunInProgress(bool value) {
    gRunInProgress = value;
}
bool PopupMenuOpen() {
    return gPopupMenuOpen;
}
void PopupMenuOpen(bool value) {
    gPopupMenuOpen = value;
}

namespace {

// The merge itself, the same for the instrument and the survey configuration.
template <typename Config>
void mergeTestComment(const std::shared_ptr<host::ITestElement>& element, const std::string& text) {
    // The comment is written back as the last step, so an error before that, such as a
    // configuration of another type, leaves the stored one as it was.
    automation::skipOnError([&] {
        auto config =
            automation::castObject<Config>(automation::objectRef(element).Configuration());
        auto& cfg = automation::objectRef(config);
        std::string comment = cfg.PrintTheComment();
        // The first merge writes the marker, the flag, "!" and the text; later ones only append.
        // With the flag set, "A" and then "B" give the marker followed by "True!AB". The flag is
        // not written again, so it keeps its state from the first merge.
        if (automation::InStr(1, comment, CommentOverrideMarker, automation::CompareMode::Text) >
            0) {
            comment += text;
        } else {
            comment = std::string(CommentOverrideMarker) + BooleanText(cfg.OverridePrintReport()) +
                      "!" + text;
        }
        cfg.PrintTheComment(comment);
    });
}

}  // namespace

void StoreTestComment(const std::shared_ptr<host::ITestElement>& element, std::int32_t testID,
                      const std::string& text) {
    // The test id selects the configuration class to cast to, so a new test must be listed under
    // the class its element really uses. An id not listed here stores nothing and reports no
    // error.
    switch (testID) {
        case kRadioRepro:
        case kRadioAccuracy:
        case kRadioLinearity:
        case kFluoroAccuracy:
        case kFluoroExposureRate:
        case kMammoAccRepro:
        case kMammoAec:
        case kMammoRadiation:
            mergeTestComment<CConfigCommon>(element, text);
            break;
        case kMqsaSurvey:
            mergeTestComment<CConfigMQSA>(element, text);
            break;
        default:
            break;
    }
}

}  // namespace testlib
