// A configuration with the settings the result model reads, set directly by the tests.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include <host/IConfigData.h>

#include "../src/FoundationBridge.h"

namespace testlib::testing {

class FakeConfig : public host::IConfigData, public results::IResultConfig {
  public:
    std::int32_t detector = 1, tvMode = 0, testID = 100, mode = 1, exposure = 1, rateUnit = 1,
                 timeUnit = 1, fluoroType = 1, pressure = 0, temperature = 0, dose = 0,
                 doseRate = 0, generatorSetup = 1;
    float machineKV = 80;
    std::uint8_t exposures = 0;
    std::map<std::pair<std::int32_t, std::int32_t>, automation::Variant> cells;

    std::int32_t DetectorName() const override { return detector; }
    std::int32_t TVMode() const override { return tvMode; }
    std::int32_t OwnerTestID() const override { return testID; }
    std::int32_t MeasurementMode() const override { return mode; }
    std::int32_t MeasurementExposure() const override { return exposure; }
    std::int32_t MeasurementExposureRateUnit() const override { return rateUnit; }
    std::int32_t MeasurementTimeUnit() const override { return timeUnit; }
    std::int32_t MeasurementFluoroType() const override { return fluoroType; }
    float pMachineKV() const override { return machineKV; }
    std::int32_t TVPressureUnit() const override { return pressure; }
    std::int32_t TVTemperatureUnit() const override { return temperature; }
    std::int32_t TVDoseUnit() const override { return dose; }
    std::int32_t TVDoseRateUnit() const override { return doseRate; }
    std::int32_t GeneratorSetup() const override { return generatorSetup; }
    std::uint8_t pNoOfExposures() const override { return exposures; }
    automation::Variant GetValue(std::int32_t r, std::int32_t c) const override {
        const auto it = cells.find({r, c});
        return it == cells.end() ? automation::Variant() : it->second;
    }

    bool HasDialog() const override { return false; }
    std::shared_ptr<host::IConfigData> Clone() override {
        return std::make_shared<FakeConfig>(*this);
    }
    std::shared_ptr<host::IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<host::IDataElement>&,
              const std::shared_ptr<host::ILoadLog>&) override {}
    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<host::IReport>&) override {}
};

}  // namespace testlib::testing
