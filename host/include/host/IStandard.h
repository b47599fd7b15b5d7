// A standard: a named set of expected results that values are judged against.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/object.h>
#include <automation/variant.h>

#include "host/ResultStatus.h"

namespace host {

class IExpectedResultCollection;
class IExpectedResult;

class IStandard : public virtual automation::Object {
  public:
    // The short name.
    virtual std::string ID() const = 0;
    // The complete name.
    virtual std::string Name() const = 0;
    virtual std::shared_ptr<IExpectedResultCollection> ExpectedResults() const = 0;
    virtual void Initialize(const std::string& id, const std::string& name, std::int32_t flags) = 0;
    virtual void AddExpectedResult(const std::shared_ptr<IExpectedResult>& expectedResult) = 0;
    virtual std::shared_ptr<IStandard> Clone() const = 0;
    // kStatusPass or kStatusFail: value against every expected result of key, limits computed from
    // preset.
    virtual std::int32_t Evaluate(const std::string& key, float value,
                                  const automation::Variant& preset) = 0;
};

}  // namespace host
