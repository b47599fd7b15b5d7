// Stand-ins for the result the views read: its comment and measurements (IResultData) and
// its waveform lists (IResultWaveforms), as the instrument test result serves them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <host/IResultData.h>

#include "testlib/CWaveform.h"
#include "testlib/IResultWaveforms.h"

namespace testlib::fakes {

class FakeResult : public host::IResultData, public IResultWaveforms {
  public:
    // IResultData
    std::string Comment() const override { return comment; }
    void Comment(const std::string& value) override { comment = value; }
    bool HasDialog() override { return true; }
    std::int32_t Status() const override { return 0; }
    std::shared_ptr<host::IMeasurement> Measurement(const automation::Variant&) override {
        return nullptr;
    }
    std::int32_t MeasurementCount() const override { return 0; }
    std::shared_ptr<host::IServiceRecord> ServiceRecord() const override { return nullptr; }
    std::int32_t MTIID() const override { return 0; }
    std::shared_ptr<host::IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<host::IDataElement>&,
              const std::shared_ptr<host::ILoadLog>&) override {}
    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<host::IReport>&, const automation::ObjectPtr&) override {
    }

    // IResultWaveforms
    std::int32_t DetectorName() const override { return detectorKind; }
    std::uint8_t WaveformType() const override { return type; }
    void WaveformType(std::uint8_t value) override { type = value; }
    std::shared_ptr<IWaveform> CurrentWaveform() override {
        const auto& list = type == 3 ? mA : kV;
        return list.empty() ? nullptr : list.back();
    }
    std::shared_ptr<IWaveform> ExposureWaveform(std::uint8_t n) override {
        const auto& list = type == 3 ? mA : kV;
        if (n == 0 || n > list.size()) {
            return nullptr;
        }
        return list[n - 1u];
    }
    std::uint8_t WaveformExposureCount() override { return exposures; }

    // A waveform of these samples.
    static std::shared_ptr<CWaveform> waveform(const std::string& samples, float resolution = 1,
                                               bool print = false) {
        auto w = std::make_shared<CWaveform>();
        w->Resolution(resolution);
        w->IncludeInReport(print);
        w->Initialize(automation::Variant(samples));
        return w;
    }

    std::string comment;
    std::int32_t detectorKind = 1;
    std::uint8_t type = 0;
    std::uint8_t exposures = 0;
    std::vector<std::shared_ptr<IWaveform>> kV;  // exposure 1 first; Nothing where none
    std::vector<std::shared_ptr<IWaveform>> mA;
};

}  // namespace testlib::fakes
