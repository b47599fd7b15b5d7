/*
 * Builds a simulated exposure from text options and encodes it as the payloads the instrument
 * reads. makeExposure parses the given readings, checks them against the wire's limits and derives
 * the others from typical generator settings for the mode. Doses stay in mGy and times in ms until
 * a payload function converts them, and a reading's value code travels with it. The limit check
 * and measuredDataPayload share the dose and time scales, so what passes the one fits the other.
 * The waveforms are drawn from the same exposure.
 */
#include "halvex_sim/exposure.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>

#include <platform/decimal.h>

#include "halvex_sim/command.h"

namespace halvex_sim {

namespace {

// The option names makeExposure accepts. A new reading needs an entry here as well as in its table
// of fields, or it is refused as unknown.
const std::set<std::string> kKeys = {"kvp",    "kvpmax",    "ppv",     "dose",    "rate", "time",
                                     "pulses", "pulserate", "width",   "hvl",     "ma",   "mas",
                                     "temp",   "pressure",  "adcf",    "leakage", "bias", "mode",
                                     "reset",  "detector",  "readings"};

// Reads one option; false with error set when it is malformed.
bool readOption(const std::map<std::string, std::string>& options, const std::string& key,
                std::optional<Reading>& out, std::string& error) {
    // An absent option is no error: out stays empty, which tells makeExposure to derive the value.
    auto it = options.find(key);
    if (it == options.end()) {
        return true;
    }
    std::string text = it->second;
    Reading reading;
    // A value code of its own: "80@6".
    std::optional<std::uint32_t> explicitCode;
    if (auto at = text.find('@'); at != std::string::npos) {
        explicitCode = platform::readWholeNumber(std::string_view(text).substr(at + 1), 7);
        if (!explicitCode) {
            error = key + "=" + it->second + ": the value code after @ must be 0 to 7";
            return false;
        }
        text.erase(at);
    }
    if (text == "OL" || text == "UL") {
        reading.code = text == "OL" ? ValueCode::OverRange : ValueCode::UnderRange;
        out = reading;
        return true;
    }
    // "75*" becomes 75 with the Marked code.
    if (!text.empty() && text.back() == '*') {
        reading.code = ValueCode::Marked;
        text.pop_back();
    }
    auto value = platform::readDecimal(text);
    // Refusing negative numbers here matters later: raw casts the scaled value to an unsigned
    // type.
    if (!value || *value < 0 || *value > 1e9) {
        error = key + "=" + it->second + " is not a value (a number, OL, UL or a number with *)";
        return false;
    }
    reading.value = *value;
    // Comes after the star, so an explicit code wins: "80*@6" ends as 80 with code 6.
    if (explicitCode) {
        reading.code = static_cast<ValueCode>(*explicitCode);
    }
    out = reading;
    return true;
}

Reading value(double v) {
    return Reading{v, ValueCode::Normal};
}

// The number to calculate with. An over- or under-range reading holds no usable number, so the
// fallback takes its place; a Marked reading counts with its value.
double valueOr(const std::optional<Reading>& reading, double fallback) {
    return reading && reading->code != ValueCode::OverRange &&
                   reading->code != ValueCode::UnderRange
               ? reading->value
               : fallback;
}

std::uint32_t raw(const Reading& reading, double scale, std::uint32_t maximum) {
    if (reading.code == ValueCode::OverRange) {
        return maximum;
    }
    if (reading.code == ValueCode::UnderRange) {
        return 0;
    }
    double scaled = std::round(reading.value * scale);
    // Compared as a double before the cast, because converting a number too large for the integer
    // type is undefined.
    return scaled >= maximum ? maximum : static_cast<std::uint32_t>(scaled);
}

std::uint8_t code(const Reading& reading) {
    return static_cast<std::uint8_t>(reading.code);
}

// A largest value as the help writes numbers: up to 6 decimals, trailing zeros dropped.
std::string maximumText(double value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(6) << value;
    std::string out = text.str();
    // The decimal point stops the trimming, so whole numbers keep their own zeros: "3276.700000"
    // becomes "3276.7", and "100.000000" becomes "100." and then "100".
    out.erase(out.find_last_not_of('0') + 1);
    if (out.ends_with('.')) {
        out.pop_back();
    }
    return out;
}

}  // namespace

// Marks every third reading, starting at a place that moves with number, so three successive
// numbers reach the whole table. Number 1 marks indexes 2, 5, 8 and so on: ppv, time, pulse width.
// Readings that already have another code, such as a requested over-range, keep it.
void varyValueCodes(Exposure& exposure, std::uint32_t number) {
    Reading* readings[] = {
        &exposure.kvp,         &exposure.kvpMax,      &exposure.ppv,         &exposure.dose,
        &exposure.rate,        &exposure.time,        &exposure.pulses,      &exposure.pulseRate,
        &exposure.pulseWidth,  &exposure.hvl,         &exposure.ma,          &exposure.mas,
        &exposure.masPerPulse, &exposure.temperature, &exposure.pressure,    &exposure.adcf,
        &exposure.leakage,     &exposure.chamberDose, &exposure.chamberRate, &exposure.bias};
    constexpr std::uint32_t kEvery = 3;
    for (std::uint32_t k = 0; k < std::size(readings); ++k) {
        if (readings[k]->code == ValueCode::Normal && (k + number) % kEvery == 0) {
            readings[k]->code = ValueCode::Marked;
        }
    }
}

// Returns nothing, with error set, at the first option it can't accept. The mode is settled before
// the limits are checked, since the scales of time and half-value layer depend on it. A given
// reading is kept with its code; the missing ones are calculated from the given numbers and the
// mode's defaults.
std::optional<Exposure> makeExposure(const std::map<std::string, std::string>& options,
                                     DetectorMode mode, std::uint32_t variation,
                                     std::string& error) {
    // Checked first, so that a misspelt name is reported instead of a default quietly taking its
    // place.
    for (const auto& [key, text] : options) {
        if (kKeys.count(key) == 0) {
            error = "unknown exposure value '" + key + "'";
            return std::nullopt;
        }
    }
    if (auto it = options.find("mode"); it != options.end()) {
        static const std::map<std::string, DetectorMode> kModes = {
            {"radio", DetectorMode::Radio},
            {"fluoro", DetectorMode::Fluoro},
            {"mammo", DetectorMode::Mammo},
            {"dental", DetectorMode::Dental}};
        auto found = kModes.find(it->second);
        if (found == kModes.end()) {
            error = "mode must be radio, fluoro, mammo or dental";
            return std::nullopt;
        }
        mode = found->second;
    }
    std::optional<Reading> kvp, kvpMax, ppv, dose, rate, time, pulses, pulseRate, width, hvl, ma,
        mas, temp, pressure, adcf, leakage, bias;
    struct Field {
        const char* key;
        std::optional<Reading>* out;
    };
    const Field fields[] = {
        {"kvp", &kvp},     {"kvpmax", &kvpMax},     {"ppv", &ppv},       {"dose", &dose},
        {"rate", &rate},   {"time", &time},         {"pulses", &pulses}, {"pulserate", &pulseRate},
        {"width", &width}, {"hvl", &hvl},           {"ma", &ma},         {"mas", &mas},
        {"temp", &temp},   {"pressure", &pressure}, {"adcf", &adcf},     {"leakage", &leakage},
        {"bias", &bias}};
    for (const auto& field : fields) {
        if (!readOption(options, field.key, *field.out, error)) {
            return std::nullopt;
        }
    }
    // What the measured-data record can carry, as the instrument reads it (signed fields): a
    // larger value would arrive as another number.
    struct WireLimit {
        const char* key;
        const std::optional<Reading>* reading;
        double scale;
        double maximum;
    };
    // The half-value layer has one byte: hundredths in mammography, so at most 2.55, and tenths
    // otherwise, so at most 25.5. measuredDataPayload picks its scale the same way.
    const bool mammo = mode == DetectorMode::Mammo;
    // A dose must reach the wire in either dose unit; the roentgen family needs the larger number.
    const double doseScale = std::max(doseWireScale(1), doseWireScale(2));
    // The scales here must stay equal to those in measuredDataPayload. With scale 10 and 0x7FFF,
    // the largest voltage is 3276.7 kV.
    const WireLimit limits[] = {{"kvp", &kvp, 10, 0x7FFF},
                                {"kvpmax", &kvpMax, 10, 0x7FFF},
                                {"ppv", &ppv, 10, 0x7FFF},
                                {"dose", &dose, doseScale, 0x7FFFFFFF},
                                {"rate", &rate, doseScale, 0x7FFFFFFF},
                                {"time", &time, timeWireScale(mode), 0x7FFFFF},
                                {"pulses", &pulses, 1, 0x7FFF},
                                {"pulserate", &pulseRate, 10, 0x7FFF},
                                {"width", &width, 10, 0x7FFF},
                                {"hvl", &hvl, mammo ? 100.0 : 10.0, 0xFF}};
    for (const auto& limit : limits) {
        const auto& reading = *limit.reading;
        // Rounds as raw does before comparing: 3276.74 kV gives 32767 and passes, 3276.8 kV gives
        // 32768 and is refused. Range marks pass, as their number is not sent.
        if (reading && reading->code != ValueCode::OverRange &&
            reading->code != ValueCode::UnderRange &&
            std::round(reading->value * limit.scale) > limit.maximum) {
            // The lookup can't fail: a reading exists only when readOption found its key in
            // options.
            error = std::string(limit.key) + "=" + options.at(limit.key) +
                    " is more than the detector can send (at most " +
                    maximumText(limit.maximum / limit.scale) + "; OL sends an over-range mark)";
            return std::nullopt;
        }
    }
    Exposure exposure;
    exposure.mode = mode;
    if (auto it = options.find("readings"); it != options.end()) {
        auto count = platform::readWholeNumber(it->second, 20);
        if (!count || *count == 0) {
            error = "readings must be 1 to 20";
            return std::nullopt;
        }
        exposure.readings = *count;
    } else {
        exposure.readings = mode == DetectorMode::Fluoro ? 2 : 1;
    }
    if (auto it = options.find("reset"); it != options.end()) {
        // Any text other than "1" or "yes" means no reset and raises no error.
        exposure.sensorReset = it->second == "1" || it->second == "yes";
    }

    // What a generator of each kind sets by default.
    struct Technique {
        // doseFactor is the dose in mGy per mAs at this kvp; hvlPerKv times the voltage gives the
        // half-value layer. The radiographic defaults yield 0.0105 * 10 = 0.105 mGy and 80 * 0.035
        // = 2.8.
        double kvp, timeMs, mas, doseFactor, hvlPerKv;
    };
    // The radiographic settings, which the switch leaves in place for Radio.
    Technique technique{80, 100, 10, 0.0105, 0.035};
    switch (mode) {
        case DetectorMode::Fluoro:
            technique = {70, 5000, 10, 0.0105, 0.034};
            break;
        case DetectorMode::Mammo:
            technique = {28, 1000, 60, 0.07, 0.0115};
            break;
        case DetectorMode::Dental:
            technique = {65, 200, 1.4, 0.3, 0.03};
            break;
        case DetectorMode::Radio:
            break;
    }
    // Depends on variation alone, so the same number repeats the same exposure: 0 gives 0.99, 50
    // gives 1 and 99 gives 1.0098. The cast to double precedes the subtraction, as an unsigned
    // result would wrap below 50.
    double jitter = 1.0 + (static_cast<double>(variation % 100) - 50.0) / 5000.0;  // +-1 %
    double kv = valueOr(kvp, technique.kvp);
    double timeMs = valueOr(time, technique.timeMs);
    // A given mAs wins, then current times time, then the default: 200 mA for 100 ms makes 20 mAs.
    double masValue =
        valueOr(mas, valueOr(ma, 0) > 0 ? valueOr(ma, 0) * timeMs / 1000.0 : technique.mas);
    // Dose grows with the square of the voltage. Radiography at 100 kV gives (100/80)^2 * 0.0105 *
    // 10, about 0.164 mGy before the jitter.
    double doseValue = valueOr(dose, technique.doseFactor * (kv / technique.kvp) *
                                         (kv / technique.kvp) * masValue * jitter);
    // The floor of 0.1 ms keeps the divisions for rate and current finite when time=0 is given.
    double seconds = std::max(timeMs, 0.1) / 1000.0;

    // value_or keeps a given reading whole, even an over-range one, while kv then holds the
    // default voltage so that the derived values remain ordinary numbers.
    exposure.kvp = kvp.value_or(value(kv * jitter));
    exposure.kvpMax = kvpMax.value_or(value(kv * jitter * 1.015));
    exposure.ppv = ppv.value_or(value(kv * jitter * 0.99));
    exposure.time = time.value_or(value(timeMs));
    exposure.dose = dose.value_or(value(doseValue));
    exposure.rate = rate.value_or(value(doseValue / seconds));
    exposure.hvl = hvl.value_or(value(kv * technique.hvlPerKv));
    exposure.pulseRate = pulseRate.value_or(value(mode == DetectorMode::Fluoro ? 15 : 0));
    exposure.pulseWidth = width.value_or(value(mode == DetectorMode::Fluoro ? 8 : 0));
    // Reads exposure.pulseRate, so that must be set first. The fluoroscopy defaults make 5 s * 15
    // = 75 pulses; the other modes have one.
    double pulseCount =
        mode == DetectorMode::Fluoro ? std::round(seconds * valueOr(exposure.pulseRate, 15)) : 1;
    exposure.pulses = pulses.value_or(value(pulseCount));
    exposure.pulseCount = static_cast<std::uint32_t>(valueOr(exposure.pulses, 1));
    exposure.mas = mas.value_or(value(masValue));
    exposure.ma = ma.value_or(value(masValue / seconds));
    // At least one pulse in the divisor, since pulses=0 is an accepted option.
    exposure.masPerPulse = value(masValue / std::max(1.0, valueOr(exposure.pulses, 1)));
    exposure.temperature = temp.value_or(value(21.5));
    exposure.pressure = pressure.value_or(value(758.0));
    // The air density correction relative to 20 °C and 760 mmHg, so temperature and pressure must
    // be set above. The defaults give 294.65 / 293.15 * 760 / 758, about 1.0078.
    exposure.adcf = adcf.value_or(value((273.15 + valueOr(exposure.temperature, 21.5)) / 293.15 *
                                        760.0 / valueOr(exposure.pressure, 758.0)));
    exposure.leakage = leakage.value_or(value(1.5e-15));
    // The chamber shows the detector's own dose and rate, codes included, so an over-range dose is
    // over range in the dosimeter's data too.
    exposure.chamberDose = exposure.dose;
    exposure.chamberRate = exposure.rate;
    exposure.bias = bias.value_or(value(300.0));
    return exposure;
}

// Takes milliseconds to the wire's tenths: 5000 ms in fluoroscopy becomes 50, which is 5.0 s; 100
// ms elsewhere becomes 1000.
double timeWireScale(DetectorMode mode) {
    return mode == DetectorMode::Fluoro ? 0.01 : 10;
}

namespace {
// The air kerma of one milliroentgen.
constexpr double kMilligrayPerMilliroentgen = 0.00873;
}  // namespace

// Wire steps per mGy. Unit 2 counts hundred-thousandths of a mGy, so 0.105 mGy is 10500; any other
// unit counts thousandths of a milliroentgen, about 114548 to the mGy.
double doseWireScale(std::uint8_t doseUnit) {
    return doseUnit == 2 ? 1e5 : 1e3 / kMilligrayPerMilliroentgen;
}

// Packs the record as 35 bytes. The fields carry no tags or lengths, so a change of order or width
// shifts everything behind it.
Bytes measuredDataPayload(const Exposure& e, std::uint8_t doseUnit) {
    bool mammo = e.mode == DetectorMode::Mammo;
    double doseScale = doseWireScale(doseUnit);
    Bytes out;
    // Each value as a big-endian number of width bytes, then its code.
    auto field = [&out](const Reading& reading, int width, double scale, std::uint32_t maximum) {
        std::uint32_t value = raw(reading, scale, maximum);
        // Highest byte first: 80 kV is 800, sent as 0x03 0x20 before its code.
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        out.push_back(code(reading));
    };
    field(e.kvp, 2, 10, 0xFFFF);
    field(e.kvpMax, 2, 10, 0xFFFF);
    field(e.ppv, 2, 10, 0xFFFF);
    field(e.dose, 4, doseScale, 0x7FFFFFFF);
    field(e.rate, 4, doseScale, 0x7FFFFFFF);
    // The time in tenths: of a millisecond, in fluoroscopy of a second.
    field(e.time, 3, timeWireScale(e.mode), 0xFFFFFF);
    out.push_back(0);  // extra byte
    field(e.pulses, 2, 1, 0x7FFF);
    field(e.pulseRate, 2, 10, 0x7FFF);
    field(e.pulseWidth, 2, 10, 0x7FFF);
    field(e.hvl, 1, mammo ? 100 : 10, 0xFF);
    return out;
}

namespace {

// Floats go out unscaled, which lets one format hold both a pressure of 758 and a leakage of
// 1.5e-15.
void putReading(Bytes& out, const Reading& reading) {
    putFloat(out, static_cast<float>(reading.value));
    out.push_back(code(reading));
}

}  // namespace

// The pulse count at the end is a plain integer without a value code, unlike the three readings
// before it.
Bytes masDataPayload(std::uint8_t status, const Exposure& e) {
    Bytes out{status};
    putReading(out, e.ma);
    putReading(out, e.mas);
    putReading(out, e.masPerPulse);
    putBe32(out, e.pulseCount);
    return out;
}

namespace {

// A dose in mGy in the dosimeter's dose unit; none when no charge is collected (C without a
// calibration factor).
std::optional<double> dosimeterDose(double milligray, const DosimeterUnits& units) {
    // One roentgen is 1000 * 0.00873 = 8.73 mGy here.
    const double roentgen = milligray / (1000 * kMilligrayPerMilliroentgen);
    const double gray = milligray / 1000;
    if (units.dose == 2) {
        return gray;
    }
    // Dose units other than 2 and 3 are treated as roentgen.
    if (units.dose != 3) {
        return roentgen;
    }
    // Written as "not above zero" so that a NaN factor is refused along with zero and negative
    // ones before the division.
    if (!units.factor || !(*units.factor > 0)) {
        return std::nullopt;
    }
    // Factor units 1 and 2 are in roentgen, 3 and 4 in gray, and the even ones per nanocoulomb.
    // Charge is dose over factor: 8.73 mGy is 1 R, and 0.5 R per nC makes it 2 nC, returned as
    // 2e-9 C.
    const bool perNanocoulomb = units.factorUnit == 2 || units.factorUnit == 4;
    const double dose = units.factorUnit >= 3 ? gray : roentgen;
    return dose / *units.factor * (perNanocoulomb ? 1e-9 : 1);
}

// A reading of the dose (rate: of the rate, per second of the exposure) in the dosimeter's
// units; over- and under-range marks pass as they are.
Reading dosimeterReading(const Reading& reading, const Exposure& e, const DosimeterUnits& units,
                         bool rate) {
    if (reading.code == ValueCode::OverRange || reading.code == ValueCode::UnderRange) {
        return reading;
    }
    double value = reading.value;
    if (rate) {
        const double seconds = std::max(valueOr(e.time, 0), 0.1) / 1000;
        // Indexed by the rate unit: 1 is per second, 2 per minute, 3 per hour and 4 per pulse. For
        // 5 s with 75 pulses the last factor is 5 / 75, turning dose per second into dose per
        // pulse. Index 0 and units beyond the table leave the rate per second.
        const double perUnit[] = {1, 1, 60, 3600, seconds / std::max(1U, e.pulseCount)};
        value *= units.rate < std::size(perUnit) ? perUnit[units.rate] : 1;
    }
    const auto converted = dosimeterDose(value, units);
    // A charge that can't be calculated is sent as an under-range zero; otherwise the reading's
    // own code, Marked included, survives the conversion.
    return converted ? Reading{*converted, reading.code} : Reading{0, ValueCode::UnderRange};
}

}  // namespace

// The positions noted beside the fields count from p1, the status byte. A reading takes five
// bytes, four of float and one of code, so a field added or dropped moves all the positions after
// it.
Bytes dosimeterDataPayload(std::uint8_t status, const Exposure& e, const DosimeterUnits& units) {
    // Values with their codes in the order the instrument takes them; then the exposure
    // time, spare values and the sensor-reset state.
    Bytes out{status};
    putReading(out, e.temperature);
    putReading(out, e.pressure);
    putReading(out, e.adcf);
    putReading(out, e.leakage);
    putReading(out, dosimeterReading(e.chamberDose, e, units, false));
    putReading(out, dosimeterReading(e.chamberRate, e, units, true));  // p27..p31
    putFloat(out, static_cast<float>(e.time.value));                   // p32..p35
    putReading(out, e.bias);                                           // p36..p40
    putFloat(out, 0);                                                  // p41..p44
    putFloat(out, 0);                                                  // p45..p48
    putBe16(out, e.sensorReset ? 1 : 0);                               // p49..p50
    putBe16(out, 0);                                                   // p51..p52
    // The fields above fill 52 bytes, so 28 zeros follow.
    while (out.size() < 80) {
        out.push_back(0);
    }
    return out;
}

std::string exposureSummary(const Exposure& e) {
    // Indexed by the number of the DetectorMode, so the names must keep the order of that
    // enumeration.
    static const char* const kModes[] = {"", "radio", "mammo", "fluoro", "dental"};
    auto text = [](const Reading& reading) -> std::string {
        if (reading.code == ValueCode::OverRange || reading.code == ValueCode::UnderRange) {
            return reading.code == ValueCode::OverRange ? "OL" : "UL";
        }
        std::ostringstream out;
        out << std::setprecision(6) << reading.value;
        return out.str();
    };
    return std::string(kModes[static_cast<int>(e.mode)]) + ", " + text(e.kvp) + " kV, " +
           text(e.dose) + " mGy";
}

// Ten samples per millisecond: 100 ms gives 1000. A 5 ms exposure would give 50 and is raised to
// 100, and long ones stop at kMaxWaveformSamples.
std::uint32_t waveformSamples(const Exposure& exposure) {
    double samples = std::round(exposure.time.value * 10);
    return static_cast<std::uint32_t>(std::clamp(samples, 100.0, double{kMaxWaveformSamples}));
}

namespace {

// A generator's output: a rise, a plateau with ripple, a fall.
std::vector<std::int32_t> pulseShape(std::uint32_t count, double plateau, double ripple) {
    std::vector<std::int32_t> samples(count);
    // A twentieth of the samples for the rise and as many for the fall: 50 each out of 1000. The
    // minimum of 1 prevents a division by zero below. The first and last samples come out as 0.
    std::uint32_t edge = std::max<std::uint32_t>(1, count / 20);
    for (std::uint32_t i = 0; i < count; ++i) {
        double level = plateau;
        if (i < edge) {
            level = plateau * i / edge;
        } else if (i >= count - edge) {
            level = plateau * (count - 1 - i) / edge;
        }
        // 0.6283 is about a tenth of a full turn, so the ripple repeats every ten samples or so.
        level *= 1.0 + ripple * std::sin(i * 0.6283);
        samples[i] = static_cast<std::int32_t>(std::lround(level));
    }
    return samples;
}

}  // namespace

// Samples are tenths of a kV: 80 kV gives a plateau of 800 with 1 % ripple. An over- or
// under-range voltage is drawn as 150 kV.
std::vector<std::int32_t> kvWaveform(const Exposure& exposure) {
    return pulseShape(waveformSamples(exposure), valueOr(exposure.kvp, 150) * 10, 0.01);
}

// Tenths of a mA with 2 % ripple; a current without a usable number is drawn as 100 mA. The sample
// count comes from the same time as in kvWaveform, so both curves have equal length.
std::vector<std::int32_t> maWaveform(const Exposure& exposure) {
    return pulseShape(waveformSamples(exposure), valueOr(exposure.ma, 100) * 10, 0.02);
}

}  // namespace halvex_sim
