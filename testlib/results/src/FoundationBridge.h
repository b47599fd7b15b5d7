// The foundation procedures this folder calls, reached through one place until the
// foundation's own functions are merged in; then these forward to them.
#pragma once
#include <cstdint>
#include <string>

namespace testlib::results {

// The leading number of a text, "," read as "." and "%" ignored; 0 when there is none.
double ParseInvariantNumber(const std::string& text);
// False for the localized over-range or under-range mark (any letter case).
bool IsInRangeReading(const std::string& text);
// The eight main measured quantities, by exact name.
bool IsMainMeasurement(const std::string& name);
// The dosimeter's own unit texts, counted from 0; "" outside the table.
std::string TVPressureUnitText(std::int32_t unit);
std::string TVTemperatureUnitText(std::int32_t unit);
std::string TVDoseUnitText(std::int32_t unit);
std::string TVDoseRateUnitText(std::int32_t unit);
// One line to the trace viewer, when one listens.
void Trace(const std::string& line);

// The instrument statuses of the survey (0 not evaluated, 1 pass, 2 fail), process-wide.
enum class SurveyStatus { kVpL36, kVpL38, kVpL39, Dose75, Dose78, Dose80, Dose82 };
std::int32_t surveyStatus(SurveyStatus which);
void surveyStatus(SurveyStatus which, std::int32_t value);

}  // namespace testlib::results

#include <cstdint>
#include <memory>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {
class IConfigData;
class ITestElement;
}  // namespace host

namespace testlib::results {

// What the result model reads of a test's configuration. The configuration model offers it;
// tests fake it.
class IResultConfig : public virtual automation::Object {
  public:
    virtual std::int32_t DetectorName() const = 0;
    virtual std::int32_t TVMode() const = 0;
    virtual std::int32_t OwnerTestID() const = 0;
    virtual std::int32_t MeasurementMode() const = 0;
    virtual std::int32_t MeasurementExposure() const = 0;
    virtual std::int32_t MeasurementExposureRateUnit() const = 0;
    virtual std::int32_t MeasurementTimeUnit() const = 0;
    virtual std::int32_t MeasurementFluoroType() const = 0;
    virtual float pMachineKV() const = 0;
    virtual std::int32_t TVPressureUnit() const = 0;
    virtual std::int32_t TVTemperatureUnit() const = 0;
    virtual std::int32_t TVDoseUnit() const = 0;
    virtual std::int32_t TVDoseRateUnit() const = 0;
    virtual std::int32_t GeneratorSetup() const = 0;
    virtual std::uint8_t pNoOfExposures() const = 0;
    // The exposure list's cell (row from 0, column from 0).
    virtual automation::Variant GetValue(std::int32_t row, std::int32_t column) const = 0;
};

// The configuration as the result model reads it; Nothing when it is none.
std::shared_ptr<IResultConfig> resultConfig(const std::shared_ptr<host::IConfigData>& config);
// The owner's configuration; Nothing without an owner or configuration.
std::shared_ptr<IResultConfig> ownerConfig(const std::shared_ptr<host::ITestElement>& owner);

}  // namespace testlib::results
