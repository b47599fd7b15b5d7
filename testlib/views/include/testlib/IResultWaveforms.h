// The waveform members of an instrument test result, as the waveform view uses them.
// CResultCommon implements it; tests use a fake.
#pragma once
#include <cstdint>
#include <memory>

#include <automation/object.h>

#include "testlib/IWaveform.h"

namespace testlib {

class IResultWaveforms : public virtual automation::Object {
  public:
    // The result's DetectorKind (1 all-in-one, 2 mAs meter, 3 dosimeter, 4 and 5 with mAs).
    virtual std::int32_t DetectorName() const = 0;
    // 3 selects the result's mA waveforms for the two members below, any other value its kV
    // waveforms.
    virtual std::uint8_t WaveformType() const = 0;
    virtual void WaveformType(std::uint8_t value) = 0;
    // The waveform last stored or selected of the current type; Nothing when there is none.
    virtual std::shared_ptr<IWaveform> CurrentWaveform() = 0;
    // Exposure n (from 1) of the current type; Nothing for 0, beyond the list or without a
    // list. Never raises.
    virtual std::shared_ptr<IWaveform> ExposureWaveform(std::uint8_t n) = 0;
    virtual std::uint8_t WaveformExposureCount() = 0;
};

}  // namespace testlib
