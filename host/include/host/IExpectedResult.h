// The limits of one measurement key within a standard. Limit index 0 is the high limit (the
// value must not lie above it), index 1 the low limit (the value must not lie below it).
#pragma once

#include <cstdint>
#include <string>

#include <automation/object.h>

namespace host {

class IExpectedResult : public virtual automation::Object {
  public:
    virtual std::string Key() const = 0;
    virtual std::string Unit() const = 0;
    virtual void Unit(const std::string& unit) = 0;
    // The limit form: "Y", "X+Y", "X+(X*Y%)" or "CV" ("" counts as "Y").
    virtual std::string LimitType(std::int32_t index) const = 0;
    virtual void LimitType(std::int32_t index, const std::string& form) = 0;
    // Y of the form; 0 without a limit.
    virtual float Limit(std::int32_t index) const = 0;
    virtual bool HasLimit(std::int32_t index) const = 0;
    // The form with Y filled in ("80", "X+5", "X-(X*5%)", "CV 0.05"); "" without a limit.
    virtual std::string LimitText(std::int32_t index) const = 0;
    // highLimit and lowLimit: Y of index 0 and 1 as invariant number texts ("" for none).
    virtual void Initialize(const std::string& key, const std::string& unit,
                            const std::string& highLimit, const std::string& lowLimit) = 0;
};

}  // namespace host
