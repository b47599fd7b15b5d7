/*
 * Holds the three fits CalcDgNMoMo, CalcDgNMoRh and CalcDgNRhRh to a table of two-decimal values,
 * then tries overflow, a fourth argument far outside the table and the interpolation between its
 * nodes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "testlib/MMammoCalculation.h"

namespace {

using Fit = double (*)(const double&, const double&, const double&, const double&);

struct Case {
    double k, h, t, g;
    double moMo, moRh, rhRh;
};

// Whole hundredths divided by 100 give the same double as the two-decimal literal, 13066 / 100
// being 130.66, so the table can be compared without a wider tolerance.
double rounded(double v) {
    return std::round(v * 100) / 100;
}

// Published reference values of the fits, to two decimals.
TEST(MammoCalculation, ReferenceTable) {
    const Case cases[] = {
        {28, 0.32, 4.2, 0, 130.66, 216.18, 224.65},
        {28, 0.32, 4.2, 0.25, 156.28, 191.35, 199.60},
        {28, 0.32, 4.2, 0.5, 165.05, 169.80, 178.28},
        {28, 0.32, 4.2, 1, 132.00, 136.58, 146.80},
        {28, 0.32, 4.2, 1.5, 31.53, 116.50, 130.22},
        {26, 0.30, 4.5, 0.5, 143.11, 148.41, 151.83},
        {32, 0.40, 6.0, 0.5, 141.61, 145.34, 162.78},
        // All inputs 0: finite, a negative factor is returned unchanged.
        {0, 0, 0, 0, 265.68, -155.99, -101.38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "k=" << c.k << " G=" << c.g);
        EXPECT_DOUBLE_EQ(rounded(testlib::CalcDgNMoMo(c.k, c.h, c.t, c.g)), c.moMo);
        EXPECT_DOUBLE_EQ(rounded(testlib::CalcDgNMoRh(c.k, c.h, c.t, c.g)), c.moRh);
        EXPECT_DOUBLE_EQ(rounded(testlib::CalcDgNRhRh(c.k, c.h, c.t, c.g)), c.rhRh);
    }
}

TEST(MammoCalculation, OverflowGivesZeroAndExtrapolationIsNotRejected) {
    for (Fit fit : {&testlib::CalcDgNMoMo, &testlib::CalcDgNMoRh, &testlib::CalcDgNRhRh}) {
        EXPECT_EQ(fit(1000, 0.32, 4.2, 0.5), 0.0);
        EXPECT_TRUE(std::isfinite(fit(28, 0.32, 4.2, 50)));
        EXPECT_NE(fit(28, 0.32, 4.2, 50), 0.0);
        // A node fraction gives the node value: the parabola passes through it.
        const double d0 = fit(28, 0.32, 4.2, 0), dh = fit(28, 0.32, 4.2, 0.5);
        const double d1 = fit(28, 0.32, 4.2, 1);
        // The weights are those of the parabola through 0, 0.5 and 1, taken at 0.25: the first is
        // (-0.25 * -0.75) / (-0.5 * -1) = 0.375, and the three add up to 1.
        EXPECT_NEAR(fit(28, 0.32, 4.2, 0.25), 0.375 * d0 + 0.75 * dh - 0.125 * d1, 1e-9);
    }
}

}  // namespace
