// Trigonometric and hyperbolic functions, in process: the degree
// conversion's rounding, the domains that give SQL NULL, and the arc
// cotangent as the inverse of the cotangent.
#include "numbers_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vxtest::call;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kPi = 3.141592653589793;

TEST(Trigonometry, DegreesConvertWithTheDoubleNearestPi) {
    EXPECT_EQ(call(sin_deg, 30.0), 0.49999999999999994);
    EXPECT_EQ(call(sin_deg, 90.0), 1.0);
    EXPECT_NEAR(*call(sin_deg, 180.0), 1.2246e-16, 1e-19);
    EXPECT_NEAR(*call(tan_deg, 90.0) / 1.633123935319537e16, 1.0, 1e-12);
    EXPECT_EQ(call(cos_deg, 0.0), 1.0);
    EXPECT_NEAR(*call(cot_deg, 45.0), 1.0, 1e-15);
    EXPECT_EQ(call(arcsin_deg, 1.0), 90.0);
    EXPECT_EQ(call(arccos_deg, -1.0), 180.0);
    EXPECT_EQ(call(arctan_deg, 1.0), 45.0);
}

TEST(Trigonometry, Radians) {
    EXPECT_EQ(call(arcsin_rad, 1.0), kPi / 2);
    EXPECT_EQ(call(arctan2_rad, 1.0, 0.0), kPi / 2);  // the first argument is y
    EXPECT_EQ(call(arctan2_rad, 0.0, -1.0), kPi);
    EXPECT_EQ(call(cot_rad, 0.0), kInf);
    EXPECT_EQ(call(cot_deg, 0.0), kInf);
    EXPECT_EQ(call(sin_rad, 0.5), std::sin(0.5));
}

TEST(Trigonometry, ArcCotangentInvertsTheCotangent) {
    EXPECT_EQ(call(arccot_rad, 0.0), kPi / 2);
    EXPECT_EQ(call(arccot_rad, 1.0), kPi / 4);
    EXPECT_EQ(call(arccot_deg, 0.0), 90.0);
    EXPECT_EQ(call(arccot_deg, 1.0), 45.0);
    EXPECT_EQ(call(arccot_deg, -1.0), 135.0);
    // Continuous through 0, values in (0, pi), and cot(arccot(x)) = x.
    for (double x : {-1e6, -3.0, -0.5, -1e-3, 1e-3, 0.5, 3.0, 1e6}) {
        double a = *call(arccot_rad, x);
        EXPECT_GT(a, 0.0) << x;
        EXPECT_LT(a, kPi) << x;
        EXPECT_NEAR(*call(cot_rad, a) / x, 1.0, 1e-9) << x;
        EXPECT_NEAR(*call(arccot_deg, x), a / kPi * 180.0, 1e-12) << x;
    }
}

TEST(Trigonometry, DomainsGiveSqlNull) {
    for (double x : {1.0000001, -1.0000001, kInf, -kInf}) {
        EXPECT_EQ(call(arcsin_rad, x), std::nullopt) << x;
        EXPECT_EQ(call(arccos_rad, x), std::nullopt) << x;
        EXPECT_EQ(call(arcsin_deg, x), std::nullopt) << x;
        EXPECT_EQ(call(arccos_deg, x), std::nullopt) << x;
    }
    EXPECT_EQ(call(cothyp, 0.0), std::nullopt);
    EXPECT_EQ(call(cothyp, -0.0), std::nullopt);
    EXPECT_EQ(call(arcosh, 0.5), std::nullopt);
    EXPECT_EQ(call(arcosh, -kInf), std::nullopt);
    for (double x : {1.0, -1.0, 2.0}) EXPECT_EQ(call(artanh, x), std::nullopt) << x;
    for (double x : {1.0, 0.0, -1.0, 0.5}) EXPECT_EQ(call(arcoth, x), std::nullopt) << x;
    // NaN passes the domain tests and comes back as NaN.
    for (auto f : {arcsin_rad, arccos_deg, cothyp, arcosh, artanh, arcoth, arsinh})
        EXPECT_TRUE(std::isnan(*vxtest::take(f(&kNaN))));
}

TEST(Trigonometry, Hyperbolic) {
    EXPECT_EQ(call(arcosh, 1.0), 0.0);
    EXPECT_NEAR(*call(arcoth, 2.0), 0.5493061443340549, 1e-15);
    EXPECT_NEAR(*call(arcoth, -2.0), -0.5493061443340549, 1e-15);
    EXPECT_NEAR(*call(artanh, 0.5), 0.5493061443340549, 1e-15);
    EXPECT_NEAR(*call(cothyp, 1.0), 1.0 / std::tanh(1.0), 1e-15);
    EXPECT_EQ(call(sinhyp, 0.0), 0.0);
    EXPECT_EQ(call(coshyp, 0.0), 1.0);
    EXPECT_EQ(call(tanhyp, 1e3), 1.0);
    EXPECT_NEAR(*call(arsinh, 1.0), std::asinh(1.0), 1e-15);
    EXPECT_NEAR(*call(arcosh, 1e300), std::acosh(1e300), 1e-12);  // x*x is formed in extended range
}

TEST(Trigonometry, ArsinhOfLargeNegativeValues) {
    // The direct formula cancels to log(0) here; the odd symmetry keeps it exact.
    for (double x : {-1e10, -1e200, -3.0}) {
        auto v = call(arsinh, x);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, -*call(arsinh, -x)) << x;
        EXPECT_NEAR(*v / std::asinh(x), 1.0, 1e-14) << x;
    }
}

}  // namespace
