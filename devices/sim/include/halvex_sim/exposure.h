// One simulated exposure: the values an X-ray unit gives and how the detectors send them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvex_sim/packet.h"

namespace halvex_sim {

// The detector mode byte of command 0x01.
enum class DetectorMode : std::uint8_t { Radio = 1, Mammo = 2, Fluoro = 3, Dental = 4 };

// Value codes sent after each value; any code 0 to 7 can be given ("kvp=80@6").
enum class ValueCode : std::uint8_t { Normal = 1, Marked = 2, OverRange = 3, UnderRange = 5 };

// The longest waveform: 14 s of exposure, one sample every 0.1 ms.
inline constexpr std::uint32_t kMaxWaveformSamples = 140000;

struct Reading {
    double value = 0;
    ValueCode code = ValueCode::Normal;
};

struct Exposure {
    DetectorMode mode = DetectorMode::Radio;
    // All-in-one detector: kV in kV, dose in mGy, rate in mGy/s, time in ms, HVL in mm Al,
    // pulse rate in pulses/s, pulse width in ms.
    Reading kvp, kvpMax, ppv, dose, rate, time, pulses, pulseRate, pulseWidth, hvl;
    // mAs meter.
    Reading ma, mas, masPerPulse;
    std::uint32_t pulseCount = 1;
    // Dosimeter: temperature in degrees C, pressure in mmHg, leakage in A, bias in V, dose and
    // rate as the all-in-one detector's (sent in the units it is set to).
    Reading temperature, pressure, adcf, leakage, chamberDose, chamberRate, bias;
    bool sensorReset = false;
    // Measured-data packets sent during a fluoroscopic exposure.
    std::uint32_t readings = 1;
};

// An exposure from command options such as kvp=80 dose=1.2 time=100; a value may be "OL"
// (over range), "UL" (under range), end in "*" (marked) or in "@N", a value code N of 0 to 7. What
// is not given takes the value an X-ray unit gives in that mode, derived from what was given.
// variation (0 to 99) shifts the defaults slightly, as successive real exposures differ.
std::optional<Exposure> makeExposure(const std::map<std::string, std::string>& options,
                                     DetectorMode mode, std::uint32_t variation,
                                     std::string& error);

// Marks some of the readings (code 2), a different set for each exposure number, so that the
// code of every position is exercised by exposures nobody scripted.
void varyValueCodes(Exposure& exposure, std::uint32_t number);

// Payloads of the readings.
// The all-in-one detector sends dose and rate in the unit of its dose-unit setting (command
// 0x02): 1 the roentgen family, in millionths of a roentgen; 2 the gray family, in hundredths
// of a microgray; a rate per second. The number sent for 1 mGy (1 mR = 0.00873 mGy).
double doseWireScale(std::uint8_t doseUnit);
// The number sent for 1 ms of exposure time: tenths of a millisecond, in fluoroscopy (where
// times are in seconds) tenths of a second.
double timeWireScale(DetectorMode mode);
Bytes measuredDataPayload(const Exposure& exposure, std::uint8_t doseUnit);  // reply 0x0D, 35 bytes
Bytes masDataPayload(std::uint8_t status, const Exposure& exposure);         // reply 0x57, 20 bytes
// A dosimeter sends its dose and rate as values in the units of its unit record (command
// 0x41): the dose (field 1) 1 in R, 2 in Gy, 3 as the chamber's charge in C, which the
// selected calibration factor gives (without one no charge is collected: under range); the
// rate (field 2) per 1 second, 2 minute, 3 hour, 4 pulse, 5 second (the current, with C).
struct DosimeterUnits {
    std::uint8_t dose = 1;
    std::uint8_t rate = 1;
    // The selected factor for C: the dose of one coulomb (units 1 R/C, 3 Gy/C) or nanocoulomb
    // (2 R/nC, 4 Gy/nC); none, or one of 0, collects no charge.
    std::optional<float> factor{};
    std::uint8_t factorUnit = 1;
};
Bytes dosimeterDataPayload(std::uint8_t status, const Exposure& exposure,
                           const DosimeterUnits& units);  // reply 0x56, 80 bytes
// The mode an exposure's mode= names (radio, fluoro, mammo, dental); empty for another word.
std::optional<DetectorMode> parseMode(std::string_view text);

// The mode in words, as a person says it: "radiography", "fluoroscopy".
std::string modeWords(DetectorMode mode);

// A list of exposures, each kept as the text of its options ("kvp=80 dose=1.2"), read when it is
// sent: held once for every detector that sends it, in about the memory of its text.
class ExposureList {
  public:
    // Room for a list read from a file of that many bytes.
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    // Appends one exposure's options, checked already.
    void add(std::string_view options);
    std::size_t size() const { return ends_.size(); }
    std::string_view text(std::size_t index) const;
    // The options of exposure index as "expose" reads them.
    std::map<std::string, std::string> options(std::size_t index) const;

  private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// An exposure in a few words for messages: "fluoro, 95 kV, 1.2 mGy".
std::string exposureSummary(const Exposure& exposure);

// Waveform samples: kV and mA in tenths, one sample every 0.1 ms of the exposure.
std::uint32_t waveformSamples(const Exposure& exposure);
std::vector<std::int32_t> kvWaveform(const Exposure& exposure);
std::vector<std::int32_t> maWaveform(const Exposure& exposure);

}  // namespace halvex_sim
