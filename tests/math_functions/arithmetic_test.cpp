// Arithmetic, comparison and elementary functions at the edges of their
// domains, in process.
#include "numbers_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vxtest::call;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const int kMin = std::numeric_limits<int>::min();
const int kMax = std::numeric_limits<int>::max();

// Same value, sign of zero and NaN-ness included.
bool same(double a, double b) {
    // NaN compares unequal even to itself, so it is settled before == is reached: two NaNs match,
    // while NaN against 2.0 does not.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // == alone takes -0.0 and 0.0 as equal; the sign bits tell them apart.
    return a == b && std::signbit(a) == std::signbit(b);
}

TEST(Arithmetic, AbsoluteValues) {
    // Negative zero keeps its sign here, where std::fabs would return +0.0.
    EXPECT_TRUE(same(*call(doubleabs, -0.0), -0.0));
    EXPECT_TRUE(same(*call(doubleabs, -2.5), 2.5));
    EXPECT_TRUE(std::isnan(*call(doubleabs, kNaN)));
    // 2147483648 does not fit an int, so the smallest value comes back unchanged and still
    // negative.
    EXPECT_EQ(call(integerabs, kMin), kMin);
    EXPECT_EQ(call(integerabs, -kMax), kMax);
}

TEST(Arithmetic, MaxMinTiesAndNaN) {
    // Equal values return the first argument: visible with zeros of both signs.
    EXPECT_TRUE(same(*call(maxnum, -0.0, 0.0), -0.0));
    EXPECT_TRUE(same(*call(minnum, -0.0, 0.0), -0.0));
    // The result depends on the argument order: a comparison with NaN is false, and the second
    // argument is then returned, whether it is the number or the NaN.
    EXPECT_TRUE(same(*call(maxnum, kNaN, 2.0), 2.0));
    EXPECT_TRUE(std::isnan(*call(maxnum, 2.0, kNaN)));
    EXPECT_TRUE(same(*call(minnum, kNaN, 2.0), 2.0));
    EXPECT_TRUE(std::isnan(*call(minnum, 2.0, kNaN)));
    EXPECT_EQ(call(maxnum, 1.0, 3.0), 3.0);
    EXPECT_EQ(call(minnum, 1.0, 3.0), 1.0);
}

TEST(Arithmetic, IntegerDivision) {
    // Quotients truncate toward zero and the remainder takes the dividend's sign: -7 = 3 * -2 - 1.
    // A zero divisor gives 0 from all three functions, even for 0 and 0.
    struct { int a, b, mod, div, divisible; } cases[] = {
        {-7, 3, -1, -2, 0}, {7, -3, 1, -2, 0}, {-7, 2, -1, -3, 0}, {12, 4, 0, 3, 1},
        {5, 0, 0, 0, 0},    {0, 5, 0, 0, 1},   {0, 0, 0, 0, 0},
        {kMin, -1, 0, kMin, 1},  // the quotient wraps as two's complement does
        {kMin, 1, 0, kMin, 1},   {kMax, -1, 0, -kMax, 1}, {kMin, kMax, -1, -1, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(call(modulo, c.a, c.b), c.mod) << c.a << " % " << c.b;
        EXPECT_EQ(call(r_div, c.a, c.b), c.div) << c.a << " / " << c.b;
        EXPECT_EQ(call(isdivisibleby, c.a, c.b), c.divisible) << c.a << " | " << c.b;
    }
}

TEST(Arithmetic, EvenOddAndEquality) {
    for (int n : {0, 2, -2, kMin}) EXPECT_EQ(call(evenodd, n), 1) << n;
    for (int n : {1, -3, kMax}) EXPECT_EQ(call(evenodd, n), 0) << n;
    EXPECT_EQ(call(equalfloat, 0.0, -0.0), 1);
    // The neighbour of 1.0 is 1 + 2^-52, so a comparison with any tolerance would fail here.
    EXPECT_EQ(call(equalfloat, 1.0, std::nextafter(1.0, 2.0)), 0);
    EXPECT_EQ(call(equalfloat, kNaN, kNaN), 0);
    EXPECT_EQ(call(equalinteger, kMin, kMin), 1);
    EXPECT_EQ(call(equalinteger, 1, 2), 0);
}

TEST(Arithmetic, Factorial) {
    // Arguments outside 1 to 100 give 0.0, and that includes 0, although 0! is 1 in mathematics.
    for (int n : {0, -1, 101, kMin, kMax}) EXPECT_EQ(call(fact, n), 0.0) << n;
    EXPECT_EQ(call(fact, 1), 1.0);
    EXPECT_EQ(call(fact, 20), 2432902008176640000.0);
    // Accumulated in extended precision and rounded once.
    vx::extended p = 1.0;
    for (int i = 2; i <= 100; ++i) p *= i;
    EXPECT_EQ(call(fact, 100), static_cast<double>(p));
    // The literal checks the loop's product independently. The quotient makes the tolerance
    // relative, since neighbouring doubles near 1e158 lie far more than 1e-14 apart.
    EXPECT_NEAR(*call(fact, 100) / 9.33262154439441e157, 1.0, 1e-14);
}

TEST(Arithmetic, Sign) {
    EXPECT_EQ(call(f_sign, -0.0), 0);
    EXPECT_EQ(call(f_sign, 0.0), 0);
    // 1e-320 is subnormal; flushing it to zero would turn the sign into 0.
    EXPECT_EQ(call(f_sign, 1e-320), 1);
    EXPECT_EQ(call(f_sign, -kInf), -1);
    EXPECT_EQ(call(f_sign, kNaN), 0);
}

TEST(Arithmetic, ElementaryFunctionsFollowIeee) {
    EXPECT_EQ(call(f_sqrt, 2.25), 1.5);
    EXPECT_TRUE(same(*call(f_sqrt, -0.0), -0.0));
    EXPECT_TRUE(std::isnan(*call(f_sqrt, -1.0)));
    EXPECT_EQ(call(f_ln, 0.0), -kInf);
    EXPECT_TRUE(std::isnan(*call(f_ln, -1.0)));
    EXPECT_EQ(call(f_log10, 1000.0), 3.0);
    EXPECT_EQ(call(f_log10, 0.0), -kInf);
    EXPECT_EQ(call(f_log, 8.0, 2.0), 3.0);
    // The second argument is the base. ln 1 is 0, so base 1 behaves as ln 8 / 0, which is
    // infinite, and the next case as 0 / 0, which is NaN.
    EXPECT_EQ(call(f_log, 8.0, 1.0), kInf);
    EXPECT_TRUE(std::isnan(*call(f_log, 1.0, 1.0)));
    EXPECT_EQ(call(f_power, 2.0, 10.0), 1024.0);
    // As with C's pow, an exponent of zero gives 1 even for a NaN base.
    EXPECT_EQ(call(f_power, kNaN, 0.0), 1.0);
    EXPECT_EQ(call(f_exp, 0.0), 1.0);
    EXPECT_EQ(call(f_exp, 1000.0), kInf);
}

TEST(Arithmetic, FloorCeilingAndFraction) {
    EXPECT_EQ(call(f_floor, -2.5), -3.0);
    EXPECT_EQ(call(f_ceiling, -2.5), -2.0);
    EXPECT_EQ(call(f_floor, 1e15 + 0.5), 1e15);  // beyond the 32-bit range, exactly
    // The fraction keeps the sign of x because the integer part is truncated: -3.25 gives -0.25,
    // where subtracting the floor would give 0.75.
    struct { double x, frac; } cases[] = {{3.25, 0.25}, {-3.25, -0.25}, {-2.75, -0.75},
                                          {-0.0, 0.0},  {0.0, 0.0},     {-4.0, 0.0}, {4.0, 0.0}};  // x - x is +0.0
    for (auto& c : cases) EXPECT_TRUE(same(*call(f_frac, c.x), c.frac)) << c.x;
    EXPECT_TRUE(std::isnan(*call(f_frac, kNaN)));
}

TEST(Arithmetic, PassThroughAndDivision) {
    EXPECT_TRUE(same(*call(r_z, -0.0), -0.0));
    // The third argument replaces the quotient when the divisor equals zero, of either sign. A NaN
    // divisor does not equal zero, so it is divided by and the result is NaN.
    EXPECT_EQ(call(r_dividezero, 1.0, 0.0, 99.0), 99.0);
    EXPECT_EQ(call(r_dividezero, 1.0, -0.0, 99.0), 99.0);
    EXPECT_EQ(call(r_dividezero, 1.0, 4.0, 99.0), 0.25);
    EXPECT_TRUE(std::isnan(*call(r_dividezero, 1.0, kNaN, 99.0)));
}

TEST(Arithmetic, NullArguments) {
    int i = 1;
    double d = 1;
    EXPECT_EQ(modulo(&i, nullptr), nullptr);
    EXPECT_EQ(r_div(nullptr, &i), nullptr);
    // The divisor is 1, so the fallback would not be used, yet its null pointer alone makes the
    // result null.
    EXPECT_EQ(r_dividezero(&d, &d, nullptr), nullptr);
    EXPECT_EQ(fact(nullptr), nullptr);
}

}  // namespace
