// The test library's shared procedures: value sets with their display texts and saved
// codes, locale-independent number reading, the numeric-key filter, the over/under-range
// test, the registry time-outs, the run-wide flags and the test comment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <automation/array.h>

namespace host {
class IReport;
class ITestElement;
}  // namespace host

namespace testlib {

using ReportPtr = std::shared_ptr<host::IReport>;

// --- Value sets: display text (in the report's language when a report is given), saved code
// (the display text when a report is given) and the value a saved code stands for.
std::string DetectorModeText(std::int32_t value, const ReportPtr& report = nullptr);
std::string DetectorModeCode(std::int32_t value, const ReportPtr& report = nullptr);
std::int32_t DetectorModeFromCode(std::int32_t code);
std::string DetectorSettingsText(std::int32_t value, const ReportPtr& report = nullptr);
std::string DetectorSettingsCode(std::int32_t value, const ReportPtr& report = nullptr);
std::int32_t DetectorSettingsFromCode(std::int32_t code);
std::string ExposureUnitText(std::int32_t value, const ReportPtr& report = nullptr);
std::string ExposureUnitCode(std::int32_t value, const ReportPtr& report = nullptr);
std::int32_t ExposureUnitFromCode(std::int32_t code);
std::string ExposureRateUnitText(std::int32_t value, const ReportPtr& report = nullptr);
std::string ExposureRateUnitCode(std::int32_t value, const ReportPtr& report = nullptr);
std::int32_t ExposureRateUnitFromCode(std::int32_t code);
std::string FluoroTypeText(std::int32_t value, const ReportPtr& report = nullptr);
std::string FluoroTypeCode(std::int32_t value, const ReportPtr& report = nullptr);
std::int32_t FluoroTypeFromCode(std::int32_t code);
std::string TimeUnitText(std::int32_t value, const ReportPtr& report = nullptr);
std::string TimeUnitCode(std::int32_t value, const ReportPtr& report = nullptr);
std::int32_t TimeUnitFromCode(std::int32_t code);
std::string IncludeDelayText(bool value, const ReportPtr& report = nullptr);
std::string IncludeDelayCode(bool value, const ReportPtr& report = nullptr);
bool IncludeDelayFromCode(std::int32_t code);
// Value 2 reads "mA*Time" from two lookups.
std::string GeneratorSetupText(std::int32_t value, const ReportPtr& report = nullptr);
std::string GeneratorSetupCode(std::int32_t value, const ReportPtr& report = nullptr);
std::int32_t GeneratorSetupFromCode(std::int32_t code);
// Inches (1) are saved as "2", centimetres (2) as "1".
std::string SDDUnitText(std::int32_t value, const ReportPtr& report = nullptr);
std::string SDDUnitCode(std::int32_t value, const ReportPtr& report = nullptr);
std::int32_t SDDUnitFromCode(std::int32_t code);
std::string FocalSpotCode(std::int32_t value, const ReportPtr& report = nullptr);
std::int32_t FocalSpotFromCode(std::int32_t code);

// The dosimeter's own units, counted from 0; "" outside the table.
std::string TVPressureUnitText(std::int32_t unit);
std::string TVTemperatureUnitText(std::int32_t unit);
std::string TVDoseUnitText(std::int32_t unit);
std::string TVDoseRateUnitText(std::int32_t unit);
// The dosimeter's rate unit as its rows and the configuration report spell it: its dose unit
// per its time unit ("Gy/Min"), a charge per second the ampere ("A").
std::string TVRateUnitText(std::int32_t doseUnit, std::int32_t rateUnit);

// The units of the all-in-one detector's exposure rate and exposure time rows (text keys), as
// the rows and the configuration report spell them: by the detector mode (3 fluoroscopy), the
// dose unit (1 R, else Gy) and the rate's time unit (1 s, 2 min, 3 h, 4 pulse); the time by
// the mode and the time unit (1 ms, else pulses).
std::string DetectorRateUnitKey(std::int32_t mode, std::int32_t exposure, std::int32_t rateUnit);
std::string DetectorTimeUnitKey(std::int32_t mode, std::int32_t timeUnit);

// "True" / "False", never translated.
std::string BooleanText(bool value);

// Equal without regard to letter case, as captions and keys' texts are compared.
bool sameText(const std::string& a, const std::string& b);

// --- Numbers held as text.

// Val of the text after "," -> "." and "%" removed; 0 for no number and for any failure.
double ParseInvariantNumber(std::string_view text);
// The same reading of a text that must be a number whole: "," taken as the point, "%" dropped,
// blanks around it passed over; nothing for any other text (letters, a lone "." or ",", "1,2,3",
// a value beyond a double's range).
std::optional<double> ReadInvariantNumber(std::string_view text);
// Whether a 0/1 flag's text reads: 0 or 1 (also 0.0 or 1.0, blanks around), or empty as when
// left out. Any other text ("yes", "True", "2", "1,0") does not.
bool ReadsAsFlag(std::string_view text);
// Sample standard deviation of the elements LBound to UBound read with ParseInvariantNumber
// (0 below two elements). Errors reach the caller: an array without bounds raises 9, a
// result that is not finite raises 6.
double StandardDeviation(const automation::Array<std::string>& values);
// The same of numbers already read; raises 6 when the result is not finite.
double StandardDeviation(std::span<const double> values);
// How a coefficient (of variation, of linearity) is written and shown: to six decimals, so a
// value just over its limit keeps the digits that put it there (0.05004, never 0.05).
inline constexpr const char* kCoefficientFormat = "0.0#####";
// a - b rounded to the larger count of decimals of the two texts, as a number text of the
// user's locale ("0.3" - "0.1" gives "0.2").
std::string RoundedDifference(const std::string& a, const std::string& b);
// a - b at the decimals of the two numbers' decimal texts (15 significant digits): the
// difference of two decimal numbers has no more places than they have, so the binary noise of
// the subtraction (28.525 - 28 giving 0.52499999999999858) never decides a rounding after it.
double DecimalDifference(double a, double b);
// Every "." to "," under a decimal-comma locale, every "," to "." otherwise.
std::string LocalizeDecimal(const std::string& text);
// True when the user's locale writes 1.2 with a comma.
bool LocaleUsesDecimalComma();
// Digits, backspace and "." pass; "," only under a decimal-comma locale. The key is not
// changed; the caller drops a refused key.
bool IsAllowedNumericKey(std::int16_t& keyCode);
// The text keys of the instrument's over-range and under-range marks.
inline constexpr const char* kOverRangeKey = "22420::OL";
inline constexpr const char* kUnderRangeKey = "22421::UL";
// False for the instrument's over-range or under-range mark (in any letter case), translated
// or as the text key a saved value holds, true for every other text. Other code calls it
// IsOverUnderRange.
bool IsInRangeReading(const std::string& text);
// The same with the marks looked up once, for checking many readings in a row.
class ReadingMarks {
  public:
    ReadingMarks();
    bool IsInRange(const std::string& text) const;

  private:
    std::string overRange_;
    std::string underRange_;
};
inline bool IsOverUnderRange(const std::string& text) {
    return IsInRangeReading(text);
}
// The eight main measured quantities, by exact name.
bool IsMainMeasurement(const std::string& name);
// Six blanks, the indent of report table rows.
std::string ReportIndent();

// Detector time-outs from the plug-in's registry key, in ms: "SleepTimeOut" and
// "ShutdownTimeout" in minutes; 300000 and 1200000 when missing, not a number, 0, negative
// or beyond 32 bits.
std::int32_t GetSleepTimeout();
std::int32_t GetShutdownTimeout();

// --- Run-wide flags of the library.
void SetRemainingNA(bool value);
bool GetRemainingNA();
void SetRemainingSkipped(bool value);
bool GetRemainingSkipped();
// True while an instrument test's wait loop runs.
bool RunInProgress();
void RunInProgress(bool value);
// True while the test-guide window's right-click menu is open.
bool PopupMenuOpen();
void PopupMenuOpen(bool value);

// --- Test comment.

// The marker in front of a merged comment: U+00AC U+00A7 U+00AC U+00B6 U+00AC U+00C6 U+00AC.
extern const char* const CommentOverrideMarker;
// Merges text into the report comment of the element's configuration; the first merge
// records the configuration's print-override flag. Other test IDs: nothing.
void StoreTestComment(const std::shared_ptr<host::ITestElement>& element, std::int32_t testID,
                      const std::string& text);

// The registry key of the plug-in's preferences (HKEY_LOCAL_MACHINE).
extern const char* const kPlugInRegistryKey;

}  // namespace testlib
