// The waveform record: the only implementation of IWaveform. Saved inside the result's
// "ResultItem" as "Waveform" (kV) or "mAsWaveform" (mA): the samples as invariant number
// texts joined by ",", with the children "PrintWaveform" and "WaveformResolution".
#pragma once
#include <cstdint>
#include <vector>

#include "testlib/IWaveform.h"

namespace testlib {

class CWaveform : public IWaveform {
  public:
    float Resolution() const override;
    void Resolution(float value) override;
    bool IncludeInReport() const override;
    void IncludeInReport(bool value) override;
    std::int32_t ValueCount() const override;
    automation::Variant Values() const override;
    void Initialize(const automation::Variant& text) override;
    void Load(const std::shared_ptr<host::IDataElement>& element,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override;
    void PrintReport(const std::shared_ptr<host::IReport>& report) override;
    void WaveformType(std::uint8_t value) override;

    // The samples themselves, for the library's own readers (no copy).
    const std::vector<float>& samples() const { return values_; }

  private:
    // ValueCount is always values_.size().
    std::vector<float> values_;
    bool includeInReport_ = false;
    float resolution_ = 1.0F;
    std::uint8_t waveformType_ = 0;
};

}  // namespace testlib
