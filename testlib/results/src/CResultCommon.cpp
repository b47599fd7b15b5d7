// The result's rows, the exposure records written into them, its waveforms and the list the
// host and the views read.
#include "testlib/CResultCommon.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/FormatService.h>
#include <host/IConfigData.h>
#include <host/ILimitData.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>

#include "ResultConfig.h"
#include "ResultShared.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CMeasurement.h"
#include "testlib/CWaveform.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"
#include "testlib/WaveformIndex.h"
#include "trace/mTrace.h"

namespace testlib {

namespace {

// Readings, averages and coefficients that belong to the mAs side of a result. StoreResult splits
// its records by this list: kinds 1 and 2 skip these rows, kind 3 fills them, so a new mAs row has
// to be entered here too or it will take a field from the wrong record.
constexpr const char* kMasKeys[] = {kMAKey,    kMAsKey,    kMAsPulseKey,    kDosemAsKey,
                                    kAvgMAKey, kAvgMAsKey, kAvgMAsPulseKey, kAvgDosemAsKey,
                                    kCVMAKey,  kCVMAsKey,  kCVMAsPulseKey,  kCVDosemAsKey};

bool isMasKey(const std::string& key) {
    for (const char* k : kMasKeys) {
        if (key == k) {
            return true;
        }
    }
    return false;
}

// The dose per mAs and its average and coefficient: none without a dose.
bool isDosePerMasKey(const std::string& key) {
    return key == kDosemAsKey || key == kAvgDosemAsKey || key == kCVDosemAsKey;
}

std::string text(const std::string& key) {
    return host::languageService().GetText("Halvex", key);
}

// The default text of a double read back invariantly: the quotient kept to 15 digits.
double fifteenDigits(double value) {
    return ParseInvariantNumber(automation::CStr(automation::Variant(value)));
}

// The kV the exposures were set to: the AEC test sets its nominal kV (a text, none when
// empty), not the machine kV it does not use; one that did not read, or was left out, sets
// none (never the test's default).
automation::Variant setKV(const CConfigCommon& c, std::int32_t testID) {
    // Outside the AEC test, an empty Variant stands for a machine kV that was left out or failed
    // to read, so the kV rows carry no preset rather than a misleading one.
    if (testID != kMammoAec) {
        return c.Unread("MachineKV") || c.LeftOut("MachineKV") ? automation::Variant()
                                                               : setValueOf(c.pMachineKV());
    }
    const std::string nominal = c.pNominalKV();
    // The blank text is tested before parsing, so a nominal kV nobody entered yields no preset
    // instead of a number made from an empty text.
    if (automation::Trim(nominal).empty() || c.Unread("NominalKV")) {
        return {};
    }
    return setValueOf(ParseInvariantNumber(nominal));
}

// Except for timeKey, which is a row's lookup key, these hold language keys such as "23012::mR";
// listCopy turns a row's unit into display text only when the list is read.
struct Units {
    std::string dose, rate, timeKey, timeDescription, timeUnit;
};

// Mode 3 is fluoroscopy and takes the larger units R or mGy, the other modes mR or uGy. With mode
// 1, exposure setting 1 and time unit 2, the dose is in mR and the time row becomes "Exposure In
// Pulses"; with mode 3 the time row stays "Exposure Time" whatever the time unit says.
Units detectorUnits(const CConfigCommon& c) {
    Units u;
    const bool fluoro = c.MeasurementMode() == 3;
    const bool roentgen = c.MeasurementExposure() == 1;
    u.rate = DetectorRateUnitKey(c.MeasurementMode(), c.MeasurementExposure(),
                                 c.MeasurementExposureRateUnit());
    u.timeUnit = DetectorTimeUnitKey(c.MeasurementMode(), c.MeasurementTimeUnit());
    if (fluoro) {
        u.dose = roentgen ? "22020::R" : "23024::mGy";
    } else {
        u.dose = roentgen ? "23012::mR" : "23013::uGy";
    }
    // AddCalculatedMeasurements decides between time and pulse rows with the exact opposite of
    // this condition (timeInMs). Change both together, or the averages will describe a different
    // quantity from the row they come from.
    const bool pulses = !fluoro && c.MeasurementTimeUnit() != 1;
    u.timeKey = pulses ? "Exposure In Pulses" : "Exposure Time";
    u.timeDescription = pulses ? "22149::Exposure In Pulses" : "22115::Exposure Time";
    return u;
}

struct DosimeterUnits {
    std::string pressure, temperature, dose, rate;
};

DosimeterUnits dosimeterUnits(const CConfigCommon& c) {
    DosimeterUnits u;
    u.pressure = TVPressureUnitText(c.TVPressureUnit());
    u.temperature = TVTemperatureUnitText(c.TVTemperatureUnit());
    u.dose = TVDoseUnitText(c.TVDoseUnit());
    // The rate text needs both settings, since the dose unit supplies its numerator and the rate
    // unit its time base.
    u.rate = TVRateUnitText(c.TVDoseUnit(), c.TVDoseRateUnit());
    return u;
}

}  // namespace

bool HasLimitKeys(std::int32_t testID) {
    return IsInstrumentTest(testID);
}

// Answers whether a limit may be stored under this key for the test, by collecting the lookup keys
// of the rows that Initialize really builds. No separate key list has to be kept in step: a row
// added there becomes a valid limit key here.
bool IsLimitKeyOf(std::int32_t testID, const std::string& key) {
    if (!HasLimitKeys(testID)) {
        return false;
    }
    // Test 700 judges each exposure's maximum rate under its own key, the exposure's number
    // (1 to 255) written as the run writes it: "0", "01" or none names no exposure.
    if (testID == kFluoroExposureRate && IsMaxExposureRateKey(key)) {
        const std::string number = key.substr(std::string_view(kMaxiExposureRateKey).size());
        // The conversion runs last because the checks before it leave only one to three digits
        // without a leading zero, so it can neither throw nor overflow. "7" and "255" are
        // accepted, "07" and "256" are not.
        return !number.empty() && number.size() <= 3 && number.front() != '0' &&
               number.find_first_not_of("0123456789") == std::string::npos &&
               std::stoi(number) <= 255;
    }
    // The rows of every detector kind and setting that chooses rows, made once per test.
    static std::mutex mutex;
    // The lock is held while a test's keys are built, so a second thread waits for the full set
    // instead of finding the fresh, empty entry. The mutex is not recursive: nothing run during
    // the build may call this function again.
    static std::map<std::int32_t, std::set<std::string>> keysOf;
    const std::lock_guard lock(mutex);
    auto [known, fresh] = keysOf.try_emplace(testID);
    if (fresh) {
        std::set<std::string>& keys = known->second;
        // Initialize names the linearity coefficient's row with kNonAdjacentKey only, so the key
        // for adjacent exposures has to be put in by hand.
        if (testID == kRadioLinearity) {
            keys.insert(kAdjacentKey);
        }
        // Five detector kinds, two modes, two settings and two dosimeter modes make 40
        // configurations, each with a result of its own. The set drops the many keys they share. A
        // new setting that adds or removes rows needs its own loop here.
        for (std::int32_t kind = 1; kind <= 5; ++kind) {
            for (const std::int32_t mode : {1, 3}) {
                for (const std::int32_t setting : {1, 2}) {  // time unit, fluoro type, set-up
                    for (const std::int32_t tvMode : {0, 1}) {
                        auto config = std::make_shared<CConfigCommon>();
                        // The defaults go in first so that the values tried by the loops stand
                        // over them.
                        config->DefaultValues(testID);
                        config->DetectorName(kind);
                        config->MeasurementMode(mode);
                        config->MeasurementTimeUnit(setting);
                        config->MeasurementFluoroType(setting);
                        config->GeneratorSetup(setting);
                        config->TVMode(tvMode);
                        CResultCommon result;
                        result.Initialize(config);
                        for (const auto& row : *result.Rows()) {
                            keys.insert(row->LimitLookupKey());
                        }
                    }
                }
            }
        }
    }
    return known->second.contains(key);
}

// Finds the rows a limit key applies to by building a throwaway result for the configuration. The
// returned rows are shared pointers, so they outlive that result, and they carry descriptions,
// units and presets but no readings.
std::vector<std::shared_ptr<CMeasurement>> RowsOfKey(
    const std::shared_ptr<host::IConfigData>& config, const std::string& key) {
    std::vector<std::shared_ptr<CMeasurement>> rows;
    CResultCommon result;
    result.Initialize(config);
    for (const auto& row : *result.Rows()) {
        const std::string lookup = row->LimitLookupKey();
        // Test 300's coefficient is judged by either adjacency's key; test 700's rate by the
        // key of its exposure.
        if (lookup == key || (key == "ER Adjacent" && lookup == "ER Non Adjacent") ||
            (IsMaxExposureRateKey(key) && IsMaxExposureRateKey(lookup))) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Collects each distinct unit text once, in the order of the rows. A unit that cannot be looked up
// counts as an empty text, so one empty entry can appear in the list.
std::vector<std::string> RowUnitsOf(const std::vector<std::shared_ptr<CMeasurement>>& rows) {
    std::vector<std::string> units;
    for (const auto& row : rows) {
        std::string unit;
        automation::skipOnError(
            [&] { unit = host::languageService().GetText("Halvex", row->Unit()); });
        if (std::find(units.begin(), units.end(), unit) == units.end()) {
            units.push_back(unit);
        }
    }
    return units;
}

std::string GlandularDoseUnitKey(const CConfigCommon& config) {
    const std::int32_t kind = config.DetectorName();
    // Dosimeter kinds 3 and 5 take their unit from TVDoseUnit, where 0 means roentgen; the other
    // kinds take it from MeasurementExposure, where 1 does. Kind 3 with dose unit 0 gives mrad,
    // kind 1 with exposure setting 2 gives mGy.
    const bool roentgen =
        kind == 3 || kind == 5 ? config.TVDoseUnit() == 0 : config.MeasurementExposure() == 1;
    return roentgen ? "23025::mrad" : "23024::mGy";
}

std::string DoseConversionFactorUnitKey(const CConfigCommon& config) {
    const std::int32_t kind = config.DetectorName();
    // The same split by detector kind as for the glandular dose, which this factor is multiplied
    // into: kind 1 with exposure setting 1 gives mrad/R here and mrad there.
    const bool gray =
        kind == 3 || kind == 5 ? config.TVDoseUnit() == 1 : config.MeasurementExposure() != 1;
    return gray ? "23027::mGy/Gy" : "23026::mrad/R";
}

// The three lists start with one empty slot, not with none. A null first slot is the sign, tested
// throughout the class, that no exposure has been stored yet.
CResultCommon::CResultCommon()
    : rows_(std::make_shared<MeasurementRows>()), snapshots_(1), kvWaves_(1), maWaves_(1) {}

CResultCommon::~CResultCommon() = default;

// The index counts from 0. Null is returned both for an index past the end and for a slot that is
// still empty, so callers need one test for the two cases.
std::shared_ptr<MeasurementRows> CResultCommon::Snapshot(std::size_t i) const {
    return i < snapshots_.size() ? snapshots_[i] : nullptr;
}

// Rows keep the order in which they are added, and that order is part of the contract: StoreResult
// hands out record fields by it and listLayout counts positions in it. A key already present keeps
// its first row, and since calculatedRows_ is counted by difference, the ignored repeat is not
// counted either.
void CResultCommon::addRow(const std::string& key, const std::string& description,
                           const std::string& unit, std::int32_t valueType,
                           const std::string& format, const automation::Variant& preset) {
    if (rows_->Exists(key)) {
        return;
    }
    auto row = std::make_shared<CMeasurement>();
    row->Initialize(key, description, unit, valueType);
    row->ValueFormat(format);
    row->PresetValue(preset);
    rows_->Add(row, key);
}

// Only detector kind 2 asks for the waveform row here. Kinds 4 and 5 already have one from the
// first part of Initialize, at the head of their rows.
void CResultCommon::addMasRows(bool withImport) {
    if (withImport) {
        addRow("Import Waveform", "22501::Import Waveform", "", 5);
    }
    addRow(kMAKey, "22110::mA", "22110::mA", 1, "0.0###");
    addRow(kMAsKey, "22103::mAs", "22103::mAs", 1, "0.0###");
    addRow(kMAsPulseKey, "25608::mAs/Pulse", "", 1, "0.0###");
    addRow(kDosemAsKey, "25609::Dose/mAs", "", 1, "0.0###");
}

void CResultCommon::addMasStatisticsRows() {
    addRow(kAvgMAKey, "25616::Avg mA", "22110::mA", 1, "0.0###");
    addRow(kAvgMAsKey, "25617::Avg mAs", "22103::mAs", 1, "0.0###");
    addRow(kAvgMAsPulseKey, "25618::Avg mAs/Pulse", "", 1, "0.0###");
    addRow(kAvgDosemAsKey, "25619::Avg Dose/mAs", "", 1, "0.0###");
    addRow(kCVMAKey, "25620::CV mA", "", 1, kCoefficientFormat);
    addRow(kCVMAsKey, "25621::CV mAs", "", 1, kCoefficientFormat);
    addRow(kCVMAsPulseKey, "25622::CV mAs/Pulse", "", 1, kCoefficientFormat);
    addRow(kCVDosemAsKey, "25623::CV Dose/mAs", "", 1, kCoefficientFormat);
}

// Rebuilds the rows for a configuration and forgets every stored exposure. The detector's measured
// rows come first; the mAs and calculated rows follow in an order that depends on the test.
// Detector, mode and test are read before any row is added, because they choose the rows.
void CResultCommon::Initialize(const std::shared_ptr<host::IConfigData>& cceconfig) {
    rows_ = std::make_shared<MeasurementRows>();
    storedCount_ = 0;
    currentExposure_ = 0;
    calculatedRows_ = 0;
    const auto config = results::resultConfig(cceconfig);
    config_ = config;
    if (config) {
        detector_ = config->DetectorName();
        tvMode_ = config->TVMode();
        testID_ = config->OwnerTestID();
    }
    // In these three tests the combined kinds 4 and 5 get their calculated rows after the mAs
    // rows, so all measured rows stand together at the head of the block. The list depends on
    // this: it shows the head for each exposure and the tail once, under the calculations heading.
    const bool calculatedLater =
        testID_ == kRadioRepro || testID_ == kMammoAccRepro || testID_ == kMammoAec;
    if (config && (detector_ == 1 || detector_ == 4)) {
        const Units u = detectorUnits(*config);
        const automation::Variant kv = setKV(*config, testID_);
        addRow("Import Waveform", "22501::Import Waveform", "", 5);
        if (testID_ == kRadioLinearity) {
            addRow("Adjacent", "23126::Adjacent", "", 5);
        }
        addRow("kVp Avg", "22104::kVp Avg", "22200::KV", 5, {}, kv);
        addRow("kVp Max", "22145::kVp Max", "22200::KV", 5, {}, kv);
        addRow("kV PPV", "22146::kV PPV", "22200::KV", 5, {}, kv);
        addRow("Exposure", "22147::Exposure", u.dose, 5);
        // Test 700 judges each exposure's maximum rate separately, so its rate row gets a key that
        // can carry the exposure's number; the description stays the same for all tests.
        addRow(testID_ == kFluoroExposureRate ? kMaxiExposureRateKey : "Exposure Rate",
               "22148::Exposure Rate", u.rate, 5);
        addRow(u.timeKey, u.timeDescription, u.timeUnit, 5);
        // The pulsed-fluoroscopy record carries the pulse rate and width after the time.
        if ((testID_ == kFluoroAccuracy || testID_ == kFluoroExposureRate) &&
            config->MeasurementMode() == 3 && config->MeasurementFluoroType() != 1) {
            addRow("Pulse Rate", "22510::Pulse Rate", "", 5);
            addRow("Pulse Width", "22511::Pulse Width", "", 5);
        }
        addRow("HVL", "22150::HVL", "22207::mm Al", 5);
        if (detector_ == 1 || !calculatedLater) {
            AddCalculatedMeasurements(config.get());
        }
    } else if (config && (detector_ == 3 || detector_ == 5)) {
        const DosimeterUnits u = dosimeterUnits(*config);
        addRow("Import Waveform", "22501::Import Waveform", "", 5);
        if (testID_ == kRadioLinearity) {
            addRow("Adjacent", "23126::Adjacent", "", 5);
        }
        if (tvMode_ == 0) {
            addRow("Exposure", "25129::Dose", u.dose, 5);
        }
        addRow("Exposure Rate", "25130::Dose Rate", u.rate, 5);
        addRow("Temperature", "25124::Temperature", u.temperature, 1, "0.0###");
        addRow("Pressure", "25125::Pressure", u.pressure, 1, "0.0###");
        addRow("ADCF", "25126::ADCF", "", 1, "0.0###");
        addRow("Bias Voltage", "25127::Bias Voltage", "25070::V", 1, "0.0###");
        addRow("Leak Current", "25128::Leak Current", "25071::pA", 1, "0.0###");
        if (detector_ == 3 || !calculatedLater) {
            AddCalculatedMeasurements(config.get());
        }
    }
    if (detector_ == 2 || detector_ == 4 || detector_ == 5) {
        // True only for kind 2, whose rows start here and still lack the waveform row.
        addMasRows(detector_ == 2);
        if ((detector_ == 4 || detector_ == 5) && calculatedLater) {
            AddCalculatedMeasurements(config.get());
        }
        // Kinds 2 and 5 get their mAs averages and coefficients here. Kind 4 is left out because
        // AddCalculatedMeasurements has already placed them among its own averages and
        // coefficients.
        if (testID_ == kRadioRepro && detector_ != 4) {
            const std::int32_t before = rows_->Count();
            addMasStatisticsRows();
            // These rows do not pass through AddCalculatedMeasurements, so they are added to its
            // count here. For kind 5 in dose mode that makes 4 + 8 = 12 calculated rows.
            calculatedRows_ += rows_->Count() - before;
        }
    }
    closingKey_.clear();
    // Item counts from 1, so Item(Count) is the last row. The check matters for a detector kind or
    // configuration that added no rows, where there is no last row to ask.
    if (rows_->Count() > 0) {
        closingKey_ = rows_->Item(rows_->Count())->Key();
    }
    snapshots_.assign(1, nullptr);
    seriesGiven_.clear();
    kvWaves_.assign(1, nullptr);
    maWaves_.assign(1, nullptr);
}

// Appends the rows whose values are worked out from readings, chosen by test and detector kind.
// Without a configuration no row is added; only the closing key of the accuracy test is set.
void CResultCommon::AddCalculatedMeasurements(const CConfigCommon* config) {
    if (!config) {
        if (testID_ == kRadioAccuracy) {
            closing200_ = kRAAbsoluteKVpAvgErrorKey;
        }
        return;
    }
    tvMode_ = config->TVMode();
    const std::int32_t before = rows_->Count();
    const bool halvex = detector_ == 1 || detector_ == 4;
    const bool tavrin = detector_ == 3 || detector_ == 5;
    const bool fluoro = config->MeasurementMode() == 3;
    // The opposite of the pulse condition in detectorUnits: fluoroscopy counts as time whatever
    // the time unit is.
    const bool timeInMs = fluoro || config->MeasurementTimeUnit() == 1;
    const std::string percent = "%";
    const std::string f4 = "0.0###";
    const std::string cf = kCoefficientFormat;
    switch (testID_) {
        case kRadioRepro:
            if (halvex) {
                const Units u = detectorUnits(*config);
                addRow(kAvgKVpAvgKey, "22839::Avg. kVp Avg", "22200::KV", 5);
                addRow(kAvgKVpMaxKey, "22840::Avg. kVp Max", "22200::KV", 5);
                addRow(kAvgKVPPVKey, "22841::Avg. kV PPV", "22200::KV", 5);
                addRow(kAvgExposureKey, "22842::Avg. Exposure", u.dose, 5);
                addRow(kAvgExposureRateKey, "22843::Avg. Exposure Rate", u.rate, 5);
                if (timeInMs) {
                    addRow(kAvgExposureTimeKey, "22844::Avg. Exposure Time", u.timeUnit, 5);
                } else {
                    addRow(kAvgExposureInPulsesKey, "22845::Avg. Exposure In Pulses",
                           "22027::Pulses", 5);
                }
                addRow(kAvgHVLKey, "22846::Avg. HVL", "22207::mm Al", 5);
                // Averages are kept together and coefficients after them, so the mAs averages go
                // in between. For this kind that gives 7 + 4 averages and 7 + 4 coefficients, the
                // 22 calculated rows listLayout expects.
                if (detector_ == 4) {
                    addRow(kAvgMAKey, "25616::Avg mA", "22110::mA", 1, f4);
                    addRow(kAvgMAsKey, "25617::Avg mAs", "22103::mAs", 1, f4);
                    addRow(kAvgMAsPulseKey, "25618::Avg mAs/Pulse", "", 1, f4);
                    addRow(kAvgDosemAsKey, "25619::Avg Dose/mAs", "", 1, f4);
                }
                addRow(kKVpAvgKey, "22513::CV kVp Avg", "", 1, cf);
                addRow(kKVpMaxKey, "22514::CV kVp Max", "", 1, cf);
                addRow(kKVPPVKey, "22515::CV kV PPV", "", 1, cf);
                addRow(kExposureValueKey, "22516::CV Exposure", "", 1, cf);
                addRow(kExposureRateKey, "22517::CV Exposure Rate", "", 1, cf);
                if (timeInMs) {
                    addRow(kExposureTimeKey, "22518::CV Exposure Time", "", 1, cf);
                } else {
                    addRow(kExposureInPulsesKey, "22519::CV Exposure In Pulses", "", 1, cf);
                }
                addRow(kHVLKey, "22520::CV HVL", "", 1, cf);
                if (detector_ == 4) {
                    addRow(kCVMAKey, "25620::CV mA", "", 1, cf);
                    addRow(kCVMAsKey, "25621::CV mAs", "", 1, cf);
                    addRow(kCVMAsPulseKey, "25622::CV mAs/Pulse", "", 1, cf);
                    addRow(kCVDosemAsKey, "25623::CV Dose/mAs", "", 1, cf);
                }
            } else if (tavrin) {
                const DosimeterUnits u = dosimeterUnits(*config);
                // In rate mode the dosimeter has no dose row, so the average and the coefficient
                // of the dose fall away as well, leaving two calculated rows instead of four.
                if (tvMode_ == 0) {
                    addRow(kAvgExposureKey, "25134::AVG Dose", u.dose, 5);
                }
                addRow(kAvgExposureRateKey, "25135::AVG Dose Rate", u.rate, 5);
                if (tvMode_ == 0) {
                    addRow(kExposureValueKey, "25132::CV Dose", "", 1, cf);
                }
                addRow(kExposureRateKey, "25133::CV Dose Rate", "", 1, cf);
            }
            break;
        case kRadioAccuracy:
            if (halvex) {
                addRow(kRAPercentageKVpAvgErrorKey, "22388::%kVp Avg. Error", percent, 1, f4);
                addRow(kRAAbsoluteKVpAvgErrorKey, "22529::Absolute kVp Avg. Error", "22200::KV", 1,
                       "0.0#");
                // The timer error exists only with generator set-up 2 and is then the last row
                // added. closing200_ follows it, so it names the last calculated row with either
                // set-up.
                if (config->GeneratorSetup() == 2) {
                    addRow(kRAPercentageTimerErrorKey, "22532::%Timer Error", percent, 1, f4);
                    closing200_ = kRAPercentageTimerErrorKey;
                } else {
                    closing200_ = kRAAbsoluteKVpAvgErrorKey;
                }
            }
            break;
        case kRadioLinearity:
            if (halvex) {
                const bool roentgen = config->MeasurementExposure() == 1;
                // The numerator is the dose unit detectorUnits gives the exposure row: R or mGy in
                // fluoroscopy, mR or uGy otherwise.
                const std::string unit = fluoro ? (roentgen ? "23179::R/mAs" : "23181::mGy/mAs")
                                                : (roentgen ? "23180::mR/mAs" : "23182::uGy/mAs");
                addRow("Exposure/mAs", "22543::Exposure/mAs", unit, 5);
                addRow(kNonAdjacentKey, "22544::CL", "", 1, cf);
            }
            break;
        case kFluoroAccuracy:
            if (halvex) {
                addRow(kFAKVpAvgKey, "22388::%kVp Avg. Error", percent, 1, f4);
            }
            break;
        case kFluoroExposureRate:
            if (halvex) {
                addRow("Phantom Thickness", "22565::Phantom Thickness", "", 5);
                addRow("Mode", "22386::Mode", "", 5);
            }
            break;
        case kMammoAccRepro:
            if (halvex) {
                addRow(kHalfMeanKVpKey, "22577::Mean kVp(4)", "22200::KV", 5);
                addRow(kHalfStandardDeviationKey, "22578::SD(4)", "", 5);
                addRow(kMeanKVpKey, "22579::Mean kVp", "22200::KV", 5);
                addRow(kStandardDeviationKey, "22580::Standard deviation", "", 5);
                addRow(kMeanKVpLessNominalKVpKey, "22581::Mean kVp - Nominal kVp", "22200::KV", 5);
                addRow(kTwentiethOfNominalKVpKey, "22582::0.05 X Nominal kVp", "22200::KV", 5);
                addRow(kPercentageErrorKey, "23134::%Error", percent, 1, f4);
                addRow(kCVKey, "23133::CV", "", 1, cf);
            }
            break;
        case kMammoAec: {
            // The deviation and the skin exposure are in the unit of the mean exposure they
            // come from: R or Gy, the dosimeter's own dose unit.
            const std::string exposureUnit =
                halvex ? (config->MeasurementExposure() == 1 ? "22020::R" : "22021::Gy")
                       : TVDoseUnitText(config->TVDoseUnit());
            if (halvex) {
                addRow(kEnergyCorrectedMeanValuesKey, "22592::Energy Corrected Mean Values",
                       exposureUnit, 5);
                addRow(kStandardDeviationsKey, "22593::SD Exposure", exposureUnit, 5);
                addRow(kCoefficientOfVariationExposureKey, "22516::CV Exposure", "", 1, cf);
                addRow(kCoefficientOfVariationMAsKey, "23132::CV mAs", "", 1, cf);
            } else if (tavrin && tvMode_ == 0) {
                addRow(kStandardDeviationsKey, "25138::SD Dose", exposureUnit, 5);
                addRow(kCoefficientOfVariationExposureKey, "25139::CV Dose", "", 1, cf);
            }
            // These three rows start from a measured dose, so the dosimeter gets them in dose mode
            // only. That makes seven calculated rows for kinds 1 and 4 and five for kinds 3 and 5,
            // as listLayout has them.
            if (halvex || (tavrin && tvMode_ == 0)) {
                addRow(kInverseSquareCorrectedSkinExposureKey,
                       "22595::Inverse Square Corrected Skin Exposure", exposureUnit, 5);
                addRow(kDoseConversionFactorKey, "22597::Dose Conversion Factor",
                       DoseConversionFactorUnitKey(*config), 5);
                addRow(kComputedAverageGlandularDoseKey, "22596::Computed Average Glandular Dose",
                       GlandularDoseUnitKey(*config), 1, f4);
            }
            break;
        }
        case kMammoRadiation:
            if (halvex) {
                addRow(kExposureRateMRPerSecKey, "22148::Exposure Rate", "22243::mR/sec", 1, f4);
                addRow(kAirKermaRateMGyPerSecKey, "22600::Air Kerma Rate", "22244::mGy/sec", 1, f4);
            }
            break;
        default:
            break;
    }
    // Counted as the growth of the list and added to the running count, because Initialize may add
    // statistics rows of its own afterwards.
    calculatedRows_ += rows_->Count() - before;
}

std::string CResultCommon::GetMeasurementValue(std::uint8_t bExposureNo, std::uint8_t bIndex) {
    std::string result;
    if (bExposureNo == 0) {
        return result;
    }
    automation::skipOnError([&] {
        const auto snapshot = Snapshot(bExposureNo);
        if (snapshot) {
            result = valueText(snapshot->Item(static_cast<std::int32_t>(bIndex))->Value());
        }
    });
    return result;
}

void CResultCommon::GetMeasurementColumn(std::uint8_t bColumnNo,
                                         automation::Array<std::string>& sarray) {
    const auto first = Snapshot(0);
    // With no exposure stored, or a column past the last row, the caller's array is left as it
    // came in.
    if (!first || bColumnNo > first->Count()) {
        return;
    }
    // ReDim takes the highest index, not the size: three slots give elements 0 to 2.
    sarray.ReDim(static_cast<std::int32_t>(snapshots_.size()) - 1);
    for (std::size_t i = 0; i < snapshots_.size(); ++i) {
        automation::skipOnError([&] {
            sarray(static_cast<std::int32_t>(i)) =
                valueText(snapshots_[i]->Item(static_cast<std::int32_t>(bColumnNo))->Value());
        });
    }
}

// Applies to the combined kinds 4 and 5 only. Rows already judged as passed or failed are emptied
// and set back to not evaluated; rows in another state stay as they are.
void CResultCommon::ResetTheMeasurements() {
    if (detector_ != 4 && detector_ != 5) {
        return;
    }
    for (auto& row : *rows_) {
        const std::string key = row->Key();
        // Rows whose key starts with "ER " keep their value and status, except for the four mAs
        // readings, which are named one by one so that they are cleared whatever their keys start
        // with.
        const bool candidate = automation::Left(key, 3) != "ER " || key == kMAKey ||
                               key == kMAsKey || key == kMAsPulseKey || key == kDosemAsKey;
        if (candidate &&
            (row->Status() == host::kStatusPass || row->Status() == host::kStatusFail)) {
            row->Status(host::kStatusNotEvaluated);
            row->Value(std::string());
        }
    }
}

// Works out dose divided by mAs when the second of the two values arrives, whichever it is. The
// new value is passed as text because its row has not been written yet; the other is read from
// partnerKey. With masForm the new field is the mAs and the partner the dose: a stored dose of 250
// and a new field "100" give 2.5.
void CResultCommon::deriveDosePerMas(const std::string& partnerKey, const std::string& newField,
                                     bool masForm) {
    automation::skipOnError([&] {
        if (!rows_->Exists(partnerKey) || !rows_->Exists(kDosemAsKey)) {
            return;
        }
        const std::string partner = valueText(rows_->Item(partnerKey)->Value());
        // Both texts have to be readings within range. Otherwise the row keeps what it had, with
        // no quotient made from an out-of-range marker.
        if (!IsInRangeReading(partner) || !IsInRangeReading(newField)) {
            return;
        }
        const std::string& dividendText = masForm ? partner : newField;
        const std::string& divisorText = masForm ? newField : partner;
        // A decimal comma is turned into a point before reading, so "2,5" divides as 2.5. A
        // divisor that is not a number, or is zero, ends the derivation below.
        const auto divisor =
            host::FormatService::TextToNumber(automation::Replace(divisorText, ",", "."));
        if (automation::Trim(dividendText).empty() || !divisor || *divisor == 0) {
            return;
        }
        const double quotient = ParseInvariantNumber(dividendText) / *divisor;
        // Kept to 15 significant digits, so 10 / 3 is stored as 3.33333333333333 and the value
        // agrees with its own text.
        rows_->Item(kDosemAsKey)->Value(fifteenDigits(quotient));
    });
}

// Spreads one comma-separated record over the live rows. lValue names the record: 1 and 2 fill the
// rows outside the mAs list, 3 fills the mAs rows and the waveform row. The fields carry no names,
// so they must come in the order in which Initialize added the rows. An empty record changes
// nothing.
void CResultCommon::StoreResult(const std::string& sResultData, std::int32_t lValue) {
    if (sResultData.empty()) {
        return;
    }
    const auto fields = automation::Split(sResultData, ",");
    // Counts fields, not rows: it moves on only for a row that belongs to this record. For kind 4
    // and record 3, field 0 goes to the waveform row and field 1 to mA, although seven other rows
    // lie between them.
    std::int32_t i = 0;
    const auto field = [&](std::int32_t at) -> std::optional<std::string> {
        // A record shorter than the rows is normal, since calculated rows often have no field. A
        // missing field leaves the row's value alone, while a field that is present but empty
        // overwrites it.
        if (at > fields.UBound()) {
            return std::nullopt;
        }
        return fields(at);
    };
    for (auto& m : *rows_) {
        const std::string key = m->Key();
        // Handled before the split by record kind, because this row's key can carry an exposure
        // number and is matched by pattern. An mAs record passes it over without using up a field.
        if (IsMaxExposureRateKey(key)) {
            m->ValueType(1);
            if (lValue != 3) {
                if (const auto f = field(i)) {
                    m->Value(*f);
                }
                ++i;
            }
            continue;
        }
        if (lValue == 1 || lValue == 2) {
            // Skipped without advancing the field counter, since this record has no field for the
            // mAs rows.
            if (isMasKey(key)) {
                continue;
            }
            const auto f = field(i);
            // Record 1 belongs to combined kind 4 and record 2 to kind 5; another pairing has no
            // mAs value to divide by. If the mAs record has not arrived yet, the branch for record
            // 3 derives the quotient later.
            if (key == "Exposure" && f && detector_ == (lValue == 1 ? 4 : 5)) {
                deriveDosePerMas(kMAsKey, *f, false);
            }
            if (f) {
                m->Value(*f);
            }
            ++i;
        } else if (lValue == 3) {
            if (isMasKey(key)) {
                const auto f = field(i);
                // The mAs row comes before the dose-per-mAs row, so the quotient is already in
                // place when the loop reaches the latter.
                if (key == kMAsKey && f && (detector_ == 4 || detector_ == 5)) {
                    deriveDosePerMas("Exposure", *f, true);
                }
                // The record's own field for this row is passed over in favour of the derived
                // value. With a dose of 250, the record "w,200,100,5,9" leaves 2.5 here, not 9,
                // and the 9 still counts as used.
                if (key == kDosemAsKey) {
                    m->Value(valueText(m->Value()));
                } else if (f) {
                    m->Value(*f);
                }
                // A dose per mAs without a dose (the mAs meter alone) stays empty: 0 would
                // print as measured.
                if (valueText(m->Value()).empty() && !isDosePerMasKey(key)) {
                    m->Value(0.0);
                }
                ++i;
            } else if (key == "Import Waveform") {
                if (const auto f = field(i)) {
                    m->Value(*f);
                }
                ++i;
            }
        }
    }
}

// Drops the readings after the first `taken` exposures and puts the result back to the state it
// had then. With three stored and taken = 2, two slots remain, the series values come from
// seriesGiven_[1] and the live rows from snapshots_[1]. If no more than `taken` are stored,
// nothing changes.
void CResultCommon::KeepExposures(std::uint8_t taken) {
    if (storedCount_ <= taken) {
        return;
    }
    storedCount_ = taken;
    currentExposure_ = std::min(currentExposure_, taken);
    measuring_ = false;
    // No exposure kept: the one empty slot of a result that stored none, judged on nothing.
    const std::size_t slots = std::max<std::size_t>(taken, 1);
    snapshots_.resize(slots);
    kvWaves_.resize(slots);
    maWaves_.resize(slots);
    // Resizing to one slot keeps the first exposure's contents, so they have to be cleared
    // explicitly. The early return also matters: the code below reads index taken - 1, which does
    // not exist for 0.
    if (taken == 0) {
        snapshots_[0] = nullptr;
        kvWaves_[0] = nullptr;
        maWaves_[0] = nullptr;
        status_ = host::kStatusNotEvaluated;
        statusText_.clear();
        return;
    }
    // The values over the series the dropped reading gave every exposure are the last kept
    // one's again.
    if (seriesGiven_.size() >= taken) {
        for (const SeriesValue& given : seriesGiven_[taken - 1U]) {
            // Values over the whole series are held in every snapshot, so each stored exposure
            // gets them back, not just the last. Positions count from 1, and one past a snapshot's
            // rows is passed over.
            for (const auto& snapshot : snapshots_) {
                if (snapshot && given.position <= snapshot->Count()) {
                    const auto copy = snapshot->Item(given.position);
                    copy->Value(given.value);
                    copy->Status(given.status);
                    copy->Judgement(given.judgement);
                }
            }
        }
        seriesGiven_.resize(taken);
    }
    // The live rows hold the dropped reading: they show the last exposure kept again.
    const auto& kept = snapshots_[taken - 1];
    // Values are copied into the live rows rather than sharing the snapshot's row objects, so a
    // later reading does not write into the stored exposure. An empty slot ends the loop at once,
    // and the shorter of the two lists limits it.
    for (std::int32_t p = 1; kept && p <= std::min(kept->Count(), rows_->Count()); ++p) {
        const auto from = kept->Item(p);
        const auto to = rows_->Item(p);
        // The key is copied as well, because the maximum rate row of test 700 can carry the
        // exposure's number in it.
        to->Key(from->Key());
        to->Value(from->Value());
        to->Status(from->Status());
        to->Judgement(from->Judgement());
    }
}

// --- Waveforms

void CResultCommon::StoreWaveForm(const automation::Variant& vData) {
    // Type 3 selects the mA waveform; every other type goes to the kV side. CurrentWaveform and
    // ExposureWaveform make the same choice.
    const bool ma = waveformType_ == 3;
    trace::Trace(std::string(ma ? "$StoreWaveForm$ - mAs Waveform :: "
                                : "$StoreWaveForm$ - AIO Waveform :: ") +
                 std::to_string(waveformType_));
    // A new object each time, made current before the data is read. If reading fails, the new
    // waveform still takes its place, and the previous exposure's curve is not shown as this
    // one's.
    auto waveform = std::make_shared<CWaveform>();
    (ma ? currentMa_ : currentKv_) = waveform;
    waveform->IncludeInReport(true);
    waveform->Resolution(resolution_);
    automation::skipOnError([&] { waveform->Initialize(vData); });
    auto& list = ma ? maWaves_ : kvWaves_;
    // currentExposure_ counts from 1, so exposure 2 goes to slot 1. The list is not enlarged here:
    // with no exposure running, or no slot for it yet, only the current waveform is set.
    if (currentExposure_ != 0 && currentExposure_ - 1U < list.size()) {
        list[currentExposure_ - 1U] = waveform;
    }
}

std::shared_ptr<IWaveform> CResultCommon::CurrentWaveform() {
    return waveformType_ == 3 ? currentMa_ : currentKv_;
}

// n counts from 1. An empty first slot means no waveform of this type was kept, so the answer is
// null for every n; a later slot may be null on its own.
std::shared_ptr<IWaveform> CResultCommon::ExposureWaveform(std::uint8_t n) {
    const auto& list = waveformType_ == 3 ? maWaves_ : kvWaves_;
    if (n == 0 || list.empty() || !list[0] || n - 1U >= list.size()) {
        return nullptr;
    }
    return list[n - 1U];
}

// Counts slots, not stored exposures: a freshly initialized result answers 1 although its only
// slot is empty.
std::uint8_t CResultCommon::WaveformExposureCount() {
    return static_cast<std::uint8_t>(snapshots_.size());
}

// Picks the waveforms the dialog shows from a setting that counts exposures from 1: 3 takes slot
// 2. Zero or less selects new, empty waveforms. Without a first kV waveform the current ones are
// left alone.
void CResultCommon::SelectDialogWaveforms() {
    if (kvWaves_.empty() || !kvWaves_[0]) {
        return;
    }
    const std::int32_t n = WaveformIndexSetting();
    if (n > 0) {
        const auto at = static_cast<std::size_t>(n) - 1;
        // Each list is checked by itself, so a number past the end of one leaves that side's
        // current waveform unchanged.
        if (at < kvWaves_.size()) {
            currentKv_ = kvWaves_[at];
        }
        if (at < maWaves_.size()) {
            currentMa_ = maWaves_[at];
        }
    } else {
        currentKv_ = std::make_shared<CWaveform>();
        currentMa_ = std::make_shared<CWaveform>();
    }
}

// --- Display in the test guide

bool CResultCommon::ShowResultInTestguide(std::uint8_t& bRowIndex, bool& bWaveform) {
    // bRowIndex is a slot index from 0, not an exposure number.
    if (!Snapshot(0) || storedCount_ == 0 || bRowIndex >= snapshots_.size()) {
        return false;
    }
    if (!snapshots_[bRowIndex]) {
        return false;
    }
    // The live rows now are the stored snapshot, not a copy of it, so whatever is written to them
    // changes the stored exposure.
    rows_ = snapshots_[bRowIndex];
    if (bWaveform) {
        currentKv_ = bRowIndex < kvWaves_.size() ? kvWaves_[bRowIndex] : nullptr;
        currentMa_ = bRowIndex < maWaves_.size() ? maWaves_[bRowIndex] : nullptr;
    }
    return true;
}

// Makes each stored exposure the live one in turn and calls show with its number from 1. The
// test-guide flag is raised meanwhile so that GetListMeasurement hands out the rows directly,
// without headings or blocks. Rows and flag are put back at the end.
void CResultCommon::ShowEachStoredExposure(const std::function<void(std::uint8_t)>& show) {
    const auto shown = rows_;
    const bool inTestGuide = pTestGuide_;
    pTestGuide_ = true;
    // The limit of 255 keeps e + 1 within the byte passed on. Empty slots are passed over without
    // shifting the numbers: if slot 1 is empty, slot 2 is still shown as exposure 3.
    for (std::size_t e = 0; e < snapshots_.size() && e < 255; ++e) {
        if (snapshots_[e]) {
            rows_ = snapshots_[e];
            // An error in one view is skipped, so the remaining exposures are still shown and the
            // restoring lines below are reached.
            automation::skipOnError([&] { show(static_cast<std::uint8_t>(e + 1)); });
        }
    }
    rows_ = shown;
    pTestGuide_ = inTestGuide;
}

// The exposure is a slot index from 0 here, while UpdateAdjacentResult and UpdateResult count from
// 1. No stored exposure or an index past the end gives an empty text.
std::string CResultCommon::GetValue(std::uint8_t bExposureNo, std::uint8_t bIndex) {
    std::string result;
    if (!Snapshot(0) || bExposureNo >= snapshots_.size()) {
        return result;
    }
    automation::skipOnError([&] {
        result =
            valueText(snapshots_[bExposureNo]->Item(static_cast<std::int32_t>(bIndex))->Value());
    });
    return result;
}

// Writes straight into the stored exposure, whose slot index counts from 0. Nothing is judged
// again here; that takes a call such as UpdateResult.
void CResultCommon::SetValue(std::uint8_t bExposureNo, std::uint8_t bIndex,
                             std::string& strChangedCL) {
    if (!Snapshot(0) || bExposureNo >= snapshots_.size()) {
        return;
    }
    automation::skipOnError([&] {
        snapshots_[bExposureNo]->Item(static_cast<std::int32_t>(bIndex))->Value(strChangedCL);
    });
}

// Stores the user's choice of adjacency for one exposure and judges the test again. Returns -1
// when there is nothing to judge (no such exposure, or no linearity row in it), 0 when the
// linearity row failed, and 1 otherwise, which includes a row that was not evaluated.
std::int32_t CResultCommon::UpdateAdjacentResult(
    const std::shared_ptr<host::ITestElement>& iteOwner, std::uint8_t bExposureNo,
    std::uint8_t bValue) {
    if (!Snapshot(0) || bExposureNo == 0 || bExposureNo - 1U >= snapshots_.size()) {
        return -1;
    }
    const auto snapshot = snapshots_[bExposureNo - 1U];
    if (!snapshot) {
        return -1;
    }
    std::shared_ptr<CMeasurement> linearity;
    for (auto& row : *snapshot) {
        // The row may bear either key, depending on how it was last judged, so both are looked
        // for.
        if (row->Key() == kAdjacentKey || row->Key() == kNonAdjacentKey) {
            linearity = row;
        }
    }
    if (!linearity) {
        return -1;
    }
    // The choice has to be written before judging, which works on the stored exposures. The two
    // steps skip errors separately, so the judgement and the service record still follow if this
    // one fails.
    automation::skipOnError(
        [&] { snapshot->Item(std::string("Adjacent"))->Value(automation::Variant(bValue)); });
    // The test's status follows from every exposure stored so far, by the one rule.
    automation::skipOnError(
        [&] { judgeStored(iteOwner, standardsJudgedAgainst(iteOwner), false); });
    BuildServiceRecord(iteOwner ? iteOwner->Filter() : nullptr);
    // The row pointer found above is shared with the snapshot, so this reads the status the
    // judgement has just set.
    return linearity->Status() == host::kStatusFail ? 0 : 1;
}

// Stores the choice for an exposure counted from 1, updates the statuses against the test's
// standards, or none without limits, and then makes that exposure the live rows.
bool CResultCommon::UpdateResult(const std::shared_ptr<host::ITestElement>& iteOwner,
                                 std::uint8_t bExposureNo, std::uint8_t bValue) {
    if (!Snapshot(0) || bExposureNo == 0 || bExposureNo - 1U >= snapshots_.size() ||
        !snapshots_[bExposureNo - 1U]) {
        return false;
    }
    automation::skipOnError([&] {
        snapshots_[bExposureNo - 1U]
            ->Item(std::string("Adjacent"))
            ->Value(automation::Variant(bValue));
    });
    automation::skipOnError([&] {
        const auto limits = iteOwner ? iteOwner->Limits() : nullptr;
        UpdateAllStatus(iteOwner, limits ? limits->Standards() : nullptr, false);
    });
    rows_ = snapshots_[bExposureNo - 1U];
    return false;
}

// Gives the list its measures: rows per exposure, how many of them are measured and shown for each
// exposure, and how many calculated rows stand at the end. The numbers have to match what
// Initialize adds; a row added there moves every position after it.
void CResultCommon::listLayout(std::int32_t& blockSize, std::int32_t& shown,
                               std::int32_t& calculated) const {
    const std::int32_t n = rows_->Count();
    blockSize = n;
    shown = 0;
    calculated = 0;
    const bool dose = tvMode_ == 0;
    if (testID_ == kRadioRepro) {
        struct Layout {
            std::int32_t b, p, c;
        };
        Layout l{0, 0, 0};
        // Each block is its measured plus its calculated rows. Kind 1 has 8 readings and 14
        // averages and coefficients, 22 in all; kind 5 has 8 + 4 readings and 4 + 8 statistics,
        // 24. Rate mode loses the dose row and its two statistics, hence 21.
        switch (detector_) {
            case 1:
                l = {22, 8, 14};
                break;
            case 2:
                l = {13, 5, 8};
                break;
            case 3:
                l = dose ? Layout{12, 8, 4} : Layout{9, 7, 2};
                break;
            case 4:
                l = {34, 12, 22};
                break;
            case 5:
                l = dose ? Layout{24, 12, 12} : Layout{21, 11, 10};
                break;
            default:
                automation::raise(automation::err::kInvalidProcedureCall);
        }
        blockSize = l.b;
        shown = l.p;
        calculated = l.c;
    } else if (testID_ == kMammoAec) {
        // Indexed by detector kind, so entry 0 is only a filler. The values are the measured rows
        // in dose mode: 8 for one instrument, 4 for the mAs meter and 12 for the combined kinds.
        static const std::int32_t p[] = {0, 8, 4, 8, 12, 12};
        shown = detector_ >= 1 && detector_ <= 5 ? p[detector_] : 0;
        if (detector_ == 1 || detector_ == 4) {
            calculated = 7;
        } else if (detector_ == 3 || detector_ == 5) {
            // Rate mode has no calculated rows.
            calculated = dose ? 5 : 0;
        }
    } else if (testID_ == kMammoAccRepro) {
        static const std::int32_t p[] = {0, 8, 4, 8, 12, 12};
        shown = detector_ >= 1 && detector_ <= 5 ? p[detector_] : 0;
        calculated = detector_ == 1 || detector_ == 4 ? 6 : 0;
    }
}

// Makes the line that opens an exposure's block, ending in "#2++" for exposure 2. Key, unit and
// status come from the first live row, so rows_ must already point to that exposure. A failed text
// lookup still leaves the number readable.
std::shared_ptr<CMeasurement> CResultCommon::heading(std::int32_t exposure) const {
    const auto& first = rows_->Item(1);
    auto entry = std::make_shared<CMeasurement>();
    std::string label;
    automation::skipOnError([&] { label = text("23183::Exposure "); });
    entry->Initialize(first->Key(), "++" + label + "#" + std::to_string(exposure) + "++",
                      first->Unit(), first->ValueType());
    entry->Status(first->Status());
    entry->Value(std::string());
    return entry;
}

// Returns a new entry with caption and unit in display language, so a reader that changes it does
// not touch the result's own row.
std::shared_ptr<CMeasurement> CResultCommon::listCopy(std::int32_t position) const {
    const auto& row = rows_->Item(position);
    auto entry = std::make_shared<CMeasurement>();
    const std::string caption = rowCaption(*row, userText);
    entry->Initialize(row->Key(), caption, text(row->Unit()), row->ValueType());
    entry->PresetValue(row->PresetValue());
    entry->Status(row->Status());
    entry->Value(row->Value());
    entry->ValueFormat(row->ValueFormat());
    return entry;
}

// In the mammographic accuracy test the first group's caption depends on how many exposures are
// stored, so it is worked out on each reading. Other rows use their fixed description.
std::string CResultCommon::rowCaption(const CMeasurement& row, const TextOf& text) const {
    if (const auto counted =
            testID_ == kMammoAccRepro ? firstGroupCaption(row.Key(), storedCount_) : std::nullopt) {
        return text(counted->key, counted->arguments);
    }
    return text(row.DescriptionKey(), {});
}

bool CResultCommon::measuresExposures() const {
    return IsInstrumentTest(testID_);
}

// Maps an index from 1 in one flat list to a heading, a measured row or a calculated row. A
// block's heading also makes its exposure the live rows, and the entries after it are read from
// there, so the list has to be read in ascending order. Null means that the index has no line to
// show.
std::shared_ptr<host::IMeasurement> CResultCommon::GetListMeasurement(
    const automation::Variant& index) {
    if (!measuresExposures()) {
        return nullptr;
    }
    const bool noSlots = snapshots_.empty();
    // The test guide has already chosen its exposure, so the index is a plain row position or key,
    // and the row itself is returned rather than a copy.
    if (pTestGuide_ || noSlots) {
        return rows_->Item(index);
    }
    const std::int32_t n = rows_->Count();
    const std::int32_t total = MeasurementCount();
    // Row keys are not accepted in the flat list, where the same key occurs once per exposure.
    if (index.isString() && !host::FormatService::TextToNumber(index.toString())) {
        return nullptr;
    }
    // A fractional index is rounded to the nearest whole number; in the default rounding mode a
    // half goes to the even one, so 2.5 reads as 2.
    std::int32_t i =
        static_cast<std::int32_t>(std::nearbyint(ParseInvariantNumber(valueText(index))));
    if (n == 0 || i < 1) {
        return nullptr;
    }
    const bool grouped =
        testID_ == kRadioRepro || testID_ == kMammoAccRepro || testID_ == kMammoAec;
    // The last row of a block already divides into the next slot: with n = 10, index 20 gives slot
    // 2. When that lies past the stored slots, the index is accepted only as the end of the list,
    // and in the grouped tests also as the entry before it, because the calculations heading makes
    // their list one longer.
    const std::size_t e = static_cast<std::size_t>(i / n);
    if (e < snapshots_.size()) {
        if (!snapshots_[e]) {
            return nullptr;
        }
    } else if (!(i == total || (grouped && i == total - 1)) || !snapshots_[0]) {
        return nullptr;
    }
    if (!grouped) {
        // The heading takes the place of a block's first row, the waveform row. With n = 10, index
        // 11 selects slot 1 and returns the heading of exposure 2; indices 12 to 20 then give rows
        // 2 to 10.
        if (i % n == 1 && i < total) {
            const auto slot = snapshots_[static_cast<std::size_t>(i / n)];
            if (!slot) {
                return nullptr;
            }
            rows_ = slot;
            return heading(i / n + 1);
        }
        // A remainder of 0 stands for the last row of the block, since positions count from 1.
        const std::int32_t p = i % n == 0 ? n : i % n;
        const std::string key = rows_->Item(p)->Key();
        // Initialize puts the Adjacent row second, right after the waveform row; it is an input
        // and gets no line of its own.
        if (testID_ == kRadioLinearity && p == 2) {
            return nullptr;
        }
        if (testID_ == kFluoroExposureRate && (key == "Mode" || key == "Phantom Thickness")) {
            return nullptr;
        }
        return listCopy(p);
    }
    std::int32_t blockSize = 0;
    std::int32_t shown = 0;
    std::int32_t calculated = 0;
    listLayout(blockSize, shown, calculated);
    if (blockSize <= 0) {
        return nullptr;
    }
    // The dosimeter kinds have no calculated rows in this test, so the extra entry for the
    // calculations heading has nothing to show.
    if (testID_ == kMammoAccRepro && (detector_ == 3 || detector_ == 5) && i == total) {
        return nullptr;
    }
    std::shared_ptr<CMeasurement> made;
    // As in the ungrouped list, but by block size. The heading is kept in `made` and returned only
    // after the position checks below.
    if (i % blockSize == 1 && i < total) {
        const std::size_t slot = static_cast<std::size_t>(i / blockSize);
        if (slot >= snapshots_.size() || !snapshots_[slot]) {
            return nullptr;
        }
        rows_ = snapshots_[slot];
        made = heading(i / blockSize + 1);
    }
    // The calculations heading stands right before the calculated rows. With blockSize 22, 14
    // calculated rows and a total of 23, it is entry 9.
    if (i == total - calculated) {
        if (testID_ == kMammoAccRepro && calculated == 0) {
            return nullptr;
        }
        auto entry = std::make_shared<CMeasurement>();
        entry->Initialize("Import Waveform", "--" + text("23011::Calculations") + "--", "", 5);
        entry->Status(host::kStatusPass);
        entry->Value(std::string());
        return entry;
    }
    // The calculations heading is no row, so the entries after it are moved back by one to meet
    // their positions again. In the same example entry 10 becomes 9, the first calculated row, and
    // entry 23 becomes 22, the last.
    if (i >= total - calculated + 1) {
        --i;
    }
    const bool calculationZone = i >= total - calculated;
    const std::int32_t p = i % blockSize == 0 ? blockSize : i % blockSize;
    // Every block contains the calculated rows, but they hold for the whole series. For earlier
    // exposures they give null, and only those at the end of the list are shown.
    if (p > shown && !calculationZone) {
        return nullptr;
    }
    if (made) {
        return made;
    }
    return listCopy(p);
}

}  // namespace testlib
