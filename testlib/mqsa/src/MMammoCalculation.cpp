/*
 * Evaluates fitted dose factors from three coefficient tables, one per public function. Control
 * goes from the public function into evaluate, which calls nodeValue for the three nodes of its
 * table, and nodeValue evaluates six Shape curves at the given kVp. evaluate then joins the three
 * results with a parabola in the glandular fraction. The tables are constant; the state that
 * outlives a call is the floating-point exception flags, which evaluate clears before it computes.
 */
#include "testlib/MMammoCalculation.h"

#include <array>
#include <cfenv>
#include <cmath>

namespace testlib {
namespace {

// One coefficient as a function of kVp: quadratic, exponential or rational in k.
struct Shape {
    enum Kind { Q, X, W } kind;
    // Q and X leave p3 at 0. W alone reads it, as the term that keeps its denominator above zero.
    double p0, p1, p2, p3;

    [[nodiscard]] double at(double k) const {
        switch (kind) {
            case Q:
                // The first moMo curve at k = 25 gives -199.924 + 208.1955 - 79.6725 = -71.401.
                return p0 + p1 * k + p2 * k * k;
            case X:
                return p0 + std::exp(p1 - p2 * k);
            case W:
                break;
        }
        // W is computed after the switch so that every path returns a value. At k = p2, u is 0 and
        // the result is p0; with p1 above 0 the curve lies below p0 for larger k and above it for
        // smaller k.
        const double u = k - p2;
        return p0 - p1 * u / (u * u + p3);
    }
};

constexpr Shape Q(double a, double b, double c) {
    return {Shape::Q, a, b, c, 0};
}
constexpr Shape X(double a, double b, double c) {
    return {Shape::X, a, b, c, 0};
}
constexpr Shape W(double a, double b, double c, double d) {
    return {Shape::W, a, b, c, d};
}

// a..f at one node glandular fraction.
using Node = std::array<Shape, 6>;
// Nodes at G = 0, 0.5 and 1.
using Fit = std::array<Node, 3>;

constexpr Fit moMo{{
    {Q(-199.924, 8.32782, -0.127476), W(5.88055, 5.2924, 18.9817, 21.9689),
     X(0.463597, 6.85576, 0.365641), Q(461.071, -19.5613, 0.28839),
     Q(8.82472, -0.107615, 0.00142628), Q(0.454223, -0.0116147, 0.000128015)},
    {Q(-95.4405, 6.63716, -0.103139), W(5.80812, 5.57779, 20.3312, 16.0945),
     X(0.53332, 10.0391, 0.494523), Q(364.012, -14.6254, 0.231539),
     Q(8.71722, -0.0978457, 0.00125527), Q(0.497899, -0.00924302, 0.0000843006)},
    {Q(-77.6521, 5.41287, -0.0850912), W(5.74776, 6.95709, 20.4036, 13.7993),
     X(0.581659, 14.3981, 0.677904), Q(296.711, -11.7029, 0.192943),
     Q(8.53324, -0.0862908, 0.00107887), Q(0.517826, -0.00650381, 0.0000338631)},
}};

constexpr Fit moRh{{
    {Q(-167.925, 12.6919, -0.21961), Q(2.47933, 0.169961, -0.00192616),
     Q(1.27486, -0.049889, 0.000798223), Q(-291.171, 39.4749, -0.911079),
     Q(10.3131, -0.220194, 0.00335665), Q(0.455175, -0.00925076, -0.0000200714)},
    {Q(-151.97, 11.4944, -0.203044), Q(2.06904, 0.174721, -0.00173687),
     Q(1.48633, -0.0631283, 0.00110439), Q(269.633, -6.76953, 0.0538371),
     Q(9.14712, -0.129615, 0.00164991), Q(0.468064, -0.00538406, -0.0000708036)},
    {Q(-138.774, 10.4925, -0.187584), Q(2.07901, 0.14281, -0.000838839),
     Q(1.81787, -0.0888723, 0.00167435), Q(292.202, -11.1746, 0.173223),
     Q(8.69168, -0.0984208, 0.00114853), Q(0.456586, -0.000851682, -0.000139299)},
}};

constexpr Fit rhRh{{
    {Q(-241.039, 14.8189, -0.199281), Q(4.93922, 0.0444646, -0.000542812),
     X(0.374425, 4.6728, 0.243479), Q(1221.79, -68.3296, 0.960342),
     Q(9.9332, -0.185891, 0.00259656), Q(0.882086, -0.0436229, 0.000625179)},
    {Q(-192.135, 11.706, -0.156959), Q(5.54766, -0.00233168, 0.000210759),
     Q(5.25994, -0.289199, 0.00434911), Q(766.611, -39.6712, 0.58355),
     Q(11.3706, -0.277116, 0.00400696), Q(1.03121, -0.0487345, 0.000720116)},
    {Q(-155.789, 9.44256, -0.126475), W(5.74663, 1.65475, 24.2001, 6.29361),
     X(0.483703, 8.77441, 0.386837), Q(449.532, -19.7336, 0.277779),
     Q(10.104, -0.188683, 0.00251728), X(0.256817, 1.93704, 0.186179)},
}};

double nodeValue(const Node& n, double k, double h, double t) {
    const double a = n[0].at(k), b = n[1].at(k), c = n[2].at(k);
    const double d = n[3].at(k), e = n[4].at(k), f = n[5].at(k);
    // Linear in h: a + exp(b - c * t) is the value at h = 0 and d + exp(e - f * t) is the slope.
    return a + std::exp(b - c * t) + (d + std::exp(e - f * t)) * h;
}

// Overflow or an invalid operation anywhere ends the fit with 0: a fit that cannot be computed
// gives no dose.
double evaluate(const Fit& fit, double k, double h, double t, double g) {
    // The flags are sticky, so one left by earlier arithmetic would otherwise turn a good fit into
    // 0.
    std::feclearexcept(FE_OVERFLOW | FE_INVALID);
    const double d0 = nodeValue(fit[0], k, h, t);
    const double dh = nodeValue(fit[1], k, h, t);
    const double d1 = nodeValue(fit[2], k, h, t);
    // The parabola through d0 at g = 0, dh at 0.5 and d1 at 1. With 200, 180 and 170 at g = 0.25
    // it gives 200 - 50 * 0.25 + 20 * 0.0625 = 188.75. g is not clamped, so values outside 0 to 1
    // extrapolate.
    const double factor = d0 - (3 * d0 - 4 * dh + d1) * g + 2 * (d0 - 2 * dh + d1) * g * g;
    // The finite test also catches a quiet NaN passed in, which can travel through the sums
    // without raising a flag.
    if (std::fetestexcept(FE_OVERFLOW | FE_INVALID) != 0 || !std::isfinite(factor)) {
        return 0.0;
    }
    return factor;
}

}  // namespace

double CalcDgNMoMo(const double& kvp, const double& hvl, const double& thickness,
                   const double& glandular) {
    return evaluate(moMo, kvp, hvl, thickness, glandular);
}

double CalcDgNMoRh(const double& kvp, const double& hvl, const double& thickness,
                   const double& glandular) {
    return evaluate(moRh, kvp, hvl, thickness, glandular);
}

double CalcDgNRhRh(const double& kvp, const double& hvl, const double& thickness,
                   const double& glandular) {
    return evaluate(rhRh, kvp, hvl, thickness, glandular);
}

}  // namespace testlib
