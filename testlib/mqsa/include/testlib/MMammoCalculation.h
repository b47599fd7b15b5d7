#pragma once

// Normalized glandular dose factors (mrad per R) for the three mammographic target/filter
// combinations. Each takes kVp, half-value layer (mm Al), breast thickness (cm) and glandular
// fraction; a fit whose evaluation overflows or is invalid returns 0, the only failure value.
namespace testlib {

double CalcDgNMoMo(const double& kvp, const double& hvl, const double& thickness,
                   const double& glandular);
double CalcDgNMoRh(const double& kvp, const double& hvl, const double& thickness,
                   const double& glandular);
double CalcDgNRhRh(const double& kvp, const double& hvl, const double& thickness,
                   const double& glandular);

}  // namespace testlib
