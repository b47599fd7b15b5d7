// Members of the host's controls that the system reaches by dispatch identifier instead of
// by name. Invoke calls the member with that identifier; an identifier the control does not
// know raises 438, a missing argument 449.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <automation/variant.h>

namespace host::testguide {

class LateBound {
  public:
    virtual ~LateBound() = default;
    automation::Variant Invoke(std::int32_t dispid,
                               const std::vector<automation::Variant>& arguments = {});

  protected:
    // The member's result; false when the control has no member of that identifier.
    virtual bool dispatch(std::int32_t dispid, const std::vector<automation::Variant>& arguments,
                          automation::Variant& result) = 0;
    // The argument at a 0-based position; 449 when it was not passed.
    static const automation::Variant& argument(const std::vector<automation::Variant>& arguments,
                                               std::size_t position);
};

}  // namespace host::testguide
