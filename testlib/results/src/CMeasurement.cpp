/*
 * Holds one measured row of a test result and turns it into display text, report lines and a saved
 * element, and back again. FindLimit is the shared core for limits: LimitedBy, GetLimitValue and
 * GetReportRow call it, while Bounds and JudgedBy decide which kinds of limit concern the row at
 * all. Save first normalises the row in place, replacing translated marks by language-neutral text
 * keys, and Load translates such keys back. Much of the work runs inside skipOnError, so after a
 * failure the caller gets what was built up to that point.
 */
#include "testlib/CMeasurement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/ILimitCalculator.h>
#include <host/ILoadLog.h>
#include <host/IReport.h>
#include <host/IStandard.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/PersistenceService.h>
#include <host/Standards.h>

#include "ResultShared.h"
#include "testlib/CLimitData.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"

namespace testlib {

namespace {

constexpr const char* kMeasurementSource = "OvantHalvexTest.CMeasurement";
constexpr const char* kMaxRate = kMaxiExposureRateKey;

// Together with kDirectReadingKeys these make up IsNumericResultKey: Load forces a row under such
// a key to value type 1, and normaliseForSave turns it to type 5 when its value is empty.
constexpr std::array<std::string_view, 14> kCalculatedNumericKeys = {
    kCriterionMinimumHVLKey,
    "ER Calculted HVL(mmAl)",
    kExposureRateMRPerSecKey,
    kAirKermaRateMGyPerSecKey,
    kPercentageErrorKey,
    kCVKey,
    kMaxiExposureRateKey,
    kFAKVpAvgKey,
    kCoefficientOfVariationExposureKey,
    kCoefficientOfVariationMAsKey,
    kComputedAverageGlandularDoseKey,
    kRAPercentageKVpAvgErrorKey,
    kRAAbsoluteKVpAvgErrorKey,
    kRAPercentageTimerErrorKey};

// The marks a stored value may hold as text keys, in the order they are tried.
const std::array<const char*, 7> kMarkKeys = {"22237::Pass", "22238::Fail", "22239::NA",
                                              "22420::OL",   "22421::UL",   "22235::True",
                                              "22236::False"};

// Looks the text up in the language service's current language. GetReportRow asks the report for
// its own texts instead, so the two can differ for the same key.
std::string halvexText(const std::string& key) {
    return host::languageService().GetText("Halvex", key);
}

// The marks' texts as a saved value is compared with them (upper case, trimmed), looked up
// again only when the language or the text folder changed: every value saved asks for them.
std::array<std::string, kMarkKeys.size()> comparedMarkTexts() {
    static std::mutex mutex;
    static std::optional<std::uint64_t> generation;
    static std::array<std::string, kMarkKeys.size()> texts;
    // Taken before the texts are looked up: if the language changes during the loop, the stored
    // generation is already out of date and the next call looks the texts up again.
    const std::uint64_t current = host::languageService().Generation();
    std::lock_guard lock(mutex);
    if (generation != current) {
        for (std::size_t i = 0; i < kMarkKeys.size(); ++i) {
            texts[i] = automation::UCase(automation::Trim(halvexText(kMarkKeys[i])));
        }
        // Set only after the whole array is filled. If a lookup throws, the old generation stays
        // and the next call starts over instead of using a half-filled array.
        generation = current;
    }
    // Returned by value, so the caller works on its own copy once the lock is released.
    return texts;
}

// Ignores case only; blanks at the ends still count, unlike in comparedMarkTexts, whose texts are
// trimmed.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return automation::UCase(a) == automation::UCase(b);
}

// A text the invariant reader takes whole ("," read as "."); nothing for any other text.
std::optional<double> wholeNumber(const std::string& text) {
    // The comma counts as a decimal separator, not as a grouping sign: "1,5" is read as "1.5".
    return host::FormatService::TextToNumber(automation::Replace(text, ",", "."));
}

// The row's value as text: empty for Empty, Null and a value that does not convert.
std::string rowText(const automation::Variant& value) {
    if (value.isEmpty() || value.isNull()) {
        return {};
    }
    if (value.isString()) {
        return value.toString();
    }
    std::string text;
    // When the conversion throws, text stays empty, so callers see the same result as for an empty
    // value.
    automation::skipOnError([&] { text = automation::CStr(value); });
    return text;
}

std::string generalNumber(double number) {
    return automation::CStr(automation::Variant(number));
}

// The general text without its exponent form: a coefficient of -0.000001 prints so beside
// its neighbours' 0.011884, never as -1E-06, with every digit it holds.
std::string fixedNumber(double number) {
    std::string text = generalNumber(number);
    if (text.find('E') == std::string::npos) {
        return text;
    }
    // The places after the separator are optional, so only digits that exist are printed and a
    // whole number ends in a bare separator. Either a point or a comma is accepted as that
    // separator below.
    text = automation::Format(automation::Variant(number), "0.####################");
    // The '0' stands in for an empty text, so that back() is not called on it and nothing is
    // removed.
    const char last = text.empty() ? '0' : text.back();
    if (last == '.' || last == ',') {
        text.pop_back();  // a whole number: no separator after it
    }
    return text;
}

}  // namespace

// Rows under these keys are bound by limits of the form "CV" and by no other form; see JudgedBy.
constexpr std::array<std::string_view, 8> kDirectReadingKeys = {
    kKVpAvgKey,       kKVpMaxKey,           kKVPPVKey, kExposureValueKey, kExposureRateKey,
    kExposureTimeKey, kExposureInPulsesKey, kHVLKey};

const std::array<std::string_view, 8>& DirectReadingKeys() {
    return kDirectReadingKeys;
}

// A prefix match, so a key that carries more text after the mark counts too. The key lists in this
// namespace are compared whole.
bool IsMaxExposureRateKey(const std::string& key) {
    // The mark is ASCII: its 22 characters are its 22 bytes.
    return key.starts_with(kMaxRate);
}

bool IsNumericResultKey(const std::string& key) {
    if (IsMaxExposureRateKey(key)) {
        return true;
    }
    const auto is = [&](std::string_view k) { return key == k; };
    return std::any_of(kDirectReadingKeys.begin(), kDirectReadingKeys.end(), is) ||
           std::any_of(kCalculatedNumericKeys.begin(), kCalculatedNumericKeys.end(), is);
}

// Sets only what describes the row. Value, set value, status and display pattern stay as they are.
void CMeasurement::Initialize(const std::string& key, const std::string& description,
                              const std::string& unit, std::int32_t valueType) {
    key_ = key;
    description_ = description;
    unit_ = unit;
    valueType_ = valueType;
}

// description_ holds a text key, not the words themselves; the translation is made at each call
// and is empty when the lookup throws.
std::string CMeasurement::Description() const {
    std::string text;
    automation::skipOnError([&] { text = halvexText(description_); });
    return text;
}

// Expected results are looked up under the row's key with "ER " in front. A key that already
// starts so, such as "ER Calculted HVL(mmAl)", is used as it is, so the prefix is not doubled.
std::string CMeasurement::LimitLookupKey() const {
    if (automation::Left(key_, 3) != "ER ") {
        return "ER " + key_;
    }
    return key_;
}

// True for the direct readings, whose "CV" limit concerns the coefficient and not the reading
// itself. JudgedBy relies on this to keep other limit forms away from them.
bool CMeasurement::IsCoefficientOfReading() const {
    return std::find(kDirectReadingKeys.begin(), kDirectReadingKeys.end(), key_) !=
           kDirectReadingKeys.end();
}

// The coefficients of variation under keys of their own.
constexpr std::array<std::string_view, 7> kCoefficientOfVariationKeys = {
    kCVKey,
    kCVMAKey,
    kCVMAsKey,
    kCVMAsPulseKey,
    kCVDosemAsKey,
    kCoefficientOfVariationExposureKey,
    kCoefficientOfVariationMAsKey};

// Wider than the list above: a direct reading counts as well, because a "CV" limit can stand under
// the reading's own key.
bool CMeasurement::IsCoefficientOfVariation() const {
    return IsCoefficientOfReading() ||
           std::find(kCoefficientOfVariationKeys.begin(), kCoefficientOfVariationKeys.end(),
                     key_) != kCoefficientOfVariationKeys.end();
}

// Adds the adjacent and non-adjacent keys to those of IsCoefficientOfVariation. FormatValue uses
// it to choose fixed notation; JudgedBy does not consult it, so adding a key here leaves the
// judging unchanged.
bool IsCoefficientKey(const std::string& key) {
    // Generic because the two arrays differ in size and therefore in type.
    const auto in = [&](const auto& keys) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    return in(kDirectReadingKeys) || in(kCoefficientOfVariationKeys) || key == kAdjacentKey ||
           key == kNonAdjacentKey;
}

// Three cases follow: a direct reading takes "CV" limits only, a coefficient under its own key
// takes "CV" and all other forms, and any other row takes every form except "CV".
bool CMeasurement::JudgedBy(const std::string& form) const {
    if (form == "CV") {
        return IsCoefficientOfVariation();
    }
    return !IsCoefficientOfReading();
}

// Index 0 is the high limit and 1 the low one. The form is asked for only when the limit exists.
bool CMeasurement::Bounds(const host::IExpectedResult& expected, std::int32_t index) const {
    return expected.HasLimit(index) && JudgedBy(expected.LimitType(index));
}

// Either side is enough, so the search stops at the first limit found. The stored limit is asked
// for, not the computed one, since only its existence matters here. Without a standard the answer
// is false.
bool CMeasurement::LimitedBy(const std::shared_ptr<host::IStandard>& standard) const {
    bool found = false;
    if (!standard) {
        return found;
    }
    automation::skipOnError([&] {
        float limit = 0;
        std::string unit;
        for (std::int32_t index = 0; index < 2 && !found; ++index) {
            FindLimit(index, standard, false, found, limit, unit);
        }
    });
    return found;
}

std::int32_t CMeasurement::StatusUnder(host::IStandard& standard) const {
    const std::string key = LimitLookupKey();
    // Narrowed to single precision, the precision limits are held in. The number is read from the
    // value's text, so a value kept as text is judged by the number parsed from it.
    const float value = automation::CSng(ParseInvariantNumber(rowText(value_)));
    // host::Standard can be told which limit forms concern this row. Any other implementation
    // offers only Evaluate, which is given no such filter.
    if (const auto* own = dynamic_cast<const host::Standard*>(&standard)) {
        return own->EvaluateBy(key, value, presetValue_,
                               [this](const std::string& form) { return JudgedBy(form); });
    }
    return standard.Evaluate(key, value, presetValue_);
}

// An expected result that can calculate derives its limit from the set value; any other gives its
// fixed limit. The pointer must not be null, as the second path uses it unchecked.
float CMeasurement::CalculateLimitValue(const std::shared_ptr<host::IExpectedResult>& expected,
                                        std::int32_t index) {
    if (auto calculator = std::dynamic_pointer_cast<host::ILimitCalculator>(expected)) {
        return calculator->CalculateLimit(automation::CSng(presetValue_), index);
    }
    return expected->Limit(index);
}

// Searches one standard for the limit on one side. The caller must pass found as false: limit and
// unit are written only on a match, and a true found would make the first candidate compete with
// whatever limit held before. Errors are not caught here, so callers wrap the call in skipOnError.
void CMeasurement::FindLimit(std::int32_t index, const std::shared_ptr<host::IStandard>& standard,
                             bool useComputed, bool& found, float& limit, std::string& unit) const {
    const std::string lookup = LimitLookupKey();
    // For this one lookup key the expected result's own key is ignored, and every entry that
    // bounds the row takes part.
    const bool anyKey = lookup == "ER Calculted HVL(mmAl)";
    const auto expected = standard->ExpectedResults();
    if (!expected) {
        return;
    }
    // The collection counts from 1, so the last index equals Count().
    for (std::int32_t i = 1; i <= expected->Count(); ++i) {
        const auto er = expected->Item(i);
        if (!(anyKey || er->Key() == lookup) || !Bounds(*er, index)) {
            continue;
        }
        float candidate = 0;
        std::string candidateUnit;
        const auto calculator = std::dynamic_pointer_cast<host::ILimitCalculator>(er);
        if (useComputed && calculator) {
            candidate = calculator->CalculateLimit(automation::CSng(presetValue_), index);
            candidateUnit = er->Unit();
        } else {
            // The fixed limit. A "%" in the text of limit 0 makes the unit "%" for either side, in
            // place of the unit the expected result names.
            candidate = er->Limit(index);
            candidateUnit =
                automation::InStr(er->LimitText(0), "%") > 0 ? std::string("%") : er->Unit();
        }
        // For this key the first match in collection order is final; the widening below does not
        // apply.
        if (IsMaxExposureRateKey(lookup)) {
            found = true;
            limit = candidate;
            unit = candidateUnit;
            return;
        }
        // Of several expected results the widest limits hold: the largest high limit (index 0),
        // the smallest low limit (index 1).
        if (!found || (index == 0 && candidate > limit) || (index == 1 && candidate < limit)) {
            // The unit travels with the limit it belongs to. High limits 5 and 8 give 8; low
            // limits -5 and -3 give -5.
            limit = candidate;
            unit = candidateUnit;
        }
        found = true;
    }
}

// Writes each judging standard's quoted ID followed by its bounds. Unlike FindLimit it lists every
// matching expected result, not only the widest. IsJudgedLimitsText parses this exact layout, so a
// change to separators or words must be made in both, or generated text would be taken for a
// person's.
std::string CMeasurement::JudgedLimits(const RowJudgement& judgement) const {
    const std::string lookup = LimitLookupKey();
    std::string text;
    for (const auto& standard : judgement.by) {
        std::string bounds;
        automation::skipOnError([&] {
            const auto expected = standard->ExpectedResults();
            for (std::int32_t i = 1; expected && i <= expected->Count(); ++i) {
                const auto er = expected->Item(i);
                for (std::int32_t index = 0; er->Key() == lookup && index < 2; ++index) {
                    if (Bounds(*er, index)) {
                        // A space introduces the first bound and a comma each further one. A
                        // standard without bounds leaves only its ID.
                        bounds += std::string(bounds.empty() ? " " : ", ") +
                                  (index == 0 ? "high " : "low ") + er->LimitText(index);
                    }
                }
            }
        });
        text += (text.empty() ? "" : "; ") + automation::quoted(standard->ID()) + bounds;
    }
    return text;
}

// Tells generated limit texts from words a person typed, which Save must not overwrite. It is a
// small parser that eats the text from the front; an empty text fails at the first quote.
bool CMeasurement::IsJudgedLimitsText(const std::string& text) {
    // "\"OWN\" high 5, low -5; \"SITE\" high CV 0.05", as JudgedLimits and LimitText write it.
    std::string_view rest = text;
    // Consumes the word only when it matches, so after a miss the next alternative is tried at the
    // same place.
    const auto take = [&](std::string_view word) {
        if (!rest.starts_with(word)) {
            return false;
        }
        rest.remove_prefix(word.size());
        return true;
    };
    const auto digits = [&] {
        const auto end = std::find_if(rest.begin(), rest.end(),
                                      [](char c) { return (c < '0' || c > '9') && c != '.'; });
        const auto count = static_cast<std::size_t>(end - rest.begin());
        rest.remove_prefix(count);
        return count > 0;
    };
    // Covers exponent forms too: "-1E-06" is taken as "-", "1", "E", "-", "06".
    const auto number = [&] {
        take("-");
        if (!digits()) {
            return false;
        }
        if (take("E") || take("e")) {
            if (!take("+")) {
                take("-");
            }
            return digits();
        }
        return true;
    };
    const auto limit = [&] {
        if (take("CV ")) {
            return number();
        }
        // Must be tried before the plain "X+" and "X-": those would also match the start of
        // "X+(X*5%)", and the number would then fail at the bracket.
        if (take("X+(X*") || take("X-(X*")) {
            return number() && take("%)");
        }
        if (take("X+") || take("X-")) {
            return number();
        }
        return number();
    };
    do {
        if (!take("\"")) {
            return false;
        }
        // Whatever stands between the quotes is accepted as the ID.
        const auto close = rest.find('"');
        if (close == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(close + 1);
        // The loop may run zero times, which accepts a standard listed without bounds.
        for (bool first = true; take(first ? " " : ", "); first = false) {
            if (!(take("high ") || take("low ")) || !limit()) {
                return false;
            }
        }
    } while (take("; "));
    // Anything left over, such as a remark added behind generated limits, makes the whole text a
    // person's.
    return rest.empty();
}

// Empty when there is no status text or when it was generated; Save takes that as leave to write
// the current limits.
std::string CMeasurement::PersonsText() const {
    return statusText_.empty() || IsJudgedLimitsText(statusText_) ? std::string() : statusText_;
}

// The flags are bits: 1 asks for the computed limit, 2 for text instead of a number, 4 adds the
// unit and works only together with 2. So 6 gives the fixed limit as text with its unit. With no
// limit found, or on an error before the result is set, it stays an empty Variant.
automation::Variant CMeasurement::GetLimitValue(const std::shared_ptr<host::IStandard>& standard,
                                                std::int32_t index, std::int32_t flags) {
    automation::Variant result;
    automation::skipOnError([&] {
        bool found = false;
        float limit = 0;
        std::string unit;
        FindLimit(index, standard, (flags & 1) != 0, found, limit, unit);
        if (!found) {
            return;
        }
        if ((flags & 2) == 0) {
            result = limit;
            return;
        }
        std::string text = automation::Trim(valueFormat_).empty()
                               ? automation::CStr(automation::Variant(limit))
                               : automation::Format(automation::Variant(limit), valueFormat_);
        if ((flags & 4) != 0) {
            text += " " + unit;
        }
        result = text;
    });
    return result;
}

// Uses the same bits as GetLimitValue, except that 1 has no effect. Without bit 2 the stored value
// is returned unformatted, which after a save may be a text key such as "22237::Pass".
automation::Variant CMeasurement::GetResultValue(std::int32_t flags) {
    if ((flags & 2) == 0) {
        return value_;
    }
    std::string text = FormatValue(value_);
    if ((flags & 4) != 0 && !unit_.empty()) {
        text += " " + unit_;
    }
    return text;
}

// Depends on the value type alone; the argument is ignored.
bool CMeasurement::SupportsLimit(const automation::Variant&) {
    return valueType_ == 1 || valueType_ == 2;
}

// Gives the value without the display pattern and without translating marks, unlike FormatValue.
void CMeasurement::GetValueText(std::string& text, std::int32_t& status) const {
    text.clear();
    automation::skipOnError([&] {
        if (valueType_ == 1 || valueType_ == 2) {
            if (value_.isString()) {
                // A number held as text is read invariantly; marks and other texts stay.
                const auto number = wholeNumber(value_.toString());
                text = number ? host::formatService().NumberToText(*number) : value_.toString();
            } else if (value_.isEmpty()) {
                text.clear();
            } else {
                text = host::formatService().NumberToText(value_);
            }
        } else if (valueType_ == 3) {
            bool flag = false;
            // An empty value or one that does not convert to a flag reads as "False"; the inner
            // skipOnError keeps the text from staying blank.
            automation::skipOnError([&] { flag = !value_.isEmpty() && value_.toBool(); });
            text = flag ? "True" : "False";
        } else {
            text = rowText(value_);
        }
    });
    // Outside skipOnError, so the status is delivered even when the text could not be made.
    status = status_;
}

// The checks run from special to general and the first match ends them. Marks and starred values
// must be dealt with before the number formatting, which would turn them into digits. An empty
// value or an error gives an empty text.
std::string CMeasurement::FormatValue(const automation::Variant& value) const {
    std::string result;
    automation::skipOnError([&] {
        const std::string t = rowText(value);
        if (t.empty()) {
            return;
        }
        // Such a row shows no value at all.
        if (valueType_ == 3 && automation::Left(key_, 2) == "::") {
            return;
        }
        // A saved value keeps its mark as the text key: shown translated, as before the save.
        for (const char* mark : kMarkKeys) {
            if (equalsIgnoringCase(t, mark)) {
                result = halvexText(mark);
                return;
            }
        }
        // Marks and starred values read the same with or without a display pattern.
        if (equalsIgnoringCase(t, halvexText("22420::OL")) ||
            equalsIgnoringCase(t, halvexText("22421::UL"))) {
            result = t;
            return;
        }
        if (automation::InStr(t, "*") > 0) {
            // The star is taken off for parsing and put back, so "12.50*" becomes 12.5 in general
            // notation plus "*". The display pattern is not applied.
            result = generalNumber(ParseInvariantNumber(t)) + "*";
            return;
        }
        if (equalsIgnoringCase(t, halvexText("22237::Pass")) ||
            equalsIgnoringCase(t, halvexText("22238::Fail")) ||
            equalsIgnoringCase(t, halvexText("22239::NA"))) {
            result = t;
            return;
        }
        if (automation::Trim(valueFormat_).empty()) {
            // A value shown as it came that is no number (a flag the template wrote "yes")
            // prints as written, never as the 0 it would be taken for.
            if (valueType_ == 5 && !wholeNumber(t)) {
                result = t;
                return;
            }
            const double number = ParseInvariantNumber(t);
            // Coefficients can be very small, so they are written without an exponent; other
            // numbers use the general form.
            result = IsCoefficientKey(key_) ? fixedNumber(number) : generalNumber(number);
            return;
        }
        if (automation::InStr(valueFormat_, "0.0") > 0) {
            // A pattern with a fixed decimal place, such as "0.00", gets a parsed number, so a
            // value held as text is formatted as a number too. Other patterns receive the value as
            // it is stored.
            result = automation::Format(automation::Variant(ParseInvariantNumber(t)), valueFormat_);
        } else {
            result = automation::Format(value, valueFormat_);
        }
    });
    return result;
}

// Builds the table text for one row: cells are separated by "|" and each line ends with ";". The
// cells after the unit are high limit, low limit, standard and, two bars further on, the failure
// mark. With several standards one row yields several lines.
std::string CMeasurement::GetReportRow(const std::shared_ptr<host::IReport>& report,
                                       const RowJudgement& judgement,
                                       const std::optional<std::string>& caption) const {
    std::string row;
    automation::skipOnError([&] {
        const std::int32_t options = report->Options();
        // Option 16 prints failed rows only; any other row returns an empty text.
        if ((options & 16) != 0 && status_ != host::kStatusFail) {
            return;
        }
        std::string desc = automation::Space(6);
        automation::skipOnError(
            [&] { desc += caption ? *caption : report->GetText("Halvex", description_, {}); });
        std::string unit;
        automation::skipOnError([&] { unit = report->GetText("Halvex", unit_, {}); });
        const std::string preset = FormatValue(presetValue_);
        std::string value = FormatValue(value_);
        // FormatValue gives marks in the current language; here they are looked up again in the
        // report's own texts. The loop stops at the first match because value has then changed
        // language.
        for (const char* mark :
             {"22420::OL", "22421::UL", "22237::Pass", "22238::Fail", "22239::NA"}) {
            if (equalsIgnoringCase(value, halvexText(mark))) {
                automation::skipOnError([&] { value = report->GetText("Halvex", mark, {}); });
                break;
            }
        }
        const std::string plain = "|" + desc + "|" + preset + "|" + value + "|";
        // An RTF fragment: U+00FB in UTF-8, drawn by Wingdings as a cross. The two leading bars
        // move from the standard's cell to the mark's cell.
        const std::string failedCell =
            "||{{\\fonttbl{\\f0\\fcharset2 Wingdings}}\\f0\\fs18 " + std::string("\xC3\xBB") + "}";
        // Without the limit columns a failed row keeps its mark, in its own place.
        row = plain + unit + (status_ == host::kStatusFail ? "|||" + failedCell : "") + ";";
        // Option 2 adds the limit and standard cells; without it the short row built above is
        // final.
        if ((options & 2) == 0) {
            return;
        }
        // Beside no standard: the limit and standard cells stay empty, a mark still stands in
        // its column. Meant to be judged and not: no limits, and "not judged" where the judging
        // standard would stand (the mark column is too narrow for words; why stands under the
        // test's heading).
        // A reading out of range fails without a limit: words say so where a standard would.
        const bool under = equalsIgnoringCase(FormatValue(value_), halvexText("22421::UL")) ||
                           equalsIgnoringCase(FormatValue(value_), "UL");
        // The words come from value, but under was worked out from value_ afresh, because value
        // may by now hold the report's wording and no longer match the current language.
        const std::string failedBy = IsInRangeReading(value) ? ""
                                     : under                 ? "{\\i under range}"
                                                             : "{\\i over range}";
        // The row without limits. Three bars after the unit skip both limit cells, so the words
        // land in the standard's cell. A failure takes precedence over "not judged".
        const auto unlimited = [&] {
            return plain + unit +
                   (status_ == host::kStatusFail ? "|||" + failedBy + failedCell
                    : judgement.leftUnjudged     ? "|||{\\i not judged}"
                                                 : "") +
                   ";";
        };
        const auto& standards = ReportStandards();
        if (standards.size() < 2) {
            row = unlimited();
            return;
        }
        const bool outOfRange = !IsInRangeReading(value);
        if (outOfRange) {
            // The lambda above captured unit by reference, so if it is called at the end it prints
            // no unit either.
            unit.clear();
        }
        // Compares pointers, not IDs: the judgement must refer to the same standard objects that
        // ReportStandards returns.
        const auto holds = [](const std::vector<std::shared_ptr<host::IStandard>>& list,
                              const std::shared_ptr<host::IStandard>& standard) {
            return std::find(list.begin(), list.end(), standard) != list.end();
        };
        // The printed standards beside the row, in their order: one whose limits judged it
        // with those limits, one whose limits judged nothing with none.
        std::vector<std::string> lines;
        for (const auto& standard : standards) {
            // Caught for each standard separately, so one that throws loses its line and the
            // others still print.
            automation::skipOnError([&] {
                const bool judged = standard && holds(judgement.by, standard);
                if (!judged && !(standard && holds(judgement.idle, standard))) {
                    return;
                }
                // One whose limits judged nothing: "not judged" where its limits would stand.
                std::string limits[2] = {judged ? "" : "{\\i not judged}", ""};
                std::string name = standard->Name();
                for (std::int32_t index = 0; judged && index < 2; ++index) {
                    bool found = false;
                    float limit = 0;
                    std::string limitUnit;
                    FindLimit(index, standard, true, found, limit, limitUnit);
                    if (found) {
                        // A limit is single precision: its text has 7 significant digits,
                        // never the widened double's (-5.1, not -5.09999990463257). It is in
                        // the row's unit, printed as the row spells it, however the limit
                        // wrote it ("kV" beside rows in "KV").
                        limits[index] = automation::CStr(automation::Variant(limit));
                    }
                }
                // The cross stands beside the standards that were broken. When the judgement names
                // none, every standard that judged a failed row gets it.
                if (judged && status_ == host::kStatusFail &&
                    (judgement.broke.empty() || holds(judgement.broke, standard))) {
                    name += failedCell;
                }
                lines.push_back(limits[0] + "|" + limits[1] + "|" + name + ";");
            });
        }
        std::string rows;
        for (const auto& line : lines) {
            // Only the first line carries the row's own cells. The five bars of later lines equal
            // the four in plain plus the one after the unit, so their limits fall into the same
            // columns.
            rows += rows.empty() ? plain + unit + "|" + line : "|||||" + line;
        }
        // None of the printed standards judged the row or stood idle beside it, so it prints once
        // without limits.
        row = rows.empty() ? unlimited() : rows;
    });
    return row;
}

// Changes value_ and valueType_ in the row itself, not in a copy. Type 5 here means the value is
// kept as text. Numbers are settled first and marks last, so a value that stays text can still be
// replaced by its text key.
void CMeasurement::normaliseForSave() {
    const std::string text = rowText(value_);
    if (IsMaxExposureRateKey(key_)) {
        if (!IsInRangeReading(text) || automation::InStr(text, "*") > 0) {
            // A reading out of range or with a star cannot be stored as a number without losing
            // that information.
            valueType_ = 5;
        }
    } else if (IsNumericResultKey(key_) && text.empty()) {
        valueType_ = 5;
    }
    if (valueType_ == 1) {
        if (const auto number = wholeNumber(text)) {
            value_ = *number;
            return;
        }
        // A number with a suffix ("85%") is stored as the number it starts with; an empty
        // value, a mark or a starred value is kept as text so that it survives the round trip.
        const std::string bare = automation::UCase(automation::Trim(text));
        const bool kept =
            bare.empty() || automation::InStr(text, "*") > 0 ||
            std::any_of(kMarkKeys.begin(), kMarkKeys.end(), [&](const char* mark) {
                return bare == automation::UCase(automation::Trim(halvexText(mark))) ||
                       bare == automation::UCase(mark);
            });
        if (!kept) {
            // Only the leading number survives: "85%" becomes 85, and the type stays 1.
            value_ = ParseInvariantNumber(text);
            return;
        }
        valueType_ = 5;
    }
    const std::string bare = automation::UCase(automation::Trim(text));
    // Stops here because an empty value would otherwise match a mark whose translation is empty.
    if (bare.empty()) {
        return;
    }
    const auto marks = comparedMarkTexts();
    for (std::size_t i = 0; i < kMarkKeys.size(); ++i) {
        if (bare == marks[i]) {
            // The text key replaces the translated word, so the saved value does not depend on the
            // language it was saved in. The first matching mark wins.
            value_ = std::string(kMarkKeys[i]);
            return;
        }
    }
}

// Returns null when the row has no key or when an error was logged. The row is changed along the
// way: its value is normalised and its status text may be rewritten.
std::shared_ptr<host::IDataElement> CMeasurement::Save(
    const std::shared_ptr<host::IDataDocument>& document) {
    std::shared_ptr<host::IDataElement> node;
    if (key_.empty()) {
        return node;
    }
    auto& reporter = host::errorReporter();
    automation::endInHandler(
        [&] {
            std::shared_ptr<host::IDataElement> element;
            automation::skipOnError([&] { element = document->CreateElement("Measurement"); });
            if (!element) {
                reporter.RaiseError("Halvex", kMeasurementSaveError, kMeasurementSource, 4);
            }
            element->SetAttribute("Key", key_);
            if (!description_.empty()) {
                element->AddTextElement("Description", description_);
            }
            // Must come before the value element is created, since it settles both the value and
            // the type written there.
            normaliseForSave();
            if (auto value =
                    host::persistenceService().CreateValueElement(document, value_, valueType_)) {
                element->AppendChild(value);
            }
            if (!unit_.empty()) {
                element->AddTextElement("Unit", unit_);
            }
            const std::string preset = rowText(presetValue_);
            if (!preset.empty()) {
                element->AddTextElement("PresetValue", preset);
            }
            // The limits that judged it stand beside its status; a row not judged since it
            // was read keeps what it was stored with, and what a person wrote there stays.
            if (judgement_ && PersonsText().empty()) {
                statusText_ = JudgedLimits(*judgement_);
            }
            if (auto status = host::persistenceService().CreateStatusElement(document, status_,
                                                                             statusText_)) {
                element->AppendChild(status);
            }
            // Assigned last, so a failure halfway returns null and not an incomplete element.
            node = element;
        },
        [&](const automation::Error& error) {
            // Only the error raised for a missing element goes through RaiseError again; others
            // are logged under this class's source name.
            if (error.number() == kMeasurementSaveError) {
                reporter.RaiseError("", 0, "", 1);
            }
            reporter.LogError(error, kMeasurementSource);
        });
    return node;
}

// Fills the row from a "Measurement" element. A wrong element or a missing key is raised; an
// unreadable value is only noted in unread_, and the rest of the row is still read.
void CMeasurement::Load(const std::shared_ptr<host::IDataElement>& node,
                        const std::shared_ptr<host::ILoadLog>& log) {
    auto& reporter = host::errorReporter();
    automation::endInHandler(
        [&] {
            const host::LoadLogSection section(log, "Halvex", "");
            if (!node || node->Name() != "Measurement") {
                reporter.RaiseError("Halvex", kMeasurementLoadError, kMeasurementSource, 4);
            }
            key_ = node->GetAttribute("Key");
            // What the element does not hold is empty: nothing of a row read before stays.
            value_ = automation::Variant();
            // Description, unit, set value and value type are not cleared: they keep what the row
            // already holds when the element does not supply them.
            status_ = host::kStatusNotEvaluated;
            statusText_.clear();
            unread_.reset();
            storedAsProgress_ = false;
            if (key_.empty()) {
                if (log) {
                    log->AddMessage(kMeasurementLoadError, 2,
                                    "Can not load a measurement because its key is missing");
                }
                reporter.RaiseError("Halvex", kMeasurementLoadError, kMeasurementSource, 2);
            }
            // The children in document order; only those read with their attributes are
            // taken as elements: a result holds thousands of measurements.
            const auto children = node->ChildValues();
            // A text that holds an element is no value: told, the row keeps its own.
            const auto valueAt = [&](std::size_t i,
                                     const char* what) -> std::optional<std::string> {
                if (!children[i].holdsElements) {
                    // The common case: plain text is copied directly, without fetching the child
                    // as an element.
                    return std::string(children[i].text);
                }
                return host::readValue(
                    *node->ChildElement(children[i]),
                    std::string("The ") + what + " of the measurement " + automation::quoted(key_),
                    "the row keeps its own", log, kMeasurementSource);
            };
            for (std::size_t i = 0; i < children.size(); ++i) {
                const auto& name = children[i].name;
                if (name == "Description") {
                    description_ = valueAt(i, "description").value_or(description_);
                } else if (name == "Value") {
                    const auto element = node->ChildElement(children[i]);
                    // Caught here and not in the outer handler, so that the children after a bad
                    // value are still read. The raw text, the reason and the place are kept for
                    // later use.
                    try {
                        host::persistenceService().ReadValueElement(element, value_, valueType_);
                    } catch (const automation::Error& error) {
                        unread_ = UnreadValue{std::string(children[i].text), error.description(),
                                              host::placeNote(*element)};
                    }
                    if (IsNumericResultKey(key_)) {
                        // Overrides the stored type, also for a mark or an empty value that was
                        // saved as type 5. The next save works the text type out again in
                        // normaliseForSave.
                        valueType_ = 1;
                    }
                    if (value_.isString() && value_.toString().find("::") != std::string::npos) {
                        // The reverse of the last step in normaliseForSave: "22237::Pass" becomes
                        // the word in the current language.
                        value_ = halvexText(value_.toString());
                    }
                } else if (name == "Unit") {
                    unit_ = valueAt(i, "unit").value_or(unit_);
                } else if (name == "Status") {
                    host::persistenceService().ReadStatusElement(node->ChildElement(children[i]),
                                                                 status_, statusText_);
                } else if (name == "PresetValue") {
                    if (auto preset = valueAt(i, "set value")) {
                        // Kept as text, also when it is a number; limit calculations convert it to
                        // single precision when they need it.
                        presetValue_ = std::move(*preset);
                    }
                }
            }
        },
        [&](const automation::Error& error) {
            // The errors raised above for a wrong element or a missing key go through RaiseError
            // again; any other error is logged and what was read so far remains in the row.
            if (error.number() == kMeasurementLoadError) {
                reporter.RaiseError("", 0, "", 1);
            }
            // Named with the measurement: the value alone would not say where it stood.
            reporter.LogError(automation::Error(error.number(), error.source(),
                                                "The measurement " + automation::quoted(key_) +
                                                    ": " + error.description()),
                              kMeasurementSource);
        });
}

}  // namespace testlib
