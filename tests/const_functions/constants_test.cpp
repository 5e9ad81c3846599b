// Constants: the exact values, c as a 32-bit integer.
#include "udf_results.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <numbers>

extern "C" {
double* pi();
double* euler();
double* epsilon();
// The one integer among the constants; the others return double.
int* c();
double* g();
double* k();
}

namespace {

using vxtest::take;

// An optional equals a plain value only when it holds one, so a null result fails here too.
TEST(Constants, Values) {
    EXPECT_EQ(take(pi()), 3.141592653589793);
    EXPECT_EQ(take(pi()), std::numbers::pi);
    EXPECT_EQ(take(euler()), std::numbers::e);
    EXPECT_EQ(take(epsilon()), 2.220446049250313e-14);
    // Allows a few units of rounding, unlike the exact comparison above.
    EXPECT_DOUBLE_EQ(*take(epsilon()), 100 * DBL_EPSILON);
    EXPECT_EQ(take(c()), 299792458);
    EXPECT_EQ(take(g()), 9.80665);
    EXPECT_EQ(take(k()), -273.15);
}

}  // namespace
