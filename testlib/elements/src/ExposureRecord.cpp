#include "testlib/ExposureRecord.h"

#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include <automation/array.h>
#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <automation/variant.h>
#include <host/ErrorReporter.h>

#include "testlib/CConfigCommon.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMammoCalculation.h"
#include "testlib/MMiscUtils.h"
#include "testlib/RegistrySettings.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {
namespace {

using Number = std::optional<double>;

std::string point(const std::string& text) {
    return automation::Replace(text, ",", ".");
}

// Rounded to two decimals from its decimal value (15 significant digits), halves away from
// zero: 0.525 is 0.53, never 0.52 from its binary neighbour. A difference is taken at its
// operands' places first (DecimalDifference), so that no noise of the subtraction reaches
// this. A value past the double range could not be derived: it stays empty.
std::string twoDecimals(Number value) {
    return value && std::isfinite(*value)
               ? point(automation::Format(automation::Variant(*value), "0.0#"))
               : std::string();
}

// The glandular dose to the places it has in mrad: two decimals of mrad are four of mGy, so
// that a dose and a limit in either unit give the same verdict.
std::string glandularDose(Number value, bool gray) {
    return gray && value && std::isfinite(*value)
               ? point(automation::Format(automation::Variant(*value), "0.0###"))
               : twoDecimals(value);
}

// A value no limit judges keeps the seven significant digits of the single-precision
// readings it comes from: an exposure in Gy is near 0.001, a charge near 1e-8 C, and two
// decimals would leave nothing to check them by; fifteen would print the arithmetic's noise.
// A value computed from others printed so can be computed again from the printed ones.
std::string significant(Number value) {
    return value && std::isfinite(*value) ? automation::generalNumberText(*value, ".", 7)
                                          : std::string();
}

// A coefficient (of variation, of linearity) to the six decimals a limit judges it by, so
// that one just over its limit is never written at it.
std::string coefficient(Number value) {
    return value && std::isfinite(*value)
               ? point(automation::Format(automation::Variant(*value), kCoefficientFormat))
               : std::string();
}

bool isNumber(const std::string& reading) {
    return IsInRangeReading(reading);
}

double number(const std::string& text) {
    return ParseInvariantNumber(text);
}

// The stored column with this exposure's reading in its place.
// The AEC values cover exactly the exposures up to this one (cut), the others all stored ones.
std::vector<std::string> withCurrent(const StoredExposures& stored, std::uint8_t column,
                                     std::uint8_t exposure, bool redo, const std::string& reading,
                                     bool cut = false) {
    std::vector<std::string> values =
        stored.column ? stored.column(column) : std::vector<std::string>();
    if (!redo && (exposure == 0 || cut)) {
        values.resize(static_cast<std::size_t>(exposure) + 1);
    } else if (values.size() < static_cast<std::size_t>(exposure) + 1) {
        values.resize(static_cast<std::size_t>(exposure) + 1);  // a redo beyond the stored ones
    }
    values[exposure] = reading;
    return values;
}

double sampleDeviation(const std::vector<std::string>& values) {
    return StandardDeviation(automation::Array<std::string>::fromVector(values));
}

// How test 100 writes an average: the detector's to two decimals, as its readings in mR, uGy
// and kV have them; the dosimeter's and the mAs meter's, in C or Gy near 1e-8 and 0.001, to
// their significant digits. A coefficient of variation, which a "CV" limit judges, has six
// decimals either way, and none over a single reading: that varies about nothing.
enum class Average { TwoDecimals, Significant };

// Average and coefficient of variation of test 100; empty when a mark is among the values.
// Each value is checked and read once: the column grows with every exposure.
std::pair<std::string, std::string> averageAndCv(const std::vector<std::string>& values,
                                                 Average written) {
    const ReadingMarks marks;
    std::vector<double> numbers;
    numbers.reserve(values.size());
    double sum = 0;
    for (const auto& v : values) {
        // A value not measured (a dose per mAs without a dose) is no 0 to average.
        if (!marks.IsInRange(v) || automation::Trim(v).empty()) {
            return {};
        }
        numbers.push_back(number(v));
        sum += numbers.back();
    }
    const double average = sum / static_cast<double>(values.size());
    if (!(average > 0)) {
        return {significant(average), {}};  // no variation about a mean of 0
    }
    std::string averageText =
        written == Average::TwoDecimals ? twoDecimals(average) : significant(average);
    if (numbers.size() < 2) {
        return {std::move(averageText), {}};
    }
    return {std::move(averageText), coefficient(StandardDeviation(numbers) / average)};
}

// The air kerma of one milliroentgen, in mGy.
constexpr double kAirKermaPerMilliroentgen = 0.00873;

struct Builder {
    const CConfigCommon& config;
    std::uint8_t exposure;
    bool redo;
    const StoredExposures& stored;
    std::string record;

    void add(const std::string& field) { record += "," + point(field); }
    // A derived value; a failing step leaves it empty and the record goes on.
    template <typename F>
    void derive(F&& step) {
        automation::skipOnError(std::forward<F>(step));
    }
    std::string setting(std::uint8_t column) const { return config.GetValue(exposure, column); }
};

// The absorbed dose of one millirad, in mGy; the air kerma of one roentgen, in Gy.
constexpr double kMilligrayPerMillirad = 0.01;
constexpr double kGrayPerRoentgen = 0.00873;

// The six AEC values (mean, sd, cv, ESE, factor, AGD) from a list of exposures and the scale
// to R or Gy; the statuses whose value could not be computed are 0 (not evaluated).
struct Aec {
    Number mean, sd, cv, ese, factor, agd;
};

Aec aecValues(const CConfigCommon& c, const std::vector<std::string>& readings, double scale,
              bool gray, bool coulomb) {
    Aec a;
    auto& [mean, sd, cv, ese, factor, agd] = a;
    RegistrySettings::Dose78(0);  // not evaluated unless computed below
    RegistrySettings::Dose80(0);
    std::vector<std::string> scaled;
    double sum = 0;
    bool valid = true;
    const ReadingMarks marks;
    for (const auto& v : readings) {
        if (!marks.IsInRange(v)) {
            valid = false;
            break;
        }
        const double value = number(v) * scale;
        scaled.push_back(automation::generalNumberText(value, "."));
        sum += value;
    }
    if (valid && !readings.empty()) {
        // Only what the configuration holds, in its range, is computed with: a value left out
        // or that did not read leaves what is computed from it empty.
        const AecSetUp set = AecSetUpOf(c);
        // Over one reading there is no deviation, nor a coefficient of it.
        if (readings.size() > 1) {
            sd = sampleDeviation(scaled);
        }
        if (set.factor) {
            mean = sum / static_cast<double>(readings.size()) * *set.factor;
            if (*mean > 0 && readings.size() > 1) {
                cv = *sd / *mean;
            }
            if (set.geometry()) {
                const double ratio = *set.sdd / (*set.sbd - *set.thickness);
                ese = ratio * ratio * *mean;
            }
        }
        if (set.factorInputs()) {
            const double kv = *set.nominalKV, hvl = *set.hvl, bt = *set.thickness;
            const double g = *set.fraction;
            switch (glandularDosePair(c)) {
                case 1:
                    factor = CalcDgNMoMo(kv, hvl, bt, g);
                    break;
                case 2:
                    factor = CalcDgNMoRh(kv, hvl, bt, g);
                    break;
                case 3:
                    factor = CalcDgNRhRh(kv, hvl, bt, g);
                    break;
                default:
                    break;  // a pair without a factor: no glandular dose
            }
        }
        // The factor is per R: an exposure in Gy is taken back to R (8.73 mGy per R).
        if (factor && *factor > 0 && ese && !coulomb) {
            agd = *factor * (gray ? *ese / kGrayPerRoentgen : *ese);
        }
    }
    RegistrySettings::Dose78(cv ? (*cv <= 0.005 ? 1 : 2) : 0);
    // The survey's threshold is 300 mrad; the row shows the dose in mGy when the exposure is
    // not in R (1 mrad is 0.01 mGy).
    RegistrySettings::Dose80(agd ? (*agd <= 300 ? 1 : 2) : 0);
    // In gray the factor is shown per gray of skin exposure (mGy/Gy), so that the glandular
    // dose is the skin exposure times the factor as both are printed.
    if (gray) {
        if (factor) {
            *factor *= kMilligrayPerMillirad / kGrayPerRoentgen;
        }
        if (agd) {
            *agd *= kMilligrayPerMillirad;
        }
    }
    return a;
}

// The AEC values as both records write them: the coefficient of variation to six decimals and
// the glandular dose to the places of mrad, which limits judge; the rest to their significant
// digits, so that the glandular dose can be worked out again from the skin exposure and the
// factor printed.
struct AecFields {
    std::string mean, sd, cv, ese, factor, agd;
};

AecFields written(const Aec& a, bool gray) {
    return {significant(a.mean), significant(a.sd),     coefficient(a.cv),
            significant(a.ese),  significant(a.factor), glandularDose(a.agd, gray)};
}

std::string importStatus(const CConfigCommon& config, std::uint8_t exposure) {
    return config.pNoOfExposures() > 0 ? config.GetValue(exposure, 1) : "";
}

}  // namespace

std::string BuildDosimeterRecord(const CConfigCommon& config, std::int32_t testID,
                                 std::uint8_t exposure, bool redo, const StoredExposures& stored,
                                 const DosimeterReadings& r) {
    Builder b{config, exposure, redo, stored, importStatus(config, exposure)};
    const bool doseMode = config.TVMode() == 0;
    if (testID == kRadioLinearity) {
        // The adjacent flag as the configuration holds it, unchanged (no "," turned into ".").
        b.record += "," + b.setting(2);
    }
    if (doseMode) {
        b.add(r.dose);
    }
    for (const auto* field :
         {&r.doseRate, &r.temperature, &r.pressure, &r.adcf, &r.bias, &r.leakage}) {
        b.add(*field);
    }
    if (testID == kRadioRepro) {
        std::pair<std::string, std::string> dose, rate;
        b.derive([&] {
            if (doseMode) {
                dose = averageAndCv(withCurrent(stored, 2, exposure, redo, point(r.dose)),
                                    Average::Significant);
            }
        });
        b.derive([&] {
            rate = averageAndCv(
                withCurrent(stored, doseMode ? 3 : 2, exposure, redo, point(r.doseRate)),
                Average::Significant);
        });
        if (doseMode) {
            b.add(dose.first);
        }
        b.add(rate.first);
        if (doseMode) {
            b.add(dose.second);
        }
        b.add(rate.second);
    } else if (testID == kMammoAec && doseMode) {
        std::vector<std::string> values;
        b.derive([&] { values = withCurrent(stored, 2, exposure, redo, point(r.dose), true); });
        const std::int32_t unit = config.TVDoseUnit();
        Aec a;
        // The dosimeter's dose is in R, Gy or C as its row shows it, not in mR or uGy: it is
        // taken as it stands.
        b.derive([&] { a = aecValues(config, values, 1, unit == 1, unit == 2); });
        const AecFields f = written(a, unit == 1);
        for (const auto& v : {f.sd, f.cv, f.ese, f.factor, f.agd}) {
            b.add(v);
        }
    } else if (!doseMode) {
        b.record += ",";  // the dose's place stays counted at the end
    }
    return b.record;
}

std::string BuildMasRecord(const CConfigCommon& config, std::int32_t testID, std::uint8_t exposure,
                           bool redo, const StoredExposures& stored, const MasReadings& r) {
    Builder b{config, exposure, redo, stored, importStatus(config, exposure)};
    const std::string* readings[] = {&r.mA, &r.mAs, &r.mAsPulse, &r.doseMas};
    for (const auto* field : readings) {
        b.add(*field);
    }
    if (testID != kRadioRepro) {
        return b.record;
    }
    // The first of the four consecutive mA columns; none without an mAs meter.
    std::uint8_t first = 0;
    switch (config.DetectorName()) {
        case 2:
            first = 2;
            break;
        case 4:
            first = 9;
            break;
        case 5:
            first = config.TVMode() == 0 ? 9 : 8;
            break;
        default:
            break;
    }
    std::vector<std::string> averages(4), cvs(4);
    for (std::uint8_t k = 0; k < 4 && first != 0; ++k) {
        b.derive([&] {
            std::tie(averages[k], cvs[k]) =
                averageAndCv(withCurrent(stored, static_cast<std::uint8_t>(first + k), exposure,
                                         redo, point(*readings[k])),
                             Average::Significant);
        });
    }
    for (const auto& v : averages)
        b.add(v);
    for (const auto& v : cvs)
        b.add(v);
    return b.record;
}

bool ReadingTakenOrLogged(const std::function<void()>& take, std::uint8_t exposure,
                          const std::string& source) {
    try {
        take();
        return true;
    } catch (...) {
        const automation::Error error = automation::currentError();
        host::errorReporter().LogError(
            automation::Error(error.number(), error.source(),
                              "a reading of exposure " + std::to_string(exposure + 1) +
                                  " could not be recorded (" + error.description() +
                                  "): the exposure does not count"),
            source);
        return false;
    }
}

std::optional<std::string> RecordOrLogged(const std::function<std::string()>& build,
                                          std::uint8_t exposure, const std::string& source) {
    std::optional<std::string> record;
    if (!ReadingTakenOrLogged([&] { record = build(); }, exposure, source)) {
        return std::nullopt;
    }
    return record;
}

std::string BuildExposureRecord(const CConfigCommon& config, std::int32_t testID,
                                std::uint8_t exposure, bool redo, const StoredExposures& stored,
                                const DataReadings& r) {
    Builder b{config, exposure, redo, stored, {}};
    const std::string status = importStatus(config, exposure);
    const bool fluoro = config.MeasurementMode() == 3;
    const std::string& t =
        (config.MeasurementTimeUnit() != 1 && !fluoro) ? r.pulses : r.exposureTime;
    auto base = [&] {
        b.record = status;
        for (const auto* field :
             {&r.kvpAvg, &r.kvpMax, &r.kvpPpv, &r.dose, &r.doseRate, &t, &r.hvl}) {
            b.add(*field);
        }
    };
    switch (testID) {
        case kRadioRepro: {
            base();
            const std::string* columns[] = {&r.kvpAvg,   &r.kvpMax, &r.kvpPpv, &r.dose,
                                            &r.doseRate, &t,        &r.hvl};
            std::vector<std::string> averages, cvs;
            for (std::uint8_t c = 0; c < 7; ++c) {
                std::pair<std::string, std::string> pair;
                b.derive([&] {
                    pair = averageAndCv(withCurrent(stored, static_cast<std::uint8_t>(c + 2),
                                                    exposure, redo, point(*columns[c])),
                                        Average::TwoDecimals);
                });
                averages.push_back(pair.first);
                cvs.push_back(pair.second);
            }
            for (const auto& v : averages)
                b.add(v);
            for (const auto& v : cvs)
                b.add(v);
            break;
        }
        case kRadioAccuracy: {
            base();
            std::string percent, difference, timer;
            b.derive([&] {
                // Against a set kV of 0 or below (none set, or one that did not read) neither
                // error is one: both stay empty and are not judged.
                const double k = number(b.setting(4));
                if (!isNumber(r.kvpAvg) || !(k > 0)) {
                    return;
                }
                const double diff = DecimalDifference(number(r.kvpAvg), k);
                percent = twoDecimals(diff / k * 100);
                difference = twoDecimals(diff);
            });
            b.add(percent);
            b.add(difference);
            if (config.GeneratorSetup() == 2) {
                b.derive([&] {
                    const double set = number(b.setting(6));
                    if (isNumber(r.exposureTime) && set > 0) {
                        timer =
                            twoDecimals(DecimalDifference(number(r.exposureTime), set) / set * 100);
                    }
                });
                b.add(timer);
            }
            break;
        }
        case kRadioLinearity: {
            b.record = status + "," + b.setting(2);
            for (const auto* field :
                 {&r.kvpAvg, &r.kvpMax, &r.kvpPpv, &r.dose, &r.doseRate, &t, &r.hvl}) {
                b.add(*field);
            }
            Number x;
            std::string linearity;
            b.derive([&] {
                const double dose = number(r.dose), s = number(b.setting(4));
                if (isNumber(r.dose) && dose > 0 && s > 0) {
                    if (config.GeneratorSetup() == 1) {
                        x = dose / s;
                    } else if (config.MeasurementTimeUnit() == 1 && number(r.exposureTime) > 0) {
                        x = dose / (s * number(r.exposureTime) * 0.001);
                    }
                }
            });
            const std::string xText = twoDecimals(x);
            b.derive([&] {
                if (exposure == 0 || !x || !stored.value) {
                    return;
                }
                // A previous exposure without dose per mAs gives no coefficient, not a fail.
                const std::string previous = stored.value(exposure - 1, 10);
                if (previous.empty() || !isNumber(previous)) {
                    return;
                }
                const double p = number(previous), current = number(xText);
                if (p + current > 0) {
                    linearity = coefficient(DecimalDifference(current, p) / (current + p));
                }
            });
            b.add(xText);
            b.add(linearity);
            break;
        }
        case kFluoroAccuracy:
        case kFluoroExposureRate: {
            b.record = status;
            for (const auto* field :
                 {&r.kvpAvg, &r.kvpMax, &r.kvpPpv, &r.dose, &r.doseRate, &r.exposureTime}) {
                b.add(*field);
            }
            if (fluoro && config.MeasurementFluoroType() != 1) {
                b.add(r.pulseRate);
                b.add(r.pulseWidth);
            }
            b.add(r.hvl);
            if (testID == kFluoroAccuracy) {
                std::string error;
                b.derive([&] {
                    const double k = number(b.setting(2));
                    if (k > 0 && isNumber(r.kvpAvg)) {
                        error = twoDecimals(DecimalDifference(number(r.kvpAvg), k) / k * 100);
                    }
                });
                b.add(error);
            } else {
                b.add(b.setting(4));
                b.add(b.setting(5));
            }
            break;
        }
        case kMammoAccRepro: {
            base();
            // Against a nominal kV that did not read, or was left out, nothing is computed: not
            // its default.
            const bool nominalRead =
                config.Unread("MachineKV") == nullptr && !config.LeftOut("MachineKV");
            const double nominal = config.pMachineKV();
            Number mean4, sd4, mean, sd, deviation, percent, cv;
            b.derive([&] {
                const auto values = withCurrent(stored, 2, exposure, redo, point(r.kvpAvg));
                std::vector<std::string> first;
                double sum4 = 0, sum = 0;
                bool valid4 = true, valid = true;
                const ReadingMarks marks;
                for (std::size_t i = 0; i < values.size(); ++i) {
                    if (!marks.IsInRange(values[i])) {
                        valid = false;
                        valid4 = valid4 && i >= 4;
                        break;
                    }
                    sum += number(values[i]);
                    if (i < 4) {
                        sum4 += number(values[i]);
                        first.push_back(values[i]);
                    }
                }
                // A deviation over one reading varies about nothing: it stays empty.
                if (valid4 && !first.empty()) {
                    mean4 = sum4 / static_cast<double>(first.size());
                    if (first.size() > 1) {
                        sd4 = sampleDeviation(first);
                    }
                }
                if (valid) {
                    mean = sum / static_cast<double>(values.size());
                    if (values.size() > 1) {
                        sd = sampleDeviation(values);
                    }
                    if (nominalRead) {
                        deviation = DecimalDifference(*mean, nominal);
                    }
                    if (nominalRead && nominal > 0) {
                        percent = *deviation / nominal * 100;
                    }
                    if (*mean > 0 && values.size() > 1) {
                        cv = *sd / *mean;
                    }
                }
            });
            const Number tolerance = nominalRead ? Number(nominal * 0.05) : std::nullopt;
            for (const auto& v : {mean4, sd4, mean, sd, deviation, tolerance, percent}) {
                b.add(twoDecimals(v));
            }
            b.add(coefficient(cv));
            break;
        }
        case kMammoAec: {
            base();
            std::vector<std::string> values;
            b.derive([&] { values = withCurrent(stored, 5, exposure, redo, point(r.dose), true); });
            const bool unitR = config.MeasurementExposure() == 1;
            const double scale = fluoro ? (unitR ? 1 : 0.001) : (unitR ? 0.001 : 0.000001);
            std::string masCv;
            b.derive([&] { masCv = config.GetmASCV(); });
            Aec a;
            b.derive([&] { a = aecValues(config, values, scale, !unitR, false); });
            const AecFields f = written(a, !unitR);
            for (const auto& v : {f.mean, f.sd, f.cv, masCv, f.ese, f.factor, f.agd}) {
                b.add(v);
            }
            break;
        }
        case kMammoRadiation: {
            base();
            Number rate;
            if (isNumber(r.dose) && isNumber(r.exposureTime) && number(r.exposureTime) > 0) {
                const double dose = number(r.dose), time = number(r.exposureTime);
                const bool unitR = config.MeasurementExposure() == 1;
                // A dose in gray is taken to roentgen by its air kerma (8.73 mGy per R), so
                // that both units give the same rate and the same verdict.
                rate = fluoro
                           ? (unitR ? dose * 1000 / time : dose / kAirKermaPerMilliroentgen / time)
                           : (unitR ? dose / (time * 0.001)
                                    : dose * 0.001 / kAirKermaPerMilliroentgen / (time * 0.001));
            }
            if (rate && !std::isfinite(*rate)) {
                rate.reset();
            }
            b.add(twoDecimals(rate));
            b.add(rate ? twoDecimals(*rate * kAirKermaPerMilliroentgen) : std::string());
            const double value = rate.value_or(0);
            RegistrySettings::Dose82(value >= 800 ? 1 : 2);
            RegistrySettings::Dose75(value >= 513 ? 1 : 2);
            break;
        }
        default:
            return {};
    }
    return b.record;
}

ExposureRecords RecordsOfStoredExposure(const CConfigCommon& config, std::int32_t testID,
                                        std::uint8_t exposure, const StoredExposures& before,
                                        const MeasurementRows& stored) {
    // A stored reading as the instrument gave it: numbers with ".", marks as their text.
    const auto reading = [&](const std::string& key) -> std::string {
        for (const auto& row : stored) {
            const std::string k = row->Key();
            if (k == key || (key == kMaxiExposureRateKey && IsMaxExposureRateKey(k))) {
                const auto& v = row->Value();
                if (v.isEmpty() || v.isNull()) {
                    return {};
                }
                return v.isNumber() ? automation::generalNumberText(v.toDouble(), ".")
                                    : automation::CStr(v);
            }
        }
        return {};
    };
    ExposureRecords records;
    const std::int32_t kind = config.DetectorName();
    if (kind == 1 || kind == 4) {
        const DataReadings r{
            reading("kVp Avg"),
            reading("kVp Max"),
            reading("kV PPV"),
            reading("Exposure"),
            reading(testID == kFluoroExposureRate ? kMaxiExposureRateKey : "Exposure Rate"),
            reading("Exposure Time"),
            reading("Exposure In Pulses"),
            reading("Pulse Rate"),
            reading("Pulse Width"),
            reading("HVL")};
        records.emplace_back(BuildExposureRecord(config, testID, exposure, false, before, r), 1);
    } else if (kind == 3 || kind == 5) {
        const DosimeterReadings r{reading("Temperature"), reading("Pressure"),
                                  reading("ADCF"),        reading("Leak Current"),
                                  reading("Exposure"),    reading("Exposure Rate"),
                                  reading("Bias Voltage")};
        records.emplace_back(BuildDosimeterRecord(config, testID, exposure, false, before, r), 2);
    }
    if (kind == 2 || kind == 4 || kind == 5) {
        const MasReadings r{reading(kMAKey), reading(kMAsKey), reading(kMAsPulseKey),
                            reading(kDosemAsKey)};
        records.emplace_back(BuildMasRecord(config, testID, exposure, false, before, r), 3);
    }
    return records;
}

}  // namespace testlib
