// One measured or computed quantity of a result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/object.h>
#include <automation/variant.h>

#include "host/ResultStatus.h"

namespace host {

// Presents one quantity of a result through read-only accessors; of the methods here, only Load
// and Save are not const. The value and its preset travel as Variants, with unit, value type and
// format given separately.
class IDataElement;
class IDataDocument;
class ILoadLog;

class IMeasurement : public virtual automation::Object {
  public:
    virtual std::string Description() const = 0;
    virtual std::string Key() const = 0;
    virtual std::string LimitKey() const = 0;
    // A plain integer, to be compared with ResultStatus constants such as kStatusPass.
    virtual std::int32_t Status() const = 0;  // a ResultStatus
    virtual std::string Unit() const = 0;
    virtual automation::Variant value() const = 0;
    // IStandard::Evaluate takes a Variant preset too, and computes its limits from it.
    virtual automation::Variant PresetValue() const = 0;
    virtual std::int32_t ValueType() const = 0;
    virtual std::string ValueFormat() const = 0;
    virtual std::int32_t Flags() const = 0;
    virtual std::string ToolTipText() const = 0;
    virtual void Load(const std::shared_ptr<IDataElement>& node,
                      const std::shared_ptr<ILoadLog>& log) = 0;
    virtual std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) = 0;
};

}  // namespace host
