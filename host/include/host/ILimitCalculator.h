// A limit computed from the set value; offered by expected results.
#pragma once

#include <cstdint>

#include <automation/object.h>

namespace host {

class ILimitCalculator : public virtual automation::Object {
  public:
    // The limit at index (0 high, 1 low) for the set value preset.
    virtual float CalculateLimit(float preset, std::int32_t index) = 0;
};

}  // namespace host
