// Units of measure: every conversion against its factor, written here as
// the decimal text it is published with, and computed in extended precision
// in the documented order with a single rounding to double.
#include "udf_results.h"
#include "vexal/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

// Both macros use only the function names of a row in units.inc and drop its factor or rule. The
// tables below therefore state the factors a second time, and a wrong digit in the list cannot
// leak into the expected values.
#define VX_UNIT_RULE(name, rule, summary, example, expected) extern "C" double* name(const double*);
#define VX_UNIT_PAIR(forward, reverse, factor, from, to) \
    extern "C" double* forward(const double*);           \
    extern "C" double* reverse(const double*);
#include "conv_functions/units.inc"
#undef VX_UNIT_PAIR
#undef VX_UNIT_RULE

namespace {

using Fn = double* (*)(const double*);
using L = vx::extended;

// value() throws on an empty result, so a conversion that returns null fails the test instead of
// passing as a number.
double call(Fn f, double x) { return vxtest::take(f(&x)).value(); }
// The text is rounded to the nearest double first and widened afterwards. Parsing it straight into
// the wider type would give a slightly different factor, and the exact comparisons below could
// then miss by the last bit.
L factor(const char* text) { return static_cast<L>(std::strtod(text, nullptr)); }

// The extremes still stay inside the range of double in both tables: the largest reciprocal,
// 282.4809363 / 1e-300, is about 2.8e302. Infinity is tested separately.
const double kArgs[] = {1, 3, 0.1, -7.25, 123.456, 1e10, 6.02214076e23, 1e-300, 0};

struct Pair {
    const char* name;
    // One factor serves both directions: forward multiplies by it and reverse divides by it, so a
    // reverse that multiplied by a rounded reciprocal could fail.
    Fn forward, reverse;
    const char* factor;
};

const Pair kPairs[] = {
    {"ft2m", ft2m, m2ft, "0.3048"},
    {"yd2m", yd2m, m2yd, "0.9144"},
    {"mile2km", mile2km, km2mile, "1.609344"},
    {"fm2m", fm2m, m2fm, "1.829"},
    {"fur2m", fur2m, m2fur, "201.168"},
    {"ch2m", ch2m, m2ch, "20.1168"},
    {"rd2m", rd2m, m2rd, "5.0292"},
    {"li2m", li2m, m2li, "0.201168"},
    {"lea2km", lea2km, km2lea, "4.828032"},
    {"sm2km", sm2km, km2sm, "1.852"},
    {"shot2m", shot2m, m2shot, "27.432"},
    {"cbl2m", cbl2m, m2cbl, "185.3184"},
    {"nl2m", nl2m, m2nl, "5559.552"},
    {"nm2m", nm2m, m2nm, "1853.184"},
    {"p2mm", p2mm, mm2p, "0.376065"},
    {"ar2sqm", ar2sqm, sqm2ar, "100"},
    {"ha2sqm", ha2sqm, sqm2ha, "10000"},
    {"morgen2sqm", morgen2sqm, sqm2morgen, "2500"},
    {"sqft2sqm", sqft2sqm, sqm2sqft, "0.09290306"},
    {"ac2sqm", ac2sqm, sqm2ac, "4046.856"},
    {"sqyd2sqm", sqyd2sqm, sqm2sqyd, "0.8361"},
    {"bbl2l", bbl2l, l2bbl, "158.988"},
    {"gbfloz2ml", gbfloz2ml, ml2gbfloz, "28.4131"},
    {"usfloz2ml", usfloz2ml, ml2usfloz, "29.5735"},
    {"gbpt2l", gbpt2l, l2gbpt, "0.568262"},
    {"uspt2l", uspt2l, l2uspt, "0.473176"},
    {"gbqt2l", gbqt2l, l2gbqt, "1.136521"},
    {"usqt2l", usqt2l, l2usqt, "0.9463531"},
    {"gbgal2l", gbgal2l, l2gbgal, "4.546091"},
    {"usgal2l", usgal2l, l2usgal, "3.785411"},
    {"cuin2cum", cuin2cum, cum2cuin, "0.000016387064"},
    {"cuft2cum", cuft2cum, cum2cuft, "0.028316846592"},
    {"cuyd2cum", cuyd2cum, cum2cuyd, "0.764554857984"},
    {"cup2ml", cup2ml, ml2cup, "236.56"},
    {"rt2cbm", rt2cbm, cbm2rt, "2.83168"},
    {"gbbu2l", gbbu2l, l2gbbu, "36.349"},
    {"usbu2l", usbu2l, l2usbu, "35.239"},
    {"ct2g", ct2g, g2ct, "0.2"},
    {"oz2g", oz2g, g2oz, "28.3495"},
    {"oztr2g", oztr2g, g2oztr, "31.1"},
    {"lb2kg", lb2kg, kg2lb, "0.45359237"},
    {"st2g", st2g, g2st, "6350.29318"},
    {"cwt2g", cwt2g, g2cwt, "5359.237"},
    {"t2g", t2g, g2t, "10000"},
    {"obu2g", obu2g, g2obu, "0.72"},
    {"dra2g", dra2g, g2dra, "4.4"},
    {"bar2torr", bar2torr, torr2bar, "750.0638"},
    {"bar2pa", bar2pa, pa2bar, "100000"},
    {"psi2pa", psi2pa, pa2psi, "6894.757"},
    {"torr2pa", torr2pa, pa2torr, "133.322"},
    {"cal2j", cal2j, j2cal, "4.1868"},
    {"lbft2nm", lbft2nm, nm2lbft, "1.3562811"},
    {"ps2kw", ps2kw, kw2ps, "0.73549875"},
    {"bhp2kw", bhp2kw, kw2bhp, "0.745699"},
    {"mph2kmph", mph2kmph, kmph2mph, "1.609344"},
    {"fps2mps", fps2mps, mps2fps, "0.3048"},
    {"smph2kmph", smph2kmph, kmph2smph, "1.852"},
};

// The conversions with a rule of their own; f is the factor of the row.
struct Rule {
    const char* name;
    Fn fn;
    const char* factor;
    // The result stays in extended precision, so that the caller does the single rounding to
    // double. The lambdas capture nothing, which lets them convert to this plain function pointer.
    L (*expected)(L x, L f);
};

// The order of operations is part of each rule: x * f / 100 and x * (f / 100) can differ in the
// last bit. By hand, f2c of 212 is (212 - 32) / 1.8 = 100.
const Rule kRules[] = {
    {"in2m", in2m, "2.54", [](L x, L f) { return x * f / 100; }},
    {"m2in", m2in, "2.54", [](L x, L f) { return x / f * 100; }},
    {"c2f", c2f, "1.8", [](L x, L f) { return x * f + 32; }},
    {"f2c", f2c, "1.8", [](L x, L f) { return (x - 32) / f; }},
    {"degtorad", degtorad, "3.141592653589793", [](L x, L f) { return x / 180 * f; }},
    {"radtodeg", radtodeg, "3.141592653589793", [](L x, L f) { return x / f * 180; }},
    {"kmpl2lp100km", kmpl2lp100km, "100", [](L x, L f) { return f / x; }},
    {"lp100km2kmpl", lp100km2kmpl, "100", [](L x, L f) { return f / x; }},
    {"mpl2lp100km", mpl2lp100km, "62.13711922", [](L x, L f) { return f / x; }},
    {"lp100km2mpl", lp100km2mpl, "62.13711922", [](L x, L f) { return f / x; }},
    {"mpusgal2lp100km", mpusgal2lp100km, "235.2145968", [](L x, L f) { return f / x; }},
    {"mpgbgal2lp100km", mpgbgal2lp100km, "282.4809363", [](L x, L f) { return f / x; }},
};

TEST(Units, EveryPairAgainstItsFactor) {
    for (const Pair& p : kPairs) {
        L f = factor(p.factor);
        for (double x : kArgs) {
            // x is widened before the multiplication and the cast rounds once. The comparison is
            // exact, with no tolerance.
            EXPECT_EQ(call(p.forward, x), static_cast<double>(x * f)) << p.name << " of " << x;
            EXPECT_EQ(call(p.reverse, x), static_cast<double>(x / f)) << p.name << " reversed, of " << x;
        }
        // The round trip gets a tolerance because the forward result has already been rounded to
        // double before it is divided.
        EXPECT_NEAR(call(p.reverse, call(p.forward, 42.5)), 42.5, 1e-12) << p.name;
    }
}

TEST(Units, EveryRuleInItsOrder) {
    for (const Rule& r : kRules) {
        L f = factor(r.factor);
        for (double x : kArgs) {
            if (x == 0) continue;  // the reciprocals are checked below
            EXPECT_EQ(call(r.fn, x), static_cast<double>(r.expected(x, f))) << r.name << " of " << x;
        }
    }
}

TEST(Units, AllAreCovered) {
    std::set<Fn> seen;
    // The set holds function addresses, so a function entered twice counts once. 57 pairs give 114
    // and the 12 rules make 126; the number has to change with the tables.
    for (const Pair& p : kPairs) seen.insert({p.forward, p.reverse});
    for (const Rule& r : kRules) seen.insert(r.fn);
    EXPECT_EQ(seen.size(), 126u);
}

TEST(Units, DocumentedValues) {
    // 2.54 / 100 need not round to the same double as the literal 0.0254, hence a tolerance of one
    // relative epsilon.
    EXPECT_NEAR(call(in2m, 1), 0.0254, 0.0254 * std::numeric_limits<double>::epsilon());
    EXPECT_NEAR(call(m2in, 0.0254), 1, std::numeric_limits<double>::epsilon());
    // Here the multiplication by 100 and the division by 100 cancel, so the factor must come back
    // exactly.
    EXPECT_EQ(call(in2m, 100), 2.54);
    EXPECT_EQ(call(c2f, -40), -40);
    EXPECT_EQ(call(f2c, 212), 100);
    EXPECT_EQ(call(f2c, -40), -40);
    EXPECT_EQ(call(kmpl2lp100km, 20), 5);
    EXPECT_EQ(call(lp100km2kmpl, 5), 20);
    EXPECT_EQ(call(cwt2g, 1), 5359.237);
    EXPECT_EQ(call(g2t, 1000000), 100);
    EXPECT_EQ(call(degtorad, 180), 3.141592653589793);
    EXPECT_EQ(call(radtodeg, 3.141592653589793), 180);
}

TEST(Units, NoValueIsRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    // The six reciprocals divide by x, so 0 gives infinity by floating-point rules, neither null
    // nor an error.
    for (Fn f : {kmpl2lp100km, lp100km2kmpl, mpl2lp100km, lp100km2mpl, mpusgal2lp100km, mpgbgal2lp100km})
        EXPECT_EQ(call(f, 0), inf);
    // The sign of a zero survives the division and decides the sign of the infinity.
    EXPECT_EQ(call(mpusgal2lp100km, -0.0), -inf);
    EXPECT_EQ(call(ft2m, inf), inf);
    // NaN is unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(call(c2f, std::nan(""))));
    EXPECT_EQ(call(ft2m, 1.7976931348623157e308), 1.7976931348623157e308 * 0.3048);
    // The quotient is about 5.9e308, above the largest double of about 1.8e308.
    EXPECT_EQ(call(m2ft, 1.7976931348623157e308), inf);  // overflows to infinity, no trap
    EXPECT_EQ(ft2m(nullptr), nullptr);
    EXPECT_EQ(mpgbgal2lp100km(nullptr), nullptr);
}

}  // namespace
