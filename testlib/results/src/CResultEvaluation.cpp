// The result judged against the selected standards: per exposure as records arrive, and over
// all stored exposures.
#include <algorithm>
#include <iterator>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/FormatService.h>
#include <host/IElementFilter.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/ILimitData.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/ITestElement.h>
#include <host/ServiceRecord.h>
#include <host/Standards.h>

#include "ResultConfig.h"
#include "ResultShared.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CLimitData.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/CWaveform.h"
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

// Why an error against a set-point leaves its element unjudged.
constexpr const char* kNotComputed =
    "could not be computed: the set-point it is computed against is 0, below 0 or none";

// Why a test that no limit judged is not evaluated.
constexpr const char* kJudgedByNoLimit = "no limit of the selected standards judged it";

// The most reasons a result's status text names; the rest are counted.
constexpr std::size_t kMostReasons = 3;

// Whether a limit of the standard bounds the rate of some exposure of test 700.
bool boundsAnExposureRate(const host::IStandard& standard) {
    const auto results = standard.ExpectedResults();
    for (std::int32_t i = 1; results && i <= results->Count(); ++i) {
        const auto expected = results->Item(i);
        if (expected && IsMaxExposureRateKey(expected->Key()) &&
            (expected->HasLimit(0) || expected->HasLimit(1))) {
            return true;
        }
    }
    return false;
}

// Whether the row's value breaks a limit of the standard that bounds it, judged as the limits
// judge it (a coefficient of variation by its "CV" limits, a reading by the others).
bool breaks(host::IStandard& standard, const CMeasurement& row, const std::string& key) {
    const float value = automation::CSng(ParseInvariantNumber(valueText(row.Value())));
    const auto judges = [&row](const std::string& form) { return row.JudgedBy(form); };
    const auto* own = dynamic_cast<const host::Standard*>(&standard);
    return (own != nullptr ? own->EvaluateBy(key, value, row.PresetValue(), judges)
                           : standard.Evaluate(key, value, row.PresetValue())) == host::kStatusFail;
}

}  // namespace

void CResultCommon::EvalFlags::unjudgedBecause(std::uint8_t n, const CMeasurement& row,
                                               const std::string& why) {
    std::string caption;
    automation::skipOnError([&] { caption = row.Description(); });
    unjudgedBecause(automation::quoted(caption.empty() ? row.Key() : caption) + " " + why, n);
}

void CResultCommon::EvalFlags::unjudgedBecause(const std::string& what, std::uint8_t n) {
    unjudged = true;
    auto reason = std::find_if(reasons.begin(), reasons.end(),
                               [&](const Reason& r) { return r.what == what; });
    if (reason == reasons.end()) {
        reasons.push_back({what, {}});
        reason = std::prev(reasons.end());
    }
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
        }
    });
    statusText_.clear();
    // A pass needs a limit that judged: a test that none of the selected standards' limits
    // judged (none selected, its limits under another standard or all passed over) is not one.
    // Judged over the whole test: an exposure alone may hold no row a limit judges (test 300's
    // first).
    // So far (one exposure) a test may have judged nothing yet; one that no limit of the
    // selected standards can judge never will (no collection: the selection is not known).
    if ((whole || (selected && !anyLimitCanJudge(owner))) && !flags.judged &&
        status_ == host::kStatusPass && HasLimitKeys(testID_)) {
        flags.unjudged = true;
        flags.reasons.push_back({std::string(kJudgedByNoLimit), {}});
    }
    if (!flags.unjudged || status_ == host::kStatusNotApplicable) {
        return;
    }
    // Not a pass: what a limit was meant to judge was not judged. A test that failed keeps
    // its verdict, and says which rows were left blank all the same.
    if (status_ == host::kStatusPass) {
        status_ = host::kStatusNotEvaluated;
    }
    const std::size_t told = std::min(flags.reasons.size(), kMostReasons);
    for (std::size_t i = 0; i < told; ++i) {
        statusText_ +=
            (i == 0 ? "" : "; ") + reasonText(flags.reasons[i].what, flags.reasons[i].exposures);
    }
    if (flags.reasons.size() > told) {
        statusText_ += "; and " + automation::countText(flags.reasons.size() - told) + " more";
    }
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

bool CResultCommon::seriesRow(const std::string& key) const {
    return testID_ == kRadioRepro && automation::UCase(automation::Left(key, 2)) == "ER" &&
           key != kMAKey && key != kMAsKey && key != kMAsPulseKey && key != kDosemAsKey;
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
    const std::vector<std::shared_ptr<host::IStandard>>& standards) const {
    RowJudgement judgement;
    // The rows the evaluation reads or passes without limits (the adjacency flag, the first
    // coefficient of linearity, a kVp error the criterion leaves out) no limit was meant to judge.
    if (!judgedByLimits(row.Key(), n, config)) {
        return judgement;
    }
    const auto judgedAgainst = [&](const host::IStandard& standard) {
        if (!judgedAgainst_) {
            return true;  // stored before the result kept them
        }
        const std::pair<std::string, std::string> named{standard.ID(), standard.Name()};
        return std::find(judgedAgainst_->begin(), judgedAgainst_->end(), named) !=
               judgedAgainst_->end();
    };
    // Held against its limits: a value, judged pass or fail (status 0: not judged).
    const bool held = (row.Status() == host::kStatusPass || row.Status() == host::kStatusFail) &&
                      !valueText(row.Value()).empty();
    const std::string key = row.LimitLookupKey();
    bool meant = false;
    for (const auto& standard : standards) {
        automation::skipOnError([&] {
            if (!standard || !judgedAgainst(*standard)) {
                return;
            }
            host::Standard::Judging judging;
            if (const auto own = std::dynamic_pointer_cast<host::Standard>(standard)) {
                judging = own->JudgingOf(key, row.PresetValue(), [&row](const std::string& form) {
                    return row.JudgedBy(form);
                });
            } else {
                judging.meant = row.LimitedBy(standard);
            }
            // Test 700 judges each exposure's rate by a limit of its own: a standard that bounds
            // another exposure's rate and not this one's was meant to judge it all the same.
            if (!judging.meant && testID_ == kFluoroExposureRate && IsMaxExposureRateKey(key) &&
                boundsAnExposureRate(*standard)) {
                meant = true;
                return;
            }
            meant = meant || judging.meant;
            // A limit that did not read, or lacks the set value it is computed from, judged
            // nothing: its standard does not stand beside the row.
            if (judging.meant && judging.unjudged.empty() && held) {
                judgement.by.push_back(standard);
                if (breaks(*standard, row, key)) {
                    judgement.broke.push_back(standard);
                }
            }
        });
    }
    judgement.leftUnjudged = meant && judgement.by.empty();
    return judgement;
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
                             const std::shared_ptr<host::IStandardCollection>& selected,
                             std::uint8_t n, EvalFlags& flags) const {
    automation::skipOnError([&] { row.Evaluate(owner ? owner->Limits() : nullptr, selected); });
    // A row a limit of the selected standards is meant to judge, and cannot, is not passed:
    // it has no value (what it is computed from is missing), or the limit did not read or has
    // no set value to be computed from.
    std::string why;
    automation::skipOnError([&] {
        const auto limits =
            std::dynamic_pointer_cast<CLimitData>(owner ? owner->Limits() : nullptr);
        if (!limits) {
            return;
        }
        const auto judging = limits->JudgingOf(row, selected);
        if (!judging.meant) {
            return;
        }
        if (valueText(row.Value()).empty()) {
            if (againstSetPoint(testID_, row.Key())) {
                return;  // told as not computed against its set-point
            }
            // The configuration names what the glandular dose lacks, as the operator mends it.
            std::string gap;
            if (testID_ == kMammoAec && row.Key() == kComputedAverageGlandularDoseKey) {
                if (const auto config = results::ownerConfig(owner)) {
                    gap = glandularDoseGap(*config);
                }
            }
            why = "has no value to judge: " +
                  (gap.empty() ? "a set-point or reading it is computed from is missing, 0 or no "
                                 "number"
                               : gap);
        } else if (!judging.unjudged.empty()) {
            why = "is not judged: " + judging.unjudged;
        } else {
            flags.judged = true;
        }
    });
    // Which standards judged the row, recorded on it for the progress, the summary and the
    // printed record alike.
    RowJudgement judgement;
    automation::skipOnError([&] {
        judgement = judgementOf(row, n, results::ownerConfig(owner).get(), heldStandards(owner));
    });
    if (why.empty() && judgement.leftUnjudged && testID_ == kFluoroExposureRate &&
        IsMaxExposureRateKey(row.LimitLookupKey())) {
        why =
            "is not judged: the selected standards bound the rate of other exposures, not "
            "this one's (no \"" +
            row.LimitLookupKey() + "\")";
    }
    if (!why.empty()) {
        if (row.Status() != host::kStatusFail) {
            row.Status(host::kStatusNotEvaluated);
        }
        flags.unjudgedBecause(n, row, why);
        judgement.by.clear();
        judgement.broke.clear();
        judgement.leftUnjudged = true;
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
    const auto held = heldStandards(owner);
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
                                    const std::shared_ptr<host::IStandardCollection>& selected,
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
        if (!judgedByLimits(key, n, config.get())) {
            row.Status(host::kStatusPass);
            return true;
        }
        // The adjacency chooses the coefficient's limits: one that does not read chooses none.
        if (testID_ == kRadioLinearity && !ReadsAsFlag(flags.adjacency)) {
            row.Status(host::kStatusNotEvaluated);
            flags.unjudgedBecause(n, row,
                                  "is not judged: its adjacency " +
                                      automation::quoted(flags.adjacency) +
                                      " does not read (0 or 1 expected)");
            return true;
        }
        evaluate(owner, row, selected, n, flags);
        // "% OR absolute": the exposure passes when either error is within its limits; one
        // that could not be computed (status 0) is neither.
        if (kvpError && kvpChoice(config.get(), n) == 3) {
            const bool computed = !valueText(row.Value()).empty();
            if (key == kRAPercentageKVpAvgErrorKey) {
                flags.eitherPassed = row.Status() == host::kStatusPass;
                flags.eitherJudged = row.Status() != host::kStatusNotEvaluated;
                flags.eitherComputed = computed;
            } else {
                flags.eitherPassed = flags.eitherPassed || row.Status() == host::kStatusPass;
                flags.eitherJudged =
                    flags.eitherJudged || row.Status() != host::kStatusNotEvaluated;
                flags.eitherComputed = flags.eitherComputed || computed;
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
    copy->Value(row.Value());
    copy->Judgement(row.Judgement());
    return copy;
}

// The copies of a row in every stored exposure take its value and status; copies are found
// by position, since keys of special rows change between exposures.
void CResultCommon::propagate(const CMeasurement& row) {
    if (!Snapshot(0)) {
        return;
    }
    std::int32_t position = 0;
    for (std::int32_t p = 1; p <= rows_->Count(); ++p) {
        if (rows_->Item(p).get() == &row) {
            position = p;
        }
    }
    for (const auto& snapshot : snapshots_) {
        automation::skipOnError([&] {
            auto copy = snapshot->Item(position);
            if (copy.get() != &row) {
                copy->Value(row.Value());
                copy->Status(row.Status());
                copy->Judgement(row.Judgement());
            }
        });
    }
}

void CResultCommon::UpdateStatus(const std::shared_ptr<host::ITestElement>& iteOwner,
                                 const std::shared_ptr<host::IStandardCollection>& iscSelected,
                                 std::uint8_t bExpNumber, bool fNA) {
    const std::uint8_t n = bExpNumber;
    EvalFlags flags;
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
        status_ = host::kStatusPass;
        const std::int32_t choice =
            testID_ == kRadioAccuracy ? kvpChoice(results::ownerConfig(iteOwner).get(), n) : 0;
        for (auto& row : *rows_) {
            automation::skipOnError([&] {
                const std::string key = row->Key();
                row->Judgement(std::nullopt);
                if (!CheckSpecialRow(iteOwner, *row, 1, n, iscSelected, flags)) {
                    if (outOfRange(*row)) {
                        row->Status(host::kStatusFail);
                    } else {
                        if (testID_ == kFluoroExposureRate &&
                            automation::UCase(automation::Left(key, 22)) ==
                                automation::UCase(kMaxiExposureRateKey)) {
                            row->Key(kMaxiExposureRateKey + std::to_string(n));
                            evaluate(iteOwner, *row, iscSelected, n, flags);
                        } else if (testID_ == kMammoAccRepro &&
                                   (key == kPercentageErrorKey || key == kCVKey)) {
                            evaluate(iteOwner, *row, iscSelected, n, flags);
                            propagate(*row);
                        } else {
                            evaluate(iteOwner, *row, iscSelected, n, flags);
                        }
                        if (testID_ == kMammoAec && (key == kCoefficientOfVariationMAsKey ||
                                                     key == kCoefficientOfVariationExposureKey ||
                                                     key == kComputedAverageGlandularDoseKey)) {
                            propagate(*row);
                        }
                    }
                }
                const std::string now = row->Key();
                if (testID_ == kRadioAccuracy &&
                    (now == kRAAbsoluteKVpAvgErrorKey || now == kRAPercentageKVpAvgErrorKey)) {
                    if (choice == 3) {
                        if (now == kRAAbsoluteKVpAvgErrorKey && !flags.eitherPassed &&
                            flags.eitherJudged) {
                            status_ = host::kStatusFail;
                        }
                    } else if (row->Status() == host::kStatusFail) {
                        status_ = host::kStatusFail;
                    }
                } else if (row->Status() == host::kStatusFail) {
                    status_ = host::kStatusFail;
                }
                if (leavesUnjudged(testID_, choice, *row, flags.eitherComputed)) {
                    flags.unjudgedBecause(n, *row, kNotComputed);
                }
            });
        }
        judgeOnWhatWasJudged(iteOwner, iscSelected, flags, false);
    }
    BuildServiceRecord(iteOwner ? iteOwner->Filter() : nullptr);
    if (fNA || n == 0) {
        return;
    }
    currentExposure_ = n;
    const auto typeOf = [&](const CMeasurement& row, bool fresh) {
        EvalFlags unused;
        const bool special =
            CheckSpecialRow(nullptr, const_cast<CMeasurement&>(row), 2, n, nullptr, unused);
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
                copy->Value(row->Value());
                copy->Judgement(row->Judgement());
            });
        }
    }
}

void CResultCommon::UpdateAllStatus(const std::shared_ptr<host::ITestElement>& iteOwner,
                                    const std::shared_ptr<host::IStandardCollection>& iscSelected,
                                    bool fNA) {
    std::int32_t k36 = 0;
    std::int32_t k38 = 0;
    std::int32_t k39 = 0;
    statusText_.clear();
    judgedAgainst(iscSelected);
    if (fNA) {
        status_ = host::kStatusNotApplicable;
        namespace rs = RegistrySettings;
        using Let = void (*)(std::int32_t);
        for (Let let :
             std::initializer_list<Let>{&rs::Dose75, &rs::Dose82, &rs::Dose78, &rs::Dose80,
                                        &rs::kVpL36, &rs::kVpL38, &rs::kVpL39}) {
            let(0);
        }
        BuildServiceRecord(iteOwner ? iteOwner->Filter() : nullptr);
        return;
    }
    // Nothing stored is nothing judged: not a pass.
    if (!Snapshot(0) || storedCount_ == 0) {
        status_ = host::kStatusNotEvaluated;
        BuildServiceRecord(iteOwner ? iteOwner->Filter() : nullptr);
        return;
    }
    status_ = host::kStatusPass;
    k36 = k38 = k39 = 1;
    EvalFlags flags;
    const auto config = results::ownerConfig(iteOwner);
    const std::size_t last = snapshots_.size() - 1;
    for (std::size_t i = 0; i < snapshots_.size(); ++i) {
        const auto snapshot = snapshots_[i];
        if (!snapshot) {
            continue;
        }
        const auto exposure = static_cast<std::uint8_t>(i + 1);
        const std::int32_t choice =
            testID_ == kRadioAccuracy ? kvpChoice(config.get(), exposure) : 0;
        for (auto& copy : *snapshot) {
            automation::skipOnError([&] {
                const std::string key = copy->Key();
                copy->Judgement(std::nullopt);
                if (i < last && seriesRow(key)) {
                    copy->Status(
                        host::kStatusPass);  // progress: the series is judged by the last exposure
                } else if (CheckSpecialRow(iteOwner, *copy, 1, exposure, iscSelected, flags)) {
                    if (testID_ == kRadioLinearity && linearityKey(key) &&
                        copy->Status() == host::kStatusFail) {
                        status_ = host::kStatusFail;
                    }
                } else if (outOfRange(*copy)) {
                    copy->Status(host::kStatusFail);
                    status_ = host::kStatusFail;
                } else {
                    evaluate(iteOwner, *copy, iscSelected, exposure, flags);
                    if (testID_ == kMammoAccRepro) {
                        const auto judged = [&] {
                            return copy->Status() == host::kStatusPass ? host::kStatusPass
                                   : copy->Status() == host::kStatusFail
                                       ? host::kStatusFail
                                       : host::kStatusNotEvaluated;
                        };
                        if (key == kPercentageErrorKey && k38 == 1) {
                            k38 = judged();
                        } else if (key == kCVKey && k39 == 1) {
                            k39 = judged();
                            k36 = k38 == 1 && k39 == 1 ? 1 : 2;
                        }
                    }
                    if (copy->Status() == host::kStatusFail) {
                        status_ = host::kStatusFail;
                    }
                }
                if (testID_ == kRadioAccuracy) {
                    if (key == kRAAbsoluteKVpAvgErrorKey || key == kRAPercentageKVpAvgErrorKey) {
                        if (choice == 3) {
                            if (key == kRAAbsoluteKVpAvgErrorKey && !flags.eitherPassed &&
                                flags.eitherJudged) {
                                status_ = host::kStatusFail;
                            }
                        } else if (copy->Status() == host::kStatusFail) {
                            status_ = host::kStatusFail;
                        }
                    } else if (copy->Status() == host::kStatusFail) {
                        status_ = host::kStatusFail;
                    }
                }
                if (leavesUnjudged(testID_, choice, *copy, flags.eitherComputed)) {
                    flags.unjudgedBecause(exposure, *copy, kNotComputed);
                }
            });
        }
    }
    judgeOnWhatWasJudged(iteOwner, iscSelected, flags, true);
    RegistrySettings::kVpL36(k36);
    RegistrySettings::kVpL38(k38);
    RegistrySettings::kVpL39(k39);
    BuildServiceRecord(iteOwner ? iteOwner->Filter() : nullptr);
}

}  // namespace testlib
