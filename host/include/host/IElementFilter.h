// Whether a test element takes part in runs and reports.
#pragma once

#include <cstdint>

#include <automation/object.h>

namespace host {

class IElementFilter : public virtual automation::Object {
  public:
    // Bit 0 (value 1): the element is included.
    virtual std::int32_t Flags() const = 0;
    virtual void Flags(std::int32_t flags) = 0;
    virtual bool Included() const = 0;
};

}  // namespace host
