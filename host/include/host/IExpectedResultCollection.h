// The expected results of a standard, in order (1-based).
#pragma once

#include <cstdint>
#include <memory>

#include <automation/object.h>

namespace host {

class IExpectedResult;

class IExpectedResultCollection : public virtual automation::Object {
  public:
    virtual std::int32_t Count() const = 0;
    // index 1 to Count; raises 9 outside.
    virtual std::shared_ptr<IExpectedResult> Item(std::int32_t index) const = 0;
};

}  // namespace host
