// The identity of a measuring instrument as the run's test-equipment list records it; the
// result model's CMtiData2 offers it.
#pragma once

#include <string>

#include <automation/object.h>

namespace testlib {

class IInstrumentIdentity : public virtual automation::Object {
  public:
    virtual std::string DetectorName() const = 0;
    virtual std::string SerialNumber() const = 0;
    virtual std::string FirmwareVersion() const = 0;
};

}  // namespace testlib
