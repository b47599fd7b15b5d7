// The identity of one detector that took part in a run, for the run's test-equipment list.
#pragma once

#include <string>

#include "testlib/IInstrumentIdentity.h"

namespace testlib {

class CMtiData2 : public IInstrumentIdentity {
  public:
    // The stored name; the localized default name when none is stored.
    std::string DetectorName() const override;
    void DetectorName(const std::string& name) { detectorName_ = name; }
    std::string SerialNumber() const override { return serialNumber_; }
    void SerialNumber(const std::string& serial) { serialNumber_ = serial; }
    std::string FirmwareVersion() const override { return firmwareVersion_; }
    void FirmwareVersion(const std::string& version) { firmwareVersion_ = version; }

  private:
    std::string detectorName_;
    std::string serialNumber_;
    std::string firmwareVersion_;
};

}  // namespace testlib
