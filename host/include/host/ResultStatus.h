// The status of a result, of one of its measurement rows or of a survey item: the numbers are
// the ones results store, limits return and the host exchanges.
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum ResultStatus : std::int32_t {
    kStatusNotEvaluated = 0,
    kStatusPass = 1,
    kStatusFail = 2,
    kStatusNotApplicable = 3,
};

// A status in words, as the summary, the report and the notes name it: "not evaluated",
// "pass", "fail", "not applicable"; "status N" for a number that is none of them.
inline std::string statusText(std::int32_t status) {
    switch (status) {
        case kStatusNotEvaluated:
            return "not evaluated";
        case kStatusPass:
            return "pass";
        case kStatusFail:
            return "fail";
        case kStatusNotApplicable:
            return "not applicable";
        default:
            return "status " + std::to_string(status);
    }
}

}  // namespace host
