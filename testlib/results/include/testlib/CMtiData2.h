// The identity of one detector that took part in a run, for the run's test-equipment list.
#pragma once

#include <string>

#include <automation/object.h>

namespace testlib {

class CMtiData2 : public virtual automation::Object {
  public:
    // The stored name; the localized default name when none is stored.
    std::string DetectorName() const;
    void DetectorName(const std::string& name) { detectorName_ = name; }
    std::string SerialNumber() const { return serialNumber_; }
    void SerialNumber(const std::string& serial) { serialNumber_ = serial; }
    std::string FirmwareVersion() const { return firmwareVersion_; }
    void FirmwareVersion(const std::string& version) { firmwareVersion_ = version; }

  private:
    std::string detectorName_;
    std::string serialNumber_;
    std::string firmwareVersion_;
};

}  // namespace testlib
