#include "testlib/CConfigCommon.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Form.h>
#include <host/ErrorReporter.h>
#include <host/LanguageService.h>
#include <host/RegistryAccess.h>
#include <host/TestGuideConfig.h>

#include "testlib/FDialogWrapper.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {

// A column number of a test ID: its column (mA or mAs by GeneratorSetup when ma is set) and
// the texts a missing row gets when the column is read or written.
struct CConfigCommon::ColumnSpec {
    std::int32_t testID;
    std::uint8_t number;
    Column column;
    bool mAOrMAs;
    const char* getFallback;
    const char* setFallback;
};

namespace {

using C = CConfigCommon;

// Column 1 (the import-waveform flag) is the same for every test ID.
const C::ColumnSpec* findSpec(std::int32_t testID, std::uint8_t number);

const std::initializer_list<C::ColumnSpec>& columnTable() {
    static const std::initializer_list<C::ColumnSpec> table = {
        {200, 2, C::ExposureFocalSpot, false, "1", "1"},
        {200, 3, C::ExposureKVPassFail, false, "1", "1"},
        {200, 4, C::ExposureKV, false, "0", "0"},
        {200, 5, C::ExposureMAS, true, "0", "0"},
        {200, 6, C::ExposureTime, false, "0", "0"},
        {300, 2, C::ExposureAdjacent, false, "0", "0"},
        {300, 3, C::ExposureFocalSpot, false, "1", "1"},
        {300, 4, C::ExposureMAS, true, "0", "0"},
        {500, 2, C::ExposureKV, false, "80", "80"},
        {500, 3, C::ExposureMA, false, "200", "200"},
        {700, 2, C::ExposureKV, false, "0", "0"},
        {700, 3, C::ExposureMA, false, "0", "0"},
        {700, 4, C::ExposurePhantomThickness, false, "0", "0"},
        {700, 5, C::ExposureMode, false, "0", "0"},
        {1100, 2, C::ExposureMAS, false, "0", "10"},
        {1200, 2, C::ExposureSID, false, "0", "0"},
        {1200, 3, C::ExposureMAS, false, "0", "10"},
    };
    return table;
}

const C::ColumnSpec* findSpec(std::int32_t testID, std::uint8_t number) {
    static const C::ColumnSpec importColumn{0, 1, C::ExposureImportWaveform, false, "0", "0"};
    if (number == 1) {
        return &importColumn;
    }
    for (const auto& spec : columnTable()) {
        if (spec.testID == testID && spec.number == number) {
            return &spec;
        }
    }
    return nullptr;
}

// Entry i of a column, or the fallback where the column has none.
std::string entryOr(const TextColumn& column, std::int32_t i, const char* fallback) {
    if (column.isDimensioned() && i >= column.LBound() && i <= column.UBound()) {
        return column(i);
    }
    return fallback;
}

// A new column of n empty texts (indexes 0 to n - 1).
TextColumn newColumn(std::int32_t n) {
    TextColumn column;
    if (n > 0) {
        column.ReDim(n - 1);
    }
    return column;
}

const char* pageOf(std::int32_t testID) {
    switch (testID) {
        case kRadioRepro:
            return "OvantHalvexTest.XRadioReproConfig";
        case kRadioAccuracy:
            return "OvantHalvexTest.XRadioAccuracyConfig";
        case kRadioLinearity:
            return "OvantHalvexTest.XRadioLinearityConfig";
        case kFluoroAccuracy:
            return "OvantHalvexTest.XFluoroAccuracyConfig";
        case kFluoroExposureRate:
            return "OvantHalvexTest.XFluoroExposureConfig";
        case kMammoAccRepro:
            return "OvantHalvexTest.XMammoAccReproConfig";
        case kMammoAec:
            return "OvantHalvexTest.XMammoAECConfig";
        case kMammoRadiation:
            return "OvantHalvexTest.XMammoRadiationConfig";
        default:
            return "";
    }
}

}  // namespace

std::string ConfigPageProgId(std::int32_t testID) {
    return pageOf(testID);
}

CConfigCommon::CConfigCommon() {
    automation::ResumeNext next;
    const bool comma = LocaleUsesDecimalComma();
    next([&] { testGuideConfig_ = std::make_shared<host::TestGuideConfig>(); });
    const std::int32_t n = pNoOfExposures_;
    for (auto& column : columns_) {
        column = newColumn(n);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        columns_[ExposureImportWaveform](i) = "0";
        columns_[ExposureMAS](i) = "10";
        columns_[ExposureKV](i) = "80";
        columns_[ExposureMA](i) = "10";
        columns_[ExposurePhantomThickness](i) = HalvexText("23123::5 cm");
        columns_[ExposureMode](i) = HalvexText("23122::Normal");
        columns_[ExposureSID](i) = "10";
        columns_[ExposureTime](i) = "100";
        columns_[ExposureKVPassFail](i) = "1";
        columns_[ExposureAdjacent](i) = "0";
    }
    const std::string mo = HalvexText("22357::Mo");
    pFilter_ = mo;
    pTargetMaterial_ = mo;
    pMachineAnode_ = mo;
    pMachineFilter_ = mo;
    pGlandularFraction_ = comma ? "0,5" : "0.5";
    pBreastThickness_ = comma ? "4,2" : "4.2";
}

// --- exposure table -------------------------------------------------------------------------

const CConfigCommon::ColumnSpec* CConfigCommon::columnSpec(std::uint8_t number) const {
    return findSpec(OwnerTestID_, number);
}

CConfigCommon::Column CConfigCommon::resolve(const ColumnSpec& spec) const {
    if (spec.mAOrMAs) {
        return GeneratorSetup_ == 2 ? ExposureMA : ExposureMAS;
    }
    return spec.column;
}

std::string CConfigCommon::GetValue(std::uint8_t bRowNumber, std::uint8_t bColNumber) const {
    const std::int32_t row = bRowNumber;
    if (bRowNumber >= pNoOfExposures_) {
        const bool one = (OwnerTestID_ == kRadioAccuracy && (bColNumber == 2 || bColNumber == 3)) ||
                         (OwnerTestID_ == kRadioLinearity && bColNumber == 3);
        return one ? "1" : "0";
    }
    const ColumnSpec* spec = columnSpec(bColNumber);
    if (spec == nullptr) {
        return "0";
    }
    return entryOr(columns_[resolve(*spec)], row, "0");
}

void CConfigCommon::SetValue(std::uint8_t bRowNumber, std::uint8_t bColNumber,
                             const std::string& sData) {
    // Every listed column takes the edit, whatever the detector.
    const ColumnSpec* spec = columnSpec(bColNumber);
    if (bRowNumber >= pNoOfExposures_ || spec == nullptr) {
        return;
    }
    TextColumn& target = columns_[resolve(*spec)];
    const std::int32_t row = bRowNumber;
    if (target.isDimensioned() && row >= target.LBound() && row <= target.UBound()) {
        target(row) = sData;
    }
}

void CConfigCommon::GetArrayData(std::uint8_t bColumnIndex, TextColumn& sData) const {
    const std::int32_t n = pNoOfExposures_;
    if (n == 0) {
        return;
    }
    TextColumn out = newColumn(n);
    if (const ColumnSpec* spec = columnSpec(bColumnIndex)) {
        const TextColumn& source = columns_[resolve(*spec)];
        for (std::int32_t i = 0; i < n; ++i) {
            out(i) = entryOr(source, i, spec->getFallback);
        }
    }
    sData = std::move(out);
}

void CConfigCommon::SetArrayData(std::uint8_t bColumnIndex, const TextColumn& sData) {
    const std::int32_t n = pNoOfExposures_;
    const ColumnSpec* spec = columnSpec(bColumnIndex);
    if (n == 0 || spec == nullptr) {
        return;
    }
    TextColumn& target = columns_[resolve(*spec)];
    if (bColumnIndex == 1) {
        target = newColumn(n);
    } else {
        target.ReDimPreserve(n - 1);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        target(i) = entryOr(sData, i, spec->setFallback);
    }
}

void CConfigCommon::ReDimArrayData(std::uint8_t bColumnIndex, const TextColumn& sData) {
    static constexpr std::array<std::pair<Column, const char*>, 3> kTargets{
        {{ExposureMA, "200"}, {ExposureMAS, "10"}, {ExposureTime, "100"}}};
    const std::int32_t n = pNoOfExposures_;
    if (n == 0 || bColumnIndex < 1 || bColumnIndex > 3) {
        return;
    }
    const auto& [column, fallback] = kTargets[bColumnIndex - 1u];
    TextColumn& target = columns_[column];
    target.ReDimPreserve(n - 1);
    for (std::int32_t i = 0; i < n; ++i) {
        target(i) = entryOr(sData, i, fallback);
    }
}

std::int32_t glandularDosePair(const CConfigCommon& config) {
    const std::string mo = automation::LCase(LanguageService().GetText("Halvex", "22357::Mo"));
    const std::string rh = automation::LCase(LanguageService().GetText("Halvex", "22395::Rh"));
    const std::string target = automation::LCase(config.pTargetMaterial());
    const std::string filter = automation::LCase(config.pFilter());
    if (target == mo && filter == mo) {
        return 1;
    }
    if (target == mo && filter == rh) {
        return 2;
    }
    return target == rh && filter == rh ? 3 : 0;
}

namespace {

// One number of test 1100's set-up: its key, how the operator knows it, the field and its
// range.
struct AecNumber {
    const char* key;
    const char* name;
    std::string (CConfigCommon::*field)() const;
    double low;  // the lowest value it may take
    bool lowTaken;
    double high;
};

constexpr double kAecNoTop = std::numeric_limits<double>::infinity();

const AecNumber kAecNominalKV{"NominalKV", "the nominal kV", &CConfigCommon::pNominalKV, 0,
                              false,       kAecNoTop};
const AecNumber kAecHVL{"MeasuredHVL", "the measured HVL", &CConfigCommon::pMeasuredHVL, 0,
                        false,         kAecNoTop};
const AecNumber kAecThickness{
    "BreastThickness", "the breast thickness", &CConfigCommon::pBreastThickness, 0, false,
    kAecNoTop};
const AecNumber kAecFraction{
    "GlandularFraction", "the glandular fraction", &CConfigCommon::pGlandularFraction, 0, true, 1};
const AecNumber kAecFactor{"CorrectionFactor",
                           "the energy correction factor",
                           &CConfigCommon::pEnergyCorrectionFactor,
                           0,
                           false,
                           kAecNoTop};
const AecNumber kAecSDD{"SourceToDetectorDistance",
                        "the source-to-detector distance",
                        &CConfigCommon::pSourceToDetectorDistance,
                        0,
                        false,
                        kAecNoTop};
const AecNumber kAecSBD{"SouceToBuckyDistance",
                        "the source-to-bucky distance",
                        &CConfigCommon::pSourceToBuckyDistance,
                        0,
                        false,
                        kAecNoTop};

// The number as the computation takes it: none when it is empty or outside its range (a value
// that did not read is left empty).
std::optional<double> aecNumber(const CConfigCommon& config, const AecNumber& n) {
    const std::string text = (config.*n.field)();
    if (automation::Trim(text).empty() || config.Unread(n.key)) {
        return std::nullopt;
    }
    const double value = ParseInvariantNumber(text);
    const bool inRange = (n.lowTaken ? value >= n.low : value > n.low) && value <= n.high;
    return inRange ? std::optional<double>(value) : std::nullopt;
}

// Why the number is not taken; empty when it is.
std::string aecNumberGap(const CConfigCommon& config, const AecNumber& n) {
    if (const auto* unread = config.Unread(n.key)) {
        return std::string(n.name) + " " + automation::quoted(unread->text) + " does not read";
    }
    const std::string text = (config.*n.field)();
    if (automation::Trim(text).empty()) {
        return std::string(n.name) + " is missing";
    }
    if (aecNumber(config, n)) {
        return {};
    }
    return std::string(n.name) + " " + automation::quoted(text) +
           (n.high < kAecNoTop ? " is not from 0 to 1" : " is 0 or below");
}

bool coulomb(const CConfigCommon& config) {
    return (config.DetectorName() == 3 || config.DetectorName() == 5) && config.TVDoseUnit() == 2;
}

}  // namespace

AecSetUp AecSetUpOf(const CConfigCommon& config) {
    return {aecNumber(config, kAecNominalKV), aecNumber(config, kAecHVL),
            aecNumber(config, kAecThickness), aecNumber(config, kAecFraction),
            aecNumber(config, kAecFactor),    aecNumber(config, kAecSDD),
            aecNumber(config, kAecSBD)};
}

std::string AecGap(const CConfigCommon& config, std::string_view rowKey) {
    // What each row is computed from, beside the exposures: the mean is corrected by the
    // factor, the coefficient of variation is over that mean, the skin exposure is the mean
    // brought to the skin, and the glandular dose is the skin exposure times the dose
    // conversion factor.
    const bool cvMas = rowKey == kCoefficientOfVariationMAsKey;
    const bool mean =
        rowKey == kEnergyCorrectedMeanValuesKey || rowKey == kCoefficientOfVariationExposureKey;
    const bool skin = rowKey == kInverseSquareCorrectedSkinExposureKey;
    const bool factor = rowKey == kDoseConversionFactorKey;
    const bool dose = rowKey == kComputedAverageGlandularDoseKey;
    std::vector<std::string> gaps;
    const auto need = [&](const AecNumber& n) {
        if (std::string gap = aecNumberGap(config, n); !gap.empty()) {
            gaps.push_back(std::move(gap));
        }
    };
    if (cvMas) {
        for (std::int32_t i = 0; i < config.pNoOfExposures(); ++i) {
            const std::string key = "MachinemAs" + std::to_string(i);
            if (const auto* unread = config.Unread(key)) {
                gaps.push_back("the set-point " + CConfigCommon::UnreadWords(*unread));
            } else if (automation::Trim(config.GetValue(static_cast<std::uint8_t>(i), 2)).empty()) {
                gaps.push_back("the set-point " + automation::quoted(key) + " is left out");
            }
        }
    }
    if (factor || dose) {
        if (glandularDosePair(config) == 0) {
            gaps.push_back("the target/filter pair " +
                           automation::quoted(config.pTargetMaterial() + "/" + config.pFilter()) +
                           " has no dose conversion factor (Mo/Mo, Mo/Rh and Rh/Rh have one)");
        }
        need(kAecNominalKV);
        need(kAecHVL);
        need(kAecFraction);
    }
    if (mean || skin || dose) {
        need(kAecFactor);
    }
    if (skin || dose) {
        need(kAecSDD);
        need(kAecSBD);
    }
    if (skin || factor || dose) {
        need(kAecThickness);
    }
    const AecSetUp set = AecSetUpOf(config);
    if ((skin || dose) && set.sdd && set.sbd && set.thickness && !set.geometry()) {
        gaps.push_back("the source-to-bucky distance " + config.pSourceToBuckyDistance() +
                       " is not beyond the breast thickness " + config.pBreastThickness());
    }
    if (dose && coulomb(config)) {
        gaps.push_back(
            "the dosimeter reads its dose as a charge (C), which gives no glandular "
            "dose: set its dose unit to R or Gy");
    }
    std::string text;
    for (const auto& gap : gaps) {
        text += (text.empty() ? "" : ", and ") + gap;
    }
    return text;
}

std::string CConfigCommon::GetmASCV() const {
    const std::int32_t n = pNoOfExposures_;
    if (n < 2) {
        return {};
    }
    // The mean and the deviation both over the rows the column has, up to N.
    const TextColumn& mas = columns_[ExposureMAS];
    const std::int32_t rows = mas.isDimensioned() ? std::min<std::int32_t>(n, mas.UBound() + 1) : 0;
    std::vector<std::string> values;
    double sum = 0;
    for (std::int32_t i = 0; i < rows; ++i) {
        // A set-point left empty (left out, or one that did not read) is no 0 to vary about.
        if (!IsInRangeReading(mas(i)) || automation::Trim(mas(i)).empty()) {
            sum = 0;
            break;
        }
        values.push_back(mas(i));
        sum += ParseInvariantNumber(mas(i));
    }
    if (!(sum > 0)) {
        return {};
    }
    std::string result;
    automation::skipOnError([&] {
        const double mean = sum / rows;
        const double sd = StandardDeviation(TextColumn::fromVector(values));
        result = automation::Format(sd / mean, kCoefficientFormat);
    });
    return result;
}

void CConfigCommon::SetDeleteLimitStatus(std::uint8_t bLimitNo) {
    automation::skipOnError([&] { LimitDeleted.raise(bLimitNo); });
}

void CConfigCommon::SetAddLimitStatus(std::uint8_t bLimitNo) {
    automation::skipOnError([&] { LimitAdded.raise(bLimitNo); });
}

// --- defaults -------------------------------------------------------------------------------

void CConfigCommon::DefaultValues(std::int32_t lTestID) {
    OwnerTestID_ = lTestID;
    // Recreates the listed columns with n rows, then writes each row's values.
    const auto rows = [this](std::int32_t n, std::initializer_list<Column> recreated,
                             const auto& rowValues) {
        pNoOfExposures_ = static_cast<std::uint8_t>(n);
        for (Column c : recreated) {
            columns_[c] = newColumn(n);
        }
        for (std::int32_t i = 0; i < n; ++i) {
            rowValues(i);
        }
    };
    const auto set = [this](Column c, std::int32_t i, const std::string& text) {
        columns_[c](i) = text;
    };
    switch (lTestID) {
        case kRadioRepro:
            pSDDValue_ = 26, FocalSpotSize_ = 1, MeasurementMode_ = 1, MeasurementSettings_ = 1;
            SDDUnit_ = 1, GeneratorSetup_ = 1, pMachineKV_ = 80, pMachineMA_ = 200;
            pMachineMAS_ = 10, pMachineTime_ = 100;
            rows(2, {ExposureImportWaveform},
                 [&](std::int32_t i) { set(ExposureImportWaveform, i, "0"); });
            break;
        case kRadioAccuracy:
            MeasurementMode_ = 1, MeasurementSettings_ = 1, pSDDValue_ = 26, SDDUnit_ = 1;
            GeneratorSetup_ = 1;
            rows(1,
                 {ExposureImportWaveform, ExposureFocalSpot, ExposureKV, ExposureMA, ExposureMAS,
                  ExposureTime, ExposureKVPassFail},
                 [&](std::int32_t i) {
                     set(ExposureImportWaveform, i, "0");
                     set(ExposureFocalSpot, i, "1");
                     set(ExposureKV, i, "80");
                     set(ExposureMA, i, "100");
                     set(ExposureMAS, i, "10");
                     set(ExposureTime, i, "100");
                     set(ExposureKVPassFail, i, "1");
                 });
            break;
        case kRadioLinearity:
            MeasurementMode_ = 1, MeasurementSettings_ = 1, SDDUnit_ = 1, GeneratorSetup_ = 1;
            pMachineKV_ = 80, pSDDValue_ = 26;
            rows(2, {ExposureImportWaveform, ExposureAdjacent, ExposureFocalSpot, ExposureMA},
                 [&](std::int32_t i) {
                     set(ExposureImportWaveform, i, "0");
                     set(ExposureFocalSpot, i, "1");
                     set(ExposureMA, i, "100");
                     set(ExposureMAS, i, "10");
                     set(ExposureAdjacent, i, "0");
                 });
            pMachineTime_ = 100;
            break;
        case kFluoroAccuracy:
            MeasurementMode_ = 3, MeasurementSettings_ = 1, pSDDValue_ = 26, SDDUnit_ = 1;
            FocalSpotSize_ = 1;
            rows(1, {ExposureKV, ExposureMA}, [&](std::int32_t i) {
                set(ExposureKV, i, "80");
                set(ExposureMA, i, "10");
            });
            break;
        case kFluoroExposureRate:
            MeasurementMode_ = 3, MeasurementSettings_ = 1, pSDDValue_ = 26, SDDUnit_ = 1;
            FocalSpotSize_ = 1;
            rows(1, {ExposureMA, ExposureKV, ExposurePhantomThickness, ExposureMode},
                 [&](std::int32_t i) {
                     set(ExposureMA, i, "10");
                     set(ExposureKV, i, "80");
                     set(ExposurePhantomThickness, i,
                         LanguageService().GetText("Halvex", "23123::5 cm"));
                     set(ExposureMode, i, LanguageService().GetText("Halvex", "23122::Normal"));
                 });
            break;
        case kMammoAccRepro:
            FocalSpotSize_ = 1, MeasurementSettings_ = 1, MeasurementMode_ = 2;
            pMachineKV_ = 25, pMachineMA_ = 100, pMachineMAS_ = 10, pMachineTime_ = 100;
            rows(4, {ExposureImportWaveform},
                 [&](std::int32_t i) { set(ExposureImportWaveform, i, "0"); });
            break;
        case kMammoAec:
            pNominalKV_ = "25", MeasurementMode_ = 2, MeasurementSettings_ = 1;
            pFilter_ = LanguageService().GetText("Halvex", "22357::Mo");
            pTargetMaterial_ = LanguageService().GetText("Halvex", "22357::Mo");
            rows(2, {ExposureImportWaveform, ExposureMAS}, [&](std::int32_t i) {
                set(ExposureImportWaveform, i, "0");
                set(ExposureMAS, i, "10");
            });
            break;
        case kMammoRadiation:
            MeasurementMode_ = 2, MeasurementSettings_ = 1, pMachineKV_ = 28;
            pMachineAnode_ = LanguageService().GetText("Halvex", "22357::Mo");
            pMachineTime_ = 100;
            pMachineFilter_ = LanguageService().GetText("Halvex", "22357::Mo");
            pMachineSDD_ = 26;
            rows(2, {ExposureImportWaveform, ExposureSID, ExposureMAS}, [&](std::int32_t i) {
                set(ExposureImportWaveform, i, "0");
                set(ExposureSID, i, "10");
                set(ExposureMAS, i, "10");
            });
            break;
        default:
            break;
    }
}

// --- clone, copy, dialog --------------------------------------------------------------------

std::shared_ptr<host::IConfigData> CConfigCommon::Clone() {
    std::shared_ptr<CConfigCommon> copy;
    const bool ran = automation::endInHandler(
        [&] {
            copy = std::make_shared<CConfigCommon>();
            if (pReadFromRegStatus_) {
                if (MeasurementSettings_ == 1) {
                    MeasurementFluoroType_ = 1;
                    MeasurementTimeUnit_ = 1;
                }
            } else {
                copy->pReadFromRegStatus_ = true;
                std::uint8_t dose = 0, rate = 0, fluoro = 0, time = 0;
                // A missing key counts as a key without values; a preference that does not
                // convert is skipped (and logged), the others still apply.
                host::RegistryAccess registry;
                automation::skipOnError(
                    [&] { registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPlugInRegistryKey); });
                if (registry.ValueCount() > 0) {
                    const auto read = [&](const char* name, const auto& assign) {
                        try {
                            assign(registry.GetValue(name));
                        } catch (const automation::Error& error) {
                            host::errorReporter().LogError(
                                automation::Error(error.number(), kSource,
                                                  "The preference " + std::string(name) + ": " +
                                                      error.description()),
                                kSource);
                        }
                    };
                    using V = automation::Variant;
                    read("DoseUnit", [&](const V& v) { dose = automation::CByte(v); });
                    read("DoseRateUnit", [&](const V& v) { rate = automation::CByte(v); });
                    read("FluoroType", [&](const V& v) { fluoro = automation::CByte(v); });
                    read("TimeUnit", [&](const V& v) { time = automation::CByte(v); });
                    read("PercentKV",
                         [&](const V& v) { MeasurementPercentKV_ = automation::CByte(v); });
                    read("Delay", [&](const V& v) { MeasurementDelay_ = automation::CInt(v); });
                    read("IncludeDelay",
                         [&](const V& v) { MeasurementIncludeDelay_ = automation::CBool(v); });
                    read("SDDUnit", [&](const V& v) { SDDUnit_ = automation::CLng(v); });
                }
                MeasurementFluoroType_ = fluoro == 2 ? 2 : 1;
                MeasurementTimeUnit_ = time == 2 ? 2 : 1;
                MeasurementExposureRateUnit_ = (rate >= 2 && rate <= 4) ? rate : 1;
                MeasurementExposure_ = dose == 2 ? 2 : 1;
            }
            // A view of this object, also when no shared_ptr owns it.
            copy->CopyConfiguration(std::shared_ptr<CConfigCommon>(std::shared_ptr<void>(), this));
        },
        [&](const automation::Error& error) {
            host::errorReporter().LogError(error, kSource);
            copy.reset();
        });
    return ran ? copy : nullptr;
}

void CConfigCommon::CopyConfiguration(const std::shared_ptr<CConfigCommon>& source) {
    if (!source) {
        return;
    }
    CConfigCommon& s = *source;
    automation::ResumeNext next;
    pNoOfExposures_ = s.pNoOfExposures_;
    OwnerTestID_ = s.OwnerTestID_;
    if (pNoOfExposures_ > 0) {
        const auto take = [&](std::uint8_t number, Column into) {
            next([&] { s.GetArrayData(number, columns_[into]); });
        };
        // Both generator columns go through the one column number, switching the source.
        const auto generator = [&](std::uint8_t number, bool withTime) {
            if (s.GeneratorSetup_ == 2) {
                take(number, ExposureMA);
                if (withTime) {
                    take(6, ExposureTime);
                }
                s.GeneratorSetup_ = 1;
                take(number, ExposureMAS);
                s.GeneratorSetup_ = 2;
            } else {
                take(number, ExposureMAS);
                s.GeneratorSetup_ = 2;
                take(number, ExposureMA);
                if (withTime) {
                    take(6, ExposureTime);
                }
                s.GeneratorSetup_ = 1;
            }
        };
        take(1, ExposureImportWaveform);
        switch (OwnerTestID_) {
            case kMammoAec:
                take(2, ExposureMAS);
                break;
            case kMammoRadiation:
                take(2, ExposureSID);
                take(3, ExposureMAS);
                break;
            case kFluoroExposureRate:
                take(2, ExposureKV);
                take(3, ExposureMA);
                take(4, ExposurePhantomThickness);
                take(5, ExposureMode);
                break;
            case kFluoroAccuracy:
                take(2, ExposureKV);
                take(3, ExposureMA);
                break;
            case kRadioAccuracy:
                take(2, ExposureFocalSpot);
                take(3, ExposureKVPassFail);
                take(4, ExposureKV);
                generator(5, true);
                break;
            case kRadioLinearity:
                take(2, ExposureAdjacent);
                take(3, ExposureFocalSpot);
                generator(4, false);
                break;
            default:
                break;
        }
    }
    MeasurementMode_ = s.MeasurementMode_;
    MeasurementSettings_ = s.MeasurementSettings_;
    MeasurementExposure_ = s.MeasurementExposure_;
    MeasurementExposureRateUnit_ = s.MeasurementExposureRateUnit_;
    MeasurementFluoroType_ = s.MeasurementFluoroType_;
    MeasurementTimeUnit_ = s.MeasurementTimeUnit_;
    MeasurementPercentKV_ = s.MeasurementPercentKV_;
    MeasurementDelay_ = s.MeasurementDelay_;
    MeasurementIncludeDelay_ = s.MeasurementIncludeDelay_;
    pSDDValue_ = s.pSDDValue_;
    FocalSpotSize_ = s.FocalSpotSize_;
    SDDUnit_ = s.SDDUnit_;
    GeneratorSetup_ = s.GeneratorSetup_;
    pMachineKV_ = s.pMachineKV_;
    pMachineMA_ = s.pMachineMA_;
    pMachineMAS_ = s.pMachineMAS_;
    pMachineTime_ = s.pMachineTime_;
    pNominalKV_ = s.pNominalKV_;
    pTargetMaterial_ = s.pTargetMaterial_;
    pFilter_ = s.pFilter_;
    pPhantom_ = s.pPhantom_;
    pSourceToBuckyDistance_ = s.pSourceToBuckyDistance_;
    pEnergyCorrectionFactor_ = s.pEnergyCorrectionFactor_;
    pSourceToDetectorDistance_ = s.pSourceToDetectorDistance_;
    pBreastThickness_ = s.pBreastThickness_;
    pAECMode_ = s.pAECMode_;
    pGlandularFraction_ = s.pGlandularFraction_;
    pDensityControlSettings_ = s.pDensityControlSettings_;
    pMeasuredHVL_ = s.pMeasuredHVL_;
    pImagingMode_ = s.pImagingMode_;
    pScreenType_ = s.pScreenType_;
    pFilmType_ = s.pFilmType_;
    pCassetteSize_ = s.pCassetteSize_;
    pFileldRestriction_ = s.pFileldRestriction_;
    pSID_ = s.pSID_;
    pMachineAnode_ = s.pMachineAnode_;
    pMachineFilter_ = s.pMachineFilter_;
    pMachineSDD_ = s.pMachineSDD_;
    pTargetFilterName_ = s.pTargetFilterName_;
    OverridePrintReport_ = s.OverridePrintReport_;
    PrintTheComment_ = s.PrintTheComment_;
    AirDensityCorrection_ = s.AirDensityCorrection_;
    UserSetTemperature_ = s.UserSetTemperature_;
    UserSetPressure_ = s.UserSetPressure_;
    AutoReset_ = s.AutoReset_;
    PressureValue_ = s.PressureValue_;
    TemperatureValue_ = s.TemperatureValue_;
    InternalPressureOffset_ = s.InternalPressureOffset_;
    InternalTemperatureOffset_ = s.InternalTemperatureOffset_;
    ReferenceTemperature_ = s.ReferenceTemperature_;
    TVDoseUnit_ = s.TVDoseUnit_;
    TVDoseRateUnit_ = s.TVDoseRateUnit_;
    TVFrameRate_ = s.TVFrameRate_;
    TVMode_ = s.TVMode_;
    TVPressureUnit_ = s.TVPressureUnit_;
    TVTemperatureUnit_ = s.TVTemperatureUnit_;
    DetectorName_ = s.DetectorName_;
    IonChamberName_ = s.IonChamberName_;
    CalFactor_ = s.CalFactor_;
    CalConstant_ = s.CalConstant_;
    MASInput_ = s.MASInput_;
    MASInputOverride_ = s.MASInputOverride_;
    MASOption_ = s.MASOption_;
    DetectorOption_ = s.DetectorOption_;
    TestGuideMASInput_ = s.TestGuideMASInput_;
    unread_ = s.unread_;
    leftOut_ = s.leftOut_;
    strays_ = s.strays_;
    next([&] {
        testGuideConfig_ = s.testGuideConfig_ ? s.testGuideConfig_->Clone()
                                              : std::make_shared<host::TestGuideConfig>();
    });
}

std::shared_ptr<host::IDialog> CConfigCommon::CreateDialog() {
    std::shared_ptr<host::IDialog> result;
    automation::skipOnError([&] {
        auto wrapper = std::make_shared<FDialogWrapper>();
        forms::Load(*wrapper);
        wrapper->CreateSetupCtrl(pageOf(OwnerTestID_));
        wrapper->Initialize(automation::Variant(automation::ObjectPtr(weak_from_this().lock())));
        result = wrapper;
    });
    return result;
}

}  // namespace testlib
