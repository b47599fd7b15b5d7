/*
 * Answers calls made by dispatch number: Invoke passes the number and arguments to dispatch, and a
 * false from there becomes a "not supported" error.
 */
#include "host/testguide/LateBound.h"

#include <automation/error.h>

namespace host::testguide {

namespace {
constexpr std::int32_t kArgumentNotOptional = 449;
}

automation::Variant LateBound::Invoke(std::int32_t dispid,
                                      const std::vector<automation::Variant>& arguments) {
    automation::Variant result;
    if (!dispatch(dispid, arguments, result)) {
        automation::raise(automation::err::kNotSupported);
    }
    return result;
}

const automation::Variant& LateBound::argument(const std::vector<automation::Variant>& arguments,
                                               std::size_t position) {
    // Positions count from 0; an argument the caller left out raises an error before the vector is
    // read.
    if (position >= arguments.size()) {
        automation::raise(kArgumentNotOptional);
    }
    return arguments[position];
}

}  // namespace host::testguide
