// The status of a result, of one of its measurement rows or of a survey item: the numbers are
// the ones results store, limits return and the host exchanges.
#pragma once

#include <cstdint>

namespace host {

enum ResultStatus : std::int32_t {
    kStatusNotEvaluated = 0,
    kStatusPass = 1,
    kStatusFail = 2,
    kStatusNotApplicable = 3,
};

}  // namespace host
