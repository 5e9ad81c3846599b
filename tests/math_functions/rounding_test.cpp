// Rounding rules and money texts, in process.
//
// The tie table checks the extended-precision tie-breaking against a model
// of its own: the x87 steps are replayed in quadruple precision with an
// explicit rounding to a 64-bit significand after each one, so neither the
// library's code nor its compiler's choice of precision is trusted.
#include "numbers_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using vxtest::call;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

bool is_negative_zero(double v) { return v == 0.0 && std::signbit(v); }

// ------------------------------------------------ the independent model

// IEEE binary128: __float128 on x86, long double on arm64.
#if defined(__x86_64__) || defined(__i386__)
using quad = __float128;
#else
using quad = long double;
static_assert(__LDBL_MANT_DIG__ == 113);
#endif

// Rounds a normal, finite quad to a 64-bit significand, to nearest, ties to
// even: the 49 low fraction bits go; a carry runs into the exponent by itself.
quad round64(quad v) {
    unsigned __int128 bits;
    std::memcpy(&bits, &v, sizeof bits);
    const unsigned __int128 drop = (static_cast<unsigned __int128>(1) << 49) - 1;
    unsigned __int128 low = bits & drop, half = static_cast<unsigned __int128>(1) << 48;
    bits &= ~drop;
    if (low > half || (low == half && (bits >> 49) & 1)) bits += drop + 1;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// An integral quad (>= 0, below 2^127) rounded to the extended format.
vx::extended to_extended(quad v) {
    auto u = static_cast<unsigned __int128>(round64(v));
    int k = 0;
    for (; u >> 64; ++k) u >>= 1;  // exact: round64 left at most 64 significant bits
    vx::extended r = static_cast<std::uint64_t>(u);
    for (; k > 0; --k) r *= 2.0;
    return r;
}

quad qtrunc(quad v) {  // v >= 0, below 2^127
    return static_cast<quad>(static_cast<unsigned __int128>(v));
}

const quad kBiasQ = static_cast<quad>(25) / static_cast<quad>(1125899906842624.0);  // 25 * 2^-50

// 10^n for 0 <= n <= 8, exact in every format.
double pow10_exact(int n) {
    double f = 1.0;
    for (int i = 0; i < n; ++i) f *= 10.0;
    return f;
}

// The commercial rule: ((a + bias) * scale + 0.5) in extended steps, stored
// as a double, truncated; the integer t decides the result.
double model_commercial(double x, double scale) {
    double a = std::fabs(x);
    quad s = round64(static_cast<quad>(a) + kBiasQ);
    s = round64(s * static_cast<quad>(scale));
    s = round64(s + static_cast<quad>(0.5));
    double y = static_cast<double>(s);
    double t = std::trunc(y);
    double r = static_cast<double>(vx::extended(t) / scale);
    return x < 0 ? -r : r;
}

double model_to_even(double x, int n) {
    double a = std::fabs(x);
    double p = pow10_exact(n);
    quad s = round64(static_cast<quad>(a) * static_cast<quad>(p));
    quad fl = qtrunc(s);
    quad d = s - fl;
    quad m;
    if (d < static_cast<quad>(0.5))
        m = fl;
    else if (d - static_cast<quad>(0.5) < kBiasQ)
        m = (static_cast<unsigned __int128>(fl) % 2 == 0) ? fl : fl + 1;
    else
        m = fl + 1;
    double r = static_cast<double>(to_extended(m) / p);
    return x < 0 ? -r : r;
}

// Values a few units in the last place either side of each point.
void around(double centre, std::vector<double>& out) {
    double lo = centre, hi = centre;
    out.push_back(centre);
    for (int i = 0; i < 4; ++i) {
        lo = std::nextafter(lo, -kInf);
        hi = std::nextafter(hi, kInf);
        out.push_back(lo);
        out.push_back(hi);
    }
}

// Decimal halves k + 0.5 units of the n-th decimal, as the nearest double,
// and the points where the bias moves the decision (half - bias for the
// commercial rule, half + bias / 10^n for the banker's rule).
std::vector<double> tie_table(int n) {
    const long long ks[] = {0, 1, 2, 7, 12, 28, 100, 267, 1004, 123456, 9999999};
    std::vector<double> out;
    for (long long k : ks) {
        char text[64];
        std::snprintf(text, sizeof text, "%lld5e-%d", k, n + 1);
        double half = std::strtod(text, nullptr);
        around(half, out);
        around(half - 2.220446049250313e-14, out);
        around(half + 2.220446049250313e-14 / pow10_exact(n), out);
    }
    return out;
}

TEST(TieTable, CommercialAndBankersMatchTheExtendedModel) {
    int checked = 0;
    for (int n = 0; n <= 6; ++n) {
        for (double v : tie_table(n)) {
            for (double x : {v, -v}) {
                auto z = call(zahlrunden, x, n);
                auto e = call(roundtoeven, x, n);
                ASSERT_TRUE(z && e);
                double mz = model_commercial(x, pow10_exact(n)), me = model_to_even(x, n);
                EXPECT_EQ(*z, mz) << "zahlrunden(" << x << ", " << n << ")";
                EXPECT_EQ(static_cast<double>(intern_zahlrunden(x, n)), mz);
                EXPECT_EQ(*e, me) << "roundtoeven(" << x << ", " << n << ")";
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(TieTable, SwissRoundingMatchesTheExtendedModel) {
    std::vector<double> points;
    for (const char* t : {"0.025", "0.075", "1.025", "1.075", "2.975", "12.325", "99.975", "123456.725"}) {
        double h = std::strtod(t, nullptr);
        around(h, points);
        around(h - 2.220446049250313e-14, points);
    }
    for (double v : points)
        for (double x : {v, -v}) EXPECT_EQ(call(rappenrundung, x), model_commercial(x, 20.0)) << x;
}

// ------------------------------------------------------ fixed cases

struct RoundCase {
    double x;
    int n;
    double commercial, bankers;
};

TEST(Rounding, DecimalHalvesAndTheirStoredValues) {
    const RoundCase cases[] = {
        {1.005, 2, 1.01, 1.0},     {0.125, 2, 0.13, 0.12},   {0.375, 2, 0.38, 0.38},
        {2.675, 2, 2.68, 2.67},    {0.285, 2, 0.29, 0.28},   {2.5, 0, 3.0, 2.0},
        {3.5, 0, 4.0, 4.0},        {-2.5, 0, -3.0, -2.0},    {-0.285, 2, -0.29, -0.28},
        {1250, -2, 1300, 1200},    {1234.5, -2, 1200, 1200}, {-1250, -2, -1300, -1200},
        {1.4999999999999998, 0, 2.0, 1.0},  // lifted by the bias; banker's rule is not
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(zahlrunden, c.x, c.n), c.commercial) << c.x << ", " << c.n;
        EXPECT_EQ(call(roundtoeven, c.x, c.n), c.bankers) << c.x << ", " << c.n;
    }
}

TEST(Rounding, NegativeValueRoundingToZeroKeepsItsSign) {
    EXPECT_TRUE(is_negative_zero(*call(zahlrunden, -0.001, 2)));
    EXPECT_TRUE(is_negative_zero(static_cast<double>(intern_zahlrunden(-0.4, 0))));
}

TEST(Rounding, HugeValuesAndNonFiniteValues) {
    // Beyond 2^53 every double is an integer and rounding changes nothing.
    for (double x : {1e300, -1e300, 9007199254740993.0 * 2, 1.7976931348623157e308}) {
        EXPECT_EQ(call(zahlrunden, x, 0), x);
        EXPECT_EQ(call(zahlrunden, x, 2), x);
        EXPECT_EQ(call(roundtoeven, x, 2), x);
        EXPECT_EQ(call(rappenrundung, x), x);
    }
    EXPECT_TRUE(std::isnan(*call(zahlrunden, kNaN, 2)));
    EXPECT_EQ(call(zahlrunden, kInf, 2), kInf);
    EXPECT_EQ(call(zahlrunden, -kInf, 2), -kInf);
    EXPECT_EQ(call(roundtoeven, -kInf, 2), -kInf);
}

TEST(Rounding, PrecisionsBeyondTheRangeOfADouble) {
    // Finer than any double can hold: the value itself, not inf/inf.
    for (int n : {300, 309, 400, 2147483647}) {
        EXPECT_EQ(call(zahlrunden, 1.25, n), 1.25) << n;
        EXPECT_EQ(call(zahlrunden, -1e10, n), -1e10) << n;
        EXPECT_EQ(call(roundtoeven, 1.25, n), 1.25) << n;
        EXPECT_EQ(call(softround, 1.25, n), 1.25) << n;
        EXPECT_EQ(call(zahlrunden, 0.0, n), 0.0) << n;
    }
    // Coarser than any double: zero (of the value's sign), not 0/0.
    for (int n : {-309, -400, -2147483647 - 1}) {
        EXPECT_EQ(call(zahlrunden, 1e300, n), 0.0) << n;
        EXPECT_TRUE(is_negative_zero(*call(zahlrunden, -5.0, n))) << n;
        EXPECT_EQ(call(roundtoeven, 1e300, n), 0.0) << n;
    }
    // Just inside the range the formula still works.
    EXPECT_EQ(call(zahlrunden, 4e307, -308), 0.0);
    auto up = call(zahlrunden, 6e307, -308);
    EXPECT_TRUE(up && std::isfinite(*up) && *up > 9e307);
}

TEST(Rounding, BiasStaysBelowHalfAUnit) {
    // Up to 13 decimals the bias lifts near-halves; from 14 on it would shift
    // every value by whole units, and rounding becomes plain half-up there.
    EXPECT_EQ(call(zahlrunden, 0.0, 13), 0.0);
    for (int n : {14, 15, 20, 100}) {
        EXPECT_EQ(call(zahlrunden, 0.0, n), 0.0) << n;
        EXPECT_EQ(call(zahlrunden, 1.25, n), 1.25) << n;
        EXPECT_EQ(call(zahlrunden, -0.1, n), -0.1) << n;
    }
    EXPECT_EQ(call(zahlrunden, 0.123456789012345678, 14), 0.12345678901235);
}

TEST(Rounding, SoftRoundKeepsAmountsBelowOneUnit) {
    EXPECT_EQ(call(softround, 0.006, 2), 0.006);
    EXPECT_EQ(call(softround, 0.004, 2), 0.004);
    EXPECT_EQ(call(softround, 0.0123, 2), 0.01);
    EXPECT_EQ(call(softround, -5.678, 2), -5.678);
    EXPECT_EQ(call(softround, 5.675, 2), 5.68);
    EXPECT_TRUE(std::isnan(*call(softround, kNaN, 2)));
}

TEST(Rounding, RoundFloatHalvesUpward) {
    EXPECT_EQ(call(roundfloat, 2.5, 1.0), 3.0);
    EXPECT_EQ(call(roundfloat, -2.5, 1.0), -2.0);
    EXPECT_EQ(call(roundfloat, 7.3, 0.5), 7.5);
    EXPECT_EQ(call(roundfloat, 7.3, 0.0), 0.0);
    EXPECT_EQ(call(roundfloat, 7.3, -0.0), 0.0);
    EXPECT_EQ(call(roundfloat, 1234.0, 100.0), 1200.0);
    // The sum is handed to floor as a double: 0.5 - 2^-54 plus a half rounds to 1.
    EXPECT_EQ(call(roundfloat, 0.49999999999999994, 1.0), 1.0);
    // A quotient beyond the double range: the value itself, not infinity.
    EXPECT_EQ(call(roundfloat, 1e308, 1e-10), 1e308);
    EXPECT_EQ(call(roundfloat, -1e308, 1e-10), -1e308);
    EXPECT_EQ(call(roundfloat, 1e300, 1e10), 1e300);
}

TEST(Rounding, Swiss) {
    const double cases[][2] = {{1.024, 1.0},  {1.025, 1.05},   {1.075, 1.1}, {-1.025, -1.05},
                               {2.975, 3.0},  {0.02, 0.0},     {0.03, 0.05}, {12.3749, 12.35}};
    for (auto& c : cases) EXPECT_EQ(call(rappenrundung, c[0]), c[1]) << c[0];
}

TEST(Rounding, ToInteger) {
    const int kMin = std::numeric_limits<int>::min();
    struct { double x; int round, trunc; } cases[] = {
        {2.5, 3, 2},      {-2.5, -3, -2},   {0.49999999999999994, 0, 0}, {-0.49999999999999994, 0, 0},
        {2147483647.0, 2147483647, 2147483647}, {2147483647.4, 2147483647, 2147483647},
        {2147483647.5, kMin, 2147483647},  {-2147483648.0, kMin, kMin}, {-2147483647.5, kMin, -2147483647},
        {3e9, kMin, kMin}, {-3e9, kMin, kMin}, {kNaN, kMin, kMin}, {kInf, kMin, kMin}, {-kInf, kMin, kMin},
    };
    for (auto& c : cases) {
        EXPECT_EQ(call(f_round, c.x), c.round) << c.x;
        EXPECT_EQ(call(f_truncate, c.x), c.trunc) << c.x;
    }
}

TEST(Rounding, Percentages) {
    EXPECT_EQ(call(prozente, 110.0, 100.0), 10.0);
    EXPECT_EQ(call(prozente, 50.0, 200.0), -75.0);
    EXPECT_EQ(call(prozente, 5.0, 0.0), kInf);
    EXPECT_TRUE(std::isnan(*call(prozente, 0.0, 0.0)));
}

// ------------------------------------------------------ texts

TEST(MoneyText, FixedPoint) {
    EXPECT_EQ(call(fixedpoint, 3.14159, 2), "3.14");
    EXPECT_EQ(call(fixedpoint, 2.5, 0), "2");
    EXPECT_EQ(call(fixedpoint, 0.125, 2), "0.12");
    EXPECT_EQ(call(fixedpoint, 2.675, 2), "2.67");
    EXPECT_EQ(call(fixedpoint, 1.0, -1), "1.000000");
    EXPECT_EQ(call(fixedpoint, -0.001, 2), "-0.00");
}

TEST(MoneyText, FixedPointWithHugePrecisionIsCutButExact) {
    // The expansion of 0.1's double ends after 55 decimals; the zeros that
    // follow are cut at the result's limit, whatever the precision asked.
    for (int n : {40000, 2147483647}) {
        auto s = call(fixedpoint, 0.1, n);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->size(), 32767u);
        EXPECT_EQ(s->substr(0, 57), "0.1000000000000000055511151231257827021181583404541015625");
        EXPECT_EQ(s->find_first_not_of('0', 57), std::string::npos);
    }
    auto big = call(fixedpoint, -1.7976931348623157e308, 2);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), 1 + 309 + 3u);
}

TEST(MoneyText, FixedPointLang) {
    struct { double x; int n; const char *dec, *sep, *want; } cases[] = {
        {-1234567.891, 2, ",", ".", "-1.234.567,89"},
        {1234.5, -2, ",", ".", "1.200"},
        {-0.001, 2, ",", ".", "-0,00"},
        {-123456.789, 2, ",", ".", "-123.456,79"},
        {999.999, 2, ",", ".", "1.000,00"},
        {1.005, 2, ".", "", "1.01"},          // commercial, unlike fixedpoint
        {1234567.0, 0, ",", "'", "1'234'567"},
        {123.0, 0, ",", ".", "123"},
        {1234.5, 1, "", " ", "1 2345"},       // an empty decimal separator removes the point
        {1234.5, 1, " dec ", "<>", "1<>234 dec 5"},
    };
    for (auto& c : cases) {
        auto s = fixedpointlang(&c.x, &c.n, c.dec, c.sep);
        EXPECT_EQ(vxtest::take(s), c.want) << c.x << ", " << c.n;
    }
}

TEST(MoneyText, FixedPointLangBeyondItsWorkingArea) {
    // 1e300 has 301 integer digits: far more than the 128-byte area.
    double x = 1e300;
    int n = 2;
    auto s = vxtest::take(fixedpointlang(&x, &n, ",", "."));
    ASSERT_TRUE(s);
    char plain[400];
    std::snprintf(plain, sizeof plain, "%.2f", 1e300);
    std::string want;
    for (int i = 0; i < 301; ++i) {
        want += plain[i];
        int after = 300 - i;
        if (after && after % 3 == 0) want += '.';
    }
    want += ",00";
    EXPECT_EQ(*s, want);

    // Separators so long that the text would pass the result's limit: cut.
    std::string sep(400, '#');
    auto cut = vxtest::take(fixedpointlang(&x, &n, ",", sep.c_str()));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 32767u);
    EXPECT_EQ(cut->substr(0, 2), "1#");

    // A huge precision: every decimal beyond the double's expansion is 0.
    double tenth = 0.1;
    int many = 2147483647;
    auto longtext = vxtest::take(fixedpointlang(&tenth, &many, ",", "."));
    ASSERT_TRUE(longtext);
    EXPECT_EQ(longtext->size(), 32767u);
    EXPECT_EQ(longtext->substr(0, 6), "0,1000");
}

TEST(MoneyText, MoneyFormats) {
    EXPECT_EQ(call(dollarval, -5.0), "$-5.00");
    EXPECT_EQ(call(dollarval, 0.125), "$0.12");
    EXPECT_EQ(call(euroval, -5.0), "-5.00 EUR");
    EXPECT_EQ(call(euroval, 0.125), "0.12 EUR");
    auto big = call(euroval, 1.7976931348623157e308);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), 309 + 3 + 4u);
}

TEST(MoneyText, InputValIsCutAfter33Bytes) {
    double x = 12.5;
    EXPECT_EQ(vxtest::take(inputval(&x, "kg")), "12.50 kg");
    std::string unit(100, 'u');
    auto s = vxtest::take(inputval(&x, unit.c_str()));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, "12.50 " + std::string(27, 'u'));
    double huge = 1e300;
    EXPECT_EQ(vxtest::take(inputval(&huge, "m"))->size(), 33u);
}

TEST(NullArguments, GiveSqlNull) {
    double x = 1;
    int n = 1;
    EXPECT_EQ(zahlrunden(nullptr, &n), nullptr);
    EXPECT_EQ(zahlrunden(&x, nullptr), nullptr);
    EXPECT_EQ(fixedpointlang(&x, &n, ",", nullptr), nullptr);
    EXPECT_EQ(fixedpointlang(&x, &n, nullptr, "."), nullptr);
    EXPECT_EQ(inputval(&x, nullptr), nullptr);
    EXPECT_EQ(f_round(nullptr), nullptr);
}

}  // namespace
