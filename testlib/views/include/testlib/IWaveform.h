// One captured waveform of one exposure (the detector's kV waveform or the mAs meter's mA
// waveform): samples, resolution, print flag and kind. CWaveform is the only implementation;
// every caller holds it through this interface.
#pragma once
#include <cstdint>
#include <memory>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {
class IDataDocument;
class IDataElement;
class ILoadLog;
class IReport;
}  // namespace host

namespace testlib {

class IWaveform : public virtual automation::Object {
  public:
    // Samples per unit of the time axis; a stored value that is not above 0 reads as 1.0.
    virtual float Resolution() const = 0;
    virtual void Resolution(float value) = 0;
    virtual bool IncludeInReport() const = 0;
    virtual void IncludeInReport(bool value) = 0;
    virtual std::int32_t ValueCount() const = 0;
    // A copy of the samples: an array of Single with lower bound 0 and ValueCount elements.
    virtual automation::Variant Values() const = 0;
    // Replaces the samples with those of a comma-separated text ("." as decimal point).
    virtual void Initialize(const automation::Variant& text) = 0;
    virtual void Load(const std::shared_ptr<host::IDataElement>& element,
                      const std::shared_ptr<host::ILoadLog>& log) = 0;
    // The record's element, not yet placed; the caller appends it.
    virtual std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) = 0;
    virtual void PrintReport(const std::shared_ptr<host::IReport>& report) = 0;
    // 3 is the mA waveform, any other value a kV waveform.
    virtual void WaveformType(std::uint8_t value) = 0;
};

}  // namespace testlib
