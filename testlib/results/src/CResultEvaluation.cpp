// The result judged against the selected standards: per exposure as records arrive, and over
// all stored exposures.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/FormatService.h>
#include <host/IElementFilter.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/ILimitData.h>
#include <host/ILoadLog.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/ITestElement.h>
#include <host/LoadLog.h>
#include <host/ServiceRecord.h>
#include <host/Standards.h>

#include "ResultConfig.h"
#include "ResultShared.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CLimitData.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/CWaveform.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"
#include "testlib/RegistrySettings.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

bool outOfRange(const CMeasurement& row) {
    return !IsInRangeReading(valueText(row.Value()));
}

bool equalsOne(const automation::Variant& value) {
    bool one = false;
    automation::skipOnError([&] {
        one = !value.isEmpty() && ParseInvariantNumber(valueText(value)) == 1 &&
              host::FormatService::TextToNumber(valueText(value)).has_value();
    });
    return one;
}

bool linearityKey(const std::string& key) {
    return key == kAdjacentKey || key == kNonAdjacentKey;
}

// The rows computed against a set-point of the configuration (the kV, the time): one that
// could not be computed, the set-point being 0 or none, leaves the element unjudged.
bool againstSetPoint(std::int32_t testID, const std::string& key) {
    return (testID == kRadioAccuracy && automation::Left(key, 5) == "ER RA") ||
           (testID == kFluoroAccuracy && key == kFAKVpAvgKey) ||
           (testID == kMammoAccRepro && key == kPercentageErrorKey);
}

// Whether the row, judged against a set-point, leaves the element unjudged: it could not be
// computed. Under the kVp choice "% or absolute" that takes both errors not computed.
bool leavesUnjudged(std::int32_t testID, std::int32_t choice, const CMeasurement& row,
                    bool eitherComputed) {
    const std::string key = row.Key();
    if (testID == kRadioAccuracy && choice == 3 &&
        (key == kRAAbsoluteKVpAvgErrorKey || key == kRAPercentageKVpAvgErrorKey)) {
        return key == kRAAbsoluteKVpAvgErrorKey && !eitherComputed;
    }
    return valueText(row.Value()).empty() && againstSetPoint(testID, key);
}

// The reading an error against a set-point is computed from: the exposure time for the timer
// error, the kVp for the others.
std::string_view sourceReading(const std::string& key) {
    return key == kRAPercentageTimerErrorKey ? "Exposure Time" : "kVp Avg";
}

bool underRange(const std::string& text) {
    return automation::StrComp(text, HalvexText(kUnderRangeKey), automation::CompareMode::Text) ==
               0 ||
           automation::StrComp(text, kUnderRangeKey, automation::CompareMode::Text) == 0;
}

// Why a test's count did not read (its exposures are the default's, not the ones written, so
// nothing of it is judged); empty when it read.
std::string countUnread(const CConfigCommon* config) {
    const auto* count = config ? config->Unread("NumberOfExposures") : nullptr;
    return count ? "its count " + CConfigCommon::UnreadWords(*count) +
                       ": it took the default count, not the exposures written"
                 : std::string();
}

bool kvRow(const std::string& key) {
    return key == "kVp Avg" || key == "kVp Max" || key == "kV PPV";
}

// A set-point that reads as 0 or below sets nothing: named with its key and text.
std::string atOrBelowZero(const std::string& key, const std::string& text) {
    const auto number = host::FormatService::TextToNumber(automation::Replace(text, ",", "."));
    return number && *number <= 0
               ? automation::quoted(key) + " (" + automation::quoted(text) + ") is 0 or below"
               : std::string();
}

// What the configuration lacks of a set-point: one that does not read named with its key as
// written (an exposure's own ends in its number, as the note on reading it names it), one left
// out by its key; one of 0 or below by its key and value; empty when it holds one.
std::string setPointGap(const CConfigCommon& config, const std::string& key,
                        const char* whose = "its exposure's") {
    const auto digits = key.find_first_of("0123456789");
    const auto* unread = config.Unread(key);
    if (digits == std::string::npos) {
        if (unread != nullptr) {
            return "its set-point " + CConfigCommon::UnreadWords(*unread);
        }
        if (config.LeftOut(key)) {
            return "its set-point " + automation::quoted(key) + " is left out";
        }
        const std::string zero = atOrBelowZero(
            key, key == "NominalKV" ? config.pNominalKV()
                                    : automation::CStr(automation::Variant(config.pMachineKV())));
        return zero.empty() ? std::string() : "its set-point " + zero;
    }
    const std::string stem = key.substr(0, digits);
    if (unread != nullptr) {
        return std::string(whose) + " set-point " + CConfigCommon::UnreadWords(*unread);
    }
    const auto exposure = static_cast<std::uint8_t>(ParseInvariantNumber(key.substr(digits)));
    const auto column = stem == "MachineKV"    ? CConfigCommon::ExposureKV
                        : stem == "MachinemA"  ? CConfigCommon::ExposureMA
                        : stem == "MachinemAs" ? CConfigCommon::ExposureMAS
                                               : CConfigCommon::ExposureTime;
    const auto set = config.ExposureSetPoint(column, exposure);
    if (!set) {
        return {};
    }
    if (automation::Trim(*set).empty()) {
        return std::string(whose) + " set-point " + automation::quoted(key) + " is left out";
    }
    const std::string zero = atOrBelowZero(key, *set);
    return zero.empty() ? std::string() : "the set-point " + zero;
}

// What of the configuration the row of exposure n (from 1) is computed from, or set against,
// and lacks, named as the person mends it; empty when the configuration holds it all.
std::string configurationGap(const CConfigCommon& config, std::int32_t testID,
                             const std::string& key, std::uint8_t n) {
    const std::string exposure = std::to_string(n > 0 ? n - 1 : 0);
    // The kV an exposure is set to: each exposure's own, or the test's one for all.
    const bool perExposureKV =
        testID == kRadioAccuracy || testID == kFluoroAccuracy || testID == kFluoroExposureRate;
    if (kvRow(key)) {
        return testID == kMammoAec
                   ? setPointGap(config, "NominalKV")
                   : setPointGap(config, perExposureKV ? "MachineKV" + exposure : "MachineKV");
    }
    switch (testID) {
        case kRadioAccuracy:
            return automation::Left(key, 5) != "ER RA" ? std::string()
                   : key == kRAPercentageTimerErrorKey
                       ? setPointGap(config, "MachineTime" + exposure)
                       : setPointGap(config, "MachineKV" + exposure);
        case kFluoroAccuracy:
            return key == kFAKVpAvgKey ? setPointGap(config, "MachineKV" + exposure)
                                       : std::string();
        case kMammoAccRepro:
            return key == kPercentageErrorKey || key == kMeanKVpLessNominalKVpKey ||
                           key == kTwentiethOfNominalKVpKey
                       ? setPointGap(config, "MachineKV")
                       : std::string();
        case kRadioLinearity: {
            // The dose per mAs of an exposure, and the coefficient over it and the one before.
            if (key != "Exposure/mAs" && !linearityKey(key)) {
                return {};
            }
            const std::string stem = config.GeneratorSetup() == 2 ? "MachinemA" : "MachinemAs";
            if (!linearityKey(key)) {
                return setPointGap(config, stem + exposure);
            }
            // A coefficient compares two exposures: its gap is one of either.
            const char* whose = "its exposure's or the previous exposure's";
            std::string gap = setPointGap(config, stem + exposure, whose);
            if (gap.empty() && n >= 2) {
                gap = setPointGap(config, stem + std::to_string(n - 2), whose);
            }
            return gap;
        }
        case kMammoAec:
            return AecGap(config, key);
        default:
            return {};
    }
}

// Why an error against a set-point could not be computed, which leaves its element unjudged:
// the reading it is computed from is out of range in one of rows, or else what the
// configuration lacks of its set-point (left out, one that does not read), or the set-point is
// 0 or below.
std::string notComputedWhy(const std::vector<std::shared_ptr<MeasurementRows>>& rows,
                           const std::string& key, const CConfigCommon* config, std::uint8_t n) {
    for (const auto& exposure : rows) {
        if (!exposure) {
            continue;
        }
        for (const auto& row : *exposure) {
            const CMeasurement& reading = *row;
            const std::string text = valueText(reading.Value());
            if (reading.Key() != sourceReading(key) || IsInRangeReading(text)) {
                continue;
            }
            std::string caption;
            automation::skipOnError([&] { caption = reading.Description(); });
            return "could not be computed: its reading " +
                   automation::quoted(caption.empty() ? reading.Key() : caption) + " is " +
                   (underRange(text) ? "under range" : "over range");
        }
    }
    if (config) {
        if (const std::string gap = configurationGap(*config, config->OwnerTestID(), key, n);
            !gap.empty()) {
            return "could not be computed: " + gap;
        }
    }
    return "could not be computed: the set-point it is computed against is 0, below 0 or none";
}

// A test that sets the kV of each exposure reads that exposure's kV rows against its own kV,
// not the test's single value; a kV left out leaves them no set value.
void takeExposureKV(MeasurementRows& rows, const CConfigCommon* config, std::uint8_t n) {
    const auto set = config && n > 0 ? config->ExposureSetPoint(CConfigCommon::ExposureKV,
                                                                static_cast<std::uint8_t>(n - 1))
                                     : std::nullopt;
    if (!set) {
        return;
    }
    automation::Variant preset;
    if (!automation::Trim(*set).empty()) {
        preset = setValueOf(ParseInvariantNumber(*set));
    }
    for (auto& row : rows) {
        if (kvRow(row->Key())) {
            row->PresetValue(preset);
        }
    }
}

// Why a test that no limit judged is not evaluated.
constexpr const char* kJudgedByNoLimit = "no limit of the selected standards judged it";

// The most reasons a result's status text names; the rest are counted.
constexpr std::size_t kMostReasons = 3;

// A unit as printed: the text of its key ("23012::mR" prints "mR").
std::string shownUnit(const std::string& unit) {
    const std::string text = HalvexText(unit);
    const auto at = unit.find("::");
    return !text.empty() ? text : at == std::string::npos ? unit : unit.substr(at + 2);
}

// Keys a test judges by one limit each of several alike: test 700's rate of each exposure, test
// 300's coefficient by its adjacency. A standard that bounds one of them and not another lacks
// the other's limit.
bool ofOneKind(std::int32_t testID, const std::string& key) {
    return (testID == kFluoroExposureRate && IsMaxExposureRateKey(key)) ||
           (testID == kRadioLinearity && linearityKey(key));
}

// Whether a limit of the standard bounds a key of the kind of key (ofOneKind).
bool boundsOneOfKind(std::int32_t testID, const std::string& key, const host::IStandard& standard) {
    if (!ofOneKind(testID, key)) {
        return false;
    }
    const auto results = standard.ExpectedResults();
    for (std::int32_t i = 1; results && i <= results->Count(); ++i) {
        const auto expected = results->Item(i);
        if (expected && ofOneKind(testID, expected->Key()) &&
            (expected->HasLimit(0) || expected->HasLimit(1))) {
            return true;
        }
    }
    return false;
}

// The status a row's judgement gives it: a reading out of range fails, judged or not; a value
// that breaks a limit fails, one that limits judged and it breaks none passes; one a limit was
// meant to judge and none did is not evaluated, and so is a number that could not be computed
// (it would be taken for 0); any other row passes, and so does one its test's rule passes
// without limits.
std::int32_t statusOf(const CMeasurement& row, const RowJudgement& judgement) {
    if (judgement.progress || judgement.oneReading) {
        return host::kStatusNotEvaluated;
    }
    if (judgement.withoutLimits) {
        return host::kStatusPass;
    }
    const std::string text = valueText(row.Value());
    if (!IsInRangeReading(text) || !judgement.broke.empty()) {
        return host::kStatusFail;
    }
    if (!judgement.by.empty()) {
        return host::kStatusPass;
    }
    const bool number =
        row.ValueType() == 1 || row.ValueType() == 2 || IsNumericResultKey(row.Key());
    return judgement.leftUnjudged || (number && text.empty()) ? host::kStatusNotEvaluated
                                                              : host::kStatusPass;
}

// Whether no limit was meant to judge the row as it was judged: none judged it, none was meant
// for it and judged nothing, and no rule of its test passed or left it.
bool noLimitMeantFor(const CMeasurement& row) {
    const auto& judgement = row.Judgement();
    return !judgement ||
           (judgement->by.empty() && judgement->idle.empty() && judgement->lacking.empty() &&
            !judgement->leftUnjudged && !judgement->withoutLimits && !judgement->progress);
}

// Whether the run computes the row's value from readings and set-points (its averages,
// coefficients, errors, dose per mAs ...), not a reading or a setting it carries as it came.
bool computedRow(const std::string& key) {
    if (key == "Exposure/mAs") {
        return true;
    }
    return key.rfind("ER ", 0) == 0 && !IsMaxExposureRateKey(key) && key != kMAKey &&
           key != kMAsKey && key != kMAsPulseKey;
}

std::optional<double> numberOf(const automation::Variant& value) {
    if (value.isNumber()) {
        return value.toDouble();
    }
    return value.isString()
               ? host::FormatService::TextToNumber(automation::Replace(value.toString(), ",", "."))
               : std::nullopt;
}

// Whether a stored value is the one computed again, within what its text holds: the places it
// was written to (half a unit of its last place), and single-precision readings carried
// through the computation (a relative 1e-5).
bool sameValue(const automation::Variant& stored, const automation::Variant& again) {
    const std::string text = valueText(stored);
    if (text == valueText(again)) {
        return true;
    }
    const auto a = numberOf(stored);
    const auto b = numberOf(again);
    if (!a || !b) {
        return false;
    }
    double tolerance = 1e-5 * std::max(std::fabs(*a), std::fabs(*b));
    const auto point = text.find_first_of(".,");
    if (point != std::string::npos && text.find_first_of("eE") == std::string::npos) {
        tolerance = std::max(tolerance,
                             0.5 * std::pow(10.0, -static_cast<double>(text.size() - point - 1)));
    }
    return std::fabs(*a - *b) <= tolerance * (1 + 1e-9);
}

// The survey's statuses as they stand, put back when it ends: a result computed again is
// not a run.
class KeptSurveyStatuses {
  public:
    KeptSurveyStatuses() {
        for (std::size_t i = 0; i < kAll.size(); ++i) {
            kept_[i] = kAll[i].first();
        }
    }
    ~KeptSurveyStatuses() {
        for (std::size_t i = 0; i < kAll.size(); ++i) {
            kAll[i].second(kept_[i]);
        }
    }
    KeptSurveyStatuses(const KeptSurveyStatuses&) = delete;
    KeptSurveyStatuses& operator=(const KeptSurveyStatuses&) = delete;

  private:
    using Get = std::int32_t (*)();
    using Let = void (*)(std::int32_t);
    static constexpr std::array<std::pair<Get, Let>, 7> kAll{{
        {&RegistrySettings::Dose75, &RegistrySettings::Dose75},
        {&RegistrySettings::Dose78, &RegistrySettings::Dose78},
        {&RegistrySettings::Dose80, &RegistrySettings::Dose80},
        {&RegistrySettings::Dose82, &RegistrySettings::Dose82},
        {&RegistrySettings::kVpL36, &RegistrySettings::kVpL36},
        {&RegistrySettings::kVpL38, &RegistrySettings::kVpL38},
        {&RegistrySettings::kVpL39, &RegistrySettings::kVpL39},
    }};
    std::array<std::int32_t, 7> kept_{};
};

// Why neither kVp error of an exposure was judged: a limit that was written and could not judge
// is named, never taken for one left out.
std::string neitherErrorBounded(const std::string& percentageWhy, const std::string& absoluteWhy) {
    if (percentageWhy.empty() && absoluteWhy.empty()) {
        return "no limit of the selected standards bounds either";
    }
    const auto of = [](const std::string& why, const char* error) {
        return why.empty() ? std::string("no limit of the selected standards bounds the ") + error +
                                 " error"
                           : why;
    };
    return of(percentageWhy, "percentage") + "; " + of(absoluteWhy, "absolute");
}

}  // namespace

void CResultCommon::EvalFlags::unjudgedBecause(const std::string& what, std::uint8_t n) {
    unjudged = true;
    note(what, n, true);
}

void CResultCommon::EvalFlags::judgedWithout(const std::string& what, std::uint8_t n) {
    note(what, n, false);
}

void CResultCommon::EvalFlags::judgedNothing(const std::string& what, std::uint8_t n) {
    note(what, n, false, true);
}

std::size_t CResultCommon::EvalFlags::idleLimits() const {
    return static_cast<std::size_t>(
        std::count_if(reasons.begin(), reasons.end(), [](const Reason& r) { return r.idleLimit; }));
}

std::string CResultCommon::captionOf(const CMeasurement& row) const {
    std::string caption;
    automation::skipOnError([&] { caption = rowCaption(row, userText); });
    if (caption.empty()) {
        caption = row.Key();
    }
    return automation::quoted(caption);
}

void CResultCommon::EvalFlags::note(const std::string& what, std::uint8_t n, bool leftUnjudged,
                                    bool idle) {
    auto reason = std::find_if(reasons.begin(), reasons.end(),
                               [&](const Reason& r) { return r.what == what; });
    if (reason == reasons.end()) {
        reasons.push_back({what, {}});
        reason = std::prev(reasons.end());
    }
    reason->leftUnjudged = reason->leftUnjudged || leftUnjudged;
    reason->idleLimit = reason->idleLimit || idle;
    auto& exposures = reason->exposures;
    if (n > 0 && std::find(exposures.begin(), exposures.end(), n) == exposures.end()) {
        exposures.push_back(n);
    }
}

namespace {

// "exposures 3 and 4: " before what holds for them.
std::string reasonText(const std::string& what, const std::vector<std::uint8_t>& exposures) {
    std::string text;
    for (std::size_t i = 0; i < exposures.size(); ++i) {
        text += (i == 0                      ? exposures.size() == 1 ? "exposure " : "exposures "
                 : i + 1 == exposures.size() ? " and "
                                             : ", ") +
                std::to_string(exposures[i]);
    }
    return text.empty() ? what : text + ": " + what;
}

}  // namespace

void CResultCommon::judgeOnWhatWasJudged(const std::shared_ptr<host::ITestElement>& owner,
                                         const std::shared_ptr<host::IStandardCollection>& selected,
                                         EvalFlags& flags, bool whole) {
    automation::skipOnError([&] {
        const auto limits =
            std::dynamic_pointer_cast<CLimitData>(owner ? owner->Limits() : nullptr);
        if (limits) {
            for (const auto& reason : limits->IdleLimits(selected, testID_)) {
                flags.unjudgedBecause(reason);
            }
            for (const auto& reason : limits->LimitsOfNoRow(selected)) {
                flags.judgedNothing(reason, 0);
            }
        }
    });
    statusText_.clear();
    limitJudged_ = flags.judged;
    noLimitJudged_ = false;
    rowsUnjudged_ = false;
    idleLimits_ = 0;
    reasonCount_ = 0;
    // A pass needs a limit that judged: a test that none of the selected standards' limits
    // judged (none selected, its limits under another standard or all passed over) is not one.
    // Judged over the whole test: an exposure alone may hold no row a limit judges (test 300's
    // first).
    // So far (one exposure) a test may have judged nothing yet; one that no limit of the
    // selected standards can judge never will (no collection: the selection is not known).
    if ((whole || (selected && !anyLimitCanJudge(owner))) && !flags.judged &&
        status_ == host::kStatusPass && HasLimitKeys(testID_)) {
        flags.unjudgedBecause(kJudgedByNoLimit);
        noLimitJudged_ = true;
    }
    if (flags.reasons.empty() || status_ == host::kStatusNotApplicable) {
        noLimitJudged_ = false;
        return;
    }
    reasonCount_ = flags.reasons.size();
    rowsUnjudged_ = flags.unjudged;
    idleLimits_ = flags.idleLimits();
    // Not a pass: what a limit was meant to judge was not judged. A test that failed keeps
    // its verdict, and says which rows were left blank all the same; any verdict says which
    // limits judged nothing beside those that judged.
    if (flags.unjudged && status_ == host::kStatusPass) {
        status_ = host::kStatusNotEvaluated;
    }
    statusText_ = flags.told();
}

host::ResultVerdict CResultCommon::Verdict() const {
    host::ResultVerdict verdict;
    verdict.status = status_;
    // The exposures it keeps, also those a mark of not applicable came after (each was taken,
    // and its progress told); the mark says whether they had failed.
    for (const auto& snapshot : snapshots_) {
        if (!snapshot) {
            break;
        }
        ++verdict.exposures;
        if (status_ != host::kStatusNotApplicable) {
            continue;
        }
        for (const auto& row : *snapshot) {
            verdict.failedBeforeMarked =
                verdict.failedBeforeMarked || row->Status() == host::kStatusFail;
        }
    }
    verdict.measuring = measuring_ && verdict.exposures > 0;
    if (const auto config = config_.lock()) {
        verdict.planned = config->pNoOfExposures();
        verdict.takesNone = verdict.planned == 0;
    }
    verdict.whole = judgedWhole_;
    verdict.limitJudged = limitJudged_;
    verdict.noLimitJudged = noLimitJudged_;
    // A status read back and not judged since names its reasons in its words alone.
    verdict.reasons = statusText_.empty() ? 0 : std::max<std::size_t>(reasonCount_, 1);
    verdict.rowsUnjudged = rowsUnjudged_ || (reasonCount_ == 0 && !statusText_.empty());
    verdict.idleLimits = idleLimits_;
    verdict.why = statusText_;
    verdict.written = writtenBesideStatus_;
    return verdict;
}

std::string CResultCommon::EvalFlags::told() const {
    std::string text;
    const std::size_t shown = std::min(reasons.size(), kMostReasons);
    for (std::size_t i = 0; i < shown; ++i) {
        text += (i == 0 ? "" : "; ") + reasonText(reasons[i].what, reasons[i].exposures);
    }
    if (reasons.size() > shown) {
        text += "; and " + automation::countText(reasons.size() - shown) + " more";
    }
    return text;
}

std::string CResultCommon::FailedWithoutLimits() const {
    if (status_ != host::kStatusFail) {
        return {};
    }
    EvalFlags flags;
    for (std::size_t i = 0; i < snapshots_.size(); ++i) {
        for (std::int32_t p = 1; snapshots_[i] && p <= snapshots_[i]->Count(); ++p) {
            const auto row = snapshots_[i]->Item(p);
            const std::string text = valueText(row->Value());
            if (row->Status() == host::kStatusFail && !IsInRangeReading(text)) {
                flags.judgedWithout(captionOf(*row) + (underRange(text) ? " reads under range"
                                                                        : " reads over range"),
                                    static_cast<std::uint8_t>(i + 1));
            }
        }
    }
    return flags.told();
}

std::int32_t CResultCommon::kvpChoice(const CConfigCommon* config, std::uint8_t n) const {
    std::int32_t choice = 4;
    automation::skipOnError([&] {
        if (!config) {
            return;
        }
        const std::string text = config->GetValue(static_cast<std::uint8_t>(n - 1), 3);
        const auto number = host::FormatService::TextToNumber(text);
        if (number && *number >= 1 && *number <= 4 &&
            *number == static_cast<std::int32_t>(*number)) {
            choice = static_cast<std::int32_t>(*number);
        }
    });
    return choice;
}

bool CResultCommon::overTheSeries(const std::string& key) const {
    const auto letter = [&](std::size_t i, char upper) {
        return key.size() > i && (key[i] == upper || key[i] == upper - 'A' + 'a');
    };
    return (testID_ == kRadioRepro || testID_ == kMammoAccRepro || testID_ == kMammoAec) &&
           letter(0, 'E') && letter(1, 'R') && key != kMAKey && key != kMAsKey &&
           key != kMAsPulseKey && key != kDosemAsKey;
}

bool CResultCommon::copiedOverTheSeries(const std::string& key) const {
    return (testID_ == kMammoAccRepro && (key == kPercentageErrorKey || key == kCVKey)) ||
           (testID_ == kMammoAec &&
            (key == kCoefficientOfVariationMAsKey || key == kCoefficientOfVariationExposureKey ||
             key == kComputedAverageGlandularDoseKey));
}

bool CResultCommon::deviationOverTheSeries(const std::string& key) const {
    return (testID_ == kMammoAccRepro &&
            (key == kHalfStandardDeviationKey || key == kStandardDeviationKey)) ||
           (testID_ == kMammoAec && key == kStandardDeviationsKey);
}

const char* CResultCommon::spreadOf(const CMeasurement& row) const {
    return deviationOverTheSeries(row.Key()) ? "standard deviation"
           : row.IsCoefficientOfVariation()  ? "coefficient of variation"
                                             : nullptr;
}

bool CResultCommon::overOneReading(const CMeasurement& row, std::uint8_t n,
                                   const CConfigCommon* config) const {
    const std::string key = row.Key();
    // Exposure n's deviation is over the readings up to it (test 900's first one over the
    // first four at most).
    if (deviationOverTheSeries(key)) {
        return n < 2;
    }
    if (!row.IsCoefficientOfVariation()) {
        return false;
    }
    // Test 1100's coefficient of the mAs is over the set-points of every exposure.
    if (testID_ == kMammoAec && key == kCoefficientOfVariationMAsKey) {
        return config && config->pNoOfExposures() < 2;
    }
    // A copy of the latest is over every exposure stored (a redo stores none anew).
    if (copiedOverTheSeries(key)) {
        return std::max(n, storedCount_) < 2;
    }
    return testID_ == kRadioRepro && n < 2;
}

bool CResultCommon::seriesProgress(const CMeasurement& row, std::uint8_t n,
                                   std::uint8_t last) const {
    return row.StoredAsProgress() ||
           (testID_ == kRadioRepro && n < last && row.Key().starts_with("ER kV"));
}

void CResultCommon::copyOverTheSeries(std::uint8_t n) {
    std::vector<SeriesValue> given;
    std::int32_t position = 0;
    for (const auto& row : *rows_) {
        ++position;
        if (!copiedOverTheSeries(row->Key()) || outOfRange(*row)) {
            continue;
        }
        given.push_back({position, row->Value(), row->Status(), row->Judgement()});
        for (const auto& snapshot : snapshots_) {
            const auto* copy = snapshot ? snapshot->Find(row->Key()) : nullptr;
            if (copy != nullptr && copy->get() != row.get()) {
                (*copy)->Value(row->Value());
                (*copy)->Status(row->Status());
                (*copy)->Judgement(row->Judgement());
            }
        }
    }
    if (n > 0) {
        seriesGiven_.resize(std::max<std::size_t>(seriesGiven_.size(), n));
        seriesGiven_[n - 1U] = std::move(given);
    }
}

bool CResultCommon::judgedByLimits(const std::string& key, std::uint8_t n,
                                   const CConfigCommon* config) const {
    if (testID_ == kRadioAccuracy) {
        if (key == kRAPercentageKVpAvgErrorKey) {
            return kvpChoice(config, n) != 2;
        }
        if (key == kRAAbsoluteKVpAvgErrorKey) {
            return kvpChoice(config, n) != 1;
        }
        if (key == kRAPercentageTimerErrorKey) {
            return config && config->GeneratorSetup() == 2;
        }
    } else if (testID_ == kRadioLinearity) {
        // The adjacency flag chooses the coefficient's limits; the first coefficient has no
        // exposure before it to compare with.
        if (key == "Adjacent") {
            return false;
        }
        if (linearityKey(key)) {
            return n >= 2;
        }
    }
    return true;
}

RowJudgement CResultCommon::judgementOf(
    const CMeasurement& row, std::uint8_t n, const CConfigCommon* config,
    const std::vector<std::shared_ptr<host::IStandard>>& standards, const EvalFlags& flags) const {
    RowJudgement judgement;
    const auto judgedAgainst = [&](const host::IStandard& standard) {
        if (!judgedAgainst_) {
            return true;  // stored before the result kept them
        }
        const std::pair<std::string, std::string> named{standard.ID(), standard.Name()};
        return std::find(judgedAgainst_->begin(), judgedAgainst_->end(), named) !=
               judgedAgainst_->end();
    };
    const std::string key = row.LimitLookupKey();
    const auto meantFor = [&](const std::shared_ptr<host::IStandard>& standard) {
        if (const auto own = std::dynamic_pointer_cast<host::Standard>(standard)) {
            return own->JudgingOf(key, row.PresetValue(),
                                  [&row](const std::string& form) { return row.JudgedBy(form); });
        }
        host::Standard::Judging judging;
        judging.meant = row.LimitedBy(standard);
        return judging;
    };
    // No measurement: the limits meant for it judge nothing, whatever value it holds (a record
    // may hold 0 for it).
    if (overOneReading(row, n, config)) {
        judgement.oneReading = true;
        for (const auto& standard : standards) {
            automation::skipOnError([&] {
                if (standard && judgedAgainst(*standard) && meantFor(standard).meant) {
                    judgement.idle.push_back(standard);
                }
            });
        }
        return judgement;
    }
    if (seriesProgress(row, n, flags.lastExposure)) {
        judgement.progress = true;
        return judgement;
    }
    // The rows the evaluation reads or passes without limits (the adjacency flag, the first
    // coefficient of linearity, a kVp error the criterion leaves out) no limit was meant to judge.
    if (!judgedByLimits(row.Key(), n, config)) {
        judgement.withoutLimits = true;
        return judgement;
    }
    // The adjacency chooses the coefficient's limits: one that does not read chooses none.
    if (testID_ == kRadioLinearity && linearityKey(row.Key()) && !ReadsAsFlag(flags.adjacency)) {
        judgement.leftUnjudged = true;
        judgement.why = "its adjacency " + automation::quoted(flags.adjacency) +
                        " does not read (0 or 1 expected)";
        return judgement;
    }
    // Held against its limits: a value (a reading out of range breaks them all).
    const std::string text = valueText(row.Value());
    const bool outOfRange = !IsInRangeReading(text);
    bool meant = false;
    for (const auto& standard : standards) {
        automation::skipOnError([&] {
            if (!standard || !judgedAgainst(*standard)) {
                return;
            }
            const host::Standard::Judging judging = meantFor(standard);
            // A standard that bounds another row of its kind and not this one lacks its limit,
            // told beside what another judged. Test 700 judges each exposure's rate by a limit
            // of its own: the standard was meant to judge it all the same. Test 300's adjacency
            // chooses the coefficient's limits: one may bound only one kind.
            if (!judging.meant && boundsOneOfKind(testID_, key, *standard)) {
                meant = meant || testID_ == kFluoroExposureRate;
                judgement.lacking.push_back(standard);
                return;
            }
            if (!judging.meant) {
                return;
            }
            meant = true;
            if (row.KeyUnit()) {
                judgement.why = "its stored unit " + automation::quoted(shownUnit(row.Unit())) +
                                " is not its key's, " +
                                automation::quoted(shownUnit(*row.KeyUnit())) +
                                ", the unit its limits are in";
                return;
            }
            if (text.empty()) {
                return;
            }
            // A limit that did not read, or lacks the set value it is computed from, judged
            // nothing: its standard stands beside the row as one that did not judge it, and
            // takes nothing from what another standard judged. A value that breaks a bound of
            // it that read fails all the same, whatever the other bound.
            const bool breaks = row.StatusUnder(*standard) == host::kStatusFail;
            if (!judging.unjudged.empty()) {
                if (judgement.why.empty()) {
                    judgement.why = judging.unjudged;
                }
                if (outOfRange || !breaks) {
                    judgement.idle.push_back(standard);
                    return;
                }
            }
            judgement.by.push_back(standard);
            if (outOfRange || breaks) {
                judgement.broke.push_back(standard);
            }
        });
    }
    // A count that did not read: the exposures taken are not those written, nothing is judged.
    if (const std::string count = countUnread(config); meant && !count.empty()) {
        RowJudgement unjudged;
        unjudged.leftUnjudged = true;
        unjudged.why = count;
        return unjudged;
    }
    judgement.leftUnjudged = meant && judgement.by.empty();
    if (!judgement.by.empty() || judgement.leftUnjudged || text.empty() || outOfRange ||
        !anyLimitCanJudge(standards)) {
        return judgement;
    }
    // An adjacency left out counts as not adjacent: where no limit bounds a coefficient that is
    // not adjacent, it chose limits for nothing, as a set-point left out would.
    if (testID_ == kRadioLinearity && row.Key() == kNonAdjacentKey && n >= 2 &&
        adjacencyLeftOut(row, n)) {
        judgement.leftUnjudged = true;
        judgement.why =
            "its adjacency is left out (0 or 1 expected): it counts as not adjacent, and no "
            "limit of the selected standards bounds a coefficient that is not adjacent";
    } else if (const std::string criterion = criterionTaking(row.Key(), n, config);
               !criterion.empty()) {
        // The exposure's pass/fail criterion takes this error: without a limit of its own,
        // nothing judged it (a test no limit can judge at all is told as such, once).
        judgement.leftUnjudged = true;
        judgement.why =
            "no limit of the selected standards bounds it, and the exposure's pass/fail "
            "criterion " +
            automation::quoted(criterion) + " judges by it";
    }
    return judgement;
}

bool CResultCommon::adjacencyLeftOut(const CMeasurement& row, std::uint8_t n) const {
    // The exposure's "Adjacent" row stands before its coefficient: in the rows being judged,
    // or in the exposure's stored copy.
    const auto inRows = [&](const std::shared_ptr<MeasurementRows>& rows) -> std::optional<bool> {
        std::optional<bool> blank;
        for (std::int32_t p = 1; rows && p <= rows->Count(); ++p) {
            const auto item = rows->Item(p);
            if (item->Key() == "Adjacent") {
                blank = valueText(item->Value()).find_first_not_of(" \t\n\r") == std::string::npos;
            }
            if (item.get() == &row) {
                return blank;
            }
        }
        return std::nullopt;
    };
    if (const auto blank = inRows(rows_)) {
        return *blank;
    }
    const std::size_t slot = static_cast<std::size_t>(n) - 1;
    const auto blank = slot < snapshots_.size() ? inRows(snapshots_[slot]) : std::nullopt;
    return blank.value_or(false);
}

std::string CResultCommon::criterionTaking(const std::string& key, std::uint8_t n,
                                           const CConfigCommon* config) const {
    if (testID_ != kRadioAccuracy ||
        (key != kRAPercentageKVpAvgErrorKey && key != kRAAbsoluteKVpAvgErrorKey)) {
        return {};
    }
    static constexpr std::array<const char*, 4> kCriteria = {
        "22388::%kVp Avg. Error", "22529::Absolute kVp Avg. Error",
        "23014::% OR Absolute kVp Avg. Error", "23015::% AND Absolute kVp Avg. Error"};
    const std::int32_t choice = kvpChoice(config, n);
    const bool takes = choice == 3 || (choice == 1 && key == kRAPercentageKVpAvgErrorKey) ||
                       (choice == 2 && key == kRAAbsoluteKVpAvgErrorKey);
    if (!takes) {
        return {};
    }
    const std::string stored = kCriteria[static_cast<std::size_t>(choice - 1)];
    const std::string text = HalvexText(stored);
    return text.empty() ? stored.substr(stored.find("::") + 2) : text;
}

void CResultCommon::judgedAgainst(const std::shared_ptr<host::IStandardCollection>& selected) {
    std::vector<std::pair<std::string, std::string>> named;
    automation::skipOnError([&] {
        for (std::int32_t i = 1; selected && i <= selected->Count(); ++i) {
            const auto standard = selected->Item(i);
            if (standard) {
                named.emplace_back(standard->ID(), standard->Name());
            }
        }
    });
    judgedAgainst_ = std::move(named);
}

void CResultCommon::evaluate(const std::shared_ptr<host::ITestElement>& owner, CMeasurement& row,
                             std::uint8_t n, EvalFlags& flags) const {
    const auto config = results::ownerConfig(owner);
    RowJudgement judgement;
    automation::skipOnError(
        [&] { judgement = judgementOf(row, n, config.get(), heldStandards(owner), flags); });
    row.Status(statusOf(row, judgement));
    flags.judged = flags.judged || !judgement.by.empty();
    if (const char* spread = spreadOf(row)) {
        const std::string caption = captionOf(row);
        if (judgement.oneReading && !judgement.idle.empty() &&
            std::find(flags.overOneReading.begin(), flags.overOneReading.end(),
                      std::pair{caption, spread}) == flags.overOneReading.end()) {
            flags.overOneReading.emplace_back(caption, spread);
        } else if (!judgement.oneReading && !judgement.by.empty() &&
                   std::find(flags.spreadsJudged.begin(), flags.spreadsJudged.end(), caption) ==
                       flags.spreadsJudged.end()) {
            flags.spreadsJudged.push_back(caption);
        }
    }
    if (judgement.withoutLimits || judgement.progress || judgement.oneReading) {
        row.Judgement(std::move(judgement));
        return;
    }
    // A row a limit of the selected standards is meant to judge, and none did, is not passed:
    // it has no value (what it is computed from is missing), or the limits meant for it did not
    // read or have no set value to be computed from. One that others judged says so.
    std::string why;
    if (!countUnread(config.get()).empty()) {
        // Told once for the test, above its rows.
    } else if (const auto& unread = row.Unread()) {
        why = "is not judged: its stored value " + automation::quoted(unread->text) + unread->at +
              " does not read";
    } else if (judgement.leftUnjudged && valueText(row.Value()).empty()) {
        // An error against its set-point is told as not computed; the configuration names what
        // the glandular dose lacks, as the operator mends it.
        if (!againstSetPoint(testID_, row.Key())) {
            const std::string gap =
                config ? configurationGap(*config, testID_, row.Key(), n) : std::string();
            why = "has no value to judge: " +
                  (gap.empty() ? "a set-point or reading it is computed from is missing, 0 or no "
                                 "number"
                               : gap);
        }
    } else if (judgement.leftUnjudged && !judgement.why.empty()) {
        // A limit that needs the set value the configuration lacks names what it lacks.
        const std::string gap = config && row.PresetValue().isEmpty()
                                    ? configurationGap(*config, testID_, row.Key(), n)
                                    : std::string();
        why = "is not judged: " + judgement.why + (gap.empty() ? "" : ": " + gap);
    } else if (judgement.leftUnjudged && testID_ == kFluoroExposureRate) {
        why =
            "is not judged: the selected standards bound the rate of other exposures, not "
            "this one's (no \"" +
            row.LimitLookupKey() + "\")";
    } else if (!judgement.idle.empty()) {
        flags.judgedNothing(
            captionOf(row) + " is judged by the other standards alone: " + judgement.why, n);
    } else if (!judgement.why.empty()) {
        flags.judgedNothing(
            captionOf(row) +
                " fails the bound that read; the other judged nothing: " + judgement.why,
            n);
    }
    if (!why.empty()) {
        flags.unjudgedBecause(captionOf(row) + " " + why, n);
    } else if (!judgement.by.empty()) {
        // Another standard judged it: the one that forgot this exposure is told all the same.
        std::string judges;
        for (const auto& standard : judgement.by) {
            judges += (judges.empty() ? "" : " and ") + automation::quoted(standard->Name());
        }
        for (const auto& standard : judgement.lacking) {
            flags.judgedWithout(captionOf(row) + " is judged by " + judges +
                                    " alone: " + automation::quoted(standard->Name()) +
                                    " has no limit for it (no \"" + row.LimitLookupKey() + "\")",
                                n);
        }
    }
    row.Judgement(std::move(judgement));
}

std::vector<std::shared_ptr<host::IStandard>> CResultCommon::heldStandards(
    const std::shared_ptr<host::ITestElement>& owner) {
    std::vector<std::shared_ptr<host::IStandard>> held;
    automation::skipOnError([&] {
        const auto limits = owner ? owner->Limits() : nullptr;
        const auto standards = limits ? limits->Standards() : nullptr;
        for (std::int32_t i = 1; standards && i <= standards->Count(); ++i) {
            held.push_back(standards->Item(i));
        }
    });
    return held;
}

bool CResultCommon::anyLimitCanJudge(const std::shared_ptr<host::ITestElement>& owner) const {
    return anyLimitCanJudge(heldStandards(owner));
}

bool CResultCommon::anyLimitCanJudge(
    const std::vector<std::shared_ptr<host::IStandard>>& held) const {
    return std::any_of(held.begin(), held.end(), [&](const auto& standard) {
        if (!standard || !judgedAgainst_) {
            return standard != nullptr;
        }
        const std::pair<std::string, std::string> named{standard->ID(), standard->Name()};
        return std::find(judgedAgainst_->begin(), judgedAgainst_->end(), named) !=
                   judgedAgainst_->end() &&
               host::holdsLimits(*standard);
    });
}

bool CResultCommon::CheckSpecialRow(const std::shared_ptr<host::ITestElement>& owner,
                                    CMeasurement& row, std::int32_t mode, std::uint8_t n,
                                    EvalFlags& flags) {
    const std::string key = row.Key();
    if (mode == 1) {
        const bool kvpError =
            key == kRAPercentageKVpAvgErrorKey || key == kRAAbsoluteKVpAvgErrorKey;
        if (testID_ == kRadioLinearity && key == "Adjacent") {
            flags.adjacent = equalsOne(row.Value());
            flags.adjacency = valueText(row.Value());
            return true;
        }
        if (testID_ == kRadioLinearity && linearityKey(key)) {
            row.Key(flags.adjacent ? kAdjacentKey : kNonAdjacentKey);
        } else if (testID_ != kRadioAccuracy || !(kvpError || key == kRAPercentageTimerErrorKey)) {
            return false;
        }
        const auto config = results::ownerConfig(owner);
        if (kvpError && kvpChoice(config.get(), n) == 3) {
            judgeEither(owner, row, n, flags);
            return true;
        }
        evaluate(owner, row, n, flags);
        // "% AND absolute": an exposure that no limit of either error judged, nothing judged.
        if (kvpError && kvpChoice(config.get(), n) == 4 && !valueText(row.Value()).empty()) {
            const bool judged = row.Judgement() && !row.Judgement()->by.empty();
            const std::string why = row.Judgement() ? row.Judgement()->why : std::string();
            if (key == kRAPercentageKVpAvgErrorKey) {
                flags.firstJudged = judged;
                flags.firstWhy = why;
            } else if (!judged && !flags.firstJudged && anyLimitCanJudge(owner)) {
                flags.unjudgedBecause(
                    "the kVp errors are not judged: " + neitherErrorBounded(flags.firstWhy, why) +
                        ", and the exposure's pass/fail criterion judges by both",
                    n);
            }
        }
        return true;
    }
    const std::string upper = automation::UCase(key);
    switch (testID_) {
        case kRadioRepro:
            return automation::Left(upper, 5) == "ER KV";
        case kRadioAccuracy:
            return automation::Left(upper, 5) == "ER RA";
        case kRadioLinearity:
            return upper == "ER ADJACENT" || upper == "ER NON ADJACENT";
        case kFluoroAccuracy:
            return upper == "ER FA KVP AVG";
        case kFluoroExposureRate:
            return automation::Left(upper, 22) == "ER MAXI. EXPOSURE RATE";
        case kMammoAccRepro:
            return upper == "ER PERCENTAGE ERROR" || upper == kCVKey;
        case kMammoAec:
            return key == kCoefficientOfVariationMAsKey ||
                   key == kCoefficientOfVariationExposureKey ||
                   key == kComputedAverageGlandularDoseKey;
        case kMammoRadiation:
            return key == kExposureRateMRPerSecKey || key == kAirKermaRateMGyPerSecKey;
        default:
            return false;
    }
}

// "% OR absolute": the exposure passes when either error is judged within its limits and
// fails when both are judged and broke them; one failing beside one not judged (no limit, not
// computed) is not a pass. What the first told waits for the second: beside one that passed,
// a limit that judged nothing leaves nothing unjudged.
void CResultCommon::judgeEither(const std::shared_ptr<host::ITestElement>& owner, CMeasurement& row,
                                std::uint8_t n, EvalFlags& flags) const {
    EvalFlags own;
    evaluate(owner, row, n, own);
    flags.judged = flags.judged || own.judged;
    const bool passed = row.Status() == host::kStatusPass;
    const bool unjudged = row.Status() == host::kStatusNotEvaluated;
    const bool computed = !valueText(row.Value()).empty();
    if (row.Key() == kRAPercentageKVpAvgErrorKey) {
        flags.eitherPassed = passed;
        flags.eitherUnjudged = unjudged;
        flags.eitherComputed = computed;
        flags.held = std::move(own.reasons);
        return;
    }
    const bool failedFirst = !flags.eitherPassed && !flags.eitherUnjudged && flags.eitherComputed;
    flags.eitherPassed = flags.eitherPassed || passed;
    flags.eitherUnjudged = flags.eitherUnjudged || unjudged;
    flags.eitherComputed = flags.eitherComputed || computed;
    EvalFlags first;
    first.reasons = std::move(flags.held);
    first.unjudged = std::any_of(first.reasons.begin(), first.reasons.end(),
                                 [](const EvalFlags::Reason& r) { return r.leftUnjudged; });
    flags.take(first, !flags.eitherPassed);
    flags.take(own, !flags.eitherPassed);
    const std::string criterion = criterionTaking(row.Key(), n, results::ownerConfig(owner).get());
    if (flags.eitherPassed && row.Status() == host::kStatusFail) {
        flags.judgedWithout(captionOf(row) +
                                " broke its limits; the exposure passes on the other kVp error "
                                "under its pass/fail criterion " +
                                automation::quoted(criterion),
                            n);
    } else if (flags.eitherPassed && failedFirst) {
        flags.judgedWithout(captionOf(row) +
                                " passed its limits, and the exposure passes on it under its "
                                "pass/fail criterion " +
                                automation::quoted(criterion) +
                                " though the other kVp error broke its limits",
                            n);
    }
}

void CResultCommon::EvalFlags::take(const EvalFlags& other, bool unjudgedToo) {
    for (const Reason& reason : other.reasons) {
        const bool left = reason.leftUnjudged && unjudgedToo;
        if (reason.exposures.empty()) {
            note(reason.what, 0, left, reason.idleLimit);
        }
        for (const std::uint8_t n : reason.exposures) {
            note(reason.what, n, left, reason.idleLimit);
        }
    }
    unjudged = unjudged || (other.unjudged && unjudgedToo);
}

std::shared_ptr<host::IServiceRecord> MakeServiceRecord(
    const std::shared_ptr<host::IElementFilter>& filter, std::int32_t status,
    const MeasurementRows* rows) {
    if (!filter || (filter->Flags() & 1) == 0 || status == host::kStatusNotEvaluated) {
        return nullptr;
    }
    std::string code;
    std::string list;
    if (status == host::kStatusNotApplicable) {
        code = "NA";
    } else if (rows != nullptr) {
        for (const auto& row : *rows) {
            std::string text;
            std::int32_t rowStatus = host::kStatusNotEvaluated;
            row->GetValueText(text, rowStatus);
            if (rowStatus == host::kStatusFail) {
                code = "F";
            }
            if (!text.empty()) {
                list += "/" + text;
            }
        }
    }
    auto record = std::make_shared<host::ServiceRecord>();
    record->Initialize(filter, code, list);
    return record;
}

void CResultCommon::BuildServiceRecord(const std::shared_ptr<host::IElementFilter>& filter) {
    automation::skipOnError([&] {
        if (auto record = MakeServiceRecord(filter, status_, rows_.get())) {
            serviceRecord_ = std::move(record);
        }
    });
}

std::shared_ptr<CMeasurement> CResultCommon::copyOf(const CMeasurement& row,
                                                    std::int32_t valueType) const {
    auto copy = std::make_shared<CMeasurement>();
    copy->Initialize(row.Key(), row.DescriptionKey(), row.Unit(), valueType);
    copy->PresetValue(row.PresetValue());
    copy->Status(row.Status());
    copy->StatusText(row.StatusText());
    copy->Value(row.Value());
    copy->Judgement(row.Judgement());
    return copy;
}

bool CResultCommon::failsTheTest(const MeasurementRows& rows, std::uint8_t n, std::uint8_t last,
                                 const CConfigCommon* config) const {
    const auto failed = [&](const char* key) {
        for (const auto& row : rows) {
            if (row->Key() == key) {
                return row->Status() == host::kStatusFail;
            }
        }
        return false;
    };
    const bool eitherError = testID_ == kRadioAccuracy && kvpChoice(config, n) == 3;
    for (const auto& row : rows) {
        const std::string key = row->Key();
        // The adjacency is a setting the linearity reads, never judged; progress over a series
        // is judged by the exposure that ends it.
        if (row->Status() != host::kStatusFail ||
            (testID_ == kRadioLinearity && key == "Adjacent") || seriesProgress(*row, n, last) ||
            (row->Judgement() && row->Judgement()->progress)) {
            continue;
        }
        // "% OR absolute": the exposure fails on its kVp errors only where both failed.
        if (eitherError &&
            (key == kRAPercentageKVpAvgErrorKey || key == kRAAbsoluteKVpAvgErrorKey) &&
            !(failed(kRAPercentageKVpAvgErrorKey) && failed(kRAAbsoluteKVpAvgErrorKey))) {
            continue;
        }
        return true;
    }
    return false;
}

bool CResultCommon::ExposureFails(std::uint8_t n) const {
    const auto rows = n > 0 ? Snapshot(n - 1U) : nullptr;
    return rows && failsTheTest(*rows, n, std::max(n, storedCount_), config_.lock().get());
}

void CResultCommon::judgeRows(const std::shared_ptr<host::ITestElement>& owner,
                              const std::shared_ptr<MeasurementRows>& rows, std::uint8_t n,
                              EvalFlags& flags) {
    const auto config = results::ownerConfig(owner);
    const std::int32_t choice = testID_ == kRadioAccuracy ? kvpChoice(config.get(), n) : 0;
    takeExposureKV(*rows, config.get(), n);
    for (auto& row : *rows) {
        automation::skipOnError([&] {
            const std::string key = row->Key();
            row->Judgement(std::nullopt);
            if (!CheckSpecialRow(owner, *row, 1, n, flags)) {
                // Test 700 judges each exposure's rate under a key of its own.
                if (testID_ == kFluoroExposureRate &&
                    automation::UCase(automation::Left(key, 22)) ==
                        automation::UCase(kMaxiExposureRateKey)) {
                    row->Key(kMaxiExposureRateKey + std::to_string(n));
                }
                evaluate(owner, *row, n, flags);
            }
            // A stored value that does not read is told as such, not as one not computed.
            if (!row->Unread() && leavesUnjudged(testID_, choice, *row, flags.eitherComputed)) {
                flags.unjudgedBecause(captionOf(*row) + " " +
                                          notComputedWhy(readingsWith(rows), key, config.get(), n),
                                      n);
            }
        });
    }
}

void CResultCommon::settleStatus(const std::shared_ptr<host::ITestElement>& owner,
                                 const std::shared_ptr<host::IStandardCollection>& selected,
                                 EvalFlags& flags, std::uint8_t n, bool whole) {
    const auto config = results::ownerConfig(owner);
    // The exposure being stored stands in its rows; every other in its snapshot.
    const std::uint8_t last = std::max<std::uint8_t>(n, storedCount_);
    bool failed = n > 0 && failsTheTest(*rows_, n, last, config.get());
    for (std::size_t i = 0; i < snapshots_.size() && !failed; ++i) {
        const auto exposure = static_cast<std::uint8_t>(i + 1);
        failed = exposure != n && snapshots_[i] &&
                 failsTheTest(*snapshots_[i], exposure, last, config.get());
    }
    status_ = failed ? host::kStatusFail : host::kStatusPass;
    judgedWhole_ = whole;
    // Nothing of a test whose count did not read is judged: the count alone is why.
    if (const std::string count = countUnread(config.get()); !count.empty()) {
        flags.reasons.clear();
        flags.unjudgedBecause(count);
        status_ = status_ == host::kStatusPass ? host::kStatusNotEvaluated : status_;
    }
    // A limit of a spread (a coefficient of variation, a standard deviation) no exposure had
    // two readings for judged nothing. Over more exposures, what left it unjudged is told with
    // the exposures it stands in (a limit that did not read).
    for (const auto& [caption, spread] : flags.overOneReading) {
        if (whole && last <= 1 &&
            std::find(flags.spreadsJudged.begin(), flags.spreadsJudged.end(), caption) ==
                flags.spreadsJudged.end()) {
            const bool one = !config || config->pNoOfExposures() <= 1;
            flags.judgedNothing(caption + " is not judged: a " + spread +
                                    " takes two exposures or more, and the test " +
                                    (one ? "has one" : "took one"),
                                0);
        }
    }
    // A test judged whole on fewer exposures than it asks for is no pass: what it did not take
    // might have failed.
    if (whole && config && storedCount_ < config->pNoOfExposures()) {
        flags.unjudgedBecause(host::notCompleteText(storedCount_, config->pNoOfExposures()));
        // Told first: it stands above every row's reason.
        std::rotate(flags.reasons.begin(), std::prev(flags.reasons.end()), flags.reasons.end());
    }
    judgeOnWhatWasJudged(owner, selected, flags, whole);
}

void CResultCommon::UpdateStatus(const std::shared_ptr<host::ITestElement>& iteOwner,
                                 const std::shared_ptr<host::IStandardCollection>& iscSelected,
                                 std::uint8_t bExpNumber, bool fNA) {
    const std::uint8_t n = bExpNumber;
    judgedAgainst(iscSelected);
    if (fNA) {
        status_ = host::kStatusNotApplicable;
        statusText_.clear();
        namespace rs = RegistrySettings;
        using Let = void (*)(std::int32_t);
        for (Let let :
             std::initializer_list<Let>{&rs::kVpL36, &rs::kVpL38, &rs::kVpL39, &rs::Dose75,
                                        &rs::Dose82, &rs::Dose78, &rs::Dose80}) {
            let(0);
        }
    } else {
        EvalFlags flags;
        judgeRows(iteOwner, rows_, n, flags);
        copyOverTheSeries(n);
        settleStatus(iteOwner, iscSelected, flags, n, false);
    }
    BuildServiceRecord(iteOwner ? iteOwner->Filter() : nullptr);
    if (fNA || n == 0) {
        return;
    }
    currentExposure_ = n;
    const auto typeOf = [&](const CMeasurement& row, bool fresh) {
        EvalFlags unused;
        const bool special = CheckSpecialRow(nullptr, const_cast<CMeasurement&>(row), 2, n, unused);
        const bool main = IsMainMeasurement(row.Key());
        if (testID_ == kFluoroExposureRate) {
            if (special) {
                return row.ValueType() == 1 ? 1 : (fresh && main ? 1 : 5);
            }
            return fresh ? 5 : (main ? 1 : 5);
        }
        return special || main ? 1 : 5;
    };
    if (n > storedCount_) {
        const std::size_t first = storedCount_;
        storedCount_ = n;
        snapshots_.resize(n);
        kvWaves_.resize(n);
        maWaves_.resize(n);
        // Slots skipped by a number more than one ahead hold empty copies: no slot is empty.
        for (std::size_t slot = first; slot < n; ++slot) {
            auto snapshot = std::make_shared<MeasurementRows>();
            for (auto& row : *rows_) {
                auto copy = copyOf(*row, typeOf(*row, true));
                if (slot + 1 < n) {
                    copy->Value(automation::Variant());
                    copy->Status(host::kStatusNotEvaluated);
                    copy->Judgement(std::nullopt);
                }
                automation::skipOnError([&] { snapshot->Add(copy, row->Key()); });
            }
            snapshots_[slot] = snapshot;
            kvWaves_[slot] = std::make_shared<CWaveform>();
            maWaves_[slot] = std::make_shared<CWaveform>();
        }
    } else {
        const auto snapshot = snapshots_[n - 1U];
        if (!snapshot || snapshot == rows_) {
            return;
        }
        std::int32_t position = 0;
        for (auto& row : *rows_) {
            ++position;
            automation::skipOnError([&] {
                auto copy = snapshot->Item(position);
                copy->Initialize(row->Key(), row->DescriptionKey(), row->Unit(),
                                 typeOf(*row, false));
                copy->PresetValue(row->PresetValue());
                copy->Status(row->Status());
                copy->StatusText(row->StatusText());
                copy->Value(row->Value());
                copy->Judgement(row->Judgement());
            });
        }
    }
}

void CResultCommon::UpdateAllStatus(const std::shared_ptr<host::ITestElement>& iteOwner,
                                    const std::shared_ptr<host::IStandardCollection>& iscSelected,
                                    bool fNA) {
    if (fNA) {
        statusText_.clear();
        judgedAgainst(iscSelected);
        status_ = host::kStatusNotApplicable;
        namespace rs = RegistrySettings;
        using Let = void (*)(std::int32_t);
        for (Let let :
             std::initializer_list<Let>{&rs::Dose75, &rs::Dose82, &rs::Dose78, &rs::Dose80,
                                        &rs::kVpL36, &rs::kVpL38, &rs::kVpL39}) {
            let(0);
        }
    } else if (const auto kvp = judgeStored(iteOwner, iscSelected, true);
               kvp && testID_ == kMammoAccRepro) {
        // Only the kVp test measures the survey's kVp rows: another test leaves them as they are.
        RegistrySettings::kVpL36((*kvp)[0]);
        RegistrySettings::kVpL38((*kvp)[1]);
        RegistrySettings::kVpL39((*kvp)[2]);
    }
    BuildServiceRecord(iteOwner ? iteOwner->Filter() : nullptr);
}

std::optional<std::array<std::int32_t, 3>> CResultCommon::judgeStored(
    const std::shared_ptr<host::ITestElement>& iteOwner,
    const std::shared_ptr<host::IStandardCollection>& iscSelected, bool whole) {
    statusText_.clear();
    judgedAgainst(iscSelected);
    // Nothing stored is nothing judged: not a pass.
    if (!Snapshot(0) || storedCount_ == 0) {
        status_ = host::kStatusNotEvaluated;
        judgedWhole_ = false;
        return std::nullopt;
    }
    EvalFlags flags;
    flags.lastExposure = static_cast<std::uint8_t>(snapshots_.size());
    for (std::size_t i = 0; i < snapshots_.size(); ++i) {
        if (snapshots_[i]) {
            judgeRows(iteOwner, snapshots_[i], static_cast<std::uint8_t>(i + 1), flags);
        }
    }
    settleStatus(iteOwner, iscSelected, flags, 0, whole);
    return surveyKvpStatuses();
}

std::array<std::int32_t, 3> CResultCommon::surveyKvpStatuses() const {
    // The first of each row of test 900 that is not a pass stands; a test not evaluated (not
    // complete, or judged by no limit) passes none.
    std::int32_t k36 = 1;
    std::int32_t k38 = 1;
    std::int32_t k39 = 1;
    const auto judged = [](const CMeasurement& row) {
        return row.Status() == host::kStatusPass || row.Status() == host::kStatusFail
                   ? row.Status()
                   : host::kStatusNotEvaluated;
    };
    for (const auto& snapshot : snapshots_) {
        for (std::int32_t p = 1; snapshot && p <= snapshot->Count(); ++p) {
            const auto& row = *snapshot->Item(p);
            if (outOfRange(row)) {
                continue;
            }
            if (row.Key() == kPercentageErrorKey && k38 == 1) {
                k38 = judged(row);
            } else if (row.Key() == kCVKey && k39 == 1) {
                k39 = judged(row);
                // A coefficient not judged (over one reading) fails nothing.
                k36 = k38 == 1 && k39 == 1                                   ? 1
                      : k38 == host::kStatusFail || k39 == host::kStatusFail ? 2
                                                                             : 0;
            }
        }
    }
    if (status_ == host::kStatusNotEvaluated) {
        for (std::int32_t* k : {&k36, &k38, &k39}) {
            *k = *k == 1 ? host::kStatusNotEvaluated : *k;
        }
    }
    return {k36, k38, k39};
}

namespace {

// A row's stored set value is the configuration's, as a run sets it: one edited apart is told
// and judged by the configuration's, which the report prints beside the configuration too.
void tellSetValueAgain(CMeasurement& row, const std::string& caption, const CMeasurement& again,
                       std::size_t exposure, std::vector<std::string>& told) {
    const automation::Variant set = again.PresetValue();
    if (row.PresetValue().isEmpty() || set.isEmpty() || sameValue(row.PresetValue(), set)) {
        return;
    }
    told.push_back("The stored set value " + automation::quoted(valueText(row.PresetValue())) +
                   " of " + caption + " in exposure " + std::to_string(exposure + 1) +
                   row.StoredAt() + " is not its configuration's, " +
                   automation::quoted(valueText(set)) + ": it is judged on that");
    row.PresetValue(set);
}

// A row's stored unit is the one its key and the test's settings give: one edited apart is
// told, printed as stored, and judged by no limit (those are in the key's unit).
void tellUnitAgain(CMeasurement& row, const std::string& of, const std::string& unit,
                   std::size_t exposure, std::vector<std::string>& told) {
    if (row.NotStored() || row.Unit() == unit) {
        return;
    }
    told.push_back("The stored unit " + automation::quoted(shownUnit(row.Unit())) + " of " + of +
                   " in exposure " + std::to_string(exposure + 1) + row.StoredAt() +
                   " is not its key's, " + automation::quoted(shownUnit(unit)) +
                   ": it is printed as stored, and no limit judges it");
    row.KeyUnit(unit);
}

}  // namespace

void CResultCommon::computeAgain(const std::shared_ptr<host::ITestElement>& owner,
                                 const RecordsOfStored& records, std::vector<std::string>& told) {
    const auto config = owner ? owner->Configuration() : nullptr;
    if (!records || !config) {
        return;
    }
    const KeptSurveyStatuses kept;
    const auto ownConfig = results::ownerConfig(owner);
    auto replay = std::make_shared<CResultCommon>();
    replay->Initialize(config);
    replay->OwnerTestID(testID_);
    for (std::size_t e = 0; e < snapshots_.size(); ++e) {
        const auto& stored = snapshots_[e];
        if (!stored || stored->Count() != replay->rows_->Count()) {
            return;  // not the rows its configuration makes: nothing to compare
        }
        // What no record carries stays as stored.
        for (std::int32_t i = 1; i <= stored->Count(); ++i) {
            replay->rows_->Item(i)->Value(stored->Item(i)->Value());
        }
        const auto exposure = static_cast<std::uint8_t>(e);
        for (const auto& [record, kind] : records(replay, *stored, exposure)) {
            replay->StoreResult(record, kind);
        }
        replay->UpdateStatus(owner, nullptr, static_cast<std::uint8_t>(e + 1), false);
    }
    // After the last exposure: the values computed over the series reach every one.
    for (std::size_t e = 0; e < snapshots_.size(); ++e) {
        const auto again = replay->Snapshot(e);
        for (std::int32_t i = 1; again && i <= snapshots_[e]->Count(); ++i) {
            auto& row = *snapshots_[e]->Item(i);
            const auto& value = again->Item(i)->Value();
            // A row its exposure does not store holds what the stored readings and set-points
            // give; judging it again tells that it is not stored.
            if (row.NotStored()) {
                row.PresetValue(again->Item(i)->PresetValue());
                if (computedRow(row.Key())) {
                    row.Value(value);
                    row.Initialize(row.Key(), row.DescriptionKey(), again->Item(i)->Unit(),
                                   row.ValueType());
                }
                continue;
            }
            tellSetValueAgain(row, captionOf(row), *again->Item(i), e, told);
            // An earlier exposure's values over the series are those the run computed then (a
            // redo computes them over every stored exposure), but for the copies of the last
            // one's that tests 900 and 1100 keep in each.
            const bool progress = (e + 1 < snapshots_.size() && overTheSeries(row.Key()) &&
                                   !copiedOverTheSeries(row.Key())) ||
                                  row.StoredAsProgress();
            // The adjacency is the configuration's, copied into each exposure's row: both
            // are printed, and the one judged is the configuration's.
            const bool copied = row.Key() == "Adjacent";
            // A spread over one reading is none: nothing to compare (a record may hold 0).
            if (!(computedRow(row.Key()) || copied) || progress || row.Unread() ||
                overOneReading(row, static_cast<std::uint8_t>(e + 1), ownConfig.get()) ||
                sameValue(row.Value(), value)) {
                tellUnitAgain(row, captionOf(row) + " of test " + std::to_string(testID_),
                              again->Item(i)->Unit(), e, told);
                continue;
            }
            told.push_back("The stored value " + automation::quoted(valueText(row.Value())) +
                           " of " + captionOf(row) + " of test " + std::to_string(testID_) +
                           " in exposure " + std::to_string(e + 1) + row.StoredAt() +
                           " is not what its stored readings and set-points give, " +
                           automation::quoted(valueText(value)) + ": it is judged on that");
            row.Value(value);
            // In the unit it is computed in now (a factor stored per R before it was per Gy).
            row.Initialize(row.Key(), row.DescriptionKey(), again->Item(i)->Unit(),
                           row.ValueType());
        }
    }
}

void CResultCommon::JudgeAgain(const std::shared_ptr<host::ITestElement>& owner,
                               const std::shared_ptr<host::ILoadLog>& log,
                               const RecordsOfStored& records) {
    // A result not applicable holds exposures only where the operator marked it after they
    // were measured: one holding them otherwise is judged by them.
    if (storedCount_ == 0 || !Snapshot(0)) {
        notCompleteIfNothingStored(owner, log);
        return;
    }
    bool keepsLimits = false;
    const StoredJudgements stored = storedJudgements(keepsLimits);
    std::vector<std::string> told;
    automation::skipOnError([&] { computeAgain(owner, records, told); });
    const std::int32_t storedStatus = status_;
    const std::string storedText = statusText_;
    judgeStored(owner, standardsJudgedAgainst(owner), true);
    // Computed again to other values, or a row judged otherwise than stored.
    bool judgedOtherwise = !told.empty();
    bool leftAsStored = false;  // a row stored not judged that no limit judges now either
    for (std::size_t e = 0; e < snapshots_.size(); ++e) {
        const auto& snapshot = snapshots_[e];
        for (std::int32_t i = 1; snapshot && i <= snapshot->Count(); ++i) {
            auto& row = *snapshot->Item(i);
            const auto& [was, limits] = stored[e][static_cast<std::size_t>(i - 1)];
            // A value that did not read was told as it was read; no status follows from it.
            if (row.Unread()) {
                continue;
            }
            if (row.NotStored()) {
                told.push_back(notStoredNote(row, e + 1));
                judgedOtherwise = true;
                continue;
            }
            // A spread over one reading is no measurement: stored as passed, or as not judged,
            // it reads as not judged, and a 0 stored for it as none.
            if (row.Judgement() && row.Judgement()->oneReading && was != host::kStatusFail) {
                if (numberOf(row.Value()) == 0.0) {
                    row.Value(automation::Variant());
                }
                continue;
            }
            // Progress over a series is judged by the exposure that ends it: stored as
            // judged then, or as not judged, it stays so.
            if (row.Judgement() && row.Judgement()->progress && was != host::kStatusFail) {
                row.Status(was);
                continue;
            }
            // A limit removed, added or changed since the row was judged is told whatever the
            // status it gives now; a person's text beside the status says nothing of limits.
            const std::string now =
                row.Judgement() ? row.JudgedLimits(*row.Judgement()) : std::string();
            if (keepsLimits && row.PersonsText().empty() && now != limits) {
                told.push_back(limitsAgainNote(row, e + 1, limits, now));
                judgedOtherwise = true;
                continue;
            }
            if (was == row.Status()) {
                continue;
            }
            // Stored as not judged, and no limit judges it now either: nothing contradicts it.
            // One a limit saved with it judges is told and stands as judged, as any other.
            if (was == host::kStatusNotEvaluated && row.Status() == host::kStatusPass &&
                (!row.Judgement() || row.Judgement()->by.empty())) {
                RowJudgement unjudged;
                unjudged.leftUnjudged = true;
                row.Status(was);
                row.Judgement(std::move(unjudged));
                leftAsStored = true;
                continue;
            }
            // Stored as a pass no limit gave (every row no limit fails passes so), now not
            // evaluated for want of a value no limit was meant to judge: nothing contradicts it.
            if (was == host::kStatusPass && row.Status() == host::kStatusNotEvaluated &&
                limits.empty() && noLimitMeantFor(row)) {
                continue;
            }
            told.push_back(judgedAgainNote(row, e + 1, was));
            judgedOtherwise = true;
        }
    }
    if (!statusRead_ && !statusStoredAt_.empty()) {
        told.push_back("The stored status of test " + std::to_string(testID_) + statusStoredAt_ +
                       " did not read: judged from its rows it is " +
                       automation::quoted(host::statusText(status_)));
    } else if (storedStatus == host::kStatusNotApplicable && markedOverExposures_) {
        // The operator's mark stands over the exposures it was made after; their rows are
        // judged all the same, to say whether they had failed.
        status_ = storedStatus;
        statusText_ = storedText;
        reasonCount_ = 0;
        rowsUnjudged_ = false;
        idleLimits_ = 0;
        noLimitJudged_ = false;
    } else if (storedStatus != status_) {
        // A result stored as not evaluated stays so where none of its rows failed and either
        // no limit judged one or a row stands not judged as stored: the limits its run could
        // not judge by (one without a bound) the results need not hold.
        if (storedStatus == host::kStatusNotEvaluated && !judgedOtherwise &&
            status_ != host::kStatusFail && (!limitJudged_ || leftAsStored)) {
            status_ = storedStatus;
            statusText_ = storedText;
        } else {
            told.push_back("The stored status " +
                           automation::quoted(host::statusText(storedStatus)) + " of test " +
                           std::to_string(testID_) + statusStoredAt_ +
                           " does not follow from its rows: judged again it is " +
                           automation::quoted(host::statusText(status_)));
        }
    }
    // Words stored beside the status that its rows do not give are a person's: they stay.
    writtenBesideStatus_ = storedText == statusText_ ? std::string() : storedText;
    BuildServiceRecord(owner ? owner->Filter() : nullptr);
    if (!log) {
        return;
    }
    const std::size_t shown = std::min(told.size(), automation::kMostNotesOfAKind);
    for (std::size_t i = 0; i < shown; ++i) {
        log->AddNote(host::LoadNote::JudgedAgain, kResultLoadError, 2, told[i]);
    }
    if (told.size() > shown) {
        log->AddNote(host::LoadNote::JudgedAgain, kResultLoadError, 2,
                     "and " + automation::countText(told.size() - shown) +
                         " more stored statuses judged again");
    }
}

CResultCommon::StoredJudgements CResultCommon::storedJudgements(bool& keepsLimits) {
    StoredJudgements stored;
    keepsLimits = false;
    for (const auto& snapshot : snapshots_) {
        auto& statuses = stored.emplace_back();
        for (std::int32_t i = 1; snapshot && i <= snapshot->Count(); ++i) {
            const auto& row = *snapshot->Item(i);
            const std::string text = row.PersonsText().empty() ? row.StatusText() : std::string();
            statuses.emplace_back(row.Status(), text);
            keepsLimits = keepsLimits || !text.empty();
        }
    }
    // Results that keep the limits that judged their rows and hold an earlier exposure's value
    // over the series as a pass no limit judged were stored by the build that judged a series
    // by its last exposure alone: such a value was progress, and stays so.
    for (std::size_t e = 0; keepsLimits && e + 1 < snapshots_.size(); ++e) {
        for (std::int32_t i = 1; snapshots_[e] && i <= snapshots_[e]->Count(); ++i) {
            auto& row = *snapshots_[e]->Item(i);
            const auto& [was, limits] = stored[e][static_cast<std::size_t>(i - 1)];
            row.StoredAsProgress(overTheSeries(row.Key()) && was == host::kStatusPass &&
                                 limits.empty() && row.PersonsText().empty());
        }
    }
    return stored;
}

void CResultCommon::notCompleteIfNothingStored(const std::shared_ptr<host::ITestElement>& owner,
                                               const std::shared_ptr<host::ILoadLog>& log) {
    // A run's result always stores its status: one that stores nothing at all (the host reads
    // a test of a run that completed without a result so) has none of its exposures.
    const auto config = results::ownerConfig(owner);
    const std::int32_t planned = config ? config->pNoOfExposures() : 0;
    if (statusRead_ || !statusStoredAt_.empty() || planned <= 0) {
        return;
    }
    status_ = host::kStatusNotEvaluated;
    judgedWhole_ = true;
    statusText_ = host::notCompleteText(0, planned);
    reasonCount_ = 1;
    rowsUnjudged_ = true;
    if (log) {
        log->AddNote(host::LoadNote::JudgedAgain, kResultLoadError, 2,
                     "Test " + std::to_string(testID_) +
                         " of a run that completed stores none of its exposures: it is " +
                         statusText_);
    }
}

std::shared_ptr<host::IStandardCollection> CResultCommon::standardsJudgedAgainst(
    const std::shared_ptr<host::ITestElement>& owner) const {
    auto selected = std::make_shared<host::StandardCollection>();
    for (const auto& standard : heldStandards(owner)) {
        if (standard &&
            (!judgedAgainst_ ||
             std::find(judgedAgainst_->begin(), judgedAgainst_->end(),
                       std::pair{standard->ID(), standard->Name()}) != judgedAgainst_->end())) {
            selected->Add(standard);
        }
    }
    return selected;
}

std::string CResultCommon::judgedAgainNote(const CMeasurement& row, std::size_t exposure,
                                           std::int32_t stored) const {
    return "The stored status " + automation::quoted(host::statusText(stored)) + " of " +
           captionOf(row) + " of test " + std::to_string(testID_) + " in exposure " +
           std::to_string(exposure) + row.StoredAt() + " does not follow from its value " +
           automation::quoted(valueText(row.Value())) + " and its limits: judged again it is " +
           judgedAgainText(row);
}

std::string CResultCommon::notStoredNote(const CMeasurement& row, std::size_t exposure) const {
    const std::string value = valueText(row.Value());
    return "Exposure " + std::to_string(exposure) + " of test " + std::to_string(testID_) +
           " stores no row " + captionOf(row) +
           (value.empty()
                ? ": it is not judged"
                : ": its stored readings and set-points give " + automation::quoted(value) +
                      ", judged again it is " + judgedAgainText(row));
}

std::string CResultCommon::limitsAgainNote(const CMeasurement& row, std::size_t exposure,
                                           const std::string& stored,
                                           const std::string& now) const {
    const auto limits = [](const std::string& text) {
        return text.empty() ? std::string("no limit") : "the limits " + text;
    };
    return captionOf(row) + " of test " + std::to_string(testID_) + " in exposure " +
           std::to_string(exposure) + row.StoredAt() + " was judged by " + limits(stored) +
           " as stored; the results hold " + limits(now) + " for it: judged again it is " +
           judgedAgainText(row);
}

std::string CResultCommon::judgedAgainText(const CMeasurement& row) {
    // A pass no limit gave (its limits deleted from the file) is no verdict: printed unmarked.
    const auto& judgement = row.Judgement();
    if (row.Status() == host::kStatusPass && judgement && judgement->by.empty() &&
        !judgement->withoutLimits) {
        return automation::quoted(host::statusText(host::kStatusNotEvaluated)) +
               " (no limit judges it)";
    }
    return automation::quoted(host::statusText(row.Status()));
}

std::vector<std::shared_ptr<MeasurementRows>> CResultCommon::readingsWith(
    const std::shared_ptr<MeasurementRows>& exposure) const {
    // Test 900's error is computed over the series: a reading of any exposure counts.
    if (testID_ != kMammoAccRepro) {
        return {exposure};
    }
    std::vector<std::shared_ptr<MeasurementRows>> all = snapshots_;
    all.push_back(exposure);
    return all;
}

}  // namespace testlib
