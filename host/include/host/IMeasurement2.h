// The limit side of a measurement.
#pragma once

#include <cstdint>
#include <memory>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {

// Links a measurement to the standards and expected results that limit it. It does not derive from
// IMeasurement, so code holding one interface reaches the other by a dynamic cast, which succeeds
// only for an object implementing both.
class IStandard;
class IExpectedResult;

class IMeasurement2 : public virtual automation::Object {
  public:
    virtual automation::Variant GetLimitValue(const std::shared_ptr<IStandard>& standard,
                                              std::int32_t index, std::int32_t flags) = 0;
    virtual automation::Variant GetResultValue(std::int32_t flags) = 0;
    virtual bool SupportsLimit(const automation::Variant& argument) = 0;
    virtual float CalculateLimitValue(const std::shared_ptr<IExpectedResult>& expectedResult,
                                      std::int32_t index) = 0;
};

}  // namespace host
